#pragma once
// AUX: one aux bus of a scene. The scene (AE) holds its aux buses as a list of shared pointers;
// the application object turns each bus into a routing device of kind 9 ("AUX %zu") whose GUID is
// the bus's `g`, with one input and one output port per channel, so that routing links find the bus
// again by that GUID. The bus's saved form is the element that the snapshot undo of the bus's state
// exchanges and the project file keeps.
//
// XML form (attributes of the element the caller gives): "g" (GUID, registry form, always first),
// "n" (name, UTF-8), "ch" (channel count), "v" (level, float). Nothing of the run-time state below
// the "audio engine" line is saved.
//
// The record, its saved form and its run-time members are defined in this header (the project
// model holds, snapshots and saves buses without linking the engine, which sits above it). The
// bus's audio operations (ClearInputs, AddInput, AddInput64, IsLinked, MixAndProcess, SendOutputs)
// are plain member functions declared here and defined by the audio engine library
// (audio/engine/AuxBus.cpp); the model never calls them, so it links without them. There are no
// virtual functions.
//
// Threads: made, changed, saved and loaded on the main (window) thread. The run-time members and
// the audio operations belong to the thread that runs the current device buffer, under the engine
// mutex (the mix calls the operations one bus after another); the main thread sets muted, soloed,
// active, latency, the gains, the pan, the effect chain and the listen accumulator only while the
// engine is held still or stopped.
#include <windows.h>

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <objbase.h>

#include "engine/NonLinearSum.h"
#include "model/EFFX.h"
#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

class AE;
class EFFX;
class PAN;
class REBUFFER;
class W;
struct EngineChannelBuffer;
struct LINK;

// What a bus channel's latency holder holds: the channel's delay line. The FIFO receives every
// block of the channel and gives it back `latency` samples later (AUX::SendOutputs).
struct AUX_LATENCY {
  std::shared_ptr<REBUFFER> fifo;
};

// One channel of a bus as the audio engine mixes it. Audio thread (see the header comment).
struct AuxChannel {
  // The blocks added in the current device buffer (32-bit float samples as bytes). Only the first
  // `inputCount` entries are this buffer's; the later ones are emptied vectors kept for their
  // capacity, so that adding inputs does not allocate once the list has grown.
  std::vector<std::vector<uint8_t>> inputs;
  uint64_t inputCount = 0;
  // The channel's block: the sum of its inputs, then processed, scaled and delayed in place.
  std::vector<float> mix;
  // Holds an AUX_LATENCY once the bus had a positive latency; null before.
  std::shared_ptr<std::any> latency;
  // Meters: peak magnitude of the summed inputs and of the scaled output of the last buffer, and
  // their holds (only grown by the engine; the bus's owner resets them).
  float inputPeakHold = 0.0f;
  float inputPeak = 0.0f;
  float outputPeakHold = 0.0f;
  float outputPeak = 0.0f;
};

class AUX {
 public:
  // A new GUID (CoCreateGuid), no name, two channels, level 1.0.
  AUX() { CoCreateGuid(&g); }

  // Writes the bus into `element` (its attributes replace the ones of the same names).
  void SaveXml(XML3::XMLElement& element) const {
    element.FindVariable("g", true)->SetValueString(GuidToXmlText(g));
    element.FindVariable("n", true)->SetValueString(Utf8FromWide(name));
    element.FindVariable("ch", true)->SetValueUInt(channels);
    element.FindVariable("v", true)->SetValueFloat(volume);
  }
  // Reads the bus from `element`. An attribute that is missing or does not scan leaves its member
  // unchanged, except that a channel count below 1 is refused. `scene` is the scene that holds the
  // bus (may be null); nothing of it is read yet.
  void LoadXml(AE* scene, XML3::XMLElement& element) {
    (void)scene;
    // Text that is not a GUID leaves the bus's own.
    if (const auto v = element.GetVariable("g")) {
      const GUID parsed = GuidFromXmlText(v->GetValue());
      if (!IsEqualGUID(parsed, GUID{})) g = parsed;
    }
    if (const auto v = element.GetVariable("n")) name = WideFromUtf8(v->GetValue());
    if (const auto v = element.GetVariable("ch")) {
      const int32_t count = v->GetValueInt(0);
      if (count >= 1) channels = static_cast<uint32_t>(count);
    }
    if (const auto v = element.GetVariable("v")) volume = v->GetValueFloat(volume);
  }

