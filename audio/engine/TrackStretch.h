#pragma once
// Run-time track stretch: a track played faster or slower than the timeline without re-rendering
// its parts. Two track factors choose the road: `rtf2` (when it differs from 1 by more than 0.001)
// changes speed and pitch together through a linear sample-rate converter per channel (RESAMPLER,
// kind 4); otherwise `rtf1` stretches time and keeps the pitch through a real-time stretcher. The
// step runs at the end of the track's effects job while the transport plays, on the track's rendered
// block of every channel, and replaces that block with the stretched signal.
//
// The state (RUNTIME_STRETCHING_TRACK, TRACK::rts) lives across buffers: per-channel FIFOs carry
// stretched or unstretched audio from one buffer to the next, the stretcher keeps its own internal
// buffering and is never asked to finish. While fewer than N stretched frames are ready (start-up)
// a block keeps its unstretched samples unless it was zeroed.
//
// Real time: PrepareTrackStretch makes everything (stretcher, FIFOs with reserved room, converters
// with their output scratch, pointer arrays) outside the audio callback, at transport start and
// after a change of the block length, channel count or factors. The step itself makes nothing; an
// unprepared track, or a block longer or with more channels than prepared, passes unstretched.
// Each road keeps at most 4 x N frames waiting: the stretch road stops feeding the stretcher, the
// resample road stops feeding its converters, until the level falls again, so the FIFOs do not
// grow without bound when the track plays slower than the timeline.
//
// Samples are 32-bit floats; in the 64-bit engine the step does nothing.
//
// Threads: PrepareTrackStretch on the main or transport thread while the track's effects job does
// not run; StretchTrackBlock / RunTrackStretch in the track's effects job (only that job touches
// the state). The FIFOs are used through their own mutex.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fxfilters/REBUFFER.h"
#include "fxown/RESAMPLER.h"

class TRACK;
class W;
namespace RubberBand {
class RubberBandStretcher;
}

// At most this many channels take part in the stretch.
inline constexpr uint32_t kMaxTrackStretchChannels = 100;

struct RUNTIME_STRETCHING_TRACK {
  // The time stretcher (real-time processing, ratio 1/rtf1, pitch 1); made for `channels`.
  std::shared_ptr<RubberBand::RubberBandStretcher> stretcher;
  // One FIFO per channel.
  std::vector<std::shared_ptr<REBUFFER>> fifos;
  // One converter per channel with its output scratch (room for 100 x N frames).
  struct Resampling {
    std::shared_ptr<RESAMPLER> resampler;
    std::vector<uint8_t> scratch;
  };
  std::vector<Resampling> resamplers;
  // What the state was prepared for.
  uint32_t channels = 0;
  uint64_t block = 0;
  // Channel pointer arrays handed to the stretcher.
  float* buffers[kMaxTrackStretchChannels] = {};
};

// An empty stretch state. Allocates.
std::shared_ptr<RUNTIME_STRETCHING_TRACK> MakeRuntimeStretchingTrack();

// The factor that is in force: the road (true = time stretch with rtf1, false = resample with
// rtf2) and t; `active` when t differs from 1 by 0.001 or more.
struct TrackStretchChoice {
  bool timeStretch = true;
  float t = 1.0f;
  bool active = false;
};
TrackStretchChoice ChooseTrackStretch(float rtf1, float rtf2) noexcept;

// Makes or refreshes `state` for `channels` channels (at most 100 are used), blocks of up to
// `maxBlock` frames at `sampleRate`, and the factors `rtf1`, `rtf2`: FIFOs with room reserved, and
// the stretcher or the converters of the road in force (a stretcher of another channel count is
// replaced; nothing queued is dropped otherwise). S_OK, E_INVALIDARG (no channels, no block, no
// rate), E_OUTOFMEMORY. Not the audio callback (allocates).
HRESULT PrepareTrackStretch(RUNTIME_STRETCHING_TRACK& state, uint32_t channels, uint64_t maxBlock,
                            uint32_t sampleRate, float rtf1, float rtf2) noexcept;

// The stretch step on the rendered blocks of one track: `render[c]` holds `frames` floats of
// channel c (c < channelCount). Nothing happens unless `playing` and a factor is active, and the
// state was prepared for at least `channelCount` channels and `frames` frames.
// `instrumentOutput`: the block holds an instrument's output rendered offline (it is queued, and
// the block zeroed). May throw what the stretcher throws; the effects job catches it.
void StretchTrackBlock(RUNTIME_STRETCHING_TRACK& state, float* const* render, uint32_t channelCount,
                       uint64_t frames, float rtf1, float rtf2, bool playing, bool instrumentOutput);

// The step for a track of `app`: its channel records' render buffers (TrackRenderState), its
// factors, `app.playing`, its stretch state TRACK::rts. Nothing in the 64-bit engine or for a track
// without engine state or stretch state. Track effects job.
void RunTrackStretch(const W& app, TRACK& track, uint64_t frames, bool instrumentOutput);

// Makes (when missing) and prepares `track`'s stretch state for the track's channel records and
// the block length of `app`, when a factor of the track is active; nothing otherwise. Transport
// start, main thread.
HRESULT PrepareTrackStretch(const W& app, TRACK& track, uint64_t maxBlock) noexcept;
