// The endpoint list: the Core Audio device enumerator lists the devices, an audio client activated
// on each one answers its formats. The list is replaced as a whole under a mutex, so readers see
// either the old or the new list.
#include <initguid.h>

#include "remote/Endpoints.h"

#include "asio/AsioInterface.h"

#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <cstring>
#include <mutex>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int32_t kProbeRates[] = {22050, 44100, 48000, 88200, 96000, 192000};

std::mutex g_listLock;
std::vector<std::shared_ptr<ENDPOINT>> g_list;

WAVEFORMATEXTENSIBLE Pcm16(WORD channels, int32_t rate) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_PCM;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  f.Format.wBitsPerSample = 16;
  f.Format.nBlockAlign = static_cast<WORD>(channels * 2);
  f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
  f.Format.cbSize = 0;
  return f;
}

// The device's friendly name, or empty.
std::wstring FriendlyName(IMMDevice* device) {
  ComPtr<IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(STGM_READ, &store))) {
    return {};
  }
  PROPVARIANT value;
  PropVariantInit(&value);
  std::wstring name;
  if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR &&
      value.pwszVal) {
    name = value.pwszVal;
  }
  PropVariantClear(&value);
  return name;
}

std::wstring DeviceId(IMMDevice* device) {
  LPWSTR id = nullptr;
  if (FAILED(device->GetId(&id)) || !id) {
    return {};
  }
  std::wstring out = id;
  CoTaskMemFree(id);
  return out;
}

ComPtr<IAudioClient> Activate(IMMDevice* device) {
  ComPtr<IAudioClient> client;
  if (!device || FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr,
                                         reinterpret_cast<void**>(client.GetAddressOf())))) {
    return nullptr;
  }
  return client;
}

std::shared_ptr<ENDPOINT> DefaultEntry(IMMDeviceEnumerator* devices, EDataFlow flow) {
  auto e = std::make_shared<ENDPOINT>();
  const bool capture = flow == eCapture;
  e->id = capture ? L"defc" : L"defr";
  e->displayName = capture ? L"Default capture" : L"Default render";
  e->capture = capture ? 1 : 0;
  e->render = capture ? 0 : 1;
  e->isDefault = 1;
  ComPtr<IMMDevice> device;
  ComPtr<IAudioClient> client;
  if (SUCCEEDED(devices->GetDefaultAudioEndpoint(flow, eMultimedia, &device))) {
    client = Activate(device.Get());
  }
  ProbeEndpointFormats(*e, client.Get());
  return e;
}

// Appends the devices of one direction (with loopback twins for render devices).
void AddDevices(IMMDeviceEnumerator* devices, EDataFlow flow,
                std::vector<std::shared_ptr<ENDPOINT>>& list) {
  ComPtr<IMMDeviceCollection> all;
  UINT count = 0;
  if (FAILED(devices->EnumAudioEndpoints(flow, DEVICE_STATEMASK_ALL, &all)) ||
      FAILED(all->GetCount(&count))) {
    return;
  }
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(all->Item(i, &device))) {
      continue;
    }
    const std::wstring id = DeviceId(device.Get());
    if (id.empty()) {
      continue;
    }
    ComPtr<IAudioClient> client = Activate(device.Get());
    if (flow == eCapture && !client) {
      continue;
    }
    std::wstring name = FriendlyName(device.Get());
    auto e = std::make_shared<ENDPOINT>();
    e->id = id;
    if (flow == eCapture) {
      e->displayName = name.empty() ? L"Record Device" : name;
      e->capture = 1;
    } else {
      e->displayName = name.empty() ? id : name;
      e->render = 1;
    }
    ProbeEndpointFormats(*e, client.Get());
    list.push_back(e);
    if (flow == eRender) {
      auto twin = std::make_shared<ENDPOINT>(*e);
      twin->id = id + L"LL";
      twin->deviceId = id;
      twin->displayName = e->displayName + L" Loopback";
      twin->capture = 1;
      twin->render = 0;
      twin->loopback = 1;
      list.push_back(twin);
    }
  }
}

