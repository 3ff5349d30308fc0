// The driver object: identity, the interface slots, the life cycle and the binding of endpoints as
// ports. Channel lookups walk the port list on every call (a handful of ports); buffer pointers
// handed to the client point into the ports' `halves`, which stay allocated until disposeBuffers
// or the object's end.
#include "dravis/Dravis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "dravis/DravisInner.h"
#include "text/Utf8Text.h"

namespace {

std::atomic<long> g_objects{0};
HINSTANCE g_module = nullptr;
Dravis* g_inProcess = nullptr;

constexpr int32_t kProbeRates[] = {22050, 44100, 48000, 88200, 96000, 192000};

// Audio client stream flags.
constexpr DWORD kStreamLoopback = 0x20000;
constexpr DWORD kStreamEventCallback = 0x40000;
constexpr DWORD kStreamNoPersist = 0x80000;
constexpr DWORD kStreamAutoConvertPcm = 0x80000000;

using Microsoft::WRL::ComPtr;

// A device entry: not a network, inner-driver or dummy entry.
bool IsDevice(const ENDPOINT& e) { return !e.isNetwork && !e.isAsio && !e.isDummy; }

// The channel count of a device entry in a mode: that of its lowest-rate format for the mode
// (an entry under rate 0 left aside), 0 when it has none.
int32_t DeviceChannelCount(const ENDPOINT& e, bool exclusive) {
  const auto mode = e.formats.find(exclusive ? 1 : 0);
  if (mode == e.formats.end()) {
    return 0;
  }
  for (const auto& [rate, format] : mode->second) {
    if (rate != 0) {
      return format.Format.nChannels;
    }
  }
  return 0;
}

// A port with its own lock and manual-reset ready event (closed with the port's last copy).
ASIOPORT NewPort(const std::wstring& name) {
  ASIOPORT p;
  p.name = name;
  p.lock = std::make_shared<std::recursive_mutex>();
  p.readyEvent = MakeSharedEvent(true);
  return p;
}

bool EndsWithLL(const std::wstring& id) {
  return id.size() >= 2 && id.compare(id.size() - 2, 2, L"LL") == 0;
}

// True when the process runs in a remote session: the system says so, or the console session id
// that the terminal server records ("GlassSessionId") differs from this process's session.
bool InRemoteSession() {
  if (GetSystemMetrics(SM_REMOTESESSION) != 0) {
    return true;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\",
                    0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD glass = 0;
  DWORD size = sizeof(glass);
  DWORD type = 0;
  const bool read = RegQueryValueExW(key, L"GlassSessionId", nullptr, &type,
                                     reinterpret_cast<BYTE*>(&glass), &size) == ERROR_SUCCESS &&
                    type == REG_DWORD;
  RegCloseKey(key);
  DWORD session = 0;
  return read && ProcessIdToSessionId(GetCurrentProcessId(), &session) && session != glass;
}

// A rate the interface can carry as an int32 frame rate.
bool RateInRange(AsioSampleRate rate) {
  return rate > 0 && rate < static_cast<double>(std::numeric_limits<int32_t>::max());
}

// The first `limit` bytes of `text` at most, cut before a partial UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) {
    return text;
  }
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

}  // namespace

std::shared_ptr<void> MakeSharedEvent(bool manualReset) {
  HANDLE h = CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
  if (!h) {
    return nullptr;
  }
  return std::shared_ptr<void>(h, [](void* e) { CloseHandle(e); });
}

Dravis::Dravis() { ++g_objects; }

Dravis::~Dravis() {
  // A host that releases a running driver: the threads end before the object goes, and inner
  // drivers are disposed so that no record points at it.
  stop();
  if (std::any_of(ports_.begin(), ports_.end(), [](const ASIOPORT& p) { return p.innerDriver; })) {
    disposeBuffers();
  }
  CloseRunEvents();
  --g_objects;
}

