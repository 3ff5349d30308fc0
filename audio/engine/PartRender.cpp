// The real-time part render of one track block and the model operations it relies on (see
// PartRender.h). The steps are written once for both sample widths: T is float or double.
#include "engine/PartRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/TrackChannels.h"
#include "engine/TrackHandOff.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "shell/W.h"
#include "transitions/TRANSITION.h"

// ---- Model operations ---------------------------------------------------------------------------

bool PARTFADE::IsSet(int32_t, int32_t side) const noexcept {
  if (side == 1) {
    return fin != 0 && (fadeapplytol == 0 || fadeapplytol == 1);
  }
  if (side == 2) {
    return fout != 0 && (fadeapplytor == 0 || fadeapplytor == 1);
  }
  return false;
}

float PARTFADE::ShapedGain(int32_t which, int64_t distance, uint32_t sampleRate) const noexcept {
  const int32_t shape = which == 2 ? leftmode : rightmode;
  if (shape >= 2) {
    return -1.0f;
  }
  const int64_t ms = which == 2 ? fin : fout;
  const auto length = static_cast<int64_t>(static_cast<float>(sampleRate) / 1000.0f * static_cast<float>(ms));
  if (length <= 0) {
    return 1.0f;
  }
  const float x = std::clamp(static_cast<float>(distance) / static_cast<float>(length), 0.0f, 1.0f);
  return which == 2 ? x : 1.0f - x;
}

std::shared_ptr<PART> PART::GetAdjacentPart(int32_t direction, int32_t) {
  const std::shared_ptr<TRACK> track = ownerTrack.lock();
  if (!track) {
    return nullptr;
  }
  const auto& parts = track->parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].get() == this) {
      if (direction == 0) {
        return i > 0 ? parts[i - 1] : nullptr;
      }
      return i + 1 < parts.size() ? parts[i + 1] : nullptr;
    }
  }
  return nullptr;
}

void PART::ProcessEffects(uint32_t sampleRate, uint32_t flags, std::vector<ChannelBuffer>& blocks,
                          std::vector<ChannelSource>& sources, uint64_t rangeStart, uint64_t,
                          const std::vector<std::shared_ptr<EFFX>>* following) {
  sources.clear();
  for (const ChannelBuffer& block : blocks) {
    const uint64_t width = block.format == 1 ? 8 : 4;
    sources.push_back(ChannelSource{block.samples, rangeStart * width, block.bytes, block.format});
  }
  const bool wide = !blocks.empty() && blocks[0].format == 1;
  const auto run = [&](const std::vector<std::shared_ptr<EFFX>>& chain) {
    for (const std::shared_ptr<EFFX>& effect : chain) {
      if (!effect || effect->bypass || !effect->IsActiveFor(0) || !effect->AcceptsType(0) ||
          (wide && FAILED(effect->CanProcess64Bit())) || effect->applyWhileRecording) {
        continue;
      }
      effect->processed = 1;
      effect->ProcessBlock(sampleRate, blocks, sources, std::span<void* const>(), flags);
    }
  };
  run(effects);
  if (following) {
    run(*following);
  }
}

// ---- Steps shared with the offline road ---------------------------------------------------------

