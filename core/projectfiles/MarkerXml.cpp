// The marker element `m` (tempo and time-signature changes, jumps, track selections, transitions,
// effect settings, colours, layer orders) and the effect-setting element `e` inside its `eff`.
//
// Design notes:
// - Writing order is the element's documented order; reading order follows the reader's own order
//   (positions and texts first, lists last). Neither order is observable in the values, only in
//   the attribute order of the written text.
// - Positions (`pos`, `gopos`: m, n, d) and ratios (`beat`, `pim`: n, d) read every attribute with
//   the default 0, so a missing `pos` reads as measure 0 with the fraction 0/0, which the marker
//   order counts as 0.
// - GUID lists are children `g` whose text content is the GUID; all-zero GUIDs are dropped when
//   read (and not written for `guids`).
// - The layer records of a blend marker (`bld`) have no element form yet: they are neither written
//   nor read.
#include <cmath>
#include <string>
#include <vector>

#include "ElementValues.h"
#include "model/AE.h"
#include "model/MARKER.h"
#include "model/ModelXml.h"
#include "text/TextSplit.h"
#include "transitions/TRANSITION.h"

using namespace element_values;
using XML3::XMLElement;

namespace {

void SavePosition(const PR::POSITION& position, XMLElement& element) {
  WriteU64(element, "m", position.m);
  WriteI64(element, "n", position.n);
  WriteI64(element, "d", position.d);
}

void LoadPosition(PR::POSITION& position, const XMLElement& element) {
  position.m = ReadU64(element, "m", 0);
  position.n = ReadI64(element, "n", 0);
  position.d = ReadI64(element, "d", 0);
}

void SaveRatio(const FRACTION& ratio, XMLElement& element) {
  WriteI64(element, "n", ratio.numerator);
  WriteI64(element, "d", ratio.denominator);
}

void LoadRatio(FRACTION& ratio, const XMLElement& element) {
  ratio.numerator = ReadI64(element, "n", 0);
  ratio.denominator = ReadI64(element, "d", 0);
}

void AddGuidChild(XMLElement& list, const GUID& g) {
  list.AddElement("g")->AddContent(GuidToXmlText(g).c_str(), -1);
}

// Appends the GUID held as text by each child of `list` (any name; a child that holds no GUID, such
// as the transition beside the GUIDs of `vts`, reads as the all-zero GUID); all-zero GUIDs are
// skipped.
void ReadGuidChildren(const XMLElement& list, std::vector<GUID>& out) {
  for (const auto& child : list.GetChildren()) {
    if (!child) continue;
    const GUID g = GuidFromXmlText(child->GetContent());
    if (!IsNullGuid(g)) out.push_back(g);
  }
}

// The transition an element describes, made by the effect factory from a deep copy of the element
// (the factory may add a missing "n") with the element's settings; empty when there is no project
// or the element describes no transition. An effect that is not a transition is let go.
std::shared_ptr<TRANSITION> MakeTransition(AE* project, const XMLElement& element) {
  if (!project) return nullptr;
  return std::dynamic_pointer_cast<TRANSITION>(project->CreateEffectFromXml(element));
}

}  // namespace

void MarkerEffectSetting::SaveXml(XML3::XMLElement& element) const {
  WriteGuid(element, "t", t);
  WriteGuid(element, "e", e);
  WriteInt(element, "m", m);
  const auto x64 = element.FindVariable("x", true);
  x64->SetValue("");
  x64->SetBinaryValue(x.data(), x.size());
}

void MarkerEffectSetting::LoadXml(XML3::XMLElement& element) {
  t = ReadGuid(element, "t");
  e = ReadGuid(element, "e");
  m = ReadInt(element, "m", 0);
  x.clear();
  if (const auto x64 = element.GetVariable("x")) {
    const auto bytes = Base64Decode(*x64);
    x.assign(bytes.begin(), bytes.end());
  }
}

