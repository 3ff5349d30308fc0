#pragma once
// TRANSITION: the base of every effect that leads from one part into the next (or, inside a part,
// into and out of it), rendered with a progress value from 0 to 1 over its length. It is an EFFX
// with the members the transitions share (blend record, length, smoothing mode, style, level,
// reverse and side switches, the inside-a-part flag), its common parameters (length or window
// inside the part, smoothing mode, blending and masks), the length in milliseconds, and the
// exchange of length and smoothing mode with a parameter form. The rendering operations come with
// the transition kinds. TRS_FADE is the plain fade transition; IsFadeTransition tells it apart.
//
// The length is what the project model reads: a transition at the end of a part's effect chain
// makes the following part start earlier by half of it (PART::GetTransitionHalfLength), unless it
// is a plain fade.
//
// The classes are defined in this header only, so that the project model, which must recognise
// and make transitions, may include it and use dynamic_cast without linking this library: every
// body here calls only what the model links (the model itself, localization, XML, the application
// object). The element form reads the transforms of the blend record through
// BlendSettings::effectMaker for that reason.
//
// A transition placed inside a part (PART::TransitionsInside) has `insidePart` set and its owner
// part in EFFX::ownerPart; its window parameters ("Start", "End", "Timing", "Intensity") find
// their entry again at each call by searching that part's list for the transition.
//
// Copies are member-wise, as for EFFX (the transform lists share their effects); Clone keeps the
// kind.
//
// Threads: main thread for construction, copies, member changes, the parameter list and the
// form exchange. GetDurationMs / SetDurationMs with an explicit rate may be called on any thread
// that holds the transition still; with rate 0 they read the current project (main thread).
#include <windows.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clipfx/CommonVideoParameters.h"
#include "clipfx/VIDEOEFFECT.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "shell/W.h"
#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

// The names of the smoothing modes ("Moving Type") by number: 0 "Automatic" (the transition's own
// default), 1 "Linear", 2 "Smooth-Stop", then the In, out and InOut forms of the easing curves.
// Made on the first call and never changed; any thread.
inline const std::vector<std::wstring>& MovingTypeNames() {
  static constexpr const wchar_t* kNames[] = {
      L"Automatic",  L"Linear",      L"Smooth-Stop",  L"Sine-In",     L"Sine-out",    L"Sine-InOut",
      L"Quad-In",    L"Quad-out",    L"Quad-InOut",   L"Cubic-In",    L"Cubic-out",   L"Cubic-InOut",
      L"Quart-In",   L"Quart-out",   L"Quart-InOut",  L"Quint-In",    L"Quint-out",   L"Quint-InOut",
      L"Expo-In",    L"Expo-out",    L"Expo-InOut",   L"Circ-In",     L"Circ-out",    L"Circ-InOut",
      L"Back-In",    L"Back-out",    L"Back-InOut",   L"Elastic-In",  L"Elastic-out", L"Elastic-InOut",
      L"Bounce-In",  L"Bounce-out",  L"Bounce-InOut"};
  static const std::vector<std::wstring> names(std::begin(kNames), std::end(kNames));
  return names;
}

