#pragma once
// VSTZ: the host object of one loaded plug-in instance. The project document and the instance
// record (VV) use its state chunk and parameter list; the audio engine drives the instance through
// its processing operations: the port counts, the block size, the instance's own input and output
// blocks, clearing them, handing it MIDI events and running one block with the transport.
// PluginMidiEvent is the 80-byte MIDI record that crosses to the host, PluginTransport the
// transport that one run is told of. These are our own declarations of the plug-in host's
// interface; the plug-in host library implements it for each kind of plug-in it can load, and
// tests implement it with objects of their own (hosting/TestPlugins.h).
//
// Blocks: after Prepare the instance owns AudioInputs() input and AudioOutputs() output blocks of
// BufferSize() samples each, of the sample width given to Prepare (32 = float, 64 = double); the
// engine copies its channel blocks into the inputs, calls Process and copies the outputs back.
// MIDI events handed in before a run are played in that run; their frame offsets are deltas from
// the previous event of the list (the first from the block start).
//
// Threads: GetState, PutState, GetParameters, SetParameter, Ports, Prepare: the main (window)
// thread while the instance is held still (Prepare at transport start, never in the audio
// callback). BufferSize, Blocks, ClearIn, ClearOut, SendMidiDirect, SendMidiArray and Process: the
// thread that runs the effect (audio thread or pool worker), one thread at a time per instance;
// they must not allocate, block or throw. The base answers E_NOTIMPL (0 for BufferSize) for every
// processing operation, so a host without processing never reports a run it did not do.
#include <windows.h>

#include <oleauto.h>

#include <cstdint>
#include <vector>

#include "hosting/VSTPARAMETER.h"

// One MIDI event as a plug-in host receives it (80 bytes, laid out as the host expects; arrays
// of it cross to an out-of-process host as raw bytes, record after record).
struct PluginMidiEvent {
  // Frames from the block start while collected; once ordered for sending, from the previous
  // event of the list (delta).
  int32_t offset = 0;
  // The event's second word.
  int32_t word = 0;
  // The packed message: status in bits 0-7 (channel in bits 0-3), data 1 in bits 8-15, data 2 in
  // bits 16-23.
  uint32_t message = 0;
  uint32_t reserved = 0;
  // For queued events the absolute offset in the block plus one (0 = not numbered); 0 for events
  // collected per track.
  int64_t position = 0;
  // 1 when `extension` carries the event's extension block.
  uint8_t hasExtension = 0;
  uint8_t extension[48] = {};
  uint8_t unused[7] = {};
};
static_assert(sizeof(PluginMidiEvent) == 80, "PluginMidiEvent crosses to the host as 80 bytes");

// The transport handed to one run of an instance.
struct PluginTransport {
  // Transport flags: kPlaying, kRecording, kTempoAndSignatureValid.
  static constexpr uint32_t kPlaying = 2;
  static constexpr uint32_t kRecording = 8;
  static constexpr uint32_t kTempoAndSignatureValid = 0x2400;
  uint32_t flags = 0;
  // Hz.
  double sampleRate = 0;
  // The song position in samples.
  uint64_t position = 0;
  // Beats per minute.
  double tempo = 120.0;
  int32_t beatsPerBar = 4;
  int32_t beatUnit = 4;
};

class VSTZ {
 public:
  VSTZ() = default;
  VSTZ(const VSTZ&) = delete;
  VSTZ& operator=(const VSTZ&) = delete;
  virtual ~VSTZ() = default;

  // The plug-in's state chunk. S_OK: `state` holds the chunk, which may be empty (the plug-in keeps
  // its state in its parameters only). S_FALSE or a failure: the plug-in returns no chunk at all.
  virtual HRESULT GetState(std::vector<uint8_t>& state) = 0;
  // Hands the plug-in a state chunk saved earlier. A failure leaves the plug-in in its default
  // state.
  virtual HRESULT PutState(const std::vector<uint8_t>& state) = 0;
  // The plug-in's parameters with their current values, in the plug-in's order.
  virtual HRESULT GetParameters(std::vector<hostralib::VSTPARAMETER>& parameters) = 0;
  // Sets the parameter that the plug-in numbers `index` to `value` (normalized, 0 to 1).
  virtual HRESULT SetParameter(int32_t index, double value) = 0;

  // ---- Processing ----
  // The instance's port counts: audio inputs, audio outputs, MIDI inputs, MIDI outputs (a MIDI
  // input marks an instrument).
  virtual HRESULT Ports(int32_t& audioInputs, int32_t& audioOutputs, int32_t& midiInputs,
                        int32_t& midiOutputs) {
    audioInputs = audioOutputs = midiInputs = midiOutputs = 0;
    return E_NOTIMPL;
  }
  // Makes the instance's blocks for `frames` samples per run at `sampleRate` Hz and `sampleBits`
  // (32 or 64) bits per sample. Allocates: main thread, at transport start.
  virtual HRESULT Prepare(uint32_t sampleRate, int32_t frames, int32_t sampleBits) {
    (void)sampleRate;
    (void)frames;
    (void)sampleBits;
    return E_NOTIMPL;
  }
  // Samples per run (the block size given to Prepare); 0 while not prepared.
  virtual int32_t BufferSize() const noexcept { return 0; }
  // The instance's input and output block tables (one block pointer per port); null tables while
  // not prepared. The tables and blocks stay in place until the next Prepare.
  virtual HRESULT Blocks(void* const*& inputs, void* const*& outputs) noexcept {
    inputs = nullptr;
    outputs = nullptr;
    return E_NOTIMPL;
  }
  // Zeroes the input blocks / the output blocks.
  virtual HRESULT ClearIn() noexcept { return E_NOTIMPL; }
  virtual HRESULT ClearOut() noexcept { return E_NOTIMPL; }
  // Hands `count` events to the instance for its next run (offsets are deltas). `flags` is the
  // caller's (0).
  virtual HRESULT SendMidiDirect(const PluginMidiEvent* events, uint32_t count, uint32_t flags) noexcept {
    (void)events;
    (void)count;
    (void)flags;
    return E_NOTIMPL;
  }
  // The same for an out-of-process instance: `array` is a locked one-dimensional OLE array of
  // signed bytes holding `count` PluginMidiEvent records.
  virtual HRESULT SendMidiArray(SAFEARRAY* array, uint32_t count, uint32_t flags) noexcept {
    (void)array;
    (void)count;
    (void)flags;
    return E_NOTIMPL;
  }
  // Runs one block: the inputs and the events handed in since the last run become the outputs.
  virtual HRESULT Process(const PluginTransport& transport) noexcept {
    (void)transport;
    return E_NOTIMPL;
  }
};
