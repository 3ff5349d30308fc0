#pragma once
// VIDEODATA and its three concrete kinds: the picture (and, for media files, sound) payload of a
// part. FILEVIDEODATA reads a video or audio file, IMAGEVIDEODATA shows a still or animated image,
// VISUALIZATIONVIDEODATA draws the music visualiser. So far the members and the length operations
// that the part rules read (length, audio use, audio-only and no-video flags, the file's audio
// format, the played sub-range, speed and source duration); opening, loading, frames, cloning and
// the project-file form come with the video payload Parts of the model.
//
// Lengths are samples at `sampleRate`; media times are 100-ns units.
//
// Ownership: held by shared_ptr in the first payload record of a part. A FILEVIDEODATA holds one
// reference on its audio reader; a copy adds its own.
//
// Threads: made and changed on the main thread; background loaders and the engine read it while it
// is held still (the loading locks come with the loaders).
#include <windows.h>

#include <mmreg.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ranges/RANGE.h"

struct IMFSourceReader;

class VIDEODATA {
 public:
  virtual ~VIDEODATA();

  // Natural length in samples: `size`.
  virtual uint64_t GetLength() const;
  // Sets `size`.
  virtual void SetLength(uint64_t samples);
  // Sets `size` only when it is still 0.
  virtual void SetLengthIfUnset(uint64_t samples);

  uint64_t size = 0;        // natural length in samples at sampleRate
  int32_t sampleRate = 0;   // the project rate the payload works at
  int32_t loadState = 0;    // 0 not loaded, 1 loading, 2 loaded
  int32_t voa = 0;          // 1 when the file's audio is used
  int32_t voaOverride = -1;
  int32_t voaAfterOpen = -1;
  WAVEFORMATEX waveFormat{};  // the file's audio format as opened (channel count, rate, bits)

 protected:
  VIDEODATA();
  VIDEODATA(const VIDEODATA&);
  VIDEODATA& operator=(const VIDEODATA&) = delete;
};

class FILEVIDEODATA : public VIDEODATA {
 public:
  FILEVIDEODATA();
  FILEVIDEODATA(const FILEVIDEODATA& other);  // adds a reference on the audio reader
  ~FILEVIDEODATA() override;

  // HnsToSamples of the played range at sampleRate, divided by `speed` when it is above 0; ten
  // seconds at sampleRate when that comes to 0. A range length with all bits set ("to the end of
  // the source") counts as the rest of the source from `br.start`.
  uint64_t GetLength() const override;

  // Takes over `reader` (the caller's reference) as the audio reader, releasing the old one.
  void SetAudioReader(IMFSourceReader* reader) noexcept;
  IMFSourceReader* AudioReader() const noexcept { return audioReader; }

  std::wstring fil_name;
  uint8_t noVideo = 0;    // 1: no usable video stream, or opened audio-only
  int32_t audioOnly = 0;  // 1: open the file without its video stream
  BYTERANGE br{0, -1};    // played sub-range of the source, 100-ns units; length -1 = to the end
  uint64_t sourceDuration = 0;  // the whole source, 100-ns units
  float speed = 1.0f;

 private:
  IMFSourceReader* audioReader = nullptr;  // the file's first audio stream; null = not open
};

class IMAGEVIDEODATA : public VIDEODATA {
 public:
  IMAGEVIDEODATA();
  IMAGEVIDEODATA(const IMAGEVIDEODATA&);
  ~IMAGEVIDEODATA() override;

  std::wstring fil_name;
};

class VISUALIZATIONVIDEODATA : public VIDEODATA {
 public:
  VISUALIZATIONVIDEODATA();
  VISUALIZATIONVIDEODATA(const VISUALIZATIONVIDEODATA&);
  ~VISUALIZATIONVIDEODATA() override;
};
