// The animation and shader-visualisation payload elements as the payload-channel element uses
// them: what is written when, written → read into a fresh payload → written again is the same
// text, what a reader makes of missing and hostile values, and the visualiser-class registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/PART.h"
#include "model/TRACK.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "text/ANIMATIONDATA.h"
#include "text/Base64.h"
#include "text/GuidText.h"
#include "xml3/XML.h"
#include "projectfiles/ElementTestSupport.h"

namespace {

using XML3::XMLElement;
using element_test::Attribute;
using element_test::ChildNames;
using element_test::AttributeNames;

const GUID kGuidA = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const GUID kGuidB = {0x0F0E0D0C, 0x0B0A, 0x0908, {0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00}};

XMLElement Written(const ANIMATIONDATA& payload) {
  XMLElement element("<animation />");
  payload.SaveXml(element);
  return element;
}

XMLElement Written(const HLSLVISUALIZATION& payload) {
  XMLElement element("<hv />");
  payload.SaveXml(element);
  return element;
}

std::unique_ptr<ANIMATIONDATA> ReadAnimation(const std::string& text) {
  XMLElement element(text.c_str());
  auto payload = std::make_unique<ANIMATIONDATA>();
  payload->LoadXml(nullptr, nullptr, element);
  return payload;
}

std::unique_ptr<HLSLVISUALIZATION> ReadHv(const std::string& text) {
  XMLElement element(text.c_str());
  auto payload = std::make_unique<HLSLVISUALIZATION>();
  payload->LoadXml(element);
  return payload;
}

ANIMATIONDATA Make3D() {
  ANIMATIONDATA payload;
  payload.sz = 96000;
  payload.prj_mode = 2;
  payload.fov = 3.0f;
  payload.nearz = 0.5f;
  payload.farz = 250.0f;
  payload.fog = {1, 2.0f, 9.0f, {0.1f, 0.2f, 0.3f, 0.4f}};
  payload.light.perPixel = 1;
  payload.light.lights[1].enabled = 0;
  payload.light.lights[2].diffuse = {0.25f, 0.5f, 0.75f};
  payload.beff.vc = 1;
  payload.beff.td = 2;
  payload.beff.bn = 3;
  payload.beff.colors[3] = {0.5f, 0.25f, 0.125f, 1.0f};
  payload.beff.ds = 4;
  payload.beff.sp = 16.0f;
  payload.beff.ma = 0.75f;
  payload.text3d.text = L"Titel \x00e9\x4e2d";
  payload.text3d.font.assign(92, 0);
  payload.text3d.font[0] = 0xF4;
  payload.text3d.font[91] = 0x41;
  payload.text3d.bs1 = 7;
  payload.text3d.ex = 0.2f;
  payload.text3d.bs2 = 8;
  payload.text3d.br = 0.05f;
  payload.texture = L"C:\\pics\\w\x00e4nd.png";
  return payload;
}

TEST(AnimationPayloadXml, NotThreeDWritesLengthAndObjectListOnly) {
  ANIMATIONDATA payload;
  payload.sz = 96000;
  payload.prj_mode = 2;
  payload.fov = 3.0f;
  payload.nearz = 0.5f;
  payload.farz = 250.0f;
  const XMLElement element = Written(payload);
  EXPECT_EQ(element.ToString(), "<animation sz=\"96000\">\r\n\t<a />\r\n</animation>\r\n");

  auto read = std::make_unique<ANIMATIONDATA>();
  read->prj_mode = 3;
  read->fov = 1.0f;
  read->nearz = 2.0f;
  read->farz = 3.0f;
  XMLElement copy(element.ToString().c_str());
  read->LoadXml(nullptr, nullptr, copy);
  EXPECT_EQ(read->sz, 96000u);
  EXPECT_EQ(read->prj_mode, 0);
  EXPECT_FLOAT_EQ(read->fov, 4.0f);
  EXPECT_FLOAT_EQ(read->nearz, 0.001f);
  EXPECT_FLOAT_EQ(read->farz, 1000.0f);
}

TEST(AnimationPayloadXml, ThreeDWritesViewRecordsInOrderAndReadsBackWhole) {
  const ANIMATIONDATA payload = Make3D();
  const XMLElement element = Written(payload);
  EXPECT_EQ(AttributeNames(element),
            (std::vector<std::string>{"sz", "prj_mode", "fov", "nearz", "farz"}));
  EXPECT_EQ(Attribute(element, "fov"), "3.000000");
  EXPECT_EQ(ChildNames(element),
            (std::vector<std::string>{"fog", "light", "beff", "t3", "texture", "a"}));
  const XMLElement& fog = *element.GetChildren()[0];
  EXPECT_EQ(AttributeNames(fog), (std::vector<std::string>{"e", "start", "end"}));
  EXPECT_EQ(Attribute(*fog.GetChildren()[0], "a"), "0.400000");
  const XMLElement& light = *element.GetChildren()[1];
  EXPECT_EQ(AttributeNames(light),
            (std::vector<std::string>{"Lighting", "PerPixelLighting", "l0", "l1", "l2"}));
  EXPECT_EQ(ChildNames(light), (std::vector<std::string>{"ac", "ld1", "ld2", "ld3", "d0", "d1",
                                                         "d2", "s0", "s1", "s2"}));
  const XMLElement& t3 = *element.GetChildren()[3];
  EXPECT_EQ(Attribute(t3, "f"), Base64Encode(payload.text3d.font.data(), 92, true));
  EXPECT_EQ(Attribute(*element.GetChildren()[4], "f"), "C:\\pics\\w\xC3\xA4nd.png");

  const auto read = ReadAnimation(element.ToString());
  EXPECT_EQ(read->text3d.text, payload.text3d.text);
  EXPECT_EQ(read->text3d.font, payload.text3d.font);
  EXPECT_EQ(read->texture, payload.texture);
  EXPECT_FLOAT_EQ(read->light.lights[2].diffuse[1], 0.5f);
  EXPECT_EQ(Written(*read).ToString(), element.ToString());
}

TEST(AnimationPayloadXml, ViewRecordsAreReadOnlyWithALightChild) {
  const ANIMATIONDATA fresh;
  const auto noLight = ReadAnimation(
      "<animation prj_mode=\"1\" fov=\"2.0\" nearz=\"0.25\" farz=\"50\">"
      "<fog e=\"1\" start=\"1\" end=\"2\" /><t3 t=\"x\" /><texture f=\"p.png\" /></animation>");
  EXPECT_EQ(noLight->prj_mode, 1);
  EXPECT_FLOAT_EQ(noLight->fov, 2.0f);
  EXPECT_FLOAT_EQ(noLight->nearz, 0.25f);
  EXPECT_FLOAT_EQ(noLight->farz, 50.0f);
  EXPECT_EQ(noLight->fog.enabled, fresh.fog.enabled);
  EXPECT_FLOAT_EQ(noLight->fog.end, fresh.fog.end);
  EXPECT_TRUE(noLight->text3d.text.empty());
  EXPECT_TRUE(noLight->texture.empty());
  EXPECT_FALSE(noLight->Is3D());

  // With light, the missing records read as empty elements: the fog reader's defaults are 0.
  const auto lightOnly = ReadAnimation("<animation><light Lighting=\"0\" /></animation>");
  EXPECT_EQ(lightOnly->light.enabled, 0);
  EXPECT_EQ(lightOnly->light.perPixel, fresh.light.perPixel);
  EXPECT_FLOAT_EQ(lightOnly->light.lights[0].direction[2], fresh.light.lights[0].direction[2]);
  EXPECT_FLOAT_EQ(lightOnly->fog.start, 0.0f);
  EXPECT_FLOAT_EQ(lightOnly->fog.end, 0.0f);
  EXPECT_EQ(lightOnly->beff.ds, 0);
  EXPECT_TRUE(lightOnly->text3d.font.empty());
}

TEST(AnimationPayloadXml, ReaderDefaultsForMissingAndHostileValues) {
  struct Case {
    const char* label;
    const char* text;
  };
  const Case cases[] = {
      {"empty", "<animation />"},
      {"non-numeric", "<q sz=\"abc\" prj_mode=\"x\" fov=\"f\" nearz=\"\" farz=\"--\"><zz /></q>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = ReadAnimation(c.text);
    EXPECT_EQ(read->sz, 48000u);
    EXPECT_EQ(read->prj_mode, 0);
    EXPECT_FLOAT_EQ(read->fov, 4.0f);
    EXPECT_FLOAT_EQ(read->nearz, 0.001f);
    EXPECT_FLOAT_EQ(read->farz, 1000.0f);
  }

  // A font that is bad Base64 or not one logical-font record is dropped; other values default.
  const std::string shortFont = Base64Encode("abcdefghij", 10, true);
  for (const std::string& font : {std::string("!!not base64!!"), shortFont}) {
    const auto read = ReadAnimation("<animation><light Lighting=\"q\" /><t3 t=\"T\" f=\"" + font +
                                    "\" bs1=\"z\" ex=\"?\" /><fog><col r=\"red\" /></fog></animation>");
    EXPECT_TRUE(read->text3d.font.empty());
    EXPECT_EQ(read->text3d.text, L"T");
    EXPECT_EQ(read->text3d.bs1, 0);
    EXPECT_FLOAT_EQ(read->text3d.ex, 0.0f);
    EXPECT_EQ(read->light.enabled, 1);
    EXPECT_FLOAT_EQ(read->fog.color[0], 0.0f);
    EXPECT_TRUE(read->Is3D());
  }
}

TEST(HlslVisualizationXml, WritesTheWholeElement) {
  const auto track = std::make_shared<TRACK>();
  track->g = kGuidA;
  HLSLVISUALIZATION payload;
  payload.s = 96000;
  payload.hlsl = L"float4 main() : SV_Target { return 1; } // \x00e9";
  payload.cso = {0x44, 0x58, 0x42, 0x43};
  payload.relax = 512;
  payload.ctex = 3;
  HLSLREFERENCE toTrack;
  toTrack.t = 1;
  toTrack.track = track;
  HLSLREFERENCE unset;
  unset.t = 2;
  payload.refs = {toTrack, unset};
  payload.params = {0.5f, -1.25f};
  const XMLElement element = Written(payload);
  EXPECT_EQ(element.ToString(),
            XMLElement(("<hv s=\"96000\" hlsl=\"float4 main() : SV_Target { return 1; } // \xC3\xA9\""
                        " cso=\"" + Base64Encode(payload.cso.data(), 4, true) +
                        "\" relax=\"512\" ctex=\"3\" p0=\"0.500000\" p1=\"-1.250000\">"
                        "<refs><r t=\"1\" g=\"" + GuidToXmlText(kGuidA) + "\" /><r t=\"2\" /></refs></hv>")
                           .c_str())
                .ToString());

  const auto read = ReadHv(element.ToString());
  ASSERT_EQ(read->refs.size(), 2u);
  EXPECT_EQ(read->refs[0].t, 1);
  EXPECT_EQ(GuidToXmlText(read->refs[0].g), GuidToXmlText(kGuidA));
  EXPECT_FALSE(read->refs[0].track);
  EXPECT_EQ(read->refs[1].t, 2);
  EXPECT_EQ(GuidToXmlText(read->refs[1].g), GuidToXmlText(GUID{}));
  EXPECT_EQ(read->cso, payload.cso);
  EXPECT_EQ(read->hlsl, payload.hlsl);
  // An unresolved reference keeps the GUID it was read with.
  EXPECT_EQ(Written(*read).ToString(), element.ToString());
}

TEST(HlslVisualizationXml, EmptyPayloadAndReferenceObjectsGiveTheirGuids) {
  HLSLVISUALIZATION empty;
  const XMLElement element = Written(empty);
  EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"s", "hlsl", "cso", "relax"}));
  EXPECT_EQ(Attribute(element, "cso"), "");
  EXPECT_TRUE(ChildNames(element).empty());

  const auto part = std::make_shared<PART>();
  part->g = kGuidB;
  HLSLREFERENCE ref;
  ref.t = 2;
  ref.part = part;
  ref.g = kGuidA;  // stale: the object's GUID wins
  XMLElement r("<r />");
  ref.SaveXml(r);
  EXPECT_EQ(Attribute(r, "g"), GuidToXmlText(kGuidB));
}

