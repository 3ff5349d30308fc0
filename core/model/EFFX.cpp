// The effect base record: defaults of the fifty operations, identity, block processing, the
// common parameters and the XML of the base members and of the parameter values.
//
// Design notes:
// - The base versions of the audio-thread operations neither allocate nor lock; ProcessBlock
//   takes its own reference to the frequency mask (an atomic load) so that the main thread may
//   replace the mask while a block runs.
// - XML: the base members go to the effect's own element under their keys; the parameter values
//   go to the element the caller passes (kinds use a child "p"), one child "v" per parameter.
//   Child records that belong to other subsystems write and read themselves: the time curve
//   ("ctime", CURVE), the bitmap mask ("bmask", BITMAPMASK), the geometry mask ("gmask",
//   GeometryHolder) and the frequency mask ("freqmask", COMP). The readers never add anything to
//   the element they read: a missing child reads as an empty one.
// - The common parameters' callbacks capture nothing: they reach the effect through the pointer
//   passed at each call, so a copied list (Clone) works on the copy.
// - LoadAutomationXml calls setters that may rebuild the parameter list, so it never keeps a
//   descriptor pointer across a setter call: it calls a copy of the callback and searches again.
//   Saved settings come from files: a value that does not scan reads as 0 (never NaN or
//   infinity), a bad GUID as the null GUID, and a setter that rejects the value type that a
//   saved kind change ("barty") brought leaves the parameter as it was instead of ending the load.
#include "model/EFFX.h"

#include <versionhelpers.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <tuple>

#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/ModelXml.h"
#include "model/OpenScenes.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "imagefx/BRUSH.h"
#include "shell/W.h"
#include "text/GuidText.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "transitions/TRANSITION.h"
#include "videngine/BITMAPMASK.h"
#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

namespace {

// Numbered texts of the common parameters.
constexpr int kTextActive = 127;
constexpr int kTextState = 276;
constexpr int kTextCommonParameters = 277;
constexpr int kTextActiveOnOff = 278;
constexpr int kTextReverseMode = 279;
constexpr int kTextCustomMoveCurve = 280;
constexpr int kTextAudioCrossFade = 281;
constexpr int kTextPreset = 282;
constexpr int kTextChannelMask = 283;
constexpr int kTextNoTransitionChannelMask = 284;
constexpr int kTextResetToDefault = 285;
constexpr int kTextApplyToPreview = 286;
constexpr int kTextAdvancedInput = 287;
constexpr int kTextFilterParameterList = 288;
constexpr int kTextNoEffectChannelMask = 289;
constexpr int kTextApplyToRecording = 290;
constexpr int kTextAudioMasks = 291;
constexpr int kTextNoFrequencyMask = 292;
constexpr int kTextShowPluginInterface = 293;
constexpr int kTextMask = 476;
constexpr int kTextBlend = 1825;
constexpr int kTextSource = 2825;
constexpr int kTextTarget = 2826;
constexpr int kTextMaskItems = 2861;  // the six items of "Mask", 2861 to 2866

// Fixed ids of the common parameters.
constexpr int32_t kIdBlend = 1;
constexpr int32_t kIdSource = 2;
constexpr int32_t kIdTarget = 3;
constexpr int32_t kIdActive = 11;
constexpr int32_t kIdMask = 21;
constexpr int32_t kIdState = 39;

// Kinds with a meaning of their own here.
constexpr int32_t kKindChoice = 2;
constexpr int32_t kKindNumberList = 12;
constexpr int32_t kKindMask = 21;
constexpr int32_t kKindBrush = 31;
constexpr int32_t kKindRect = 39;
constexpr int32_t kKindState = 41;

std::wstring Text(int id) { return GetLocalizedString(id); }

bool IsNullGuid(const GUID& g) {
  static const GUID zero{};
  return IsEqualGUID(g, zero) != 0;
}

GUID ReadGuid(const XML3::XMLElement& element, const char* name) {
  auto v = element.GetVariable(name);
  return v ? GuidFromXmlText(v->GetValue()) : GUID{};
}

void WriteGuid(XML3::XMLElement& element, const char* name, const GUID& g) {
  element.FindVariable(name, true)->SetValue(GuidToXmlText(g).c_str());
}

int32_t ReadInt(const XML3::XMLElement& element, const char* name, int32_t def) {
  auto v = element.GetVariable(name);
  return v ? v->GetValueInt(def) : def;
}

// "%f" of the attribute; `def` when it is missing, does not scan or is not a finite number.
float ReadFloat(const XML3::XMLElement& element, const char* name, float def) {
  auto v = element.GetVariable(name);
  if (!v) return def;
  const float f = v->GetValueFloat(def);
  return std::isfinite(f) ? f : def;
}

uint64_t ReadU64(const XML3::XMLElement& element, const char* name, uint64_t def) {
  auto v = element.GetVariable(name);
  return v ? v->GetValueU64(def) : def;
}

// "%lli" of the attribute; `def` when it is missing or does not scan.
int64_t ReadI64(const XML3::XMLElement& element, const char* name, int64_t def) {
  auto v = element.GetVariable(name);
  long long out = 0;
  return v && __mingw_sscanf(v->GetValue().c_str(), "%lli", &out) == 1 ? static_cast<int64_t>(out) : def;
}

// Whether `effect`'s clsid is carried by another effect of a track or part chain of any open
// scene of any window.
bool ClsidInOpenProjects(const EFFX& effect) {
  auto matches = [&effect](const std::vector<std::shared_ptr<EFFX>>& chain) {
    for (const auto& other : chain) {
      if (other && other.get() != &effect && IsEqualGUID(other->clsid, effect.clsid)) return true;
    }
    return false;
  };
  return ForEachOpenTrack([&](const std::shared_ptr<AE>&, const std::shared_ptr<TRACK>& track) {
    if (matches(track->effects)) return true;
    for (const auto& part : track->parts) {
      if (part && matches(part->effects)) return true;
    }
    return false;
  });
}

// The first parameter that saved values may reach (not a state parameter) named `name` with the
// owner key `par`; parameters.size() when none.
size_t FindParameter(const std::vector<EFFXAUTOMATION>& parameters, const std::wstring& name, uint64_t par) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const auto& p = parameters[i];
    if (p.type != kKindState && p.paramIndex == par && p.name == name) return i;
  }
  return parameters.size();
}

