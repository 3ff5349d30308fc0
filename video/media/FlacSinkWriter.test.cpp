// The FLAC sink writer as the master recording uses it: float or 16-bit samples written through
// IMFSinkWriter decode back (with libFLAC's own decoder) to the 16-bit values of the conversion
// rule, with the stream information complete; misuse is refused.
#include "media/FlacSinkWriter.h"

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <wrl/client.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"orbelle-flacsink-" + std::to_wstring(GetCurrentProcessId()) + name;
}

ComPtr<IMFMediaType> AudioType(const GUID& subtype, UINT32 channels, UINT32 rate, UINT32 bits) {
  ComPtr<IMFMediaType> type;
  EXPECT_HRESULT_SUCCEEDED(MFCreateMediaType(&type));
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, subtype);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bits);
  return type;
}

ComPtr<IMFSample> SampleOf(const void* data, DWORD bytes) {
  ComPtr<IMFMediaBuffer> buffer;
  EXPECT_HRESULT_SUCCEEDED(MFCreateMemoryBuffer(bytes == 0 ? 1 : bytes, &buffer));
  BYTE* out = nullptr;
  EXPECT_HRESULT_SUCCEEDED(buffer->Lock(&out, nullptr, nullptr));
  if (bytes) std::memcpy(out, data, bytes);
  buffer->Unlock();
  buffer->SetCurrentLength(bytes);
  ComPtr<IMFSample> sample;
  EXPECT_HRESULT_SUCCEEDED(MFCreateSample(&sample));
  sample->AddBuffer(buffer.Get());
  return sample;
}

// A FLAC file decoded with libFLAC: the stream information and the interleaved samples.
struct Decoded {
  bool ok = false;
  bool failed = false;
  unsigned channels = 0;
  unsigned bits = 0;
  unsigned rate = 0;
  uint64_t totalSamples = 0;
  std::vector<int32_t> samples;
};

Decoded Decode(const std::wstring& path) {
  Decoded out;
  char utf8[MAX_PATH * 3] = {};
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr);
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                  const FLAC__int32* const buffer[], void* data) {
    auto* d = static_cast<Decoded*>(data);
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) d->samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
    auto* d = static_cast<Decoded*>(data);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
      d->channels = block->data.stream_info.channels;
      d->bits = block->data.stream_info.bits_per_sample;
      d->rate = block->data.stream_info.sample_rate;
      d->totalSamples = block->data.stream_info.total_samples;
    }
  };
  auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<Decoded*>(data)->failed = true;
  };
  if (FLAC__stream_decoder_init_file(decoder, utf8, write, metadata, error, &out) ==
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    out.ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) &&
             FLAC__stream_decoder_finish(decoder) && !out.failed;
  }
  FLAC__stream_decoder_delete(decoder);
  return out;
}

// The conversion rule, written out: x 32768, clamp, round to nearest.
int32_t Expected16(double v) {
  const double s = std::fmin(std::fmax(v * 32768.0, -32768.0), 32767.0);
  return static_cast<int32_t>(std::lround(s));
}

TEST(FlacSinkWriter, EncodesConvertedSamplesThatDecodeExactly) {
  const std::vector<double> values = {0.0,  1.0,     -1.0,     0.5,   -0.25, 1.5, -3.0,
                                      1e-5, 0.33333, -0.77777, 0.999, 2e-5,  0.1, -0.1};
  struct Case {
    const char* label;
    GUID inputSubtype;  // GUID_NULL: no input type set (16-bit PCM)
    UINT32 inputBits;
    UINT32 channels;
  };
  const Case cases[] = {
      {"float 32 stereo", MFAudioFormat_Float, 32, 2},
      {"float 64 stereo", MFAudioFormat_Float, 64, 2},
      {"float 32, 7 channels", MFAudioFormat_Float, 32, 7},
      {"16-bit PCM input, mono", MFAudioFormat_PCM, 16, 1},
      {"no input type: 16-bit PCM", GUID_NULL, 16, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring path = TempPath(L"-encode.flac");
    // 3000 frames in two samples: channel ch of frame f takes values[(f + ch) % n].
    const uint32_t frames = 3000;
    std::vector<int32_t> expected;
    std::vector<uint8_t> bytes;
    const uint32_t width = c.inputBits / 8;
    for (uint32_t f = 0; f < frames; ++f) {
      for (uint32_t ch = 0; ch < c.channels; ++ch) {
        double v = values[(f + ch) % values.size()];
        uint8_t raw[8] = {};
        if (c.inputBits == 16) {
          const int16_t s = static_cast<int16_t>(Expected16(v));
          std::memcpy(raw, &s, 2);
          v = s / 32768.0;
        } else if (c.inputBits == 64) {
          std::memcpy(raw, &v, 8);
        } else {
          const float s = static_cast<float>(v);
          std::memcpy(raw, &s, 4);
          v = s;
        }
        bytes.insert(bytes.end(), raw, raw + width);
        expected.push_back(Expected16(v));
      }
    }
    ComPtr<IMFSinkWriter> writer;
    ASSERT_HRESULT_SUCCEEDED(CreateFlacSinkWriterFromURL(path.c_str(), &writer));
    DWORD stream = 99;
    ASSERT_HRESULT_SUCCEEDED(
        writer->AddStream(AudioType(MFAudioFormat_FLAC, c.channels, 48000, 16).Get(), &stream));
    EXPECT_EQ(stream, 0u);
    if (c.inputSubtype != GUID_NULL) {
      ASSERT_HRESULT_SUCCEEDED(writer->SetInputMediaType(
          0, AudioType(c.inputSubtype, c.channels, 48000, c.inputBits).Get(), nullptr));
    }
    ASSERT_HRESULT_SUCCEEDED(writer->BeginWriting());
    const DWORD split = 1000 * c.channels * width;
    ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(bytes.data(), split).Get()));
    ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(bytes.data(), 0).Get()));
    ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(
        0, SampleOf(bytes.data() + split, static_cast<DWORD>(bytes.size()) - split).Get()));
    ASSERT_HRESULT_SUCCEEDED(writer->Finalize());
    writer.Reset();

    const Decoded decoded = Decode(path);
    DeleteFileW(path.c_str());
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.channels, c.channels);
    EXPECT_EQ(decoded.bits, 16u);
    EXPECT_EQ(decoded.rate, 48000u);
    EXPECT_EQ(decoded.totalSamples, frames);
    EXPECT_EQ(decoded.samples, expected);
  }
}

