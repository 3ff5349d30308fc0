// The WAV sink writer as the record writer uses it: samples written through IMFSinkWriter land in
// a WAV file of IEEE floats whose sizes are complete after Finalize; misuse is refused.
#include "media/WavSinkWriter.h"

#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <wrl/client.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/MediaTestSupport.h"

namespace {

using Microsoft::WRL::ComPtr;

std::wstring TempPath(const wchar_t* name) { return MediaTestPath(L"orbelle-wavsink-", name); }

TEST(WavSinkWriter, WritesInterleavedFloatsAndCompletesTheHeader) {
  const std::wstring path = TempPath(L"-stereo.wav");
  ComPtr<IMFSinkWriter> writer;
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriter(path.c_str(), 44100, 2, 32, &writer));
  const float frames[] = {0.5f, -0.5f, 0.25f, -0.25f};
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(frames, sizeof(frames)).Get()));
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(frames, 8).Get()));
  ASSERT_HRESULT_SUCCEEDED(writer->Finalize());

  const std::vector<uint8_t> file = ReadFileBytes(path);
  DeleteFileW(path.c_str());
  ASSERT_EQ(file.size(), 58u + 24u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(U32(file, 4), file.size() - 8);
  EXPECT_EQ(U16(file, 20), 3u);  // IEEE float
  EXPECT_EQ(U16(file, 22), 2u);
  EXPECT_EQ(U32(file, 24), 44100u);
  EXPECT_EQ(U16(file, 32), 8u);
  EXPECT_EQ(U16(file, 34), 32u);
  EXPECT_EQ(U32(file, 46), 3u);  // frames in the fact chunk
  EXPECT_EQ(std::string(file.begin() + 50, file.begin() + 54), "data");
  EXPECT_EQ(U32(file, 54), 24u);
  float last[2] = {};
  std::memcpy(last, file.data() + 58 + 16, 8);
  EXPECT_EQ(last[0], 0.5f);
  EXPECT_EQ(last[1], -0.5f);
}

TEST(WavSinkWriter, RefusesWhatItCannotWrite) {
  const std::wstring path = TempPath(L"-refuse.wav");
  ComPtr<IMFSinkWriter> writer;
  EXPECT_EQ(CreateWavSinkWriter(path.c_str(), 48000, 1, 24, &writer), E_INVALIDARG);
  EXPECT_EQ(writer, nullptr);
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriter(path.c_str(), 48000, 2, 64, &writer));
  const double frame[2] = {0.5, 0.25};
  EXPECT_EQ(writer->WriteSample(1, SampleOf(frame, 16).Get()), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(writer->WriteSample(0, SampleOf(frame, 8).Get()), E_INVALIDARG) << "half a frame";
  EXPECT_EQ(writer->AddStream(nullptr, nullptr), E_NOTIMPL);
  ASSERT_HRESULT_SUCCEEDED(writer->Finalize());
  EXPECT_EQ(writer->WriteSample(0, SampleOf(frame, 16).Get()), MF_E_INVALIDREQUEST);
  EXPECT_EQ(writer->Finalize(), MF_E_INVALIDREQUEST);
  writer.Reset();
  EXPECT_EQ(ReadFileBytes(path).size(), 58u);
  DeleteFileW(path.c_str());
}

TEST(WavSinkWriter, ReleasedWithoutFinalizeLeavesAValidFile) {
  const std::wstring path = TempPath(L"-release.wav");
  ComPtr<IMFSinkWriter> writer;
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriter(path.c_str(), 48000, 1, 32, &writer));
  const float samples[] = {0.125f, 0.375f};
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(samples, 8).Get()));
  writer.Reset();
  const std::vector<uint8_t> file = ReadFileBytes(path);
  DeleteFileW(path.c_str());
  ASSERT_EQ(file.size(), 66u);
  EXPECT_EQ(U32(file, 54), 8u);
  EXPECT_EQ(U32(file, 4), 58u);
}

