// Part length and timing: the content length that RecalcLength stores, the length that GetLength
// derives from the payloads and caches, the transition half-length, and the end and middle
// positions built on them. Lengths and positions are unsigned 64-bit samples at the scene rate;
// "the larger of" compares unsigned.
//
// Caches: GetLength and GetTransitionHalfLength store what they compute; while the application
// object plays, a stored value is returned as it is, so that lengths stay fixed during playback.
// The editing operations that change timing put both caches back to kUnsetLength.
//
// Hazards handled here:
// - The drum-loop step divides by the tempo and by the grid resolution; a tempo or resolution of 0
//   or below (or a non-positive result) gives the one-second default instead of a division by zero
//   (DrumEditor::LoopLength).
// - GetTransitionHalfLength asks the previous part on the track for its end, which may ask its own
//   previous part; a part listed twice on its track would come back to itself. A half-length asked
//   again while it is being computed on the same thread answers 0.
// - RecalcLength measures the part with GetLength while it runs; when it then changes what the
//   length is derived from, the length cache is reset so that no length of the old content stays
//   cached.
#include <algorithm>
#include <optional>
#include <vector>

#include "addons/PDFDATA.h"
#include "addons/SWFDATA.h"
#include "assistant/SCENEPARTDATA.h"
#include "automation/CURVE.h"
#include "devices/DMXDATA.h"
#include "fxfilters/MIDIF_RA.h"
#include "imagefx/COMBODATA.h"
#include "imagefx/MAPXDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "media/HTMLDATA.h"
#include "media/LOTTIEDATA.h"
#include "midi/MIDIDATA.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/CHORDDATA.h"
#include "model/EFFX.h"
#include "model/LYRICDATA.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "modules/HANDWRITINGDATA.h"
#include "paths/Paths.h"
#include "scene3d/P3DATA.h"
#include "scene3d/PLOTDATA.h"
#include "score/ScoreBridge.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "shell/SCRIPTDATA.h"
#include "shell/W.h"
#include "text/ANIMATIONDATA.h"
#include "transitions/TRANSITION.h"
#include "vector/INKDATA.h"
#include "vector/PRIMANIMDATA.h"

namespace {

bool TransportPlaying() {
  const auto app = W::GetMain(false);
  return app && app->playing.load();
}

// The length in samples of `effect` when it is a transition other than a plain fade.
std::optional<uint64_t> TransitionLengthOf(const std::shared_ptr<EFFX>& effect) {
  const auto* transition = dynamic_cast<const TRANSITION*>(effect.get());
  if (!transition || IsFadeTransition(effect)) return std::nullopt;
  return transition->length;
}

// The content length as the part's tempo-ramp MIDI filter stretches it (GetRampedMidiLength).
uint64_t RampedMidiLength(const PART& part) {
  float ratio = 1.0f;
  return GetRampedMidiLength(part, ratio);
}

// The parts whose transition half-length this thread is computing.
thread_local std::vector<const PART*> halfLengthPath;

}  // namespace

