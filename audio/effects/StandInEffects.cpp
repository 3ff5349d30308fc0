// Stand-in effects. Design notes:
// - The names the base classes read and write are known twice: by a fixed list (so that a stored
//   value the base cannot parse is not kept and written back beside the base's default) and by
//   asking the base which names it writes for the state it just read (so that a name the base
//   learns later is never written twice). Only what neither claims is kept.
// - The kept children are deep copies taken when the element is read; they are never changed
//   afterwards, so the stand-in's copies share them and SaveXml writes fresh deep copies.
#include "effects/StandInEffects.h"

#include <algorithm>
#include <any>
#include <set>
#include <tuple>

#include "fxfilters/MIDIF_RA.h"
#include "hosting/VSTEFF.h"
#include "localization/LocalizedStrings.h"
#include "transitions/TransitionFromEffect.h"
#include "xml3/XML3.h"

namespace {

using Choice = std::tuple<std::vector<std::wstring>, int32_t>;

// Attributes and children the base classes read or write (EFFX, VIDEOEFFECT, TRANSITION).
bool IsBaseAttribute(const std::string& name, EffectBaseKind kind) {
  static const std::set<std::string> effx = {
      "opacity", "wrec", "bypass", "adj", "autom_aeff", "invisibility", "channelmask", "reuse",
      "clsid", "ghost", "mtmask", "mtmaski", "unstack_guid", "shared_audio", "dry", "declip"};
  static const std::set<std::string> video = {"pspeed", "tshift"};
  static const std::set<std::string> transition = {"r", "ad", "smp", "ms", "le", "am", "afteff", "atleft"};
  if (effx.count(name) || name.starts_with("unstack_guids_") || name.starts_with("group_")) return true;
  if (kind == EffectBaseKind::Video) return video.count(name) != 0;
  if (kind == EffectBaseKind::Transition) return transition.count(name) != 0;
  return false;
}

bool IsBaseChild(const std::string& name, EffectBaseKind kind) {
  static const std::set<std::string> effx = {"ctime", "cmp",  "genericeff_range", "vmix",
                                             "mtr",   "bmask", "gmask",           "freqmask"};
  if (effx.count(name)) return true;
  if (kind == EffectBaseKind::Video) return name == "bie" || name == "rectmap";
  if (kind == EffectBaseKind::Transition) return name == "bie";
  return false;
}

StandInRecord* RecordOf(EFFX* effect) { return dynamic_cast<StandInRecord*>(effect); }

// The accessors of parameter `i` of a stand-in's own list. They answer E_UNEXPECTED when the
// effect is not a stand-in with that parameter (a descriptor copied onto another effect).
EFFXAUTOMATION MakeDescriptor(const StandInParameter& parameter, size_t i) {
  EFFXAUTOMATION a;
  a.name = GetLocalizedString(parameter.nameText);
  a.type = parameter.kind;
  a.minimum = parameter.minimum;
  a.maximum = parameter.maximum;
  a.get = [i](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    StandInRecord* r = RecordOf(effect);
    if (!r || i >= r->ownParameters.size()) return E_UNEXPECTED;
    const StandInParameter& p = r->ownParameters[i];
    if (p.kind == 2) {
      out = Choice(p.options, p.index);
    } else {
      out = p.number;
    }
    return S_OK;
  };
  a.set = [i](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    StandInRecord* r = RecordOf(effect);
    if (!r || i >= r->ownParameters.size()) return E_UNEXPECTED;
    if (!value.has_value()) return E_POINTER;
    StandInParameter& p = r->ownParameters[i];
    if (p.kind == 2) {
      const auto* c = std::any_cast<Choice>(&value);
      if (!c) return E_INVALIDARG;
      p.index = std::get<1>(*c);
    } else {
      const auto* f = std::any_cast<float>(&value);
      if (!f) return E_INVALIDARG;
      p.number = *f;
    }
    return S_OK;
  };
  return a;
}

void SaveEffxBase(EFFX& self, XML3::XMLElement& scratch) { self.EFFX::SaveXml(scratch); }
void SaveVideoBase(EFFX& self, XML3::XMLElement& scratch) {
  static_cast<VIDEOEFFECT&>(self).VIDEOEFFECT::SaveXml(scratch);
}
void SaveTransitionBase(EFFX& self, XML3::XMLElement& scratch) {
  static_cast<TRANSITION&>(self).TRANSITION::SaveXml(scratch);
}

}  // namespace

