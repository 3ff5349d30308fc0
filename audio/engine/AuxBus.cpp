// The aux bus's audio operations and the buses' stages of the buffer mix (see AUX.h, AuxBus.h).
//
// Sample width: every bus block is 32-bit float, in both engine widths. AddInputDouble narrows the
// 64-bit engine's blocks on the way in; SendOutputs widens a channel into the bus's scratch when
// the destination holds doubles (device outputs and track input blocks of the 64-bit engine), and
// compares block sizes in samples, not bytes, so that the 64-bit engine's outputs take the bus.
// The latency FIFOs hold the bus's float samples, so the delay in bytes is latency x 4.
//
// Real time: the per-channel lists, the mix blocks, the descriptor lists, the scratch and the
// latency FIFOs keep their capacity from buffer to buffer; they allocate only while they grow
// (first buffers, a larger device buffer or latency). No lock is held apart from a latency FIFO's
// own mutex for the few copies of one channel.
#include "engine/AuxBus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "engine/EngineState.h"
#include "engine/TrackChannels.h"
#include "fxfilters/REBUFFER.h"
#include "mixer/LINKDEVICE.h"
#include "mixer/PAN.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

constexpr uint32_t kSendDevices = 0x2;
constexpr uint32_t kSendTracks = 0x4;
constexpr uint32_t kSendBuses = 0x200;
constexpr uint32_t kSendStreams = 0x400;

bool IsThisBus(const LINKENDPOINT& end, const GUID& g) noexcept {
  return end.device && end.device->kind == kLinkDeviceAux && IsEqualGUID(end.device->g, g);
}

float Clamp01(float value) noexcept {
  if (!(value > 0.0f)) {
    return 0.0f;
  }
  return value < 1.0f ? value : 1.0f;
}

// The output pan's level at `index`, or 1 when the bus has no pan or the pan no such entry.
float PanLevel(const AUX& bus, uint64_t index) noexcept {
  if (bus.outputPan && index < bus.outputPan->levels.size()) {
    return bus.outputPan->levels[static_cast<size_t>(index)].x;
  }
  return 1.0f;
}

// The application object the bus works for: its owner, else the process's main object.
W* BusApplication(const AUX& bus) {
  if (bus.owner) {
    return bus.owner;
  }
  return W::GetMain(false).get();
}

// The add-input operations for float (M = float) and double (M = double) samples: the multiplier is
// formed and applied in M, while the block holds the bus's float samples.
template <typename M, typename T>
void AppendInput(AUX& bus, uint64_t channel, const T* samples, int32_t count, const LINK* link,
                 float gain) {
  if (count < 0) {
    return;
  }
  if (bus.busChannels.size() <= channel) {
    bus.busChannels.resize(static_cast<size_t>(channel) + 1);
  }
  if (bus.channels < bus.busChannels.size()) {
    bus.channels = static_cast<uint32_t>(bus.busChannels.size());
  }
  AuxChannel& record = bus.busChannels[static_cast<size_t>(channel)];
  if (record.inputs.size() <= record.inputCount) {
    record.inputs.resize(static_cast<size_t>(record.inputCount) + 1);
  }
  std::vector<uint8_t>& input = record.inputs[static_cast<size_t>(record.inputCount)];
  ++record.inputCount;
  const size_t n = static_cast<size_t>(count);
  input.resize(n * sizeof(float));
  float* target = reinterpret_cast<float*>(input.data());
  const M multiplier = static_cast<M>(link ? link->wet : 1.0f) * static_cast<M>(gain);
  const bool scale = std::fabs(static_cast<float>(multiplier) - 1.0f) >= 0.001f && n > 0;
  if (!samples) {
    std::fill(target, target + n, 0.0f);
  } else if (scale) {
    for (size_t i = 0; i < n; ++i) {
      target[i] = static_cast<float>(static_cast<M>(samples[i]) * multiplier);
    }
  } else if constexpr (std::is_same_v<T, float>) {
    if (n > 0) std::memcpy(target, samples, n * sizeof(float));
  } else {
    for (size_t i = 0; i < n; ++i) {
      target[i] = static_cast<float>(samples[i]);
    }
  }
  bus.inputsAdded = 1;
}

