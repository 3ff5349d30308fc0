#pragma once
// Link mixing: W::MixLinks(links, blockLength, tickCount), declared with W (app/shell/W.h) and
// defined in LinkMixing.cpp, walks the current scene's routing links once per device buffer (the
// walk ends as soon as a count-in runs) and moves each link's signal to its destination:
//
// - From a track channel (the channel's render block X): to an aux bus (AUX::AddInputFloat /
//   AddInputDouble at the track's fader times its send gain of the bus channel, the latter only while
//   playing, monitoring with inserts or rendering offline) or to a device output (the accumulator
//   rule at G x clamp(link wet, 0, 1), G = fader x the output gain of the port channel clamped to
//   0..1). A channel that also has a link to an active or soloed bus of the scene is heard only
//   through the bus, except for an armed track while recording or stopped. Before that: a block
//   of block-length frames (play speed not 1) is brought back to the device buffer size
//   (ResampleBuffer), the automatic clip protection (TRACK::clipProtection samples of history;
//   peak p >= 0.99 sets the live gain to 20 log10(0.99 / p) - 0.25 dB and scales X by 0.99 / p),
//   and the track level.
// - To a track channel from the audio device: while recording an armed track, the input block is
//   captured into the channel's input block (input32 / input64, taken by W::FeedRecordingQueues);
//   while recording or stopped, an armed track's render block carries the input (its level, and
//   while stopped in 32-bit processing the automatic input level, follow it).
// - Device channels to buses: device inputs (input ports) append their converted block; once any
//   track-bound link was mixed, device outputs (output ports) append vector b of their
//   channel-buffer entry.
//
// A link whose track, device, port, bus or channel is missing is skipped. Links have no plug-in
// source flag, no MIDI output device exists in W and no stream outputs, side queues, web
// microphones or voice capture exist in this program: those roads carry nothing.
//
// Threads: the thread that runs the device buffer, under the engine mutex and the shared lock of
// the scene's links. No allocation once sizes are set: PrepareSpeedResampling makes the channels'
// converters and blocks at transport start and at a change of speed (a channel that was not
// prepared makes them on its first speed-changed buffer); a clip-protection history grows once.
#include <cstdint>

class TRACK;

// Makes every channel of `track` ready to bring blocks of `blockLength` frames to `bufferSize`
// frames (the converter, its ratio and the output blocks of the engine's width). Does nothing when
// the two are equal or the track has no engine state yet. Main thread, while the track's buffers
// are not in use by a device buffer (transport start, speed change under the engine mutex).
void PrepareSpeedResampling(TRACK& track, uint64_t blockLength, uint64_t bufferSize, bool wide);
