#pragma once
// AUX: one auxiliary (mixing) bus of a scene. The scene (AE) holds its buses as an ordered list of
// shared pointers; the application object turns each bus into a routing device of kind 9
// ("AUX %zu") whose GUID is the bus's `g`, with ports per channel, so that routing links find the
// bus again by that GUID. Audio reaches a bus channel along links (AddInputFloat/AddInputDouble),
// is summed and processed by the engine step, and leaves along the links from the bus.
//
// Saved form (AUX::SaveXml, into an element the caller gives empty; the project file keeps it as
// ae/aux/a and the snapshot undo of the bus exchanges it): attributes "g" (braced upper-case GUID),
// "nch" (channel count), "hide" (when nonzero), "n" (UTF-8 name), "gs" ("1" for a group bus),
// "mixervolumemode" (when nonzero), "w2" (mixer position, "%llu"; all ones = none), "muted",
// "armed", "solo" ("1" when set), "latency" ("%lli", when nonzero); children "live" (the mixer
// strip), "color" / "fgcolor" (brushes, when visible), "pan" (when the bus has a panner) and
// "effs" (one "e" per effect, when the chain is not empty), "jins" / "jouts" (one "e" per network
// input / output, JRTP, when there are any). Nothing else is written. The network inputs and
// outputs are kept and saved as read; the program has no RTP connection to open them with yet.
//
// The record, its saved form and its run-time members are defined in this header (the project
// model holds, snapshots and saves buses without linking the engine, which sits above it). The
// readers that make effects sit above the model too, so they are handed down through
// AUX::xmlReaders (set by the project files library when it is linked); without them a load keeps
// the effect chains it finds and reads the strip's own values only. The bus's audio operations and
// routing queries are plain member functions declared here and defined by the audio engine library
// (audio/engine/AuxBus.cpp); the model never calls them, so it links without them. There are no
// virtual functions.
//
// Threads: made, changed, saved, loaded and deleted on the main (window) thread. The run-time
// members and the audio operations belong to the thread that runs the current device buffer,
// under the engine mutex (the mix calls the operations one bus after another: two contributions to
// one bus must never run at once); the main thread changes the saved members only while the engine
// is held still or stopped. The routing queries read a link list their caller holds under the
// scene's link lock (AE::ReadLinks or AE::ModifyLinks).
#include <windows.h>

#include <any>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <objbase.h>

#include "engine/NonLinearSum.h"
#include "imagefx/BRUSH.h"
#include "mixer/PAN.h"
#include "model/EFFX.h"
#include "model/ModelXml.h"
#include "model/TRACK.h"
#include "remote/JRTP.h"
#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

class AE;
class EFFX;
class REBUFFER;
class W;
struct EngineChannelBuffer;
struct LINK;

// Channel counts read from a saved bus are capped here, so that a damaged or hostile file cannot
// make a bus allocate gigabytes of channel records.
inline constexpr int32_t kMaxAuxChannels = 256;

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

// The readers of a bus's saved form that live above the project model (they make effects through
// the scene's effect loader). Set once at start by the project files library; null while it is not
// linked.
struct AuxXmlReaders {
  // Makes the effect an effect element describes (with its settings read) for `project`; null when
  // the element names no known effect.
  std::shared_ptr<EFFX> (*makeEffect)(AE* project, XML3::XMLElement& element) = nullptr;
  // Replaces a mixer strip (values and effect chain) from its element.
  void (*loadStrip)(MixerStrip& strip, AE* project, XML3::XMLElement& element) = nullptr;
};

class AUX {
 public:
  // A new bus with `channelCount` channels (0 or less gives 1), a new GUID (CoCreateGuid) and
  // every other member at its default. The creator sets `owner` and appends the bus to its scene.
  explicit AUX(int32_t channelCount = 2) : channels(channelCount > 1 ? static_cast<uint32_t>(channelCount) : 1u) {
    busChannels.resize(channels);
    CoCreateGuid(&g);
  }

  // The readers that make effects and strips (see AuxXmlReaders). Main thread.
  static inline AuxXmlReaders xmlReaders{};

