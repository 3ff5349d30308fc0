// Plug-in effect processing (see PluginProcessing.h for the contract). The chunk loop, the MIDI
// event walk and the output hand-off run on the engine threads: no allocation, no lock, no throw.
#include "engine/PluginProcessing.h"

#include <oleauto.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/NonLinearSum.h"
#include "midi/PianoRoll.h"
#include "shell/W.h"

namespace {

// Bytes of the out-of-process MIDI byte array.
constexpr ULONG kMidiArrayBytes = 800000;

// The sample rate the MIDI event times are computed at: the device's, 48000 while none is known.
int32_t EventSampleRate(const W* app) noexcept {
  const uint32_t rate = app ? app->audioDevice.sampleRate : 0;
  return rate ? static_cast<int32_t>(rate) : 48000;
}

// The application object of `effect`: its own, else the process's first.
W* AppOf(W* own) noexcept {
  if (own) {
    return own;
  }
  return W::GetMain(false).get();
}

// Whether `item` is a tempo meta event with its three bytes of microseconds per quarter.
bool IsTempoEvent(const PR::MIDI::MIDIITEM& item) noexcept {
  return item.message == 0 && item.metaType == 0x51 && item.data.size() == 3;
}

// The event record of `item` at `offset` (delta) frames; the item has no extension block, so the
// extension stays clear.
PluginMidiEvent MakeEvent(const PR::MIDI::MIDIITEM& item, int32_t offset) noexcept {
  PluginMidiEvent event;
  event.offset = offset;
  event.word = item.preset;
  event.message = item.message;
  event.position = 0;
  return event;
}

// Appends `event` to `list` when it has room left (the room reserved at preparation).
bool PushWithinRoom(std::vector<PluginMidiEvent>& list, const PluginMidiEvent& event) noexcept {
  if (list.size() >= list.capacity()) {
    return false;
  }
  list.push_back(event);
  return true;
}

}  // namespace

HRESULT ProcessPluginWithTransport(W* app, VSTZ* host, VV& instance) noexcept {
  (void)instance;
  if (!host) {
    return E_POINTER;
  }
  PluginTransport transport;
  transport.flags = PluginTransport::kTempoAndSignatureValid;
  if (app) {
    if (app->playing.load()) {
      transport.flags |= PluginTransport::kPlaying;
    }
    if (app->recording.load()) {
      transport.flags |= PluginTransport::kRecording;
    }
    transport.sampleRate = app->audioDevice.sampleRate;
    transport.position = app->playPosition;
    transport.tempo = app->transportTempo;
    transport.beatsPerBar = app->transportBeatsPerBar;
    transport.beatUnit = app->transportBeatUnit;
  }
  return host->Process(transport);
}

HRESULT PreparePluginInstance(VV& instance, uint32_t sampleRate, int32_t frames, int32_t sampleBits) {
  if (!instance.host) {
    return E_POINTER;
  }
  if (instance.outOfProcess) {
    return E_NOTIMPL;
  }
  int32_t audioInputs = 0;
  int32_t audioOutputs = 0;
  int32_t midiInputs = 0;
  int32_t midiOutputs = 0;
  HRESULT hr = instance.host->Ports(audioInputs, audioOutputs, midiInputs, midiOutputs);
  if (FAILED(hr)) {
    return hr;
  }
  hr = instance.host->Prepare(sampleRate, frames, sampleBits);
  if (FAILED(hr)) {
    return hr;
  }
  void* const* inputs = nullptr;
  void* const* outputs = nullptr;
  hr = instance.host->Blocks(inputs, outputs);
  if (FAILED(hr)) {
    return hr;
  }
  instance.audioInputs = std::max(audioInputs, 0);
  instance.audioOutputs = std::max(audioOutputs, 0);
  instance.midiInputs = std::max(midiInputs, 0);
  instance.midiOutputs = std::max(midiOutputs, 0);
  instance.sampleBits = sampleBits;
  instance.inputs = inputs;
  instance.outputs = outputs;
  instance.pendingMidi.clear();
  instance.pendingMidi.reserve(kMaxPluginMidiEvents);
  instance.collectMidi.clear();
  instance.collectMidi.reserve(kMaxPluginMidiEvents);
  instance.processed.store(0);
  return S_OK;
}

