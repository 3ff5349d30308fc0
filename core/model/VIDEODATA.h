#pragma once
// VIDEODATA and its three concrete kinds: the picture (and, for media files, sound) payload of a
// part. FILEVIDEODATA reads a video or audio file, IMAGEVIDEODATA shows a still or animated image,
// VISUALIZATIONVIDEODATA draws the music visualiser. Holds the members that the part rules read
// (length, audio use, audio-only and no-video flags, the file's audio format, the played sub-range,
// speed and source duration) and those the project file stores; each kind writes and reads its own
// project-file element "video" (SaveXml / LoadXml, defined in VideoDataXml.cpp), and
// CreateVideoDataFromXml makes the right kind from such an element.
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
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/EFFX.h"
#include "ranges/RANGE.h"
#include "vision/ImageRegionOptions.h"

struct IMFSourceReader;
struct FileAudioPullState;  // the audio engine's pull state (audio/engine/FileAudio.h)
class AE;
class PART;
class SAM_MASK;
namespace XML3 {
class XMLElement;
}

// One key frame of a tracked object: the object's rectangle at a position of the payload.
struct TrackingKeyframe {
  bool o = false;     // the tracker's flag for this key frame
  uint64_t p = 0;     // position (also the key of the object's map)
  EFFX::FloatRect rect;
};

// The key frames of one tracked object, by position.
using TrackedObject = std::map<uint64_t, TrackingKeyframe>;

class VIDEODATA {
 public:
  virtual ~VIDEODATA();

  // Natural length in samples: `size`.
  virtual uint64_t GetLength() const;
  // Sets `size`.
  virtual void SetLength(uint64_t samples);
  // Sets `size` only when it is still 0.
  virtual void SetLengthIfUnset(uint64_t samples);

  // Project-file element: writes the attributes every kind has ("size", "aisf", "icas" and the
  // tracked objects); the kinds write their own after these. `part` is the owning part (may be
  // null); the file kind leaves out "voa" when a part is given that lies on no track.
  virtual void SaveXml(XML3::XMLElement& element, PART* part);
  // Reads the attributes every kind has; `sampleRate` (the project's rate) becomes `sampleRate`.
  // The tracked-object list is replaced. Unknown children are ignored.
  virtual void LoadXml(XML3::XMLElement& element, uint32_t sampleRate);

  uint64_t size = 0;        // natural length in samples at sampleRate
  int32_t sampleRate = 0;   // the project rate the payload works at
  int32_t loadState = 0;    // 0 not loaded, 1 loading, 2 loaded
  int32_t voa = 0;          // 1 when the file's audio is used
  int32_t voaOverride = -1;  // "voa" as read from a project file; applied (0 or 1) when the media
                             // is opened, then -1 again
  int32_t voaAfterOpen = -1;
  WAVEFORMATEX waveFormat{};  // the file's audio format as opened (channel count, rate, bits)
  int32_t aisf = 0;  // stored only when above 1
  int32_t icas = 0;
  std::vector<TrackedObject> trackedObjects;  // one map per tracked object, in order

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

  void SaveXml(XML3::XMLElement& element, PART* part) override;
  using VIDEODATA::LoadXml;
  // The full load: the common attributes (with `sampleRate`), this kind's own, then the media
  // path: a bare file name is taken relative to `projectFolder`, an absolute path as it is, any
  // other path (relative with separators or "..", rooted without a drive, drive-relative) by its
  // file name in `projectFolder` only; a path with no file is searched for in the project folder
  // (ResolveMediaPath) and, when found there, replaces the stored path; a file still missing is
  // listed as missing media for `part` (may be empty) and keeps its paths. An empty path names no
  // file and is neither searched for nor listed.
  virtual void LoadXml(const std::shared_ptr<PART>& part, const std::wstring& projectFolder,
                       XML3::XMLElement& element, uint32_t sampleRate);

  // Takes over `reader` (the caller's reference) as the audio reader, releasing the old one.
  void SetAudioReader(IMFSourceReader* reader) noexcept;
  IMFSourceReader* AudioReader() const noexcept { return audioReader; }

