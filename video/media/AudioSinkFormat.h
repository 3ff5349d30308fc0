#pragma once
// The audio stream formats that the program's own sink writers (WAV: WavSinkWriter.h, FLAC:
// FlacSinkWriter.h) accept through IMFSinkWriter::AddStream and SetInputMediaType, and the sample
// conversion from the input format to the file's format that both writers share.
//
// Conversion to 16 bits: value x 32768, clamped to -32768..32767, then rounded to the nearest
// integer (halves away from zero); NaN gives 0. So +1.0 gives 32767 and never wraps to -32768.
//
// Threads: plain functions on values; any thread.
#include <windows.h>

#include <mfidl.h>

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

// Sample `index` of an interleaved input buffer of a format CanConvertAudio accepts, as a double
// (16-bit PCM scaled by 1 / 32768). `data` must hold at least index + 1 samples.
double InputSampleAt(const uint8_t* data, const AudioStreamFormat& input, size_t index) noexcept;

// The 16-bit integer of a sample (see the header comment).
int32_t SampleToInt16(double value) noexcept;
