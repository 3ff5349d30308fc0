// The hand-off steps after a track's part loop. Design notes:
// - Every source of a channel goes through HandOffSamples, so one device buffer adds exactly one
//   block to each channel FIFO however many parts, effects and instruments contribute.
// - The instrument tail block is zeroed before it is filled: a block whose fill is skipped (the
//   last ended part fades out) or to which no instrument writes hands off silence, never what an
//   earlier block left in the buffer.
// - The level step measures the whole block and always closes the open block (also when a Clear
//   dropped its pointer), so that the next device buffer appends a fresh block.
#include "engine/TrackHandOff.h"

#include <algorithm>
#include <span>

#include "engine/TrackChannels.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/TRACK.h"

namespace {

int32_t SampleFormatFlag(uint32_t bytesPerSample) { return bytesPerSample == 8 ? 1 : 0; }

// The channel's input block in the engine's width; null when it is not sized for `bytes`.
void* InputBlockOf(TRACKCHANNEL& channel, uint32_t bytesPerSample, uint64_t bytes) {
  if (channel.inputScratch.size() < bytes) {
    return nullptr;
  }
  return bytesPerSample == 8 ? static_cast<void*>(channel.input64.block)
                             : static_cast<void*>(channel.input32.block);
}

bool RunsOnTail(EFFX& effect, uint32_t bytesPerSample) {
  return effect.CheckInstance() == S_OK && effect.IsActiveFor(0) && effect.AcceptsType(0) &&
         effect.bypass == 0 && effect.applyWhileRecording == 0 &&
         (bytesPerSample != 8 || effect.CanProcess64Bit() >= 0);
}

// The track's tail effects on silence: each effect of the chain that rings out processes C zeroed
// blocks (the channels' input blocks), which are then handed off to the channels.
void RunTailEffects(TRACK& track, TrackRenderState& state, const TrackHandOffBlock& block) {
  const uint32_t width = block.bytesPerSample;
  const uint64_t bytes = block.frames * width;
  const size_t channelCount = state.channels.size();
  state.effectBlocks.resize(channelCount);
  state.effectSources.resize(channelCount);
  for (size_t c = 0; c < channelCount; ++c) {
    void* samples = InputBlockOf(state.channels[c], width, bytes);
    if (!samples) {
      // Records not sized for this block: the effects would write past the input blocks.
      return;
    }
    state.effectBlocks[c] = ChannelBuffer{samples, bytes, SampleFormatFlag(width)};
    state.effectSources[c] = ChannelSource{samples, 0, bytes, SampleFormatFlag(width)};
  }
  for (const std::shared_ptr<EFFX>& effect : track.effects) {
    if (!effect || !RunsOnTail(*effect, width)) {
      continue;
    }
    for (const ChannelBuffer& channel : state.effectBlocks) {
      std::memset(channel.samples, 0, static_cast<size_t>(bytes));
    }
    effect->ProcessBlock(block.sampleRate, state.effectBlocks, state.effectSources,
                         std::span<void* const>(state.channelViews), 0);
    for (size_t c = 0; c < channelCount; ++c) {
      if (const auto& fifo = state.channels[c].fifo) {
        HandOffBlock(*fifo, state.effectBlocks[c].samples, static_cast<size_t>(block.frames), width);
      }
    }
  }
}

// Cross-fades channel `c` of two overlapping parts: from A (the second part's start) to Z (the
// first part's end) the first part fades out and the second fades in, linearly.
void CrossFade(const TrackContribution& first, const TrackContribution& second, size_t c,
               uint64_t start, uint64_t end, const TrackHandOffBlock& block) {
  const uint64_t bytes = block.frames * block.bytesPerSample;
  if (c >= first.channelCount || c >= second.channelCount || !first.channelBlocks ||
      !second.channelBlocks) {
    return;
  }
  std::vector<uint8_t>& out = first.channelBlocks[c];
  std::vector<uint8_t>& in = second.channelBlocks[c];
  if (out.size() != bytes || in.size() != bytes) {
    return;
  }
  const auto fade = [&](auto* fading, auto* rising) {
    const double span = static_cast<double>(end - start);
    for (uint64_t k = 0; k < block.frames; ++k) {
      if (block.position + k < start) {
        continue;
      }
      const double x = std::min(1.0, static_cast<double>(block.position + k - start) / span);
      using Sample = std::remove_reference_t<decltype(*fading)>;
      fading[k] = static_cast<Sample>(fading[k] * (1.0 - x));
      rising[k] = static_cast<Sample>(rising[k] * x);
    }
  };
  if (block.bytesPerSample == 8) {
    fade(reinterpret_cast<double*>(out.data()), reinterpret_cast<double*>(in.data()));
  } else {
    fade(reinterpret_cast<float*>(out.data()), reinterpret_cast<float*>(in.data()));
  }
}

// The last part of the track (in track order) that ended at or before `position`; the walk stops
// at the first part that has not ended.
PART* LastEndedPart(TRACK& track, uint64_t position) {
  PART* last = nullptr;
  for (const std::shared_ptr<PART>& part : track.parts) {
    if (!part || part->GetEndPosition(true, 0) > position) {
      break;
    }
    last = part.get();
  }
  return last;
}

// The instruments' ringing output for channel `c`, handed off to its FIFO.
void HandOffInstrumentTail(TRACK& track, TrackRenderState& state, REBUFFER& fifo, uint32_t c,
                           PART* last, bool instancesProcessed, const TrackHandOffBlock& block) {
  const size_t n = static_cast<size_t>(block.frames);
  InstrumentTailSource* source = block.instruments;
  std::vector<float>* partBuffer = (source && last) ? source->InstrumentBufferOf(*last) : nullptr;
  std::vector<float>& buffer = partBuffer ? *partBuffer : state.tailBuffer;
  buffer.resize(n);
  std::fill(buffer.begin(), buffer.end(), 0.0f);
  if (source && !(last && source->FadeOutSet(*last))) {
    source->CollectInstrumentOutput(track, last, buffer.data(), n, c,
                                    partBuffer ? false : instancesProcessed);
  }
  HandOffFloatBlock(fifo, buffer.data(), n, block.bytesPerSample);
}

// The level of the channel from the block it received in this device buffer, and the close of
// that block; a channel that received nothing gets a zeroed work buffer.
template <typename T>
void MeasureChannel(TRACKCHANNEL& channel, REBUFFER& fifo, uint64_t frames) {
  RebufferOpenBlock<T>& open = fifo.OpenBlock<T>();
  if (open.count.load() != 0) {
    if (open.block) {
      if (frames > 0) {
        channel.level = static_cast<float>(PeakMagnitude(open.block, static_cast<size_t>(frames)));
      }
    } else {
      channel.level = 0;
    }
    open.count.store(0);
  } else {
    channel.work.assign(static_cast<size_t>(frames) * sizeof(T), uint8_t{0});
  }
}

}  // namespace