using Choice = EFFXAUTOMATION::Choice;
using Color = EFFXAUTOMATION::Color;

bool IsIntegerKind(int32_t t) { return t == 0 || t == 5 || t == 16 || t == 19; }
bool IsFloatKind(int32_t t) { return t == 1 || t == 6 || t == 26; }
bool IsTextKind(int32_t t) { return t == 7 || t == 9; }
bool IsColorKind(int32_t t) { return t == 3 || t == 4 || t == 25 || t == 43 || t == 44; }

// Whether `value` holds a float within 0.001 of 1.0 (an opacity at its default).
bool IsFullOpacity(const std::any& value) {
  const auto* f = std::any_cast<float>(&value);
  return f && std::fabs(*f - 1.0f) <= 0.001f;
}

// Whether a saved parameter holds its default and is left out (ids with their numbered names).
bool HoldsItsDefault(const EFFXAUTOMATION& p, const std::any& value, const EFFX& effect) {
  switch (p.commonCode) {
    case kIdActive:
      return p.name == Text(kTextActive) && !effect.bypass;
    case kIdSource:
      return p.name == Text(kTextSource) && IsFullOpacity(value);
    case kIdTarget:
      return p.name == Text(kTextTarget) && IsFullOpacity(value);
    case kIdBlend: {
      // The choice's index is the blend mode + 1: index 0 is "no blend mode" (-1).
      const auto* c = std::any_cast<Choice>(&value);
      return p.name == Text(kTextBlend) && c && std::get<1>(*c) == 0;
    }
    case kIdMask:
      return p.name == Text(kTextMask);
    default:
      return false;
  }
}

// Writes the value of one saved parameter into its child "v". A value whose type is not the
// kind's writes nothing.
void WriteParameterValue(const EFFXAUTOMATION& p, const std::any& value, XML3::XMLElement& v) {
  const int32_t kind = p.type;
  if (IsIntegerKind(kind)) {
    if (const auto* i = std::any_cast<int64_t>(&value)) {
      v.FindVariable("v", true)->SetFormattedValue("%lli", static_cast<long long>(*i));
    }
  } else if (IsFloatKind(kind)) {
    if (const auto* f = std::any_cast<float>(&value)) v.FindVariable("v", true)->SetValueFloat(*f);
  } else if (kind == kKindChoice) {
    if (const auto* c = std::any_cast<Choice>(&value)) v.FindVariable("v", true)->SetValueInt(std::get<1>(*c));
  } else if (IsTextKind(kind)) {
    if (const auto* s = std::any_cast<std::wstring>(&value)) v.FindVariable("v", true)->SetWideString(*s);
  } else if (kind == kKindNumberList) {
    if (const auto* list = std::any_cast<std::vector<float>>(&value)) {
      std::string text;
      for (size_t i = 0; i < list->size(); ++i) {
        if (i > 0) text += ",";
        text += FormatString("%f", static_cast<double>((*list)[i]));
      }
      v.FindVariable("v", true)->SetValue(text.c_str());
    }
  } else if (IsColorKind(kind)) {
    if (const auto* c = std::any_cast<Color>(&value)) XML3::WriteColorToXml(*c, *v.AddElement("c"));
  } else if (kind == kKindRect) {
    if (const auto* r = std::any_cast<D2D1_RECT_F>(&value)) {
      const Color asColor{r->left, r->top, r->right, r->bottom};
      XML3::WriteColorToXml(asColor, *v.AddElement("r"));
    }
  } else if (kind == kKindBrush) {
    if (const auto* b = std::any_cast<BRUSH*>(&value); b && *b) BrushSaveXml(**b, *v.AddElement("c"));
  }
}

