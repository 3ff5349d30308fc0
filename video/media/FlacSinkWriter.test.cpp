// The FLAC sink writer as the master recording uses it: float or 16-bit samples written through
// IMFSinkWriter decode back (with libFLAC's own decoder) to the 16-bit values of the conversion
// rule, with the stream information complete; misuse is refused.
#include "media/FlacSinkWriter.h"

#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "media/MediaTestSupport.h"

namespace {

using Microsoft::WRL::ComPtr;

std::wstring TempPath(const wchar_t* name) { return MediaTestPath(L"orbelle-flacsink-", name); }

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
        if (c.inputBits == 16) {
          const auto s = static_cast<int16_t>(Expected16(v));
          AppendBytes(bytes, s);
          v = s / 32768.0;
        } else if (c.inputBits == 64) {
          AppendBytes(bytes, v);
        } else {
          const auto s = static_cast<float>(v);
          AppendBytes(bytes, s);
          v = s;
        }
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

    const FlacFile decoded = ReadFlac(path);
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
  const FlacFile decoded = ReadFlac(path);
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
  const FlacFile decoded = ReadFlac(path);
  DeleteFileW(path.c_str());
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.totalSamples, 3u);
  EXPECT_EQ(decoded.samples, (std::vector<int32_t>{100, -200, 300}));
}

}  // namespace
