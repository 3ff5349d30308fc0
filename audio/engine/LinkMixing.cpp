// Link mixing (see LinkMixing.h for the contract).
//
// Design: one pass over the links in list order; destinations keep the accumulator counts of the
// channel-buffer map, so the first contribution of a buffer is copied and later ones take the
// non-linear sum, and link order decides nothing but rounding. A track block is resampled into a
// per-channel buffer of its own (TRACKCHANNEL::resampled), never past the end of the render block,
// and every block is checked to hold a whole device buffer before it is read.
#include "engine/LinkMixing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/AUX.h"
#include "engine/DeviceInputs.h"
#include "engine/NonLinearSum.h"
#include "engine/TrackChannels.h"
#include "fxown/AutoInputLevel.h"
#include "fxown/ResampleBuffer.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

bool IsAudioDevicePort(const LINKENDPOINT& end) noexcept {
  return end.device && end.device->kind == kLinkDeviceAudio && end.port;
}

// Points the channel's input block of the engine width at its input scratch, grown to `bytes`.
template <typename T>
T* CaptureBlock(TRACKCHANNEL& channel, ChannelInputBlock<T>& block, size_t bytes) {
  if (channel.inputScratch.size() < bytes) {
    channel.inputScratch.resize(bytes);
    block.block = reinterpret_cast<T*>(channel.inputScratch.data());
  }
  if (!block.block) block.block = reinterpret_cast<T*>(channel.inputScratch.data());
  return block.block;
}

// X brought from `from` frames to `to` frames into channel.resampled (engine width). The
// converter's output is padded with its last sample (or silence) to exactly `to` frames.
void ResampleChannel(TRACKCHANNEL& channel, const uint8_t* block, uint64_t from, uint64_t to, bool wide) {
  if (!channel.resampler) channel.resampler = CreateResampler();
  const size_t inFrames = static_cast<size_t>(from);
  const size_t outFrames = static_cast<size_t>(to);
  const size_t width = wide ? 8 : 4;
  if (channel.resampled.size() != outFrames * width) channel.resampled.resize(outFrames * width);
  const size_t work = (wide ? inFrames : 0) + outFrames;
  if (channel.resampleWork.size() < work) channel.resampleWork.resize(work);
  const float* input = reinterpret_cast<const float*>(block);
  float* output = wide ? channel.resampleWork.data() + inFrames : reinterpret_cast<float*>(channel.resampled.data());
  if (wide) {
    const auto* wideIn = reinterpret_cast<const double*>(block);
    for (size_t i = 0; i < inFrames; ++i) channel.resampleWork[i] = static_cast<float>(wideIn[i]);
    input = channel.resampleWork.data();
  }
  int produced = ResampleBuffer(static_cast<double>(from), static_cast<double>(to), input, static_cast<int>(inFrames),
                                output, static_cast<int>(outFrames), *channel.resampler);
  if (produced < 0) produced = 0;
  const float pad = produced > 0 ? output[produced - 1] : 0.0f;
  std::fill(output + produced, output + outFrames, pad);
  if (wide) {
    auto* wideOut = reinterpret_cast<double*>(channel.resampled.data());
    for (size_t i = 0; i < outFrames; ++i) wideOut[i] = output[i];
  }
}

template <typename T>
float BlockPeak(const void* block, size_t frames) noexcept {
  return static_cast<float>(PeakMagnitude(static_cast<const T*>(block), frames));
}

// The automatic clip protection of one block: appends it to the channel's history, keeps the last
// `window` samples and, when their peak reaches 0.99, lowers the track's live gain and the block.
template <typename T>
void ProtectFromClipping(TRACK& track, TRACKCHANNEL& channel, T* block, size_t frames, size_t window) {
  std::vector<float>& history = channel.clipHistory;
  if (history.capacity() < window + frames) history.reserve(window + frames);
  for (size_t i = 0; i < frames; ++i) history.push_back(static_cast<float>(block[i]));
  if (history.size() > window) history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - window));
  const float peak = PeakMagnitude(history.data(), history.size());
  if (peak < 0.99f) return;
  const float factor = 0.99f / peak;
  track.mixerStrip.gain = static_cast<float>(20.0 * std::log10(static_cast<double>(factor)) - 0.25);
  const T scale = static_cast<T>(factor);
  for (size_t i = 0; i < frames; ++i) block[i] *= scale;
}

// The bus of `scene` with the device's GUID that is active or soloed.
bool HasLiveBus(const AE& scene, const LINKDEVICE& device) noexcept {
  for (const auto& bus : scene.aux) {
    if (bus && IsEqualGUID(bus->g, device.g) && (bus->active || bus->soloed)) return true;
  }
  return false;
}

}  // namespace

