// The project-file elements of the animation payload ("animation", with its 3D view records fog,
// light, beff, t3 and texture) and of the shader-visualisation payload ("hv" with its "r"
// references). The registry of music-visualiser classes lives with the shaders library.
//
// Contract: readers never fail and never change the element they read; a missing or unparsable
// value reads as the reader's default, which is not always a new object's value (a missing fog
// reads as all zeros). The 3D view records are written only while the payload is 3D, and read
// only when the element carries a light child, so an animation saved without 3D settings keeps
// whatever view records a fresh payload has.
//
// A visualisation reference is saved with its object's GUID when the object is set, otherwise
// with the GUID it was read with: references stay unresolved until their objects are looked up,
// and a load followed by a save must not drop them.
//
// Threads: user-interface thread.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ElementValues.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "text/ANIMATIONDATA.h"
#include "text/Base64.h"
#include "text/GuidText.h"
#include "xml3/XML3.h"

namespace {

using XML3::XMLElement;
namespace ev = element_values;

// A LOGFONTW as stored in "t3"/"f"; any other size read from a file is dropped.
constexpr size_t kLogFontBytes = 92;
static_assert(sizeof(LOGFONTW) == kLogFontBytes);

// At most this many shader parameters are read; the writer has no limit.
constexpr size_t kMaxReadParameters = 100;

constexpr float kReadFov = 4.0f;
constexpr float kReadNearZ = 0.001f;
constexpr float kReadFarZ = 1000.0f;
constexpr uint64_t kReadLength = 48000;
constexpr int32_t kReadRelax = 2048;

template <size_t N>
void WriteColor(XMLElement& parent, const char* name, const std::array<float, N>& rgb, float alpha) {
  static_assert(N == 3 || N == 4);
  XMLElement& color = *parent.FindElement(name, true);
  ev::WriteFloat(color, "r", rgb[0]);
  ev::WriteFloat(color, "g", rgb[1]);
  ev::WriteFloat(color, "b", rgb[2]);
  ev::WriteFloat(color, "a", N == 4 ? rgb[N - 1] : alpha);
}

// Reads r, g, b (and a into a four-float colour) of the named child; missing values give `def`'s.
template <size_t N>
void ReadColor(XMLElement& parent, const char* name, std::array<float, N>& out,
               const std::array<float, N>& def) {
  static_assert(N == 3 || N == 4);
  const auto color = ev::ChildOrEmpty(parent, name);
  out[0] = ev::ReadFloat(*color, "r", def[0]);
  out[1] = ev::ReadFloat(*color, "g", def[1]);
  out[2] = ev::ReadFloat(*color, "b", def[2]);
  if constexpr (N == 4) out[3] = ev::ReadFloat(*color, "a", def[3]);
}

void SaveFog(const ANIMATIONFOG& fog, XMLElement& element) {
  ev::WriteInt(element, "e", fog.enabled);
  ev::WriteFloat(element, "start", fog.start);
  ev::WriteFloat(element, "end", fog.end);
  WriteColor(element, "col", fog.color, 0.0f);
}

// The fog reader's defaults are all 0, not a new payload's start 4 and end 8.
void LoadFog(ANIMATIONFOG& fog, XMLElement& element) {
  fog.enabled = ev::ReadInt(element, "e", 0);
  fog.start = ev::ReadFloat(element, "start", 0.0f);
  fog.end = ev::ReadFloat(element, "end", 0.0f);
  ReadColor(element, "col", fog.color, std::array<float, 4>{});
}

// Directions and colours are kept as three floats; the element holds four (a), written as 0 for
// a direction and 1 for a colour and ignored when read.
void SaveLight(const ANIMATIONLIGHTING& light, XMLElement& element) {
  ev::WriteInt(element, "Lighting", light.enabled);
  ev::WriteInt(element, "PerPixelLighting", light.perPixel);
  WriteColor(element, "ac", light.ambient, 1.0f);
  char name[8];
  for (size_t i = 0; i < light.lights.size(); ++i) {
    std::snprintf(name, sizeof(name), "l%zu", i);
    ev::WriteInt(element, name, light.lights[i].enabled);
  }
  for (size_t i = 0; i < light.lights.size(); ++i) {
    std::snprintf(name, sizeof(name), "ld%zu", i + 1);
    WriteColor(element, name, light.lights[i].direction, 0.0f);
  }
  for (size_t i = 0; i < light.lights.size(); ++i) {
    std::snprintf(name, sizeof(name), "d%zu", i);
    WriteColor(element, name, light.lights[i].diffuse, 1.0f);
  }
  for (size_t i = 0; i < light.lights.size(); ++i) {
    std::snprintf(name, sizeof(name), "s%zu", i);
    WriteColor(element, name, light.lights[i].specular, 1.0f);
  }
}

// Missing lighting values read as a new payload's lighting.
void LoadLight(ANIMATIONLIGHTING& light, XMLElement& element) {
  const ANIMATIONLIGHTING def;
  light.enabled = ev::ReadInt(element, "Lighting", def.enabled);
  light.perPixel = ev::ReadInt(element, "PerPixelLighting", def.perPixel);
  ReadColor(element, "ac", light.ambient, def.ambient);
  char name[8];
  for (size_t i = 0; i < light.lights.size(); ++i) {
    ANIMATIONLIGHT& one = light.lights[i];
    const ANIMATIONLIGHT& fresh = def.lights[i];
    std::snprintf(name, sizeof(name), "l%zu", i);
    one.enabled = ev::ReadInt(element, name, fresh.enabled);
    std::snprintf(name, sizeof(name), "ld%zu", i + 1);
    ReadColor(element, name, one.direction, fresh.direction);
    std::snprintf(name, sizeof(name), "d%zu", i);
    ReadColor(element, name, one.diffuse, fresh.diffuse);
    std::snprintf(name, sizeof(name), "s%zu", i);
    ReadColor(element, name, one.specular, fresh.specular);
  }
}

void SaveBasicEffect(const ANIMATIONBASICEFFECT& beff, XMLElement& element) {
  ev::WriteInt(element, "vc", beff.vc);
  ev::WriteInt(element, "td", beff.td);
  ev::WriteInt(element, "bn", beff.bn);
  char name[8];
  for (size_t i = 0; i < beff.colors.size(); ++i) {
    std::snprintf(name, sizeof(name), "c%zu", i + 1);
    WriteColor(element, name, beff.colors[i], 0.0f);
  }
  ev::WriteInt(element, "ds", beff.ds);
  ev::WriteFloat(element, "sp", beff.sp);
  ev::WriteFloat(element, "ma", beff.ma);
}

void LoadBasicEffect(ANIMATIONBASICEFFECT& beff, XMLElement& element) {
  beff.vc = ev::ReadInt(element, "vc", 0);
  beff.td = ev::ReadInt(element, "td", 0);
  beff.bn = ev::ReadInt(element, "bn", 0);
  char name[8];
  for (size_t i = 0; i < beff.colors.size(); ++i) {
    std::snprintf(name, sizeof(name), "c%zu", i + 1);
    ReadColor(element, name, beff.colors[i], std::array<float, 4>{});
  }
  beff.ds = ev::ReadInt(element, "ds", 0);
  beff.sp = ev::ReadFloat(element, "sp", 0.0f);
  beff.ma = ev::ReadFloat(element, "ma", 0.0f);
}

void SaveText3D(const ANIMATIONTEXT3D& t3, XMLElement& element) {
  ev::WriteText(element, "t", t3.text);
  if (t3.font.size() == kLogFontBytes) {
    element.FindVariable("f", true)->SetValue(Base64Encode(t3.font.data(), t3.font.size(), true).c_str());
  }
  ev::WriteInt(element, "bs1", t3.bs1);
  ev::WriteFloat(element, "ex", t3.ex);
  ev::WriteInt(element, "bs2", t3.bs2);
  ev::WriteFloat(element, "br", t3.br);
}

// A font that does not decode to exactly one logical-font record is dropped (no font).
void LoadText3D(ANIMATIONTEXT3D& t3, XMLElement& element) {
  t3.text = ev::ReadText(element, "t");
  t3.font.clear();
  if (const auto f = element.GetVariable("f")) {
    std::vector<unsigned char> bytes = Base64DecodeText(f->GetValue().c_str());
    if (bytes.size() == kLogFontBytes) t3.font.assign(bytes.begin(), bytes.end());
  }
  t3.bs1 = ev::ReadInt(element, "bs1", 0);
  t3.ex = ev::ReadFloat(element, "ex", 0.0f);
  t3.bs2 = ev::ReadInt(element, "bs2", 0);
  t3.br = ev::ReadFloat(element, "br", 0.0f);
}

}  // namespace

