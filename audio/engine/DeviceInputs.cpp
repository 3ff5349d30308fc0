// Device inputs, track channel FIFOs and monitoring (see DeviceInputs.h for the contract).
//
// Design: the converted input blocks live in the channel-buffer map (vector b of keys 0 to
// inputs - 1) and are shared by every user of an input, so each input is converted at most once
// per buffer and every gain that applies to it is applied once to the shared block. Output
// destinations are the map's entries inputs + c, reached through their accumulators, so that the
// first contribution of a buffer is copied and later ones take the non-linear sum.
#include "engine/DeviceInputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/LinkOperations.h"
#include "engine/NonLinearSum.h"
#include "engine/TrackChannels.h"
#include "hosting/VSTEFF.h"
#include "hosting/VV.h"
#include "mixer/DbToGain.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

constexpr int32_t kAsioInt16 = 16;
constexpr int32_t kAsioInt24 = 17;
constexpr int32_t kAsioInt32 = 18;
constexpr int32_t kAsioFloat32 = 19;

bool IsAudioDevicePort(const LINKENDPOINT& end) noexcept {
  return end.device && end.device->kind == kLinkDeviceAudio && end.port;
}

bool CountInRunning(const AudioEngineState& state) noexcept { return state.countInRemaining.load() != 0; }

// The records of `track`, or null when it has none yet.
std::vector<TRACKCHANNEL>* ChannelsOf(TRACK& track) noexcept {
  TrackRenderState* state = GetTrackRenderState(track);
  return state ? &state->channels : nullptr;
}

// Converts `frames` samples of the driver's block `source` of ASIO type `type` into `out` (float or
// double). False when the type is not one of the four the engine reads.
template <typename T>
bool ConvertInputBlock(const void* source, int32_t type, size_t frames, T* out) noexcept {
  switch (type) {
    case kAsioInt32: {
      const auto* in = static_cast<const int32_t*>(source);
      for (size_t i = 0; i < frames; ++i) {
        if constexpr (sizeof(T) == 8) {
          out[i] = static_cast<double>(in[i]) / 2147483647.0;
        } else {
          out[i] = static_cast<float>(in[i]) * (1.0f / 2147483648.0f);
        }
      }
      return true;
    }
    case kAsioInt24: {
      const auto* in = static_cast<const uint8_t*>(source);
      for (size_t i = 0; i < frames; ++i) {
        const uint32_t bits = (static_cast<uint32_t>(in[3 * i]) << 8) | (static_cast<uint32_t>(in[3 * i + 1]) << 16) |
                              (static_cast<uint32_t>(in[3 * i + 2]) << 24);
        const auto value = static_cast<int32_t>(bits);
        out[i] = static_cast<T>(static_cast<double>(value) / 2147483648.0);
      }
      return true;
    }
    case kAsioInt16:
      ConvertInt16Samples(static_cast<const int16_t*>(source), frames, out);
      return true;
    case kAsioFloat32: {
      const auto* in = static_cast<const float*>(source);
      if constexpr (sizeof(T) == 4) {
        std::memcpy(out, in, frames * sizeof(float));
      } else {
        for (size_t i = 0; i < frames; ++i) out[i] = in[i];
      }
      return true;
    }
    default:
      return false;
  }
}

template <typename T>
void ScaleSamples(T* samples, size_t n, float gain) noexcept {
  const T g = static_cast<T>(gain);
  for (size_t i = 0; i < n; ++i) samples[i] *= g;
}

// Sizes `block` to `bytes` zeroed bytes (allocates only when it grows).
void ZeroBlock(std::vector<uint8_t>& block, size_t bytes) {
  if (block.size() != bytes) block.resize(bytes);
  std::memset(block.data(), 0, bytes);
}

}  // namespace

void ConvertInt16Samples(const int16_t* samples, size_t count, float* out) noexcept {
  if (!samples || !out) return;
  for (size_t i = 0; i < count; ++i) out[i] = (static_cast<float>(samples[i]) + 0.5f) * 3.051804e-5f;
}

void ConvertInt16Samples(const int16_t* samples, size_t count, double* out) noexcept {
  if (!samples || !out) return;
  for (size_t i = 0; i < count; ++i) out[i] = (static_cast<double>(samples[i]) + 0.5) * 3.051804e-5;
}

