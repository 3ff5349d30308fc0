#include "engine/DeviceInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/NonLinearSum.h"
#include "engine/TrackChannels.h"
#include "model/LINK.h"

namespace {

// The device fixture with the driver's buffer descriptors (inputs first) and the driver's raw
// input blocks.
struct InputFixture : EngineDeviceFixture {
  InputFixture(uint32_t inputs, uint32_t outputs, int32_t frames, bool wide)
      : EngineDeviceFixture(inputs, outputs, frames, wide) {
    state->bufferInfos.resize(inputs + outputs);
    raw.resize(inputs);
  }
  // The driver's half-buffer 0 of input `input`: `bytes` raw bytes, channel type `type`.
  void SetInput(uint32_t input, int32_t type, std::vector<uint8_t> bytes) {
    raw[input] = std::move(bytes);
    state->bufferInfos[input].buffers[0] = raw[input].data();
    state->deviceChannels[input].sampleType = type;
  }
  // A float32 input holding `value` in every frame.
  void SetConstantInput(uint32_t input, float value) {
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
    for (int32_t k = 0; k < frames; ++k) std::memcpy(bytes.data() + 4 * k, &value, 4);
    SetInput(input, 19, std::move(bytes));
  }
  double In(uint32_t input, size_t k) { return EngineSample(state->channelBuffers[static_cast<int32_t>(input)].b, wide, k); }