void HandOffBlock(REBUFFER& fifo, const void* source, size_t n, uint32_t bytesPerSample) noexcept {
  if (bytesPerSample == 8) {
    HandOffSamples<double>(fifo, static_cast<const double*>(source), n);
  } else {
    HandOffSamples<float>(fifo, static_cast<const float*>(source), n);
  }
}

void HandOffFloatBlock(REBUFFER& fifo, const float* source, size_t n,
                       uint32_t bytesPerSample) noexcept {
  if (bytesPerSample == 8) {
    HandOffSamples<double>(fifo, source, n);
  } else {
    HandOffSamples<float>(fifo, source, n);
  }
}

void HandOffTrackChannels(TRACK& track, const TrackHandOffBlock& block) {
  TrackRenderState* state = track.engineState.get();
  if (!state) {
    return;
  }
  std::vector<TrackContribution>& contributions = state->contributions;
  const uint64_t bytes = block.frames * block.bytesPerSample;

  if (contributions.size() > 1) {
    for (const TrackContribution& entry : contributions) {
      if (entry.part && entry.part->fadeoff == 1) {
        entry.part->fadeoff = 2;
      }
    }
  }

  if (!block.anyPartRendered && (track.bypass & 1) == 0 && !track.IsSilenced(false, false)) {
    const bool ringsOut = std::any_of(track.effects.begin(), track.effects.end(), [](const auto& e) {
      return e && e->CheckInstance() == S_OK;
    });
    if (ringsOut) {
      RunTailEffects(track, *state, block);
    }
  }

  // The cross-fade range of two overlapping parts: A = the second part's start, Z = the first
  // part's end; only when the first asks for it and they overlap.
  bool crossFade = false;
  uint64_t fadeStart = 0;
  uint64_t fadeEnd = 0;
  if (contributions.size() == 2 && contributions[0].part && contributions[1].part &&
      contributions[0].part->acf != 0) {
    fadeStart = contributions[1].part->pos;
    fadeEnd = contributions[0].part->GetEndPosition(true, 0);
    crossFade = fadeStart < fadeEnd;
  }

  PART* lastEnded = nullptr;
  bool instancesProcessed = false;
  if (!block.midiPartRendered) {
    lastEnded = LastEndedPart(track, block.position);
    if (block.playing && track.dm != 2 && block.instruments) {
      instancesProcessed = block.instruments->RunPendingInstruments(track);
    }
  }

  for (size_t c = 0; c < state->channels.size(); ++c) {
    TRACKCHANNEL& channel = state->channels[c];
    if (!channel.fifo) {
      continue;
    }
    REBUFFER& fifo = *channel.fifo;
    if (crossFade) {
      CrossFade(contributions[0], contributions[1], c, fadeStart, fadeEnd, block);
    }
    for (const TrackContribution& entry : contributions) {
      if (entry.channelBlocks && c < entry.channelCount && entry.channelBlocks[c].size() == bytes) {
        HandOffBlock(fifo, entry.channelBlocks[c].data(), static_cast<size_t>(block.frames),
                     block.bytesPerSample);
      }
    }
    if (!block.midiPartRendered) {
      HandOffInstrumentTail(track, *state, fifo, static_cast<uint32_t>(c), lastEnded,
                            instancesProcessed, block);
    }
    if (block.bytesPerSample == 8) {
      MeasureChannel<double>(channel, fifo, block.frames);
    } else {
      MeasureChannel<float>(channel, fifo, block.frames);
    }
  }
}
