#pragma once
// The audio stream formats that the program's own sink writers (WAV: WavSinkWriter.h, FLAC:
// FlacSinkWriter.h) accept through IMFSinkWriter::AddStream and SetInputMediaType, the sample
// conversion from the input format to the file's format, and the IMFSinkWriter base (COM plumbing
// and the operations they answer alike) that both writers share.
//
// Conversion to 16 bits: value x 32768, clamped to -32768..32767, then rounded to the nearest
// integer (halves away from zero); NaN gives 0. So +1.0 gives 32767 and never wraps to -32768.
//
// Threads: the functions work on values and may be called on any thread; AudioSinkWriterBase says
// its own.
#include <windows.h>

#include <mfidl.h>
#include <mfreadwrite.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

enum class AudioSampleKind : uint8_t {
  Pcm,    // signed integer PCM (16 bits)
  Float,  // IEEE float (32 or 64 bits)
  Flac,   // FLAC-coded integer samples (the file format of the FLAC writer)
};

struct AudioStreamFormat {
  AudioSampleKind kind = AudioSampleKind::Float;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;

  // Bytes of one interleaved frame of the uncompressed form (channels x bits / 8).
  uint32_t FrameBytes() const noexcept { return uint32_t{channels} * (bitsPerSample / 8u); }
};

// Reads an audio media type: major type audio; subtype PCM, Float or FLAC; channel count, sample
// rate and bits per sample, all present and non-zero. MF_E_INVALIDMEDIATYPE when the type is not
// such a type (E_POINTER for null).
HRESULT ReadAudioStreamFormat(IMFMediaType* type, AudioStreamFormat& format) noexcept;

// True when samples of `input` can be converted into a file of `output`: same rate and channel
// count, and the input is float of 32 or 64 bits or 16-bit PCM.
bool CanConvertAudio(const AudioStreamFormat& input, const AudioStreamFormat& output) noexcept;

// Reads the input media type a writer of `output` is given by SetInputMediaType: as
// ReadAudioStreamFormat, then MF_E_INVALIDMEDIATYPE when CanConvertAudio(read, output) is false.
// `input` is set only on success.
HRESULT ReadAudioInputFormat(IMFMediaType* type, const AudioStreamFormat& output,
                             AudioStreamFormat& input) noexcept;

// Sample `index` of an interleaved input buffer of a format CanConvertAudio accepts, as a double
// (16-bit PCM scaled by 1 / 32768). `data` must hold at least index + 1 samples.
double InputSampleAt(const uint8_t* data, const AudioStreamFormat& input, size_t index) noexcept;

// The 16-bit integer of a sample (see the header comment).
int32_t SampleToInt16(double value) noexcept;

// The IMFSinkWriter parts that the program's own sink writers share: the COM reference count and
// interface query, WriteSample (the contiguous bytes of the sample's buffers, locked for the call,
// are handed to WriteSampleBytes; sample times and durations are not looked at), Flush (succeeds
// for stream 0 and MF_SINK_WRITER_ALL_STREAMS: nothing is buffered beyond what Finalize writes;
// else MF_E_INVALIDSTREAMNUMBER) and E_NOTIMPL for the marker, tick, segment, service and
// statistics operations. The writer supplies AddStream, SetInputMediaType, BeginWriting, Finalize
// and WriteSampleBytes, and serialises them itself: the base keeps no state beyond the count.
//
// Threads: any thread (the count is atomic; WriteSampleBytes is called on the caller's thread).
// COM interfaces have no virtual destructor; the object deletes itself in Release, through the
// virtual destructor declared here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AudioSinkWriterBase : public IMFSinkWriter {
 public:
  AudioSinkWriterBase() = default;
  AudioSinkWriterBase(const AudioSinkWriterBase&) = delete;
  AudioSinkWriterBase& operator=(const AudioSinkWriterBase&) = delete;
  virtual ~AudioSinkWriterBase() = default;

  // IUnknown: IUnknown and IMFSinkWriter; the object starts with one reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IMFSinkWriter: E_POINTER for a null sample, MF_E_INVALIDSTREAMNUMBER for a stream other than
  // 0, the failure of getting or locking the buffer, else what WriteSampleBytes answers.
  HRESULT STDMETHODCALLTYPE WriteSample(DWORD index, IMFSample* sample) override;
  HRESULT STDMETHODCALLTYPE SendStreamTick(DWORD, LONGLONG) override;
  HRESULT STDMETHODCALLTYPE PlaceMarker(DWORD, void*) override;
  HRESULT STDMETHODCALLTYPE NotifyEndOfSegment(DWORD) override;
  HRESULT STDMETHODCALLTYPE Flush(DWORD index) override;
  HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void** object) override;
  HRESULT STDMETHODCALLTYPE GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override;

 protected:
  // Writes `length` bytes of stream 0 (the locked contents of one sample; valid for the call only).
  virtual HRESULT WriteSampleBytes(const BYTE* bytes, DWORD length) = 0;

 private:
  std::atomic<ULONG> refs_{1};
};
#pragma GCC diagnostic pop