// The four "%f" attributes "r", "g", "b", "a" of `element`'s child `name`; all 0 when the child
// or its "r" is missing.
Color ReadFourFloats(XML3::XMLElement& element, const char* name) {
  Color c{0, 0, 0, 0};
  const auto child = element.FindElement(name);
  if (!child || !child->GetVariable("r")) return c;
  c.r = ReadFloat(*child, "r", 0.0f);
  c.g = ReadFloat(*child, "g", 0.0f);
  c.b = ReadFloat(*child, "b", 0.0f);
  c.a = ReadFloat(*child, "a", 0.0f);
  return c;
}

// "v" split at "," with each field read as a number (0 when it does not scan); empty for a
// missing or empty attribute.
std::vector<float> ReadNumberList(const XML3::XMLElement& element) {
  std::vector<float> list;
  const auto v = element.GetVariable("v");
  if (!v || v->GetValue().empty()) return list;
  const std::string& text = v->GetValue();
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double value = 0.0;
    float f = ScanNumberC(field.c_str(), value) ? static_cast<float>(value) : 0.0f;
    if (!std::isfinite(f)) f = 0.0f;
    list.push_back(f);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return list;
}

// The value of saved child `c` for a parameter of `kind` with default `defaultValue`, as the
// kind's type; empty for kinds that carry no value. A brush is read into `brush` and handed over
// as its address.
std::any ReadParameterValue(XML3::XMLElement& c, int32_t kind, double defaultValue, std::unique_ptr<BRUSH>& brush) {
  if (IsIntegerKind(kind)) return ReadI64(c, "v", 0);
  if (IsFloatKind(kind)) return ReadFloat(c, "v", 0.0f);
  if (kind == kKindChoice) {
    const int32_t def = std::isfinite(defaultValue) && std::fabs(defaultValue) < 2147483647.0
                            ? static_cast<int32_t>(defaultValue)
                            : 0;
    return Choice(std::vector<std::wstring>(), ReadInt(c, "v", def));
  }
  if (IsTextKind(kind)) {
    const auto text = c.GetVariable("v");
    return text ? WideFromUtf8(text->GetValue()) : std::wstring();
  }
  if (kind == kKindNumberList) return ReadNumberList(c);
  if (IsColorKind(kind)) return ReadFourFloats(c, "c");
  if (kind == kKindRect) {
    const Color r = ReadFourFloats(c, "r");
    return D2D1_RECT_F{r.r, r.g, r.b, r.a};
  }
  if (kind == kKindBrush) {
    brush = std::make_unique<BRUSH>();
    if (const auto child = c.FindElement("c")) BrushLoadXml(*brush, *child);
    return brush.get();
  }
  return std::any();
}

// Process-wide old-system flag: -1 until found or set.
std::atomic<int> g_oldSystem{-1};

}  // namespace

// ---- Construction, copies, identity --------------------------------------------------------

EFFX::EFFX() { EnsureUniqueGuid(); }

EFFX::EFFX(Family family) : family_(family) { EnsureUniqueGuid(); }

EFFX::EFFX(const EFFX& other) = default;

EFFX& EFFX::operator=(const EFFX& other) = default;

EFFX::~EFFX() = default;

void EFFX::EnsureUniqueGuid() {
  if (!IsNullGuid(clsid) && IsNullGuid(ghost) && ClsidInOpenProjects(*this)) {
    clsid = GUID{};
  }
  if (IsNullGuid(clsid)) {
    CoCreateGuid(&clsid);
  }
}

EFFX::Family EFFX::GetFamily() const {
  if (family_.value != Family::Other) return family_.value;
  if (dynamic_cast<const TRANSITION*>(this)) return Family::Transition;
  if (!AcceptsType(0) && AcceptsType(2)) return Family::VideoEffect;
  return Family::Other;
}

// ---- Common parameters -------------------------------------------------------------------------

bool EFFX::SimpleVideoPreferred() {
  const auto main = W::GetMain(false);
  // GetCurrentAE would make a project where there is none: without one there is no setting.
  if (!main || (!main->currentScene && main->scenes.empty())) return false;
  const auto project = main->GetCurrentAE();
  return project && project->prefersimplevideo;
}

bool EFFX::OldSystem() noexcept {
  int old = g_oldSystem.load();
  if (old < 0) {
    old = IsWindows8OrGreater() ? 0 : 1;
    int expected = -1;
    if (!g_oldSystem.compare_exchange_strong(expected, old)) old = expected;
  }
  return old != 0;
}

void EFFX::SetOldSystem(bool old) noexcept { g_oldSystem.store(old ? 1 : 0); }