HRESULT PreparePluginsForTransport(W& app, uint32_t sampleRate, int32_t frames) {
  HRESULT first = S_OK;
  const int32_t engineBits = app.sampleFormat == 1 ? 64 : 32;
  for (const auto& instance : app.vsts) {
    if (!instance || !instance->host) {
      continue;
    }
    int32_t audioInputs = 0;
    int32_t audioOutputs = 0;
    int32_t midiInputs = 0;
    int32_t midiOutputs = 0;
    const bool instrument =
        SUCCEEDED(instance->host->Ports(audioInputs, audioOutputs, midiInputs, midiOutputs)) && midiInputs > 0;
    const HRESULT hr = PreparePluginInstance(*instance, sampleRate, frames, instrument ? 32 : engineBits);
    if (FAILED(hr) && SUCCEEDED(first)) {
      first = hr;
    }
  }
  return first;
}

void ClearPluginProcessedFlags(W& app) noexcept {
  for (const auto& instance : app.vsts) {
    if (instance) {
      instance->processed.store(0);
    }
  }
}

HRESULT VV::SendMidi(const PluginMidiEvent* events, uint32_t count, VSTZ* threadHost, uint32_t flags) {
  if (!outOfProcess) {
    return host ? host->SendMidiDirect(events, count, flags) : E_POINTER;
  }
  if (!midiArray) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I1, 0, kMidiArrayBytes);
    if (!array) {
      return E_OUTOFMEMORY;
    }
    VARTYPE type = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(array, &type);
    if (SUCCEEDED(hr) && type != VT_I1) {
      hr = E_INVALIDARG;
    }
    if (SUCCEEDED(hr)) {
      hr = SafeArrayLock(array);
    }
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
    midiArray = std::shared_ptr<SAFEARRAY>(array, [](SAFEARRAY* a) {
      SafeArrayUnlock(a);
      SafeArrayDestroy(a);
    });
  }
  if (count > kMaxPluginMidiEvents) {
    return E_FAIL;
  }
  if (!midiArray->pvData) {
    return E_NOINTERFACE;
  }
  if (count && events) {
    std::memcpy(midiArray->pvData, events, static_cast<size_t>(count) * sizeof(PluginMidiEvent));
  }
  VSTZ* target = threadHost ? threadHost : host.get();
  if (!target) {
    return E_POINTER;
  }
  return target->SendMidiArray(midiArray.get(), count, flags);
}

