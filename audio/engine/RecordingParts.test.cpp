// Recording parts as the transport and the user see them: the file a recording goes to, the
// recording part that an armed track gets (once, only with a device input routed to it), the
// spreading of a mono track's links, and whole recordings driven through the engine's buffer road
// with known input samples, stopped by W::Stop and read back from the files.
#include "engine/RecordingParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/OfflineHarness.h"
#include "engine/RecordWriter.h"
#include "files/Files.h"
#include "files/FilesTestUtil.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "paths/MediaReferences.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "ui/AppMessageBox.h"

namespace {

constexpr GUID kPcm = AudioSubtypeOfTag(0x0001);
constexpr GUID kFlac = AudioSubtypeOfTag(0xF1AC);
constexpr GUID kMp3 = AudioSubtypeOfTag(0x0055);
constexpr int32_t kFrames = 64;
// The byte offset of the data chunk in a float file of the WAV sink writer.
constexpr size_t kWavDataOffset = 58;

// A new empty folder in the temporary folder, deleted with its content when the object goes.
using TempFolder = files_test::TempDir;

void Touch(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
}

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes)) bytes.clear();
  return bytes;
}

std::vector<float> FloatsFrom(const std::vector<uint8_t>& bytes, size_t from) {
  std::vector<float> out(bytes.size() > from ? (bytes.size() - from) / 4 : 0);
  if (!out.empty()) std::memcpy(out.data(), bytes.data() + from, out.size() * 4);
  return out;
}