bool TrackHasActivePluginEffect(const TRACK& track) noexcept {
  for (const auto& effect : track.effects) {
    const auto* hosted = dynamic_cast<const VSTEFF*>(effect.get());
    if (hosted && hosted->instance && hosted->instance->host && hosted->instance->hold.load() == 0) return true;
  }
  return false;
}

const void* ConvertedInput(AudioEngineState& state, const EngineDeviceView& device, uint64_t input) noexcept {
  if (input >= device.inputs) return nullptr;
  const auto found = state.channelBuffers.find(static_cast<int32_t>(input));
  if (found == state.channelBuffers.end()) return nullptr;
  const size_t bytes = static_cast<size_t>(device.bufferSize) * device.width;
  if (found->second.b.size() < bytes) return nullptr;
  return found->second.b.data();
}

bool AddToDeviceOutput(AudioEngineState& state, const EngineDeviceView& device, uint64_t output,
                       const void* samples, float gain) noexcept {
  if (output >= device.outputs || device.bufferSize <= 0) return false;
  const auto found = state.channelBuffers.find(static_cast<int32_t>(device.inputs + output));
  if (found == state.channelBuffers.end()) return false;
  EngineChannelBuffer& entry = found->second;
  const auto frames = static_cast<uint64_t>(device.bufferSize);
  if (entry.a.size() < frames * device.width) return false;
  if (device.wide) {
    if (entry.acc64.buffer != reinterpret_cast<double*>(entry.a.data())) return false;
    entry.acc64.Add(static_cast<const double*>(samples), frames, gain, 0, false, false);
  } else {
    if (entry.acc32.buffer != reinterpret_cast<float*>(entry.a.data())) return false;
    entry.acc32.Add(static_cast<const float*>(samples), frames, gain, 0, false, false);
  }
  return true;
}

void W::FetchLinkedInputs(const std::vector<LINK>& links, bool mark, int32_t index, int32_t* inputUsed) {
  AudioEngineState* state = GetEngineState(*this);
  if (!state) return;
  const EngineDeviceView device = EngineDevice(*this);
  try {
    const size_t records = static_cast<size_t>(device.inputs) + device.outputs;
    if (state->deviceChannels.size() != records) state->deviceChannels.resize(records);
    const auto frames = static_cast<size_t>(std::max(device.bufferSize, 0));
    for (DeviceChannelRecord& record : state->deviceChannels) {
      if (record.copy32.size() != frames) record.copy32.resize(frames);
      if (record.copy64.size() != frames) record.copy64.resize(frames);
    }
    for (const LINK& link : links) {
      if (!IsAudioDevicePort(link.from)) continue;
      const uint64_t input = link.from.port->index;
      if (input >= state->bufferInfos.size() || input >= device.inputs) continue;
      const bool fetched = input < state->inputFetched.size() && state->inputFetched[input] != 0;
      if (mark && fetched) continue;
      FetchInput(static_cast<uint32_t>(input), mark, index, inputUsed, &links);
    }
    // No external-audio effects and no network input exist in this program: nothing takes the
    // place of a device input.
  } catch (...) {
    if (EngineRethrowSwitch.load() == 1) throw;
  }
  if (device.wide) {
    state->inputFeed64.count = 0;
  } else {
    state->inputFeed32.count = 0;
  }
}