// Delays `channel` by `delayBytes` through its latency FIFO (made on first use). An empty block
// stands for one device buffer of silence, so that the line keeps moving while nothing is sent to
// the bus.
void DelayChannel(AuxChannel& channel, size_t delayBytes, size_t silentFrames) {
  if (!channel.latency) {
    auto fifo = CreateRebuffer();
    fifo->Reserve(delayBytes + silentFrames * sizeof(float));
    channel.latency = std::make_shared<std::any>(AUX_LATENCY{std::move(fifo)});
  }
  AUX_LATENCY& holder = std::any_cast<AUX_LATENCY&>(*channel.latency);
  if (!holder.fifo) {
    holder.fifo = CreateRebuffer();
  }
  REBUFFER& fifo = *holder.fifo;
  if (channel.mix.empty()) {
    channel.mix.resize(silentFrames);
  }
  const size_t blockBytes = channel.mix.size() * sizeof(float);
  std::lock_guard<std::recursive_mutex> lock(fifo.mutex);
  fifo.Append(channel.mix.data(), blockBytes, nullptr, 1.0f);
  std::fill(channel.mix.begin(), channel.mix.end(), 0.0f);
  size_t size = static_cast<size_t>(fifo.Size());
  // A latency lowered since the last buffer: drop the samples that are now too old, so that the
  // line holds the new delay plus one block.
  if (size > delayBytes + blockBytes) {
    fifo.Read(nullptr, size - delayBytes - blockBytes, 0, 0);
    size = delayBytes + blockBytes;
  }
  if (size > delayBytes) {
    const size_t out = std::min(size - delayBytes, blockBytes);
    fifo.Read(reinterpret_cast<uint8_t*>(channel.mix.data()) + (blockBytes - out), out, 0, 0);
  }
}

// Adds `n` float samples into a float or double accumulator with gain `gain`, widening through
// `wide` for the double one.
void AddToAccumulators(SampleAccumulator& acc32, SampleAccumulator64& acc64, bool wideEngine,
                       const float* samples, size_t n, float gain, std::vector<double>& wide) {
  if (!wideEngine) {
    acc32.Add(samples, n, gain, 0, false, false);
    return;
  }
  if (!acc64.buffer) {
    return;
  }
  if (wide.size() < n) {
    wide.resize(n);
  }
  std::copy(samples, samples + n, wide.begin());
  acc64.Add(wide.data(), n, gain, 0, false, false);
}

}  // namespace

// ---- AUX operations ----

void AUX::ClearInputs() noexcept {
  for (AuxChannel& channel : busChannels) {
    for (std::vector<uint8_t>& input : channel.inputs) {
      input.clear();
    }
    channel.inputCount = 0;
  }
}

void AUX::AddInputFloat(uint64_t channel, const float* samples, int32_t count, const LINK* link,
                        float gain) {
  AppendInput<float>(*this, channel, samples, count, link, gain);
}

void AUX::AddInputDouble(uint64_t channel, const double* samples, int32_t count, const LINK* link,
                         float gain) {
  AppendInput<double>(*this, channel, samples, count, link, gain);
}

bool AUX::HasDeviceFeed(const std::vector<LINK>& links) const noexcept {
  for (const LINK& link : links) {
    const LINKDEVICE* from = link.from.device.get();
    const LINKDEVICE* to = link.to.device.get();
    if (!from || !to) {
      continue;
    }
    if ((from->kind == kLinkDeviceAux || to->kind == kLinkDeviceAux) && IsEqualGUID(to->g, g)) {
      return true;
    }
  }
  return false;
}

