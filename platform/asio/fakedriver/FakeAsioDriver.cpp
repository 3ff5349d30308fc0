// The fake ASIO driver's COM server: the driver object, its class factory, the registration entry
// points and the capture read-back (see FakeAsio.h for the behaviour a test relies on).
//
// Design: the driver object owns its buffers and its thread. The thread waits on an event for one
// buffer duration (or not at all in fast mode), so stop() wakes it at once and joins it; a stop()
// called from the thread itself (a host that stops from its callback) only raises the flag, and the
// thread is joined by the next start(), disposeBuffers() or the release of the object. The capture
// is module-wide state behind a lock so that a test can read it through a plain exported function
// after the host has disposed of the buffers. Thread and lock are the system's own, not the C++
// library's: a test unloads the DLL, and the threads library linked into it would leave hooks
// behind that point into the unloaded code.
#include "asio/fakedriver/FakeAsio.h"

#include <objbase.h>
#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "asio/AsioInterface.h"

namespace {

constexpr long kMaxChannels = 64;
constexpr long kTypeInt16 = 16;
constexpr long kTypeInt24 = 17;
constexpr long kTypeInt32 = 18;
constexpr long kTypeFloat32 = 19;

HMODULE gModule = nullptr;
std::atomic<long> gLiveObjects{0};
std::atomic<long> gServerLocks{0};

long SampleBytes(long type) {
  switch (type) {
    case kTypeInt16:
      return 2;
    case kTypeInt24:
      return 3;
    default:
      return 4;
  }
}

// The capture ring shared by the driver thread (writer) and the exported read-back (reader).
struct Capture {
  SRWLOCK lock = SRWLOCK_INIT;
  long outputs = 0;
  long bufferBytes = 0;
  int64_t delivered = 0;
  // [output][slot] bytes and the sample position of each slot; slot = buffer number % ring size.
  std::vector<std::vector<std::vector<uint8_t>>> data;
  std::vector<int64_t> positions;
};

// Holds an exclusive slim lock for its scope.
class Locked {
 public:
  explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Locked() { ReleaseSRWLockExclusive(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& lock_;
};

Capture gCapture;

Capture& TheCapture() { return gCapture; }

struct Config {
  long inputs = 2;
  long outputs = 2;
  long sampleType = kTypeInt32;
  long preferredSize = 256;
  long minSize = 64;
  long maxSize = 2048;
  long granularity = 64;
  bool fast = false;
  std::vector<double> rates{44100.0, 48000.0};
};

bool ReadDword(HKEY key, const wchar_t* name, long& value) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS) {
    return true;
  }
  if (type != REG_DWORD || size != sizeof(data)) {
    return false;
  }
  value = static_cast<long>(static_cast<int32_t>(data));
  return true;
}

bool ReadRates(HKEY key, std::vector<double>& rates) {
  DWORD size = 0;
  DWORD type = 0;
  if (RegQueryValueExW(key, L"Rates", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return true;
  }
  if (type != REG_SZ || size > 4096) {
    return false;
  }
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, L"Rates", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  rates.clear();
  std::wstring number;
  text.push_back(L' ');
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      number.push_back(c);
      continue;
    }
    if (!number.empty()) {
      if (number.size() > 8) {
        return false;
      }
      rates.push_back(static_cast<double>(std::wcstol(number.c_str(), nullptr, 10)));
      number.clear();
    }
    if (c == L'\0') {
      break;
    }
    if (c != L' ' && c != L',') {
      return false;
    }
  }
  return true;
}

