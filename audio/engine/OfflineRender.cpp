// W::RenderTrackBlock: the offline road of the part render (see OfflineRender.h). It shares the
// placement, fades and effects steps with the real-time render (PartRender.h).
#include "engine/OfflineRender.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/NonLinearSum.h"
#include "engine/PartRender.h"
#include "engine/TrackChannels.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "shell/W.h"

namespace {

// Reads sample `index` of a block of width `width` (4 = float, 8 = double) as T.
template <typename T>
T SampleAt(const uint8_t* block, uint64_t index, uint32_t width) {
  if (width == 8) {
    double v;
    std::memcpy(&v, block + index * 8, 8);
    return static_cast<T>(v);
  }
  float v;
  std::memcpy(&v, block + index * 4, 4);
  return static_cast<T>(v);
}

// Renders the in-memory samples of `part` into its channel blocks (engine width B) for the span
// `placement` describes; false when the part holds no samples to render.
bool RenderMemoryAudio(PART& part, const PartPlacement& p, uint64_t R, size_t channels, uint32_t B,
                       bool reverse) {
  if (part.channels.empty() || p.filled == 0) {
    return false;
  }
  const auto recordOf = [&](size_t c) -> const AUDIODATA* {
    const size_t index = c < part.channels.size() && part.channels[c] && part.channels[c]->audio &&
                                 part.channels[c]->audio->HasSamples()
                             ? c
                             : 0;
    const auto& channel = part.channels[index];
    return channel && channel->audio && channel->audio->HasSamples() ? channel->audio.get() : nullptr;
  };
  const AUDIODATA* first = recordOf(0);
  if (!first || first->stretcher) {
    return false;
  }
  // The source sample of block sample `offset`: the block starts R - pos samples into the part
  // (negative when the part starts inside the block, where the offset makes up for it).
  const uint64_t sourceStart = R + p.offset - part.pos;
  for (size_t c = 0; c < channels; ++c) {
    const AUDIODATA* record = recordOf(c);
    if (!record) {
      continue;
    }
    const uint32_t w = record->ss == 8 ? 8 : 4;
    const uint64_t available = record->samples.size() / w;
    if (sourceStart >= available) {
      continue;
    }
    const uint64_t n = std::min<uint64_t>(p.filled, available - sourceStart);
    uint8_t* out = part.channelBlocks[c].data() + p.offset * B;
    for (uint64_t i = 0; i < n; ++i) {
      if (B == 8) {
        const double v = SampleAt<double>(record->samples.data(), sourceStart + i, w);
        std::memcpy(out + i * 8, &v, 8);
      } else {
        const float v = SampleAt<float>(record->samples.data(), sourceStart + i, w);
        std::memcpy(out + i * 4, &v, 4);
      }
    }
    if (reverse) {
      if (B == 8) {
        std::reverse(reinterpret_cast<double*>(out), reinterpret_cast<double*>(out) + n);
      } else {
        std::reverse(reinterpret_cast<float*>(out), reinterpret_cast<float*>(out) + n);
      }
    }
  }
  return true;
}

// Adds samples [o, m) of channel block `block` (engine width B) to the caller's accumulator of
// sample type T, zeroing its first o samples when it holds no contribution yet.
template <typename T, typename Accumulator>
void AddToCaller(Accumulator& out, const uint8_t* block, uint64_t o, uint64_t m, uint32_t B) {
  if (!out.buffer) {
    return;
  }
  if (out.count == 0 && o > 0) {
    std::memset(out.buffer, 0, static_cast<size_t>(o) * sizeof(T));
  }
  T* target = out.buffer + o;
  const uint64_t n = m - o;
  if (out.count == 0) {
    for (uint64_t i = 0; i < n; ++i) {
      target[i] = SampleAt<T>(block, o + i, B);
    }
  } else {
    for (uint64_t i = 0; i < n; ++i) {
      target[i] = NonLinearSum(target[i], SampleAt<T>(block, o + i, B));
    }
  }
  ++out.count;
}

}  // namespace

