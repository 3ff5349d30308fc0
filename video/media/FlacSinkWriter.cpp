// The FLAC sink writer: a small COM object over a Win32 file and a libFLAC stream encoder. The
// encoder writes through callbacks on the file handle (so wide paths work and the encoder can seek
// back to complete the stream information when it finishes). Input samples are converted into a
// scratch buffer of 32-bit integers in the 16-bit range, the form libFLAC takes.
#include "media/FlacSinkWriter.h"

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>
#include <mfapi.h>
#include <mferror.h>

#include <mutex>
#include <new>
#include <vector>

#include "media/AudioSinkFormat.h"

namespace {

// libFLAC's default balance of size and speed.
constexpr unsigned kCompressionLevel = 5;

FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                          size_t bytes, uint32_t, uint32_t, void* data) {
  HANDLE file = static_cast<HANDLE>(data);
  while (bytes > 0) {
    const DWORD piece = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
    DWORD written = 0;
    if (!WriteFile(file, buffer, piece, &written, nullptr) || written != piece) {
      return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    buffer += piece;
    bytes -= piece;
  }
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus SeekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(static_cast<HANDLE>(data), to, nullptr, FILE_BEGIN)
             ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
             : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(static_cast<HANDLE>(data), zero, &at, FILE_CURRENT)) {
    return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
  }
  *offset = static_cast<FLAC__uint64>(at.QuadPart);
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The IUnknown plumbing, WriteSample's buffer handling and the operations answered alike are the
// base's (AudioSinkFormat.h); this class holds the file and the stream's state. The base deletes
// the object in Release through its virtual destructor.
class FlacSinkWriter final : public AudioSinkWriterBase {
 public:
  explicit FlacSinkWriter(HANDLE file) : file_(file) {}
  FlacSinkWriter(const FlacSinkWriter&) = delete;
  FlacSinkWriter& operator=(const FlacSinkWriter&) = delete;
  ~FlacSinkWriter() override {
    std::lock_guard lock(mutex_);
    if (file_ != INVALID_HANDLE_VALUE) {
      CompleteLocked();
    }
    if (encoder_ != nullptr) {
      FLAC__stream_encoder_delete(encoder_);
    }
  }

  // IMFSinkWriter
  HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType* type, DWORD* index) override {
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE || streamAdded_) {
      return MF_E_INVALIDREQUEST;
    }
    AudioStreamFormat format;
    const HRESULT hr = ReadAudioStreamFormat(type, format);
    if (FAILED(hr)) {
      return hr;
    }
    if (format.kind != AudioSampleKind::Flac || format.bitsPerSample != 16 ||
        format.channels > FLAC__MAX_CHANNELS || !FLAC__format_sample_rate_is_valid(format.sampleRate)) {
      return MF_E_INVALIDMEDIATYPE;
    }
    output_ = format;
    input_ = format;
    input_.kind = AudioSampleKind::Pcm;
    streamAdded_ = true;
    if (index != nullptr) {
      *index = 0;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD index, IMFMediaType* type,
                                              IMFAttributes*) override {
    std::lock_guard lock(mutex_);
    if (!streamAdded_ || index != 0) {
      return MF_E_INVALIDSTREAMNUMBER;
    }
    if (encoder_ != nullptr || file_ == INVALID_HANDLE_VALUE) {
      return MF_E_INVALIDREQUEST;
    }
    return ReadAudioInputFormat(type, output_, input_);
  }

  HRESULT STDMETHODCALLTYPE BeginWriting() override {
    std::lock_guard lock(mutex_);
    if (!streamAdded_ || encoder_ != nullptr || file_ == INVALID_HANDLE_VALUE) {
      return MF_E_INVALIDREQUEST;
    }
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr) {
      return E_OUTOFMEMORY;
    }
    const bool set = FLAC__stream_encoder_set_channels(encoder, output_.channels) &&
                     FLAC__stream_encoder_set_bits_per_sample(encoder, 16) &&
                     FLAC__stream_encoder_set_sample_rate(encoder, output_.sampleRate) &&
                     FLAC__stream_encoder_set_compression_level(encoder, kCompressionLevel);
    if (!set || FLAC__stream_encoder_init_stream(encoder, WriteBytes, SeekTo, Tell, nullptr, file_) !=
                    FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
      FLAC__stream_encoder_delete(encoder);
      return E_FAIL;
    }
    encoder_ = encoder;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Finalize() override {
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE || encoder_ == nullptr) {
      return MF_E_INVALIDREQUEST;
    }
    return CompleteLocked();
  }

 private:
  HRESULT WriteSampleBytes(const BYTE* bytes, DWORD length) override {
    std::lock_guard lock(mutex_);
    if (file_ == INVALID_HANDLE_VALUE || encoder_ == nullptr) {
      return MF_E_INVALIDREQUEST;
    }
    const uint32_t inFrame = input_.FrameBytes();
    if (length % inFrame != 0) {
      return E_INVALIDARG;
    }
    const uint32_t frames = length / inFrame;
    if (frames == 0) {
      return S_OK;
    }
    const size_t count = size_t{frames} * input_.channels;
    try {
      scratch_.resize(count);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < count; ++i) {
      scratch_[i] = SampleToInt16(InputSampleAt(bytes, input_, i));
    }
    return FLAC__stream_encoder_process_interleaved(encoder_, scratch_.data(), frames) ? S_OK
                                                                                       : E_FAIL;
  }

  // Ends the encoder when it runs, then closes the file.
  HRESULT CompleteLocked() {
    bool ok = true;
    if (encoder_ != nullptr) {
      ok = FLAC__stream_encoder_finish(encoder_) != 0;
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return ok ? S_OK : E_FAIL;
  }

  std::mutex mutex_;
  HANDLE file_;
  bool streamAdded_ = false;
  AudioStreamFormat output_;
  AudioStreamFormat input_;
  FLAC__StreamEncoder* encoder_ = nullptr;
  std::vector<FLAC__int32> scratch_;
};

}  // namespace

HRESULT CreateFlacSinkWriterFromURL(const wchar_t* path, IMFSinkWriter** writer) noexcept {
  if (writer == nullptr || path == nullptr) {
    return E_POINTER;
  }
  *writer = nullptr;
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  auto* object = new (std::nothrow) FlacSinkWriter(file);
  if (object == nullptr) {
    CloseHandle(file);
    return E_OUTOFMEMORY;
  }
  *writer = object;
  return S_OK;
}
