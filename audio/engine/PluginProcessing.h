#pragma once
// Plug-in effect processing: how a plug-in effect (VSTEFF) runs its hosted instance (VV) in the
// engine, and how the instance is made ready for it. The VSTEFF and VV members are declared with
// their classes (plugins/hosting) and defined in PluginProcessing.cpp:
//
// - VSTEFF::ProcessBlock: the channel blocks go through the instance in chunks of exactly its
//   block size k (a tail shorter than k stays unchanged). Plug-in input i takes channel i modulo
//   the channel count (a mono block feeds every input); outputs come back to channel i, or through
//   the effect's channel map (EFFX::portMap with `manual` set: each connected entry copies output
//   `port` into channel `channel`). Answers the first block's byte count, or 0 when nothing was
//   done: no instance, an instance already run in this device buffer or held, a sample width that
//   differs from the instance's, an instance that is not prepared.
// - VSTEFF::ProcessChannel: ProcessBlock on the channel alone (a two-entry list whose second entry
//   is empty).
// - VSTEFF::ProcessWithEvents (MIDI form): turns the events of a part's MIDI list into
//   PluginMidiEvent records block by block and plays them through the instance. Event time l:
//   mode 0, partStart + the event's sample time; other modes, rate x ticks / (tempo x ticks per
//   quarter / 60), the tempo starting at 120 and following tempo meta events (0x51, three bytes of
//   microseconds per quarter) for the events after them. Events before blockStart, and every
//   event in mode 1, are passed over. Per block: ClearIn, ClearOut, the block's events to the
//   instance (VV::SendMidi), one run, then the outputs: written to `files` (n x 4 bytes each),
//   summed into `accumulators` (accumulator rule) or copied to `outputs`. With `collect` the
//   block's events are appended to it instead and their number is returned; with `collect` and
//   no events (silent collect) the instance is not run and its current outputs are taken as they
//   are. Answer: mode 0, the events sent in the one block; collect, the events collected; other
//   modes, the bytes handed out over all blocks. Mode 2 (render to files) first waits 200 ms.
// - VV::SendMidi: in process, the host's SendMidiDirect; out of process, the 80-byte records
//   through the instance's MIDI byte array and SendMidiArray (E_FAIL above 10000 events).
//
// Processed flag: an instance runs at most once per device buffer. The flag is claimed with an
// atomic exchange just before the run, so two jobs that share an instance never run it both; the
// engine's per-buffer preparation clears it (ClearPluginProcessedFlags).
//
// Out-of-process instances: their host process does not exist yet; ProcessBlock and
// ProcessWithEvents do nothing for them (0) and PreparePluginInstance answers E_NOTIMPL.
//
// Threads: PreparePluginInstance and PreparePluginsForTransport allocate: main thread, at
// transport start, while the engine does not run the instances. ProcessPluginWithTransport,
// ClearPluginProcessedFlags and the processing members run on the engine threads and never
// allocate (the MIDI lists use the room reserved at preparation; events beyond it are dropped).
#include <windows.h>

#include <cstdint>

#include "hosting/VSTEFF.h"
#include "hosting/VSTZ.h"
#include "hosting/VV.h"

class W;

// The most events an instance takes in one block (room reserved in its MIDI lists; also the
// limit of an out-of-process MIDI array).
constexpr uint32_t kMaxPluginMidiEvents = 10000;

// Runs one block of `host` (the interface usable on this thread) with the transport of `app`:
// flags playing 2 / recording 8 / tempo and time signature valid 0x2400, the device sample rate,
// the play position, tempo and time signature that the engine published in `app`. E_POINTER when
// `host` is null; otherwise the host's answer. `app` may be null (stopped transport at the
// default tempo). Engine threads.
HRESULT ProcessPluginWithTransport(W* app, VSTZ* host, VV& instance) noexcept;

// Makes `instance` ready for playback: its port counts (Ports), its blocks for `frames` samples of
// `sampleBits` bits at `sampleRate` (Prepare, Blocks), room for kMaxPluginMidiEvents events in its
// MIDI lists, and a cleared processed flag. E_POINTER without a host object, E_NOTIMPL out of
// process, else the first failure of the host. Main thread.
HRESULT PreparePluginInstance(VV& instance, uint32_t sampleRate, int32_t frames, int32_t sampleBits);

// PreparePluginInstance for every instance of app.vsts that has a host object: instruments (MIDI
// inputs) at 32 bits, effects at the engine's width (64 when app.sampleFormat is 1). Answers the
// first failure (the other instances are still prepared). Main thread, at transport start.
HRESULT PreparePluginsForTransport(W& app, uint32_t sampleRate, int32_t frames);

// Clears the processed flag of every instance of app.vsts. The engine's per-buffer preparation,
// while no effect job runs.
void ClearPluginProcessedFlags(W& app) noexcept;