bool ANIMATIONDATA::Is3D() const { return !text3d.text.empty(); }

void ANIMATIONDATA::SaveXml(XMLElement& element) const {
  ev::WriteU64(element, "sz", sz);
  if (Is3D()) {
    ev::WriteInt(element, "prj_mode", prj_mode);
    ev::WriteFloat(element, "fov", fov);
    ev::WriteFloat(element, "nearz", nearz);
    ev::WriteFloat(element, "farz", farz);
    SaveFog(fog, *element.FindElement("fog", true));
    SaveLight(light, *element.FindElement("light", true));
    SaveBasicEffect(beff, *element.FindElement("beff", true));
    SaveText3D(text3d, *element.FindElement("t3", true));
    XMLElement& holder = *element.FindElement("texture", true);
    if (!texture.empty()) ev::WriteText(holder, "f", texture);
  }
  // The animated objects' list; the payload holds no objects yet, so it stays empty.
  element.FindElement("a", true);
}

void ANIMATIONDATA::LoadXml(AE* project, const std::shared_ptr<PART>& part, XMLElement& element) {
  // The project and the part are for the animated objects' reader, which this payload does not
  // have yet; the run-time animation state is likewise only the members below.
  (void)project;
  (void)part;
  sz = ev::ReadU64(element, "sz", kReadLength);
  prj_mode = ev::ReadInt(element, "prj_mode", 0);
  fov = ev::ReadFloat(element, "fov", kReadFov);
  nearz = ev::ReadFloat(element, "nearz", kReadNearZ);
  farz = ev::ReadFloat(element, "farz", kReadFarZ);
  if (const auto lightElement = element.FindElement("light")) {
    LoadLight(light, *lightElement);
    LoadFog(fog, *ev::ChildOrEmpty(element, "fog"));
    LoadBasicEffect(beff, *ev::ChildOrEmpty(element, "beff"));
    LoadText3D(text3d, *ev::ChildOrEmpty(element, "t3"));
    texture = ev::ReadText(*ev::ChildOrEmpty(element, "texture"), "f");
  }
}