void PART::RecalcLength(AE* scene) {
  if (!scene || channels.empty()) return;
  const uint32_t rate = scene->GetSampleRate();
  const uint64_t oldContent = contentLength;
  const uint64_t oldMinimum = minimumLength;
  const uint64_t oldCache = cachedLength;
  bool payloadLengthChanged = false;

  // 1. Content length from the first payload found.
  if (auto p = GetScenePartData()) {
    contentLength = p->length;
  } else if (auto score = GetScoreEditorData()) {
    contentLength = ScoreEditorPartLength(*score);
  } else if (auto p = GetHlslVisualization()) {
    contentLength = p->s;
  } else if (auto p = GetPlotData()) {
    contentLength = p->sz;
  } else if (auto p = GetHandwritingData()) {
    contentLength = p->length;
  } else if (auto p = GetLottieData()) {
    contentLength = p->length;
  } else if (auto p = GetComboData()) {
    contentLength = p->length;
  } else if (auto p = GetPdfData()) {
    contentLength = p->length;
  } else if (auto p = GetMapxData()) {
    contentLength = p->length;
  } else if (auto p = GetSwfData()) {
    contentLength = p->length;
  } else if (auto p = GetModPlayerData()) {
    contentLength = p->length;
  } else if (auto p = GetP3Data()) {
    contentLength = p->length;
  } else if (auto p = GetHtmlData()) {
    contentLength = p->length;
  } else if (auto p = GetPrimAnimData()) {
    contentLength = p->length;
  } else if (auto p = GetInkData()) {
    contentLength = p->length;
  } else if (auto p = GetAnimationData()) {
    contentLength = p->sz;
  } else if (auto p = GetCurveData()) {
    const int64_t end = CURVE::CURVE::GetEndTime(*p);
    minimumLength = end != 0 ? static_cast<uint64_t>(end) : rate;
  } else if (auto p = GetDmxData()) {
    const int64_t end = CURVE::CURVE::GetEndTime(*p);
    minimumLength = end != 0 ? static_cast<uint64_t>(end) : rate;
  }

  // 2. The note-bearing kinds.
  if (auto drum = GetDrumLoopData()) {
    const uint64_t loop = drum->drumKit.LoopLength(rate, scene->TempoAt(pos));
    contentLength = loop != 0 ? loop : rate;
  } else if (auto style = GetStylePlayerData()) {
    contentLength = style->stylePlayerLength != 0 ? style->stylePlayerLength : rate;
  } else if (GetRawGuidoData()) {
    // The content length is the saved "rawguidolen".
  } else if (auto midi = GetMidiData(); midi && !midi->moxl) {
    const int32_t numerator = static_cast<int32_t>(scene->TimeSignatureAt(pos).numerator);
    const int32_t tempo = scene->TempoAt(pos);
    const uint64_t length = GetLength(false, false, false, false);
    std::vector<PR::MIDI::MIDIITEM> events;
    if (auto scale = GetScaleData()) {
      scale->CollectEvents(static_cast<int32_t>(rate), tempo, numerator, events, 0, length);
    } else if (auto chord = GetChordData()) {
      chord->CollectEvents(static_cast<int32_t>(rate), tempo, numerator, events, 0, length);
    } else if (midi->guido) {
      CollectScoreMidiEvents(static_cast<int32_t>(rate), numerator, tempo, events, *midi);
    } else if (midi->byz) {
      BYZ::CollectMidiEvents(*midi, static_cast<int32_t>(rate), events, numerator, tempo);
    } else {
      midi->CollectMidiEvents(3840, events, static_cast<int32_t>(rate), false);
    }
    uint64_t end = 0;
    for (const auto& e : events) end = std::max(end, e.sampleTime);
    contentLength = std::max<uint64_t>(end, 2ull * rate);
  }

  // 3. A shader visualisation takes one second when nothing sized it.
  if (auto hv = channels.front() ? channels.front()->hv : nullptr) {
    const uint64_t before = hv->s;
    hv->SetLengthIfZero(rate);
    payloadLengthChanged |= hv->s != before;
  }

  // 4. Video payloads: one second for a file or a visualisation, five for an image, when unset.
  if (auto video = GetVideoData()) {
    const uint64_t before = video->size;
    if (std::dynamic_pointer_cast<IMAGEVIDEODATA>(video))
      video->SetLengthIfUnset(5ull * rate);
    else
      video->SetLengthIfUnset(rate);
    payloadLengthChanged |= video->size != before;
  }

  if (contentLength != oldContent || minimumLength != oldMinimum || payloadLengthChanged)
    cachedLength = kUnsetLength;
  else
    cachedLength = oldCache;
}

