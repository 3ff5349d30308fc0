#pragma once
// CHANNEL: one payload record of a part. A part holds one record per audio channel; each record has
// its own audio payload (never empty), and the first record also holds the part's kind-specific
// payload, one shared-pointer slot per kind. The part has no kind field: its kind is which slots of
// its first record are filled (PART::Get...Data). Only the first record's kind slots are consulted.
//
// Ownership: held by shared_ptr (make_shared with the owning part) in the part's channel list, in
// undo snapshots and in copies in progress; it owns its payloads by shared_ptr and refers to its
// part by a weak reference, so a part and its records never keep each other alive.
//
// Threads: no lock. Records are changed on the main thread; the engine, the renderers and the
// part rules read them on their own threads. Reference counts are atomic: a payload taken from a
// slot stays alive while the caller holds it.
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "model/AUDIODATA.h"
#include "model/LiveCount.h"
#include "model/PayloadTypes.h"

class AE;
class PART;
namespace XML3 {
class XMLElement;
}

class CHANNEL {
 public:
  // Empty kind slots, the owner reference, a new AUDIODATA in the audio slot, a new GUID.
  explicit CHANNEL(const std::shared_ptr<PART>& owner);
  // Releases the members in reverse order; no other effect.
  ~CHANNEL();
  CHANNEL(const CHANNEL&) = delete;
  CHANNEL& operator=(const CHANNEL&) = delete;

  static int LiveCount() noexcept { return LiveCounter<CHANNEL>::Count(); }

  // Slots in declaration order; the project-file key of each is given.
  std::shared_ptr<AUDIODATA> audio;        // attributes "f", "ss" and child "midisave"
  std::shared_ptr<MIDIDATA> midi;          // "midi"
  std::shared_ptr<CURVEDATA> curve;        // "curve"
  std::shared_ptr<DMXDATA> dmx;            // "dmx"
  std::shared_ptr<ANIMATIONDATA> animation;  // "animation"
  std::shared_ptr<LOTTIEDATA> lottie;      // "lottie"
  std::shared_ptr<SCENEPARTDATA> scenepart;  // "scenepartdata"
  std::shared_ptr<PDFDATA> pdf;            // "pdf"
  std::shared_ptr<MAPXDATA> mapx;          // "mapx"
  std::shared_ptr<SWFDATA> swf;            // "swf"
  std::shared_ptr<MODPLAYERDATA> modp;     // "modp"
  std::shared_ptr<P3DATA> p3;              // "p3"
  std::shared_ptr<HTMLDATA> html;          // "html"
  std::shared_ptr<PRIMANIMDATA> primanim;  // "primanim"
  std::shared_ptr<INKDATA> ink;            // "ink"
  std::shared_ptr<COMBODATA> combo;        // "combo"
  std::shared_ptr<LYRICDATA> lyric;        // "lyric"
  std::shared_ptr<HANDWRITINGDATA> handwriting;  // "handwriting"
  std::shared_ptr<PLOTDATA> plot;          // "plotdata"
  std::shared_ptr<CHORDDATA> chord;        // "chord"
  std::shared_ptr<SCALEDATA> scale;        // "scale"
  std::shared_ptr<SCRIPTDATA> script;      // "script"
  std::shared_ptr<VIDEODATA> video;        // "video": any of the four video classes
  std::shared_ptr<HLSLVISUALIZATION> hv;   // "hv"
  std::weak_ptr<PART> owner;               // the part whose record this is
  GUID g{};                                // "g"
  // The elements of payload kinds whose classes have no complete element form of their own yet, by
  // key ("curve", "dmx", "pdf" ...), kept as read so that saving writes them back; what the payload
  // objects hold themselves (curve points, lengths) is written over the kept copy.
  std::map<std::string, std::shared_ptr<XML3::XMLElement>> keptPayloadElements;

  // ---- The record's element in the project document ("m" of the part's "channels") ----
  // Defined by the project files library (core_projectfiles). Main thread; the part is held still.
  // SaveXml writes the record into the given empty element; `part` is the owning part (may be
  // null). LoadXml replaces every payload slot whose key child is present, and the audio, from
  // `element`; `part` is the owning part's shared pointer, `project` its scene (may be null),
  // `projectFolder` the folder of the project file against which the raw audio file is found.
  void SaveXml(XML3::XMLElement& element, PART* part);
  void LoadXml(const std::shared_ptr<PART>& part, AE* project, const std::wstring& projectFolder,
               XML3::XMLElement& element);

  [[no_unique_address]] LiveCounter<CHANNEL> liveCounter_;
};

// make_shared of a new empty payload record of `part`.
void MakeChannel(std::shared_ptr<CHANNEL>& out, const std::shared_ptr<PART>& part);

// The scene-part answer: true when a part of a track of the scene that `payload` refers to answers
// true, track by track and part by part, to IsVisual(false) (kind 1), IsVisual(true) (kind 2),
// IsAudible (kind 3) or HasNotes (kind 4); false when no scene is referred to or for another kind.
// A scene that this thread's classification walk is already inside answers false, so a scene part
// whose scene holds it (directly or through further scene parts) ends the walk. Main thread, or
// any thread while the scenes are held still.
bool ScenePartAnswer(const SCENEPARTDATA& payload, int kind);
