// The payload accessors and the classification of PART.
//
// A part's kind is which slots of its first payload record are filled; every accessor looks there
// and copies the shared pointer, so what it returns stays alive while the caller holds it even when
// the part's record list changes. Only the audio test (HasAudioData) looks at every record.
//
// Classification walks into other parts: the child parts of a combo payload and every part of the
// scene that a scene-part payload refers to. Both may lead back to a part that is already being
// asked (a combo inside itself, a scene part whose scene holds that scene part, directly or through
// further scene parts). Each thread keeps the parts and scenes its walk is inside; a walk that
// arrives at one of them again contributes false there, so the questions end and still answer
// whether anything reachable is visual, audible or carries notes.
#include <algorithm>
#include <vector>

#include "addons/PDFDATA.h"
#include "addons/SWFDATA.h"
#include "assistant/SCENEPARTDATA.h"
#include "automation/CURVE.h"
#include "devices/DMXDATA.h"
#include "imagefx/COMBODATA.h"
#include "imagefx/MAPXDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "media/HTMLDATA.h"
#include "media/LOTTIEDATA.h"
#include "midi/MIDIDATA.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/CHORDDATA.h"
#include "model/LYRICDATA.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "modules/HANDWRITINGDATA.h"
#include "scene3d/P3DATA.h"
#include "scene3d/PLOTDATA.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "shell/SCRIPTDATA.h"
#include "text/ANIMATIONDATA.h"
#include "vector/INKDATA.h"
#include "vector/PRIMANIMDATA.h"

namespace {

// The parts and scenes that this thread's classification walk is inside.
thread_local std::vector<const void*> walkPath;

// Enters `object` for the lifetime of the guard; `entered` is false when the walk is already
// inside it (the caller must then answer false).
class WalkGuard {
 public:
  explicit WalkGuard(const void* object) {
    entered = std::find(walkPath.begin(), walkPath.end(), object) == walkPath.end();
    if (entered) walkPath.push_back(object);
  }
  ~WalkGuard() {
    if (entered) walkPath.pop_back();
  }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;
  bool entered = false;
};

template <typename Payload>
std::shared_ptr<Payload> FirstSlot(const PART& part, std::shared_ptr<Payload> CHANNEL::*slot) {
  if (part.channels.empty() || !part.channels.front()) return {};
  return (*part.channels.front()).*slot;
}

std::shared_ptr<MIDIDATA> MidiWithFlag(const PART& part, bool MIDIDATA::*flag) {
  auto midi = part.GetMidiData();
  if (midi && (*midi).*flag) return midi;
  return {};
}

}  // namespace

bool ScenePartAnswer(const SCENEPARTDATA& payload, int kind) {
  const std::shared_ptr<AE> scene = payload.scene;
  if (!scene) return false;
  WalkGuard guard(scene.get());
  if (!guard.entered) return false;
  for (const auto& track : scene->tracks) {
    if (!track) continue;
    for (const auto& part : track->parts) {
      if (!part) continue;
      switch (kind) {
        case 1:
          if (part->IsVisual(false)) return true;
          break;
        case 2:
          if (part->IsVisual(true)) return true;
          break;
        case 3:
          if (part->IsAudible()) return true;
          break;
        case 4:
          if (part->HasNotes()) return true;
          break;
        default:
          return false;
      }
    }
  }
  return false;
}

std::shared_ptr<ANIMATIONDATA> PART::GetAnimationData() const { return FirstSlot(*this, &CHANNEL::animation); }
std::shared_ptr<CHORDDATA> PART::GetChordData() const { return FirstSlot(*this, &CHANNEL::chord); }
std::shared_ptr<COMBODATA> PART::GetComboData() const { return FirstSlot(*this, &CHANNEL::combo); }
std::shared_ptr<CURVEDATA> PART::GetCurveData() const { return FirstSlot(*this, &CHANNEL::curve); }
std::shared_ptr<DMXDATA> PART::GetDmxData() const { return FirstSlot(*this, &CHANNEL::dmx); }
std::shared_ptr<HTMLDATA> PART::GetHtmlData() const { return FirstSlot(*this, &CHANNEL::html); }
std::shared_ptr<HANDWRITINGDATA> PART::GetHandwritingData() const { return FirstSlot(*this, &CHANNEL::handwriting); }
std::shared_ptr<HLSLVISUALIZATION> PART::GetHlslVisualization() const { return FirstSlot(*this, &CHANNEL::hv); }
std::shared_ptr<INKDATA> PART::GetInkData() const { return FirstSlot(*this, &CHANNEL::ink); }
std::shared_ptr<LOTTIEDATA> PART::GetLottieData() const { return FirstSlot(*this, &CHANNEL::lottie); }
std::shared_ptr<LYRICDATA> PART::GetLyricData() const { return FirstSlot(*this, &CHANNEL::lyric); }
std::shared_ptr<MAPXDATA> PART::GetMapxData() const { return FirstSlot(*this, &CHANNEL::mapx); }
std::shared_ptr<MODPLAYERDATA> PART::GetModPlayerData() const { return FirstSlot(*this, &CHANNEL::modp); }
std::shared_ptr<P3DATA> PART::GetP3Data() const { return FirstSlot(*this, &CHANNEL::p3); }
std::shared_ptr<PDFDATA> PART::GetPdfData() const { return FirstSlot(*this, &CHANNEL::pdf); }
std::shared_ptr<PLOTDATA> PART::GetPlotData() const { return FirstSlot(*this, &CHANNEL::plot); }
std::shared_ptr<PRIMANIMDATA> PART::GetPrimAnimData() const { return FirstSlot(*this, &CHANNEL::primanim); }
std::shared_ptr<SCALEDATA> PART::GetScaleData() const { return FirstSlot(*this, &CHANNEL::scale); }
std::shared_ptr<SCENEPARTDATA> PART::GetScenePartData() const { return FirstSlot(*this, &CHANNEL::scenepart); }
std::shared_ptr<SCRIPTDATA> PART::GetScriptData() const { return FirstSlot(*this, &CHANNEL::script); }
std::shared_ptr<SWFDATA> PART::GetSwfData() const { return FirstSlot(*this, &CHANNEL::swf); }
std::shared_ptr<VIDEODATA> PART::GetVideoData() const { return FirstSlot(*this, &CHANNEL::video); }

