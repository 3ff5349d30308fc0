#pragma once
// Helpers of the payload and length tests: a part with one payload record, and a media-source
// reader that only counts its references (the tests need an "open" audio reader, never a read).
//
// Threads: test thread only.
#include <windows.h>

#include <mfidl.h>
#include <mfreadwrite.h>

#include <memory>

#include "model/CHANNEL.h"
#include "model/PART.h"

// COM interfaces have no virtual destructor; the reader lives on the test's stack.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CountingSourceReader : public IMFSourceReader {
 public:
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetStreamSelection(DWORD, WINBOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStreamSelection(DWORD, WINBOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD, DWORD*, IMFMediaType*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetCurrentPosition(REFGUID, REFPROPVARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReadSample(DWORD, DWORD, DWORD*, DWORD*, LONGLONG*, IMFSample**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Flush(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPresentationAttribute(DWORD, REFGUID, PROPVARIANT*) override { return E_NOTIMPL; }
};
#pragma GCC diagnostic pop

// A part with one new payload record (its audio payload holds no samples).
inline std::shared_ptr<PART> MakePartWithChannel() {
  auto part = std::make_shared<PART>();
  part->channels.push_back(std::make_shared<CHANNEL>(part));
  return part;
}

// Appends one more payload record to `part`.
inline std::shared_ptr<CHANNEL> AddChannel(const std::shared_ptr<PART>& part) {
  part->channels.push_back(std::make_shared<CHANNEL>(part));
  return part->channels.back();
}