std::vector<StandInParameter> StandInParametersFor(const std::string& className) {
  if (className == "VE_DISPLACE") {
    // Scale 0 to 200 (starts at 0); the X and Y channels of the displacement picture (start at
    // alpha).
    const std::vector<std::wstring> channels = {L"Red", GetLocalizedString(1928), GetLocalizedString(1929),
                                                GetLocalizedString(1702)};
    StandInParameter scale;
    scale.kind = 1;
    scale.nameText = 88;
    scale.maximum = 200.0;
    StandInParameter x;
    x.kind = 2;
    x.nameText = 2511;
    x.options = channels;
    x.index = 3;
    StandInParameter y = x;
    y.nameText = 2512;
    return {scale, x, y};
  }
  return {};
}

StandInRecord::StandInRecord(std::string className, std::string variant, std::string id, EffectBaseKind kind)
    : ownParameters(StandInParametersFor(className)),
      className_(std::move(className)),
      variant_(std::move(variant)),
      id_(std::move(id)),
      kind_(kind) {}

StandInRecord::~StandInRecord() = default;

bool StandInRecord::BuildOwnParameters(EFFX& self) {
  self.parameters.clear();
  for (size_t i = 0; i < ownParameters.size(); ++i) self.parameters.push_back(MakeDescriptor(ownParameters[i], i));
  return !ownParameters.empty();
}

void StandInRecord::KeepForeignSettings(const XML3::XMLElement& element) {
  keptAttributes.clear();
  keptChildren.clear();
  const bool ownsP = !ownParameters.empty();
  for (const auto& v : element.GetVariables()) {
    if (!v) continue;
    const std::string& name = v->GetName();
    if (name == "n" || IsBaseAttribute(name, kind_)) continue;
    keptAttributes.emplace_back(name, v->GetValue());
  }
  for (const auto& c : element.GetChildren()) {
    if (!c) continue;
    const std::string& name = c->GetElementName();
    if ((ownsP && name == "p") || IsBaseChild(name, kind_)) continue;
    keptChildren.push_back(std::make_shared<const XML3::XMLElement>(XML3::XMLElement::DeepCopyConstruct(*c)));
  }
}

void StandInRecord::ForgetBaseSettings(EFFX& self, XML3::XMLElement& element,
                                       void (*saveBase)(EFFX& self, XML3::XMLElement& scratch)) {
  XML3::XMLElement scratch;
  saveBase(self, scratch);
  std::erase_if(keptAttributes, [&](const auto& a) { return scratch.GetVariable(a.first.c_str()) != nullptr; });
  std::erase_if(keptChildren, [&](const auto& c) {
    return scratch.FindElement(c->GetElementName().c_str(), false) != nullptr;
  });
  if (!ownParameters.empty()) {
    if (self.parameters.empty()) BuildOwnParameters(self);
    if (auto p = element.FindElement("p", false)) self.LoadAutomationXml(*p);
  }
}

void StandInRecord::WriteOwnSettings(EFFX& self, XML3::XMLElement& element) {
  element.FindVariable("n", true)->SetValueString(id_);
  if (!ownParameters.empty()) {
    if (self.parameters.empty()) BuildOwnParameters(self);
    self.SaveAutomationXml(*element.FindElement("p", true));
  }
  for (const auto& [name, value] : keptAttributes) {
    // Never a second attribute of a name the base wrote.
    if (element.GetVariable(name.c_str())) continue;
    element.AddVariable(name.c_str(), value.c_str());
  }
  std::set<std::string> written;
  for (const auto& c : element.GetChildren()) {
    if (c) written.insert(c->GetElementName());
  }
  for (const auto& child : keptChildren) {
    if (written.count(child->GetElementName())) continue;
    element.InsertElement(SIZE_MAX, *child);
  }
}

// ---- StandInAudioEffect -------------------------------------------------------------------------

StandInAudioEffect::StandInAudioEffect(std::string className, std::string variant, std::string id)
    : StandInRecord(std::move(className), std::move(variant), std::move(id), EffectBaseKind::Audio) {
  texts.id = Id();
}
StandInAudioEffect::~StandInAudioEffect() = default;

bool StandInAudioEffect::BuildParameterList() { return BuildOwnParameters(*this); }
std::shared_ptr<EFFX> StandInAudioEffect::Clone() const { return std::make_shared<StandInAudioEffect>(*this); }