uint64_t PART::GetLength(bool skipPayload, bool noTrail, bool keepTransition, bool useCache) {
  if (cachedLength != kUnsetLength && (useCache || TransportPlaying())) return cachedLength;

  const std::shared_ptr<AE> scene = GetProject();
  uint64_t e = 0;
  auto takeLarger = [&e](uint64_t v) { e = std::max(e, v); };
  auto subtractTransition = [&] {
    if (!scene || keepTransition) return;
    const uint64_t h = GetTransitionHalfLength();
    if (h < e) e -= h;
  };

  const auto video = GetVideoData();
  if (!skipPayload) {
    if (video) {
      e = video->GetLength();
      if (e != 0) subtractTransition();
    }
    if (GetCurveData() && e < minimumLength) e = minimumLength;
    if (GetDmxData() && e < minimumLength) e = minimumLength;
    if (auto midi = GetMidiData()) {
      uint64_t f = RampedMidiLength(*this);
      if (!noTrail) {
        if (midi->trail > 0)
          f += static_cast<uint64_t>(midi->trail);
        else if (midi->trail < 0)
          f = std::max(f, static_cast<uint64_t>(-midi->trail));
      }
      takeLarger(f);
    }
    if (GetRawGuidoData()) takeLarger(contentLength);
    if (auto p = GetLyricData()) takeLarger(p->s);
    if (auto p = GetScenePartData()) takeLarger(p->length);
    if (auto p = GetAnimationData()) takeLarger(p->sz);
    if (auto p = GetLottieData()) takeLarger(p->length);
    if (auto p = GetComboData()) takeLarger(p->length);
    if (auto p = GetPdfData()) takeLarger(p->length);
    if (auto p = GetMapxData()) takeLarger(p->length);
    if (auto p = GetSwfData()) takeLarger(p->length);
    if (auto p = GetP3Data()) takeLarger(p->length);
    if (auto p = GetModPlayerData()) takeLarger(p->length);
    if (auto p = GetHtmlData()) takeLarger(p->length);
    if (auto p = GetPrimAnimData()) takeLarger(p->length);
    if (auto p = GetInkData()) takeLarger(p->length);
    if (auto p = GetChordData()) takeLarger(p->length);
    if (auto p = GetScaleData()) takeLarger(p->length);
    if (auto p = GetScriptData()) takeLarger(p->length);
    if (auto p = GetHlslVisualization()) e = p->s;
    if (auto p = GetHandwritingData()) e = p->length;
    if (auto p = GetPlotData()) e = p->sz;
  }

  if (!video) {
    for (const auto& channel : channels) {
      if (!channel || !channel->audio) continue;
      const AUDIODATA& audio = *channel->audio;
      uint64_t g = audio.samples.size();
      if (audio.stretcher) g = static_cast<uint64_t>(audio.stretcher->getTimeRatio() * static_cast<double>(g));
      g /= audio.ss != 0 ? audio.ss : 4;
      takeLarger(g);
      subtractTransition();
    }
  }

  if (e == 0 && scene) {
    if (auto file = GetFileVideoData(); file && file->AudioReader()) {
      const uint64_t duration = HnsToSamples(file->sourceDuration, scene->GetSampleRate());
      if (duration != 0) e = duration;
    }
  }

  cachedLength = e;
  return e;
}

uint64_t PART::GetTransitionHalfLength() {
  const std::shared_ptr<AE> scene = GetProject();
  if (!GetFileVideoData() && !HasAudioData()) return 0;
  if (scene && scene->draggedPart.get() == this) return 0;
  if (cachedTransitionHalfLength != kUnsetLength && TransportPlaying()) return cachedTransitionHalfLength;

  if (std::find(halfLengthPath.begin(), halfLengthPath.end(), this) != halfLengthPath.end()) return 0;
  halfLengthPath.push_back(this);
  struct PathExit {
    ~PathExit() { halfLengthPath.pop_back(); }
  } pathExit;

  uint64_t half = 0;
  const std::shared_ptr<TRACK> track = GetTrack(false);
  if (track) {
    const auto& parts = track->parts;
    size_t i = 1;
    while (i < parts.size() && parts[i].get() != this) ++i;
    if (i < parts.size()) {
      const std::shared_ptr<PART> prev = parts[i - 1];
      if (prev && !prev->effects.empty() && prev->GetEndPosition(false, 0) >= pos) {
        for (const auto& effect : prev->effects) {
          if (const auto length = TransitionLengthOf(effect)) {
            half = *length >> 1;
            break;
          }
        }
      }
    }
  }
  cachedTransitionHalfLength = half;
  return half;
}

uint64_t PART::GetEndPosition(bool useCache, uint64_t limit) {
  const uint64_t end = pos + GetLength(false, false, false, useCache);
  if (limit != 0 && fadeoff == 1 && GetMidiData() && fades.fout == 0 && end < limit) return limit;
  return end;
}

uint64_t PART::GetMidPosition() { return pos + GetLength(false, false, false, false) / 2; }
