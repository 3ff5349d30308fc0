// Recording end to end through the suite's driver: the fake ASIO driver DLL is registered, listed
// among the installed drivers and enabled in the driver's settings file as its only endpoint, so
// the suite's driver (made in process by the host) binds it as its ports and is clocked by it. The
// fake driver fills its 16-bit inputs with FakeAsioInputPattern; the client receives them as
// 32-bit integers (p << 16), which the engine turns into floats (p / 32768, exact). An armed WAV
// track linked from input 0 records while the driver runs; W::Stop makes the take: the track's
// new part names the file in the project's audio folder, and that file holds the pattern frame
// after frame. An armed track without an input link records nothing.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The engine's test support (Media Foundation headers) before the driver's (Core Audio headers).
#include "engine/EngineTestSupport.h"

#include "asio/AsioInterface.h"
#include "asio/fakedriver/FakeAsioTestSupport.h"
#include "dravis/Dravis.h"
#include "dravis/DravisInner.h"
#include "dravis/DravisSettings.h"
#include "dravis/DravisTestFolder.h"
#include "engine/AsioHost.h"
#include "engine/RecordingParts.h"
#include "files/Files.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "paths/MediaReferences.h"
#include "shell/AsioDrivers.h"
#include "shell/W.h"

namespace {

constexpr wchar_t kEntryName[] = L"Orbelle recording test";
constexpr wchar_t kDescription[] = L"Orbelle fake driver";
// Frames the driver runs before the recording is stopped (about half a second at 48 kHz).
constexpr uint64_t kRecordedFrames = 24000;
// The byte offset of the data chunk in a float file of the WAV sink writer.
constexpr size_t kWavDataOffset = 58;

std::wstring InnerEndpointId() { return std::wstring(L"asio") + kFakeAsioClassIdText; }

// A fresh project folder, removed with what the recording wrote into it.
struct ProjectFolder {
  ProjectFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path = std::wstring(temp) + L"orbelle-recdravis-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path.c_str(), nullptr);
  }
  ~ProjectFolder() {
    DeleteFileW((path + L"\\audio\\Voice-1.wav").c_str());
    RemoveDirectoryW((path + L"\\audio").c_str());
    RemoveDirectoryW(path.c_str());
  }
  std::wstring path;
};

