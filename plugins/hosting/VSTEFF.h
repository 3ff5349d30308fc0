#pragma once
// VSTEFF: the effect that routes audio through a hosted plug-in instance (VV). Several effects may
// share one instance. This first form holds the instance and the application object, and keeps
// what a saved project needs to make the same effect again: the effect id it was made for (the
// effect factory's id, written as "n"; empty for a wrapper made otherwise, which writes no "n")
// and the plug-in's state chunk, asked of the instance's host object when saving and handed back
// to it when loading ("bstate", Base64 without line breaks; written only when the host gives a
// non-empty chunk). The audio processing through the instance (ProcessBlock, ProcessChannel, the
// MIDI form of ProcessWithEvents) is defined by the audio engine (PluginProcessing.cpp): a program
// that makes plug-in effects links the engine.
//
// Defined in this header only, so that this library does not link the project model (which
// links this library); users of the class link the model themselves.
//
// Copies share the instance, as copies of any EFFX share their shared pointers.
//
// Threads: as EFFX - made, copied, saved and loaded on the main (window) thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hosting/VSTZ.h"
#include "hosting/VV.h"
#include "model/EFFX.h"
#include "text/Base64.h"
#include "xml3/XML3.h"

class W;
struct SampleAccumulator;
namespace PR::MIDI {
struct MIDIITEM;
}

class VSTEFF : public EFFX {
 public:
  VSTEFF(W* application, std::shared_ptr<VV> hosted, std::string effectId = {})
      : EFFX(Family::HostedPlugin), app(application), instance(std::move(hosted)), id(std::move(effectId)) {
    texts.id = id;
  }
  VSTEFF(const VSTEFF& other) = default;
  VSTEFF& operator=(const VSTEFF& other) = default;
  ~VSTEFF() override = default;

  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<VSTEFF>(*this); }

  // The effect's members, "n" (when the effect has an id), "bstate" (when the host gives a state).
  void SaveXml(XML3::XMLElement& element) override {
    EFFX::SaveXml(element);
    if (!id.empty()) element.FindVariable("n", true)->SetValueString(id);
    std::vector<uint8_t> state;
    if (instance && instance->host && instance->host->GetState(state) == S_OK && !state.empty()) {
      element.FindVariable("bstate", true)->SetValueString(Base64Encode(state.data(), state.size(), false));
    }
  }

  // The effect's members; a "bstate" that decodes to a non-empty chunk goes to the host (a text
  // that is not Base64 decodes to nothing and leaves the plug-in as it is).
  void LoadXml(XML3::XMLElement& element) override {
    EFFX::LoadXml(element);
    auto text = element.GetVariable("bstate");
    if (!text || !instance || !instance->host) return;
    const std::vector<unsigned char> bytes = Base64DecodeText(text->GetValue().c_str());
    if (!bytes.empty()) instance->host->PutState(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  // ---- Processing through the instance (audio threads; defined by the audio engine) ----
  // The blocks of `channels` go through the instance in chunks of its block size, in place; answers
  // the first block's byte count when something was done, else 0 (see PluginProcessing.h).
  uint64_t ProcessBlock(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                        std::vector<ChannelSource>& channelRecords, std::span<void* const> channelValues,
                        uint32_t flags) noexcept override {
    return ProcessPluginBlock(sampleRate, channels, channelRecords, channelValues, flags);
  }
  // One channel through the instance (as ProcessBlock with that channel alone).
  uint64_t ProcessChannel(uint32_t sampleRate, ChannelBuffer channel, ChannelSource channelRecord, void* value,
                          uint32_t flags, size_t index, size_t count) noexcept override {
    return ProcessPluginChannel(sampleRate, channel, channelRecord, value, flags, index, count);
  }
  // MIDI (type 1) only when the instance takes MIDI (an instrument); every other type as EFFX.
  bool AcceptsType(int32_t type) const noexcept override {
    return type != 1 || (instance && instance->midiInputs > 0);
  }
  // 64-bit blocks only through an instance prepared for them.
  HRESULT CanProcess64Bit() const noexcept override {
    return instance && instance->sampleBits == 64 ? S_OK : E_NOTIMPL;
  }
  using EFFX::ProcessWithEvents;
  // Plays `events` (a part's MIDI list from its cursor) through the instance from `blockStart` on
  // and hands its outputs on (see PluginProcessing.h for the modes and the answer).
  int64_t ProcessWithEvents(uint64_t partStart, uint64_t blockStart, int32_t ticksPerQuarter,
                            std::span<const PR::MIDI::MIDIITEM> events, int32_t outputCount,
                            float* const* outputs, const HANDLE* files, int32_t mode,
                            std::vector<PluginMidiEvent>* collect, SampleAccumulator* accumulators) noexcept;
  uint64_t ProcessPluginBlock(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                              std::vector<ChannelSource>& channelRecords, std::span<void* const> channelValues,
                              uint32_t flags) noexcept;
  uint64_t ProcessPluginChannel(uint32_t sampleRate, ChannelBuffer channel, ChannelSource channelRecord,
                                void* value, uint32_t flags, size_t index, size_t count) noexcept;
  // Sizes the channel map (EFFX::portMap) to `count` entries, entry i routing output i to channel
  // i, unless the map is the user's (`manual`). Allocates.
  void ResizeChannelMap(size_t count);

  // The two-entry block lists that ProcessChannel hands to ProcessBlock; made with the effect so
  // that the audio threads never size them.
  std::vector<ChannelBuffer> channelBlocks = std::vector<ChannelBuffer>(2);
  std::vector<ChannelSource> channelSources = std::vector<ChannelSource>(2);

  // The effect id the wrapper was made for ("" when none).
  const std::string& PluginId() const { return id; }

  W* app = nullptr;
  std::shared_ptr<VV> instance;
  std::string id;
};
