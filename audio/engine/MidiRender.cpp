// MIDI part render (see MidiRender.h). The render walks the effect chains without allocating: the
// output pointer list and the further instruments' accumulators live on the stack, and every
// buffer it touches was sized by PrepareMidiRender.
#include "engine/MidiRender.h"

#include <algorithm>
#include <array>
#include <span>

#include "devices/MidiOutputPort.h"
#include "engine/NonLinearSum.h"
#include "engine/PluginProcessing.h"
#include "engine/TrackChannels.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

// The most part channel buffers handed to an instrument.
constexpr size_t kMaxOutputPointers = 50;

// `effect` as a plug-in instrument the render may run: a plug-in effect that takes MIDI.
VSTEFF* AsInstrument(const std::shared_ptr<EFFX>& effect) noexcept {
  if (!effect || !effect->AcceptsType(1)) {
    return nullptr;
  }
  return dynamic_cast<VSTEFF*>(effect.get());
}

// Whether the instrument's block fits the part's channel buffers of `frames` floats.
bool Fits(const VSTEFF& instrument, uint64_t frames) noexcept {
  const VV* vv = instrument.instance.get();
  if (!vv || !vv->host) {
    return false;
  }
  const int32_t size = vv->host->BufferSize();
  return size > 0 && static_cast<uint64_t>(size) <= frames;
}

// What one instrument walk needs.
struct Walk {
  uint64_t partStart = 0;
  uint64_t blockStart = 0;
  uint64_t frames = 0;
  std::span<const PR::MIDI::MIDIITEM> range;
  std::array<float*, kMaxOutputPointers>* outputs = nullptr;
  size_t outputCount = 0;
  int32_t engineChannels = 0;
  int32_t mode = 0;
  bool live = false;
};

// Runs the instruments of `chain`: the first one that runs copies its outputs into the part's
// channel buffers, every further one is summed into them. Answers whether the chain holds an
// instrument at all; `result` gets the answer of the first one that ran.
bool RunInstruments(const std::vector<std::shared_ptr<EFFX>>& chain, const Walk& walk, int64_t& result) {
  bool found = false;
  bool ran = false;
  for (const auto& effect : chain) {
    VSTEFF* instrument = AsInstrument(effect);
    if (!instrument) {
      continue;
    }
    found = true;
    VV& vv = *instrument->instance;
    const auto outputs = static_cast<int32_t>(std::max<int64_t>(
        0, std::min<int64_t>({walk.engineChannels, vv.audioOutputs, static_cast<int64_t>(walk.outputCount)})));
    if (!Fits(*instrument, walk.frames)) {
      continue;
    }
    std::vector<PluginMidiEvent>* collect = walk.live ? &vv.collectMidi : nullptr;
    if (!ran) {
      result = instrument->ProcessWithEvents(walk.partStart, walk.blockStart, kMidiTicksPerQuarter, walk.range,
                                             outputs, walk.outputs->data(), nullptr, walk.mode, collect, nullptr);
      ran = true;
    } else {
      // The channel buffers hold the first instrument's block: this one is summed into it.
      std::array<SampleAccumulator, kMaxOutputPointers> accumulators{};
      for (int32_t i = 0; i < outputs; ++i) {
        accumulators[static_cast<size_t>(i)].buffer = (*walk.outputs)[static_cast<size_t>(i)];
        accumulators[static_cast<size_t>(i)].count = 1;
      }
      instrument->ProcessWithEvents(walk.partStart, walk.blockStart, kMidiTicksPerQuarter, walk.range, outputs,
                                    nullptr, nullptr, walk.mode, collect, accumulators.data());
    }
  }
  return found;
}