TEST(WavSinkWriter, ConvertsToTheFormatOfTheAddedStream) {
  const double values[] = {0.0, 1.0, -1.0, 0.5, -0.25, 1.5, -3.0, 1e-5, 0.33333, -0.77777, 0.999};
  struct Case {
    const char* label;
    GUID fileSubtype;
    UINT32 fileBits;
    GUID inputSubtype;  // GUID_NULL: no input type set
    UINT32 inputBits;
    UINT32 channels;
    uint16_t formatTag;
    size_t headerBytes;
  };
  const Case cases[] = {
      {"float 32 to 16-bit PCM stereo", MFAudioFormat_PCM, 16, MFAudioFormat_Float, 32, 2, 1, 44},
      {"float 64 to 16-bit PCM mono", MFAudioFormat_PCM, 16, MFAudioFormat_Float, 64, 1, 1, 44},
      {"float 64 to float 32, 6 channels", MFAudioFormat_Float, 32, MFAudioFormat_Float, 64, 6, 3, 58},
      {"float 32 as given, 6 channels", MFAudioFormat_Float, 32, GUID_NULL, 32, 6, 3, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring path = TempPath(L"-convert.wav");
    const uint32_t frames = 5;
    std::vector<uint8_t> input;
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < frames * c.channels; ++i) {
      double v = values[i % std::size(values)];
      if (c.inputBits == 64) {
        AppendBytes(input, v);
      } else {
        const float f = static_cast<float>(v);
        AppendBytes(input, f);
        v = f;
      }
      AppendWavSample(expected, v, c.fileBits);
    }
    ComPtr<IMFSinkWriter> writer;
    ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriterFromURL(path.c_str(), &writer));
    DWORD stream = 99;
    ASSERT_HRESULT_SUCCEEDED(
        writer->AddStream(AudioType(c.fileSubtype, c.channels, 48000, c.fileBits).Get(), &stream));
    EXPECT_EQ(stream, 0u);
    if (c.inputSubtype != GUID_NULL) {
      ASSERT_HRESULT_SUCCEEDED(writer->SetInputMediaType(
          0, AudioType(c.inputSubtype, c.channels, 48000, c.inputBits).Get(), nullptr));
    }
    ASSERT_HRESULT_SUCCEEDED(writer->BeginWriting());
    ASSERT_HRESULT_SUCCEEDED(
        writer->WriteSample(0, SampleOf(input.data(), static_cast<DWORD>(input.size())).Get()));
    ASSERT_HRESULT_SUCCEEDED(writer->Finalize());
    writer.Reset();

    const std::vector<uint8_t> file = ReadFileBytes(path);
    DeleteFileW(path.c_str());
    ASSERT_EQ(file.size(), c.headerBytes + expected.size());
    const uint16_t blockAlign = static_cast<uint16_t>(c.channels * c.fileBits / 8);
    EXPECT_EQ(U32(file, 4), file.size() - 8);
    EXPECT_EQ(U32(file, 16), c.formatTag == 1 ? 16u : 18u);
    EXPECT_EQ(U16(file, 20), c.formatTag);
    EXPECT_EQ(U16(file, 22), c.channels);
    EXPECT_EQ(U32(file, 24), 48000u);
    EXPECT_EQ(U32(file, 28), 48000u * blockAlign);
    EXPECT_EQ(U16(file, 32), blockAlign);
    EXPECT_EQ(U16(file, 34), c.fileBits);
    if (c.formatTag == 3) {
      EXPECT_EQ(U32(file, 46), frames);
    }
    EXPECT_EQ(std::string(file.begin() + c.headerBytes - 8, file.begin() + c.headerBytes - 4), "data");
    EXPECT_EQ(U32(file, c.headerBytes - 4), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + c.headerBytes, file.end()), expected);
  }
}

TEST(WavSinkWriter, AddedStreamRefusesCallsOutOfOrderAndOtherTypes) {
  const std::wstring path = TempPath(L"-order.wav");
  ComPtr<IMFSinkWriter> writer;
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriterFromURL(path.c_str(), &writer));
  const float frame[2] = {0.5f, 0.25f};
  EXPECT_EQ(writer->BeginWriting(), MF_E_INVALIDREQUEST) << "no stream yet";
  EXPECT_EQ(writer->WriteSample(0, SampleOf(frame, 8).Get()), MF_E_INVALIDREQUEST);
  EXPECT_EQ(writer->AddStream(AudioType(MFAudioFormat_PCM, 2, 48000, 24).Get(), nullptr),
            MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(writer->AddStream(AudioType(MFAudioFormat_FLAC, 2, 48000, 16).Get(), nullptr),
            MF_E_INVALIDMEDIATYPE);
  ASSERT_HRESULT_SUCCEEDED(writer->AddStream(AudioType(MFAudioFormat_PCM, 2, 48000, 16).Get(), nullptr));
  EXPECT_EQ(writer->AddStream(AudioType(MFAudioFormat_PCM, 2, 48000, 16).Get(), nullptr),
            MF_E_INVALIDREQUEST);
  EXPECT_EQ(writer->SetInputMediaType(0, AudioType(MFAudioFormat_Float, 2, 44100, 32).Get(), nullptr),
            MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(writer->Finalize(), MF_E_INVALIDREQUEST) << "before BeginWriting";
  ASSERT_HRESULT_SUCCEEDED(
      writer->SetInputMediaType(0, AudioType(MFAudioFormat_Float, 2, 48000, 32).Get(), nullptr));
  ASSERT_HRESULT_SUCCEEDED(writer->BeginWriting());
  EXPECT_EQ(writer->SetInputMediaType(0, AudioType(MFAudioFormat_Float, 2, 48000, 32).Get(), nullptr),
            MF_E_INVALIDREQUEST);
  EXPECT_EQ(writer->WriteSample(0, SampleOf(frame, 4).Get()), E_INVALIDARG) << "half a frame";
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(frame, 8).Get()));
  writer.Reset();
  const std::vector<uint8_t> file = ReadFileBytes(path);
  DeleteFileW(path.c_str());
  ASSERT_EQ(file.size(), 48u);
  EXPECT_EQ(U32(file, 40), 4u);
  EXPECT_EQ(U16(file, 44), 16384u);
  EXPECT_EQ(U16(file, 46), 8192u);
}

}  // namespace