void AddInnerDrivers(std::vector<std::shared_ptr<ENDPOINT>>& list) {
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ASIO", 0, KEY_READ, &root) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[300];
    DWORD size = 300;
    if (RegEnumKeyExW(root, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    wchar_t text[100] = {};
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(root, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) {
      continue;
    }
    const LONG read =
        RegQueryValueExW(sub, L"CLSID", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(sub);
    CLSID classId{};
    if (read != ERROR_SUCCESS || type != REG_SZ || FAILED(CLSIDFromString(text, &classId))) {
      continue;
    }
    // The suite's own driver cannot serve as one of its own ports.
    if (IsEqualGUID(classId, DravisClassId)) {
      continue;
    }
    auto e = std::make_shared<ENDPOINT>();
    e->id = std::wstring(L"asio") + text;
    e->displayName = name;
    e->capture = 1;
    e->render = 1;
    e->isAsio = 1;
    e->asioClassId = classId;
    ProbeEndpointFormats(*e, nullptr);
    list.push_back(e);
  }
  RegCloseKey(root);
}

}  // namespace

bool ENDPOINT::RateSupport(bool exclusive, std::vector<RateEntry>& rates) const {
  if (isDummy) {
    return true;
  }
  if (isAsio || isNetwork) {
    for (auto& r : rates) {
      r.supported = true;
      r.channels = 1;
    }
    return true;
  }
  const auto mode = formats.find(exclusive ? 1 : 0);
  if (mode == formats.end() || mode->second.empty()) {
    return false;
  }
  const auto& table = mode->second;
  const auto mix = table.count(0) ? table.find(0) : table.begin();
  for (auto& r : rates) {
    const auto found = table.find(r.rate);
    if (found != table.end()) {
      r.supported = true;
      r.channels = found->second.Format.nChannels;
    } else if (exclusive) {
      r.supported = false;
      r.channels = 0;
    } else {
      r.supported = true;
      r.channels = mix->second.Format.nChannels;
    }
  }
  return true;
}

void ProbeEndpointFormats(ENDPOINT& entry, IAudioClient* client) noexcept {
  entry.formats.clear();
  if (entry.isDummy) {
    return;
  }
  try {
    if (entry.isAsio || entry.isNetwork) {
      for (int32_t rate : kProbeRates) {
        entry.formats[0][rate] = Pcm16(1, rate);
      }
      return;
    }
    if (!client) {
      return;
    }
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(client->GetMixFormat(&mix)) || !mix) {
      return;
    }
    WAVEFORMATEXTENSIBLE copy{};
    const size_t size = sizeof(WAVEFORMATEX) + mix->cbSize;
    std::memcpy(&copy, mix, size < sizeof(copy) ? size : sizeof(copy));
    CoTaskMemFree(mix);
    entry.formats[0][static_cast<int32_t>(copy.Format.nSamplesPerSec)] = copy;
    for (int32_t rate : kProbeRates) {
      WAVEFORMATEXTENSIBLE pcm = Pcm16(copy.Format.nChannels, rate);
      if (client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &pcm.Format, nullptr) == S_OK) {
        entry.formats[1][rate] = pcm;
      }
    }
  } catch (...) {
    // Out of memory: the entry keeps the formats found so far.
  }
}

HRESULT EnumerateEndpoints(bool defaults, bool /*network*/, bool innerDrivers,
                           bool dummy) noexcept {
  try {
    std::vector<std::shared_ptr<ENDPOINT>> list;
    ComPtr<IMMDeviceEnumerator> devices;
    const HRESULT made =
        CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                         __uuidof(IMMDeviceEnumerator),
                         reinterpret_cast<void**>(devices.GetAddressOf()));
    if (SUCCEEDED(made)) {
      if (defaults) {
        list.push_back(DefaultEntry(devices.Get(), eCapture));
      }
      AddDevices(devices.Get(), eCapture, list);
      if (defaults) {
        list.push_back(DefaultEntry(devices.Get(), eRender));
      }
      AddDevices(devices.Get(), eRender, list);
    }
    if (innerDrivers) {
      AddInnerDrivers(list);
    }
    if (dummy) {
      auto e = std::make_shared<ENDPOINT>();
      e->id = L"dummy";
      e->displayName = L"Dummy";
      e->render = 1;
      e->isDummy = 1;
      list.push_back(e);
    }
    std::lock_guard<std::mutex> hold(g_listLock);
    g_list.swap(list);
    return SUCCEEDED(made) ? S_OK : made;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

std::vector<std::shared_ptr<ENDPOINT>> EndpointList() {
  std::lock_guard<std::mutex> hold(g_listLock);
  return g_list;
}