void StandInAudioEffect::SaveXml(XML3::XMLElement& element) {
  EFFX::SaveXml(element);
  WriteOwnSettings(*this, element);
}

void StandInAudioEffect::LoadXml(XML3::XMLElement& element) {
  KeepForeignSettings(element);
  EFFX::LoadXml(element);
  ForgetBaseSettings(*this, element, SaveEffxBase);
}

// ---- StandInVideoEffect -------------------------------------------------------------------------

StandInVideoEffect::StandInVideoEffect(std::string className, std::string variant, std::string id)
    : StandInRecord(std::move(className), std::move(variant), std::move(id), EffectBaseKind::Video) {
  texts.id = Id();
}
StandInVideoEffect::~StandInVideoEffect() = default;

bool StandInVideoEffect::BuildParameterList() { return BuildOwnParameters(*this); }
std::shared_ptr<EFFX> StandInVideoEffect::Clone() const { return std::make_shared<StandInVideoEffect>(*this); }

void StandInVideoEffect::SaveXml(XML3::XMLElement& element) {
  VIDEOEFFECT::SaveXml(element);
  WriteOwnSettings(*this, element);
}

void StandInVideoEffect::LoadXml(XML3::XMLElement& element) {
  KeepForeignSettings(element);
  VIDEOEFFECT::LoadXml(element);
  ForgetBaseSettings(*this, element, SaveVideoBase);
}

// ---- StandInTransition --------------------------------------------------------------------------

StandInTransition::StandInTransition(std::string className, std::string variant, std::string id)
    : StandInRecord(std::move(className), std::move(variant), std::move(id), EffectBaseKind::Transition) {
  texts.id = Id();
}
StandInTransition::~StandInTransition() = default;

bool StandInTransition::BuildParameterList() { return BuildOwnParameters(*this); }
std::shared_ptr<EFFX> StandInTransition::Clone() const { return std::make_shared<StandInTransition>(*this); }

void StandInTransition::SaveXml(XML3::XMLElement& element) {
  TRANSITION::SaveXml(element);
  WriteOwnSettings(*this, element);
}

void StandInTransition::LoadXml(XML3::XMLElement& element) {
  KeepForeignSettings(element);
  TRANSITION::LoadXml(element);
  ForgetBaseSettings(*this, element, SaveTransitionBase);
}

// ---- Queries ------------------------------------------------------------------------------------

std::string EffectClassName(const EFFX& effect) {
  if (const auto* r = dynamic_cast<const StandInRecord*>(&effect)) return r->ClassName();
  if (dynamic_cast<const VSTEFF*>(&effect)) return "VSTEFF";
  if (dynamic_cast<const MIDIF_RA*>(&effect)) return "MIDIF_RA";
  if (dynamic_cast<const TRS_FADE*>(&effect)) return "TRS_FADE";
  if (dynamic_cast<const TransitionFromEffect*>(&effect)) return "TransitionFromEffect";
  if (dynamic_cast<const VE_CROSS<0>*>(&effect)) return "VE_CROSS<0>";
  if (dynamic_cast<const VE_CROSS<23>*>(&effect)) return "VE_CROSS<23>";
  if (dynamic_cast<const VE_CROSS<24>*>(&effect)) return "VE_CROSS<24>";
  if (dynamic_cast<const TRANSITION*>(&effect)) return "TRANSITION";
  if (dynamic_cast<const VIDEOEFFECT*>(&effect)) return "VIDEOEFFECT";
  return "EFFX";
}

std::string EffectVariant(const EFFX& effect) {
  if (const auto* r = dynamic_cast<const StandInRecord*>(&effect)) return r->Variant();
  if (const auto* t = dynamic_cast<const TransitionFromEffect*>(&effect)) {
    return t->effect ? EffectClassName(*t->effect) : std::string();
  }
  if (const auto* v = dynamic_cast<const VSTEFF*>(&effect)) return v->PluginId();
  return {};
}

EffectBaseKind EffectBaseKindOf(const EFFX& effect) {
  if (dynamic_cast<const TRANSITION*>(&effect)) return EffectBaseKind::Transition;
  if (dynamic_cast<const VIDEOEFFECT*>(&effect)) return EffectBaseKind::Video;
  return EffectBaseKind::Audio;
}