void EFFX::GetCommonAutomation(std::vector<EFFXAUTOMATION>& list, int32_t, EFFX* effect,
                               const std::vector<int32_t>&, std::shared_ptr<EFFX> self) {
  if (!effect) return;
  if (!self) self = FindEffectSharedPtr(effect);
  EFFXAUTOMATION p;
  p.type = kKindState;
  p.commonCode = kIdState;
  p.name = Text(kTextState);
  p.group = Text(kTextCommonParameters);
  p.ownerEffect = self;
  std::array<std::wstring, 7>& items = p.optionLabels;
  items[0] = Text(kTextActiveOnOff);
  switch (effect->GetFamily()) {
    case Family::Transition:
      items[1] = Text(kTextReverseMode);
      items[2] = Text(kTextCustomMoveCurve);
      items[3] = Text(kTextAudioCrossFade);
      items[4] = Text(kTextPreset);
      items[5] = Text(effect->SupportsChannelMask() ? kTextChannelMask : kTextNoTransitionChannelMask);
      items[6] = Text(kTextResetToDefault);
      break;
    case Family::VideoEffect:
      items[1] = Text(kTextApplyToPreview);
      items[2] = Text(kTextAdvancedInput);
      items[3] = Text(kTextPreset);
      items[4] = Text(kTextFilterParameterList);
      items[5] = Text(effect->SupportsChannelMask() ? kTextChannelMask : kTextNoEffectChannelMask);
      items[6] = Text(kTextResetToDefault);
      break;
    case Family::Other:
    case Family::HostedPlugin:
      items[1] = Text(kTextApplyToRecording);
      items[2] = Text(kTextPreset);
      items[3] = Text(kTextFilterParameterList);
      items[4] = Text(kTextResetToDefault);
      items[5] = Text(effect->SupportsFrequencyMask() >= 0 ? kTextAudioMasks : kTextNoFrequencyMask);
      if (effect->GetFamily() == Family::HostedPlugin) items[6] = Text(kTextShowPluginInterface);
      break;
  }
  // The state menu carries no value: the lane runs its items.
  p.get = [](EFFXAUTOMATION*, EFFX*, std::any&) -> int32_t { return 0; };
  p.set = [](EFFXAUTOMATION*, EFFX*, std::any) -> int32_t { return 0; };
  list.push_back(std::move(p));
}

void EFFX::AppendMaskParameter(bool maskSwitch) {
  if (!maskSwitch || (CommonParameterExclusions() & 1u) != 0 || SimpleVideoPreferred()) return;
  EFFXAUTOMATION p;
  p.type = kKindMask;
  p.commonCode = kIdMask;
  p.name = Text(kTextMask);
  for (size_t i = 0; i < 6; ++i) p.optionLabels[i] = Text(kTextMaskItems + static_cast<int>(i));
  p.get = [](EFFXAUTOMATION*, EFFX* e, std::any& out) -> int32_t {
    if (!e) return E_POINTER;
    int64_t flags = e->adjustment != 0 ? 4 : 0;
    const Family family = e->GetFamily();
    if (family == Family::VideoEffect || family == Family::Transition) {
      const bool geometry =
          e->sharedGeometryMask ? e->sharedGeometryMask->HasGeometry() : e->geometryMask.HasGeometry();
      if (geometry) flags |= 1;
      if (e->bitmapMask) flags |= 2;
    }
    out = flags;
    return 0;
  };
  p.set = [](EFFXAUTOMATION*, EFFX*, std::any) -> int32_t { return 0; };
  parameters.push_back(std::move(p));
}

// ---- The fifty operations --------------------------------------------------------------------

HRESULT EFFX::PreviewMouse(uint32_t, float, float) { return E_NOTIMPL; }

void EFFX::ReleaseDeviceResources() {
  // Each member is emptied before its object is released (the release may re-enter the effect).
  if (deviceObjectB) {
    Microsoft::WRL::ComPtr<IUnknown> object;
    object.Swap(deviceObjectB);
  }
  if (deviceObjectC) {
    Microsoft::WRL::ComPtr<IUnknown> object;
    object.Swap(deviceObjectC);
  }
  deviceObjectBSize = 0;
  deviceObjectCSize = 0;
  if (deviceObjectA) {
    Microsoft::WRL::ComPtr<IUnknown> object;
    object.Swap(deviceObjectA);
  }
}

void EFFX::EditorEvent(int32_t, int32_t, int32_t) {}
void EFFX::CloseEditor() {}
void EFFX::RefreshEditor() {}
bool EFFX::QueryFlagA() const { return false; }
bool EFFX::QueryFlagB() const { return false; }
int32_t EFFX::QueryMode() const { return 0; }
uint32_t EFFX::CommonParameterExclusions() const { return 0; }
bool EFFX::QueryFlagC() const { return false; }
bool EFFX::SupportsChannelMask() const { return false; }

HRESULT EFFX::Randomize(std::mt19937&, std::uniform_real_distribution<double>, int32_t) { return E_NOTIMPL; }

HRESULT EFFX::RandomizeWith(std::mt19937& generator, const std::uniform_real_distribution<double>& settings,
                            int32_t b) {
  return Randomize(generator, settings, b);
}

HRESULT EFFX::ShowAutomationEditor(HWND, int32_t, std::shared_ptr<EFFX>, AE*) { return E_NOTIMPL; }