TEST(HlslVisualizationXml, ParametersAreReadUpToAHundredAndUntilAGap) {
  HLSLVISUALIZATION many;
  for (int i = 0; i < 150; ++i) many.params.push_back(static_cast<float>(i));
  const XMLElement element = Written(many);
  EXPECT_EQ(Attribute(element, "p149"), "149.000000");
  const auto read = ReadHv(element.ToString());
  ASSERT_EQ(read->params.size(), 100u);
  EXPECT_FLOAT_EQ(read->params[99], 99.0f);

  const auto gap = ReadHv("<hv p0=\"1\" p1=\"x\" p3=\"3\" />");
  EXPECT_EQ(gap->params, (std::vector<float>{1.0f, 0.0f}));
}

TEST(HlslVisualizationXml, ReaderDefaultsForMissingAndHostileValues) {
  struct Case {
    const char* label;
    const char* text;
  };
  const Case cases[] = {
      {"empty", "<hv />"},
      {"hostile", "<hv s=\"abc\" relax=\"x\" cso=\"*** not base64 ***\" ctex=\"?\"><zz q=\"1\" /></hv>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = ReadHv(c.text);
    EXPECT_EQ(read->s, 48000u);
    EXPECT_TRUE(read->hlsl.empty());
    EXPECT_EQ(read->relax, 2048);
    EXPECT_TRUE(read->cso.empty());
    EXPECT_EQ(read->ctex, 0);
    EXPECT_TRUE(read->refs.empty());
    EXPECT_TRUE(read->params.empty());
  }

  // References: any child name, bad GUIDs give the null GUID, a bad kind gives 0.
  const auto refs = ReadHv(
      "<hv><refs><r t=\"1\" g=\"{bad}\" /><other t=\"z\" g=\"" + GuidToXmlText(kGuidB) +
      "\"><deep /></other></refs></hv>");
  ASSERT_EQ(refs->refs.size(), 2u);
  EXPECT_EQ(refs->refs[0].t, 1);
  EXPECT_EQ(GuidToXmlText(refs->refs[0].g), GuidToXmlText(GUID{}));
  EXPECT_EQ(refs->refs[1].t, 0);
  EXPECT_EQ(GuidToXmlText(refs->refs[1].g), GuidToXmlText(kGuidB));

  // Reading replaces the lists of a used payload.
  HLSLVISUALIZATION used;
  used.refs.resize(3);
  used.params = {1.0f};
  XMLElement blank("<hv />");
  used.LoadXml(blank);
  EXPECT_TRUE(used.refs.empty());
  EXPECT_TRUE(used.params.empty());
}

TEST(VisualizerRegistry, OnlyRegisteredClassesAreKnown) {
  const GUID unknown = {0xDEADBEEF, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_FALSE(IsKnownVisualizerClass(unknown));
  EXPECT_FALSE(IsKnownVisualizerClass(GUID{}));
  RegisterVisualizerClass(GUID{});
  EXPECT_FALSE(IsKnownVisualizerClass(GUID{}));
  RegisterVisualizerClass(kGuidA);
  EXPECT_TRUE(IsKnownVisualizerClass(kGuidA));
  EXPECT_FALSE(IsKnownVisualizerClass(unknown));
}

}  // namespace
