#pragma once
// Plug-in instances while the transport is stopped: the buffer mix runs every hosted plug-in
// instance of the application (W::vsts) once per buffer so that instruments played live and
// plug-ins fed by live input are heard. Declared with W (app/shell/W.h), defined in
// StoppedInstances.cpp:
//
// - W::ProcessStoppedInstance(links, instance, link, stopped) -> 0, or E_PENDING (0x8000000A) when
//   an armed track that monitors with inserts (dm 2) takes the instance through its chain (an
//   audio-only hosted effect hosting it comes before any MIDI-taking hosted effect of those
//   chains). Otherwise an active instance with outputs runs once (its processed flag; a held
//   instance does not run) and its outputs reach the device: output i on device output i, for
//   outputs 1 and 2 and for every output that a track link hosting the instance names; while the
//   after-stop tail countdown runs nothing reaches the device. When the first track with dm 2
//   that hosts the instance has at least two effects, the outputs go through the rest of that
//   chain first. `stopped` is the caller's statement that the transport is stopped; the playing
//   flag decides.
// - W::CopyInstanceOutput(instance, link, gain, pan, track, channel): writes one instance output
//   (the link's source port channel, else `channel` when the instance has it, else 0) into the
//   track channel's work block (TRACKCHANNEL::work, engine width, one device buffer) at
//   PanGain(gain, pan, channel), replacing what the block held.
// - W::FindPluginInstance(device): the instance of W::vsts with the device's GUID, or null.
// - The bus a link names is found by W::FindUnmutedAux (audio/engine/WindowOperations.h).
//
// Instances are read in process only: an out-of-process instance has no sample blocks here and
// sends nothing. An instance is "active" while it has a host object.
//
// Threads: the thread that runs the device buffer, under the engine mutex and the shared lock of
// the scene's links; the effect chains and the instance list are held still. No allocation once
// the tracks' work blocks have their size.
#include <cstdint>

// The gain of channel `channel` at pan `pan` (-1 left to +1 right): `gain` when |pan| < 0.001;
// gain x (1 + pan) for channel 1 when pan < 0; gain x (1 - pan) for channel 0 when pan > 0;
// otherwise `gain`. Any thread.
float PanGain(float gain, float pan, uint64_t channel) noexcept;