TEST(FlacSinkWriter, RefusesWhatItCannotWrite) {
  const std::wstring path = TempPath(L"-refuse.flac");
  ComPtr<IMFSinkWriter> writer;
  ASSERT_HRESULT_SUCCEEDED(CreateFlacSinkWriterFromURL(path.c_str(), &writer));
  const float frame[2] = {0.5f, 0.25f};
  EXPECT_EQ(writer->BeginWriting(), MF_E_INVALIDREQUEST) << "no stream yet";
  EXPECT_EQ(writer->WriteSample(0, SampleOf(frame, 8).Get()), MF_E_INVALIDREQUEST);
  EXPECT_EQ(writer->SetInputMediaType(0, AudioType(MFAudioFormat_Float, 2, 44100, 32).Get(), nullptr),
            MF_E_INVALIDSTREAMNUMBER);
  struct Refused {
    const char* label;
    GUID subtype;
    UINT32 channels, rate, bits;
  };
  const Refused refused[] = {
      {"PCM file type", MFAudioFormat_PCM, 2, 44100, 16},
      {"24 bits", MFAudioFormat_FLAC, 2, 44100, 24},
      {"9 channels", MFAudioFormat_FLAC, 9, 44100, 16},
      {"no channels", MFAudioFormat_FLAC, 0, 44100, 16},
      {"rate FLAC cannot carry", MFAudioFormat_FLAC, 2, 2000000, 16},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(writer->AddStream(AudioType(r.subtype, r.channels, r.rate, r.bits).Get(), nullptr),
              MF_E_INVALIDMEDIATYPE);
  }
  ASSERT_HRESULT_SUCCEEDED(
      writer->AddStream(AudioType(MFAudioFormat_FLAC, 2, 44100, 16).Get(), nullptr));
  EXPECT_EQ(writer->AddStream(AudioType(MFAudioFormat_FLAC, 2, 44100, 16).Get(), nullptr),
            MF_E_INVALIDREQUEST)
      << "second stream";
  EXPECT_EQ(writer->SetInputMediaType(0, AudioType(MFAudioFormat_Float, 2, 48000, 32).Get(), nullptr),
            MF_E_INVALIDMEDIATYPE)
      << "other rate";
  EXPECT_EQ(writer->SetInputMediaType(0, AudioType(MFAudioFormat_Float, 1, 44100, 32).Get(), nullptr),
            MF_E_INVALIDMEDIATYPE)
      << "other channel count";
  EXPECT_EQ(writer->SetInputMediaType(1, AudioType(MFAudioFormat_Float, 2, 44100, 32).Get(), nullptr),
            MF_E_INVALIDSTREAMNUMBER);
  ASSERT_HRESULT_SUCCEEDED(
      writer->SetInputMediaType(0, AudioType(MFAudioFormat_Float, 2, 44100, 32).Get(), nullptr));
  EXPECT_EQ(writer->Finalize(), MF_E_INVALIDREQUEST) << "before BeginWriting";
  ASSERT_HRESULT_SUCCEEDED(writer->BeginWriting());
  EXPECT_EQ(writer->BeginWriting(), MF_E_INVALIDREQUEST);
  EXPECT_EQ(writer->WriteSample(0, SampleOf(frame, 4).Get()), E_INVALIDARG) << "half a frame";
  EXPECT_EQ(writer->WriteSample(1, SampleOf(frame, 8).Get()), MF_E_INVALIDSTREAMNUMBER);
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(frame, 8).Get()));
  ASSERT_HRESULT_SUCCEEDED(writer->Finalize());
  EXPECT_EQ(writer->WriteSample(0, SampleOf(frame, 8).Get()), MF_E_INVALIDREQUEST);
  EXPECT_EQ(writer->Finalize(), MF_E_INVALIDREQUEST);
  writer.Reset();
  const Decoded decoded = Decode(path);
  DeleteFileW(path.c_str());
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, (std::vector<int32_t>{16384, 8192}));
}

TEST(FlacSinkWriter, ReleasedWithoutFinalizeLeavesAValidFile) {
  const std::wstring path = TempPath(L"-release.flac");
  ComPtr<IMFSinkWriter> writer;
  ASSERT_HRESULT_SUCCEEDED(CreateFlacSinkWriterFromURL(path.c_str(), &writer));
  ASSERT_HRESULT_SUCCEEDED(writer->AddStream(AudioType(MFAudioFormat_FLAC, 1, 22050, 16).Get(), nullptr));
  ASSERT_HRESULT_SUCCEEDED(writer->BeginWriting());
  const int16_t samples[] = {100, -200, 300};
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(samples, sizeof(samples)).Get()));
  writer.Reset();
  const Decoded decoded = Decode(path);
  DeleteFileW(path.c_str());
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.totalSamples, 3u);
  EXPECT_EQ(decoded.samples, (std::vector<int32_t>{100, -200, 300}));
}

}  // namespace
