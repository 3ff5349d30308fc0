// The project-file elements of three payloads of a part channel: "midi" (MIDIDATA), "lyric"
// (LYRICDATA) and "script" (SCRIPTDATA).
//
// midi: the kind flags and settings are attributes; the body is one kind's. Of the bodies only the
// kept Guido score element is handled here. The piano-roll, drum-grid, Byzantine-score,
// style-player and score-editor-link bodies belong to the MIDI editing, score and instrument
// subsystems, whose element writers and readers do not exist yet: the reader keeps whatever it does
// not interpret (attributes and children) in MIDIDATA::keptBody and the writer puts it back, so a
// read-then-save keeps those bodies instead of dropping them.
//
// lyric: each item is one child of "lyrics". The rich-text item element of the text subsystem does
// not exist yet; until it does, an item is stored by the member the model holds, its text, as the
// attribute "text".
//
// script: two nested "script" elements each with an attribute s: the inner one is the Base64 of the
// source, the outer one the payload length.
//
// Threads: user-interface thread, like the payloads.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ElementValues.h"
#include "midi/MIDIDATA.h"
#include "model/LYRICDATA.h"
#include "shell/SCRIPTDATA.h"
#include "text/Base64.h"
#include "text/LYRIC.h"
#include "xml3/XML.h"

namespace {

using XML3::XMLElement;
namespace ev = element_values;

// The names the midi element's own attributes use; everything else on it is a kind body's.
constexpr const char* kMidiAttributes[] = {"rawguido", "guido", "moxl", "byz", "drumloop", "styleplayer", "trail",
                                           "mrm"};

bool IsMidiAttribute(const std::string& name) {
  for (const char* own : kMidiAttributes)
    if (name == own) return true;
  return false;
}

std::string Base64Lines(const std::string& bytes) {
  return bytes.empty() ? std::string() : Base64Encode(bytes.data(), bytes.size(), true);
}

// The decoded bytes of the attribute; empty when missing or undecodable.
std::string DecodedBytes(const XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  if (!variable) return {};
  const std::vector<unsigned char> bytes = Base64DecodeText(variable->GetValue().c_str());
  return std::string(bytes.begin(), bytes.end());
}

std::string CutAtZero(std::string text) {
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void WriteFlag(XMLElement& element, const char* name, bool set) {
  if (set) ev::WriteInt(element, name, 1);
}

void WriteLyricItem(const LYRIC& item, XMLElement& element) {
  if (!item.text.empty()) ev::WriteText(element, "text", item.text);
}

std::shared_ptr<LYRIC> ReadLyricItem(const XMLElement& element) {
  auto item = std::make_shared<LYRIC>();
  item->text = ev::ReadText(element, "text");
  return item;
}

}  // namespace

void MIDIDATA::SaveXml(XMLElement& element) {
  if (!rawguido.empty()) element.FindVariable("rawguido", true)->SetValue(Base64Lines(rawguido).c_str());
  WriteFlag(element, "guido", guido);
  WriteFlag(element, "moxl", moxl);
  WriteFlag(element, "byz", byz);
  WriteFlag(element, "drumloop", drumloop);
  WriteFlag(element, "styleplayer", styleplayer);
  if (trail != 0) ev::WriteI64(element, "trail", trail);
  if (mrm != 0) ev::WriteInt(element, "mrm", mrm);

  if (keptBody) {
    for (const auto& variable : keptBody->GetVariables())
      if (!element.GetVariable(variable->GetName().c_str()))
        element.AddVariable(variable->GetName().c_str(), variable->GetValue().c_str());
    for (const auto& child : keptBody->GetChildren()) element.InsertElement(SIZE_MAX, *child);
  }
  if (guido) {
    XMLElement empty("guido");
    XMLElement copy = XMLElement::DeepCopyConstruct(guidoScore ? *guidoScore : empty);
    copy.SetElementName("guido");
    element.InsertElement(SIZE_MAX, copy);
  }
}

void MIDIDATA::LoadXml(AE* /*project*/, PART* /*part*/, XMLElement& element) {
  // The length rule applies to the decoded bytes, before the cut at the first zero byte.
  const std::string raw = DecodedBytes(element, "rawguido");
  if (raw.size() > 5) rawguido = CutAtZero(raw);

  guido = ev::ReadInt(element, "guido", 0) != 0;
  moxl = ev::ReadInt(element, "moxl", 0) != 0;
  byz = ev::ReadInt(element, "byz", 0) != 0;
  drumloop = ev::ReadInt(element, "drumloop", 0) != 0;
  styleplayer = ev::ReadInt(element, "styleplayer", 0) != 0;

  // The Guido flag takes precedence over every other body: only its child is interpreted.
  std::shared_ptr<XMLElement> guidoChild;
  if (guido) {
    guidoChild = ev::ChildOrEmpty(element, "guido");
    guidoScore = std::make_shared<XMLElement>(XMLElement::DeepCopyConstruct(*guidoChild));
  }

  auto kept = std::make_shared<XMLElement>("midi");
  for (const auto& variable : element.GetVariables())
    if (!IsMidiAttribute(variable->GetName()))
      kept->AddVariable(variable->GetName().c_str(), variable->GetValue().c_str());
  for (const auto& child : element.GetChildren())
    if (child != guidoChild) kept->InsertElement(SIZE_MAX, *child);
  keptBody = kept->GetVariableNum() || kept->GetChildrenNum() ? kept : nullptr;

  trail = ev::ReadI64(element, "trail", 0);
  mrm = ev::ReadInt(element, "mrm", 0);
}

void LYRICDATA::SaveXml(XMLElement& element) const {
  WriteFlag(element, "bmo", bmo != 0);
  WriteFlag(element, "sub", sub != 0);
  const auto list = element.FindElement("lyrics", true);
  if (!bmo) {
    for (const auto& item : lyrics) {
      XMLElement child("ly");
      if (item) WriteLyricItem(*item, child);
      list->InsertElement(SIZE_MAX, child);
    }
  }
  ev::WriteU64(element, "s", s);
}

void LYRICDATA::LoadXml(XMLElement& element) {
  bmo = ev::ReadInt(element, "bmo", 0);
  sub = ev::ReadInt(element, "sub", 0);
  if (const auto single = element.FindElement("ly")) {
    lyrics.push_back(ReadLyricItem(*single));
  } else if (const auto list = element.FindElement("lyrics")) {
    for (const auto& child : list->GetChildren()) lyrics.push_back(ReadLyricItem(*child));
  }
  s = ev::ReadU64(element, "s", 0);
}

void SCRIPTDATA::SaveXml(XMLElement& element) const {
  element.FindElement("script", true)->FindVariable("s", true)->SetValue(Base64Lines(source).c_str());
  ev::WriteU64(element, "s", length);
}

void SCRIPTDATA::LoadXml(XMLElement& element) {
  const auto inner = element.FindElement("script");
  source = inner ? CutAtZero(DecodedBytes(*inner, "s")) : std::string();
  length = ev::ReadU64(element, "s", 0);
}
