// Entry points of the driver's COM in-process server, dravis64.dll (exported by name through
// dravis64.def). They forward to the server functions; nothing here may throw.
#include <windows.h>

#include <olectl.h>

#include <string>

#include "dravis/Dravis.h"
#include "dravis/DravisServer.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetDravisModule(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object) {
  return DravisGetClassObject(classId, riid, object);
}

STDAPI DllCanUnloadNow() { return DravisCanUnloadNow(); }

STDAPI DllRegisterServer() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(DravisModule(), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    return SELFREG_E_CLASS;
  }
  return DravisRegisterServer(std::wstring(path, n));
}

STDAPI DllUnregisterServer() { return DravisUnregisterServer(); }
