#pragma once
// Device inputs, track channel FIFOs and monitoring: the input side of the buffer mix. The W
// members are declared with W (app/shell/W.h) and defined in DeviceInputs.cpp:
//
// - W::FetchLinkedInputs(links, mark, index, inputUsed): converts, once per buffer, every device
//   input that a link takes from the audio device (kind 1 with a port), then resets the input
//   feed's count. Exceptions end the input stage (rethrown only while EngineRethrowSwitch is 1).
// - W::FetchInput(input, mark, index, inputUsed, links): converts half-buffer `index` of the
//   driver's input `input` into vector b of its channel-buffer entry by the channel's sample type
//   (ASIO 18 int32: x * 2^-31, or x / 2147483647.0 in 64-bit processing; 17 int24: the 3-byte
//   sample as int32 x * 256, / 2^31; 16 int16: ConvertInt16Samples; 19 float32: copied; any other
//   type: nothing written). Then the gain: the channel's input gain, the input master strip's gain
//   and the live gain of every track that a link feeds from this input (each in dB, 0 = none),
//   applied to the whole block when the product is >= 1.01 or <= 0.98; the channel's level (peak)
//   unless PeakSkipSwitch; the input feed while a visualiser is visible.
// - W::SizeLinkedTrackChannels(links): gives every track that a link leaves from its channel
//   records (TRACK::BufferOp 8 when the count differs) and clears the linked channel's input-read
//   flag.
// - W::ReadTrackInput(blockLength, track, channel): reads one block of a track channel's FIFO into
//   its render buffer (zeroed, engine width x blockLength bytes), scaled by the track's input gain
//   of the channel (capped at 1). False when the channel does not exist, was read already, the
//   track is silenced, records without an active hosted plug-in, or has no FIFO.
// - W::MonitorArmedTracks(links): every armed track with a monitoring mode (dm 1, or 2 = with its
//   effect chain) hears the sum of its linked inputs on the device outputs its links name.
// - W::FeedRecordingQueues(links): while recording, appends each armed track channel's captured
//   input block (filled by the link mixing) to the channel's FIFO and clears it.
//
// The monitored input lives in TRACKCHANNEL::monitorBlock, apart from the captured input block
// (input32 / input64) that the recording queue takes at the end of the buffer, so that monitoring
// a recording track never empties what is being recorded.
//
// Threads: all of these run on the thread that runs the device buffer, under the engine mutex and
// the shared lock of the current scene's links. The FIFOs are shared with the record writer and
// are touched only under their own mutexes. Nothing allocates once the sizes are set, except the
// first buffer after a change of the device buffer or of a track's channel count.
#include <cstddef>
#include <cstdint>

#include "engine/EngineState.h"

class TRACK;

// Converts `count` 16-bit samples to floats: (x + 0.5) * 3.051804e-5 (-32768 gives -0.99999988,
// 32767 gives +0.99999988). Null pointers: nothing. Any thread; no allocation.
void ConvertInt16Samples(const int16_t* samples, size_t count, float* out) noexcept;
// The same rule in double precision (64-bit processing).
void ConvertInt16Samples(const int16_t* samples, size_t count, double* out) noexcept;

// True when the track's chain holds a hosted plug-in effect whose instance is loaded (has a host
// object) and not held. Engine threads; reads the chain that is held still.
bool TrackHasActivePluginEffect(const TRACK& track) noexcept;

// The converted block of device input `input` (vector b of its channel-buffer entry, buffer size
// samples of the engine width), or null when the input has none of that size.
const void* ConvertedInput(AudioEngineState& state, const EngineDeviceView& device, uint64_t input) noexcept;

// Adds `samples` (buffer size samples of the engine width; null = silence) into device output
// `output` with the accumulator rule at `gain`, through its channel-buffer entry's accumulator.
// False when the output has no entry of the right size. Mix thread.
bool AddToDeviceOutput(AudioEngineState& state, const EngineDeviceView& device, uint64_t output,
                       const void* samples, float gain) noexcept;
