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
#include <string>
#include <vector>

namespace XML3 {
class XMLElement;
}

// The time stretcher of a stretched audio payload, made from the part's saved "stretch" ratio. The
// Rubber Band stretcher sits behind it; the length rules need only its time ratio.
class AUDIOSTRETCHER {
 public:
  virtual ~AUDIOSTRETCHER() = default;
  // Output duration / input duration (2.0 plays twice as long).
  virtual double getTimeRatio() const = 0;
};

// The stretcher of a part's audio as the project reader makes it: the settings the real-time
// stretcher is to run with (the project's sample rate, the part's channel count, the options
// real-time processing and no threads: 0x10001, the time ratio, a pitch scale of 1.0). Making the
// processing stretcher from them belongs to the audio engine, outside the audio callback.
class AudioStretchSettings final : public AUDIOSTRETCHER {
 public:
  AudioStretchSettings(uint32_t rate, uint64_t channelCount, double ratio)
      : sampleRate(rate), channels(channelCount), timeRatio(ratio) {}
  double getTimeRatio() const override { return timeRatio; }

  uint32_t sampleRate = 0;
  uint64_t channels = 0;
  uint32_t options = 0x10001;
  double timeRatio = 1.0;
  double pitchScale = 1.0;
};

class AUDIODATA {
 public:
  AUDIODATA();
  ~AUDIODATA();

  std::vector<uint8_t> samples;  // the sample block: `ss` bytes per sample of this one channel
  uint32_t ss = 4;               // bytes per sample: 4 (32-bit float) or 8 (64-bit float)
  std::shared_ptr<AUDIOSTRETCHER> stretcher;  // empty = not stretched
  // The raw sample file of the audio (project file "f" holds its name), also when it was missing
  // or unreadable when the project was read; empty when the audio has no file.
  std::wstring path;
  // An element the audio keeps with it (project file child "midisave"); empty = none.
  std::shared_ptr<XML3::XMLElement> kept;

  // True when the sample block has a non-zero byte size.
  bool HasSamples() const noexcept { return !samples.empty(); }
};

// A new empty audio payload (make_shared).
std::shared_ptr<AUDIODATA> MakeAudioData();