HRESULT STDMETHODCALLTYPE Dravis::QueryInterface(REFIID riid, void** object) noexcept {
  if (!object) {
    return E_POINTER;
  }
  *object = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, DravisClassId)) {
    AddRef();
    *object = static_cast<IAsioDriver*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Dravis::AddRef() noexcept { return static_cast<ULONG>(++refCount_); }

ULONG STDMETHODCALLTYPE Dravis::Release() noexcept {
  const long count = --refCount_;
  if (count == 0) {
    delete this;
  }
  return static_cast<ULONG>(count);
}

AsioBool Dravis::init(void* systemHandle) noexcept {
  clientWindow_ = static_cast<HWND>(systemHandle);
  const bool bind = ports_.empty();
  try {
    if (bind) {
      EnumerateEndpoints(true, true, true, true);
      endpoints_ = EndpointList();
      settings_.endpoints.clear();
      for (const auto& e : endpoints_) {
        settings_.endpoints.push_back(DravisEndpointMode{e->id, 0});
      }
    }
  } catch (...) {
    return 0;
  }
  try {
    // A request to reopen the control panel (the result) has no dialog to open yet; reading has
    // already cleared it in the file.
    LoadSettings(SettingsFilePath(), true);
  } catch (...) {
    // Settings that cannot be read leave the defaults in force.
  }
  if (!bind) {
    return 1;
  }
  try {
    for (size_t i = 0; i < endpoints_.size() && i < settings_.endpoints.size(); ++i) {
      endpoints_[i]->mode = settings_.endpoints[i].mode;
    }
    if (!BuildPorts()) {
      return 0;
    }
    for (size_t i = 0; i < endpoints_.size() && i < settings_.endpoints.size(); ++i) {
      settings_.endpoints[i].mode = endpoints_[i]->mode;
    }
  } catch (...) {
    ports_.clear();
    return 0;
  }
  return 1;
}

bool Dravis::BuildPorts() {
  ComPtr<IMMDeviceEnumerator> devices;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(devices.GetAddressOf())))) {
    return false;
  }
  if (std::all_of(endpoints_.begin(), endpoints_.end(), [](const auto& e) { return e->mode == 0; })) {
    for (auto& e : endpoints_) {
      if (e->isDefault) {
        e->mode = 1;
      }
    }
  }
  bool otherCapture = false;
  bool otherRender = false;
  for (const auto& e : endpoints_) {
    if (e->mode != 0 && IsDevice(*e) && !e->isDefault) {
      otherCapture = otherCapture || e->capture;
      otherRender = otherRender || e->render;
    }
  }
  std::vector<ASIOPORT> built;
  for (size_t i = 0; i < endpoints_.size(); ++i) {
    const std::shared_ptr<ENDPOINT>& e = endpoints_[i];
    if (e->mode == 0 || e->isNetwork) {
      continue;
    }
    if (e->isAsio) {
      OpenInnerDriverPorts(*this, e, static_cast<int32_t>(i), built);
      continue;
    }
    if (e->isDefault && ((e->capture && otherCapture) || (e->render && otherRender))) {
      continue;
    }
    ASIOPORT port = NewPort(e->displayName);
    port.endpointIndex = static_cast<int32_t>(i);
    port.endpoint = e;
    port.exclusiveMode = e->mode == 2 ? 1 : 0;
    if (e->isDummy) {
      port.isOutput = 1;
      port.isDummy = 1;
      port.channelCount = settings_.dummyPortCount;
      built.push_back(std::move(port));
      continue;
    }
    HRESULT found = E_FAIL;
    if (e->isDefault) {
      found = devices->GetDefaultAudioEndpoint(e->capture ? eCapture : eRender, eMultimedia,
                                               &port.device);
    } else {
      found = devices->GetDevice(EndsWithLL(e->id) ? e->deviceId.c_str() : e->id.c_str(),
                                 &port.device);
    }
    if (FAILED(found) || !port.device ||
        FAILED(port.device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr,
                                     reinterpret_cast<void**>(port.audioClient.GetAddressOf())))) {
      continue;
    }
    port.isOutput = e->capture ? 0 : 1;
    port.channelCount = DeviceChannelCount(*e, port.exclusiveMode != 0);
    built.push_back(std::move(port));
  }
  std::stable_partition(built.begin(), built.end(), [](const ASIOPORT& p) { return !p.isOutput; });
  if (built.empty() || built.front().isOutput) {
    ASIOPORT in = NewPort(L"Unconnected");
    in.channelCount = 2;
    built.insert(built.begin(), std::move(in));
  }
  if (!built.back().isOutput) {
    ASIOPORT out = NewPort(L"Unconnected");
    out.isOutput = 1;
    out.channelCount = 2;
    built.push_back(std::move(out));
  }
  ports_ = std::move(built);
  return true;
}