  std::wstring fil_name;
  uint8_t noVideo = 0;    // 1: no usable video stream, or opened audio-only
  int32_t audioOnly = 0;  // 1: open the file without its video stream
  BYTERANGE br{0, -1};    // played sub-range of the source, 100-ns units; length -1 = to the end
  uint64_t sourceDuration = 0;  // the whole source, 100-ns units
  float speed = 1.0f;
  std::wstring resolvedPath;  // the path actually opened; not stored
  bool stretch = false;
  int32_t stretchMode = 0;
  int32_t dfp = 0;
  int32_t ur = 0;
  int32_t inlineStab = 0;
  int32_t stabilized = 0;
  GUID forceColorSpace{};  // null: the media's own colour space
  uint64_t wtim = 0;
  int32_t scan = 0;
  std::shared_ptr<XML3::XMLElement> lipSync;  // the "lipsync" element as read; null: none
  int32_t proxyWidth = 0;
  int32_t proxyHeight = 0;
  // ---- File-audio pull (the audio engine reads the reader; see audio/engine/FileAudio.h) ----
  // Channel count of the reader's decoded output; 0 = not known yet (the engine's preparation then
  // asks the reader's current media type).
  uint16_t decodedChannels = 0;
  // Pending seek target of the reader in its time base (100-ns units); 0 = none. Set by whoever
  // repositions the reader, while the pull does not run (under the track's render mutex); cleared
  // by the pull when it reaches the first decoded sample that ends after it.
  int64_t seekTarget = 0;
  // Queues, split buffers, speed buffer and stretcher of the pull; made by PrepareFileAudio outside
  // the audio callback, owned by the engine, alive as long as the payload. A copy starts without.
  std::shared_ptr<FileAudioPullState> pull;

 private:
  IMFSourceReader* audioReader = nullptr;  // the file's first audio stream; null = not open
};

class IMAGEVIDEODATA : public VIDEODATA {
 public:
  IMAGEVIDEODATA();
  IMAGEVIDEODATA(const IMAGEVIDEODATA&);
  ~IMAGEVIDEODATA() override;

  void SaveXml(XML3::XMLElement& element, PART* part) override;
  using VIDEODATA::LoadXml;
  // The full load, with the same path resolution as FILEVIDEODATA's.
  virtual void LoadXml(const std::shared_ptr<PART>& part, const std::wstring& projectFolder,
                       XML3::XMLElement& element, uint32_t sampleRate);

  std::wstring fil_name;
  std::wstring resolvedPath;  // the path actually opened; not stored
  int32_t trs = 0;
  ImageRegionOptions regionOptions;
  std::vector<std::shared_ptr<SAM_MASK>> samMasks;  // segmentation masks, in order
};

class VISUALIZATIONVIDEODATA : public VIDEODATA {
 public:
  VISUALIZATIONVIDEODATA();
  VISUALIZATIONVIDEODATA(const VISUALIZATIONVIDEODATA&);
  ~VISUALIZATIONVIDEODATA() override;

  void SaveXml(XML3::XMLElement& element, PART* part) override;
  // The common attributes, "g", "prid" and "xi"; then the visualiser is made anew for
  // `sampleRate` (CreateVisualizer).
  void LoadXml(XML3::XMLElement& element, uint32_t sampleRate) override;

  // Releases the visualiser and makes the one of `classId`, only when that class is a known
  // visualiser (IsKnownVisualizerClass); a made visualiser is told the media information (one
  // channel, `sampleRate`, the product name) and the preset `presetIndex`. S_OK when one was made;
  // an error (and no visualiser) otherwise. Main thread (COM initialised).
  HRESULT CreateVisualizer(uint32_t sampleRate);
  IUnknown* Visualizer() const noexcept { return visualizer.Get(); }

  GUID classId{};           // COM class of the visualiser; null: none
  int32_t presetIndex = 0;  // "prid"
  uint64_t xi = 0;

 private:
  Microsoft::WRL::ComPtr<IUnknown> visualizer;  // the created visualiser; null: none
};

// Makes the video payload that the payload element `element` ("video") describes, by its
// "subtype": "file" and "image" read with their full load (`part`, the main window's project
// folder, the element, the project's sample rate), "visualization" with its LoadXml (element,
// project rate). Any other subtype, an empty one included, gives null. `project` may be null (then
// the rate is 48000). Main thread.
std::shared_ptr<VIDEODATA> CreateVideoDataFromXml(const std::shared_ptr<PART>& part,
                                                  XML3::XMLElement& element, AE* project);
