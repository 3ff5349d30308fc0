#pragma once
// The COM in-process server of the driver: its class factory, the unload test and the registry
// entries that make it a COM class and an installed ASIO driver. The DLL "dravis64.dll" exports
// these as DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
//
// Registration writes, under HKEY_LOCAL_MACHINE:
//   Software\Classes\CLSID\{286A8067-4439-4125-B1A4-F0AF8217B2AE}  (default value "Dravis")
//     InprocServer32: default value the DLL's path, "ThreadingModel" = "Apartment"
//   SOFTWARE\ASIO\Dravis: "CLSID" = the class id in braces, "Description" = "Dravis"
// and unregistration deletes both keys.
//
// Threads: any thread; the factory's lock count and the object count are atomic.
#include <windows.h>

#include <string>

HRESULT DravisGetClassObject(REFCLSID classId, REFIID riid, void** object) noexcept;
HRESULT DravisCanUnloadNow() noexcept;
// Registers the class with `dllPath` as its server. S_OK, or the failing registry call's error
// as an HRESULT (SELFREG_E_CLASS when the path is empty).
HRESULT DravisRegisterServer(const std::wstring& dllPath) noexcept;
// Removes the registration; S_OK also when it was not there.
HRESULT DravisUnregisterServer() noexcept;