uint64_t VSTEFF::ProcessPluginBlock(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                                    std::vector<ChannelSource>& channelRecords,
                                    std::span<void* const> channelValues, uint32_t flags) noexcept {
  (void)channelRecords;
  (void)channelValues;
  (void)flags;
  VV* vv = instance.get();
  if (!vv || vv->processed.load() || vv->hold.load()) {
    return 0;
  }
  if (!channels.empty() && RunFrequencyMask(sampleRate, channels)) {
    return channels[0].bytes;
  }
  VSTZ* host = vv->host.get();
  if (vv->outOfProcess || !host || channels.empty()) {
    return 0;
  }
  const bool wide = channels[0].format == 1;
  if (vv->sampleBits != (wide ? 64 : 32)) {
    return 0;
  }
  const int32_t frames = host->BufferSize();
  if (frames <= 0) {
    return 0;
  }
  const uint64_t chunk = static_cast<uint64_t>(frames) * (wide ? 8u : 4u);
  const uint64_t total = channels[0].bytes;
  if (vv->processed.exchange(1)) {
    return 0;
  }
  W* application = AppOf(app);
  const size_t count = channels.size();
  for (uint64_t at = 0; at < total && total - at >= chunk; at += chunk) {
    if (vv->inputs) {
      for (int32_t i = 0; i < vv->audioInputs; ++i) {
        const ChannelBuffer& source = channels[static_cast<size_t>(i) % count];
        if (source.samples && vv->inputs[i] && source.bytes >= at + chunk) {
          std::memcpy(vv->inputs[i], static_cast<const uint8_t*>(source.samples) + at, chunk);
        }
      }
    }
    if (!vv->hold.load()) {
      ProcessPluginWithTransport(application, host, *vv);
    }
    if (!vv->outputs) {
      continue;
    }
    // Copies plug-in output `output` into channel `target` at the chunk's offset.
    auto hand = [&](int32_t output, size_t target) noexcept {
      ChannelBuffer& destination = channels[target];
      if (destination.samples && vv->outputs[output] && destination.bytes >= at + chunk) {
        std::memcpy(static_cast<uint8_t*>(destination.samples) + at, vv->outputs[output], chunk);
      }
    };
    if (portMap.manual) {
      for (int32_t output = 0; output < vv->audioOutputs; ++output) {
        for (const auto& entry : portMap.entries) {
          if (entry.connected && entry.port == output && entry.channel >= 0 &&
              static_cast<size_t>(entry.channel) < count) {
            hand(output, static_cast<size_t>(entry.channel));
          }
        }
      }
    } else {
      for (size_t i = 0; i < count && i < static_cast<size_t>(vv->audioOutputs); ++i) {
        hand(static_cast<int32_t>(i), i);
      }
    }
  }
  return total;
}

uint64_t VSTEFF::ProcessPluginChannel(uint32_t sampleRate, ChannelBuffer channel, ChannelSource channelRecord,
                                      void* value, uint32_t flags, size_t index, size_t count) noexcept {
  (void)index;
  (void)count;
  if (channelBlocks.size() != 2 || channelSources.size() != 2) {
    return 0;
  }
  channelBlocks[0] = channel;
  channelBlocks[1] = ChannelBuffer{};
  channelSources[0] = channelRecord;
  channelSources[1] = ChannelSource{};
  const std::array<void*, 2> pointers{value, nullptr};
  return ProcessPluginBlock(sampleRate, channelBlocks, channelSources, std::span<void* const>(pointers), flags);
}

void VSTEFF::ResizeChannelMap(size_t count) {
  if (portMap.manual) {
    return;
  }
  const size_t had = portMap.entries.size();
  portMap.entries.resize(count);
  for (size_t i = had; i < count; ++i) {
    portMap.entries[i].port = static_cast<int32_t>(i);
    portMap.entries[i].channel = static_cast<int32_t>(i);
    portMap.entries[i].connected = 1;
  }
}