void Dravis::getDriverName(char* name) noexcept {
  if (name) {
    std::snprintf(name, 10, "%s", "Dravis");
  }
}

long Dravis::getDriverVersion() noexcept { return 2; }

void Dravis::getErrorMessage(char*) noexcept {}

AsioError Dravis::start() noexcept {
  if (!prepared_) {
    return ASE_InvalidMode;
  }
  try {
    if (testTone_.empty()) {
      testTone_.resize(static_cast<size_t>(sampleRate_));
      for (int32_t i = 0; i < sampleRate_; ++i) {
        testTone_[static_cast<size_t>(i)] =
            static_cast<float>(std::sin(static_cast<double>(i) / sampleRate_ * 5529.04));
      }
    }
  } catch (...) {
    return ASE_NoMemory;
  }
  samplePosition_ = 0;
  if (stopEvent_) {
    captureThreads_ = 0;
    return ASE_OK;
  }
  captureThreads_ = 0;
  CloseRunEvents();
  runEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!runEvent_ || !stopEvent_) {
    CloseRunEvents();
    return ASE_HWMalfunction;
  }
  AsioError started = ASE_HWMalfunction;
  try {
    started = StartThreads();
  } catch (...) {
    started = ASE_NoMemory;
  }
  if (started != ASE_OK) {
    // Nothing half-started stays behind: the threads made so far end and the events close.
    stop();
  }
  return started;
}

AsioError Dravis::stop() noexcept {
  if (!stopEvent_) {
    return ASE_OK;
  }
  SetEvent(stopEvent_);
  try {
    StopThreads();
  } catch (...) {
    // StopThreads allocates nothing; nothing to undo.
  }
  CloseRunEvents();
  return ASE_OK;
}

void Dravis::CloseRunEvents() {
  if (runEvent_) {
    CloseHandle(runEvent_);
    runEvent_ = nullptr;
  }
  if (stopEvent_) {
    CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
  }
}

long Dravis::InputChannelCount() const {
  long n = 0;
  for (const auto& p : ports_) {
    n += p.isOutput ? 0 : p.channelCount;
  }
  return n;
}

long Dravis::OutputChannelCount() const {
  long n = 0;
  for (const auto& p : ports_) {
    n += p.isOutput ? p.channelCount : 0;
  }
  return n;
}

const ASIOPORT* Dravis::PortOfChannel(long channel, long& channelInPort) const {
  if (channel < 0) {
    return nullptr;
  }
  long rest = channel;
  for (const auto& p : ports_) {
    if (rest < p.channelCount) {
      channelInPort = rest;
      return &p;
    }
    rest -= p.channelCount;
  }
  return nullptr;
}

AsioError Dravis::getChannels(long* numInputChannels, long* numOutputChannels) noexcept {
  if (!numInputChannels || !numOutputChannels) {
    return ASE_InvalidParameter;
  }
  *numInputChannels = InputChannelCount();
  *numOutputChannels = OutputChannelCount();
  return ASE_OK;
}

AsioError Dravis::getLatencies(long* inputLatency, long* outputLatency) noexcept {
  if (!inputLatency || !outputLatency) {
    return ASE_InvalidParameter;
  }
  *inputLatency = bufferSize_;
  *outputLatency = bufferSize_;
  return ASE_OK;
}

AsioError Dravis::getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                                long* granularity) noexcept {
  if (!minSize || !maxSize || !preferredSize || !granularity) {
    return ASE_InvalidParameter;
  }
  *minSize = InRemoteSession() ? 512 : 16;
  *maxSize = sampleRate_ > 65536 ? sampleRate_ : 65536;
  *preferredSize = 512;
  *granularity = 4;
  return ASE_OK;
}

AsioError Dravis::canSampleRate(AsioSampleRate sampleRate) noexcept {
  if (!RateInRange(sampleRate)) {
    return ASE_NotPresent;
  }
  try {
    for (const auto& p : ports_) {
      if (p.endpointIndex < 0) {
        continue;
      }
      // A port without its endpoint cannot check the rate: it accepts none rather than claim one.
      std::vector<RateEntry> asked{RateEntry{static_cast<int32_t>(sampleRate), 0, false}};
      if (!p.endpoint || !p.endpoint->RateSupport(p.exclusiveMode != 0, asked) ||
          !asked[0].supported) {
        return ASE_NotPresent;
      }
    }
  } catch (...) {
    return ASE_NoMemory;
  }
  return ASE_OK;
}

