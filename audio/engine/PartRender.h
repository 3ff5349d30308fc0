#pragma once
// The part render: for one track and one block of the play position, the audio of every part that
// sounds in the block. Each sounding part is rendered into its own per-channel blocks
// (PART::channelBlocks, one per track channel, N x B bytes), shaped by its fades, run through the
// part's and the track's effect chains, scaled by the part's volume and output pan, and entered in
// the track's contributions list; the track's hand-off (TrackHandOff.h) then moves the
// contributions into the channel FIFOs, cross-fading two overlapping parts.
//
// Entry points (declared with their classes):
// - W::RenderTrackParts (shell/W.h): the real-time render of one block of one track; holds the
//   track's render mutex for the whole call, hand-off included.
// - W::TrackHasLink (shell/W.h): the routing test; a track without a link at channel 0 or 1
//   renders nothing and its FIFOs are emptied.
// - PART::ProcessEffects, PART::GetAdjacentPart, PARTFADE::IsSet, PARTFADE::ShapedGain
//   (model/PART.h): the model operations the render relies on.
// The functions below are the steps that the offline road (OfflineRender.h) shares.
//
// Positions: unsigned 64-bit samples. The track's `latency` delays its audio: a block whose
// position lies below a positive latency renders nothing, and R = position - latency is the
// position the parts are placed against. A part may start early by half the length of the
// transition that leads into it (its effective start S').
//
// Sample width B: 8 bytes (double) when W::sampleFormat is 1, else 4 (float); every part block,
// fade and gain works in that width (float gains widened for doubles).
//
// Fades: lengths `fin` / `fout` are milliseconds at the device rate. A part without its own
// fade-in fades in over half the transition length of the previous part's first transition; a
// part without its own fade-out fades out over half of its own first transition. The fade-in gain
// at timeline sample t is (t - S') / Li, so the part's first sample gets 0; the fade-out gain
// falls from 1 at the part's end minus Lo to 0 at its end.
//
// Left out here for now (each answers "no audio" for its part, never a wrong block): tracker
// module parts (no module player yet), MIDI parts' instrument output (the hand-off runs without an
// instrument source), scene parts, the editing window's part filter and the offline substitute of
// a file part (neither exists yet).
//
// Threads: the track job's thread (a pool worker or the audio callback thread), one render per
// track at a time (the render mutex). No allocation in steady state once PreparePartRender has run
// for the track: part blocks and work buffers keep their capacity.
#include <cstdint>
#include <memory>
#include <vector>

class PART;
class TRACK;
class W;
struct TrackRenderState;

// Makes `track`'s part render allocation-free for blocks of up to `maxBlock` samples: the track's
// channel records (when missing), room for one contribution per part, and every part's channel
// blocks (one per track channel, capacity maxBlock x B). Main thread, at transport start and after
// a change of the block length or of the track's parts; never during a render of the track.
void PreparePartRender(W& app, const std::shared_ptr<TRACK>& track, uint64_t maxBlock);

// Where a part lies against a block [R, R + count).
struct PartPlacement {
  // S: the part's start; S': its effective start (S minus the transition half-length); E: its end.
  uint64_t start = 0;
  uint64_t effectiveStart = 0;
  uint64_t end = 0;
  // w: the sample of the block where the part's audio begins.
  uint64_t offset = 0;
  // n: the number of samples the part fills from `offset` (0 when it fills none).
  uint64_t filled = 0;
};

// The render records of `track`, made (W::ReallocTrackBuffers) when it has none yet; null when they
// cannot be made. Audio thread on the first block only when nothing prepared the track.
TrackRenderState* EnsureTrackRenderState(W& app, const std::shared_ptr<TRACK>& track);

// Zeroes the track's work buffers and the part's `channels` channel blocks of `count` samples of
// `sampleBytes` each, growing the track's records first when the track has more channels than
// they hold. No allocation once PreparePartRender has sized them. Audio thread; the caller holds
// the track's render mutex.
void ClearPartBlocks(W& app, const std::shared_ptr<TRACK>& track, TrackRenderState& state, PART& part,
                     uint64_t channels, uint64_t count, uint32_t sampleBytes);

// Empties the channel FIFOs of a track whose output goes nowhere (no routing link), so that
// nothing stale is handed on when it is routed again. Audio thread; the caller holds the track's
// render mutex.
void ClearTrackFifos(TrackRenderState& state, uint64_t channels);

// Places `part` against the block [R, R + count): false when the part does not sound in it (it
// ends at or before R, or starts at or after the block's end beyond its transition lead-in). A MIDI
// part that has a previous part on its track is placed at offset 0 (`midiJoinsPrevious`).
bool PlacePart(PART& part, uint64_t R, uint64_t count, bool midiJoinsPrevious, PartPlacement& out);

// The fade-in and fade-out lengths (milliseconds) of `part` (own fades, else half the transition
// lengths as described in the header comment). Main or audio thread.
int64_t PartFadeInMs(PART& part, uint32_t sampleRate);
int64_t PartFadeOutMs(PART& part, uint32_t sampleRate);

// Applies the fades of `part` to `channels` blocks of `count` samples (width `sampleBytes`), whose
// index k stands for timeline sample R + k. Audio thread; no allocation.
void ApplyPartFades(PART& part, const PartPlacement& placement, std::vector<uint8_t>* blocks,
                    size_t channels, uint64_t R, uint64_t count, uint32_t sampleRate,
                    uint32_t sampleBytes);

// Multiplies every sample of channel block c by v (the part's volume) times, when the output pan
// has exactly `channels` points, point c's level clamped to 0..1; nothing when the volume lies
// within 0.001 of 1 and the pan is neutral. Audio thread.
void ApplyPartVolumeAndPan(PART& part, std::vector<uint8_t>* blocks, size_t channels, uint64_t count,
                           uint32_t sampleBytes);

// Runs the part's effects and `track`'s chain over the part's blocks (PART::ProcessEffects) with
// the track's effect descriptor lists, for the range that starts `rangeStart` samples into the
// part. Audio thread.
void RunPartEffects(TRACK& track, PART& part, size_t channels, uint64_t rangeStart, uint64_t count,
                    uint32_t sampleRate, uint32_t sampleBytes);