class TRANSITION : public EFFX {
 public:
  // The EFFX defaults (family: transition), then the members below.
  TRANSITION() : EFFX(Family::Transition) {}
  TRANSITION(const TRANSITION& other) = default;
  TRANSITION& operator=(const TRANSITION& other) = default;
  ~TRANSITION() override = default;

  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<TRANSITION>(*this); }

  // The effect element: EFFX::SaveXml; the blend record as child "bie" (always); "r" (0 or 1) and
  // "smp" (the length, "%llu") always; "ad", "am", "afteff" and "atleft" when not 0; "le" when
  // below 1.0. Kinds call it first.
  inline void SaveXml(XML3::XMLElement& element) override;
  // EFFX::LoadXml; the blend record from "bie" for each application object's current project
  // (BlendSettings::LoadXmlForApplications); "smp" [48000] - or, when the element has an "ms"
  // above 0, that many milliseconds at the main application object's device rate (48000 when it
  // has none) - and a length of 0 becomes 48000; "le" [1.0], "am" [0], "ad" [0], "atleft" [0],
  // "afteff" [0] (a new transition has 1), "r" [0]. Kinds call it first.
  inline void LoadXml(XML3::XMLElement& element) override;

  // The base part (EFFX::BuildCommonParameterList: the "State" parameter); "Transition Style" for
  // plug-in transitions; then, unless `noCommonParameters` is set: "Time" (not inside a part),
  // "Moving Type" (simple-video flag clear), for each entry of the owner part's inside list that
  // holds this transition "Start", "End", "Timing" and "Intensity", "Blend" (old-system and
  // simple-video flags clear), "Source" and "Target" (the geometry mask holds a geometry, both
  // flags clear) and "Mask" (EFFX::AppendMaskParameter, with the same geometry condition). The
  // base part's answer.
  inline HRESULT BuildCommonParameterList(std::shared_ptr<EFFX> self) override;

  // ---- Operations added after those of EFFX ------------------------------------------------

  // Exchanges the length and the smoothing mode with a parameter form. Filling (`readBack`
  // false): child "q" (made when missing) gets "a" = the length in milliseconds; child "at" gets
  // "a" = the moving type and "i" = MovingTypeNames joined with ",". Reading back: "a" of "q"
  // ("%i"; 1000 when missing or not a number) becomes the length (SetDurationMs), "a" of "at"
  // ("%i"; 0 likewise) the moving type. Main thread.
  inline virtual void ExchangeBaseForm(XML3::XMLElement& element, bool readBack);
  // Whether the transition is an After-Effects-style plug-in transition. Base: false.
  virtual bool IsAfterEffectsTransition() const { return false; }
  // Whether the transition is an OpenFX plug-in transition. Base: false.
  virtual bool IsOpenFxTransition() const { return false; }

  // ---- Length in milliseconds --------------------------------------------------------------

  // The rate of the two operations below: `sampleRate` when not 0; else the sample rate of the
  // application object's current project; 48000 when there is none or it answers 0.
  // The length in whole milliseconds (truncated) at that rate; exact for every length.
  uint64_t GetDurationMs(uint32_t sampleRate = 0) const {
    const uint64_t rate = DurationRate(sampleRate);
    return length / rate * 1000 + length % rate * 1000 / rate;
  }
  // Stores `ms` milliseconds as samples (truncated) at that rate and answers the new length.
  // Negative values count as 0; values beyond the 32-bit range as the largest 32-bit value.
  uint64_t SetDurationMs(int64_t ms, uint32_t sampleRate = 0) {
    const int64_t clamped = std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max());
    length = static_cast<uint64_t>(clamped) * DurationRate(sampleRate) / 1000;
    return length;
  }

  // The animation mode of the first parameter of `parameters` whose name equals `name` ignoring
  // case; 0 for a null or empty name or when none matches.
  int32_t GetParameterAnimation(const wchar_t* name) const {
    if (!name || !*name) {
      return 0;
    }
    for (const EFFXAUTOMATION& parameter : parameters) {
      if (CompareStringOrdinal(parameter.name.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL) {
        return parameter.animation;
      }
    }
    return 0;
  }

  // ---- Members, in order -------------------------------------------------------------------

  BlendSettings blend;  // ("bie" child)
  // Length of the transition in samples at the project's sample rate ("smp").
  uint64_t length = 48000;
  int32_t audioFade = 0;   // 1: the parts' audio is faded over the length too ("ad")
  int32_t movingType = 0;  // smoothing mode, an index of MovingTypeNames; 0 = default ("am")
  // Style of a plug-in transition ("Transition Style"): 0 combine, 1 the plug-in only, 2 this
  // program's own mechanism only ("afteff").
  int32_t afteff = 1;
  float level = 1.0f;       // how far the transition goes, 0 to 1 ("le")
  uint8_t insidePart = 0;   // set while the transition stands in a part's inside list
  bool reversed = false;    // the two halves swapped ("r")
  int32_t atleft = 0;       // 1: belongs to the part's start, 0: to its end ("atleft")

 private:
  static uint32_t DurationRate(uint32_t sampleRate) {
    if (sampleRate != 0) {
      return sampleRate;
    }
    const auto application = W::GetMain(false);
    const auto project = application ? application->GetCurrentAE() : nullptr;
    const uint32_t projectRate = project ? project->GetSampleRate() : 0;
    return projectRate != 0 ? projectRate : 48000;
  }
};