void MARKER::SaveXml(XML3::XMLElement& element) const {
  SavePosition(pos, *element.FindElement("pos", true));
  SaveRatio(beat, *element.FindElement("beat", true));
  WriteInt(element, "Tempo", Tempo);
  if (ToTempo != 0) {
    WriteInt(element, "ToTempo", ToTempo);
    SaveRatio(pim, *element.FindElement("pim", true));
  }
  if (!t.empty()) WriteText(element, "t", t);
  if (GoValid) WriteInt(element, "GoValid", 1);
  if (vtsv != 0) WriteInt(element, "vtsv", vtsv);
  if (vstv) {
    WriteInt(element, "vstv", 1);
    WriteInt(element, "vstva", vstva);
    WriteGuid(element, "vstg", vstg);
  }
  if (colv != 0) WriteInt(element, "colv", colv);
  BrushSaveXml(textcolor, *element.FindElement("textcolor", true));
  if (lock != 0) WriteInt(element, "lock", lock);
  if (NumGoLoops != 0) {
    WriteInt(element, "NumGoLoops", NumGoLoops);
    SavePosition(gopos, *element.FindElement("gopos", true));
  }
  if (ToTempo2 != 0) {
    WriteI64(element, "ToTempo2", ToTempo2);
    WriteU64(element, "ToTempo2s", ToTempo2s);
  }
  if (lstm > 0) WriteInt(element, "lstm", lstm);
  if (ef2) WriteInt(element, "ef2", 1);
  if (!guids.empty()) {
    XMLElement* list = element.AddElement("guids");
    for (const GUID& g : guids) {
      if (!IsNullGuid(g)) AddGuidChild(*list, g);
    }
  }
  if (vtsv != 0 || trsm) {
    XMLElement* selection = element.AddElement("vts");
    for (const GUID& g : vts) AddGuidChild(*selection, g);
    if (!vtsbetw.empty()) {
      std::string joined;
      for (const GUID& g : vtsbetw) {
        if (!joined.empty()) joined += ',';
        joined += GuidToXmlText(g);
      }
      selection->FindVariable("vtsbetw", true)->SetValue(joined.c_str());
    }
    if (vtstrs) vtstrs->SaveXml(*selection->AddElement("vtstrs"));
  }
  if (trsm) trsm->SaveXml(*element.AddElement("trsm"));
  if (vtsv != 0 || trsm) WriteInt(element, "trmode", trmode);
  BrushSaveXml(mc, *element.FindElement("mc", true));
  if (colv != 0) XML3::WriteColorToXml(col, *element.FindElement("col", true));
  if (!eff.empty()) {
    XMLElement* list = element.AddElement("eff");
    for (const MarkerEffectSetting& setting : eff) setting.SaveXml(*list->AddElement("e"));
  }
  if (lom != 0) {
    WriteInt(element, "lom", lom);
    XMLElement* list = element.AddElement("loms");
    for (const MarkerLayerOrder& entry : loms) {
      XMLElement* e = list->AddElement("e");
      WriteGuid(*e, "g", entry.g);
      WriteInt(*e, "w", entry.w);
    }
  }
}

void MARKER::LoadXml(AE* project, XML3::XMLElement& element) {
  LoadPosition(pos, *ChildOrEmpty(element, "pos"));
  LoadRatio(beat, *ChildOrEmpty(element, "beat"));
  Tempo = ReadInt(element, "Tempo", 0);
  t = ReadText(element, "t");
  ef2 = ReadInt(element, "ef2", 0) != 0;
  lock = ReadInt(element, "lock", 0);
  lom = ReadInt(element, "lom", 0);
  loms.clear();
  if (lom != 0) {
    for (const auto& entry : ChildOrEmpty(element, "loms")->GetChildren()) {
      if (!entry) continue;
      loms.push_back(MarkerLayerOrder{ReadGuid(*entry, "g"), ReadInt(*entry, "w", 0)});
    }
  }
  ToTempo = ReadInt(element, "ToTempo", 0);
  if (ToTempo != 0) LoadRatio(pim, *ChildOrEmpty(element, "pim"));
  ToTempo2 = ReadI64(element, "ToTempo2", 0);
  ToTempo2s = ReadU64(element, "ToTempo2s", 0);
  BrushLoadXml(mc, *ChildOrEmpty(element, "mc"));
  BrushLoadXml(textcolor, *ChildOrEmpty(element, "textcolor"));
  GoValid = ReadInt(element, "GoValid", 0) != 0;
  vtsv = ReadInt(element, "vtsv", 0);
  vstv = ReadInt(element, "vstv", 0) != 0;
  if (vstv) {
    vstva = ReadInt(element, "vstva", 0);
    vstg = ReadGuid(element, "vstg");
  }
  colv = ReadInt(element, "colv", 0);
  NumGoLoops = ReadInt(element, "NumGoLoops", 1);
  LoadPosition(gopos, *ChildOrEmpty(element, "gopos"));
  trmode = ReadInt(element, "trmode", 0);
  lstm = ReadInt(element, "lstm", 0);
  if (const auto child = element.FindElement("trsm")) trsm = MakeTransition(project, *child);
  if (vtsv != 0) {
    if (const auto selection = element.FindElement("vts")) {
      ReadGuidChildren(*selection, vts);
      if (const auto child = selection->FindElement("vtstrs")) {
        vtstrs = MakeTransition(project, *child);
      }
      if (const auto between = selection->GetVariable("vtsbetw")) {
        std::vector<std::string> parts;
        SplitNarrow(parts, between->GetValue().c_str(), ",", false, false, false);
        for (const std::string& part : parts) {
          const GUID g = GuidFromXmlText(part);
          if (!IsNullGuid(g)) vtsbetw.push_back(g);
        }
      }
    }
  }
  if (colv != 0) {
    const auto colour = ChildOrEmpty(element, "col");
    col = Has(*colour, "r") ? D2D1_COLOR_F{ReadFloat(*colour, "r", 0), ReadFloat(*colour, "g", 0),
                                           ReadFloat(*colour, "b", 0), ReadFloat(*colour, "a", 0)}
                            : D2D1_COLOR_F{0, 0, 0, 0};
  }
  for (const auto& child : ChildOrEmpty(element, "eff")->GetChildren()) {
    if (!child) continue;
    MarkerEffectSetting setting;
    setting.LoadXml(*child);
    eff.push_back(std::move(setting));
  }
  ReadGuidChildren(*ChildOrEmpty(element, "guids"), guids);
}
