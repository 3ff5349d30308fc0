#pragma once
// Track jobs: the per-track work of a device buffer and the engine's thread pool that runs it.
//
// - W::TrackRenderJob (shell/W.h): once per track before the mix; renders the track's parts for
//   the block (W::RenderTrackBlock) unless the track records. It never writes recorded input to
//   files: that belongs to the record writer thread (RecordWriter.h), which the per-buffer handler
//   wakes after the mix, so the captured input stays in the channel FIFOs for it.
// - W::TrackEffectsJob (shell/W.h): once per track inside the mix; runs the effects of the track's
//   chain that the part render does not run: the input pass (effects with `wrec` 1, on the
//   captured input block) or the main pass (on a work copy of the rendered block, copied back),
//   then the track's run-time stretch. Always answers 1.
// - W::RunTrackEffectJobs / W::RunSharedEffects (shell/W.h): stages 9-12 of the mix: the effects
//   jobs of the routed tracks in the mode of W::thread_effects (0 in sequence on the calling
//   thread, 1 on the header ThreadPool, 2 on the TrackEffectsPool) with the wait, then the
//   effects that several tracks share (one ProcessBlock per shared-audio id over the channels of
//   every track that holds it, first track first).
// - TrackEffectsPool: a platform thread pool (at least 1, at most TrackEffectsPoolMaxThreads
//   threads), high callback priority, one cleanup group holding every submitted work item.
//
// Sample width B: 8 bytes when W::sampleFormat is 1, else 4.
//
// Threads: the render job runs on a pool worker or on the thread that runs the device buffer; the
// effects jobs on that thread, a ThreadPool worker or a pool worker. Each job touches only its own
// track's records and effects. RunTrackEffectJobs and RunSharedEffects run on the thread of the
// device buffer while it holds the engine mutex and the shared lock of the links. A pool is made
// on the first buffer that needs it (allocates once) and kept by the engine state.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

class TRACK;
class W;
struct LINK;
struct TrackJobBlock;

// The most threads of the track pool for `logicalProcessors` processors: all of them when there
// are 2 or fewer, else two fewer (at least 1).
int TrackEffectsPoolMaxThreads(int logicalProcessors) noexcept;

class TrackEffectsPool {
 public:
  TrackEffectsPool() = default;
  TrackEffectsPool(const TrackEffectsPool&) = delete;
  TrackEffectsPool& operator=(const TrackEffectsPool&) = delete;
  // Waits for every submitted item (nothing is cancelled), then closes the group and the pool.
  ~TrackEffectsPool();

  // Makes a work item for `job` in the pool's environment and submits it; `callback` runs it
  // (RunJob for the render jobs, MixEffectsWork for the effects jobs of the mix). False when the
  // system could not make the item (the job then does not run). The thread of the device buffer.
  bool Submit(TrackJobBlock& job, PTP_WORK_CALLBACK callback) noexcept;
  // Waits until every submitted item has ended and releases the items. The thread of the device
  // buffer.
  void WaitAll() noexcept;

  // Work callback of the render jobs: W::TrackRenderJob(job.keep, renderFrames, index, position)
  // with its own reference to the track. Exceptions end the job.
  static void CALLBACK RunJob(PTP_CALLBACK_INSTANCE instance, PVOID job, PTP_WORK work);
  // Work callback of the effects jobs of the mix: W::TrackEffectsJob(job.track, frames, inputFlag,
  // every effect, live 0, monitorMode). Exceptions end the job.
  static void CALLBACK MixEffectsWork(PTP_CALLBACK_INSTANCE instance, PVOID job, PTP_WORK work);

  // The maximum thread count the pool was made with.
  int maxThreads = 0;

 private:
  friend std::shared_ptr<TrackEffectsPool> MakeTrackEffectsPool(int maxThreads);
  PTP_POOL pool_ = nullptr;
  PTP_CLEANUP_GROUP cleanup_ = nullptr;
  TP_CALLBACK_ENVIRON environment_{};
};

// A pool with at least 1 and at most `maxThreads` threads (values below 1 count as 1); null when
// the system could not make it. Allocates: the first buffer that needs it.
std::shared_ptr<TrackEffectsPool> MakeTrackEffectsPool(int maxThreads);

// The pool of `app`'s engine state, made (with TrackEffectsPoolMaxThreads of the processors that
// the system reports) when it has none; null without engine state or when it cannot be made.
TrackEffectsPool* EnsureTrackEffectsPool(W& app);

// For every channel i below `channels` and below the track's channel records: grows the work
// buffer to frames x B bytes when it is smaller, and points input block i and output record i of
// the track's effect lists at it (format 1 when B is 8). Both lists are resized to `channels`
// first. Nothing for a track without engine state. Never allocates once the records were sized.
void BuildTrackEffectViews(uint64_t channels, uint64_t frames, uint32_t B, TRACK& track);

// Whether `links` holds a link whose first end is `track` at channel `port` (-1 = any channel).
bool LinksHaveTrackPort(const std::vector<LINK>& links, const TRACK* track, int32_t port) noexcept;
