#pragma once
// The output stage: the last stage of the mix of one device buffer (W::OutputStage, declared in
// app/shell/W.h), and the conversions into the driver's sample types.
//
// W::OutputStage (half, click, offline) -> 0. On entry every device output e has its mix block in
// AudioEngineState::channelBuffers[inputs + e] (accumulator of the engine's width, N samples). In
// order: the output master strip's effects over all output blocks at once (normal timeline view
// only), then per output channel whose driver buffer for `half` exists: its own output effects,
// the metronome click (W::metronome or a running count-in, while playing, not offline, on the
// channels of W::metronomeChannels, at W::metronomevolume), the peak, the device record's level
// and copy of the block (when the mix fed the channel), the gain (channel gain x master level,
// clamped to 0..1, x master fader when the fader lies outside 0.98..1.01; applied only outside
// 0.98..1.01), the master strip's peak and hold, the clip log, the output feed (first visible
// output-feed window), the spectrum feed, the master recording file of the output, and - unless
// offline - the conversion into the driver buffer by the channel's sample type (16 int16, 17
// int24, 18 int32, 19 float32; 64-bit engine: 18 only; no record = 18). A channel whose block is
// missing sends silence to the driver. Afterwards the spectrum picture is computed at most once
// per 2048 samples of play position. The accumulators' counts of the engine's width end at 0.
//
// Conversions to integers clamp, so +1.0 and beyond give the largest value and never wrap to the
// most negative one; NaN samples give 0.
//
// Threads: W::OutputStage on the thread that runs the device buffer (driver callback or offline
// render) under the engine mutex. It never allocates in steady state: its scratch is per thread
// and grows only when the buffer size or the channel count grows; the device records' copies, the
// master levels and the spectrum picture are sized at the first buffer after a change. The clip
// log grows by one entry per clipped sample. The conversions and ComputeSpectrumFeed run on any
// thread; ComputeSpectrumFeed makes the window and the transform plan of a size once per process
// (under a short lock) and writes only `spectrum` and `waveform`.
#include <cstdint>
#include <vector>

// The spectrum and waveform pictures of `n` samples at `samples` for `bins` columns: opaque grey
// ARGB values, one per column. The spectrum is a Hann-windowed real FFT of the largest power of
// two M <= n samples, its log power per bin normalised to 0..1 between its lowest and highest bin
// and read at column i from bin i / bins x M / 2 (linear between neighbours); the waveform column
// i shows |x[i / bins x n]| (clamped to 1). Nothing happens (the pictures are left as they are)
// when samples is null, n < 1, bins < 1 or M < 8.
void ComputeSpectrumFeed(const float* samples, int32_t n, int32_t bins, std::vector<uint32_t>& spectrum,
                         std::vector<uint32_t>& waveform);

// Each sample x to the integer nearest to x x 32767, clamped to [-32768, 32767]. Returns n.
int32_t ConvertFloatsToInt16(const float* samples, int32_t n, int16_t* destination) noexcept;
// Each sample x to trunc(x x 32767.506 - 0.5), unclamped: samples beyond -1..1 wrap modulo 2^16.
// Kept for callers that need this exact rounding; the output stage does not use it.
void ConvertFloatsToInt16Scalar(const float* samples, int32_t n, int16_t* destination) noexcept;
// Each sample x to the integer nearest to x x (2^31 - 1), computed in double, clamped to
// [-2^31, 2^31 - 1]. Returns n.
int32_t ConvertFloatsToInt32(const float* samples, int32_t n, int32_t* destination) noexcept;
// Each sample x to trunc(x x 8388607) clamped to [-8388608, 8388607], stored as 3 bytes, least
// significant first (3 x n bytes at `destination`). Returns n.
int32_t ConvertFloatsToInt24(const float* samples, int32_t n, uint8_t* destination) noexcept;
// Each sample x to trunc(x x (2^31 - 1)), computed in double, clamped to [-2^31, 2^31 - 1].
// Returns n.
int32_t ConvertDoublesToInt32(const double* samples, int32_t n, int32_t* destination) noexcept;
