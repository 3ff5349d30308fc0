#include "engine/OutputStage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/Metronome.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/TIMELINE.h"
#include "shell/W.h"

namespace {

constexpr uint8_t kUntouched = 0xAB;

// An effect that halves every sample of a float block.
class HalvingEffect final : public EFFX {
 public:
  uint64_t ProcessChannel(uint32_t, ChannelBuffer channel, ChannelSource, void*, uint32_t, size_t,
                          size_t) noexcept override {
    auto* samples = static_cast<float*>(channel.samples);
    for (uint64_t i = 0; i < channel.bytes / sizeof(float); ++i) samples[i] *= 0.5f;
    ++calls;
    return channel.bytes;
  }
  int calls = 0;
};

// A device of `inputs` + `outputs` channels with N-frame blocks, prepared as the handler leaves it
// before the output stage: mix blocks in the channel-buffer map, driver buffers for both halves
// (filled with kUntouched), a device record per channel.
struct OutputStageTest : ::testing::Test {
  ModelStateGuard guard;
  std::shared_ptr<W> app;
  std::shared_ptr<AE> scene;
  AudioEngineState* state = nullptr;
  uint32_t inputs = 0;
  uint32_t n = 0;
  std::vector<std::vector<uint8_t>> driver;

  void Make(uint32_t frames, uint32_t ins, uint32_t outs, bool wide) {
    W::Windows().clear();
    app = std::make_shared<W>();
    app->asioDriver.bufferSize = static_cast<int32_t>(frames);
    app->audioDevice.inputChannels = ins;
    app->audioDevice.outputChannels = outs;
    app->audioDevice.sampleRate = 48000;
    app->sampleFormat = wide ? 1 : 0;
    scene = app->GetCurrentAE();
    W::Windows().push_back(app);
    state = &EnsureEngineState(*app);
    inputs = ins;
    n = frames;
    const uint32_t width = wide ? 8 : 4;
    state->bufferInfos.assign(ins + outs, AsioBufferInfo{});
    state->deviceChannels.assign(ins + outs, DeviceChannelRecord{});
    driver.assign(2 * outs, std::vector<uint8_t>(frames * 8, kUntouched));
    for (uint32_t e = 0; e < outs; ++e) {
      state->bufferInfos[ins + e].buffers[0] = driver[2 * e].data();
      state->bufferInfos[ins + e].buffers[1] = driver[2 * e + 1].data();
      EngineChannelBuffer& entry = state->channelBuffers[static_cast<int32_t>(ins + e)];
      entry.a.assign(frames * width, 0);
      entry.acc32.buffer = reinterpret_cast<float*>(entry.a.data());
      entry.acc64.buffer = reinterpret_cast<double*>(entry.a.data());
    }
  }
  void SetUp() override { Make(4, 0, 2, false); }

