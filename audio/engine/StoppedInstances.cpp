// Plug-in instances while stopped (see StoppedInstances.h for the contract).
//
// Design: the instance's blocks have the instance's own width (VV::sampleBits); every copy and sum
// converts to the engine width sample by sample, so a 32-bit instrument feeds a 64-bit engine
// without a scratch block. A monitoring host track's chain runs once per buffer over fresh copies
// of the instance's outputs, and every device output then takes its processed channel.
#include "engine/StoppedInstances.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/AUX.h"
#include "engine/DeviceInputs.h"
#include "engine/EngineState.h"
#include "engine/NonLinearSum.h"
#include "engine/PluginProcessing.h"
#include "engine/TrackChannels.h"
#include "hosting/VSTEFF.h"
#include "hosting/VV.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

constexpr int32_t kLeftToMonitoring = static_cast<int32_t>(0x8000000A);

// True when `effect` is a hosted plug-in effect that hosts `instance` (the same instance, or the
// same host object).
bool Hosts(const EFFX* effect, const VV& instance) noexcept {
  const auto* hosted = dynamic_cast<const VSTEFF*>(effect);
  if (!hosted || !hosted->instance) return false;
  return hosted->instance.get() == &instance || (instance.host && hosted->instance->host == instance.host);
}

bool ChainHosts(const std::vector<std::shared_ptr<EFFX>>& chain, const VV& instance) noexcept {
  return std::any_of(chain.begin(), chain.end(), [&](const auto& e) { return e && Hosts(e.get(), instance); });
}

// Output `index` of the instance (its own width), or null.
const void* InstanceOutput(const VV& instance, uint64_t index) noexcept {
  if (instance.outOfProcess || !instance.outputs || index >= static_cast<uint64_t>(std::max(instance.audioOutputs, 0))) {
    return nullptr;
  }
  return instance.outputs[index];
}

// The accumulator rule with a source of another width: the first contribution at unity gain is
// copied (widened or narrowed), every other one is summed with the non-linear sum.
template <typename T, typename S>
void AccumulateConverted(T* target, int32_t& count, const S* source, size_t n, float gain) noexcept {
  if (!target || !source || n == 0) return;
  if (count == 0 && IsUnityGain(gain)) {
    for (size_t i = 0; i < n; ++i) target[i] = static_cast<T>(source[i]);
  } else {
    const T g = static_cast<T>(gain);
    for (size_t i = 0; i < n; ++i) target[i] = NonLinearSum(target[i], g * static_cast<T>(source[i]));
  }
  ++count;
}

// Adds an instance block (64-bit when `wideSource`) into device output `output`.
void AddBlockToOutput(AudioEngineState& state, const EngineDeviceView& device, uint64_t output, const void* block,
                      bool wideSource) noexcept {
  if (output >= device.outputs) return;
  const auto found = state.channelBuffers.find(static_cast<int32_t>(device.inputs + output));
  if (found == state.channelBuffers.end()) return;
  EngineChannelBuffer& entry = found->second;
  const auto n = static_cast<size_t>(device.bufferSize);
  if (entry.a.size() < n * device.width) return;
  if (device.wide) {
    auto* target = reinterpret_cast<double*>(entry.a.data());
    if (wideSource) {
      AccumulateConverted(target, entry.acc64.count, static_cast<const double*>(block), n, 1.0f);
    } else {
      AccumulateConverted(target, entry.acc64.count, static_cast<const float*>(block), n, 1.0f);
    }
  } else {
    auto* target = reinterpret_cast<float*>(entry.a.data());
    if (wideSource) {
      AccumulateConverted(target, entry.acc32.count, static_cast<const double*>(block), n, 1.0f);
    } else {
      AccumulateConverted(target, entry.acc32.count, static_cast<const float*>(block), n, 1.0f);
    }
  }
}

// Writes `n` samples of `source` (64-bit when `wideSource`, null = silence) times `gain` into the
// engine-width `target` (plain copy at unity gain).
void WriteConverted(uint8_t* target, bool wideTarget, const void* source, bool wideSource, size_t n, float gain) noexcept {
  if (!source) {
    std::memset(target, 0, n * (wideTarget ? 8 : 4));
    return;
  }
  const float g = IsUnityGain(gain) ? 1.0f : gain;
  for (size_t i = 0; i < n; ++i) {
    const double value = wideSource ? static_cast<const double*>(source)[i] : static_cast<const float*>(source)[i];
    if (wideTarget) {
      reinterpret_cast<double*>(target)[i] = value * g;
    } else {
      reinterpret_cast<float*>(target)[i] = static_cast<float>(value * g);
    }
  }
}

}  // namespace

float PanGain(float gain, float pan, uint64_t channel) noexcept {
  if (std::fabs(pan) < 0.001f) return gain;
  if (pan < 0 && channel == 1) return gain * (1.0f + pan);
  if (pan > 0 && channel == 0) return gain * (1.0f - pan);
  return gain;
}

std::shared_ptr<VV> W::FindPluginInstance(const LINKDEVICE* device) {
  if (!device) return nullptr;
  // A plug-in's routing device carries the instance's GUID with its third group 0.
  for (const auto& instance : vsts) {
    if (instance && IsEqualGUID(W::WithThirdGroup(instance->g, 0), device->g)) return instance;
  }
  return nullptr;
}

