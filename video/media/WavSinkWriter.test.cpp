// The WAV sink writer as the record writer uses it: samples written through IMFSinkWriter land in
// a WAV file of IEEE floats whose sizes are complete after Finalize; misuse is refused.
#include "media/WavSinkWriter.h"
#include "files/Files.h"

#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <wrl/client.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"orbelle-wavsink-" + std::to_wstring(GetCurrentProcessId()) + name;
}

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadAll(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes)) bytes.clear();
  return bytes;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

uint16_t U16(const std::vector<uint8_t>& bytes, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}

ComPtr<IMFSample> SampleOf(const void* data, DWORD bytes) {
  ComPtr<IMFMediaBuffer> buffer;
  EXPECT_HRESULT_SUCCEEDED(MFCreateMemoryBuffer(bytes, &buffer));
  BYTE* out = nullptr;
  EXPECT_HRESULT_SUCCEEDED(buffer->Lock(&out, nullptr, nullptr));
  std::memcpy(out, data, bytes);
  buffer->Unlock();
  buffer->SetCurrentLength(bytes);
  ComPtr<IMFSample> sample;
  EXPECT_HRESULT_SUCCEEDED(MFCreateSample(&sample));
  sample->AddBuffer(buffer.Get());
  return sample;
}

TEST(WavSinkWriter, WritesInterleavedFloatsAndCompletesTheHeader) {
  const std::wstring path = TempPath(L"-stereo.wav");
  ComPtr<IMFSinkWriter> writer;
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriter(path.c_str(), 44100, 2, 32, &writer));
  const float frames[] = {0.5f, -0.5f, 0.25f, -0.25f};
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(frames, sizeof(frames)).Get()));
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(frames, 8).Get()));
  ASSERT_HRESULT_SUCCEEDED(writer->Finalize());

  const std::vector<uint8_t> file = ReadAll(path);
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
  EXPECT_EQ(ReadAll(path).size(), 58u);
  DeleteFileW(path.c_str());
}

TEST(WavSinkWriter, ReleasedWithoutFinalizeLeavesAValidFile) {
  const std::wstring path = TempPath(L"-release.wav");
  ComPtr<IMFSinkWriter> writer;
  ASSERT_HRESULT_SUCCEEDED(CreateWavSinkWriter(path.c_str(), 48000, 1, 32, &writer));
  const float samples[] = {0.125f, 0.375f};
  ASSERT_HRESULT_SUCCEEDED(writer->WriteSample(0, SampleOf(samples, 8).Get()));
  writer.Reset();
  const std::vector<uint8_t> file = ReadAll(path);
  DeleteFileW(path.c_str());
  ASSERT_EQ(file.size(), 66u);
  EXPECT_EQ(U32(file, 54), 8u);
  EXPECT_EQ(U32(file, 4), 58u);
}

}  // namespace
