#pragma once
// AUDIODATA: the audio payload of one payload record (CHANNEL): the channel's samples as a block of
// bytes with its sample width, and the time stretcher of a stretched part. Every CHANNEL holds one;
// a new one holds no samples. Peaks, clips, range effects and the raw sample file come with the
// audio Parts of the project model.
//
// Threads: made and filled on the main thread (or by a loader that hands it over finished); the
// engine and the part-length rules read it without a lock while it is held still.
#include <cstdint>
#include <memory>
#include <vector>

// The time stretcher of a stretched audio payload, made from the part's saved "stretch" ratio. The
// Rubber Band stretcher sits behind it; the length rules need only its time ratio.
class AUDIOSTRETCHER {
 public:
  virtual ~AUDIOSTRETCHER() = default;
  // Output duration / input duration (2.0 plays twice as long).
  virtual double getTimeRatio() const = 0;
};

class AUDIODATA {
 public:
  AUDIODATA();
  ~AUDIODATA();

  std::vector<uint8_t> samples;  // the sample block: `ss` bytes per sample of this one channel
  uint32_t ss = 4;               // bytes per sample: 4 (32-bit float) or 8 (64-bit float)
  std::shared_ptr<AUDIOSTRETCHER> stretcher;  // empty = not stretched

  // True when the sample block has a non-zero byte size.
  bool HasSamples() const noexcept { return !samples.empty(); }
};

// A new empty audio payload (make_shared).
std::shared_ptr<AUDIODATA> MakeAudioData();