// Reads the configuration key; false with `error` set when the values cannot be run.
bool ReadConfig(Config& config, const char*& error) {
  HKEY key = nullptr;
  const std::wstring own = std::wstring(kFakeAsioKey) + L"\\" + std::to_wstring(GetCurrentProcessId());
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, own.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ||
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFakeAsioKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    long fast = 0;
    const bool read = ReadDword(key, L"Inputs", config.inputs) && ReadDword(key, L"Outputs", config.outputs) &&
                      ReadDword(key, L"SampleType", config.sampleType) &&
                      ReadDword(key, L"PreferredSize", config.preferredSize) &&
                      ReadDword(key, L"MinSize", config.minSize) && ReadDword(key, L"MaxSize", config.maxSize) &&
                      ReadDword(key, L"Granularity", config.granularity) && ReadDword(key, L"Fast", fast) &&
                      ReadRates(key, config.rates);
    RegCloseKey(key);
    config.fast = fast != 0;
    if (!read) {
      error = "Unreadable configuration value";
      return false;
    }
  }
  if (config.sampleType < kTypeInt16 || config.sampleType > kTypeFloat32) {
    error = "Unsupported sample type";
    return false;
  }
  if (config.inputs < 0 || config.outputs < 0 || config.inputs > kMaxChannels || config.outputs > kMaxChannels) {
    error = "Bad channel count";
    return false;
  }
  if (config.minSize <= 0 || config.minSize > config.preferredSize || config.preferredSize > config.maxSize ||
      config.maxSize > 1 << 20 || config.granularity == 0 || config.granularity < -1) {
    error = "Bad buffer sizes";
    return false;
  }
  if (config.rates.empty() ||
      std::any_of(config.rates.begin(), config.rates.end(), [](double r) { return r < 1000.0 || r > 1e6; })) {
    error = "No usable sample rate";
    return false;
  }
  return true;
}

