// The numbered buffer operations of a track and the reallocation of its records. Everything that
// may allocate (records, FIFOs, events, capacities) happens in operation 8, so that the operations
// the engine runs per device buffer only clear, zero or release.
#include "engine/TrackChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/LinkOperations.h"
#include "model/AE.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

// The capacity every channel FIFO reserves up front, so that the first device buffers of playback
// do not grow it.
constexpr size_t kFifoReserveBytes = 10000;

void ResizeRecords(TRACK& track, TrackRenderState& state, int32_t blockLength) {
  std::lock_guard lock(state.renderMutex);
  const auto channelCount = static_cast<size_t>(track.GetChannelCount(true));
  const uint32_t width = EngineSampleBytes();
  const size_t frames = blockLength > 0 ? static_cast<size_t>(blockLength) : 0;
  const size_t blockBytes = frames * width;
  state.channels.resize(channelCount);
  state.channelViews.resize(channelCount);
  state.effectBlocks.reserve(channelCount);
  state.effectSources.reserve(channelCount);
  if (state.tailBuffer.capacity() < frames) {
    state.tailBuffer.reserve(frames);
  }
  for (TRACKCHANNEL& channel : state.channels) {
    if (!channel.blockEvent) {
      channel.blockEvent = std::make_shared<AHANDLE>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    }
    if (!channel.fifo) {
      channel.fifo = CreateRebuffer();
    }
    channel.inputScratch.resize(blockBytes);
    if (width == sizeof(double)) {
      channel.input64.block = reinterpret_cast<double*>(channel.inputScratch.data());
    } else {
      channel.input32.block = reinterpret_cast<float*>(channel.inputScratch.data());
    }
    channel.work.reserve(blockBytes);
    channel.render.reserve(blockBytes);
    channel.fifo->Reserve(kFifoReserveBytes);
  }
}

// The mutex that orders reallocations among themselves (and nothing else).
std::mutex& ReallocationMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

uint32_t EngineSampleBytes() {
  const std::shared_ptr<W> app = W::GetMain(false);
  return app && app->sampleFormat == 1 ? 8u : 4u;
}

int32_t TrackBlockLength(const W& app) {
  int32_t length = app.asioDriver.bufferSize;
  if (app.currentScene) {
    const float modifier = app.currentScene->playingmodifier;
    if (std::fabs(modifier - 1.0f) >= 0.001f) {
      length = static_cast<int32_t>(static_cast<float>(length) * modifier);
    }
  }
  return length;
}

TrackRenderState* GetTrackRenderState(TRACK& track) noexcept { return track.engineState.get(); }

void TRACK::BufferOp(int32_t operation, std::any argument) {
  if (operation == kBufferResize) {
    const int32_t blockLength = std::any_cast<int32_t>(argument);
    argument.reset();
    if (!engineState) {
      engineState = std::make_shared<TrackRenderState>();
    }
    ResizeRecords(*this, *engineState, blockLength);
    return;
  }
  TrackRenderState* state = engineState.get();
  if (!state) {
    return;
  }
  const uint64_t* position = std::any_cast<uint64_t>(&argument);
  if (operation == kBufferResetAt && position) {
    state->resetState.reset();
  }
  for (TRACKCHANNEL& channel : state->channels) {
    switch (operation) {
      case kBufferZeroRender:
        std::fill(channel.render.begin(), channel.render.end(), uint8_t{0});
        break;
      case kBufferReleaseShared:
      case kBufferReleaseShared2:
        channel.sharedState.reset();
        break;
      case kBufferResetAt:
      case kBufferDropAt:
        if (position) {
          if (channel.fifo) {
            channel.fifo->Clear();
          }
          channel.tag = *position;
        }
        break;
      case kBufferZeroRenderWork2:
        std::fill(channel.render.begin(), channel.render.end(), uint8_t{0});
        std::fill(channel.work2.begin(), channel.work2.end(), 0u);
        break;
      case kBufferEmptyWork:
        channel.work.clear();
        break;
      case kBufferEmptyAll:
        channel.work.clear();
        channel.render.clear();
        channel.inputRead = 0;
        if (channel.fifo) {
          channel.fifo->Clear();
          channel.fifo->CloseOpenBlocks();
        }
        break;
      case kBufferDropFifo:
        if (channel.fifo) {
          channel.fifo->Clear();
        }
        break;
      default:
        break;
    }
  }
}

void W::ReallocTrackBuffers(std::shared_ptr<TRACK> track, bool direct) {
  std::lock_guard lock(ReallocationMutex());
  if (track) {
    const int32_t blockLength = TrackBlockLength(*this);
    if (direct || !currentScene) {
      ResizeTrackBuffers(*track, blockLength);
    } else {
      currentScene->ModifyLinksNoResult([&](std::vector<LINK>&) { ResizeTrackBuffers(*track, blockLength); });
    }
  }
  track.reset();
}