uint64_t AUX::CountDeviceOutputs(const std::vector<LINK>& links) const noexcept {
  uint64_t mask = 0;
  for (const LINK& link : links) {
    if (!IsThisBus(link.from, g)) {
      continue;
    }
    const LINKDEVICE* to = link.to.device.get();
    if (to && to->kind == kLinkDeviceAudio && link.to.port) {
      mask |= uint64_t{1} << (link.to.port->index % 64);
    }
  }
  return static_cast<uint64_t>(std::popcount(mask));
}

bool AUX::TrackSendIsIrregular(const std::vector<LINK>& links, const std::shared_ptr<TRACK>& track,
                               float* level, std::vector<LINK>* sendLinks) const {
  if (!track || links.empty()) {
    return false;
  }
  const uint64_t n = track->GetChannelCount(true);
  float common = -1.0f;
  uint64_t count = 0;
  for (const LINK& link : links) {
    if (link.from.track != track || !link.to.port || !IsThisBus(link.to, g)) {
      continue;
    }
    if (channels < n) {
      return true;
    }
    if (channels != n && n > 1) {
      return true;
    }
    if (link.wet != common && common > 0.0f) {
      return true;
    }
    common = link.wet;
    if (sendLinks) {
      sendLinks->push_back(link);
    }
    ++count;
  }
  if (count != channels && count > 0) {
    return true;
  }
  if (level) {
    *level = common;
  }
  return false;
}

bool AnyTrackSendIsIrregular(const std::vector<std::shared_ptr<AUX>>& buses, const std::vector<LINK>& links,
                             const std::shared_ptr<TRACK>& track) {
  if (!track || links.empty()) {
    return false;
  }
  for (const std::shared_ptr<AUX>& bus : buses) {
    if (bus && bus->TrackSendIsIrregular(links, track, nullptr, nullptr)) {
      return true;
    }
  }
  return false;
}