int32_t EFFX::SaveAutomationXml(XML3::XMLElement& element) {
  SaveFreqMaskXml(element);
  // By index: a getter must not change the list, but a copy of the descriptor is not needed
  // to survive one that does.
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (!parameters[i].get || parameters[i].type == kKindState) continue;
    const std::any value = parameters[i].ReadValue(this);
    if (!value.has_value() || i >= parameters.size()) continue;
    const EFFXAUTOMATION& p = parameters[i];
    if (HoldsItsDefault(p, value, *this)) continue;

    XML3::XMLElement* v = element.AddElement("v");
    if (!IsNullGuid(p.guid)) WriteGuid(*v, "guid", p.guid);
    v->FindVariable("n", true)->SetWideString(p.name);
    v->FindVariable("t", true)->SetValueInt(p.type);
    if (p.paramIndex != 0) v->FindVariable("par", true)->SetValueU64(p.paramIndex);
    if (p.animation != 0) v->FindVariable("ani", true)->SetValueInt(p.animation);
    WriteParameterValue(p, value, *v);
    if (p.barFlag) {
      v->FindVariable("bar", true)->SetValueInt(1);
      v->FindVariable("barty", true)->SetValueInt(p.type);
      v->FindVariable("baran", true)->SetValueInt(p.animation);
      v->FindVariable("barf", true)->SetValueFloat(static_cast<float>(p.minimum));
      v->FindVariable("bart", true)->SetValueFloat(static_cast<float>(p.maximum));
    }
  }
  return 0;
}

int32_t EFFX::LoadAutomationXml(XML3::XMLElement& element) {
  LoadFreqMaskXml(element);
  // A copy of the list of children: setters never touch the element, but the loop must not
  // depend on that.
  const std::vector<std::shared_ptr<XML3::XMLElement>> children = element.GetChildren();
  for (const auto& child : children) {
    if (!child) continue;
    const auto n = child->GetVariable("n");
    const std::wstring name = n ? WideFromUtf8(n->GetValue()) : std::wstring();
    const uint64_t par = ReadU64(*child, "par", 0);
    for (int pass = 0; pass < 10; ++pass) {
      size_t index = FindParameter(parameters, name, par);
      if (index == parameters.size()) break;
      const size_t countBefore = parameters.size();
      {
        EFFXAUTOMATION& p = parameters[index];
        p.guid = ReadGuid(*child, "guid");
        p.barFlag = ReadInt(*child, "bar", 0) != 0 ? 1 : 0;
        if (p.barFlag) {
          p.minimum = ReadFloat(*child, "barf", static_cast<float>(p.minimum));
          p.maximum = ReadFloat(*child, "bart", static_cast<float>(p.maximum));
          p.type = ReadInt(*child, "barty", p.type);
          p.animation = ReadInt(*child, "baran", p.animation);
        }
      }
      std::unique_ptr<BRUSH> brush;  // a brush read for the setter lives until the call returns
      std::any value = ReadParameterValue(*child, parameters[index].type, parameters[index].defaultValue, brush);
      // A parameter without a setter keeps its value (it has none to take).
      if (value.has_value() && parameters[index].set) {
        // The setter may rebuild the list and so destroy the descriptor and its callback: call a
        // copy, then search again.
        const EFFXAUTOMATION::SetCallback set = parameters[index].set;
        try {
          set(&parameters[index], this, std::move(value));
        } catch (const std::bad_any_cast&) {
          // The saved kind gave a value the setter does not take: the parameter keeps its value.
        }
        index = FindParameter(parameters, name, par);
      }
      if (index < parameters.size()) {
        const int32_t ani = ReadInt(*child, "ani", 0);
        if (ani == 1 || ani == 2) parameters[index].animation = ani;
      }
      if (parameters.size() == countBefore) break;
    }
  }
  return 0;
}

bool EFFX::BuildParameterList() {
  parameters.clear();
  return false;
}

void* EFFX::EmptyQuery() const { return nullptr; }

HRESULT EFFX::AcceptItems(const std::vector<std::shared_ptr<PART>>&, std::shared_ptr<TRACK>) { return E_NOTIMPL; }

HRESULT EFFX::BuildCommonParameterList(std::shared_ptr<EFFX> self) {
  if (!self) self = FindEffectSharedPtr(this);
  const size_t first = parameters.size();
  GetCommonAutomation(parameters, 0, this, {11}, self);
  if (parameters.size() > first && parameters[first].group.empty()) {
    parameters[first].group = Text(kTextCommonParameters);
  }
  // Video effects and transitions append the rest themselves, after this call.
  const Family family = GetFamily();
  if (family == Family::VideoEffect || family == Family::Transition) return S_OK;
  if (noCommonParameters) return S_OK;

  const bool simpleVideo = SimpleVideoPreferred();
  const bool oldSystem = OldSystem();
  // An effect that is neither a video effect nor a transition has no blend mode and no
  // opacities: these parameters have no value for it, and setting them changes nothing.
  if (!oldSystem && !simpleVideo) {
    EFFXAUTOMATION blend;
    blend.type = kKindChoice;
    blend.commonCode = kIdBlend;
    blend.name = Text(kTextBlend);
    blend.description = L"Mix original with effect";
    blend.colorKind = 3;
    blend.color = kCommonColorA;
    blend.get = [](EFFXAUTOMATION*, EFFX*, std::any&) -> int32_t { return 0; };
    blend.set = [](EFFXAUTOMATION*, EFFX*, std::any value) -> int32_t {
      (void)std::any_cast<Choice>(value);
      return E_FAIL;
    };
    parameters.push_back(std::move(blend));
  }
  const bool maskSwitch = !oldSystem;
  if (maskSwitch && !simpleVideo) {
    const std::pair<int, int32_t> opacities[] = {{kTextSource, kIdSource}, {kTextTarget, kIdTarget}};
    for (const auto& [text, id] : opacities) {
      EFFXAUTOMATION p;
      p.type = 1;
      p.commonCode = id;
      p.name = Text(text);
      p.description = id == kIdSource ? L"Source image opacity" : L"Effect opacity";
      p.minimum = 0.0;
      p.maximum = 1.0;
      p.defaultValue = 1.0;
      p.colorKind = 3;
      p.color = kCommonColorA;
      p.get = [](EFFXAUTOMATION*, EFFX*, std::any&) -> int32_t { return 0; };
      p.set = [](EFFXAUTOMATION*, EFFX*, std::any value) -> int32_t {
        if (!value.has_value()) return E_POINTER;
        if (!std::any_cast<float>(&value)) return E_INVALIDARG;
        return E_FAIL;
      };
      parameters.push_back(std::move(p));
    }
  }
  AppendMaskParameter(maskSwitch);
  return S_OK;
}