// The plain fade between two parts: the following part does not move under it.
class TRS_FADE : public TRANSITION {
 public:
  TRS_FADE() = default;
  TRS_FADE(const TRS_FADE& other) = default;
  TRS_FADE& operator=(const TRS_FADE& other) = default;
  ~TRS_FADE() override = default;

  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<TRS_FADE>(*this); }

  // The transition's element with its id, so that the factory makes it again on reading.
  void SaveXml(XML3::XMLElement& element) override {
    TRANSITION::SaveXml(element);
    element.FindVariable("n", true)->SetValue("trs_fade");
  }
};

// True when `effect` holds a plain fade transition (TRS_FADE or a kind derived from it); false for
// an empty pointer and every other effect.
inline bool IsFadeTransition(const std::shared_ptr<EFFX>& effect) {
  return dynamic_cast<const TRS_FADE*>(effect.get()) != nullptr;
}

// The parts of a transition's common parameters. The callbacks capture nothing and find the
// transition (and its inside entry) through the effect passed at each call; for another effect,
// or when the owner part or the entry is gone, getters and setters do nothing and answer E_FAIL.
// They are stored as plain function pointers (the lambdas decayed with unary +), so that all of
// them share one std::function handler per signature: this header is compiled into many units.
namespace transition_parameters {

using common_video_parameters::Choice;
using common_video_parameters::MakeParameter;
using common_video_parameters::Text;

inline BlendSettings* TransitionBlend(EFFX* effect) {
  auto* transition = dynamic_cast<TRANSITION*>(effect);
  return transition ? &transition->blend : nullptr;
}

// Calls `use` with the first entry of the owner part's inside list that holds the transition
// `effect`, the part held alive for the call; E_FAIL when there is none.
template <typename Use>
int32_t WithInsideEntry(EFFX* effect, Use&& use) {
  auto* transition = dynamic_cast<TRANSITION*>(effect);
  const std::shared_ptr<PART> part = transition ? transition->ownerPart.lock() : nullptr;
  if (!part) {
    return E_FAIL;
  }
  for (AnimationTransition& entry : part->TransitionsInside) {
    if (entry.transition.get() == transition) {
      return use(entry);
    }
  }
  return E_FAIL;
}

// "Transition Style" (choice, id 12) of a plug-in transition: ("Combine", "After Effects only" or
// "OpenFX only", "Orbelle only"), index = afteff; setting stores the index.
template <bool OpenFx>
EFFXAUTOMATION StyleParameter() {
  EFFXAUTOMATION parameter = MakeParameter(2, 12, Text(2827, L"Transition Style"));
  parameter.description =
      OpenFx ? Text(0, L"OpenFX Transition Configuration") : Text(0, L"After Effects Transition Style");
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    const auto* transition = dynamic_cast<const TRANSITION*>(effect);
    if (!transition) {
      return E_FAIL;
    }
    std::wstring pluginOnly = OpenFx ? Text(2832, L"OpenFX only") : Text(2829, L"After Effects only");
    out = Choice({Text(1489, L"Combine"), std::move(pluginOnly), Text(0, L"Orbelle only")}, transition->afteff);
    return S_OK;
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    const int32_t index = std::get<1>(std::any_cast<const Choice&>(value));
    auto* transition = dynamic_cast<TRANSITION*>(effect);
    if (!transition) {
      return E_FAIL;
    }
    transition->afteff = index;
    return S_OK;
  };
  return parameter;
}

// "Time" (integer, id 5): the length in milliseconds. Setting takes a signed 64-bit integer;
// another type answers E_INVALIDARG.
inline EFFXAUTOMATION TimeParameter() {
  EFFXAUTOMATION parameter = MakeParameter(5, 5, Text(1556, L"Time"));
  parameter.minimum = 1.0;
  parameter.description = Text(2833, L"Length of the transition (ms)");
  parameter.colorKind = 1;
  parameter.color = EFFX::kCommonColorA;
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    const auto* transition = dynamic_cast<const TRANSITION*>(effect);
    if (!transition) {
      return E_FAIL;
    }
    const uint64_t ms = transition->GetDurationMs();
    out = static_cast<int64_t>(std::min<uint64_t>(ms, std::numeric_limits<int64_t>::max()));
    return S_OK;
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    const int64_t* ms = std::any_cast<int64_t>(&value);
    if (!ms) {
      return E_INVALIDARG;
    }
    auto* transition = dynamic_cast<TRANSITION*>(effect);
    if (!transition) {
      return E_FAIL;
    }
    transition->SetDurationMs(*ms);
    return S_OK;
  };
  return parameter;
}

