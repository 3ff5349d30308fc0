// The installed-driver list, the driver record's reference handling and the opening of a driver.
//
// Opening: a record that already holds an initialised instance is used as it is; a record that
// holds an instance nobody initialised yet (an in-process object a caller put there, or a driver
// whose earlier initialisation gave no buffer size) is initialised now. Otherwise the driver is
// made from its class id, and only from a class id that the installed-driver list holds (or the
// suite's own driver), so a class id read from a project file or the options can never make an
// arbitrary COM object: through COM first (the class id serving as interface id too, as these
// drivers expect), else by the maker registered for that class id in this process. A driver that
// refuses init is released at once.
#include "shell/AsioDrivers.h"

#include <objbase.h>

#include <algorithm>

#include "shell/W.h"
#include "text/GuidText.h"
#include "text/Utf8Text.h"

namespace {

// A registry string value of `key`; empty when missing or not a string.
std::wstring ReadRegistryString(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) {
    return {};
  }
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

struct InProcessDriver {
  GUID classId;
  AsioDriverMaker maker;
};

std::vector<InProcessDriver>& InProcessDrivers() {
  static std::vector<InProcessDriver> makers;
  return makers;
}

const AsioDriverMaker* InProcessMaker(const GUID& classId) {
  for (const auto& entry : InProcessDrivers()) {
    if (IsEqualGUID(entry.classId, classId)) {
      return &entry.maker;
    }
  }
  return nullptr;
}

bool IsInstalledDriver(const GUID& classId) {
  for (const auto& record : AsioDriverList()) {
    if (IsEqualGUID(record.classId, classId)) {
      return true;
    }
  }
  return false;
}

bool MayMakeDriver(const GUID& classId) {
  return IsEqualGUID(classId, DravisClassId) || IsInstalledDriver(classId);
}

// Makes the driver of `classId`: COM first (every server context), else the in-process maker.
IAsioDriver* MakeDriver(const GUID& classId) {
  void* made = nullptr;
  if (SUCCEEDED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER |
                                                       CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                 classId, &made)) &&
      made) {
    return static_cast<IAsioDriver*>(made);
  }
  if (const AsioDriverMaker* maker = InProcessMaker(classId)) {
    try {
      return (*maker)();
    } catch (...) {
      return nullptr;
    }
  }
  return nullptr;
}

// Appends the drivers registered under `root` to `found`. Under HKEY_LOCAL_MACHINE the class id
// texts are remembered in `machineIds`; under HKEY_CURRENT_USER an entry whose text is among them
// is skipped. Sets `suiteSeen` when an entry's text is the suite driver's class id exactly.
void ReadDriverRoot(HKEY rootKey, bool machine, std::vector<std::wstring>& machineIds,
                    std::vector<ASIODEVICE>& found, bool& suiteSeen) {
  HKEY root = nullptr;
  if (RegCreateKeyExW(rootKey, L"SOFTWARE\\ASIO", 0, nullptr, 0, KEY_READ, nullptr, &root,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t keyName[256] = {};
    DWORD nameLength = 256;
    const LSTATUS status =
        RegEnumKeyExW(root, index, keyName, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) {
      continue;  // a name longer than a registry key name may be: not a driver entry
    }
    if (status != ERROR_SUCCESS) {
      break;
    }
    HKEY entry = nullptr;
    if (RegOpenKeyExW(root, keyName, 0, KEY_READ, &entry) != ERROR_SUCCESS) {
      continue;
    }
    const std::wstring classIdText = ReadRegistryString(entry, L"CLSID");
    ASIODEVICE record;
    const bool hasClassId = GuidFromWideString(classIdText, record.classId);
    record.name = ReadRegistryString(entry, L"Description");
    RegCloseKey(entry);
    if (!hasClassId) {
      continue;
    }
    if (machine) {
      machineIds.push_back(classIdText);
    } else if (std::find(machineIds.begin(), machineIds.end(), classIdText) != machineIds.end()) {
      continue;
    }
    if (classIdText == kDravisClassIdText) {
      suiteSeen = true;
    }
    found.push_back(std::move(record));
  }
  RegCloseKey(root);
}

}  // namespace

void ASIODEVICE::CopyFieldsFrom(const ASIODEVICE& other) {
  classId = other.classId;
  routingId = other.routingId;
  name = other.name;
  name8 = other.name8;
  instance = other.instance;
  sampleRate = other.sampleRate;
  minBufferSize = other.minBufferSize;
  maxBufferSize = other.maxBufferSize;
  bufferSize = other.bufferSize;
  inputChannels = other.inputChannels;
  outputChannels = other.outputChannels;
  channels = other.channels;
  inputLatency = other.inputLatency;
  outputLatency = other.outputLatency;
  use64BitSamples = other.use64BitSamples;
  initialised_ = other.initialised_;
}