int64_t VSTEFF::ProcessWithEvents(uint64_t partStart, uint64_t blockStart, int32_t ticksPerQuarter,
                                  std::span<const PR::MIDI::MIDIITEM> events, int32_t outputCount,
                                  float* const* outputs, const HANDLE* files, int32_t mode,
                                  std::vector<PluginMidiEvent>* collect, SampleAccumulator* accumulators) noexcept {
  VV* vv = instance.get();
  if (!vv || vv->outOfProcess) {
    return 0;
  }
  const std::shared_ptr<VSTZ> held = vv->host;  // kept for the call
  VSTZ* host = held.get();
  if (!host) {
    return 0;
  }
  if (mode == 2) {
    Sleep(200);
  }
  const int32_t frames = host->BufferSize();
  if (frames <= 0) {
    return 0;
  }
  const uint64_t n = static_cast<uint64_t>(frames);
  W* application = AppOf(app);
  const double rate = EventSampleRate(application);
  const double quarter = ticksPerQuarter > 0 ? ticksPerQuarter : 960;
  vv->pendingMidi.clear();
  int32_t tempo = 120;
  uint64_t blockAt = blockStart;
  const bool silentCollect = collect && events.empty();
  // The instrument's outputs are float blocks only when it was prepared at 32 bits.
  void* const* instanceOutputs = vv->sampleBits == 32 ? vv->outputs : nullptr;

  size_t next = 0;
  bool haveTime = false;
  uint64_t time = 0;
  int64_t bytesOut = 0;
  bool firstBlock = true;
  for (;;) {
    uint64_t previous = 0;  // in-block position of the previous pushed event
    while (next < events.size()) {
      const PR::MIDI::MIDIITEM& item = events[next];
      if (!haveTime) {
        if (mode == 0) {
          time = partStart + item.sampleTime;
        } else {
          time = item.time == 0 ? 0
                                : static_cast<uint64_t>(rate * static_cast<double>(item.time) /
                                                        (tempo * quarter / 60.0));
          if (IsTempoEvent(item)) {
            const uint32_t micro = (uint32_t{item.data[0]} << 16) | (uint32_t{item.data[1]} << 8) | item.data[2];
            if (micro) {
              tempo = static_cast<int32_t>(60.0 / (micro / 1000.0 / 1000.0));
            }
          }
        }
        haveTime = true;
      }
      if (time >= blockAt + n) {
        break;
      }
      if (time >= blockStart && mode != 1) {
        const uint64_t inBlock = time > blockAt ? time - blockAt : 0;
        const int64_t delta = static_cast<int64_t>(inBlock) - static_cast<int64_t>(previous);
        PushWithinRoom(vv->pendingMidi, MakeEvent(item, static_cast<int32_t>(delta)));
        previous = inBlock;
      } else {
        previous = 0;
      }
      ++next;
      haveTime = false;
    }

    const bool exhausted = next >= events.size();
    if (vv->pendingMidi.empty() && exhausted && !silentCollect) {
      break;
    }
    if (!collect) {
      host->ClearIn();
      host->ClearOut();
      if (!vv->pendingMidi.empty()) {
        vv->SendMidi(vv->pendingMidi.data(), static_cast<uint32_t>(vv->pendingMidi.size()), host, 0);
        if (mode != 0) {
          vv->pendingMidi.clear();
        }
      }
      // The first block claims the instance for this device buffer; the further blocks of a
      // render to files or buffers belong to the same call and run as well.
      const bool claimed = firstBlock ? !vv->processed.exchange(1) : true;
      if (claimed && !vv->hold.load()) {
        ProcessPluginWithTransport(application, host, *vv);
      }
    } else if (!silentCollect) {
      uint32_t collected = 0;
      for (const auto& event : vv->pendingMidi) {
        if (PushWithinRoom(*collect, event)) {
          ++collected;
        }
      }
      return collected;
    }

    if (files || outputs || accumulators) {
      for (int32_t i = 0; i < outputCount; ++i) {
        const int32_t index = i < vv->audioOutputs ? i : 0;
        const float* output =
            instanceOutputs && vv->audioOutputs > 0 ? static_cast<const float*>(instanceOutputs[index]) : nullptr;
        if (files) {
          if (portMap.entries.empty()) {
            try {
              ResizeChannelMap(static_cast<size_t>(std::max(vv->audioOutputs, 0)));
            } catch (...) {
              // Without a map the block is written all the same.
            }
          }
          DWORD written = 0;
          if (output && files[i] && files[i] != INVALID_HANDLE_VALUE &&
              WriteFile(files[i], output, static_cast<DWORD>(n * sizeof(float)), &written, nullptr)) {
            bytesOut += written;
          }
        } else if (output) {
          if (accumulators) {
            if (accumulators[i].buffer) {
              accumulators[i].Add(output, n, 1.0f, 0, false, false);
            }
          } else if (outputs[i]) {
            std::memcpy(outputs[i], output, n * sizeof(float));
          }
          bytesOut += static_cast<int64_t>(n * sizeof(float));
        }
      }
    }
    if (mode == 0 || silentCollect) {
      // One block only; a silent collect has no events to walk on.
      return mode == 0 ? static_cast<int64_t>(vv->pendingMidi.size()) : bytesOut;
    }
    blockAt += n;
    firstBlock = false;
  }
  return mode == 0 ? 0 : bytesOut;
}