  // Writes the bus into `element` (give an empty one: children are appended), in the order and
  // under the conditions of the header comment.
  void SaveXml(XML3::XMLElement& element) const {
    element.FindVariable("g", true)->SetValueString(GuidToXmlText(g));
    element.FindVariable("nch", true)->SetValueUInt(channels);
    MixerStripSaveXml(strip, *element.AddElement("live"));
    if (hidden != 0) element.FindVariable("hide", true)->SetValueInt(hidden);
    element.FindVariable("n", true)->SetValueString(Utf8FromWide(name));
    if (groupBus != 0) element.FindVariable("gs", true)->SetValueString("1");
    if (volumeMode != 0) element.FindVariable("mixervolumemode", true)->SetValueInt(volumeMode);
    element.FindVariable("w2", true)->SetValueU64(mixerPosition);
    if (muted) element.FindVariable("muted", true)->SetValueString("1");
    if (armed) element.FindVariable("armed", true)->SetValueString("1");
    if (soloed) element.FindVariable("solo", true)->SetValueString("1");
    if (color.IsVisible()) BrushSaveXml(color, *element.AddElement("color"));
    if (textColor.IsVisible()) BrushSaveXml(textColor, *element.AddElement("fgcolor"));
    if (latency != 0) {
      element.FindVariable("latency", true)->SetFormattedValue("%lli", static_cast<long long>(latency));
    }
    if (outputPan) outputPan->SaveXml(*element.AddElement("pan"));
    if (!effects.empty()) {
      XML3::XMLElement* list = element.AddElement("effs");
      for (const auto& effect : effects) {
        if (effect) effect->SaveXml(*list->AddElement("e"));
      }
    }
    if (!networkInputs.empty()) {
      XML3::XMLElement* list = element.AddElement("jins");
      for (const JRTP& input : networkInputs) input.SaveXml(*list->AddElement("e"));
    }
    if (!networkOutputs.empty()) {
      XML3::XMLElement* list = element.AddElement("jouts");
      for (const JRTP& output : networkOutputs) output.SaveXml(*list->AddElement("e"));
    }
  }

  // Reads the bus from `element` in the order g, live, n, nch, gs, color, fgcolor, w2, latency,
  // mixervolumemode, pan, muted, armed, solo, hide, effs, jins, jouts. A missing value gives the member its
  // default (a missing "color" / "fgcolor" a default brush; a missing "pan" keeps the panner), a
  // number that does not scan keeps the default. A missing or unparsable "g" gives the null GUID
  // (the file's identity is what links refer to; links cannot tell two such buses apart). "nch" below 2 gives 1 channel, above
  // kMaxAuxChannels gives kMaxAuxChannels. `project` is the scene the strip's and the bus's effects
  // are made for (may be null: then no effect is made). The effect chain is replaced when the
  // effect maker is present (a child that makes no effect is skipped).
  void LoadXml(AE* project, XML3::XMLElement& element) {
    const auto identity = element.GetVariable("g");
    g = identity ? GuidFromXmlText(identity->GetValue()) : GUID{};
    {
      XML3::XMLElement empty("live");
      const auto live = element.FindElement("live");
      XML3::XMLElement& source = live ? *live : empty;
      if (xmlReaders.loadStrip) {
        xmlReaders.loadStrip(strip, project, source);
      } else {
        MixerStripLoadXml(strip, project, source);
      }
    }
    name = WideFromUtf8(Text(element, "n"));
    {
      const int32_t count = Int(element, "nch", 1);
      SetChannelCount(count < 2 ? 1 : (count > kMaxAuxChannels ? kMaxAuxChannels : count));
    }
    groupBus = Int(element, "gs", 0);
    LoadBrush(color, element, "color");
    LoadBrush(textColor, element, "fgcolor");
    mixerPosition = UINT64_MAX;
    if (const auto v = element.GetVariable("w2")) mixerPosition = v->GetValueU64(UINT64_MAX);
    latency = 0;
    if (const auto v = element.GetVariable("latency")) {
      long long value = 0;
      if (std::sscanf(v->GetValue().c_str(), "%lli", &value) == 1) latency = value;
    }
    volumeMode = Int(element, "mixervolumemode", 0);
    if (const auto pan = element.FindElement("pan")) {
      if (!outputPan) outputPan = MakePan();
      outputPan->LoadXml(*pan);
    }
    muted = Int(element, "muted", 0) != 0 ? 1 : 0;
    armed = Int(element, "armed", 0) != 0 ? 1 : 0;
    soloed = Int(element, "solo", 0) != 0 ? 1 : 0;
    hidden = Int(element, "hide", 0);
    if (xmlReaders.makeEffect) {
      effects.clear();
      if (const auto list = element.FindElement("effs"); list && project) {
        for (const auto& child : list->GetChildren()) {
          if (!child) continue;
          if (auto effect = xmlReaders.makeEffect(project, *child)) effects.push_back(std::move(effect));
        }
      }
    }
    // The network lists are appended to, each entry starting from an empty address and port 0.
    for (const auto& [name, list] : {std::pair{"jins", &networkInputs}, std::pair{"jouts", &networkOutputs}}) {
      if (const auto found = element.FindElement(name)) {
        for (const auto& child : found->GetChildren()) {
          if (!child) continue;
          JRTP entry;
          entry.LoadXml(*child);
          list->push_back(std::move(entry));
        }
      }
    }
  }

