#pragma once
// The offline part render: W::RenderTrackBlock (declared in shell/W.h), the one entry through which
// a track's parts are rendered for a block. Without caller buffers it is the real-time render
// W::RenderTrackParts (PartRender.h). With a caller buffer (a 64-bit SampleAccumulator64, taken
// first, or a float SampleAccumulator) the track, or one part of it, is rendered into that buffer
// instead of the channel FIFOs: the library browser's part preview and edit commands render a
// part's audio outside playback this way.
//
// Differences from the real-time road:
// - A track without a routing link renders when the caller says `offline`.
// - Silenced tracks and muted parts render nothing; the part's volume and output pan are not
//   applied. Fades and effects are.
// - A part that the previous part continues (same file, PART::IsContinuedBy) starts at offset 0.
// - In-memory audio parts (a payload record holding samples) are rendered from their samples,
//   record c for channel c (record 0 when c has none), converted to the engine's width; with the
//   reverse-play flag the rendered span of each channel is reversed.
// - Every channel of every rendered part is summed into the caller buffer by the accumulator rule
//   (NonLinearSum.h): first contribution copied, later ones non-linearly summed, so the caller
//   receives a mix-down. A part starting o samples into the block leaves o zeros (first
//   contribution) or the buffer's samples (later ones) before it. The buffer's sample type need not
//   match the engine's: samples are widened or narrowed on the way in.
// - After the part loop the open FIFO blocks are closed (counts reset) and every channel's work
//   buffer is left as a zeroed block of the block length.
//
// Left out for now (such a part renders nothing here): MIDI and score parts, tracker modules,
// stretched in-memory audio, the substitute part of a file payload, and the fill of a block's
// rest from the next in-memory part.
//
// Threads: the caller's thread. Holds the track's render mutex for the whole call, so an offline
// render and the real-time render of one track exclude each other; both advance the same per-part
// state (file readers), so an offline render of a part that also plays moves its playback state.
// Exceptions are not caught.