AsioError Dravis::getSampleRate(AsioSampleRate* sampleRate) noexcept {
  if (!sampleRate) {
    return ASE_InvalidParameter;
  }
  if (sampleRate_ < 1) {
    for (int32_t rate : kProbeRates) {
      if (canSampleRate(rate) == ASE_OK) {
        sampleRate_ = rate;
        break;
      }
    }
  }
  *sampleRate = sampleRate_;
  return ASE_OK;
}

AsioError Dravis::setSampleRate(AsioSampleRate sampleRate) noexcept {
  if (!RateInRange(sampleRate) || canSampleRate(sampleRate) != ASE_OK) {
    return ASE_InvalidMode;
  }
  const int32_t rate = static_cast<int32_t>(sampleRate);
  try {
    if (rate != sampleRate_ && IsRunning()) {
      // The audio clients are open at the old rate: the host must stop, dispose and reopen.
      if (callbacks_.asioMessage) {
        callbacks_.asioMessage(3, 0, nullptr, nullptr);
      }
      return ASE_OK;
    }
    const bool rebind = rate != sampleRate_;
    sampleRate_ = rate;
    testTone_.clear();
    SaveSettings(SettingsFilePath(), true);
    if (rebind) {
      // Bound again at the new rate (inner drivers are opened at the driver's rate); init reads
      // the rate back from the file just written and keeps the asked one if that failed.
      disposeBuffers();
      init(clientWindow_);
      sampleRate_ = rate;
    }
  } catch (...) {
    return ASE_NoMemory;
  }
  return ASE_OK;
}

AsioError Dravis::getClockSources(AsioClockSource* clocks, long* numSources) noexcept {
  if (!clocks || !numSources || *numSources <= 0) {
    return ASE_InvalidParameter;
  }
  clocks[0] = AsioClockSource{};
  clocks[0].index = 0;
  clocks[0].associatedChannel = 0;
  clocks[0].associatedGroup = 0;
  clocks[0].isCurrentSource = 1;
  std::snprintf(clocks[0].name, sizeof(clocks[0].name), "%s", "Internal");
  *numSources = 1;
  return ASE_OK;
}

AsioError Dravis::setClockSource(long reference) noexcept {
  return reference == 0 ? ASE_OK : ASE_InvalidParameter;
}

AsioError Dravis::getSamplePosition(AsioSamples* samplePosition, AsioTimeStamp*) noexcept {
  if (samplePosition) {
    const uint64_t position = samplePosition_.load();
    samplePosition->hi = static_cast<unsigned long>(position >> 32);
    samplePosition->lo = static_cast<unsigned long>(position & 0xFFFFFFFFu);
  }
  return ASE_OK;
}

AsioError Dravis::getChannelInfo(AsioChannelInfo* info) noexcept {
  if (!info) {
    return ASE_InvalidParameter;
  }
  const long inputs = InputChannelCount();
  const long limit = info->isInput ? inputs : OutputChannelCount();
  if (info->channel < 0 || info->channel >= limit) {
    return ASE_InvalidParameter;
  }
  long inPort = 0;
  const ASIOPORT* port = PortOfChannel(info->channel + (info->isInput ? 0 : inputs), inPort);
  if (!port) {
    return ASE_InvalidParameter;
  }
  try {
    const std::string name = CutUtf8(Utf8FromWide(port->name), 22);
    info->isActive = 1;
    info->channelGroup = 0;
    info->type = sampleType_;
    std::snprintf(info->name, sizeof(info->name), "%s CH %u", name.c_str(),
                  static_cast<unsigned>(inPort + 1));
  } catch (...) {
    return ASE_NoMemory;
  }
  return ASE_OK;
}