  // Sets the channel count to `count` (at least 1) and sizes the channel records to it. Main
  // thread, engine held still.
  void SetChannelCount(int32_t count) {
    channels = count > 1 ? static_cast<uint32_t>(count) : 1u;
    busChannels.resize(channels);
  }

  GUID g{};
  std::wstring name;
  // Number of audio channels of the bus; at least 1. Saved as "nch"; the engine widens it when a
  // contribution arrives for a higher channel.
  uint32_t channels = 1;
  // Index of the first track that follows the bus in the mixer console; all ones = none ("w2").
  uint64_t mixerPosition = UINT64_MAX;
  // Read by the mixer console; all ones at creation. Not saved.
  uint64_t secondPosition = UINT64_MAX;
  // Nonzero: a group bus made by the mixer for a set of tracks ("gs").
  int32_t groupBus = 0;
  // How the mixer shows the fader: 0 logarithmic (dB), 1 linear ("mixervolumemode").
  int32_t volumeMode = 0;
  // The bus's mixer strip: its fader is the bus's output level, linear (1.0 = unity).
  MixerStrip strip;
  // Background of the bus's header and strip, and the colour of its name.
  BRUSH color;
  BRUSH textColor;
  uint8_t armed = 0;
  // Nonzero: the bus is hidden in the views ("hide").
  int32_t hidden = 0;

  // ---- Audio engine: operations (audio/engine/AuxBus.cpp; audio thread) ----
  // Empties the blocks of every bus channel (capacity kept) and sets each block count to 0.
  void ClearInputs() noexcept;
  // Adds one contribution of `count` samples (null = silence) to bus channel `channel`: a channel
  // the bus does not have yet widens the bus to channel + 1 channels; the samples are copied into
  // the channel's next block (blocks are reused from buffer to buffer); the copy is multiplied by
  // (the link's `wet`, 1.0 without a link) x `gain` unless that product is within 0.001 of 1
  // (compared in single precision); the has-input flag is set. A negative count adds nothing.
  // Allocates only for a new channel or a new highest number of contributions.
  void AddInputFloat(uint64_t channel, const float* samples, int32_t count, const LINK* link,
                     float gain);
  // The same for the 64-bit engine: the multiplier is formed in double (the link's level widened
  // first) and applied in double; the block keeps the bus's one sample width, 32-bit float, which
  // the summing of the engine step reads in both engine widths.
  void AddInputDouble(uint64_t channel, const double* samples, int32_t count, const LINK* link,
                      float gain);
  // True when some link of `links` starts at a device end and ends at this bus (its to-device is
  // set, either end is a device of kind 9, and the to-device's GUID is this bus's). A link from a
  // track does not count.
  bool HasDeviceFeed(const std::vector<LINK>& links) const noexcept;
  // The number of distinct audio-device output channels (to-device of kind 1 with a port) that
  // links from this bus (from-device of kind 9 with this bus's GUID) reach; channels are told
  // apart by their port index within the outputs, modulo 64.
  uint64_t CountDeviceOutputs(const std::vector<LINK>& links) const noexcept;
  // False when `track` does not send to this bus (then *level = -1) or sends to every channel of
  // it at one common level (then *level = that level, and each such link is appended to
  // *sendLinks); true for a partial or mixed-level send. An empty track or link list answers false
  // without writing *level. `level` and `sendLinks` may be null. Main thread (reads the track's
  // channel count).
  bool TrackSendIsIrregular(const std::vector<LINK>& links, const std::shared_ptr<TRACK>& track,
                            float* level, std::vector<LINK>* sendLinks) const;
  // True when a link has this bus (a device of kind 9 with the bus's GUID) at either end.
  bool IsLinked(const std::vector<LINK>& links) const noexcept;
  // Sums each channel's inputs into its block with the non-linear sum, meters them, runs the
  // effect chain over the channels and adds the channels into the listen accumulator; clears
  // `inputsAdded`. A muted bus sums nothing and reports input peak 0.
  void MixAndProcess();
  // Applies the strip's fader and the channel gains, meters the output, delays it by `latency` and delivers each
  // channel along the links that leave this bus: to device outputs (flag 0x2; `outputs` is the
  // engine's channel-buffer map, output port channel p at key inputs + p), armed tracks (0x4),
  // other buses (0x200) and live-stream servers (0x400). Returns 1 when a destination takes (or,
  // with dryRun, would take) the signal, else 0; dryRun writes nothing.
  int32_t SendOutputs(const std::vector<LINK>& links, std::map<int32_t, EngineChannelBuffer>& outputs,
                      uint32_t flags, bool dryRun);

