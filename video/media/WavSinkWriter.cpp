// The WAV sink writer: a small COM object over a Win32 file. The header is written as soon as the
// format is known (at creation for a fixed format, at AddStream otherwise) with zero sizes and
// completed by Finalize (or the last Release), so a file that is still being written reads as a WAV
// file with an empty data chunk. Samples whose format differs from the file's are converted into a
// scratch buffer kept by the object.
#include "media/WavSinkWriter.h"

#include <mfapi.h>
#include <mferror.h>

#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "media/AudioSinkFormat.h"

namespace {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatIeeeFloat = 3;
constexpr DWORD kRiffSizeOffset = 4;

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool WriteAt(HANDLE file, DWORD offset, const void* data, DWORD bytes) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  DWORD written = 0;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
         WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

// The header of a file of `format` (16-bit PCM or float) with zero sizes, and where its size
// fields lie.
struct WavHeader {
  std::vector<uint8_t> bytes;
  DWORD factOffset = 0;  // 0: no "fact" chunk
  DWORD dataSizeOffset = 0;
};

WavHeader MakeHeader(const AudioStreamFormat& format) {
  const bool pcm = format.kind == AudioSampleKind::Pcm;
  const uint32_t fmtBytes = pcm ? 16 : 18;
  WavHeader header;
  header.bytes.assign(12 + 8 + fmtBytes + (pcm ? 0 : 12) + 8, 0);
  uint8_t* h = header.bytes.data();
  const uint16_t blockAlign = static_cast<uint16_t>(format.FrameBytes());
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, static_cast<uint32_t>(header.bytes.size() - 8));
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  Put32(h + 16, fmtBytes);
  Put16(h + 20, pcm ? kWaveFormatPcm : kWaveFormatIeeeFloat);
  Put16(h + 22, format.channels);
  Put32(h + 24, format.sampleRate);
  Put32(h + 28, format.sampleRate * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, format.bitsPerSample);
  uint8_t* at = h + 20 + fmtBytes;  // fmt's cbSize (float) is already 0
  if (!pcm) {
    std::memcpy(at, "fact", 4);
    Put32(at + 4, 4);
    header.factOffset = static_cast<DWORD>(at + 8 - h);
    at += 12;
  }
  std::memcpy(at, "data", 4);
  header.dataSizeOffset = static_cast<DWORD>(at + 4 - h);
  return header;
}

// A format the file can have: 16-bit PCM or 32/64-bit float, with a frame that fits the header's
// 16-bit block alignment.
bool IsFileFormat(const AudioStreamFormat& format) {
  const bool pcm = format.kind == AudioSampleKind::Pcm && format.bitsPerSample == 16;
  const bool flt = format.kind == AudioSampleKind::Float &&
                   (format.bitsPerSample == 32 || format.bitsPerSample == 64);
  return (pcm || flt) && format.FrameBytes() <= 0xFFFF &&
         uint64_t{format.sampleRate} * format.FrameBytes() <= 0xFFFFFFFFull;
}

// The IUnknown plumbing, WriteSample's buffer handling and the operations answered alike are the
// base's (AudioSinkFormat.h); this class holds the file and the stream's state. The base deletes
// the object in Release through its virtual destructor.
class WavSinkWriter final : public AudioSinkWriterBase {
 public:
  // A writer of a fixed format whose header is already written (fixed = true), or one that waits
  // for AddStream.
  WavSinkWriter(HANDLE file, bool fixed) : file_(file), fixed_(fixed) {}
  WavSinkWriter(const WavSinkWriter&) = delete;
  WavSinkWriter& operator=(const WavSinkWriter&) = delete;
  ~WavSinkWriter() override { Complete(); }

  // Sets the format of a fixed writer and its written header.
  void Fix(const AudioStreamFormat& format, WavHeader&& header) {
    output_ = input_ = format;
    header_ = std::move(header);
    streamAdded_ = began_ = true;
  }