// "Moving Type" (choice, id 95): MovingTypeNames, index = the moving type; setting stores the
// index.
inline EFFXAUTOMATION MovingTypeParameter() {
  EFFXAUTOMATION parameter = MakeParameter(2, 95, Text(2834, L"Moving Type"));
  parameter.description = Text(2835, L"Transition smoothing mode");
  parameter.colorKind = 1;
  parameter.color = EFFX::kCommonColorA;
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    const auto* transition = dynamic_cast<const TRANSITION*>(effect);
    if (!transition) {
      return E_FAIL;
    }
    out = Choice(MovingTypeNames(), transition->movingType);
    return S_OK;
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    const int32_t index = std::get<1>(std::any_cast<const Choice&>(value));
    auto* transition = dynamic_cast<TRANSITION*>(effect);
    if (!transition) {
      return E_FAIL;
    }
    transition->movingType = index;
    return S_OK;
  };
  return parameter;
}

// A number from 0 to 1 of the inside entry: its getter answers `Member`; its setter stores the
// value and then lets `Order` keep start and end in order.
template <float AnimationTransition::*Member, void (*Order)(AnimationTransition&)>
EFFXAUTOMATION InsideNumberParameter(int32_t id, std::wstring name) {
  EFFXAUTOMATION parameter = MakeParameter(1, id, std::move(name));
  parameter.minimum = 0.0;
  parameter.maximum = 1.0;
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    return WithInsideEntry(effect, [&out](AnimationTransition& entry) -> int32_t {
      out = entry.*Member;
      return S_OK;
    });
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    const float number = std::any_cast<float>(value);
    return WithInsideEntry(effect, [number](AnimationTransition& entry) -> int32_t {
      entry.*Member = number;
      Order(entry);
      return S_OK;
    });
  };
  return parameter;
}

// A start that is not below the end is lowered to the end; an end that is not above the start is
// raised to the start.
inline void KeepStartBelowEnd(AnimationTransition& entry) {
  if (!(entry.start < entry.end)) {
    entry.start = entry.end;
  }
}
inline void KeepEndAboveStart(AnimationTransition& entry) {
  if (!(entry.end > entry.start)) {
    entry.end = entry.start;
  }
}
inline void KeepAsIs(AnimationTransition&) {}

// "Timing" (choice, id 6): ("Left", "Right", "Left-Right", "Right-Left"), index = side - 1;
// setting stores index + 1 as the side.
inline EFFXAUTOMATION TimingParameter() {
  EFFXAUTOMATION parameter = MakeParameter(2, 6, Text(2836, L"Timing"));
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    return WithInsideEntry(effect, [&out](AnimationTransition& entry) -> int32_t {
      out = Choice({Text(451, L"Left"), Text(450, L"Right"), Text(2837, L"Left-Right"), Text(2838, L"Right-Left")},
                   entry.side - 1);
      return S_OK;
    });
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    const int32_t index = std::get<1>(std::any_cast<const Choice&>(value));
    return WithInsideEntry(effect, [index](AnimationTransition& entry) -> int32_t {
      entry.side = index + 1;
      return S_OK;
    });
  };
  return parameter;
}

}  // namespace transition_parameters

