// OfflineEngineHarness (see OfflineHarness.h).
#include "engine/OfflineHarness.h"

#include "engine/EngineState.h"
#include "engine/Transport.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "shell/W.h"

uint32_t AsioSampleBytes(int32_t type) noexcept {
  switch (type) {
    case 16:
      return 2;
    case 17:
      return 3;
    default:
      return 4;
  }
}

OfflineEngineHarness::OfflineEngineHarness(std::shared_ptr<W> app, const OfflineHarnessOptions& options)
    : app_(std::move(app)), options_(options) {
  W& w = *app_;
  w.asioDriver.bufferSize = options.bufferSize;
  w.audioDevice.sampleRate = options.sampleRate;
  w.audioDevice.inputChannels = options.inputs;
  w.audioDevice.outputChannels = options.outputs;
  w.sampleFormat = options.sampleFormat;
  AudioEngineState& state = EnsureEngineState(w);
  const uint32_t channels = options.inputs + options.outputs;
  const size_t bytes = static_cast<size_t>(options.bufferSize) * AsioSampleBytes(options.sampleType);
  buffers_.assign(static_cast<size_t>(channels) * 2, std::vector<uint8_t>(bytes, 0));
  state.bufferInfos.assign(channels, AsioBufferInfo{});
  state.deviceChannels.assign(channels, DeviceChannelRecord{});
  for (uint32_t c = 0; c < channels; ++c) {
    AsioBufferInfo& info = state.bufferInfos[c];
    info.isInput = c < options.inputs ? 1 : 0;
    info.channelNum = static_cast<long>(c < options.inputs ? c : c - options.inputs);
    info.buffers[0] = buffers_[c * 2].data();
    info.buffers[1] = buffers_[c * 2 + 1].data();
    state.deviceChannels[c].sampleType = options.sampleType;
  }
  w.GetCurrentAE();
  PrepareEngineBuffers(w);
}

OfflineEngineHarness::~OfflineEngineHarness() {
  Stop();
  W& w = *app_;
  w.StopRecordWriter();
  if (AudioEngineState* state = GetEngineState(w)) {
    std::lock_guard lock(EngineMutex());
    state->bufferInfos.clear();
  }
}

void OfflineEngineHarness::Start(uint64_t position, bool offline) {
  W& w = *app_;
  w.PrepareTransport();
  w.playPosition = position;
  w.CollectPlaybackMidi(position, 0);
  w.FindNextActionMarker(position, true);
  w.offlineRender.store(offline);
  w.playing.store(true);
  nextHalf_ = 0;
}

void OfflineEngineHarness::Stop() {
  W& w = *app_;
  if (w.playing.load()) {
    w.Stop(0, 0);
  }
  w.offlineRender.store(false);
}

int32_t OfflineEngineHarness::RunDeviceBuffer(AsioTime* time) {
  const int32_t half = nextHalf_;
  nextHalf_ ^= 1;
  app_->OnAsioBuffer(time, half, 0, false);
  return half;
}

void OfflineEngineHarness::RunOfflineBuffer() { app_->OnAsioBuffer(nullptr, 0, 0, true); }

void* OfflineEngineHarness::Input(uint32_t input, int32_t half) noexcept {
  if (input >= options_.inputs || half < 0 || half > 1) {
    return nullptr;
  }
  return buffers_[static_cast<size_t>(input) * 2 + half].data();
}

const void* OfflineEngineHarness::Output(uint32_t output, int32_t half) const noexcept {
  if (output >= options_.outputs || half < 0 || half > 1) {
    return nullptr;
  }
  return buffers_[(static_cast<size_t>(options_.inputs) + output) * 2 + half].data();
}

std::vector<float> OfflineEngineHarness::OutputFloats(uint32_t output, int32_t half) const {
  std::vector<float> samples(static_cast<size_t>(options_.bufferSize), 0.0f);
  const void* source = Output(output, half);
  if (source && options_.sampleType == 19) {
    std::memcpy(samples.data(), source, samples.size() * sizeof(float));
  }
  return samples;
}

bool OfflineEngineHarness::LinkTrackToOutput(const std::shared_ptr<TRACK>& track, uint64_t channel,
                                             uint32_t output) {
  W& w = *app_;
  if (w.routingDevices.empty()) {
    w.BuildRoutingDevices();
  }
  std::shared_ptr<AE> scene = w.GetCurrentAE();
  for (const auto& device : w.routingDevices) {
    if (!device || device->kind != kLinkDeviceAudio) {
      continue;
    }
    for (const auto& port : device->ports) {
      if (!port || !port->output || port->index != output) {
        continue;
      }
      LINK link = MakeLink();
      link.from.track = track;
      link.from.ci = channel;
      link.to.device = device;
      link.to.port = port;
      scene->ModifyLinksNoResult([&link](std::vector<LINK>& links) { links.push_back(link); });
      return true;
    }
  }
  return false;
}