// Checks recorded samples against the input pattern. The 64-bit engine scales 32-bit integer
// input by 1 / (2^31 - 1), not 1 / 2^31: there the samples may differ from p / 32768 by that
// factor's rounding.
void ExpectRecorded(const std::vector<double>& recorded, const std::vector<float>& expected, bool wide) {
  ASSERT_EQ(recorded.size(), expected.size());
  size_t wrong = 0;
  for (size_t k = 0; k < recorded.size(); ++k) {
    const double difference = std::fabs(recorded[k] - static_cast<double>(expected[k]));
    if (difference > (wide ? 1e-9 : 0.0) && wrong++ == 0) {
      ADD_FAILURE() << "sample " << k << " is " << recorded[k] << ", not " << expected[k];
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// The samples of `bytes` from `from` on, 64-bit when `wide`, else 32-bit floats, as doubles.
std::vector<double> SamplesFrom(const std::vector<uint8_t>& bytes, size_t from, bool wide) {
  if (!wide) {
    const std::vector<float> floats = FloatsFrom(bytes, from);
    return {floats.begin(), floats.end()};
  }
  std::vector<double> out(bytes.size() > from ? (bytes.size() - from) / 8 : 0);
  if (!out.empty()) std::memcpy(out.data(), bytes.data() + from, out.size() * 8);
  return out;
}

// A window with a device of `inputs` + 2 channels (32-bit integer samples), its routing devices
// built, a project folder, and tracks whose device links the tests choose.
struct RecordingScene {
  explicit RecordingScene(uint32_t inputs = 2, bool wide = false)
      : scene(std::make_shared<AE>()),
        app(RegisterWindowWith(scene)),
        harness(app, OfflineHarnessOptions{kFrames, 48000, inputs, 2, wide ? 1 : 0, 18}) {
    app->projectFolder = folder.path();
    app->BuildRoutingDevices();
    for (const auto& d : app->routingDevices) {
      if (d && d->kind == kLinkDeviceAudio) device = d;
    }
  }
  ~RecordingScene() { UseMediaSubfolders = true; }

  std::shared_ptr<LINKPORT> Port(bool output, uint64_t index) const {
    for (const auto& port : device->ports) {
      if (port && (port->output != 0) == output && port->index == index) return port;
    }
    return nullptr;
  }
  std::shared_ptr<TRACK> Track(const wchar_t* name, const GUID& format) {
    auto track = AddTrackTo(scene);
    track->name = name;
    track->recMode = format;
    track->armed = 1;
    return track;
  }
  void Input(uint64_t input, const std::shared_ptr<TRACK>& track, uint64_t channel) {
    LINK link = MakeLink();
    link.from.device = device;
    link.from.port = Port(false, input);
    link.to.track = track;
    link.to.ci = channel;
    scene->ModifyLinksNoResult([&](std::vector<LINK>& links) { links.push_back(link); });
  }
  void Output(const std::shared_ptr<TRACK>& track, uint64_t channel, uint64_t output) {
    LINK link = MakeLink();
    link.from.track = track;
    link.from.ci = channel;
    link.to.device = device;
    link.to.port = Port(true, output);
    scene->ModifyLinksNoResult([&](std::vector<LINK>& links) { links.push_back(link); });
  }
  std::vector<LINK> Links() const {
    std::vector<LINK> copy;
    scene->ReadLinks([&](const std::vector<LINK>& links) { copy = links; });
    return copy;
  }
  // Records `buffers` device buffers from position `start`; input i carries the 16-bit value
  // Pattern(i, frame) in the high half of each 32-bit sample. W::Stop ends the recording.
  void RecordBuffers(uint64_t start, int buffers) {
    app->playPosition = start;
    app->Record();
    RunBuffers(0, buffers);
    app->Stop(0, 0);
  }
  // Runs `buffers` device buffers whose input frames count from `from`.
  void RunBuffers(int from, int buffers) {
    // The buffers come on a thread of their own, as a driver's do; stops and jumps come from this
    // one.
    std::thread driver([&] {
      for (int b = from; b < from + buffers; ++b) {
        const int32_t half = b % 2;
        for (uint32_t i = 0; i < app->audioDevice.inputChannels; ++i) {
          auto* samples = static_cast<int32_t*>(harness.Input(i, half));
          for (int32_t k = 0; k < kFrames; ++k) {
            samples[k] = static_cast<int32_t>(static_cast<uint32_t>(Pattern(i, b * kFrames + k)) << 16);
          }
        }
        harness.RunDeviceBuffer();
      }
    });
    driver.join();
  }
  static int16_t Pattern(uint32_t input, int frame) {
    return static_cast<int16_t>((frame * 37 + 11) % 2001 - 1000 + static_cast<int>(input) * 3000);
  }
  static std::vector<float> Expected(uint32_t input, int frames) {
    std::vector<float> out;
    for (int f = 0; f < frames; ++f) out.push_back(static_cast<float>(Pattern(input, f)) / 32768.0f);
    return out;
  }

  ModelStateGuard guard;
  TempFolder folder;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> app;
  OfflineEngineHarness harness;
  std::shared_ptr<LINKDEVICE> device;
};

TEST(RecordingParts, RecordingFileNames) {
  struct Case {
    const char* label;
    GUID format;
    bool subfolders;
    bool takeFirst;
    bool noFolder;
    std::wstring expected;  // relative to the project folder; for no folder the file name's end
  };
  const Case cases[] = {
      {"WAV in the audio subfolder, the first number taken", kPcm, true, true, false, L"\\audio\\N-2.wav"},
      {"WAV without subfolders", kPcm, false, false, false, L"\\N-1.wav"},
      {"FLAC", kFlac, true, false, false, L"\\audio\\N-1.flac"},
      {"MP3 is recorded as WAV", kMp3, true, false, false, L"\\audio\\N-1.wav"},
      {"all zero names the raw format", GUID{}, false, false, false, L"\\N-1.obr"},
      {"no project folder: a temporary name", kPcm, true, false, true, L".wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingScene s;
    UseMediaSubfolders = c.subfolders;
    auto track = s.Track(L"N", c.format);
    if (c.takeFirst) {
      CreateDirectoryW((s.folder.path() + L"\\audio").c_str(), nullptr);
      Touch(s.folder.path() + L"\\audio\\N-1.wav");
    }
    const std::wstring name = s.app->MakeRecordingFileName(track, c.noFolder ? L"" : s.folder.path());
    if (c.noFolder) {
      EXPECT_EQ(FileNameOf(name).substr(0, 2), L"au");
      EXPECT_EQ(name.substr(name.size() - 4), c.expected);
    } else {
      EXPECT_EQ(name, s.folder.path() + c.expected);
      EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES) << "the probe file is gone";
    }
  }
  RecordingScene s;
  EXPECT_TRUE(s.app->MakeRecordingFileName(nullptr, s.folder.path()).empty());
}

TEST(RecordingParts, WhoGetsARecordingPart) {
  RecordingScene s;
  auto routed = s.Track(L"A", kPcm);
  s.Input(0, routed, 0);
  auto unrouted = s.Track(L"B", kPcm);
  s.Output(unrouted, 0, 0);
  auto matte = s.Track(L"C", kPcm);
  s.Input(1, matte, 0);
  matte->mat = routed;

  EXPECT_EQ(s.app->GetRecordingPart(48000, routed, false), nullptr) << "off the main thread without force";
  const auto part = s.app->GetRecordingPart(48000, routed, true);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(s.app->GetRecordingPart(48000, routed, false), part) << "the second call finds the same part";
  EXPECT_EQ(s.app->GetRecordingPart(48000, routed, true), part);
  EXPECT_EQ(routed->parts, (std::vector<std::shared_ptr<PART>>{part}));
  EXPECT_EQ(part->name, L"Record");
  EXPECT_EQ(part->channels.size(), 1u);
  EXPECT_EQ(s.app->GetRecordingPart(48000, unrouted, true), nullptr) << "no device input routed";
  EXPECT_TRUE(unrouted->parts.empty());
  EXPECT_EQ(s.app->GetRecordingPart(48000, matte, true), nullptr) << "a matte link";
  EXPECT_EQ(s.app->GetRecordingPart(48000, nullptr, true), nullptr);

  SetMainThreadId(GetCurrentThreadId());
  auto late = s.Track(L"D", kPcm);
  s.Input(1, late, 0);
  EXPECT_NE(s.app->GetRecordingPart(48000, late, false), nullptr) << "the main thread makes one unforced";
}

TEST(RecordingParts, AllZeroFormatRecordsOneRawFilePerRoutedInput) {
  RecordingScene s;
  auto track = s.Track(L"R", GUID{});
  s.Input(0, track, 0);
  s.Input(1, track, 0);
  const auto part = s.app->GetRecordingPart(48000, track, true);
  ASSERT_NE(part, nullptr);
  ASSERT_TRUE(track->recordingState && track->recordingState->take);
  EXPECT_FALSE(track->recordingState->sinkWriter);
  const auto& files = track->recordingState->take->channels;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(part->channels.size(), 2u);
  for (const auto& file : files) {
    EXPECT_NE(file.file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileNameOf(file.path).substr(0, 2), L"au");
    EXPECT_EQ(file.path.substr(file.path.size() - 4), L".raw");
  }
  EXPECT_NE(files[0].path, files[1].path);
}

TEST(RecordingParts, SpreadTrackLinksOverTheRecordedChannels) {
  struct Case {
    const char* label;
    int inputs;
    int outputs;
    uint64_t channels;
  };
  const Case cases[] = {
      {"one input, two outputs, four channels", 1, 2, 4},
      {"two inputs, one output, two channels", 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingScene s(2);
    auto track = s.Track(L"M", kPcm);
    auto other = s.Track(L"O", kPcm);
    s.Output(other, 0, 1);
    for (int i = 0; i < c.inputs; ++i) s.Input(static_cast<uint64_t>(i), track, 0);
    for (int o = 0; o < c.outputs; ++o) s.Output(track, 0, static_cast<uint64_t>(o));
    s.scene->ModifyLinks(SpreadTrackLinks{track, c.channels});

    const std::vector<LINK> links = s.Links();
    ASSERT_EQ(links.size(), 1u + c.inputs + c.outputs * c.channels);
    EXPECT_EQ(links[0].from.track, other) << "other links keep their place";
    std::vector<GUID> ids;
    for (int i = 0; i < c.inputs; ++i) {
      const LINK& in = links[1 + i];
      EXPECT_EQ(in.to.track, track);
      EXPECT_EQ(in.from.port->index, static_cast<uint64_t>(i)) << "inputs keep their order";
      EXPECT_EQ(in.to.ci, static_cast<uint64_t>(i));
    }
    for (uint64_t ch = 0; ch < c.channels; ++ch) {
      for (int o = 0; o < c.outputs; ++o) {
        const LINK& out = links[1 + c.inputs + ch * c.outputs + o];
        EXPECT_EQ(out.from.track, track);
        EXPECT_EQ(out.from.ci, ch);
        EXPECT_EQ(out.to.port->index, static_cast<uint64_t>(o));
        for (const GUID& id : ids) EXPECT_FALSE(IsEqualGUID(id, out.g)) << "each link keeps its own identity";
        ids.push_back(out.g);
      }
    }
  }
}

TEST(RecordingParts, AMonoTrackWithTwoInputsRecordsTwoChannels) {
  RecordingScene s;
  auto track = s.Track(L"S", kPcm);
  track->forcedChannelCount = 0;
  AddPartAt(track, 0);  // a part without channels: the track counts one channel
  s.Input(0, track, 0);
  s.Input(1, track, 0);
  s.Output(track, 0, 0);
  ASSERT_EQ(track->GetChannelCount(true), 1u);
  const auto part = s.app->GetRecordingPart(48000, track, true);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->channels.size(), 2u);
  std::vector<uint64_t> inputChannels;
  std::vector<uint64_t> outputChannels;
  for (const LINK& link : s.Links()) {
    if (link.to.track == track) inputChannels.push_back(link.to.ci);
    if (link.from.track == track) outputChannels.push_back(link.from.ci);
  }
  EXPECT_EQ(inputChannels, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(outputChannels, (std::vector<uint64_t>{0, 1}));
}

TEST(RecordingParts, RecordingThroughTheEngineMakesTheTakeWhenStopped) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  constexpr int kBuffers = 12;
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "64-bit engine" : "32-bit engine");
    RecordingScene s(3, wide);
    auto wav = s.Track(L"Voice", kPcm);
    s.Input(1, wav, 0);
    wav->color.color = D2D1_COLOR_F{0.9f, 0.9f, 0.1f, 1.0f};
    auto raw = s.Track(L"Raw", GUID{});
    s.Input(0, raw, 0);
    auto flac = s.Track(L"Lossless", kFlac);
    s.Input(2, flac, 0);
    auto silent = s.Track(L"Unlinked", kPcm);
    s.Output(silent, 0, 0);

    s.RecordBuffers(4800, kBuffers);
    const std::vector<float> in0 = RecordingScene::Expected(0, kBuffers * kFrames);
    const std::vector<float> in1 = RecordingScene::Expected(1, kBuffers * kFrames);

    EXPECT_EQ(s.app->recording.load(), 0);
    EXPECT_TRUE(silent->parts.empty()) << "a track with no input link records nothing";
    EXPECT_EQ(GetFileAttributesW((s.folder.path() + L"\\audio\\Unlinked-1.wav").c_str()),
              INVALID_FILE_ATTRIBUTES);

    ASSERT_EQ(wav->parts.size(), 1u);
    const auto take = wav->parts[0];
    EXPECT_EQ(take->name, L"Part");
    EXPECT_EQ(take->pos, 4800u);
    EXPECT_EQ(take->GetTrack(false), wav);
    EXPECT_FLOAT_EQ(take->fgcol.color.r, 0.9f);
    EXPECT_FLOAT_EQ(take->fgcol2.color.r, 0.0f) << "dark text on a light colour";
    const auto file = take->GetFileVideoData();
    ASSERT_NE(file, nullptr);
    const std::wstring path = s.folder.path() + L"\\audio\\Voice-1.wav";
    EXPECT_EQ(file->fil_name, path);
    ExpectRecorded(SamplesFrom(ReadBytes(path), kWavDataOffset, wide), in1, wide);
    EXPECT_EQ(wav->recordingState, nullptr);

    ASSERT_EQ(flac->parts.size(), 1u);
    const auto flacFile = flac->parts[0]->GetFileVideoData();
    ASSERT_NE(flacFile, nullptr);
    EXPECT_EQ(flacFile->fil_name, s.folder.path() + L"\\audio\\Lossless-1.flac");
    const std::vector<uint8_t> flacBytes = ReadBytes(flacFile->fil_name);
    EXPECT_GT(flacBytes.size(), 42u);
    const size_t magic = std::min<size_t>(4, flacBytes.size());
    EXPECT_EQ(std::string(flacBytes.begin(), flacBytes.begin() + static_cast<std::ptrdiff_t>(magic)), "fLaC");

    ASSERT_EQ(raw->parts.size(), 1u) << "a raw recording keeps its part";
    const auto rawPart = raw->parts[0];
    EXPECT_EQ(rawPart->name, L"Record");
    ASSERT_EQ(rawPart->channels.size(), 1u);
    const std::wstring rawPath = rawPart->channels[0]->audio->path;
    EXPECT_EQ(rawPath.substr(rawPath.size() - 4), L".raw");
    EXPECT_EQ(rawPart->channels[0]->audio->ss, wide ? 8u : 4u);
    ExpectRecorded(SamplesFrom(ReadBytes(rawPath), 0, wide), in0, wide);
    DeleteFileW(rawPath.c_str());

    const auto& history = s.scene->undo;
    EXPECT_EQ(history.size(), 3u) << "one undo group per recorded track";
  }
}

TEST(RecordingParts, AJumpWhileRecordingEndsTheTakeAndGoesOnInANewOne) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  RecordingScene s;
  auto track = s.Track(L"J", kPcm);
  s.Input(0, track, 0);
  s.app->playPosition = 1000;
  s.app->Record();
  s.RunBuffers(0, 3);
  const uint64_t to = 96000;
  JumpDuringTransport(*s.app, &to, false);
  EXPECT_EQ(s.app->playPosition, to);
  s.RunBuffers(3, 2);
  s.app->Stop(0, 0);

  ASSERT_EQ(track->parts.size(), 2u);
  const std::shared_ptr<PART> parts[] = {track->parts[0], track->parts[1]};
  const uint64_t positions[] = {1000, to};
  const std::vector<float> all = RecordingScene::Expected(0, 5 * kFrames);
  const std::vector<float> contents[] = {{all.begin(), all.begin() + 3 * kFrames},
                                         {all.begin() + 3 * kFrames, all.end()}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i]->name, L"Part");
    EXPECT_EQ(parts[i]->pos, positions[i]);
    const auto file = parts[i]->GetFileVideoData();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fil_name, s.folder.path() + L"\\audio\\J-" + std::to_wstring(i + 1) + L".wav");
    EXPECT_EQ(FloatsFrom(ReadBytes(file->fil_name), kWavDataOffset), contents[i]);
  }
}