void HLSLREFERENCE::SaveXml(XMLElement& element) const {
  ev::WriteInt(element, "t", t);
  GUID guid = g;
  if (t == 1 && track) guid = track->g;
  if (t == 2 && part) guid = part->g;
  if (!ev::IsNullGuid(guid)) ev::WriteGuid(element, "g", guid);
}

void HLSLREFERENCE::LoadXml(XMLElement& element) {
  track.reset();
  part.reset();
  g = ev::ReadGuid(element, "g");
  t = ev::ReadInt(element, "t", 0);
}

void HLSLVISUALIZATION::SaveXml(XMLElement& element) const {
  ev::WriteU64(element, "s", s);
  ev::WriteText(element, "hlsl", hlsl);
  element.FindVariable("cso", true)->SetValue(Base64Encode(cso.data(), cso.size(), true).c_str());
  ev::WriteInt(element, "relax", relax);
  if (ctex != 0) ev::WriteInt(element, "ctex", ctex);
  if (!refs.empty()) {
    XMLElement& list = *element.FindElement("refs", true);
    for (const HLSLREFERENCE& ref : refs) ref.SaveXml(*list.AddElement("r"));
  }
  char name[32];
  for (size_t i = 0; i < params.size(); ++i) {
    std::snprintf(name, sizeof(name), "p%zu", i);
    ev::WriteFloat(element, name, params[i]);
  }
}

void HLSLVISUALIZATION::LoadXml(XMLElement& element) {
  s = ev::ReadU64(element, "s", kReadLength);
  hlsl = ev::ReadText(element, "hlsl");
  relax = ev::ReadInt(element, "relax", kReadRelax);
  cso.clear();
  if (const auto text = element.GetVariable("cso")) {
    std::vector<unsigned char> bytes = Base64DecodeText(text->GetValue().c_str());
    cso.assign(bytes.begin(), bytes.end());
  }
  ctex = ev::ReadInt(element, "ctex", 0);
  refs.clear();
  if (const auto list = element.FindElement("refs")) {
    for (const auto& child : list->GetChildren()) {
      HLSLREFERENCE ref;
      ref.LoadXml(*child);
      refs.push_back(std::move(ref));
    }
  }
  params.clear();
  char name[32];
  for (size_t i = 0; i < kMaxReadParameters; ++i) {
    std::snprintf(name, sizeof(name), "p%zu", i);
    if (!ev::Has(element, name)) break;
    params.push_back(ev::ReadFloat(element, name, 0.0f));
  }
}