AsioError Dravis::OpenPortClient(ASIOPORT& port) {
  // Dummy ports have no client; inner-driver ports got their format and buffers when bound.
  if (port.isDummy || port.innerDriver) {
    return ASE_OK;
  }
  if (port.endpoint) {
    const auto mode = port.endpoint->formats.find(port.exclusiveMode ? 1 : 0);
    port.format = WAVEFORMATEXTENSIBLE{};
    if (mode != port.endpoint->formats.end()) {
      const auto found = mode->second.find(sampleRate_);
      if (found != mode->second.end()) {
        port.format = found->second;
      }
    }
    if (!port.exclusiveMode && port.format.Format.nSamplesPerSec == 0 &&
        mode != port.endpoint->formats.end()) {
      // Shared mode converts: the mix format carries the driver's rate.
      for (const auto& [rate, format] : mode->second) {
        if (format.Format.nChannels != 0) {
          port.format = format;
          port.format.Format.nSamplesPerSec = static_cast<DWORD>(sampleRate_);
          port.format.Format.nAvgBytesPerSec =
              static_cast<DWORD>(format.Format.nBlockAlign) * static_cast<DWORD>(sampleRate_);
          break;
        }
      }
    }
  } else {
    port.format = WAVEFORMATEXTENSIBLE{};
    port.format.Format.wFormatTag = WAVE_FORMAT_PCM;
    port.format.Format.nChannels = 2;
    port.format.Format.wBitsPerSample = 16;
    port.format.Format.nBlockAlign = 4;
    port.format.Format.nSamplesPerSec = static_cast<DWORD>(sampleRate_);
    port.format.Format.nAvgBytesPerSec = 4 * static_cast<DWORD>(sampleRate_);
  }
  if (!port.audioClient || port.captureClient || port.renderClient) {
    return ASE_OK;
  }
  const REFERENCE_TIME duration = static_cast<REFERENCE_TIME>(bufferSize_) * 2 * 10000000 /
                                  static_cast<REFERENCE_TIME>(sampleRate_);
  DWORD flags = kStreamEventCallback | kStreamNoPersist;
  if (!port.exclusiveMode) {
    flags |= kStreamAutoConvertPcm;
  }
  if (port.endpoint && port.endpoint->loopback) {
    flags |= kStreamLoopback;
  }
  if (FAILED(port.audioClient->Initialize(
          port.exclusiveMode ? AUDCLNT_SHAREMODE_EXCLUSIVE : AUDCLNT_SHAREMODE_SHARED, flags,
          duration, port.exclusiveMode ? duration : 0, &port.format.Format, nullptr))) {
    return ASE_NoMemory;
  }
  const HRESULT service =
      port.isOutput ? port.audioClient->GetService(
                          __uuidof(IAudioRenderClient),
                          reinterpret_cast<void**>(port.renderClient.GetAddressOf()))
                    : port.audioClient->GetService(
                          __uuidof(IAudioCaptureClient),
                          reinterpret_cast<void**>(port.captureClient.GetAddressOf()));
  if (FAILED(service) || (!port.renderClient && !port.captureClient)) {
    return ASE_NoMemory;
  }
  return ASE_OK;
}

AsioError Dravis::createAllBuffers(long bufferSize, AsioCallbacks* callbacks) noexcept {
  init(clientWindow_);
  if (!callbacks) {
    return ASE_InvalidParameter;
  }
  long minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
  getBufferSize(&minSize, &maxSize, &preferred, &granularity);
  if (bufferSize < minSize || bufferSize > maxSize) {
    return ASE_InvalidParameter;
  }
  if (sampleRate_ < 1) {
    AsioSampleRate rate = 0;
    getSampleRate(&rate);
    if (sampleRate_ < 1) {
      return ASE_InvalidParameter;
    }
  }
  try {
    bufferSize_ = bufferSize;
    callbacks_ = *callbacks;
    const long inputs = InputChannelCount();
    const long outputs = OutputChannelCount();
    std::vector<AsioBufferInfo> infos;
    infos.reserve(static_cast<size_t>(inputs + outputs));
    for (long i = 0; i < inputs; ++i) {
      infos.push_back(AsioBufferInfo{1, i, {nullptr, nullptr}});
    }
    for (long i = 0; i < outputs; ++i) {
      infos.push_back(AsioBufferInfo{0, i, {nullptr, nullptr}});
    }
    const size_t bytes = static_cast<size_t>(10) * static_cast<size_t>(bytesPerSample_) *
                         static_cast<size_t>(bufferSize_);
    for (auto& info : infos) {
      long inPort = 0;
      const ASIOPORT* found = PortOfChannel(info.channelNum + (info.isInput ? 0 : inputs), inPort);
      if (!found) {
        return ASE_InvalidParameter;
      }
      ASIOPORT& port = const_cast<ASIOPORT&>(*found);
      const AsioError opened = OpenPortClient(port);
      if (opened != ASE_OK) {
        return opened;
      }
      for (auto& half : port.halves) {
        half.resize(static_cast<size_t>(port.channelCount));
        for (auto& buffer : half) {
          buffer.resize(bytes, 0);
        }
      }
      for (int h = 0; h < 2; ++h) {
        info.buffers[h] = port.halves[h][static_cast<size_t>(inPort)].data();
      }
    }
    bufferInfos_ = std::move(infos);
  } catch (...) {
    return ASE_NoMemory;
  }
  prepared_ = true;
  return ASE_OK;
}

