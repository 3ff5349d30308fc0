#pragma once
// COM for the calling thread for the duration of one call (shell dialogs and other COM-based
// helpers); a thread that already has COM, in either apartment, keeps it as it is.
//
// Threads: any thread; the object must be destroyed on the thread that made it.
#include <objbase.h>

class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};