  // ---- Audio engine: state ----
  // Saved ("muted", "solo"): whether the engine step processes the bus.
  uint8_t muted = 0;
  uint8_t soloed = 0;
  // Not saved from here on, except `latency`, `outputPan` and `effects`.
  // 0 = the bus is switched off (link mixing then sends to the device output instead).
  uint8_t active = 1;
  // Set by the mix when a soloed track reaches the bus through links (directly or via buses).
  uint8_t soloReach = 0;
  // The mix's last answer of IsLinked.
  uint8_t linked = 0;
  // The channel records, `channels` of them (grown with it by AddInputFloat / AddInputDouble).
  std::vector<AuxChannel> busChannels;
  // The bus's block of the active engine width, sized to the device buffer and zeroed by the mix
  // every buffer, with its contribution counts.
  std::vector<float> buffer32;
  SampleAccumulator fill32;
  std::vector<double> buffer64;
  SampleAccumulator64 fill64;
  // Where the bus's channels are summed for listening; buffer null = none (set by the owner).
  SampleAccumulator listen;
  // Delay of the bus's output in samples that the engine compensates; 0 or less = none
  // ("latency").
  int64_t latency = 0;
  // Per-channel gains (used with two or more channels) and per-output-port gains; a missing entry
  // reads as 1.
  std::vector<float> channelGains;
  std::vector<float> portGains;
  // RTP receivers feeding the bus ("jins") and senders fed by it ("jouts"), kept as read.
  std::vector<JRTP> networkInputs;
  std::vector<JRTP> networkOutputs;
  // The bus's panner ("pan"; null until the file or the mixer makes one): the x value of entry i of
  // its `levels` is the level (0..1) of channel or port i.
  std::shared_ptr<PAN> outputPan;
  // The application object whose device and lists the bus uses: set by the creator (the project
  // reader: the main application object) and by the mix every buffer; may be null.
  W* owner = nullptr;
  // The bus's effect chain, in processing order ("effs"), and the descriptors, views and scratch the
  // engine hands to it (kept from buffer to buffer for their capacity).
  std::vector<std::shared_ptr<EFFX>> effects;
  std::vector<ChannelBuffer> effectBlocks;
  std::vector<ChannelSource> effectSources;
  std::vector<std::vector<uint8_t>> effectScratch;
  std::vector<void*> effectViews;
  std::vector<uint8_t> singleScratch;
  // Scratch for widening a float block for the 64-bit engine's destinations.
  std::vector<double> wideScratch;
  // The has-input flag: set by AddInputFloat / AddInputDouble, cleared at the end of
  // MixAndProcess.
  uint8_t inputsAdded = 0;
  // Set by the engine step from HasDeviceFeed.
  int32_t fedByDevice = 0;

 private:
  static std::string Text(const XML3::XMLElement& element, const char* key) {
    const auto v = element.GetVariable(key);
    return v ? v->GetValue() : std::string();
  }
  static int32_t Int(const XML3::XMLElement& element, const char* key, int32_t fallback) {
    const auto v = element.GetVariable(key);
    return v ? v->GetValueInt(fallback) : fallback;
  }
  static void LoadBrush(BRUSH& brush, XML3::XMLElement& element, const char* key) {
    XML3::XMLElement empty(key);
    const auto child = element.FindElement(key);
    BrushLoadXml(brush, child ? *child : empty);
  }
};

// make_shared of a new bus with `channelCount` channels (0 or less gives 1). Main thread.
inline std::shared_ptr<AUX> MakeAux(int32_t channelCount = 2) { return std::make_shared<AUX>(channelCount); }