  EngineChannelBuffer& Entry(uint32_t e) { return state->channelBuffers[static_cast<int32_t>(inputs + e)]; }
  DeviceChannelRecord& Record(uint32_t e) { return state->deviceChannels[inputs + e]; }
  // Output e's block holds `samples` from one contribution of the mix.
  void Fill(uint32_t e, const std::vector<double>& samples) {
    EngineChannelBuffer& entry = Entry(e);
    for (size_t i = 0; i < samples.size(); ++i) {
      if (app->sampleFormat == 1) {
        entry.acc64.buffer[i] = samples[i];
      } else {
        entry.acc32.buffer[i] = static_cast<float>(samples[i]);
      }
    }
    entry.acc32.count = entry.acc64.count = 1;
  }
  template <typename T>
  T DriverSample(uint32_t e, size_t i, int32_t half = 0) {
    T value{};
    std::memcpy(&value, driver[2 * e + half].data() + i * sizeof(T), sizeof(T));
    return value;
  }
  void Run(bool offline = false, int32_t half = 0, ClickSlice click = {}) { app->OutputStage(half, click, offline); }
};

TEST_F(OutputStageTest, GainIsAppliedOnlyOutsideItsDeadBand) {
  struct Case {
    const char* label;
    float channelGain;
    std::vector<float> levels;
    float fader;
    float expected;
  };
  const Case cases[] = {
      {"channel gain 0.99: not scaled", 0.99f, {1.0f}, 1.0f, 0.5f},
      {"channel gain 0.97: scaled", 0.97f, {1.0f}, 1.0f, 0.5f * 0.97f},
      {"master level 1.5 counts as 1", 1.0f, {1.5f}, 1.0f, 0.5f},
      {"master level -0.2 silences", 1.0f, {-0.2f}, 1.0f, 0.0f},
      {"master level 0.5", 1.0f, {0.5f}, 1.0f, 0.25f},
      {"fader 1.005 does not count", 1.0f, {1.0f}, 1.005f, 0.5f},
      {"fader 0.5 counts", 1.0f, {1.0f}, 0.5f, 0.25f},
      {"channel outside the level list", 1.0f, {}, 1.0f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Make(4, 1, 1, false);
    Record(0).sampleType = 19;
    Record(0).gain = c.channelGain;
    scene->masterStrips[0].levels = c.levels;
    scene->masterStrips[0].fader = c.fader;
    Fill(0, {0.5, -0.5, 0.25, 0});
    Run();
    EXPECT_EQ(DriverSample<float>(0, 0), c.expected);
    EXPECT_EQ(DriverSample<float>(0, 1), -c.expected);
  }
}

TEST_F(OutputStageTest, EmptyMasterLevelsAreFilledForTheLinkedOutputs) {
  state->linkedOutputs = 2;
  Run();
  EXPECT_EQ(scene->masterStrips[0].levels, (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(OutputStageTest, MasterPeakIsTheLargestScaledChannelPeakAndTheHoldOnlyRises) {
  struct Case {
    const char* label;
    float hold;
    float expectedHold;
  };
  const Case cases[] = {{"hold 0.9 stays", 0.9f, 0.9f}, {"hold 0.7 rises", 0.7f, 0.8f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Make(4, 2, 2, false);
    scene->masterStrips[0].peak = 0.95f;
    scene->masterStrips[0].peakHold = c.hold;
    Fill(0, {0.1, -0.5, 0.2, 0});
    Fill(1, {0.3, 0.1, -0.8, 0.7});
    Run();
    EXPECT_FLOAT_EQ(scene->masterStrips[0].peak, 0.8f);
    EXPECT_FLOAT_EQ(scene->masterStrips[0].peakHold, c.expectedHold);
    EXPECT_FLOAT_EQ(Record(0).level, 0.5f);
    EXPECT_FLOAT_EQ(Record(1).level, 0.8f);
    EXPECT_EQ(Record(1).copy32, (std::vector<float>{0.3f, 0.1f, -0.8f, 0.7f}));
    EXPECT_EQ(Entry(0).acc32.count, 0);
    EXPECT_EQ(Entry(1).acc32.count, 0);
  }
}

TEST_F(OutputStageTest, ChannelWithoutContributionsKeepsItsLastLevelAndCopy) {
  Record(0).level = 0.25f;
  Record(0).copy32 = {1, 2};
  Entry(0).acc32.buffer[0] = 0.5f;  // stale, not counted
  Run();
  EXPECT_EQ(Record(0).level, 0.25f);
  EXPECT_EQ(Record(0).copy32, (std::vector<float>{1, 2}));
}

TEST_F(OutputStageTest, ClipLogHasOneEntryPerSampleAboveFullScale) {
  Make(4, 2, 1, false);
  scene->clipDetection = 1;
  app->playPosition = 96000;
  Fill(0, {1.5, -1.2, 1.0, 1.0001});
  Run();
  ASSERT_EQ(scene->clipLog.size(), 3u);
  for (const auto& entry : scene->clipLog) {
    EXPECT_EQ(entry.channel, 2);
    EXPECT_EQ(entry.position, 96000u);
  }
  scene->clipDetection = 0;
  Fill(0, {1.5, -1.2, 1.0, 1.0001});
  Run();
  EXPECT_EQ(scene->clipLog.size(), 3u);
}

// Samples 1.0, 1.5, -1.0, -1.5, 0.5 through each driver sample type.
TEST_F(OutputStageTest, ConversionByDriverSampleTypeClampsAtFullScale) {
  const std::vector<double> in{1.0, 1.5, -1.0, -1.5, 0.5};
  struct Case {
    const char* label;
    bool wide;
    int32_t type;
    std::vector<uint8_t> expected;  // empty: nothing written
  };
  auto bytes = [](const auto& values) {
    std::vector<uint8_t> out(sizeof(values[0]) * values.size());
    std::memcpy(out.data(), values.data(), out.size());
    return out;
  };
  const std::vector<int16_t> int16{32767, 32767, -32767, -32768, 16384};
  const std::vector<int32_t> int32{2147483647, 2147483647, -2147483647, -2147483647 - 1, 1073741824};
  const std::vector<int32_t> int32Trunc{2147483647, 2147483647, -2147483647, -2147483647 - 1, 1073741823};
  const std::vector<float> float32{1.0f, 1.5f, -1.0f, -1.5f, 0.5f};
  const std::vector<uint8_t> int24{0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80,
                                   0x00, 0x00, 0x80, 0xFF, 0xFF, 0x3F};
  const Case cases[] = {
      {"32-bit engine, type 16", false, 16, bytes(int16)},
      {"32-bit engine, type 17", false, 17, int24},
      {"32-bit engine, type 18", false, 18, bytes(int32)},
      {"32-bit engine, type 19", false, 19, bytes(float32)},
      {"32-bit engine, unknown type", false, 20, {}},
      {"64-bit engine, type 18", true, 18, bytes(int32Trunc)},
      {"64-bit engine, type 19", true, 19, {}},
      {"64-bit engine, type 16", true, 16, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Make(5, 1, 1, c.wide);
    Record(0).sampleType = c.type;
    Fill(0, in);
    Run(false, 1);
    const std::vector<uint8_t>& written = driver[1];
    if (c.expected.empty()) {
      EXPECT_EQ(written, std::vector<uint8_t>(written.size(), kUntouched));
    } else {
      EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + c.expected.size()), c.expected);
      EXPECT_EQ(written[c.expected.size()], kUntouched);
    }
    // The other half is not touched.
    EXPECT_EQ(driver[0], std::vector<uint8_t>(driver[0].size(), kUntouched));
  }
}

TEST_F(OutputStageTest, MissingRecordMeansInt32AndUnityGain) {
  Make(2, 0, 1, false);
  state->deviceChannels.clear();
  Fill(0, {1.0, -0.5});
  Run();
  EXPECT_EQ(DriverSample<int32_t>(0, 0), 2147483647);
  EXPECT_EQ(DriverSample<int32_t>(0, 1), -1073741824);
}

TEST_F(OutputStageTest, ChannelWithoutDriverBufferIsSkipped) {
  state->bufferInfos[1].buffers[0] = nullptr;
  Fill(1, {0.5, 0.5, 0.5, 0.5});
  Record(1).level = 0.125f;
  Run();
  EXPECT_EQ(Record(1).level, 0.125f);
  EXPECT_EQ(Entry(1).acc32.count, 1);
}

TEST_F(OutputStageTest, MissingBlockSendsSilence) {
  Make(2, 0, 1, false);
  state->channelBuffers.clear();
  Record(0).sampleType = 19;
  Run();
  EXPECT_EQ(DriverSample<float>(0, 0), 0.0f);
  EXPECT_EQ(DriverSample<float>(0, 1), 0.0f);
  EXPECT_EQ(driver[0][8], kUntouched);
}

TEST_F(OutputStageTest, ClickIsAddedOnItsChannelsUnlessOffline) {
  const float clickSamples[3] = {0.5f, 0.25f, -0.5f};
  const double clickSamples64[3] = {0.5, 0.25, -0.5};
  const ClickSlice slice{clickSamples, clickSamples64, 1, 3};
  struct Case {
    const char* label;
    bool wide;
    bool offline;
    float volume;
    std::vector<double> block;
    std::vector<float> expected0;  // output 0 (a click channel); output 1 gets no click
  };
  const Case cases[] = {
      {"copied into silence at unity", false, false, 1.0f, {0, 0, 0, 0}, {0, 0.5f, 0.25f, -0.5f}},
      {"summed into the mix at half volume", false, false, 0.5f, {0.5, 0.5, 0.5, 0.5},
       {0.5f, NonLinearSum(0.5f, 0.25f), NonLinearSum(0.5f, 0.125f), NonLinearSum(0.5f, -0.25f)}},
      {"64-bit engine", true, false, 1.0f, {0, 0, 0, 0}, {0, 0.5f, 0.25f, -0.5f}},
      {"offline: no click, nothing written", false, true, 1.0f, {0.5, 0.5, 0.5, 0.5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Make(4, 0, 2, c.wide);
    app->metronome = 1;
    app->playing = true;
    app->metronomeChannels = {0};
    app->metronomevolume = c.volume;
    Record(0).sampleType = Record(1).sampleType = c.wide ? 18 : 19;
    Fill(0, c.block);
    Fill(1, c.block);
    Run(c.offline, 0, slice);
    if (c.offline) {
      EXPECT_EQ(driver[0], std::vector<uint8_t>(driver[0].size(), kUntouched));
      EXPECT_EQ(Record(0).copy32, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
      continue;
    }
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      if (c.wide) {
        EXPECT_EQ(DriverSample<int32_t>(0, i),
                  static_cast<int32_t>(std::trunc(static_cast<double>(c.expected0[i]) * 2147483647.0)));
        EXPECT_EQ(DriverSample<int32_t>(1, i), 0);
      } else {
        EXPECT_EQ(DriverSample<float>(0, i), c.expected0[i]);
        EXPECT_EQ(DriverSample<float>(1, i), static_cast<float>(c.block[i]));
      }
    }
  }
}

TEST_F(OutputStageTest, MasterEffectsRunOverTheOutputBlocksInTheNormalView) {
  struct Case {
    const char* label;
    int32_t view;
    bool bypass;
    float expected;
  };
  const Case cases[] = {
      {"normal timeline view", 0, false, 0.25f},
      {"other view", 1, false, 0.5f},
      {"bypassed", 0, true, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Make(2, 0, 2, false);
    auto effect = std::make_shared<HalvingEffect>();
    effect->bypass = c.bypass ? 1 : 0;
    scene->masterStrips[0].effects = {effect};
    scene->CurrentTimeline()->vpm = c.view;
    Record(0).sampleType = Record(1).sampleType = 19;
    Fill(0, {0.5, 0.5});
    Fill(1, {0.5, 0.5});
    Run();
    EXPECT_EQ(DriverSample<float>(0, 0), c.expected);
    EXPECT_EQ(DriverSample<float>(1, 1), c.expected);
    EXPECT_EQ(effect->processed, c.expected == 0.25f ? 1u : 0u);
  }
}

TEST_F(OutputStageTest, ChannelOutputEffectsRunOnTheirChannel) {
  auto effect = std::make_shared<HalvingEffect>();
  Record(1).outputEffects = {effect};
  Record(0).sampleType = Record(1).sampleType = 19;
  Fill(0, {0.5, 0.5, 0.5, 0.5});
  Fill(1, {0.5, 0.5, 0.5, 0.5});
  Run();
  EXPECT_EQ(effect->calls, 1);
  EXPECT_EQ(DriverSample<float>(0, 0), 0.5f);
  EXPECT_EQ(DriverSample<float>(1, 0), 0.25f);
  EXPECT_EQ(Record(1).level, 0.25f);
}

TEST_F(OutputStageTest, MasterRecordingWritesTheLinkedOutputsWhilePlaying) {
  TempWavFile first;
  TempWavFile second;
  auto open = [](const std::wstring& path) {
    auto file = std::make_shared<FMAP>();
    file->path = path;
    file->file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file->file, INVALID_HANDLE_VALUE);
    if (file->file == INVALID_HANDLE_VALUE) file->file = nullptr;
    return file;
  };
  state->masterFiles[0] = open(first.path);
  state->masterFiles[1] = open(second.path);
  state->masterRecording = true;
  state->outputLinkCounts = {1, 0};
  app->playing = true;
  Fill(0, {0.5, -0.5, 0.25, 1});
  Fill(1, {0.5, 0.5, 0.5, 0.5});
  Run();
  app->playing = false;
  Fill(0, {0.75, 0.75, 0.75, 0.75});
  Run();
  state->masterFiles.clear();
  std::vector<float> written;
  ASSERT_TRUE(ReadWholeFileAsFloats(first.path, written));
  EXPECT_EQ(written, (std::vector<float>{0.5f, -0.5f, 0.25f, 1.0f}));
  ASSERT_TRUE(ReadWholeFileAsFloats(second.path, written));
  EXPECT_TRUE(written.empty());
}

TEST_F(OutputStageTest, OutputFeedTakesTheFedChannelsWhenAFeedWindowIsVisible) {
  HWND window = CreateWindowExW(0, L"STATIC", L"feed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  std::vector<float> feed(4, 9.0f);
  state->outputFeed32.buffer = feed.data();
  state->outputFeedWindows = {window};
  Fill(0, {0.5, 0.5, 0.5, 0.5});
  Fill(1, {-0.5, 0.5, 0, 0.25});
  Run();
  EXPECT_EQ(state->outputFeed32.count, 2);
  EXPECT_EQ(feed, (std::vector<float>{NonLinearSum(0.5f, -0.5f), 0.75f, 0.5f, NonLinearSum(0.5f, 0.25f)}));
  // Hidden: the feed is left alone.
  ShowWindow(window, SW_HIDE);
  state->outputFeed32.count = 0;
  feed.assign(4, 9.0f);
  Fill(0, {0.5, 0.5, 0.5, 0.5});
  Run();
  EXPECT_EQ(state->outputFeed32.count, 0);
  EXPECT_EQ(feed, std::vector<float>(4, 9.0f));
  DestroyWindow(window);
}

TEST_F(OutputStageTest, SpectrumIsComputedAtMostOncePerInterval) {
  Make(1024, 0, 1, false);
  state->spectrumSwitch = 1;
  state->spectrumBins = 16;
  app->playing = true;
  std::vector<double> block(1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = 0.5 * std::sin(2 * 3.14159265358979 * 64 * i / 1024.0);
  struct Step {
    uint64_t position;
    bool computed;
  };
  const Step steps[] = {{1000, true}, {2000, false}, {3048, false}, {3049, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.position);
    state->spectrumPicture.clear();
    app->playPosition = step.position;
    Fill(0, block);
    Run();
    EXPECT_EQ(state->spectrumPicture.size(), step.computed ? 16u : 0u);
    EXPECT_EQ(state->spectrumBuffer.size(), 1024u);
  }
  // The feed holds the block (the only channel, copied).
  EXPECT_EQ(state->spectrumBuffer[1], static_cast<float>(block[1]));
  // The spectrum feed off and not offline: nothing is computed.
  state->spectrumSwitch = 0;
  state->spectrumPicture.clear();
  app->playPosition = 100000;
  Run();
  EXPECT_TRUE(state->spectrumPicture.empty());
}

TEST(ComputeSpectrumFeed, UsesTheLargestPowerOfTwoWindow) {
  // A sine on bin 32 of a 512-point transform, 600 samples long.
  std::vector<float> x(600);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.8 * std::sin(2 * 3.14159265358979 * 32 * i / 512.0));
  std::vector<uint32_t> spectrum;
  std::vector<uint32_t> waveform;
  ComputeSpectrumFeed(x.data(), 600, 256, spectrum, waveform);
  ASSERT_EQ(spectrum.size(), 256u);
  ASSERT_EQ(waveform.size(), 256u);
  // Column i reads bin i: the sine's bin is the loudest, opaque white.
  EXPECT_EQ(spectrum[32], 0xFFFFFFFFu);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(spectrum[i] >> 24, 0xFFu);
    if (i < 28 || i > 36) {
      EXPECT_LT(spectrum[i] & 0xFF, 0xFFu) << i;
    }
    const auto d = static_cast<size_t>(static_cast<double>(i) / 256 * 600);
    const auto s = static_cast<uint32_t>(std::fabs(x[d]) * 255.0f);
    EXPECT_EQ(waveform[i], 0xFF000000u | (s << 16) | (s << 8) | s) << i;
  }
}

TEST(ComputeSpectrumFeed, DoesNothingForTooFewSamplesOrBins) {
  const std::vector<float> x(16, 0.5f);
  struct Case {
    const char* label;
    const float* samples;
    int32_t n;
    int32_t bins;
  };
  const Case cases[] = {
      {"n = 7: window below 8", x.data(), 7, 8},
      {"no samples", nullptr, 16, 8},
      {"no bins", x.data(), 16, 0},
      {"negative n", x.data(), -4, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint32_t> spectrum{7};
    std::vector<uint32_t> waveform{7};
    ComputeSpectrumFeed(c.samples, c.n, c.bins, spectrum, waveform);
    EXPECT_EQ(spectrum, std::vector<uint32_t>{7});
    EXPECT_EQ(waveform, std::vector<uint32_t>{7});
  }
}

TEST(SampleConversion, EveryConversionClampsBeyondFullScale) {
  const float in[] = {1.0f, 1.5f, -1.0f, -1.5f, 0.5f, 0.0f, std::nanf("")};
  const double in64[] = {1.0, 1.5, -1.0, -1.5, 0.5, 0.0, std::nan("")};
  constexpr int32_t n = 7;

  int16_t out16[n] = {};
  EXPECT_EQ(ConvertFloatsToInt16(in, n, out16), n);
  EXPECT_EQ(std::vector<int16_t>(out16, out16 + n), (std::vector<int16_t>{32767, 32767, -32767, -32768, 16384, 0, 0}));

  int32_t out32[n] = {};
  EXPECT_EQ(ConvertFloatsToInt32(in, n, out32), n);
  EXPECT_EQ(std::vector<int32_t>(out32, out32 + n),
            (std::vector<int32_t>{2147483647, 2147483647, -2147483647, -2147483647 - 1, 1073741824, 0, 0}));

  // Just above 1.0 the product rounds to 2^31: clamped, never the most negative value.
  const float above = std::nextafter(1.0f, 2.0f);
  int32_t one = 0;
  ConvertFloatsToInt32(&above, 1, &one);
  EXPECT_EQ(one, 2147483647);

  uint8_t out24[3 * n] = {};
  EXPECT_EQ(ConvertFloatsToInt24(in, n, out24), n);
  EXPECT_EQ(std::vector<uint8_t>(out24, out24 + 3 * n),
            (std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80, 0x00, 0x00, 0x80, 0xFF,
                                  0xFF, 0x3F, 0, 0, 0, 0, 0, 0}));

  int32_t outDouble[n] = {};
  EXPECT_EQ(ConvertDoublesToInt32(in64, n, outDouble), n);
  EXPECT_EQ(std::vector<int32_t>(outDouble, outDouble + n),
            (std::vector<int32_t>{2147483647, 2147483647, -2147483647, -2147483647 - 1, 1073741823, 0, 0}));

  // The scalar 16-bit form keeps its own rounding: trunc(x x 32767.506 - 0.5).
  int16_t scalar[5] = {};
  ConvertFloatsToInt16Scalar(in, 5, scalar);
  EXPECT_EQ(scalar[0], 32767);
  EXPECT_EQ(scalar[2], -32768);
  EXPECT_EQ(scalar[4], 16383);
}

}  // namespace
