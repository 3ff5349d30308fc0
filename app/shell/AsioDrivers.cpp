// The installed-driver list, the driver record's reference handling and the opening of a driver.
//
// Opening: a record that already holds an instance (a driver loaded earlier, or an in-process
// object a caller put there) is used as it is; otherwise the driver is made from its class id, and
// only from a class id that the installed-driver list holds, so a class id read from a project file
// or the options can never make an arbitrary COM object: by the maker registered for that class id
// when the driver lives in this process, else through COM (in-process server, the class id serving
// as interface id too, as these drivers expect). A driver that fails any
// step of opening is released at once: a record never keeps a half-opened instance.
#include "shell/AsioDrivers.h"

#include <objbase.h>

#include "asio/AsioInterface.h"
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

// A wanted buffer size is taken only when it is one the driver offers: within its limits and on
// its step (granularity -1: powers of two; 0: any size within the limits, which then are usually
// one size).
bool DriverOffersBufferSize(long wanted, long minSize, long maxSize, long granularity) {
  if (wanted <= 0 || wanted < minSize || wanted > maxSize) {
    return false;
  }
  if (granularity > 0) {
    return wanted % granularity == 0;
  }
  if (granularity == -1) {
    return (wanted & (wanted - 1)) == 0;
  }
  return true;
}

}  // namespace

ASIODEVICE::ASIODEVICE(const ASIODEVICE& other)
    : classId(other.classId),
      name(other.name),
      instance(other.instance),
      bufferSize(other.bufferSize),
      inputChannels(other.inputChannels),
      outputChannels(other.outputChannels),
      use64BitSamples(other.use64BitSamples) {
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
    classId = other.classId;
    name = other.name;
    instance = other.instance;
    bufferSize = other.bufferSize;
    inputChannels = other.inputChannels;
    outputChannels = other.outputChannels;
    use64BitSamples = other.use64BitSamples;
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
  bufferSize = 0;
  inputChannels = 0;
  outputChannels = 0;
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
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ASIO", 0, KEY_READ, &root) == ERROR_SUCCESS) {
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
      ASIODEVICE record;
      const bool hasClassId = GuidFromWideString(ReadRegistryString(entry, L"CLSID"), record.classId);
      record.name = ReadRegistryString(entry, L"Description");
      RegCloseKey(entry);
      if (!hasClassId) {
        continue;
      }
      if (record.name.empty()) {
        record.name = keyName;
      }
      found.push_back(std::move(record));
    }
    RegCloseKey(root);
  }
  AsioDriverList() = std::move(found);
}

bool W::OpenAsioDriver(ASIODEVICE& record, int32_t wantedBufferSize) {
  if (!record.instance) {
    if (!IsInstalledDriver(record.classId)) {
      return false;
    }
    if (const AsioDriverMaker* maker = InProcessMaker(record.classId)) {
      record.instance = (*maker)();
    } else {
      void* made = nullptr;
      if (SUCCEEDED(CoCreateInstance(record.classId, nullptr, CLSCTX_INPROC_SERVER, record.classId,
                                     &made))) {
        record.instance = static_cast<IAsioDriver*>(made);
      }
    }
    if (!record.instance) {
      return false;
    }
  }
  IAsioDriver* driver = record.instance;
  HWND owner = hMainWindow ? hMainWindow : GetDesktopWindow();
  long minSize = 0;
  long maxSize = 0;
  long preferred = 0;
  long granularity = 0;
  long inputs = 0;
  long outputs = 0;
  if (!driver->init(owner) ||
      driver->getBufferSize(&minSize, &maxSize, &preferred, &granularity) != ASE_OK ||
      driver->getChannels(&inputs, &outputs) != ASE_OK) {
    record.Release();
    return false;
  }
  record.bufferSize = DriverOffersBufferSize(wantedBufferSize, minSize, maxSize, granularity)
                          ? wantedBufferSize
                          : static_cast<int32_t>(preferred);
  record.inputChannels = static_cast<int32_t>(inputs);
  record.outputChannels = static_cast<int32_t>(outputs);
  return true;
}
