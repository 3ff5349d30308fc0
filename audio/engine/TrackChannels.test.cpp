#include "engine/TrackChannels.h"

#include <gtest/gtest.h>

#include <any>
#include <typeinfo>

#include "model/SceneTestSupport.h"

namespace {

// A window with a scene holding one track of `channels` channels, the device at `bufferSize`
// frames and the engine at `sampleFormat` (1 = 64-bit).
struct TrackFixture {
  explicit TrackFixture(int32_t channels, int32_t bufferSize = 512, int32_t sampleFormat = 0,
                        float modifier = 1.0f)
      : scene(std::make_shared<AE>()), window(RegisterWindowWith(scene)), track(AddTrackTo(scene)) {
    window->asioDriver.bufferSize = bufferSize;
    window->sampleFormat = sampleFormat;
    scene->playingmodifier = modifier;
    track->forcedChannelCount = channels;
  }
  TRACKCHANNEL& Channel(size_t c) { return track->engineState->channels.at(c); }

  ModelStateGuard guard;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> window;
  std::shared_ptr<TRACK> track;
};

bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

TEST(TrackBuffers, BlockLengthFollowsTheDeviceBufferAndThePlayingModifier) {
  struct Case {
    float modifier;
    int32_t sampleFormat;
    size_t scratchBytes;
  } cases[] = {
      {1.0f, 0, 2048}, {1.0005f, 0, 2048}, {1.5f, 0, 768 * 4}, {0.75f, 0, 384 * 4}, {1.0f, 1, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "modifier " << c.modifier << " format " << c.sampleFormat);
    TrackFixture f(2, 512, c.sampleFormat, c.modifier);
    f.window->ReallocTrackBuffers(f.track, true);
    ASSERT_NE(f.track->engineState, nullptr);
    ASSERT_EQ(f.track->engineState->channels.size(), 2u);
    EXPECT_EQ(f.track->engineState->channelViews.size(), 2u);
    for (size_t ch = 0; ch < 2; ++ch) {
      TRACKCHANNEL& channel = f.Channel(ch);
      EXPECT_EQ(channel.inputScratch.size(), c.scratchBytes);
      const void* first = channel.inputScratch.data();
      if (c.sampleFormat == 1) {
        EXPECT_EQ(static_cast<const void*>(channel.input64.block), first);
        EXPECT_EQ(channel.input32.block, nullptr);
      } else {
        EXPECT_EQ(static_cast<const void*>(channel.input32.block), first);
        EXPECT_EQ(channel.input64.block, nullptr);
      }
      ASSERT_NE(channel.fifo, nullptr);
      EXPECT_EQ(channel.fifo->data.capacity(), 10000u);
      EXPECT_GE(channel.render.capacity(), c.scratchBytes);
      EXPECT_GE(channel.work.capacity(), c.scratchBytes);
    }
    EXPECT_GE(f.track->engineState->tailBuffer.capacity(), c.scratchBytes / (c.sampleFormat ? 8 : 4));
  }
}

TEST(TrackBuffers, ResizeMakesAnAutoResetBlockEventPerChannel) {
  TrackFixture f(1);
  f.track->BufferOp(kBufferResize, int32_t{64});
  ASSERT_NE(f.Channel(0).blockEvent, nullptr);
  const HANDLE event = f.Channel(0).blockEvent->h;
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(Signalled(event));
  SetEvent(event);
  EXPECT_TRUE(Signalled(event));
  EXPECT_FALSE(Signalled(event));
}

TEST(TrackBuffers, ResizeKeepsFifosAndEventsAndFollowsTheChannelCount) {
  TrackFixture f(2);
  f.track->BufferOp(kBufferResize, int32_t{512});
  const auto fifo0 = f.Channel(0).fifo;
  const auto event0 = f.Channel(0).blockEvent;
  f.Channel(0).fifo->Reserve(20000);

  f.track->forcedChannelCount = 1;
  f.track->BufferOp(kBufferResize, int32_t{256});
  ASSERT_EQ(f.track->engineState->channels.size(), 1u);
  EXPECT_EQ(f.track->engineState->channelViews.size(), 1u);
  EXPECT_EQ(f.Channel(0).fifo, fifo0);
  EXPECT_EQ(f.Channel(0).blockEvent, event0);
  EXPECT_EQ(f.Channel(0).inputScratch.size(), 1024u);
  EXPECT_EQ(f.Channel(0).fifo->data.capacity(), 20000u);

  f.track->forcedChannelCount = 2;
  f.track->BufferOp(kBufferResize, int32_t{256});
  ASSERT_EQ(f.track->engineState->channels.size(), 2u);
  EXPECT_NE(f.Channel(1).fifo, nullptr);
  EXPECT_NE(f.Channel(1).fifo, fifo0);
  EXPECT_NE(f.Channel(1).blockEvent, nullptr);
  EXPECT_EQ(f.Channel(1).fifo->data.capacity(), 10000u);
}

TEST(TrackBuffers, ReallocationRunsInsideTheLinkLockUnlessDirect) {
  // A link change clears every track's routing texts first: that marks the exclusive lock.
  for (const bool direct : {true, false}) {
    TrackFixture f(1);
    f.track->routingText1 = L"routing";
    f.window->ReallocTrackBuffers(f.track, direct);
    EXPECT_EQ(f.track->routingText1.empty(), !direct);
    EXPECT_EQ(f.track->engineState->channels.size(), 1u);
  }
}

// A track whose records all hold something for every operation to change.
void FillRecords(TrackFixture& f) {
  f.track->BufferOp(kBufferResize, int32_t{4});
  f.track->engineState->resetState = std::make_shared<int>(1);
  for (TRACKCHANNEL& channel : f.track->engineState->channels) {
    channel.tag = 7;
    channel.render.assign(16, 0xAB);
    channel.work.assign(16, 0xCD);
    channel.work2.assign(3, 5u);
    channel.sharedState = std::make_shared<int>(2);
    channel.inputRead = 1;
    const float samples[2] = {1, 2};
    channel.fifo->Append(samples, sizeof(samples), nullptr, 1.0f);
  }
}

TEST(TrackBuffers, OperationsChangeEveryRecordAsNumbered) {
  struct Expected {
    size_t render;  // size of the render buffer
    uint8_t renderByte;
    size_t work;
    uint32_t work2;
    bool shared;
    bool fifoData;
    uint64_t tag;
    uint8_t inputRead;
    bool resetState;
  };
  struct Case {
    int32_t operation;
    std::any argument;
    Expected expected;
  } cases[] = {
      {0, {}, {16, 0, 16, 5, true, true, 7, 1, true}},
      {1, {}, {16, 0xAB, 16, 5, false, true, 7, 1, true}},
      {2, uint64_t{99}, {16, 0xAB, 16, 5, true, false, 99, 1, false}},
      {2, int32_t{99}, {16, 0xAB, 16, 5, true, true, 7, 1, true}},
      {3, {}, {16, 0xAB, 16, 5, false, true, 7, 1, true}},
      {4, {}, {16, 0, 16, 0, true, true, 7, 1, true}},
      {5, uint64_t{42}, {16, 0xAB, 16, 5, true, false, 42, 1, true}},
      {5, 42.0, {16, 0xAB, 16, 5, true, true, 7, 1, true}},
      {6, {}, {16, 0xAB, 0, 5, true, true, 7, 1, true}},
      {7, {}, {0, 0, 0, 5, true, false, 7, 0, true}},
      {9, {}, {16, 0xAB, 16, 5, true, false, 7, 1, true}},
      {10, uint64_t{1}, {16, 0xAB, 16, 5, true, true, 7, 1, true}},
      {-1, {}, {16, 0xAB, 16, 5, true, true, 7, 1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "operation " << c.operation);
    TrackFixture f(2);
    FillRecords(f);
    f.track->BufferOp(c.operation, c.argument);
    EXPECT_EQ(f.track->engineState->resetState != nullptr, c.expected.resetState);
    for (TRACKCHANNEL& channel : f.track->engineState->channels) {
      EXPECT_EQ(channel.render.size(), c.expected.render);
      if (!channel.render.empty()) {
        EXPECT_EQ(channel.render.front(), c.expected.renderByte);
        EXPECT_EQ(channel.render.back(), c.expected.renderByte);
      }
      EXPECT_EQ(channel.work.size(), c.expected.work);
      EXPECT_EQ(channel.work2, std::vector<uint32_t>(3, c.expected.work2));
      EXPECT_EQ(channel.sharedState != nullptr, c.expected.shared);
      EXPECT_EQ(channel.fifo->Size() != 0, c.expected.fifoData);
      EXPECT_EQ(channel.tag, c.expected.tag);
      EXPECT_EQ(channel.inputRead, c.expected.inputRead);
      EXPECT_EQ(channel.inputScratch.size(), 16u);
    }
  }
}

TEST(TrackBuffers, OperationsOnATrackWithoutRecordsDoNothing) {
  TrackFixture f(2);
  for (int32_t operation : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
    f.track->BufferOp(operation, uint64_t{1});
  }
  EXPECT_EQ(f.track->engineState, nullptr);
}

TEST(TrackBuffers, ResizeWithoutABlockLengthThrowsBadCast) {
  TrackFixture f(2);
  EXPECT_THROW(f.track->BufferOp(kBufferResize, uint64_t{512}), std::bad_any_cast);
  EXPECT_THROW(f.track->BufferOp(kBufferResize, std::any{}), std::bad_any_cast);
}

}  // namespace