  // IMFSinkWriter
  HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType* type, DWORD* index) override {
    if (fixed_) {
      return E_NOTIMPL;
    }
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE || streamAdded_) {
      return MF_E_INVALIDREQUEST;
    }
    AudioStreamFormat format;
    HRESULT hr = ReadAudioStreamFormat(type, format);
    if (FAILED(hr)) {
      return hr;
    }
    if (!IsFileFormat(format)) {
      return MF_E_INVALIDMEDIATYPE;
    }
    WavHeader header = MakeHeader(format);
    if (!WriteAt(file_, 0, header.bytes.data(), static_cast<DWORD>(header.bytes.size()))) {
      hr = HRESULT_FROM_WIN32(GetLastError());
      return FAILED(hr) ? hr : E_FAIL;
    }
    header_ = std::move(header);
    output_ = input_ = format;
    streamAdded_ = true;
    if (index != nullptr) {
      *index = 0;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD index, IMFMediaType* type,
                                              IMFAttributes*) override {
    if (fixed_) {
      return E_NOTIMPL;
    }
    std::lock_guard lock(mutex_);
    if (!streamAdded_ || index != 0) {
      return MF_E_INVALIDSTREAMNUMBER;
    }
    if (began_ || file_ == INVALID_HANDLE_VALUE) {
      return MF_E_INVALIDREQUEST;
    }
    return ReadAudioInputFormat(type, output_, input_);
  }

  HRESULT STDMETHODCALLTYPE BeginWriting() override {
    if (fixed_) {
      return S_OK;
    }
    std::lock_guard lock(mutex_);
    if (!streamAdded_ || began_ || file_ == INVALID_HANDLE_VALUE) {
      return MF_E_INVALIDREQUEST;
    }
    began_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Finalize() override {
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE || !began_) {
      return MF_E_INVALIDREQUEST;
    }
    return CompleteLocked();
  }

 private:
  bool Converts() const {
    return input_.kind != output_.kind || input_.bitsPerSample != output_.bitsPerSample;
  }

  // Converts `count` input samples into scratch_ in the file's format.
  void Convert(const BYTE* bytes, size_t count) {
    scratch_.resize(count * (output_.bitsPerSample / 8u));
    uint8_t* out = scratch_.data();
    for (size_t i = 0; i < count; ++i) {
      const double v = InputSampleAt(bytes, input_, i);
      if (output_.kind == AudioSampleKind::Pcm) {
        const int16_t s = static_cast<int16_t>(SampleToInt16(v));
        std::memcpy(out + i * 2, &s, 2);
      } else if (output_.bitsPerSample == 64) {
        std::memcpy(out + i * 8, &v, 8);
      } else {
        const float f = static_cast<float>(v);
        std::memcpy(out + i * 4, &f, 4);
      }
    }
  }

  HRESULT WriteSampleBytes(const BYTE* bytes, DWORD length) override {
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE || !began_) {
      return MF_E_INVALIDREQUEST;
    }
    const uint32_t inFrame = input_.FrameBytes();
    if (length % inFrame != 0) {
      return E_INVALIDARG;
    }
    const uint64_t frames = length / inFrame;
    const uint64_t outBytes = frames * output_.FrameBytes();
    if (dataBytes_ + outBytes > 0xFFFFFFFFull - header_.bytes.size()) {
      return MF_E_INVALIDREQUEST;
    }
    if (outBytes == 0) {
      return S_OK;
    }
    const BYTE* data = bytes;
    if (Converts()) {
      try {
        Convert(bytes, static_cast<size_t>(frames) * input_.channels);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      data = scratch_.data();
    }
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(header_.bytes.size() + dataBytes_);
    DWORD written = 0;
    if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) ||
        !WriteFile(file_, data, static_cast<DWORD>(outBytes), &written, nullptr)) {
      return HRESULT_FROM_WIN32(GetLastError());
    }
    dataBytes_ += written;
    return written == outBytes ? S_OK : E_FAIL;
  }

  void Complete() {
    std::lock_guard lock(mutex_);
    if (file_ != INVALID_HANDLE_VALUE) {
      CompleteLocked();
    }
  }

  HRESULT CompleteLocked() {
    bool ok = true;
    if (streamAdded_) {
      const uint32_t data = static_cast<uint32_t>(dataBytes_);
      const uint32_t riff = static_cast<uint32_t>(header_.bytes.size()) - 8 + data;
      const uint32_t frames = data / output_.FrameBytes();
      ok = WriteAt(file_, kRiffSizeOffset, &riff, 4) &&
           (header_.factOffset == 0 || WriteAt(file_, header_.factOffset, &frames, 4)) &&
           WriteAt(file_, header_.dataSizeOffset, &data, 4);
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return ok ? S_OK : E_FAIL;
  }

  std::mutex mutex_;
  HANDLE file_;
  const bool fixed_;
  bool streamAdded_ = false;
  bool began_ = false;
  AudioStreamFormat output_;
  AudioStreamFormat input_;
  WavHeader header_;
  uint64_t dataBytes_ = 0;
  std::vector<uint8_t> scratch_;
};

HANDLE CreateTarget(const wchar_t* path) {
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

HRESULT CreateWavSinkWriter(const wchar_t* path, uint32_t sampleRate, uint16_t channels,
                            uint16_t bitsPerSample, IMFSinkWriter** writer) noexcept {
  if (writer == nullptr || path == nullptr) {
    return E_POINTER;
  }
  *writer = nullptr;
  AudioStreamFormat format;
  format.kind = AudioSampleKind::Float;
  format.sampleRate = sampleRate;
  format.channels = channels;
  format.bitsPerSample = bitsPerSample;
  if (sampleRate == 0 || channels == 0 || (bitsPerSample != 32 && bitsPerSample != 64) ||
      !IsFileFormat(format)) {
    return E_INVALIDARG;
  }
  WavHeader header;
  try {
    header = MakeHeader(format);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HANDLE file = CreateTarget(path);
  if (file == INVALID_HANDLE_VALUE) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  const DWORD headerBytes = static_cast<DWORD>(header.bytes.size());
  DWORD written = 0;
  if (!WriteFile(file, header.bytes.data(), headerBytes, &written, nullptr) ||
      written != headerBytes) {
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(file);
    return FAILED(hr) ? hr : E_FAIL;
  }
  auto* object = new (std::nothrow) WavSinkWriter(file, true);
  if (object == nullptr) {
    CloseHandle(file);
    return E_OUTOFMEMORY;
  }
  object->Fix(format, std::move(header));
  *writer = object;
  return S_OK;
}

HRESULT CreateWavSinkWriterFromURL(const wchar_t* path, IMFSinkWriter** writer) noexcept {
  if (writer == nullptr || path == nullptr) {
    return E_POINTER;
  }
  *writer = nullptr;
  HANDLE file = CreateTarget(path);
  if (file == INVALID_HANDLE_VALUE) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  auto* object = new (std::nothrow) WavSinkWriter(file, false);
  if (object == nullptr) {
    CloseHandle(file);
    return E_OUTOFMEMORY;
  }
  *writer = object;
  return S_OK;
}
