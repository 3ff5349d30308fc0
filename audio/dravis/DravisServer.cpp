// The class factory makes one driver object per CreateInstance; the server may unload when no
// object lives and no client holds a LockServer lock.
#include "dravis/DravisServer.h"

#include <olectl.h>

#include <atomic>
#include <initializer_list>
#include <utility>
#include <new>

#include "dravis/Dravis.h"
#include "shell/AsioDrivers.h"

namespace {

std::atomic<long> g_serverLocks{0};

constexpr const wchar_t* kAsioKey = L"SOFTWARE\\ASIO\\Dravis";
constexpr const wchar_t* kDescription = L"Dravis";

std::wstring ClassIdText() {
  wchar_t text[40] = {};
  StringFromGUID2(DravisClassId, text, 40);
  return text;
}

std::wstring ClassKey() { return L"Software\\Classes\\CLSID\\" + ClassIdText(); }

LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Creates HKLM\`path` and sets its string values; the first failure's status.
LSTATUS WriteKey(const std::wstring& path,
                 std::initializer_list<std::pair<const wchar_t*, std::wstring>> values) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  for (const auto& [name, value] : values) {
    status = SetString(key, name, value);
    if (status != ERROR_SUCCESS) {
      break;
    }
  }
  RegCloseKey(key);
  return status;
}

LSTATUS DeleteTree(const std::wstring& path) {
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class DravisFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
    if (!object) {
      return E_POINTER;
    }
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The factory is a process-wide object: its reference count does not decide its life.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                           void** object) noexcept override {
    if (!object) {
      return E_POINTER;
    }
    *object = nullptr;
    if (outer) {
      return CLASS_E_NOAGGREGATION;
    }
    Dravis* made = new (std::nothrow) Dravis();
    if (!made) {
      return E_OUTOFMEMORY;
    }
    const HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override {
    if (lock) {
      ++g_serverLocks;
    } else {
      --g_serverLocks;
    }
    return S_OK;
  }
};

#pragma GCC diagnostic pop

DravisFactory g_factory;

}  // namespace

HRESULT DravisGetClassObject(REFCLSID classId, REFIID riid, void** object) noexcept {
  if (!object) {
    return E_POINTER;
  }
  *object = nullptr;
  if (!IsEqualCLSID(classId, DravisClassId)) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return g_factory.QueryInterface(riid, object);
}

HRESULT DravisCanUnloadNow() noexcept {
  return DravisObjectCount() == 0 && g_serverLocks.load() == 0 ? S_OK : S_FALSE;
}

HRESULT DravisRegisterServer(const std::wstring& dllPath) noexcept {
  if (dllPath.empty()) {
    return SELFREG_E_CLASS;
  }
  try {
    const std::wstring classKey = ClassKey();
    LSTATUS status = WriteKey(classKey, {{nullptr, kDescription}});
    if (status == ERROR_SUCCESS) {
      status = WriteKey(classKey + L"\\InprocServer32",
                        {{nullptr, dllPath}, {L"ThreadingModel", L"Apartment"}});
    }
    if (status == ERROR_SUCCESS) {
      status = WriteKey(kAsioKey, {{L"CLSID", ClassIdText()}, {L"Description", kDescription}});
    }
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DravisUnregisterServer() noexcept {
  try {
    const LSTATUS a = DeleteTree(ClassKey());
    const LSTATUS b = DeleteTree(kAsioKey);
    const LSTATUS status = a != ERROR_SUCCESS ? a : b;
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