std::shared_ptr<FILEVIDEODATA> PART::GetFileVideoData() const {
  return std::dynamic_pointer_cast<FILEVIDEODATA>(GetVideoData());
}
std::shared_ptr<IMAGEVIDEODATA> PART::GetImageVideoData() const {
  return std::dynamic_pointer_cast<IMAGEVIDEODATA>(GetVideoData());
}
std::shared_ptr<VISUALIZATIONVIDEODATA> PART::GetVisualizationVideoData() const {
  return std::dynamic_pointer_cast<VISUALIZATIONVIDEODATA>(GetVideoData());
}

std::shared_ptr<MIDIDATA> PART::GetMidiData() const {
  auto midi = FirstSlot(*this, &CHANNEL::midi);
  if (midi && midi->rawguido.empty()) return midi;
  return {};
}

std::shared_ptr<MIDIDATA> PART::GetRawGuidoData() const {
  auto midi = FirstSlot(*this, &CHANNEL::midi);
  if (midi && !midi->rawguido.empty()) return midi;
  return {};
}

std::shared_ptr<MIDIDATA> PART::GetGuidoData() const { return MidiWithFlag(*this, &MIDIDATA::guido); }
std::shared_ptr<MIDIDATA> PART::GetByzantineData() const { return MidiWithFlag(*this, &MIDIDATA::byz); }
std::shared_ptr<MIDIDATA> PART::GetScoreEditorData() const { return MidiWithFlag(*this, &MIDIDATA::moxl); }
std::shared_ptr<MIDIDATA> PART::GetDrumLoopData() const { return MidiWithFlag(*this, &MIDIDATA::drumloop); }
std::shared_ptr<MIDIDATA> PART::GetStylePlayerData() const { return MidiWithFlag(*this, &MIDIDATA::styleplayer); }

std::shared_ptr<MIDIDATA> PART::GetPlainMidiData() const {
  auto midi = GetMidiData();
  if (midi && !midi->guido && !midi->byz && !midi->drumloop && !midi->styleplayer) return midi;
  return {};
}

std::shared_ptr<LYRICDATA> PART::GetMarkupLyricData() const {
  auto lyric = GetLyricData();
  if (lyric && IsMarkupText(lyric->LyricAt(0)->text)) return lyric;
  return {};
}

bool PART::HasAudioData() const {
  for (const auto& channel : channels)
    if (channel && channel->audio && channel->audio->HasSamples()) return true;
  return false;
}

bool PART::IsVoaVideoFile() const {
  auto file = GetFileVideoData();
  return file && file->AudioReader() != nullptr && file->voa != 0;
}

bool PART::IsFileWithoutVideo() const {
  auto file = GetFileVideoData();
  return file && file->noVideo != 0;
}

bool PART::HasVideoAndAudio() const { return GetVideoData() != nullptr && HasAudioData(); }

uint64_t PART::GetChannelCount() const {
  if (auto mod = GetModPlayerData()) return mod->fourChannels ? 4 : 1;
  return channels.size();
}

bool PART::IsAudible() const {
  if (HasAudioData()) return true;
  if (auto file = GetFileVideoData(); file && file->voa != 0) return true;
  if (GetModPlayerData()) return true;
  WalkGuard guard(this);
  if (!guard.entered) return false;
  if (auto scenePart = GetScenePartData()) return ScenePartAnswer(*scenePart, 3);
  return false;
}

bool PART::HasNotes() const {
  if (GetMidiData() || GetChordData() || GetRawGuidoData() || GetScaleData() || GetStylePlayerData())
    return true;
  WalkGuard guard(this);
  if (!guard.entered) return false;
  if (auto scenePart = GetScenePartData()) return ScenePartAnswer(*scenePart, 4);
  return false;
}

bool PART::HasSoundOrNotes() const { return IsAudible() || HasNotes(); }

bool PART::IsVisual(bool withLyrics) const {
  if (visual != 0) return true;
  if (IsFileWithoutVideo()) return false;
  if (!milk.empty()) return true;
  if (GetHandwritingData() || GetPlotData() || GetHlslVisualization()) return true;
  if (withLyrics && GetLyricData()) return true;
  if (GetLottieData()) return true;
  WalkGuard guard(this);
  if (!guard.entered) return false;
  if (auto combo = GetComboData()) {
    for (const auto& child : combo->parts)
      if (child && child->IsVisual(withLyrics)) return true;
  }
  if (GetPdfData() || GetMapxData() || GetSwfData() || GetP3Data() || GetHtmlData() || GetPrimAnimData() ||
      GetInkData() || GetAnimationData() || GetVideoData())
    return true;
  if (auto scenePart = GetScenePartData()) return ScenePartAnswer(*scenePart, withLyrics ? 2 : 1);
  return false;
}