  GUID g{};
  std::wstring name;
  // Number of audio channels of the bus; at least 1.
  uint32_t channels = 2;
  // Linear level of the bus's output.
  float volume = 1.0f;

  // ---- Audio engine: operations (audio/engine/AuxBus.cpp; audio thread) ----
  // Empties the input list of every bus channel (capacity kept) and sets each input count to 0.
  void ClearInputs() noexcept;
  // Appends a copy of `count` samples (null = silence) to the input list of bus channel `channel`,
  // growing the channel list to channel + 1 when needed, and sets `inputsAdded`. The copy is
  // multiplied by (the link's `wet`, 1.0 without a link) x `factor` when that product differs from
  // 1 by 0.001 or more. A count of 0 or less adds nothing. Allocates only while the lists grow.
  void AddInput(uint64_t channel, const float* samples, int32_t count, const LINK* link,
                float factor);
  // The same for the 64-bit engine: the samples are narrowed to 32-bit floats, the bus's one
  // sample width (every bus block is float in both engine widths).
  void AddInput64(uint64_t channel, const double* samples, int32_t count, const LINK* link,
                  float factor);
  // True when a link has this bus (a device of kind 9 with the bus's GUID) at either end.
  bool IsLinked(const std::vector<LINK>& links) const noexcept;
  // Sums each channel's inputs into its block with the non-linear sum, meters them, runs the
  // effect chain over the channels and adds the channels into the listen accumulator; clears
  // `inputsAdded`. A muted bus sums nothing and reports input peak 0.
  void MixAndProcess();
  // Applies volume and channel gains, meters the output, delays it by `latency` and delivers each
  // channel along the links that leave this bus: to device outputs (flag 0x2; `outputs` is the
  // engine's channel-buffer map, output port channel p at key inputs + p), armed tracks (0x4),
  // other buses (0x200) and live-stream servers (0x400). Returns 1 when a destination takes (or,
  // with dryRun, would take) the signal, else 0; dryRun writes nothing.
  int32_t SendOutputs(const std::vector<LINK>& links, std::map<int32_t, EngineChannelBuffer>& outputs,
                      uint32_t flags, bool dryRun);

  // ---- Audio engine: run-time state (not saved) ----
  uint8_t muted = 0;
  uint8_t soloed = 0;
  // 0 = the bus is switched off (link mixing then sends to the device output instead).
  uint8_t active = 1;
  // Set by the mix when a soloed track reaches the bus through links (directly or via buses).
  uint8_t soloReach = 0;
  // The mix's last answer of IsLinked.
  uint8_t linked = 0;
  // The channel records (grown by AddInput; not the same as the saved `channels` count).
  std::vector<AuxChannel> busChannels;
  // The bus's block of the active engine width, sized to the device buffer and zeroed by the mix
  // every buffer, with its contribution counts.
  std::vector<float> buffer32;
  SampleAccumulator fill32;
  std::vector<double> buffer64;
  SampleAccumulator64 fill64;
  // Where the bus's channels are summed for listening; buffer null = none (set by the owner).
  SampleAccumulator listen;
  // Delay of the bus's output in samples; 0 or less = none.
  int64_t latency = 0;
  // Per-channel gains (used with two or more channels) and per-output-port gains; a missing entry
  // reads as 1.
  std::vector<float> channelGains;
  std::vector<float> portGains;
  // Output pan: the x value of entry i of its `levels` is the level (0..1) of channel or port i.
  std::shared_ptr<PAN> outputPan;
  // The application object that mixes the bus (set by the mix every buffer); null before.
  W* owner = nullptr;
  // The bus's effect chain, in processing order, and the descriptors, views and scratch the
  // engine hands to it (kept from buffer to buffer for their capacity).
  std::vector<std::shared_ptr<EFFX>> effects;
  std::vector<ChannelBuffer> effectBlocks;
  std::vector<ChannelSource> effectSources;
  std::vector<std::vector<uint8_t>> effectScratch;
  std::vector<void*> effectViews;
  std::vector<uint8_t> singleScratch;
  // Scratch for widening a float block for the 64-bit engine's destinations.
  std::vector<double> wideScratch;
  // Set by AddInput, cleared at the end of MixAndProcess.
  uint8_t inputsAdded = 0;
};

// make_shared of a new bus. Main thread.
inline std::shared_ptr<AUX> MakeAux() { return std::make_shared<AUX>(); }
