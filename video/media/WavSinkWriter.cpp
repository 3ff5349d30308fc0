// The WAV sink writer: a small COM object over a Win32 file. The header is written at creation
// with zero sizes and completed by Finalize (or the last Release), so a file that is still being
// written reads as a WAV file with an empty data chunk.
#include "media/WavSinkWriter.h"

#include <mfapi.h>
#include <mferror.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr uint16_t kWaveFormatIeeeFloat = 3;
// RIFF header (12) + "fmt " chunk (8 + 18) + "fact" chunk (8 + 4) + "data" chunk header (8).
constexpr DWORD kHeaderBytes = 12 + 26 + 12 + 8;
constexpr DWORD kRiffSizeOffset = 4;
constexpr DWORD kFactValueOffset = 12 + 26 + 8;
constexpr DWORD kDataSizeOffset = kHeaderBytes - 4;

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool WriteAt(HANDLE file, DWORD offset, const void* data, DWORD bytes) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  DWORD written = 0;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
         WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

// COM interfaces have no virtual destructor; the object deletes itself in Release, through its own
// (virtual) destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class WavSinkWriter final : public IMFSinkWriter {
 public:
  WavSinkWriter(HANDLE file, uint16_t blockAlign) : file_(file), blockAlign_(blockAlign) {}
  WavSinkWriter(const WavSinkWriter&) = delete;
  WavSinkWriter& operator=(const WavSinkWriter&) = delete;
  virtual ~WavSinkWriter() { Complete(); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IMFSinkWriter)) {
      *object = static_cast<IMFSinkWriter*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  // IMFSinkWriter
  HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD, IMFMediaType*, IMFAttributes*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE BeginWriting() override { return S_OK; }

  HRESULT STDMETHODCALLTYPE WriteSample(DWORD index, IMFSample* sample) override {
    if (sample == nullptr) {
      return E_POINTER;
    }
    if (index != 0) {
      return MF_E_INVALIDSTREAMNUMBER;
    }
    IMFMediaBuffer* buffer = nullptr;
    HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) {
      return hr;
    }
    BYTE* bytes = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&bytes, nullptr, &length);
    if (SUCCEEDED(hr)) {
      hr = Append(bytes, length);
      buffer->Unlock();
    }
    buffer->Release();
    return hr;
  }

  HRESULT STDMETHODCALLTYPE SendStreamTick(DWORD, LONGLONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PlaceMarker(DWORD, void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyEndOfSegment(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Flush(DWORD index) override {
    return index == 0 || index == MF_SINK_WRITER_ALL_STREAMS ? S_OK : MF_E_INVALIDSTREAMNUMBER;
  }
  HRESULT STDMETHODCALLTYPE Finalize() override {
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE) {
      return MF_E_INVALIDREQUEST;
    }
    return CompleteLocked();
  }
  HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void** object) override {
    if (object != nullptr) {
      *object = nullptr;
    }
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override {
    return E_NOTIMPL;
  }

 private:
  HRESULT Append(const BYTE* bytes, DWORD length) {
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE) {
      return MF_E_INVALIDREQUEST;
    }
    if (length % blockAlign_ != 0) {
      return E_INVALIDARG;
    }
    if (dataBytes_ + length > 0xFFFFFFFFull - kHeaderBytes) {
      return MF_E_INVALIDREQUEST;
    }
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(kHeaderBytes + dataBytes_);
    DWORD written = 0;
    if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) ||
        !WriteFile(file_, bytes, length, &written, nullptr)) {
      return HRESULT_FROM_WIN32(GetLastError());
    }
    dataBytes_ += written;
    return written == length ? S_OK : E_FAIL;
  }

  void Complete() {
    std::lock_guard lock(mutex_);
    if (file_ != INVALID_HANDLE_VALUE) {
      CompleteLocked();
    }
  }

  HRESULT CompleteLocked() {
    const uint32_t data = static_cast<uint32_t>(dataBytes_);
    const uint32_t riff = kHeaderBytes - 8 + data;
    const uint32_t frames = data / blockAlign_;
    const bool ok = WriteAt(file_, kRiffSizeOffset, &riff, 4) &&
                    WriteAt(file_, kFactValueOffset, &frames, 4) &&
                    WriteAt(file_, kDataSizeOffset, &data, 4);
    const HRESULT hr = ok ? S_OK : E_FAIL;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return hr;
  }

  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;
  HANDLE file_;
  uint16_t blockAlign_;
  uint64_t dataBytes_ = 0;
};
#pragma GCC diagnostic pop

}  // namespace

HRESULT CreateWavSinkWriter(const wchar_t* path, uint32_t sampleRate, uint16_t channels,
                            uint16_t bitsPerSample, IMFSinkWriter** writer) noexcept {
  if (writer == nullptr || path == nullptr) {
    return E_POINTER;
  }
  *writer = nullptr;
  if (sampleRate == 0 || channels == 0 || (bitsPerSample != 32 && bitsPerSample != 64)) {
    return E_INVALIDARG;
  }
  const uint16_t blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
  uint8_t header[kHeaderBytes] = {};
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, kHeaderBytes - 8);
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + 12, "fmt ", 4);
  Put32(header + 16, 18);
  Put16(header + 20, kWaveFormatIeeeFloat);
  Put16(header + 22, channels);
  Put32(header + 24, sampleRate);
  Put32(header + 28, sampleRate * blockAlign);
  Put16(header + 32, blockAlign);
  Put16(header + 34, bitsPerSample);
  Put16(header + 36, 0);
  std::memcpy(header + 38, "fact", 4);
  Put32(header + 42, 4);
  Put32(header + 46, 0);
  std::memcpy(header + 50, "data", 4);
  Put32(header + 54, 0);

  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  DWORD written = 0;
  if (!WriteFile(file, header, kHeaderBytes, &written, nullptr) || written != kHeaderBytes) {
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(file);
    return FAILED(hr) ? hr : E_FAIL;
  }
  auto* object = new (std::nothrow) WavSinkWriter(file, blockAlign);
  if (object == nullptr) {
    CloseHandle(file);
    return E_OUTOFMEMORY;
  }
  *writer = object;
  return S_OK;
}