TEST(RecordingDravis, AnArmedTrackRecordsTheInnerDriversInputIntoItsWavFile) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  FakeDll dll;
  ASSERT_TRUE(dll.Complete()) << "fake driver DLL not loaded";
  Registration registration(dll, (std::wstring(L"SOFTWARE\\ASIO\\") + kEntryName).c_str(), kDescription);
  ASSERT_EQ(registration.registered, S_OK);
  ASSERT_TRUE(registration.listed);
  DriverConfig config;
  config.sampleType = 16;
  ASSERT_TRUE(WriteConfig(config));

  ModelStateGuard guard;
  ProjectFolder project;
  {
    DravisRegistrationLock driverRegistration;
    DravisTestFolder settingsFolder;
    DravisSettings settings;
    settings.endpoints.push_back(DravisEndpointMode{InnerEndpointId(), 1});
    ASSERT_TRUE(SaveDravisSettings(settingsFolder.File(), true, settings));
    RegisterInProcessAsioDriver(DravisClassId, CreateDravisInProcess);

    auto scene = std::make_shared<AE>();
    auto app = RegisterWindowWith(scene);
    app->projectFolder = project.path;
    app->asioDriver.classId = DravisClassId;
    app->asioDriver.name = kDravisDriverName;
    ASSERT_TRUE(app->asioDriver.Open(0));
    Dravis* driver = DravisInProcessInstance();
    ASSERT_NE(driver, nullptr);
    long inputs = 0;
    long outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    ASSERT_EQ(inputs, 2) << "the inner driver's two inputs are the only ones";
    const auto frames = static_cast<int32_t>(app->asioDriver.bufferSize);
    SetUpEngineDevice(*app, frames, static_cast<uint32_t>(inputs), static_cast<uint32_t>(outputs));
    PrepareEngineBuffers(*app);
    app->BuildRoutingDevices();
    std::shared_ptr<LINKDEVICE> device;
    for (const auto& d : app->routingDevices) {
      if (d && d->kind == kLinkDeviceAudio) device = d;
    }
    ASSERT_NE(device, nullptr);
    auto port = [&](bool output, uint64_t index) -> std::shared_ptr<LINKPORT> {
      for (const auto& p : device->ports) {
        if (p && (p->output != 0) == output && p->index == index) return p;
      }
      return nullptr;
    };

    auto voice = AddTrackTo(scene);
    voice->name = L"Voice";
    voice->recMode = AudioSubtypeOfTag(0x0001);
    voice->armed = 1;
    auto unlinked = AddTrackTo(scene);
    unlinked->name = L"Unlinked";
    unlinked->recMode = AudioSubtypeOfTag(0x0001);
    unlinked->armed = 1;
    LINK in = MakeLink();
    in.from.device = device;
    in.from.port = port(false, 0);
    in.to.track = voice;
    LINK out = MakeLink();
    out.from.track = unlinked;
    out.to.device = device;
    out.to.port = port(true, 0);
    ASSERT_TRUE(in.from.port && out.to.port);
    scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
      links.push_back(in);
      links.push_back(out);
    });

    app->playPosition = 96000;
    app->Record();
    ASSERT_EQ(app->StartAsioDevice(0), ASE_OK);
    const ULONGLONG end = GetTickCount64() + 10000;
    while (driver->SamplePosition() < kRecordedFrames && GetTickCount64() < end) Sleep(5);
    EXPECT_GE(driver->SamplePosition(), kRecordedFrames) << "the inner driver clocked the client";
    EXPECT_EQ(app->StopAsioDevice(), ASE_OK);
    app->Stop(0, 0);

    EXPECT_TRUE(unlinked->parts.empty()) << "a track with no input link records nothing";
    ASSERT_EQ(voice->parts.size(), 1u);
    const auto take = voice->parts[0];
    EXPECT_EQ(take->name, L"Part");
    EXPECT_EQ(take->pos, 96000u);
    const auto file = take->GetFileVideoData();
    ASSERT_NE(file, nullptr);
    const std::wstring path = project.path + L"\\audio\\Voice-1.wav";
    EXPECT_EQ(file->fil_name, path);

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileToBuffer(path.c_str(), bytes));
    ASSERT_GT(bytes.size(), kWavDataOffset);
    std::vector<float> samples((bytes.size() - kWavDataOffset) / 4);
    std::memcpy(samples.data(), bytes.data() + kWavDataOffset, samples.size() * 4);
    // From the first buffer on, every recorded sample is the pattern, frame after frame, up to the
    // stop. Only silence that the driver may hand over before the inner driver's first buffer
    // arrives is let pass at the start (pattern frame 0 itself is 0 too).
    size_t nonZero = 0;
    while (nonZero < samples.size() && samples[nonZero] == 0.0f) ++nonZero;
    ASSERT_LT(nonZero, samples.size());
    const auto frameThere = static_cast<uint64_t>(samples[nonZero] * 32768.0f);
    const size_t first = frameThere == nonZero ? 0 : nonZero;
    const uint64_t start = frameThere - (nonZero - first);
    EXPECT_EQ(first, 0u) << "the recording starts with the inner driver's first frame";
    ASSERT_GE(samples.size() - first, static_cast<size_t>(kRecordedFrames)) << "the whole run was recorded";
    size_t wrong = 0;
    for (size_t k = first; k < samples.size(); ++k) {
      const float expected = static_cast<float>(FakeAsioInputPattern(start + (k - first), 0)) / 32768.0f;
      if (samples[k] != expected && wrong++ == 0) {
        ADD_FAILURE() << "sample " << k << " is " << samples[k] << ", not " << expected;
      }
    }
    EXPECT_EQ(wrong, 0u);

    app->asioDriver.Release();
    RegisterInProcessAsioDriver(DravisClassId, nullptr);
    ReleaseDravisInProcess();
  }
  ReleaseInnerDriverRecords();
}

}  // namespace