void W::FetchInput(uint32_t input, bool mark, int32_t index, int32_t* inputUsed, const std::vector<LINK>* links) {
  AudioEngineState* state = GetEngineState(*this);
  if (!state || input >= state->bufferInfos.size()) return;
  const void* source = state->bufferInfos[input].buffers[index & 1];
  if (!source) return;
  const EngineDeviceView device = EngineDevice(*this);
  if (device.bufferSize <= 0) return;
  const auto frames = static_cast<size_t>(device.bufferSize);
  DeviceChannelRecord* record = input < state->deviceChannels.size() ? &state->deviceChannels[input] : nullptr;
  if (record) record->inUse = 1;

  const auto found = state->channelBuffers.find(static_cast<int32_t>(input));
  if (found == state->channelBuffers.end() || found->second.b.size() < frames * device.width) return;
  void* block = found->second.b.data();
  const int32_t type = record ? record->sampleType : kAsioInt32;
  if (device.wide) {
    ConvertInputBlock(source, type, frames, static_cast<double*>(block));
  } else {
    ConvertInputBlock(source, type, frames, static_cast<float*>(block));
  }

  if (mark && input < state->inputFetched.size()) state->inputFetched[input] = 1;
  if (inputUsed) *inputUsed = 1;

  float gain = 1.0f;
  if (record && record->inputGainDb != 0.0f) gain *= DbToGain(record->inputGainDb);
  const std::shared_ptr<AE> scene = currentScene;
  if (scene && scene->masterStrips[1].gain != 0.0f) gain *= DbToGain(scene->masterStrips[1].gain);
  if (links && scene) {
    for (const auto& track : scene->tracks) {
      if (!track || track->mixerStrip.gain == 0.0f) continue;
      const bool fed = std::any_of(links->begin(), links->end(), [&](const LINK& link) {
        return link.to.track == track && IsAudioDevicePort(link.from) && link.from.port->index == input;
      });
      if (fed) gain *= DbToGain(track->mixerStrip.gain);
    }
  }
  if (gain >= 1.01f || gain <= 0.98f) {
    if (device.wide) {
      ScaleSamples(static_cast<double*>(block), frames, gain);
    } else {
      ScaleSamples(static_cast<float*>(block), frames, gain);
    }
  }

  if (record && PeakSkipSwitch.load() == 0) {
    record->level = device.wide ? static_cast<float>(PeakMagnitude(static_cast<const double*>(block), frames))
                                : PeakMagnitude(static_cast<const float*>(block), frames);
  }

  if (state->visualiserVisible) {
    if (device.wide) {
      state->inputFeed64.Add(static_cast<const double*>(block), frames, 1.0f, 0, false, false);
    } else {
      state->inputFeed32.Add(static_cast<const float*>(block), frames, 1.0f, 0, false, false);
    }
  }
}

void W::SizeLinkedTrackChannels(const std::vector<LINK>& links) {
  AudioEngineState* state = GetEngineState(*this);
  if (!state) return;
  for (const LINK& link : links) {
    if (CountInRunning(*state)) return;
    TRACK* track = link.from.track.get();
    if (!track) continue;
    const uint64_t count = track->GetChannelCount(true);
    std::vector<TRACKCHANNEL>* channels = ChannelsOf(*track);
    if (!channels || channels->size() != count) {
      ResizeTrackBuffers(*track, TrackBlockLength(*this));
      channels = ChannelsOf(*track);
    }
    if (channels && link.from.ci < channels->size()) (*channels)[link.from.ci].inputRead = 0;
  }
}

bool W::ReadTrackInput(uint64_t blockLength, TRACK& track, uint64_t channel) {
  std::vector<TRACKCHANNEL>* channels = ChannelsOf(track);
  if (!channels || channel >= channels->size()) return false;
  TRACKCHANNEL& record = (*channels)[channel];
  if (record.inputRead) return false;
  const EngineDeviceView device = EngineDevice(*this);
  const auto samples = static_cast<size_t>(blockLength);
  const size_t bytes = samples * device.width;
  ZeroBlock(record.render, bytes);
  if (track.IsSilenced(false, false)) return false;
  if (recording.load() != 0 && track.armed && !TrackHasActivePluginEffect(track)) return false;
  if (!record.fifo) return false;
  const size_t taken = record.fifo->Read(record.render.data(), bytes, 0, 0);
  float gain = 1.0f;
  if (channel < track.inputGains.size()) gain = std::min(track.inputGains[channel], 1.0f);
  if (gain > 1.01f || gain < 0.99f) {
    if (device.wide) {
      ScaleSamples(reinterpret_cast<double*>(record.render.data()), samples, gain);
    } else {
      ScaleSamples(reinterpret_cast<float*>(record.render.data()), samples, gain);
    }
  }
  if (taken > 0) record.inputRead = 1;
  return true;
}