void CopyText(char* destination, size_t capacity, const char* text) {
  const size_t n = std::min(capacity - 1, std::strlen(text));
  std::memcpy(destination, text, n);
  destination[n] = '\0';
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeAsioDriver final : public IAsioDriver {
 public:
  FakeAsioDriver() { ++gLiveObjects; }
  FakeAsioDriver(const FakeAsioDriver&) = delete;
  FakeAsioDriver& operator=(const FakeAsioDriver&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) {
      return E_POINTER;
    }
    // Hosts ask for the driver's interface by the driver's class id.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, FakeAsioClassId)) {
      *object = static_cast<IAsioDriver*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) {
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  AsioBool init(void*) override {
    if (running_.load() || !buffers_.empty()) {
      return initialised_ ? 1 : 0;
    }
    Config config;
    const char* error = "";
    initialised_ = ReadConfig(config, error);
    error_ = error;
    if (initialised_) {
      config_ = config;
      rate_ = config_.rates.front();
    }
    return initialised_ ? 1 : 0;
  }
  void getDriverName(char* name) override {
    if (name) {
      CopyText(name, 32, "Orbelle fake driver");
    }
  }
  long getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override {
    if (text) {
      CopyText(text, 124, error_);
    }
  }

  AsioError start() override {
    if (!initialised_ || buffers_.empty()) {
      return ASE_NotPresent;
    }
    if (running_.load()) {
      return ASE_OK;
    }
    Join();
    ResetEvent(wake_);
    running_.store(true);
    thread_ = CreateThread(nullptr, 0, &FakeAsioDriver::ThreadMain, this, 0, &threadId_);
    if (!thread_) {
      running_.store(false);
      return ASE_HWMalfunction;
    }
    return ASE_OK;
  }
  AsioError stop() override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    running_.store(false);
    SetEvent(wake_);
    if (GetCurrentThreadId() != threadId_) {
      Join();
    }
    return ASE_OK;
  }

  AsioError getChannels(long* inputs, long* outputs) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!inputs || !outputs) {
      return ASE_InvalidParameter;
    }
    *inputs = config_.inputs;
    *outputs = config_.outputs;
    return ASE_OK;
  }
  AsioError getLatencies(long* input, long* output) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!input || !output) {
      return ASE_InvalidParameter;
    }
    const long size = bufferSize_ ? bufferSize_ : config_.preferredSize;
    *input = size;
    *output = size;
    return ASE_OK;
  }
  AsioError getBufferSize(long* minSize, long* maxSize, long* preferred, long* granularity) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!minSize || !maxSize || !preferred || !granularity) {
      return ASE_InvalidParameter;
    }
    *minSize = config_.minSize;
    *maxSize = config_.maxSize;
    *preferred = config_.preferredSize;
    *granularity = config_.granularity;
    return ASE_OK;
  }

  AsioError canSampleRate(AsioSampleRate rate) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    return KnownRate(rate) ? ASE_OK : ASE_NoClock;
  }
  AsioError getSampleRate(AsioSampleRate* rate) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!rate) {
      return ASE_InvalidParameter;
    }
    *rate = rate_.load();
    return ASE_OK;
  }
  AsioError setSampleRate(AsioSampleRate rate) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!KnownRate(rate)) {
      return ASE_NoClock;
    }
    rate_.store(rate);
    return ASE_OK;
  }
  AsioError getClockSources(AsioClockSource* clocks, long* count) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!clocks || !count || *count < 1) {
      return ASE_InvalidParameter;
    }
    clocks[0] = AsioClockSource{};
    clocks[0].index = 0;
    clocks[0].associatedChannel = -1;
    clocks[0].associatedGroup = -1;
    clocks[0].isCurrentSource = 1;
    CopyText(clocks[0].name, sizeof(clocks[0].name), "Internal");
    *count = 1;
    return ASE_OK;
  }
  AsioError setClockSource(long reference) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    return reference == 0 ? ASE_OK : ASE_InvalidParameter;
  }
  AsioError getSamplePosition(AsioSamples* position, AsioTimeStamp* stamp) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!position || !stamp) {
      return ASE_InvalidParameter;
    }
    if (buffers_.empty()) {
      return ASE_SPNotAdvancing;
    }
    const uint64_t samples = position_.load();
    position->hi = static_cast<unsigned long>(samples >> 32);
    position->lo = static_cast<unsigned long>(samples & 0xFFFFFFFFu);
    const uint64_t nanoseconds = stamp_.load();
    stamp->hi = static_cast<unsigned long>(nanoseconds >> 32);
    stamp->lo = static_cast<unsigned long>(nanoseconds & 0xFFFFFFFFu);
    return ASE_OK;
  }
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!info) {
      return ASE_InvalidParameter;
    }
    const long count = info->isInput ? config_.inputs : config_.outputs;
    if (info->channel < 0 || info->channel >= count) {
      return ASE_InvalidParameter;
    }
    info->isActive = 0;
    for (const Buffer& buffer : buffers_) {
      if (buffer.isInput == (info->isInput != 0) && buffer.channel == info->channel) {
        info->isActive = 1;
      }
    }
    info->channelGroup = 0;
    info->type = config_.sampleType;
    const std::string name = (info->isInput ? "In " : "Out ") + std::to_string(info->channel + 1);
    CopyText(info->name, sizeof(info->name), name.c_str());
    return ASE_OK;
  }

  AsioError createBuffers(AsioBufferInfo* infos, long count, long size, AsioCallbacks* callbacks) override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (!infos || !callbacks || (!callbacks->bufferSwitch && !callbacks->bufferSwitchTimeInfo) || count <= 0 ||
        count > config_.inputs + config_.outputs || !SizeAccepted(size)) {
      return ASE_InvalidParameter;
    }
    if (running_.load() || !buffers_.empty()) {
      return ASE_InvalidMode;
    }
    for (long i = 0; i < count; ++i) {
      const long limit = infos[i].isInput ? config_.inputs : config_.outputs;
      if (infos[i].channelNum < 0 || infos[i].channelNum >= limit) {
        return ASE_InvalidParameter;
      }
      for (long j = 0; j < i; ++j) {
        if ((infos[j].isInput != 0) == (infos[i].isInput != 0) && infos[j].channelNum == infos[i].channelNum) {
          return ASE_InvalidParameter;
        }
      }
    }
    const size_t halfBytes = static_cast<size_t>(size) * static_cast<size_t>(SampleBytes(config_.sampleType));
    try {
      std::vector<Buffer> buffers(static_cast<size_t>(count));
      for (long i = 0; i < count; ++i) {
        Buffer& buffer = buffers[static_cast<size_t>(i)];
        buffer.isInput = infos[i].isInput != 0;
        buffer.channel = infos[i].channelNum;
        buffer.halves[0].assign(halfBytes, 0);
        buffer.halves[1].assign(halfBytes, 0);
      }
      Capture& capture = TheCapture();
      Locked locked(capture.lock);
      capture.outputs = config_.outputs;
      capture.bufferBytes = static_cast<long>(halfBytes);
      capture.delivered = 0;
      capture.data.assign(static_cast<size_t>(config_.outputs), {});
      for (const Buffer& buffer : buffers) {
        if (!buffer.isInput) {
          capture.data[static_cast<size_t>(buffer.channel)].assign(static_cast<size_t>(kFakeAsioCapturedBuffers),
                                                                   std::vector<uint8_t>(halfBytes, 0));
        }
      }
      capture.positions.assign(static_cast<size_t>(kFakeAsioCapturedBuffers), 0);
      buffers_ = std::move(buffers);
    } catch (const std::bad_alloc&) {
      buffers_.clear();
      return ASE_NoMemory;
    }
    for (long i = 0; i < count; ++i) {
      infos[i].buffers[0] = buffers_[static_cast<size_t>(i)].halves[0].data();
      infos[i].buffers[1] = buffers_[static_cast<size_t>(i)].halves[1].data();
    }
    callbacks_ = *callbacks;
    bufferSize_ = size;
    position_.store(0);
    return ASE_OK;
  }
  AsioError disposeBuffers() override {
    if (!initialised_) {
      return ASE_NotPresent;
    }
    if (buffers_.empty()) {
      return ASE_InvalidMode;
    }
    stop();
    Join();
    buffers_.clear();
    callbacks_ = AsioCallbacks{};
    bufferSize_ = 0;
    return ASE_OK;
  }
  AsioError controlPanel() override { return ASE_NotPresent; }
  AsioError future(long, void*) override { return ASE_NotPresent; }
  AsioError outputReady() override { return ASE_NotPresent; }

 private:
  struct Buffer {
    bool isInput = false;
    long channel = 0;
    std::vector<uint8_t> halves[2];
  };

  ~FakeAsioDriver() {
    running_.store(false);
    SetEvent(wake_);
    Join();
    CloseHandle(wake_);
    --gLiveObjects;
  }

  void Join() {
    if (thread_ && GetCurrentThreadId() != threadId_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
      threadId_ = 0;
    }
  }

  static DWORD WINAPI ThreadMain(void* self) {
    static_cast<FakeAsioDriver*>(self)->Run();
    return 0;
  }

  bool KnownRate(double rate) const {
    return std::find(config_.rates.begin(), config_.rates.end(), rate) != config_.rates.end();
  }

  bool SizeAccepted(long size) const {
    if (size < config_.minSize || size > config_.maxSize) {
      return false;
    }
    if (config_.granularity == -1) {
      return true;
    }
    return size == config_.preferredSize || size % config_.granularity == 0;
  }

  void FillInputs(long half, uint64_t position) {
    for (Buffer& buffer : buffers_) {
      if (!buffer.isInput) {
        continue;
      }
      uint8_t* out = buffer.halves[half].data();
      for (long i = 0; i < bufferSize_; ++i) {
        const int32_t k = FakeAsioInputPattern(position + static_cast<uint64_t>(i), buffer.channel);
        switch (config_.sampleType) {
          case kTypeInt16: {
            const auto v = static_cast<int16_t>(k);
            std::memcpy(out + 2 * i, &v, 2);
            break;
          }
          case kTypeInt24: {
            const auto v = static_cast<uint32_t>(k) << 8;
            out[3 * i] = static_cast<uint8_t>(v);
            out[3 * i + 1] = static_cast<uint8_t>(v >> 8);
            out[3 * i + 2] = static_cast<uint8_t>(v >> 16);
            break;
          }
          case kTypeInt32: {
            const auto v = static_cast<int32_t>(static_cast<uint32_t>(k) << 16);
            std::memcpy(out + 4 * i, &v, 4);
            break;
          }
          default: {
            const float v = static_cast<float>(k) / 32768.0f;
            std::memcpy(out + 4 * i, &v, 4);
            break;
          }
        }
      }
    }
  }

  void CaptureOutputs(long half, uint64_t position) {
    Capture& capture = TheCapture();
    Locked locked(capture.lock);
    const auto slot = static_cast<size_t>(capture.delivered % kFakeAsioCapturedBuffers);
    for (const Buffer& buffer : buffers_) {
      if (!buffer.isInput) {
        capture.data[static_cast<size_t>(buffer.channel)][slot] = buffer.halves[half];
      }
    }
    capture.positions[slot] = static_cast<int64_t>(position);
    ++capture.delivered;
  }

  void Run() {
    const double seconds = static_cast<double>(bufferSize_) / std::max(rate_.load(), 1.0);
    const DWORD wait = config_.fast ? 0 : static_cast<DWORD>(std::max(1.0, seconds * 1000.0));
    long half = 0;
    uint64_t position = 0;
    while (running_.load()) {
      position_.store(position);
      stamp_.store(static_cast<uint64_t>(GetTickCount64()) * 1000000u);
      FillInputs(half, position);
      if (callbacks_.bufferSwitchTimeInfo) {
        AsioTime time{};
        time.timeInfo.speed = 1.0;
        time.timeInfo.samplePosition.hi = static_cast<unsigned long>(position >> 32);
        time.timeInfo.samplePosition.lo = static_cast<unsigned long>(position & 0xFFFFFFFFu);
        time.timeInfo.systemTime.hi = static_cast<unsigned long>(stamp_.load() >> 32);
        time.timeInfo.systemTime.lo = static_cast<unsigned long>(stamp_.load() & 0xFFFFFFFFu);
        time.timeInfo.sampleRate = rate_.load();
        // Sample position, system time and sample rate are valid.
        time.timeInfo.flags = 0x7;
        callbacks_.bufferSwitchTimeInfo(&time, half, config_.fast ? 1 : 0);
      } else {
        callbacks_.bufferSwitch(half, config_.fast ? 1 : 0);
      }
      CaptureOutputs(half, position);
      position += static_cast<uint64_t>(bufferSize_);
      half ^= 1;
      if (wait) {
        WaitForSingleObject(wake_, wait);
      }
    }
  }

  std::atomic<long> references_{1};
  bool initialised_ = false;
  const char* error_ = "";
  Config config_;
  std::atomic<double> rate_{0.0};
  long bufferSize_ = 0;
  std::vector<Buffer> buffers_;
  AsioCallbacks callbacks_{};
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> position_{0};
  std::atomic<uint64_t> stamp_{0};
  HANDLE wake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

class FakeAsioFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) {
      return E_POINTER;
    }
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object: its count never ends it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) {
      return E_POINTER;
    }
    *object = nullptr;
    if (outer) {
      return CLASS_E_NOAGGREGATION;
    }
    auto* driver = new (std::nothrow) FakeAsioDriver();
    if (!driver) {
      return E_OUTOFMEMORY;
    }
    const HRESULT hr = driver->QueryInterface(iid, object);
    driver->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++gServerLocks;
    } else {
      --gServerLocks;
    }
    return S_OK;
  }
};
#pragma GCC diagnostic pop

FakeAsioFactory gFactory;

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring ClassKeyPath() { return std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + kFakeAsioClassIdText; }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object) {
  if (!object) {
    return E_POINTER;
  }
  *object = nullptr;
  if (!IsEqualGUID(classId, FakeAsioClassId)) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return gFactory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() { return gLiveObjects.load() == 0 && gServerLocks.load() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(gModule, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return SELFREG_E_CLASS;
  }
  HKEY server = nullptr;
  const std::wstring serverPath = ClassKeyPath() + L"\\InprocServer32";
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, serverPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &server,
                      nullptr) != ERROR_SUCCESS) {
    return SELFREG_E_CLASS;
  }
  const bool written =
      SetText(server, nullptr, path) == ERROR_SUCCESS && SetText(server, L"ThreadingModel", L"Both") == ERROR_SUCCESS;
  RegCloseKey(server);
  HKEY classKey = nullptr;
  bool named = false;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str(), 0, KEY_WRITE, &classKey) == ERROR_SUCCESS) {
    named = SetText(classKey, nullptr, L"Orbelle fake ASIO driver") == ERROR_SUCCESS;
    RegCloseKey(classKey);
  }
  return written && named ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
  const LONG result = RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKeyPath().c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

extern "C" long __stdcall FakeAsioCapturedOutput(long channel, long age, void* destination, long capacity,
                                                 long* bytes, int64_t* samplePosition) {
  if (!destination || !bytes) {
    return ASE_InvalidParameter;
  }
  *bytes = 0;
  Capture& capture = TheCapture();
  Locked locked(capture.lock);
  if (channel < 0 || channel >= capture.outputs || age < 0 || age >= kFakeAsioCapturedBuffers ||
      capacity < capture.bufferBytes) {
    return ASE_InvalidParameter;
  }
  const auto& ring = capture.data[static_cast<size_t>(channel)];
  if (ring.empty() || age >= capture.delivered) {
    return ASE_NotPresent;
  }
  const auto slot = static_cast<size_t>((capture.delivered - 1 - age) % kFakeAsioCapturedBuffers);
  std::memcpy(destination, ring[slot].data(), static_cast<size_t>(capture.bufferBytes));
  *bytes = capture.bufferBytes;
  if (samplePosition) {
    *samplePosition = capture.positions[slot];
  }
  return ASE_OK;
}

extern "C" int64_t __stdcall FakeAsioDeliveredBuffers() {
  Capture& capture = TheCapture();
  Locked locked(capture.lock);
  return capture.delivered;
}