ASIODEVICE::ASIODEVICE(const ASIODEVICE& other) {
  CopyFieldsFrom(other);
  if (instance) {
    instance->AddRef();
  }
}

ASIODEVICE& ASIODEVICE::operator=(const ASIODEVICE& other) {
  if (this != &other) {
    if (other.instance) {
      other.instance->AddRef();
    }
    Release();
    CopyFieldsFrom(other);
  }
  return *this;
}

ASIODEVICE::~ASIODEVICE() { Release(); }

void ASIODEVICE::Release() {
  if (instance) {
    IAsioDriver* driver = instance;
    instance = nullptr;
    driver->Release();
  }
  initialised_ = false;
  sampleRate = 0;
  minBufferSize = 0;
  maxBufferSize = 0;
  bufferSize = 0;
  inputChannels = 0;
  outputChannels = 0;
  channels.clear();
  inputLatency = 0;
  outputLatency = 0;
}

bool ASIODEVICE::Open(int32_t requestedBufferSize) {
  if (instance && initialised_) {
    return true;
  }
  for (const auto& window : W::Windows()) {
    if (window) {
      window->asioBufferThreadId.store(0);
      window->asioMessageThreadId.store(0);
    }
  }
  if (!instance) {
    if (!MayMakeDriver(classId)) {
      return false;
    }
    instance = MakeDriver(classId);
    if (!instance) {
      return false;
    }
  }
  if (!instance->init(nullptr)) {
    Release();
    return false;
  }
  long minSize = 0;
  long maxSize = 0;
  long preferred = 0;
  long granularity = 0;
  if (instance->getBufferSize(&minSize, &maxSize, &preferred, &granularity) != ASE_OK ||
      preferred <= 0) {
    // The driver stays attached: a later Open initialises it again instead of trusting it.
    return false;
  }
  bufferSize = static_cast<int32_t>(preferred);
  minBufferSize = static_cast<int32_t>(minSize);
  maxBufferSize = static_cast<int32_t>(maxSize);
  if (AsioBufferSizeAccepted(requestedBufferSize, minSize, maxSize, granularity)) {
    bufferSize = requestedBufferSize;
  }
  initialised_ = true;
  return true;
}

bool AsioBufferSizeAccepted(long requested, long minSize, long maxSize, long granularity) noexcept {
  return requested != 0 && requested >= minSize && requested <= maxSize && granularity != 0 &&
         requested % granularity == 0;
}

std::vector<ASIODEVICE>& AsioDriverList() {
  static std::vector<ASIODEVICE> list;
  return list;
}

void ReleaseAllAsioDriverInstances() {
  for (auto& record : AsioDriverList()) {
    record.Release();
  }
}

void RegisterInProcessAsioDriver(const GUID& classId, AsioDriverMaker maker) {
  auto& makers = InProcessDrivers();
  for (auto it = makers.begin(); it != makers.end(); ++it) {
    if (IsEqualGUID(it->classId, classId)) {
      makers.erase(it);
      break;
    }
  }
  if (maker) {
    makers.push_back({classId, std::move(maker)});
  }
}

bool GuidFromWideString(const std::wstring& text, GUID& out) {
  out = GuidFromXmlText(Utf8FromWide(text));
  return !IsEqualGUID(out, GUID{});
}

void EnumerateAsioDrivers() {
  std::vector<ASIODEVICE> found;
  std::vector<std::wstring> machineIds;
  bool suiteSeen = false;
  ReadDriverRoot(HKEY_LOCAL_MACHINE, true, machineIds, found, suiteSeen);
  ReadDriverRoot(HKEY_CURRENT_USER, false, machineIds, found, suiteSeen);
  if (!suiteSeen) {
    ASIODEVICE suite;
    suite.classId = DravisClassId;
    suite.name = kDravisDriverName;
    found.push_back(std::move(suite));
  }
  AsioDriverList() = std::move(found);
}

bool W::OpenAsioDriver(ASIODEVICE& record, int32_t wantedBufferSize) {
  if (!record.Open(wantedBufferSize)) {
    return false;
  }
  long inputs = 0;
  long outputs = 0;
  if (record.instance->getChannels(&inputs, &outputs) != ASE_OK || inputs < 0 || outputs < 0) {
    record.Release();
    return false;
  }
  record.inputChannels = static_cast<int32_t>(inputs);
  record.outputChannels = static_cast<int32_t>(outputs);
  return true;
}