bool EFFX::QueryFlagD() const { return false; }
bool EFFX::HasEditor() const { return false; }
HWND EFFX::GetEditorWindow() const { return nullptr; }
int32_t EFFX::Kind() const { return 0; }
HRESULT EFFX::ReservedCall() { return E_NOTIMPL; }
std::wstring EFFX::DisplayName(int32_t) const { return std::wstring(); }
std::wstring EFFX::SecondText(int32_t option) const { return DisplayName(option); }

void EFFX::AppendDisplayName(wchar_t* buffer, size_t capacity, int32_t option) const {
  if (!buffer || capacity == 0) return;
  const size_t used = wcsnlen(buffer, capacity);
  if (used >= capacity) return;  // no end within the buffer: leave it alone
  const std::wstring name = DisplayName(option);
  const size_t n = std::min(name.size(), capacity - 1 - used);
  std::wmemcpy(buffer + used, name.data(), n);
  buffer[used + n] = L'\0';
}

bool EFFX::IsActiveFor(uint32_t) const noexcept { return true; }
bool EFFX::AcceptsType(int32_t) const noexcept { return true; }
void EFFX::AcceptObject(int32_t, uintptr_t, size_t, std::shared_ptr<void>) {}
bool EFFX::OpenEditDialog(HWND, int32_t, std::shared_ptr<EFFX>) { return false; }

bool EFFX::ShowEditor(HWND parent, int32_t mode, std::shared_ptr<EFFX> self, AE*) {
  return OpenEditDialog(parent, mode, std::move(self));
}

bool EFFX::UsesSideChainFrom(TRACK*) const { return false; }
void EFFX::SetSideChainInput(TRACK*, uint64_t, uint64_t, std::span<const float>, bool) {}

bool EFFX::RunFrequencyMask(uint32_t sampleRate, std::vector<ChannelBuffer>& channels) noexcept {
  if (channels.empty()) return false;
  const std::shared_ptr<fmr> mask = frequencyMask.load();  // held for the whole block
  return mask && mask->Process(sampleRate, channels, this);
}

uint64_t EFFX::ProcessBlock(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                            std::vector<ChannelSource>& channelRecords, std::span<void* const> channelValues,
                            uint32_t flags) noexcept {
  if (channels.empty()) return 0;
  if (RunFrequencyMask(sampleRate, channels)) return channels[0].bytes;
  uint64_t result = 0;
  const size_t count = channels.size();
  for (size_t i = 0; i < count; ++i) {
    const ChannelSource record = i < channelRecords.size() ? channelRecords[i] : ChannelSource{};
    void* value = i < channelValues.size() ? channelValues[i] : nullptr;
    result = ProcessChannel(sampleRate, channels[i], record, value, flags, i, count);
  }
  return result;
}

uint64_t EFFX::ProcessChannel(uint32_t, ChannelBuffer, ChannelSource, void*, uint32_t, size_t, size_t) noexcept {
  return 0;
}

int32_t EFFX::ProcessWithEvents(uint32_t, std::vector<ChannelBuffer>&, std::vector<ChannelSource>&,
                                std::span<void* const>, uint32_t) noexcept {
  return 0;
}

std::any EFFX::QueryOptionalValue() const { return std::any(); }

HRESULT EFFX::ProcessMidiEvents(std::shared_ptr<PART>, std::vector<std::any>&, std::any) { return E_NOTIMPL; }

bool EFFX::EditChannelMap(HWND, int32_t) { return false; }

std::shared_ptr<EFFX> EFFX::Clone() const { return std::make_shared<EFFX>(*this); }

bool EFFX::CopySettingsFrom(const EFFX* other) {
  if (!other) return false;
  if (other != this) EFFX::operator=(*other);
  return true;
}

void EFFX::ReleaseObject(std::shared_ptr<void>) {}
void EFFX::Prepare(uint32_t, uint32_t) {}