namespace {

// The length in milliseconds of the first effect of `chain` that is a transition with a non-zero
// length; 0 when there is none.
int64_t FirstTransitionMs(const std::vector<std::shared_ptr<EFFX>>& chain, uint32_t sampleRate) {
  for (const std::shared_ptr<EFFX>& effect : chain) {
    if (const auto* transition = dynamic_cast<const TRANSITION*>(effect.get())) {
      const uint64_t ms = transition->GetDurationMs(sampleRate);
      if (ms != 0) {
        return static_cast<int64_t>(ms);
      }
    }
  }
  return 0;
}

template <typename T>
void Scale(uint8_t* block, uint64_t index, double gain) {
  T* samples = reinterpret_cast<T*>(block);
  samples[index] = static_cast<T>(samples[index] * static_cast<T>(gain));
}

template <typename T>
void ApplyFadesAs(PART& part, const PartPlacement& p, std::vector<uint8_t>* blocks, size_t channels,
                  uint64_t R, uint64_t count, uint32_t rate) {
  const int64_t fi = PartFadeInMs(part, rate);
  const int64_t fo = PartFadeOutMs(part, rate);
  const auto sR = static_cast<int64_t>(R);
  const auto sCount = static_cast<int64_t>(count);
  const auto sStart = static_cast<int64_t>(p.effectiveStart);
  for (size_t c = 0; c < channels; ++c) {
    if (blocks[c].size() < count * sizeof(T)) {
      continue;
    }
    uint8_t* block = blocks[c].data();
    if (fi > 0) {
      const auto li = static_cast<int64_t>(static_cast<float>(rate) / 1000.0f * static_cast<float>(fi));
      for (int64_t k = std::max<int64_t>(sStart - sR, 0); sR + k < sStart + li && k < sCount; ++k) {
        double gain = static_cast<double>(sR + k - sStart) / static_cast<double>(li);
        if (part.fades.leftmode > 1) {
          const float shaped = part.fades.ShapedGain(2, sR + k - sStart, rate);
          if (shaped >= 0) {
            gain = shaped;
          }
        }
        Scale<T>(block, static_cast<uint64_t>(k), gain);
      }
    }
    if (fo > 0) {
      const auto lo = static_cast<int64_t>(static_cast<float>(rate) / 1000.0f * static_cast<float>(fo));
      const int64_t x = static_cast<int64_t>(p.end) - lo;
      if (lo > 0 && sR + sCount >= x) {
        const int64_t d = std::max<int64_t>(x - sR, 0);
        const int64_t e = d > 0 ? 0 : sR - x;
        for (int64_t j = 0; j < sCount - d && j + e <= lo; ++j) {
          float gain = 1.0f - static_cast<float>(j + e) / static_cast<float>(lo);
          if (part.fades.rightmode > 1) {
            const float shaped = part.fades.ShapedGain(3, lo - j - e, rate);
            if (shaped >= 0) {
              gain = shaped;
            }
          }
          Scale<T>(block, static_cast<uint64_t>(d + j), gain);
        }
      }
    }
  }
}

template <typename T>
void MultiplyBlock(uint8_t* block, uint64_t count, float gain) {
  T* samples = reinterpret_cast<T*>(block);
  const T g = static_cast<T>(gain);
  for (uint64_t i = 0; i < count; ++i) {
    samples[i] *= g;
  }
}

// Whether `part` carries a MIDI payload.
bool IsMidiPart(const PART& part) { return static_cast<bool>(part.GetMidiData()); }

}  // namespace

void PreparePartRender(W& app, const std::shared_ptr<TRACK>& track, uint64_t maxBlock) {
  if (!track) {
    return;
  }
  if (!GetTrackRenderState(*track)) {
    app.ReallocTrackBuffers(track, true);
  }
  TrackRenderState* state = GetTrackRenderState(*track);
  if (!state) {
    return;
  }
  std::lock_guard lock(state->renderMutex);
  const uint64_t bytes = maxBlock * (app.sampleFormat == 1 ? 8 : 4);
  const auto channels = static_cast<size_t>(track->GetChannelCount(true));
  state->contributions.reserve(track->parts.size());
  for (TRACKCHANNEL& channel : state->channels) {
    channel.work.reserve(static_cast<size_t>(bytes));
  }
  for (const std::shared_ptr<PART>& part : track->parts) {
    if (!part) {
      continue;
    }
    if (part->channelBlocks.size() < channels) {
      part->channelBlocks.resize(channels);
    }
    for (std::vector<uint8_t>& block : part->channelBlocks) {
      block.reserve(static_cast<size_t>(bytes));
    }
  }
}