void PrepareSpeedResampling(TRACK& track, uint64_t blockLength, uint64_t bufferSize, bool wide) {
  TrackRenderState* state = GetTrackRenderState(track);
  if (!state || blockLength == bufferSize || blockLength == 0 || bufferSize == 0) return;
  const size_t width = wide ? 8 : 4;
  for (TRACKCHANNEL& channel : state->channels) {
    if (!channel.resampler) channel.resampler = CreateResampler();
    PrepareResampleBuffer(static_cast<double>(blockLength), static_cast<double>(bufferSize), *channel.resampler);
    channel.resampled.resize(static_cast<size_t>(bufferSize) * width);
    const size_t work = (wide ? static_cast<size_t>(blockLength) : 0) + static_cast<size_t>(bufferSize);
    if (channel.resampleWork.size() < work) channel.resampleWork.resize(work);
  }
}

void W::MixLinks(const std::vector<LINK>& links, uint64_t blockLength, DWORD tickCount) {
  (void)tickCount;  // the side-queue stamp's clock; no side queues exist
  AudioEngineState* state = GetEngineState(*this);
  const std::shared_ptr<AE> scene = currentScene;
  if (!state || !scene) return;
  const EngineDeviceView device = EngineDevice(*this);
  if (device.bufferSize <= 0) return;
  const auto frames = static_cast<uint64_t>(device.bufferSize);
  const size_t bytes = static_cast<size_t>(frames) * device.width;
  const bool isPlaying = playing.load();
  const bool isRecording = recording.load() != 0;
  const bool offline = offlineRender.load();
  const bool peaks = PeakSkipSwitch.load() == 0;
  const float speed = scene->playingmodifier;
  const bool speedChanged = std::fabs(speed - 1.0f) >= 0.001f;
  if (state->deviceChannels.size() != static_cast<size_t>(device.inputs) + device.outputs) {
    state->deviceChannels.resize(static_cast<size_t>(device.inputs) + device.outputs);
  }
  bool trackLinkMixed = false;
  for (const LINK& link : links) {
    TrackRenderState* render = link.from.track ? GetTrackRenderState(*link.from.track) : nullptr;
    if (render && link.from.ci < render->channels.size()) render->channels[link.from.ci].resampledFresh = 0;
  }

  for (const LINK& link : links) {
    if (state->countInRemaining.load() != 0) return;

    // Links without tracks: device inputs to buses.
    if (!link.from.track && !link.to.track) {
      if (!IsAudioDevicePort(link.from) || link.from.port->output || !link.to.device ||
          link.to.device->kind != kLinkDeviceAux) {
        continue;
      }
      const std::shared_ptr<AUX> bus = FindUnmutedAux(link.to.device ? &link.to.device->g : nullptr);
      const void* input = ConvertedInput(*state, device, link.from.port->index);
      if (!bus || !input || link.to.ci >= bus->channels) continue;
      if (device.wide) {
        bus->AddInputDouble(link.to.ci, static_cast<const double*>(input), device.bufferSize, &link, 1.0f);
      } else {
        bus->AddInputFloat(link.to.ci, static_cast<const float*>(input), device.bufferSize, &link, 1.0f);
      }
      continue;
    }

    const bool fromTrack = link.from.track != nullptr;
    TRACK* track = fromTrack ? link.from.track.get() : link.to.track.get();
    const uint64_t ch = fromTrack ? link.from.ci : link.to.ci;
    if (fromTrack && !link.to.device) continue;
    const std::shared_ptr<AUX> bus = FindUnmutedAux(link.to.device ? &link.to.device->g : nullptr);
    TrackRenderState* render = GetTrackRenderState(*track);

    if (!fromTrack) {
      // To a track: only from the audio device (or from no device at all).
      if (link.from.device && link.from.device->kind != kLinkDeviceAudio) continue;
      trackLinkMixed = true;
      if (!render || ch >= render->channels.size() || !link.from.port) continue;
      TRACKCHANNEL& channel = render->channels[ch];
      const uint64_t input = link.from.port->index;
      const void* converted = ConvertedInput(*state, device, input);
      const bool silenced = track->IsSilenced(false, false);
      if (isRecording && track->armed && converted) {
        const void* source = silenced ? static_cast<const void*>(state->mixScratch.data()) : converted;
        if (state->mixScratch.size() * sizeof(float) >= bytes || !silenced) {
          if (device.wide) {
            double* block = CaptureBlock(channel, channel.input64, bytes);
            AccumulateSamples(block, channel.input64.count, static_cast<const double*>(source), frames, 1.0f, 0, false,
                              false);
          } else {
            float* block = CaptureBlock(channel, channel.input32, bytes);
            AccumulateSamples(block, channel.input32.count, static_cast<const float*>(source), frames, 1.0f, 0, false,
                              false);
          }
        }
      }
      if ((isRecording || !isPlaying) && track->armed) {
        if (channel.render.size() != bytes) channel.render.resize(bytes);
        std::memset(channel.render.data(), 0, bytes);
        if (converted && !silenced) std::memcpy(channel.render.data(), converted, bytes);
        if (converted && !device.wide && !isPlaying && track->autoInputLevel) {
          const float factor = AutoInputLevel(static_cast<const float*>(converted), static_cast<size_t>(frames));
          track->mixerStrip.gain = static_cast<float>(20.0 * std::log10(static_cast<double>(factor)));
        }
        if (converted && peaks) {
          track->level = device.wide ? BlockPeak<double>(converted, static_cast<size_t>(frames))
                                     : BlockPeak<float>(converted, static_cast<size_t>(frames));
        }
      }
      continue;
    }

    // From a track.
    if (link.to.device->kind != kLinkDeviceAudio && !bus) continue;
    trackLinkMixed = true;
    if (!render || ch >= render->channels.size()) continue;
    if (track->IsSilenced(false, false)) continue;
    TRACKCHANNEL& channel = render->channels[ch];
    float trackGain = track->mixerStrip.fader;
    if (link.to.port && link.to.port->index < track->outputGains.size()) {
      trackGain *= track->outputGains[link.to.port->index];
    }
    trackGain = std::clamp(trackGain, 0.0f, 1.0f);
    if (isRecording && track->armed && !TrackHasActivePluginEffect(*track)) continue;

    void* block = channel.render.data();
    if (speedChanged && blockLength != frames && blockLength > 0 && channel.render.size() == blockLength * device.width) {
      if (!channel.resampledFresh) {
        ResampleChannel(channel, channel.render.data(), blockLength, frames, device.wide);
        channel.resampledFresh = 1;
      }
      block = channel.resampled.data();
    } else if (channel.render.size() < bytes) {
      continue;  // empty, or shorter than a device buffer
    }

    if (track->clipProtection > 0) {
      const auto window = static_cast<size_t>(track->clipProtection);
      if (device.wide) {
        ProtectFromClipping(*track, channel, static_cast<double*>(block), static_cast<size_t>(frames), window);
      } else {
        ProtectFromClipping(*track, channel, static_cast<float*>(block), static_cast<size_t>(frames), window);
      }
    }

    if ((peaks && (!track->armed || (isPlaying && !isRecording))) || offline) {
      const float peak = device.wide ? BlockPeak<double>(block, static_cast<size_t>(frames))
                                     : BlockPeak<float>(block, static_cast<size_t>(frames));
      track->level = std::max(track->level, peak) * track->mixerStrip.fader;
      if (offline) track->renderMaxLevel = std::max(track->renderMaxLevel, track->level);
    }

    if (bus) {
      float gain = track->mixerStrip.fader;
      if ((isPlaying || track->dm == 2 || offline) && link.to.ci < track->sendGains.size()) {
        gain *= track->sendGains[link.to.ci];
      }
      gain = std::clamp(gain, 0.0f, 1.0f);
      if (device.wide) {
        bus->AddInputDouble(link.to.ci, static_cast<const double*>(block), device.bufferSize, &link, gain);
      } else {
        bus->AddInputFloat(link.to.ci, static_cast<const float*>(block), device.bufferSize, &link, gain);
      }
      continue;
    }

    if (!link.to.port) continue;
    const uint64_t output = link.to.port->index;
    if (!((isRecording || !(isPlaying || offline)) && track->armed)) {
      const bool viaBus = std::any_of(links.begin(), links.end(), [&](const LINK& other) {
        return other.from.track.get() == track && other.from.ci == ch && other.to.device &&
               other.to.device->kind == kLinkDeviceAux && HasLiveBus(*scene, *other.to.device);
      });
      if (viaBus) continue;
    }
    if (output >= device.outputs) continue;
    const float gain = trackGain * std::clamp(link.wet, 0.0f, 1.0f);
    AddToDeviceOutput(*state, device, output, block, gain);
    state->deviceChannels[device.inputs + output].inUse = 1;
  }

  // Device outputs to buses, once any track-bound link was mixed.
  if (!trackLinkMixed) return;
  for (const LINK& link : links) {
    if (link.from.track || link.to.track || !IsAudioDevicePort(link.from) || !link.from.port->output) continue;
    if (!link.to.device || link.to.device->kind != kLinkDeviceAux) continue;
    const std::shared_ptr<AUX> bus = FindUnmutedAux(link.to.device ? &link.to.device->g : nullptr);
    if (!bus || link.to.ci >= bus->channels) continue;
    const uint64_t k = device.inputs + link.from.port->index;
    if (k >= static_cast<uint64_t>(device.inputs) + device.outputs) continue;
    const auto found = state->channelBuffers.find(static_cast<int32_t>(k));
    if (found == state->channelBuffers.end() || found->second.b.size() < bytes) continue;
    if (device.wide) {
      bus->AddInputDouble(link.to.ci, found->second.Input64(), device.bufferSize, &link, 1.0f);
    } else {
      bus->AddInputFloat(link.to.ci, found->second.Input32(), device.bufferSize, &link, 1.0f);
    }
  }
}
