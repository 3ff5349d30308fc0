// Media files imported as parts, as the caller gets them: one detached part per file that opens,
// sized from the file, and playing the file's samples once placed on a track.
#include "creation/MediaImport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/OfflineHarness.h"
#include "model/AE.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "shell/W.h"

namespace {

constexpr uint32_t kRate = 48000;

struct ImportScene {
  ImportScene() { app->audioDevice.sampleRate = kRate; }
  MediaFoundationScope mf;
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> app = RegisterWindowWith(scene);
};

std::wstring TitleOf(const std::wstring& path) {
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  return name.substr(0, name.find_last_of(L'.'));
}

TEST(MediaImport, OnePartPerFileThatOpens) {
  ImportScene s;
  ASSERT_HRESULT_SUCCEEDED(s.mf.started);
  TempWavFile mono;
  TempWavFile stereo;
  TempWavFile notAudio;
  ASSERT_TRUE(WriteStaircaseWav(mono.path, kRate, 1, 24000));
  ASSERT_TRUE(WriteStaircaseWav(stereo.path, 44100, 2, 44100));
  {
    HANDLE file = CreateFileW(notAudio.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "not a sound file", 16, &written, nullptr);
    CloseHandle(file);
  }
  const std::wstring missing = mono.path + L".missing.wav";

  struct Expected {
    std::wstring path;
    uint16_t channels;
    uint64_t length;  // samples at the project's rate
  };
  struct Case {
    const char* label;
    std::vector<std::wstring> files;
    bool succeeds;
    std::vector<Expected> parts;
  };
  const Case cases[] = {
      {"one mono file", {mono.path}, true, {{mono.path, 1, 24000}}},
      {"two files in order; a file at another rate is sized at the project's",
       {stereo.path, mono.path},
       true,
       {{stereo.path, 2, kRate}, {mono.path, 1, 24000}}},
      {"a missing file and a file that is no media give no part", {missing, mono.path, notAudio.path}, false,
       {{mono.path, 1, 24000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::shared_ptr<PART>> parts;
    const HRESULT hr = s.app->AskMediaFilesToInsert(parts, c.files, 0);
    EXPECT_EQ(SUCCEEDED(hr), c.succeeds) << std::hex << hr;
    ASSERT_EQ(parts.size(), c.parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      const auto& part = parts[i];
      const auto file = part->GetFileVideoData();
      ASSERT_NE(file, nullptr);
      EXPECT_NE(file->AudioReader(), nullptr);
      EXPECT_EQ(file->fil_name, c.parts[i].path);
      EXPECT_EQ(file->decodedChannels, c.parts[i].channels);
      EXPECT_EQ(file->voa, 1);
      EXPECT_EQ(file->noVideo, 1);
      EXPECT_EQ(part->name, TitleOf(c.parts[i].path));
      EXPECT_EQ(part->GetTrack(false), nullptr) << "not yet attached to a track";
      EXPECT_EQ(part->GetLength(false, false, false, false), c.parts[i].length);
    }
  }
}

TEST(MediaImport, NoFileNamesIsNotOffered) {
  ImportScene s;
  std::vector<std::shared_ptr<PART>> parts;
  EXPECT_EQ(s.app->AskMediaFilesToInsert(parts, {}, 0), E_NOTIMPL);
  EXPECT_TRUE(parts.empty());
}

TEST(MediaImport, AnImportedPartPlaysItsFileThroughTheEngine) {
  ImportScene s;
  ASSERT_HRESULT_SUCCEEDED(s.mf.started);
  constexpr int32_t kBuffer = 256;
  TempWavFile wav;
  ASSERT_TRUE(WriteStaircaseWav(wav.path, kRate, 1, 8 * kBuffer));
  OfflineEngineHarness harness(s.app, OfflineHarnessOptions{kBuffer, kRate, 0, 2, 0, 19});
  std::vector<std::shared_ptr<PART>> parts;
  ASSERT_HRESULT_SUCCEEDED(s.app->AskMediaFilesToInsert(parts, {wav.path}, 0));
  ASSERT_EQ(parts.size(), 1u);
  auto track = AddTrackTo(s.scene);
  track->AddPart(track, parts[0], false);
  ASSERT_TRUE(harness.LinkTrackToOutput(track, 0, 0));
  harness.Start(0, false);
  for (int32_t b = 0; b < 4; ++b) {
    const std::vector<float> out = harness.OutputFloats(0, harness.RunDeviceBuffer());
    for (int32_t i = 0; i < kBuffer; ++i) {
      ASSERT_FLOAT_EQ(out[i], StaircaseValue(static_cast<uint64_t>(b * kBuffer + i), 0)) << b << " " << i;
    }
  }
  harness.Stop();
}

}  // namespace