bool PlacePart(PART& part, uint64_t R, uint64_t count, bool midiJoinsPrevious, PartPlacement& out) {
  out = PartPlacement{};
  out.start = part.pos;
  uint64_t half = 0;
  if (out.start >= R + count) {
    half = part.GetTransitionHalfLength();
    if (half == 0 || out.start - R - count >= half) {
      return false;
    }
  }
  out.end = part.GetEndPosition(true, 0);
  if (R >= out.end) {
    return false;
  }
  if (half == 0) {
    half = part.GetTransitionHalfLength();
  }
  out.effectiveStart = out.start >= half ? out.start - half : out.start;
  if (R >= out.effectiveStart) {
    out.offset = 0;
  } else if (out.effectiveStart < R + count) {
    out.offset = out.effectiveStart - R;
    if (midiJoinsPrevious && IsMidiPart(part) && part.GetAdjacentPart(0, 0)) {
      out.offset = 0;
    }
  } else {
    return false;
  }
  const uint64_t last = std::min(out.end - R, count);
  out.filled = last > out.offset ? last - out.offset : 0;
  return true;
}

int64_t PartFadeInMs(PART& part, uint32_t sampleRate) {
  if (part.fades.IsSet(1, 1)) {
    return part.fades.fin;
  }
  if (const std::shared_ptr<PART> previous = part.GetAdjacentPart(0, 0)) {
    return FirstTransitionMs(previous->effects, sampleRate) / 2;
  }
  return 0;
}

int64_t PartFadeOutMs(PART& part, uint32_t sampleRate) {
  if (part.fades.IsSet(1, 2)) {
    return part.fades.fout;
  }
  return FirstTransitionMs(part.effects, sampleRate) / 2;
}

void ApplyPartFades(PART& part, const PartPlacement& placement, std::vector<uint8_t>* blocks,
                    size_t channels, uint64_t R, uint64_t count, uint32_t sampleRate,
                    uint32_t sampleBytes) {
  if (sampleBytes == 8) {
    ApplyFadesAs<double>(part, placement, blocks, channels, R, count, sampleRate);
  } else {
    ApplyFadesAs<float>(part, placement, blocks, channels, R, count, sampleRate);
  }
}

void ApplyPartVolumeAndPan(PART& part, std::vector<uint8_t>* blocks, size_t channels, uint64_t count,
                           uint32_t sampleBytes) {
  const float volume = part.volume;
  if (std::fabs(volume - 1.0f) < 0.001f && part.outpan.IsNeutral()) {
    return;
  }
  const bool perChannel = part.outpan.points.size() == channels;
  for (size_t c = 0; c < channels; ++c) {
    if (blocks[c].size() < count * sampleBytes) {
      continue;
    }
    float gain = volume;
    if (perChannel) {
      gain *= std::clamp(part.outpan.points[c].x, 0.0f, 1.0f);
    }
    if (sampleBytes == 8) {
      MultiplyBlock<double>(blocks[c].data(), count, gain);
    } else {
      MultiplyBlock<float>(blocks[c].data(), count, gain);
    }
  }
}

void RunPartEffects(TRACK& track, PART& part, size_t channels, uint64_t rangeStart, uint64_t count,
                    uint32_t sampleRate, uint32_t sampleBytes) {
  TrackRenderState* state = GetTrackRenderState(track);
  if (!state) {
    return;
  }
  std::vector<ChannelBuffer>& blocks = state->effectBlocks;
  blocks.clear();
  for (size_t c = 0; c < channels && c < part.channelBlocks.size(); ++c) {
    if (c < state->channelViews.size()) {
      state->channelViews[c] = part.channelBlocks[c].data();
    }
    blocks.push_back(ChannelBuffer{part.channelBlocks[c].data(), count * sampleBytes,
                                   sampleBytes == 8 ? 1 : 0});
  }
  part.ProcessEffects(sampleRate, 0, blocks, state->effectSources, rangeStart, count, &track.effects);
}

// ---- The real-time render -----------------------------------------------------------------------

bool W::TrackHasLink(const std::shared_ptr<TRACK>& track, int32_t port) {
  const std::shared_ptr<AE> scene = currentScene;
  if (!track || !scene || !scene->links) {
    return false;
  }
  const auto links = scene->links->Read();
  for (const LINK& link : *links) {
    if (link.from.track == track && (port == -1 || link.from.ci == static_cast<uint64_t>(port))) {
      return true;
    }
  }
  return false;
}