// ---- Records of the effect element ------------------------------------------------------------

namespace {

constexpr const char* kRangeKeys[18] = {"rf", "rt", "gf", "gt", "bf", "bt", "af", "at", "hf",
                                        "ht", "sf", "st", "lf", "lt", "xf", "xt", "yf", "yt"};

// The child `name` of `element`, or an empty element that stands for it (readers add nothing).
const XML3::XMLElement& ChildOrEmpty(XML3::XMLElement& element, const char* name) {
  static const XML3::XMLElement empty;
  const auto child = element.FindElement(name);
  return child ? *child : empty;
}

}  // namespace

void EFFX::FloatRect::SaveXml(XML3::XMLElement& element) const {
  xml_attributes::WriteFloat(element, "x", x);
  xml_attributes::WriteFloat(element, "y", y);
  xml_attributes::WriteFloat(element, "w", w);
  xml_attributes::WriteFloat(element, "h", h);
}

void EFFX::FloatRect::LoadXml(const XML3::XMLElement& element, const FloatRect& defaults) {
  x = ReadFloat(element, "x", defaults.x);
  y = ReadFloat(element, "y", defaults.y);
  w = ReadFloat(element, "w", defaults.w);
  h = ReadFloat(element, "h", defaults.h);
}

void EFFX::ChannelMaskRanges::SaveXml(XML3::XMLElement& element) const {
  for (size_t i = 0; i < values.size(); ++i) xml_attributes::WriteFloat(element, kRangeKeys[i], values[i]);
}

void EFFX::ChannelMaskRanges::LoadXml(const XML3::XMLElement& element) {
  for (size_t i = 0; i < 18; i += 2) values[i] = ReadFloat(element, kRangeKeys[i], 0.0f);
  for (size_t i = 1; i < 18; i += 2) values[i] = ReadFloat(element, kRangeKeys[i], 1.0f);
}

void EFFX::PortMap::SaveXml(XML3::XMLElement& element) const {
  while (element.GetChildrenNum() > 0) element.RemoveElement(element.GetChildren().back().get());
  xml_attributes::WriteUInt(element, "manual", manual);
  if (manual == 0) return;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PortMapEntry& e = entries[i];
    xml_attributes::WriteU64(element, FormatString("x%zi", i).c_str(), e.connected);
    xml_attributes::WriteInt(element, FormatString("f%zi", i).c_str(), e.port);
    xml_attributes::WriteInt(element, FormatString("t%zi", i).c_str(), e.channel);
  }
}

void EFFX::PortMap::LoadXml(const XML3::XMLElement& element) {
  manual = static_cast<uint32_t>(xml_attributes::ReadInt(element, "manual", 0));
  entries.clear();
  if (manual == 0) return;
  for (size_t i = 0;; ++i) {
    const std::string x = FormatString("x%zi", i);
    if (!element.GetVariable(x.c_str())) break;
    PortMapEntry e;
    e.port = xml_attributes::ReadInt(element, FormatString("f%zi", i).c_str(), 0);
    e.channel = xml_attributes::ReadInt(element, FormatString("t%zi", i).c_str(), 0);
    e.connected = static_cast<uint64_t>(xml_attributes::ReadInt(element, x.c_str(), 1));
    entries.push_back(std::move(e));
  }
}

void EFFX::SaveFreqMaskXml(XML3::XMLElement& element) const {
  const auto mask = frequencyMask.load();
  if (!mask) return;
  // The processor's own form goes inside "freqmask"; the band-less processor has none.
  element.FindElement("freqmask", true);
  if (mask->dry > 0.0f) xml_attributes::WriteFloat(element, "dry", mask->dry);
  if (mask->declip != 0) xml_attributes::WriteInt(element, "declip", mask->declip);
}

void EFFX::LoadFreqMaskXml(XML3::XMLElement& element) {
  if (!element.FindElement("freqmask")) return;
  auto mask = std::make_shared<fmr>();
  mask->dry = ReadFloat(element, "dry", 0.0f);
  mask->declip = ReadInt(element, "declip", 0);
  frequencyMask.store(std::move(mask));
}

// ---- The effect element -----------------------------------------------------------------------

