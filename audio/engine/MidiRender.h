#pragma once
// MIDI part render: W::RenderMidiPart (declared with W) plays one channel of one MIDI part for one
// block, and PrepareMidiRender makes the parts and their instruments ready for it at transport
// start.
//
// W::RenderMidiPart(applyLiveGain, track, part, channel, blockStart, length, accumulator, port,
// mode) answers the number of events handed on (0 when nothing was done):
// - nothing for a muted part, a part that starts at or after the block's end, a channel beyond the
//   track's channel records (TRACK::BufferOp 8) or a list already played out;
// - port road (a port given): the part's active MIDI list from its port cursor goes to the port
//   (SendPartEventsToPort) unless the track is silenced; the caller adds the answer to the port
//   cursor;
// - instrument road: channel 0 runs the part's plug-in instruments (effects that take MIDI),
//   else those of the track's chain, else the track's default instrument (2 outputs), with the
//   list from the instrument cursor (mode as VSTEFF::ProcessWithEvents: 0 real time, 2 render to
//   files). The first instrument's outputs are copied into the part's channel buffers and its
//   answer advances the instrument cursor; every further instrument is summed into them with the
//   non-linear sum. Other channels run no instrument and take what channel 0's call left. While
//   the engine dispatches MIDI live (W::liveMidiDispatch, no port) no events are handed on here
//   and the instruments' current outputs are taken as they are;
// - the part's buffer of the channel then goes into `accumulator` (accumulator rule) or, without
//   one, into the FIFO of the track's channel, with the track strip's fader as gain when
//   applyLiveGain is set.
// An exception inside the render ends it with 0.
//
// Real time: the part's buffers, the instruments' blocks and MIDI lists are sized by
// PrepareMidiRender before the transport starts; the render itself then never allocates. An
// instrument whose block size exceeds the block length is not run (its outputs would not fit the
// part's buffers).
//
// Threads: RenderMidiPart runs on the caller's engine thread; it writes the part's buffers and
// cursors and the track channel's FIFO (under the FIFO's mutex). PrepareMidiRender: main thread,
// before playback.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

class TRACK;
class W;

// The ticks per quarter note of the parts' MIDI lists.
constexpr int32_t kMidiTicksPerQuarter = 960;

// For every part of `tracks` that holds MIDI events: sizes its channel buffers to `frames` floats
// for app.partChannelBufferCount channels (zeroed) and its instrument buffer, and prepares each
// instrument the MIDI render may run for it (the part's and the track's effects that take MIDI,
// and the track's default instrument) with PreparePluginInstance at 32 bits. Answers the first
// failure of an instrument (the others are still prepared). Main thread, at transport start.
HRESULT PrepareMidiRender(W& app, const std::vector<std::shared_ptr<TRACK>>& tracks, uint32_t sampleRate,
                          int32_t frames);