AsioError Dravis::createBuffers(AsioBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                AsioCallbacks* callbacks) noexcept {
  if (IsRunning()) {
    return ASE_InvalidMode;
  }
  if (numChannels < 0 || (numChannels > 0 && !bufferInfos) || !callbacks) {
    return ASE_InvalidParameter;
  }
  if (bufferInfos_.empty()) {
    const AsioError made = createAllBuffers(bufferSize, callbacks);
    if (made != ASE_OK) {
      return made;
    }
  }
  // Every requested channel must exist before any of the client's entries is written.
  std::vector<const AsioBufferInfo*> found(static_cast<size_t>(numChannels), nullptr);
  for (long i = 0; i < numChannels; ++i) {
    for (const auto& own : bufferInfos_) {
      if ((own.isInput != 0) == (bufferInfos[i].isInput != 0) &&
          own.channelNum == bufferInfos[i].channelNum) {
        found[static_cast<size_t>(i)] = &own;
        break;
      }
    }
    if (!found[static_cast<size_t>(i)]) {
      return ASE_InvalidParameter;
    }
  }
  for (long i = 0; i < numChannels; ++i) {
    bufferInfos[i].buffers[0] = found[static_cast<size_t>(i)]->buffers[0];
    bufferInfos[i].buffers[1] = found[static_cast<size_t>(i)]->buffers[1];
  }
  return ASE_OK;
}

AsioError Dravis::disposeBuffers() noexcept {
  if (IsRunning()) {
    stop();
  }
  std::vector<IAsioDriver*> disposed;
  for (ASIOPORT& port : ports_) {
    port.captureClient.Reset();
    port.renderClient.Reset();
    IAsioDriver* inner = port.innerDriver.Get();
    if (inner && std::find(disposed.begin(), disposed.end(), inner) == disposed.end()) {
      disposed.push_back(inner);
      inner->disposeBuffers();
    }
  }
  ReleaseInnerDriverRecords();
  bufferInfos_.clear();
  ports_.clear();
  prepared_ = false;
  return ASE_OK;
}

AsioError Dravis::controlPanel() noexcept {
  // The configuration dialog is not part of this driver yet.
  return ASE_NotPresent;
}

AsioError Dravis::future(long, void*) noexcept { return ASE_OK; }

AsioError Dravis::outputReady() noexcept { return ASE_OK; }

std::wstring Dravis::SettingsFilePath() { return DravisSettingsFilePath(); }

bool Dravis::LoadSettings(const std::wstring& path, bool perApp) {
  const bool reload = LoadDravisSettings(path, perApp, settings_);
  sampleRate_ = settings_.sampleRate;
  unsafeBuffering_ = settings_.unsafeBuffering;
  return reload;
}

bool Dravis::SaveSettings(const std::wstring& path, bool perApp) const {
  DravisSettings out = settings_;
  out.sampleRate = sampleRate_;
  out.unsafeBuffering = unsafeBuffering_;
  return SaveDravisSettings(path, perApp, out);
}

HINSTANCE DravisModule() { return g_module; }
void SetDravisModule(HINSTANCE module) { g_module = module; }
long DravisObjectCount() { return g_objects.load(); }

IAsioDriver* CreateDravisInProcess() {
  SetDravisModule(GetModuleHandleW(nullptr));
  Dravis* made = new (std::nothrow) Dravis();
  if (!made) {
    return nullptr;
  }
  Dravis* previous = g_inProcess;
  g_inProcess = made;
  if (previous) {
    previous->Release();
  }
  made->AddRef();
  return made;
}

Dravis* DravisInProcessInstance() { return g_inProcess; }

void ReleaseDravisInProcess() {
  Dravis* previous = g_inProcess;
  g_inProcess = nullptr;
  if (previous) {
    previous->Release();
  }
}