void EFFX::SaveXml(XML3::XMLElement& element) {
  if (std::fabs(opacity - 1.0f) >= 0.001f) xml_attributes::WriteFloat(element, "opacity", opacity);
  if (applyWhileRecording != 0) xml_attributes::WriteInt(element, "wrec", applyWhileRecording);
  if (bypass) element.FindVariable("bypass", true)->SetValue("1");
  if (adjustment != 0) xml_attributes::WriteInt(element, "adj", adjustment);
  if (automationActive != 0) xml_attributes::WriteInt(element, "autom_aeff", automationActive);
  if (invisibility != 0) xml_attributes::WriteInt(element, "invisibility", invisibility);
  if (!curveTimes.points.empty()) {
    std::stable_sort(curveTimes.points.begin(), curveTimes.points.end(),
                     [](const CURVE::POINT& a, const CURVE::POINT& b) { return a.t < b.t; });
    CURVE::SaveXml(curveTimes, *element.FindElement("ctime", true));
  }
  if (channelMask != 0) xml_attributes::WriteInt(element, "channelmask", channelMask);
  if (channelMix) channelMix->SaveXml(*element.FindElement("cmp", true));
  // Only the low 32 bits are kept in the file.
  if (reuse != 0) xml_attributes::WriteInt(element, "reuse", static_cast<int32_t>(reuse));
  if (range.start != 0 || range.length != -1) {
    auto r = element.FindElement("genericeff_range", true);
    xml_attributes::WriteU64(*r, "f", static_cast<uint64_t>(range.start));
    xml_attributes::WriteU64(*r, "l", static_cast<uint64_t>(range.length));
  }
  if (portMap.manual != 0 || !portMap.entries.empty()) portMap.SaveXml(*element.FindElement("vmix", true));
  if (!IsNullGuid(clsid)) WriteGuid(element, "clsid", clsid);
  if (!IsNullGuid(ghost)) WriteGuid(element, "ghost", ghost);
  if (!IsNullGuid(trackingMask)) {
    WriteGuid(element, "mtmask", trackingMask);
    xml_attributes::WriteInt(element, "mtmaski", trackingMaskIndex);
    trackingMaskRect.SaveXml(*element.FindElement("mtr", true));
  }
  if (bitmapMask && !bitmapMask->source) bitmapMask->SaveXml(*element.FindElement("bmask", true));
  if (!IsNullGuid(unstackGuid)) WriteGuid(element, "unstack_guid", unstackGuid);
  if (sharedAudio != 0) xml_attributes::WriteU64(element, "shared_audio", sharedAudio);
  for (size_t i = 0; i < unstackGuids.size(); ++i) {
    WriteGuid(element, FormatString("unstack_guids_%zi", i).c_str(), unstackGuids[i]);
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    WriteGuid(element, FormatString("group_%zi", i).c_str(), groups[i]);
  }
  GeometryHolder::Save(sharedGeometryMask ? *sharedGeometryMask : geometryMask, *element.FindElement("gmask", true));
  SaveFreqMaskXml(element);
}

void EFFX::LoadXml(XML3::XMLElement& element) {
  adjustment = ReadInt(element, "adj", 0);
  automationActive = ReadInt(element, "autom_aeff", 0);
  applyWhileRecording = ReadInt(element, "wrec", 0);
  if (const auto ctime = element.FindElement("ctime")) {
    CURVE::LoadXml(curveTimes, *ctime);
  } else {
    curveTimes.points.clear();
  }
  channelMask = ReadInt(element, "channelmask", 0);
  LoadFreqMaskXml(element);
  invisibility = ReadInt(element, "invisibility", 0);
  if (channelMask != 0) {
    auto ranges = std::make_shared<ChannelMaskRanges>();
    ranges->LoadXml(ChildOrEmpty(element, "cmp"));
    channelMix = std::move(ranges);
  }
  bypass = ReadInt(element, "bypass", 0) != 0 ? 1 : 0;
  opacity = ReadFloat(element, "opacity", 1.0f);
  {
    const XML3::XMLElement& r = ChildOrEmpty(element, "genericeff_range");
    range.start = static_cast<int64_t>(ReadU64(r, "f", 0));
    range.length = static_cast<int64_t>(ReadU64(r, "l", ~uint64_t{0}));
  }
  portMap.LoadXml(ChildOrEmpty(element, "vmix"));
  if (const GUID g = ReadGuid(element, "clsid"); !IsNullGuid(g)) clsid = g;
  if (const GUID g = ReadGuid(element, "ghost"); !IsNullGuid(g)) ghost = g;
  if (const int32_t r = ReadInt(element, "reuse", 0); r > 0) reuse = r;
  trackingMask = ReadGuid(element, "mtmask");
  trackingMaskIndex = ReadInt(element, "mtmaski", 0);
  trackingMaskRect.LoadXml(ChildOrEmpty(element, "mtr"), FloatRect{});
  if (const auto bmask = element.FindElement("bmask")) {
    auto mask = std::make_shared<BITMAPMASK>();
    mask->LoadXml(*bmask);
    bitmapMask = std::move(mask);
  }
  if (const auto gmask = element.FindElement("gmask")) GeometryHolder::Load(geometryMask, *gmask);
  sharedAudio = ReadU64(element, "shared_audio", 0);
  unstackGuid = ReadGuid(element, "unstack_guid");
  auto readList = [&element](const char* format, std::vector<GUID>& list) {
    list.clear();
    for (size_t i = 0;; ++i) {
      const auto v = element.GetVariable(FormatString(format, i).c_str());
      if (!v) break;
      const GUID g = GuidFromXmlText(v->GetValue());
      if (!IsNullGuid(g)) list.push_back(g);
    }
  };
  readList("unstack_guids_%zi", unstackGuids);
  readList("group_%zi", groups);
}

HRESULT EFFX::CanProcess64Bit() const noexcept { return E_NOTIMPL; }
HRESULT EFFX::SupportsFrequencyMask() const { return E_NOTIMPL; }
HRESULT EFFX::CheckInstance() const { return E_FAIL; }