inline HRESULT TRANSITION::BuildCommonParameterList(std::shared_ptr<EFFX> self) {
  using namespace transition_parameters;
  const HRESULT base = EFFX::BuildCommonParameterList(std::move(self));
  if (IsAfterEffectsTransition()) {
    parameters.push_back(StyleParameter<false>());
  }
  if (IsOpenFxTransition()) {
    parameters.push_back(StyleParameter<true>());
  }
  if (noCommonParameters) {
    return base;
  }
  const bool simpleVideo = SimpleVideoPreferred();
  const bool oldSystem = OldSystem();
  if (!insidePart) {
    parameters.push_back(TimeParameter());
  }
  if (!simpleVideo) {
    parameters.push_back(MovingTypeParameter());
  }
  if (insidePart) {
    if (const std::shared_ptr<PART> part = ownerPart.lock()) {
      const size_t entries = std::count_if(part->TransitionsInside.begin(), part->TransitionsInside.end(),
                                           [this](const AnimationTransition& e) { return e.transition.get() == this; });
      for (size_t i = 0; i < entries; ++i) {
        parameters.push_back(
            InsideNumberParameter<&AnimationTransition::start, &KeepStartBelowEnd>(7, Text(72, L"Start")));
        parameters.push_back(InsideNumberParameter<&AnimationTransition::end, &KeepEndAboveStart>(8, L"End"));
        parameters.push_back(TimingParameter());
        parameters.push_back(
            InsideNumberParameter<&AnimationTransition::intensity, &KeepAsIs>(9, Text(2839, L"Intensity")));
      }
    }
  }
  if (!oldSystem && !simpleVideo) {
    parameters.push_back(common_video_parameters::BlendParameter<&TransitionBlend>());
  }
  // A transition offers its masks only while its geometry mask holds a geometry.
  const bool maskSwitch = !oldSystem && geometryMask.HasGeometry();
  if (maskSwitch && !simpleVideo) {
    common_video_parameters::AppendOpacities<&TransitionBlend>(parameters);
  }
  AppendMaskParameter(maskSwitch);
  return base;
}

inline void TRANSITION::SaveXml(XML3::XMLElement& element) {
  EFFX::SaveXml(element);
  blend.SaveXml(*element.FindElement("bie", true));
  xml_attributes::WriteInt(element, "r", reversed ? 1 : 0);
  if (audioFade != 0) xml_attributes::WriteInt(element, "ad", audioFade);
  xml_attributes::WriteU64(element, "smp", length);
  if (level < 1.0f) xml_attributes::WriteFloat(element, "le", level);
  if (movingType != 0) xml_attributes::WriteInt(element, "am", movingType);
  if (afteff != 0) xml_attributes::WriteInt(element, "afteff", afteff);
  if (atleft != 0) xml_attributes::WriteInt(element, "atleft", atleft);
}

inline void TRANSITION::LoadXml(XML3::XMLElement& element) {
  EFFX::LoadXml(element);
  blend.LoadXmlForApplications(element.FindElement("bie"));
  length = xml_attributes::ReadU64(element, "smp", 48000);
  if (const int32_t ms = xml_attributes::ReadInt(element, "ms", 0); ms > 0) {
    const std::shared_ptr<W> main = W::GetMain(false);
    const uint32_t deviceRate = main ? GetAudioDeviceSampleRate(main->audioDevice) : 0;
    const uint64_t rate = deviceRate != 0 ? deviceRate : 48000;
    length = static_cast<uint64_t>(ms) * rate / 1000;
  }
  if (length == 0) length = 48000;
  const float readLevel = xml_attributes::ReadFloat(element, "le", 1.0f);
  level = std::isfinite(readLevel) ? readLevel : 1.0f;
  movingType = xml_attributes::ReadInt(element, "am", 0);
  audioFade = xml_attributes::ReadInt(element, "ad", 0);
  atleft = xml_attributes::ReadInt(element, "atleft", 0);
  afteff = xml_attributes::ReadInt(element, "afteff", 0);
  reversed = xml_attributes::ReadInt(element, "r", 0) != 0;
}

inline void TRANSITION::ExchangeBaseForm(XML3::XMLElement& element, bool readBack) {
  if (readBack) {
    const auto q = element.FindElement("q");
    const auto ms = q ? q->GetVariable("a") : nullptr;
    SetDurationMs(ms ? ms->GetValueInt(1000) : 1000);
    const auto at = element.FindElement("at");
    const auto mode = at ? at->GetVariable("a") : nullptr;
    movingType = mode ? mode->GetValueInt(0) : 0;
    return;
  }
  const uint64_t ms = GetDurationMs();
  element.FindElement("q", true)->FindVariable("a", true)->SetValueInt(
      static_cast<int32_t>(std::min<uint64_t>(ms, std::numeric_limits<int32_t>::max())));
  const auto at = element.FindElement("at", true);
  at->FindVariable("a", true)->SetValueInt(movingType);
  std::wstring names;
  const std::vector<std::wstring>& all = MovingTypeNames();
  for (size_t i = 0; i < all.size(); ++i) {
    names += (i > 0 ? L"," : L"") + all[i];
  }
  at->FindVariable("i", true)->SetWideString(names);
}