TEST(RecordingParts, StoppingARawRecordingWithoutSamplesRemovesThePart) {
  RecordingScene s;
  auto raw = s.Track(L"Raw", GUID{});
  s.Input(0, raw, 0);
  s.RecordBuffers(0, 0);
  EXPECT_TRUE(raw->parts.empty());
  EXPECT_EQ(raw->recordingState, nullptr);
}

TEST(RecordingParts, AFormatWithoutEncoderIsRecordedAsWavAndTheUserIsTold) {
  MediaFoundationScope mf;
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  AppMessageBoxScript boxes;
  RecordingScene s;
  auto a = s.Track(L"A", kMp3);
  s.Input(0, a, 0);
  auto b = s.Track(L"B", AudioSubtypeOfTag(0x1610));
  s.Input(1, b, 0);
  s.RecordBuffers(0, 2);
  ASSERT_EQ(boxes.Texts().size(), 1u) << "one message per recording start";
  EXPECT_NE(boxes.Texts()[0].find(L"A, B"), std::wstring::npos);
  EXPECT_NE(boxes.Texts()[0].find(L"WAV"), std::wstring::npos);
  EXPECT_EQ(FloatsFrom(ReadBytes(s.folder.path() + L"\\audio\\A-1.wav"), kWavDataOffset),
            RecordingScene::Expected(0, 2 * kFrames));
}

}  // namespace