uint64_t Render(W& app, bool applyLiveGain, TRACK& track, PART& part, uint64_t channel, uint64_t blockStart,
                uint64_t length, SampleAccumulator* accumulator, MidiOutputPort* port, int mode) {
  if (part.muted || part.pos >= blockStart + length) {
    return 0;
  }
  TrackRenderState* state = GetTrackRenderState(track);
  if (!state || channel >= state->channels.size()) {
    return 0;
  }
  const bool live = app.liveMidiDispatch != 0 && !port;
  const std::span<const PR::MIDI::MIDIITEM> events(part.midiEvents);

  if (port) {
    const uint64_t count = events.size();
    if (part.portCursor >= count) {
      return 0;
    }
    const uint64_t remaining = count - part.portCursor;
    if (track.IsSilenced(false, false)) {
      return 0;
    }
    return SendPartEventsToPort(*port, events.subspan(part.portCursor, remaining), blockStart, length, part.pos);
  }

  std::span<const PR::MIDI::MIDIITEM> range;
  if (!live) {
    if (part.instrumentCursor >= events.size()) {
      return 0;
    }
    range = events.subspan(part.instrumentCursor);
  }
  part.ResizeRenderBuffers(length * sizeof(float), app.partChannelBufferCount, false);
  if (channel >= part.renderBuffers.size()) {
    return 0;
  }
  std::array<float*, kMaxOutputPointers> outputs{};
  const size_t outputCount = std::min(part.renderBuffers.size(), kMaxOutputPointers);
  for (size_t i = 0; i < outputCount; ++i) {
    outputs[i] = part.renderBuffers[i].data();
  }

  int64_t result = 0;
  if (channel == 0) {
    Walk walk;
    walk.partStart = part.pos;
    walk.blockStart = blockStart;
    walk.frames = length;
    walk.range = range;
    walk.outputs = &outputs;
    walk.outputCount = outputCount;
    walk.engineChannels = app.partChannelBufferCount;
    walk.mode = mode;
    walk.live = live;
    if (!RunInstruments(part.effects, walk, result) && !RunInstruments(track.effects, walk, result) &&
        track.defaultInstrument) {
      VSTEFF& instrument = *track.defaultInstrument;
      if (instrument.instance && Fits(instrument, length)) {
        std::vector<PluginMidiEvent>* collect = live ? &instrument.instance->collectMidi : nullptr;
        result = instrument.ProcessWithEvents(part.pos, blockStart, kMidiTicksPerQuarter, range,
                                              static_cast<int32_t>(std::min<size_t>(2, outputCount)),
                                              outputs.data(), nullptr, mode, collect, nullptr);
      }
    }
    if (result > 0) {
      part.instrumentCursor += static_cast<uint64_t>(result);
    }
  }

  std::vector<float>& block = part.renderBuffers[channel];
  if (accumulator) {
    accumulator->Add(block.data(), block.size(), 1.0f, 0, false, false);
  } else {
    part.instrumentBuffer.resize(block.size());
    std::fill(part.instrumentBuffer.begin(), part.instrumentBuffer.end(), 0.0f);
    const float gain = applyLiveGain ? track.mixerStrip.fader : 1.0f;
    const std::shared_ptr<REBUFFER>& fifo = state->channels[channel].fifo;
    if (fifo) {
      fifo->Append(block.data(), block.size() * sizeof(float), nullptr, gain);
    }
  }
  return result > 0 ? static_cast<uint64_t>(result) : 0;
}

// Prepares one instrument effect for the render (32-bit blocks of `frames` samples).
HRESULT PrepareInstrument(VSTEFF* instrument, uint32_t sampleRate, int32_t frames) {
  if (!instrument || !instrument->instance || !instrument->instance->host) {
    return S_OK;
  }
  return PreparePluginInstance(*instrument->instance, sampleRate, frames, 32);
}

}  // namespace

void PART::ResizeRenderBuffers(uint64_t bytes, int32_t channels, bool clear) {
  const size_t floats = static_cast<size_t>(bytes / sizeof(float));
  renderBuffers.resize(channels > 0 ? static_cast<size_t>(channels) : 0);
  for (auto& buffer : renderBuffers) {
    if (clear) {
      buffer.assign(floats, 0.0f);
    } else {
      buffer.resize(floats);
    }
  }
}

uint64_t W::RenderMidiPart(bool applyLiveGain, std::shared_ptr<TRACK> track, std::shared_ptr<PART> part,
                           uint64_t channel, uint64_t blockStart, uint64_t length, SampleAccumulator* accumulator,
                           std::shared_ptr<MidiOutputPort> port, int mode) {
  uint64_t result = 0;
  if (track && part) {
    try {
      result = Render(*this, applyLiveGain, *track, *part, channel, blockStart, length, accumulator, port.get(),
                      mode);
    } catch (...) {
      result = 0;
    }
  }
  track.reset();
  part.reset();
  port.reset();
  return result;
}

HRESULT PrepareMidiRender(W& app, const std::vector<std::shared_ptr<TRACK>>& tracks, uint32_t sampleRate,
                          int32_t frames) {
  HRESULT first = S_OK;
  auto note = [&first](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(first)) {
      first = hr;
    }
  };
  auto prepareChain = [&](const std::vector<std::shared_ptr<EFFX>>& chain) {
    for (const auto& effect : chain) {
      VSTEFF* instrument = dynamic_cast<VSTEFF*>(effect.get());
      if (!instrument || !instrument->instance || !instrument->instance->host) {
        continue;
      }
      int32_t audioInputs = 0;
      int32_t audioOutputs = 0;
      int32_t midiInputs = 0;
      int32_t midiOutputs = 0;
      if (SUCCEEDED(instrument->instance->host->Ports(audioInputs, audioOutputs, midiInputs, midiOutputs)) &&
          midiInputs > 0) {
        note(PrepareInstrument(instrument, sampleRate, frames));
      }
    }
  };
  const uint64_t bytes = frames > 0 ? static_cast<uint64_t>(frames) * sizeof(float) : 0;
  for (const auto& track : tracks) {
    if (!track) {
      continue;
    }
    bool hasMidi = false;
    for (const auto& part : track->parts) {
      if (!part || part->midiEvents.empty()) {
        continue;
      }
      hasMidi = true;
      part->ResizeRenderBuffers(bytes, app.partChannelBufferCount, true);
      part->instrumentBuffer.reserve(static_cast<size_t>(bytes / sizeof(float)));
      prepareChain(part->effects);
    }
    if (hasMidi) {
      prepareChain(track->effects);
      note(PrepareInstrument(track->defaultInstrument.get(), sampleRate, frames));
    }
  }
  return first;
}
