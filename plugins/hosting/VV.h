#pragma once
// VV: one loaded plug-in instance: its host object, its identity, the options the user set on it
// and its state presets. The application object (W::vsts) keeps the list of live instances; the
// effect wrappers that route audio through an instance share it. The project document stores every
// instance of that list that the program did not make on its own.
//
// Stored fields (project keys): g, f, custonname, thr, sop, orchestra, vstclass, outs,
// orchestraname, orchestratype, styleplayer, og, og2, the presets, and the host's state.
//
// Threads: made and changed on the main (window) thread.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosting/VSTZ.h"

class VSTPRESET;

struct VV {
  // A new id (CoCreateGuid), no host object, every option 0 and every text empty.
  VV();
  VV(const VV&) = delete;
  VV& operator=(const VV&) = delete;
  ~VV();

  // Identifies the instance in the project; the effect elements refer to it ("g").
  GUID g{};
  // The plug-in file ("f").
  std::wstring path;
  // The name the user gave the instance; empty = the plug-in's own name ("custonname").
  std::wstring customName;
  // The plug-in itself; null while no host object is loaded.
  std::shared_ptr<VSTZ> host;
  // The instance runs on a worker thread of its own ("thr").
  int32_t multithreadMode = 0;
  // The offline render skips this instance when not 0 ("sop").
  int32_t skipOfflineProcessing = 0;
  // Instrument-library instrument number; 0 = not a library instrument ("orchestra").
  int32_t orchestra = 0;
  // Library instrument type and name ("orchestratype", "orchestraname").
  int32_t orchestraType = 0;
  std::wstring orchestraName;
  // Style-player setting of a library instrument ("styleplayer").
  int32_t stylePlayer = 0;
  // The two group ids of a library instrument ("og", "og2").
  GUID og{};
  GUID og2{};
  // The plug-in kind number handed to the loader ("vstclass").
  int32_t pluginClass = 0;
  // Number of audio outputs ("outs").
  int32_t audioOutputs = 0;
  // The instance's state presets, in menu order.
  std::vector<std::shared_ptr<VSTPRESET>> presets;
  // Set on the instrument that the program makes by itself for a MIDI track without one; such an
  // instance is made again when the project is opened and is not stored.
  uint8_t autoInstrument = 0;

  // ---- Processing state (not stored) ----
  // Filled on the main thread when the instance is prepared for playback (PreparePluginInstance,
  // audio engine), read by the engine threads. `processed` and `hold` are the only members that
  // change while the engine runs.
  // 1 = the instance lives in an out-of-process host (samples through `sharedMapping`, MIDI through
  // `midiArray`).
  uint32_t outOfProcess = 0;
  // Out of process: the host interface usable on each thread other than the main thread, by thread
  // id (the main thread uses `host`).
  std::map<DWORD, std::shared_ptr<VSTZ>> threadHosts;
  // The other port counts of the host's Ports (its audio output count goes to `audioOutputs`).
  int32_t audioInputs = 0;
  int32_t midiInputs = 0;
  int32_t midiOutputs = 0;
  // The sample width of the instance's blocks (32 or 64 bits) and its block tables (one block per
  // port, VSTZ::Blocks); null tables while not prepared.
  int32_t sampleBits = 32;
  void* const* inputs = nullptr;
  void* const* outputs = nullptr;
  // Out of process: the start of the shared sample mapping; null otherwise.
  uint8_t* sharedMapping = nullptr;
  // Set once the instance has run in the current device buffer (no second run then); cleared by
  // the engine's per-buffer preparation.
  std::atomic<uint8_t> processed{0};
  // Set by the instance's owner: while set the instance is not run at all.
  std::atomic<uint8_t> hold{0};
  // The events of the next run, and the list that collects events instead of sending them; room
  // is reserved at preparation so that the audio threads do not allocate.
  std::vector<PluginMidiEvent> pendingMidi;
  std::vector<PluginMidiEvent> collectMidi;
  // Out of process: the MIDI byte array (800000 signed bytes, kept locked), made on first send.
  std::shared_ptr<SAFEARRAY> midiArray;

  // Hands `count` events to the instance: in process through the host object's SendMidiDirect;
  // out of process through the MIDI byte array and SendMidiArray on `threadHost` (the host object
  // when null), E_FAIL for more than 10000 events. Answers the host's result. Defined by the audio
  // engine (PluginProcessing.cpp). The thread that runs the instance.
  HRESULT SendMidi(const PluginMidiEvent* events, uint32_t count, VSTZ* threadHost, uint32_t flags);

  // ---- Per-buffer MIDI dispatch of the audio engine (audio/engine/PreMix.h) ----
  // 1 = the instance processes on a thread of its own: the engine's dispatch starts a run by
  // setting `startEvent` after resetting `doneEvent`, and waits for `doneEvent`. Both are
  // manual-reset events made and closed by the owner of that thread (null while it has none).
  uint8_t ownThread = 0;
  HANDLE startEvent = nullptr;
  HANDLE doneEvent = nullptr;
  // How many producers added events to `pendingMidi` in the current device buffer; the dispatch
  // orders the queue before sending it when more than one did.
  std::atomic<int32_t> midiProducers{0};
  // Orders `pendingMidi` by each event's `position` (absolute offset + 1; 0 = not numbered) and
  // rewrites the offsets of the numbered events as deltas from the previous numbered one. Never
  // allocates. The thread that runs the dispatch, under the MIDI dispatch mutex.
  void SortPendingMidi() noexcept;
  // Sends "all notes off" (controller 123, value 0) on each of the 16 MIDI channels through
  // SendMidi (`threadHost` as there). Answers SendMidi's result. Defined by the audio engine.
  // The thread that runs the instance.
  HRESULT SendMidiPanic(VSTZ* threadHost);
};