void W::CopyInstanceOutput(VV& instance, const LINK* link, float gain, float pan, TRACK& track, uint64_t channel) {
  uint64_t index = 0;
  if (link && link->from.port) {
    index = link->from.port->index;
  } else if (channel < static_cast<uint64_t>(std::max(instance.audioOutputs, 0))) {
    index = channel;
  }
  const void* source = InstanceOutput(instance, index);
  if (!source) return;
  TrackRenderState* render = GetTrackRenderState(track);
  if (!render || channel >= render->channels.size()) return;
  const EngineDeviceView device = EngineDevice(*this);
  if (device.bufferSize <= 0) return;
  const auto n = static_cast<size_t>(device.bufferSize);
  std::vector<uint8_t>& block = render->channels[channel].work;
  if (block.size() != n * device.width) block.resize(n * device.width);
  WriteConverted(block.data(), device.wide, source, instance.sampleBits == 64, n, PanGain(gain, pan, channel));
}

int32_t W::ProcessStoppedInstance(const std::vector<LINK>& links, std::shared_ptr<VV> instance, const LINK* link,
                                  bool stopped) {
  (void)link;
  (void)stopped;
  if (!instance) return 0;
  VV& vv = *instance;
  AudioEngineState* state = GetEngineState(*this);
  const std::shared_ptr<AE> scene = currentScene;
  if (!state || !scene) return 0;

  // Monitoring takes precedence.
  int decision = 0;  // 0 undecided, 1 left to monitoring, 2 not left
  for (const auto& track : scene->tracks) {
    if (decision == 2) break;
    if (!track || !track->armed || track->dm != 2) continue;
    for (const auto& effect : track->effects) {
      if (!dynamic_cast<const VSTEFF*>(effect.get())) continue;
      if (decision == 0 && Hosts(effect.get(), vv) && effect->AcceptsType(0)) decision = 1;
      if (effect->AcceptsType(1)) {
        decision = 2;
        break;
      }
    }
  }
  if (decision == 1) return kLeftToMonitoring;

  if (!vv.host || vv.audioOutputs <= 0 || vv.outOfProcess || !vv.outputs) return 0;
  if (vv.hold.load() == 0 && vv.processed.exchange(1) == 0) ProcessPluginWithTransport(this, vv.host.get(), vv);

  const EngineDeviceView device = EngineDevice(*this);
  if (device.bufferSize <= 0) return 0;
  const auto n = static_cast<size_t>(device.bufferSize);
  const bool wideSource = vv.sampleBits == 64;
  const bool isPlaying = playing.load();

  TRACK* host = nullptr;
  for (const auto& track : scene->tracks) {
    if (track && track->dm == 2 && ChainHosts(track->effects, vv)) {
      host = track.get();
      break;
    }
  }
  if (host && host->effects.size() < 2) host = nullptr;
  TrackRenderState* hostRender = host ? GetTrackRenderState(*host) : nullptr;
  if (host && !hostRender) host = nullptr;
  bool hostProcessed = false;

  const size_t records = static_cast<size_t>(device.inputs) + device.outputs;
  if (state->deviceChannels.size() != records) state->deviceChannels.resize(records);
  for (uint64_t h = 0; h < device.outputs; ++h) {
    bool handled = false;
    for (const LINK& route : links) {
      TRACK* track = route.from.track.get();
      if (!track || !route.to.device || route.to.device->kind != kLinkDeviceAudio || !route.to.port) continue;
      bool hosted = ChainHosts(track->effects, vv);
      if (!hosted && !isPlaying) {
        hosted = std::any_of(track->parts.begin(), track->parts.end(),
                             [&](const auto& part) { return part && ChainHosts(part->effects, vv); });
      }
      if (hosted && route.to.port->index == h) {
        CopyInstanceOutput(vv, &route, 1.0f, 0.0f, *track, h);
        handled = true;
      }
    }
    if (!(h < 2 || handled) || state->afterStopTail.load() != 0) continue;

    if (!host || isPlaying) {
      AddBlockToOutput(*state, device, h, InstanceOutput(vv, h), wideSource);
    } else {
      std::vector<TRACKCHANNEL>& channels = hostRender->channels;
      if (!hostProcessed) {
        // Once per buffer: fresh copies of the instance's outputs through the rest of the chain.
        hostProcessed = true;
        const size_t count = channels.size();
        const size_t bytes = n * device.width;
        if (hostRender->effectBlocks.size() != count) hostRender->effectBlocks.resize(count);
        if (hostRender->effectSources.size() != count) hostRender->effectSources.resize(count);
        if (hostRender->channelViews.size() != count) hostRender->channelViews.resize(count);
        const int32_t format = device.wide ? 1 : 0;
        for (size_t i = 0; i < count; ++i) {
          std::vector<uint8_t>& block = channels[i].work;
          if (block.size() != bytes) block.resize(bytes);
          WriteConverted(block.data(), device.wide, InstanceOutput(vv, i), wideSource, n, 1.0f);
          hostRender->effectBlocks[i] = ChannelBuffer{block.data(), bytes, format};
          hostRender->effectSources[i] = ChannelSource{block.data(), 0, bytes, format};
          hostRender->channelViews[i] = block.data();
        }
        for (const auto& effect : host->effects) {
          if (!effect || effect->bypass || Hosts(effect.get(), vv)) continue;
          if ((host->bypass & 1) && effect->AcceptsType(0)) continue;
          if ((host->bypass & 2) && effect->AcceptsType(1)) continue;
          effect->processed = 1;
          effect->ProcessBlock(device.sampleRate, hostRender->effectBlocks, hostRender->effectSources,
                               hostRender->channelViews, 0);
        }
      }
      if (h < channels.size() && channels[h].work.size() >= n * device.width) {
        AddBlockToOutput(*state, device, h, channels[h].work.data(), device.wide);
      }
    }
    state->deviceChannels[device.inputs + h].inUse = 1;
  }
  return 0;
}