bool DeleteAuxBus(AE& scene, size_t index) {
  if (index >= scene.aux.size()) {
    return false;
  }
  const std::shared_ptr<AUX> bus = scene.aux[index];
  scene.ModifyLinks([&](std::vector<LINK>& links) {
    if (!bus) {
      return;
    }
    for (size_t i = links.size(); i-- > 0;) {
      if (IsThisBus(links[i].from, bus->g) || IsThisBus(links[i].to, bus->g)) {
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  });
  scene.aux.erase(scene.aux.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool AUX::IsLinked(const std::vector<LINK>& links) const noexcept {
  for (const LINK& link : links) {
    if (IsThisBus(link.from, g) || IsThisBus(link.to, g)) {
      return true;
    }
  }
  return false;
}

void AUX::MixAndProcess() {
  if (busChannels.empty()) {
    return;
  }
  for (AuxChannel& channel : busChannels) {
    channel.mix.clear();
    if (muted) {
      channel.inputPeak = 0.0f;
      continue;
    }
    int32_t k = 0;
    const size_t inputs = std::min<size_t>(static_cast<size_t>(channel.inputCount), channel.inputs.size());
    for (size_t i = 0; i < inputs; ++i) {
      const std::vector<uint8_t>& input = channel.inputs[i];
      // A block too short to hold one sample carries nothing; it does not stop the others.
      if (input.size() < sizeof(float)) {
        continue;
      }
      const size_t n = input.size() / sizeof(float);
      channel.mix.resize(n);
      const float* samples = reinterpret_cast<const float*>(input.data());
      if (k == 0) {
        std::memcpy(channel.mix.data(), samples, n * sizeof(float));
      } else {
        SumSamplesInto(channel.mix.data(), samples, n);
      }
      ++k;
    }
    if (k > 0) {
      channel.inputPeak = PeakMagnitude(channel.mix.data(), channel.mix.size());
      channel.inputPeakHold = std::max(channel.inputPeakHold, channel.inputPeak);
    }
  }

  const size_t count = busChannels.size();
  W* app = BusApplication(*this);
  const uint32_t sampleRate = app ? GetAudioDeviceSampleRate(app->audioDevice) : 0;
  for (const std::shared_ptr<EFFX>& effect : effects) {
    if (!effect || effect->bypass || !effect->IsActiveFor(0) || !effect->AcceptsType(0)) {
      continue;
    }
    if (count >= 2) {
      effectBlocks.resize(count);
      effectSources.resize(count);
      effectViews.resize(count);
      effectScratch.resize(count);
      for (size_t i = 0; i < count; ++i) {
        std::vector<float>& mix = busChannels[i].mix;
        const uint64_t bytes = mix.size() * sizeof(float);
        effectBlocks[i] = ChannelBuffer{mix.data(), bytes, 0};
        effectSources[i] = ChannelSource{mix.data(), 0, bytes, 0};
        effectViews[i] = &effectScratch[i];
      }
      effect->processed = 1;
      effect->ProcessBlock(sampleRate, effectBlocks, effectSources,
                           std::span<void* const>(effectViews), 0);
    } else {
      std::vector<float>& mix = busChannels[0].mix;
      const uint64_t bytes = mix.size() * sizeof(float);
      effect->processed = 1;
      effect->ProcessChannel(sampleRate, ChannelBuffer{mix.data(), bytes, 0},
                             ChannelSource{mix.data(), 0, bytes, 0}, &singleScratch, 0, 0, 1);
    }
  }

  if (listen.buffer && !busChannels[0].mix.empty()) {
    const size_t n = busChannels[0].mix.size();
    for (AuxChannel& channel : busChannels) {
      listen.Add(channel.mix.size() >= n ? channel.mix.data() : nullptr, n, 1.0f, 0, false, false);
    }
  }
  inputsAdded = 0;
}

int32_t AUX::SendOutputs(const std::vector<LINK>& links,
                         std::map<int32_t, EngineChannelBuffer>& outputs, uint32_t flags,
                         bool dryRun) {
  if (busChannels.empty()) {
    return 0;
  }
  int32_t result = 0;
  const size_t count = busChannels.size();
  for (size_t i = 0; i < count; ++i) {
    AuxChannel& channel = busChannels[i];
    float gain = strip.fader;
    if (count >= 2 && i < channelGains.size()) {
      gain *= channelGains[i];
    }
    float peak = 0.0f;
    for (float& sample : channel.mix) {
      sample *= gain;
      peak = std::max(peak, std::fabs(sample));
    }
    channel.outputPeak = peak;
    channel.outputPeakHold = std::max(channel.outputPeakHold, peak);
  }

  // Network senders (flag 0x8000000) are not part of this engine: the bus has none.

  W* app = BusApplication(*this);
  const EngineDeviceView device = app ? EngineDevice(*app) : EngineDeviceView{};
  const size_t silentFrames = device.bufferSize > 0 ? static_cast<size_t>(device.bufferSize) : 0;
  for (AuxChannel& channel : busChannels) {
    if (latency > 0) {
      DelayChannel(channel, static_cast<size_t>(latency) * sizeof(float), silentFrames);
    } else if (channel.latency) {
      // No delay now: what the line still holds must not come out when a delay is set again.
      if (const auto* holder = std::any_cast<AUX_LATENCY>(channel.latency.get()); holder && holder->fifo) {
        holder->fifo->Clear();
      }
    }
  }

  const bool playing = app && app->playing.load();
  const bool recording = app && app->recording.load() != 0;
  for (const LINK& link : links) {
    if (!IsThisBus(link.from, g)) {
      continue;
    }
    const size_t sourceIndex = link.from.ci < count ? static_cast<size_t>(link.from.ci) : 0;
    const float* source = busChannels[sourceIndex].mix.data();
    const size_t frames = busChannels[sourceIndex].mix.size();
    const uint64_t c = link.to.ci;
    const LINKDEVICE* target = link.to.device.get();

    if (target && target->kind == kLinkDeviceStream && link.to.port && (flags & kSendStreams)) {
      // The scene's live-stream servers have no block input in this engine: none takes the bus.
      continue;
    }
    if (target && target->kind == kLinkDeviceAudio && link.to.port && (flags & kSendDevices)) {
      const auto found = outputs.find(static_cast<int32_t>(device.inputs + link.to.port->index));
      if (found == outputs.end()) {
        continue;
      }
      EngineChannelBuffer& out = found->second;
      if (frames == 0 || out.a.size() != frames * device.width) {
        continue;
      }
      float h = 1.0f;
      const uint64_t port = link.to.port->index;
      if (port < portGains.size()) {
        h = portGains[static_cast<size_t>(port)];
      }
      h = Clamp01(h * PanLevel(*this, port));
      result = 1;
      if (!dryRun) {
        AddToAccumulators(out.acc32, out.acc64, device.wide, source, frames, h, wideScratch);
      }
      continue;
    }
    if (target && target->kind == kLinkDeviceAux && (flags & kSendBuses)) {
      const std::shared_ptr<AE> scene = app ? app->currentScene : nullptr;
      if (!scene) {
        continue;
      }
      for (const std::shared_ptr<AUX>& bus : scene->aux) {
        if (!bus || !IsEqualGUID(bus->g, target->g)) {
          continue;
        }
        const float h = Clamp01(PanLevel(*this, c));
        result = 1;
        if (!dryRun) {
          bus->AddInputFloat(c, source, static_cast<int32_t>(frames), &link, h);
        }
        break;
      }
      continue;
    }
    if (link.to.track && (flags & kSendTracks) && playing) {
      TRACK& track = *link.to.track;
      TrackRenderState* state = track.engineState.get();
      if (!state || c >= state->channels.size()) {
        continue;
      }
      const float h = Clamp01(track.mixerStrip.fader * PanLevel(*this, c));
      if (track.armed && recording && !track.IsSilenced(false, false)) {
        result = 1;
        if (!dryRun) {
          TRACKCHANNEL& record = state->channels[static_cast<size_t>(c)];
          if (!device.wide) {
            AccumulateSamples(record.input32.block, record.input32.count, source, frames, h, 0,
                              false, false);
          } else if (record.input64.block) {
            if (wideScratch.size() < frames) {
              wideScratch.resize(frames);
            }
            std::copy(source, source + frames, wideScratch.begin());
            AccumulateSamples(record.input64.block, record.input64.count,
                              const_cast<const double*>(wideScratch.data()), frames, h, 0, false,
                              false);
          }
        }
      }
    }
  }
  return result;
}

// ---- The buses' stages of the mix ----

uint64_t CountLinkedOutputs(const std::vector<LINK>& links, std::vector<int32_t>& counts) {
  counts.clear();
  for (const LINK& link : links) {
    if (!link.to.device || link.to.device->kind != kLinkDeviceAudio || !link.to.port) {
      continue;
    }
    const size_t port = static_cast<size_t>(link.to.port->index);
    if (counts.size() < port + 1) {
      counts.resize(port + 1, 0);
    }
    ++counts[port];
  }
  uint64_t used = 0;
  for (const int32_t value : counts) {
    if (value > 0) {
      ++used;
    }
  }
  return used;
}

bool SceneHasSolo(const AE& scene) noexcept {
  if (scene.CountSoloTracks() > 0) {
    return true;
  }
  for (const std::shared_ptr<AUX>& bus : scene.aux) {
    if (bus && bus->soloed) {
      return true;
    }
  }
  return false;
}

bool IsAuxSkipped(const AUX& bus, bool anySolo) noexcept {
  if (bus.muted) {
    return true;
  }
  return anySolo && !bus.soloed && !bus.soloReach;
}

void UpdateBusSoloReach(AE& scene, const std::vector<LINK>& links) {
  for (const std::shared_ptr<AUX>& bus : scene.aux) {
    if (bus) {
      bus->soloReach = 0;
    }
  }
  if (links.empty() || scene.aux.empty()) {
    return;
  }
  const auto reach = [&scene](const LINKDEVICE* device) {
    bool changed = false;
    if (!device || device->kind != kLinkDeviceAux) {
      return changed;
    }
    for (const std::shared_ptr<AUX>& bus : scene.aux) {
      if (bus && !bus->soloReach && IsEqualGUID(bus->g, device->g)) {
        bus->soloReach = 1;
        changed = true;
      }
    }
    return changed;
  };
  for (const LINK& link : links) {
    if (link.from.track && link.from.track->IsSolo()) {
      reach(link.to.device.get());
    }
  }
  // Each pass reaches at least one more bus, so this ends after at most as many passes as buses.
  bool changed = true;
  while (changed) {
    changed = false;
    for (const LINK& link : links) {
      if (!link.from.device || link.from.device->kind != kLinkDeviceAux) {
        continue;
      }
      bool fromReached = false;
      for (const std::shared_ptr<AUX>& bus : scene.aux) {
        if (bus && bus->soloReach && IsEqualGUID(bus->g, link.from.device->g)) {
          fromReached = true;
          break;
        }
      }
      if (fromReached && reach(link.to.device.get())) {
        changed = true;
      }
    }
  }
}

void MixAuxBuses(W& app, AE& scene, const std::vector<LINK>& links) {
  AudioEngineState* engine = GetEngineState(app);
  if (!engine || scene.aux.empty()) {
    return;
  }
  const EngineDeviceView device = EngineDevice(app);
  const size_t frames = device.bufferSize > 0 ? static_cast<size_t>(device.bufferSize) : 0;
  for (const std::shared_ptr<AUX>& bus : scene.aux) {
    if (!bus) {
      continue;
    }
    bus->owner = &app;
    if (device.wide) {
      bus->buffer64.resize(frames);
      std::fill(bus->buffer64.begin(), bus->buffer64.end(), 0.0);
      bus->fill64.buffer = bus->buffer64.data();
      bus->fill64.count = 0;
    } else {
      bus->buffer32.resize(frames);
      std::fill(bus->buffer32.begin(), bus->buffer32.end(), 0.0f);
      bus->fill32.buffer = bus->buffer32.data();
      bus->fill32.count = 0;
    }
  }
  const bool anySolo = SceneHasSolo(scene);
  const auto process = [&](AUX& bus) {
    bus.MixAndProcess();
    bus.SendOutputs(links, engine->channelBuffers, 0x8000606, false);
  };
  if (scene.aux.size() >= 2) {
    for (const std::shared_ptr<AUX>& bus : scene.aux) {
      if (bus && !IsAuxSkipped(*bus, anySolo)) {
        bus->linked = bus->IsLinked(links) ? 1 : 0;
      }
    }
    for (const uint8_t group : {uint8_t{0}, uint8_t{1}}) {
      for (const std::shared_ptr<AUX>& bus : scene.aux) {
        if (bus && !IsAuxSkipped(*bus, anySolo) && bus->linked == group) {
          process(*bus);
        }
      }
    }
  } else if (const std::shared_ptr<AUX>& bus = scene.aux.front(); bus && !IsAuxSkipped(*bus, anySolo)) {
    process(*bus);
  }
}

void ClearAuxFillCounts(AE& scene) {
  const bool anySolo = SceneHasSolo(scene);
  for (const std::shared_ptr<AUX>& bus : scene.aux) {
    if (bus && !IsAuxSkipped(*bus, anySolo)) {
      bus->fill32.count = 0;
      bus->fill64.count = 0;
    }
  }
}