TrackRenderState* EnsureTrackRenderState(W& app, const std::shared_ptr<TRACK>& track) {
  if (!GetTrackRenderState(*track)) {
    app.ReallocTrackBuffers(track, true);
  }
  return GetTrackRenderState(*track);
}

void ClearPartBlocks(W& app, const std::shared_ptr<TRACK>& track, TrackRenderState& state, PART& part,
                     uint64_t channels, uint64_t count, uint32_t sampleBytes) {
  if (state.channels.size() < channels) {
    app.ReallocTrackBuffers(track, true);
  }
  const size_t bytes = static_cast<size_t>(count * sampleBytes);
  for (size_t c = 0; c < channels && c < state.channels.size(); ++c) {
    state.channels[c].work.assign(bytes, 0);
  }
  part.channelBlocks.resize(static_cast<size_t>(channels));
  for (std::vector<uint8_t>& block : part.channelBlocks) {
    block.assign(bytes, 0);
  }
}

void ClearTrackFifos(TrackRenderState& state, uint64_t channels) {
  for (size_t c = 0; c < channels && c < state.channels.size(); ++c) {
    if (state.channels[c].fifo) state.channels[c].fifo->Clear();
  }
}

void W::RenderTrackParts(std::shared_ptr<TRACK> track, uint64_t position, uint64_t count) {
  if (!track || (track->latency > 0 && position < static_cast<uint64_t>(track->latency))) {
    return;
  }
  TrackRenderState* state = EnsureTrackRenderState(*this, track);
  if (!state) {
    return;
  }
  std::lock_guard lock(state->renderMutex);
  state->contributions.clear();
  const uint64_t channels = track->GetChannelCount(true);

  if (!TrackHasLink(track, 0) && !TrackHasLink(track, 1)) {
    ClearTrackFifos(*state, channels);
    return;
  }

  const uint32_t B = sampleFormat == 1 ? 8 : 4;
  const uint64_t R = position - static_cast<uint64_t>(track->latency);
  const uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
  const bool reverse = reversePlay.load();
  bool anyPartRendered = false;

  for (const std::shared_ptr<PART>& held : track->parts) {
    if (!held) {
      continue;
    }
    PART& part = *held;
    const std::shared_ptr<FILEVIDEODATA> file = part.GetFileVideoData();
    if (file && file->voa == 0) {
      continue;
    }
    PartPlacement place;
    if (!PlacePart(part, R, count, true, place)) {
      continue;
    }
    ClearPartBlocks(*this, track, *state, part, channels, count, B);

    if (file) {
      for (uint32_t c = 0; c < channels; ++c) {
        const int32_t result = PART::PullFileAudio(&part, R + place.offset, c, place.filled, this,
                                                   part.channelBlocks[c].data() + place.offset * B,
                                                   reverse);
        if (c == 0 && result >= 0) {
          state->contributions.push_back(TrackContribution{&part, place.offset, part.channelBlocks.data(),
                                                           static_cast<size_t>(channels)});
        }
      }
    }

    ApplyPartFades(part, place, part.channelBlocks.data(), static_cast<size_t>(channels), R, count, rate, B);
    if ((track->bypass & 1) == 0 && !track->IsSilenced(false, false)) {
      const uint64_t rangeStart = R >= place.effectiveStart ? R - place.effectiveStart : 0;
      RunPartEffects(*track, part, static_cast<size_t>(channels), rangeStart, count, rate, B);
    }
    ApplyPartVolumeAndPan(part, part.channelBlocks.data(), static_cast<size_t>(channels), count, B);
    anyPartRendered = true;
  }

  TrackHandOffBlock block;
  block.position = R;
  block.frames = count;
  block.anyPartRendered = anyPartRendered;
  block.midiPartRendered = false;
  block.playing = playing.load();
  block.sampleRate = rate;
  block.bytesPerSample = B;
  HandOffTrackChannels(*track, block);
}