void W::MonitorArmedTracks(const std::vector<LINK>& links) {
  AudioEngineState* state = GetEngineState(*this);
  const std::shared_ptr<AE> scene = currentScene;
  if (!state || !scene) return;
  const EngineDeviceView device = EngineDevice(*this);
  if (device.bufferSize <= 0) return;
  const auto frames = static_cast<uint64_t>(device.bufferSize);
  const size_t bytes = static_cast<size_t>(frames) * device.width;
  const int32_t format = device.wide ? 1 : 0;
  for (const auto& track : scene->tracks) {
    if (!track || !track->armed || track->dm == 0) continue;
    TrackRenderState* render = GetTrackRenderState(*track);
    if (!render) continue;
    std::vector<TRACKCHANNEL>& channels = render->channels;
    for (TRACKCHANNEL& channel : channels) ZeroBlock(channel.monitorBlock, bytes);
    // The blocks start as silence, and the non-linear sum with 0 gives the incoming sample bit for
    // bit, so every contribution is summed: the first one lands as a copy would.
    const float gain = track->IsSilenced(false, false) ? 0.0f : 1.0f;
    for (const LINK& link : links) {
      if (link.to.track != track || !IsAudioDevicePort(link.from)) continue;
      const uint64_t c = link.to.ci;
      if (c >= channels.size()) continue;
      const void* input = ConvertedInput(*state, device, link.from.port->index);
      if (!input) continue;
      int32_t count = 1;
      if (device.wide) {
        AccumulateSamples(reinterpret_cast<double*>(channels[c].monitorBlock.data()), count,
                          static_cast<const double*>(input), frames, gain, 0, false, false);
      } else {
        AccumulateSamples(reinterpret_cast<float*>(channels[c].monitorBlock.data()), count,
                          static_cast<const float*>(input), frames, gain, 0, false, false);
      }
    }
    if (!track->effects.empty() && track->dm == 2) {
      const size_t n = channels.size();
      if (render->effectBlocks.size() != n) render->effectBlocks.resize(n);
      if (render->effectSources.size() != n) render->effectSources.resize(n);
      if (render->channelViews.size() != n) render->channelViews.resize(n);
      for (size_t c = 0; c < n; ++c) {
        void* data = channels[c].monitorBlock.data();
        render->effectBlocks[c] = ChannelBuffer{data, bytes, format};
        render->effectSources[c] = ChannelSource{data, 0, bytes, format};
        render->channelViews[c] = data;
      }
      const uint32_t rate = device.sampleRate;
      for (const auto& effect : track->effects) {
        if (!effect || !effect->AcceptsType(0) || effect->bypass || (track->bypass & 1)) continue;
        effect->processed = 1;
        effect->ProcessBlock(rate, render->effectBlocks, render->effectSources, render->channelViews, 0);
      }
    }
    for (size_t c = 0; c < channels.size(); ++c) {
      // No stream outputs exist in this program: the block goes to the device outputs only.
      for (const LINK& link : links) {
        if (link.from.track != track || !IsAudioDevicePort(link.to) || link.from.ci != c) continue;
        const uint64_t port = link.to.port->index;
        float gain = track->mixerStrip.fader;
        if (port < track->outputGains.size()) gain *= track->outputGains[port];
        gain = std::clamp(gain, 0.0f, 1.0f);
        AddToDeviceOutput(*state, device, port, channels[c].monitorBlock.data(), gain);
      }
    }
  }
}

void W::FeedRecordingQueues(const std::vector<LINK>& links) {
  AudioEngineState* state = GetEngineState(*this);
  if (!state || !playing.load() || recording.load() == 0) return;
  const EngineDeviceView device = EngineDevice(*this);
  if (device.bufferSize <= 0) return;
  const size_t bytes = static_cast<size_t>(device.bufferSize) * device.width;
  for (const LINK& link : links) {
    if (CountInRunning(*state)) return;
    TRACK* track = link.to.track.get();
    if (!track || !track->armed) continue;
    std::vector<TRACKCHANNEL>* channels = ChannelsOf(*track);
    if (!channels || link.to.ci >= channels->size()) continue;
    TRACKCHANNEL& channel = (*channels)[link.to.ci];
    void* block = device.wide ? static_cast<void*>(channel.input64.block) : static_cast<void*>(channel.input32.block);
    int32_t& count = device.wide ? channel.input64.count : channel.input32.count;
    if (count == 0 || !block) continue;
    count = 0;
    if (channel.inputScratch.size() < bytes || block != channel.inputScratch.data()) continue;
    if (channel.fifo) channel.fifo->Append(static_cast<const float*>(block), bytes, nullptr, 1.0f);
    std::memset(block, 0, bytes);
    count = 0;
  }
}