  std::vector<std::vector<uint8_t>> raw;
};

template <typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

TEST(DeviceInputs, ConvertsEachSampleTypeByItsRule) {
  struct Case {
    const char* label;
    int32_t type;
    bool wide;
    std::vector<uint8_t> raw;  // two frames
    double first;
    double second;
  } cases[] = {
      {"int16 extremes, float", 16, false, Bytes<int16_t>({-32768, 32767}),
       static_cast<double>((-32768.0f + 0.5f) * 3.051804e-5f), static_cast<double>((32767.0f + 0.5f) * 3.051804e-5f)},
      {"int16 extremes, double", 16, true, Bytes<int16_t>({-32768, 32767}), -32767.5 * 3.051804e-5,
       32767.5 * 3.051804e-5},
      {"int24 extremes, float", 17, false, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80},
       static_cast<double>(static_cast<float>(0x7FFFFF00 / 2147483648.0)), -1.0},
      {"int24 extremes, double", 17, true, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, 0x7FFFFF00 / 2147483648.0, -1.0},
      {"int32, float", 18, false, Bytes<int32_t>({1 << 30, INT32_MIN}), 0.5, -1.0},
      {"int32, double", 18, true, Bytes<int32_t>({1 << 30, INT32_MIN}), 1073741824.0 / 2147483647.0,
       -2147483648.0 / 2147483647.0},
      {"float32 copied", 19, false, Bytes<float>({0.25f, -0.75f}), 0.25, -0.75},
      {"float32 widened", 19, true, Bytes<float>({0.25f, -0.75f}), 0.25, -0.75},
      {"unknown type writes nothing", 20, false, Bytes<int32_t>({1 << 30, 1 << 30}), 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InputFixture f(1, 2, 2, c.wide);
    f.SetInput(0, c.type, c.raw);
    int32_t used = 0;
    f.app->FetchInput(0, true, 0, &used, nullptr);
    EXPECT_EQ(f.In(0, 0), c.first);
    EXPECT_EQ(f.In(0, 1), c.second);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(f.state->inputFetched[0], 1);
    EXPECT_EQ(f.state->deviceChannels[0].inUse, 1);
  }
  // The 16-bit extremes are the nominal full scale within float precision.
  EXPECT_NEAR((-32768.0f + 0.5f) * 3.051804e-5f, -1.0f, 2e-7f);
  EXPECT_NEAR((32767.0f + 0.5f) * 3.051804e-5f, 1.0f, 2e-7f);
  EXPECT_LT(0x7FFFFF00 / 2147483648.0, 1.0);
}

TEST(DeviceInputs, AGainInsideTheDeadBandLeavesTheSamplesAndOneOutsideScalesThem) {
  struct Case {
    float inputDb;
    float masterDb;
    float trackDb;
    float expected;
  } cases[] = {
      {0.05f, 0, 0, 0.5f},  // g = 1.0058: untouched
      {-0.2f, 0, 0, static_cast<float>(0.5f * std::pow(10.0, -0.2 / 20.0))},
      {0, -0.2f, 0, static_cast<float>(0.5f * std::pow(10.0, -0.2 / 20.0))},
      {0, 0, -6.0f, static_cast<float>(0.5f * std::pow(10.0, -6.0 / 20.0))},
      {0.05f, 0, -0.2f, 0.5f},  // g = 0.983: inside the band together
      {0.05f, 0, -0.3f, static_cast<float>(0.5f * std::pow(10.0, 0.05 / 20.0) * std::pow(10.0, -0.3 / 20.0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputDb << " " << c.masterDb << " " << c.trackDb);
    InputFixture f(1, 2, 4, false);
    f.SetConstantInput(0, 0.5f);
    f.state->deviceChannels[0].inputGainDb = c.inputDb;
    f.scene->masterStrips[1].gain = c.masterDb;
    auto track = f.Track(1);
    track->mixerStrip.gain = c.trackDb;
    std::vector<LINK> links{f.InputToTrack(0, track, 0)};
    int32_t used = 0;
    f.app->FetchLinkedInputs(links, true, 0, &used);
    EXPECT_FLOAT_EQ(static_cast<float>(f.In(0, 3)), c.expected);
    EXPECT_FLOAT_EQ(f.state->deviceChannels[0].level, c.expected);
  }
}

TEST(DeviceInputs, TwoLinksFromOneInputConvertItOnce) {
  InputFixture f(2, 2, 4, false);
  f.SetConstantInput(0, 0.5f);
  f.SetConstantInput(1, 0.25f);
  auto a = f.Track(1);
  auto b = f.Track(1);
  // The input feed shows every conversion: a second one would sum 0.5 with 0.5 into 0.75.
  std::vector<float> feed(4, 0.0f);
  f.state->visualiserVisible = true;
  f.state->inputFeed32.buffer = feed.data();
  std::vector<LINK> links{f.InputToTrack(0, a, 0), f.InputToTrack(0, b, 0)};
  int32_t used = 0;
  f.app->FetchLinkedInputs(links, true, 0, &used);
  EXPECT_EQ(feed[0], 0.5f);
  EXPECT_EQ(f.state->inputFetched[0], 1);
  EXPECT_EQ(f.state->inputFetched[1], 0);  // no link uses input 2
  EXPECT_EQ(f.In(1, 0), 0.0);
  EXPECT_EQ(f.state->inputFeed32.count, 0);  // reset at the end of the stage
  EXPECT_EQ(used, 1);
}

TEST(DeviceInputs, MonitoringHearsTheSumOfTheInputsAndRunsTheChainOnlyWithInserts) {
  const float sum = NonLinearSum(0.5f, 0.25f);  // 0.625
  struct Case {
    uint32_t mode;
    float fader;
    float expected;
  } cases[] = {{1, 1.0f, sum}, {2, 1.0f, sum * 0.5f}, {1, 0.5f, sum * 0.5f}, {0, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " fader " << c.fader);
    InputFixture f(2, 2, 4, false);
    f.SetConstantInput(0, 0.5f);
    f.SetConstantInput(1, 0.25f);
    auto track = f.Track(1);
    track->armed = 1;
    track->dm = c.mode;
    track->mixerStrip.fader = c.fader;
    auto effect = std::make_shared<HalfEffect>();
    track->effects.push_back(effect);
    // A block captured for recording earlier in the buffer.
    TRACKCHANNEL& channel = track->engineState->channels[0];
    channel.input32.block[2] = 0.3f;
    channel.input32.count = 1;
    std::vector<LINK> links{f.InputToTrack(0, track, 0), f.InputToTrack(1, track, 0), f.TrackToOutput(track, 0, 1)};
    int32_t used = 0;
    f.app->FetchLinkedInputs(links, true, 0, &used);
    f.app->MonitorArmedTracks(links);
    EXPECT_FLOAT_EQ(static_cast<float>(f.Out(1, 2)), c.expected);
    EXPECT_EQ(f.Out(0, 2), 0.0);
    EXPECT_EQ(effect->processed, c.mode == 2 ? 1u : 0u);
    // Monitoring leaves the captured block to the recording queue.
    EXPECT_EQ(channel.input32.count, 1);
    EXPECT_EQ(channel.input32.block[2], 0.3f);
  }
}

TEST(DeviceInputs, RecordingQueuesTakeTheCapturedBlockOnce) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "64-bit" : "32-bit");
    InputFixture f(1, 2, 4, wide);
    auto track = f.Track(2);
    track->armed = 1;
    f.app->playing = true;
    f.app->recording = 1;
    TRACKCHANNEL& channel = track->engineState->channels[1];
    const size_t bytes = 4u * (wide ? 8 : 4);
    if (wide) {
      for (int k = 0; k < 4; ++k) channel.input64.block[k] = 0.125 * (k + 1);
      channel.input64.count = 2;
    } else {
      for (int k = 0; k < 4; ++k) channel.input32.block[k] = 0.125f * static_cast<float>(k + 1);
      channel.input32.count = 2;
    }
    std::vector<LINK> links{f.InputToTrack(0, track, 1), f.InputToTrack(0, track, 1)};
    f.app->FeedRecordingQueues(links);
    REBUFFER& fifo = *channel.fifo;
    ASSERT_EQ(fifo.data.size(), bytes);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(EngineSample(fifo.data, wide, k), 0.125 * static_cast<double>(k + 1));
    EXPECT_EQ(wide ? channel.input64.count : channel.input32.count, 0);
    EXPECT_EQ(EngineSample(channel.inputScratch, wide, 3), 0.0);
    EXPECT_EQ(track->engineState->channels[0].fifo->data.size(), 0u);
  }
}