void W::RenderTrackBlock(std::shared_ptr<TRACK> track, uint64_t position, uint64_t count,
                         SampleAccumulator* floatOut, bool offline, std::shared_ptr<PART> onlyPart, int,
                         std::shared_ptr<std::vector<std::shared_ptr<PART>>> partList,
                         SampleAccumulator64* doubleOut) {
  if (!floatOut && !doubleOut) {
    RenderTrackParts(std::move(track), position, count);
    return;
  }
  if (!track || (track->latency > 0 && position < static_cast<uint64_t>(track->latency))) {
    return;
  }
  TrackRenderState* state = EnsureTrackRenderState(*this, track);
  if (!state) {
    return;
  }
  std::lock_guard lock(state->renderMutex);
  const uint64_t channels = track->GetChannelCount(true);
  if (!offline && !TrackHasLink(track, 0) && !TrackHasLink(track, 1)) {
    ClearTrackFifos(*state, channels);
    return;
  }

  const uint32_t B = sampleFormat == 1 ? 8 : 4;
  const uint64_t R = position - static_cast<uint64_t>(track->latency);
  const uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
  const bool reverse = reversePlay.load();
  const bool silenced = track->IsSilenced(false, false);

  for (size_t index = 0; index < track->parts.size(); ++index) {
    const std::shared_ptr<PART>& held = track->parts[index];
    if (!held) {
      continue;
    }
    PART& part = *held;
    if (onlyPart && held != onlyPart &&
        !(partList && index < partList->size() && (*partList)[index] == onlyPart)) {
      continue;
    }
    if (silenced || part.muted) {
      continue;
    }
    const std::shared_ptr<FILEVIDEODATA> file = part.GetFileVideoData();
    if (file && file->voa == 0) {
      continue;
    }
    PartPlacement place;
    if (!PlacePart(part, R, count, false, place)) {
      continue;
    }
    if (place.offset > 0 && PART::IsContinuedBy(part.GetAdjacentPart(0, 0).get(), &part)) {
      place.filled += place.offset;
      place.offset = 0;
    }
    ClearPartBlocks(*this, track, *state, part, channels, count, B);

    bool rendered = false;
    if (file) {
      for (uint32_t c = 0; c < channels; ++c) {
        const int32_t result = PART::PullFileAudio(&part, R + place.offset, c, place.filled, this,
                                                   part.channelBlocks[c].data() + place.offset * B,
                                                   reverse);
        if (c == 0) {
          rendered = result >= 0;
        }
      }
    } else if (part.HasAudioData()) {
      rendered = RenderMemoryAudio(part, place, R, static_cast<size_t>(channels), B, reverse);
    }
    if (!rendered) {
      continue;
    }

    ApplyPartFades(part, place, part.channelBlocks.data(), static_cast<size_t>(channels), R, count, rate, B);
    if ((track->bypass & 1) == 0) {
      const uint64_t rangeStart = R >= place.effectiveStart ? R - place.effectiveStart : 0;
      RunPartEffects(*track, part, static_cast<size_t>(channels), rangeStart, count, rate, B);
    }

    const uint64_t o = place.offset;
    const uint64_t m = o + place.filled;
    for (size_t c = 0; c < channels; ++c) {
      if (c >= state->channels.size() || !state->channels[c].fifo) {
        continue;
      }
      if (doubleOut) {
        AddToCaller<double>(*doubleOut, part.channelBlocks[c].data(), o, m, B);
      } else {
        AddToCaller<float>(*floatOut, part.channelBlocks[c].data(), o, m, B);
      }
    }
  }

  for (TRACKCHANNEL& channel : state->channels) {
    if (channel.fifo) {
      channel.fifo->OpenBlock<float>().count.store(0);
      channel.fifo->OpenBlock<double>().count.store(0);
    }
    channel.work.assign(static_cast<size_t>(count * B), 0);
  }
}