TEST(DeviceInputs, ReadTrackInputTakesOneFifoBlockWithTheChannelGain) {
  struct Case {
    const char* label;
    std::vector<float> queued;
    std::vector<float> inputGains;
    std::vector<float> expected;
    bool result;
    uint8_t readFlag;
  } cases[] = {
      {"unity", {0.5f, 0.25f, -0.5f, 1.0f, 0.75f}, {}, {0.5f, 0.25f, -0.5f, 1.0f}, true, 1},
      {"gain 0.5", {0.5f, 0.25f, -0.5f, 1.0f}, {0.5f}, {0.25f, 0.125f, -0.25f, 0.5f}, true, 1},
      {"gain capped at 1", {0.5f, 0.25f, -0.5f, 1.0f}, {2.0f}, {0.5f, 0.25f, -0.5f, 1.0f}, true, 1},
      {"short queue: zero tail", {0.5f, 0.25f}, {}, {0.5f, 0.25f, 0.0f, 0.0f}, true, 1},
      {"empty queue", {}, {}, {0, 0, 0, 0}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InputFixture f(1, 2, 4, false);
    auto track = f.Track(1);
    track->inputGains = c.inputGains;
    TRACKCHANNEL& channel = track->engineState->channels[0];
    if (!c.queued.empty()) channel.fifo->Append(c.queued.data(), c.queued.size() * 4, nullptr, 1.0f);
    EXPECT_EQ(f.app->ReadTrackInput(4, *track, 0), c.result);
    ASSERT_EQ(channel.render.size(), 16u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(EngineSample(channel.render, false, k), c.expected[k]);
    EXPECT_EQ(channel.inputRead, c.readFlag);
    if (c.readFlag) {
      EXPECT_FALSE(f.app->ReadTrackInput(4, *track, 0));  // once per buffer
    }
  }
  InputFixture f(1, 2, 4, false);
  auto track = f.Track(1);
  EXPECT_FALSE(f.app->ReadTrackInput(4, *track, 1));  // no such channel
  track->muted = 1;
  float one = 1.0f;
  track->engineState->channels[0].fifo->Append(&one, 4, nullptr, 1.0f);
  EXPECT_FALSE(f.app->ReadTrackInput(4, *track, 0));  // silenced: the block stays zero
  EXPECT_EQ(EngineSample(track->engineState->channels[0].render, false, 0), 0.0);
}

TEST(DeviceInputs, SizeLinkedTrackChannelsMakesTheRecordsAndClearsTheReadFlag) {
  InputFixture f(1, 2, 4, false);
  auto track = AddTrackTo(f.scene);
  track->forcedChannelCount = 2;
  std::vector<LINK> links{f.TrackToOutput(track, 1, 0)};
  f.app->SizeLinkedTrackChannels(links);
  ASSERT_NE(track->engineState, nullptr);
  ASSERT_EQ(track->engineState->channels.size(), 2u);
  track->engineState->channels[0].inputRead = 1;
  track->engineState->channels[1].inputRead = 1;
  f.app->SizeLinkedTrackChannels(links);
  EXPECT_EQ(track->engineState->channels[0].inputRead, 1);
  EXPECT_EQ(track->engineState->channels[1].inputRead, 0);
}

}  // namespace
