// The effect factory as its callers see it: every id of the table, the ids it maps to nothing,
// id rewriting, the fallbacks, saved settings through save -> make again -> save, hostile
// settings, the Faust source gate and the shader files of the data folders.
#include "effects/EffectFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <set>
#include <tuple>

#include "effects/EffectTestSupport.h"
#include "effects/StandInEffects.h"
#include "fxfilters/MIDIF_RA.h"
#include "hosting/VSTEFF.h"
#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "text/Utf8Text.h"
#include "transitions/TransitionFromEffect.h"
#include "ui/AppMessageBox.h"
#include "xml3/XML3.h"

namespace {

using Kind = EffectBaseKind;
constexpr Kind A = Kind::Audio;
constexpr Kind V = Kind::Video;
constexpr Kind T = Kind::Transition;

// Every process-wide setting a test changes goes back; the data folders point at a temporary
// program folder.
class EffectFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { UseProgramFolder(program.Path(), program.Path() + L"\\Documents"); }
  void TearDown() override {
    DataFolderEnvironment() = EffectDataFolderEnvironment();
    EffectDataFolders() = EffectDataFolderPaths();
  }

  // A fresh effect (editMode 0) for `id` made for a track.
  static std::shared_ptr<EFFX> Make(const std::string& id,
                                    std::shared_ptr<TRACK> track = std::make_shared<TRACK>()) {
    XML3::XMLElement element;
    element.FindVariable("n", true)->SetValueString(id);
    return CreateEffectById(nullptr, nullptr, 48000, element, false, {}, std::move(track), nullptr, 0);
  }

  // The effect made again from `element` with its settings.
  static std::shared_ptr<EFFX> Load(XML3::XMLElement& element) {
    return CreateEffectById(nullptr, nullptr, 48000, element, true, {}, std::make_shared<TRACK>(), nullptr, 0);
  }

  static std::string Saved(EFFX& effect) {
    XML3::XMLElement element;
    effect.SaveXml(element);
    return element.ToString();
  }

  TempFolder program;
};

struct RowCase {
  const char* id;
  const char* className;  // null: the row gives an empty result
  const char* variant;
  Kind kind;
};

// The whole id table: 49 audio rows, 16 plug-in rows, 11 AI and tool rows,
// 37 transition rows, 90 video-effect rows.
const RowCase kTable[] = {
    {"mute", "MUTE", "", A}, {"invert", "INVERT", "", A}, {"eaud", "EAUD", "", A},
    {"pitchfix", "PITCHFIX", "", A}, {"envelope", "ENVELOPE", "target parts", A},
    {"gequalizer", "GEQU", "target parts", A}, {"pequalizer", "PEQU", "target parts", A},
    {"netout", "NetworkOut", "", A}, {"netin", "NetworkIn", "", A},
    {"compressor", "COMPRESSOR3", "compressor, single band", A},
    {"mcompressor", "COMPRESSOR3", "compressor, multiband", A},
    {"subhost", "COMPRESSOR3", "compressor, multiband, side-chain host", A},
    {"expander", "COMPRESSOR3", "expander, single band", A},
    {"mexpander", "COMPRESSOR3", "expander, multiband", A}, {"ngate", "COMPRESSOR3", "gate, single band", A},
    {"mngate", "COMPRESSOR3", "gate, multiband", A}, {"reverb", "REVERB", "1", A},
    {"quickreverb", "REVERB", "0", A}, {"studioreverb", "STUDIOREVERB", "", A}, {"cloudseed", "CLOUDSEED", "", A},
    {"spatial1", "SPATIAL", "0", A}, {"spatial2", "SPATIAL", "1", A}, {"spatial3", "SPATIAL", "2", A},
    {"amplify", "AMPLIFY", "", A}, {"pitchshift", "PITCHSHIFT", "1, 0, 0", A},
    {"timestretch", "TIMESTRETCH", "1", A}, {"fade", "FADE", "", A}, {"afade", "FADE", "", A},
    {"apan", "APAN", "", A}, {"awiden", "AWIDEN", "", A}, {"flanger", "FLANGER", "", A},
    {"vibrato", "VIBRATO", "", A}, {"tremolo", "TREMOLO", "", A}, {"phaser", "PHASER", "", A},
    {"anoise", "NOISE", "", A}, {"chorus", "CHORUS", "", A}, {"echo", "ECHO", "", A}, {"delay", "DELAY", "", A},
    {"basicdelayline", "K1::BasicDelayLineEff", "", A}, {"pingpongdelay", "K4::PingPong", "", A},
    {"crossstereodelayline", "K2::CrossStereoDelayEff", "", A}, {"moorerreverb", "K3::MoorerReverb", "", A},
    {"quickfilter", "FILTER", "0, 1, 0", A}, {"filter", "FILTER", "1, 1, 0", A}, {"allpass", "ALLPASS", "", A},
    {"autowah", "AUTOWAH", "", A}, {"bitcrush", "BITCRUSH", "", A}, {"nr", "NR", "", A},
    {"normalize", "AMPLIFY", "normalizing", A},
    {"myvsts2|c1bitcrusher", "VSTEFF", "myvsts2|c1bitcrusher", A},
    {"myvsts2|acceleration2", "VSTEFF", "myvsts2|acceleration2", A},
    {"myvsts2|adclip7", "VSTEFF", "myvsts2|adclip7", A}, {"myvsts2|apicolypse", "VSTEFF", "myvsts2|apicolypse", A},
    {"myvsts2|Density", "VSTEFF", "myvsts2|Density", A}, {"myvsts2|PurestEcho", "VSTEFF", "myvsts2|PurestEcho", A},
    {"myvsts2|spiral2", "VSTEFF", "myvsts2|spiral2", A}, {"myvsts2|srsly", "VSTEFF", "myvsts2|srsly", A},
    {"myvsts2|AtmosphereBuss", "VSTEFF", "myvsts2|AtmosphereBuss", A},
    {"myvsts2|awmodulation", "VSTEFF", "myvsts2|awmodulation", A},
    {"myvsts2|ultrasonic", "VSTEFF", "myvsts2|ultrasonic", A}, {"myvsts2|wider", "VSTEFF", "myvsts2|wider", A},
    {"myvsts2|deess", "VSTEFF", "myvsts2|deess", A}, {"myvsts2|dehiss", "VSTEFF", "myvsts2|dehiss", A},
    {"myvsts2|buildatpdf", "VSTEFF", "myvsts2|buildatpdf", A},
    {"faust", nullptr, nullptr, A},  // the Faust plug-in cannot be loaded
    {"bgremai", "VE_BGREMAI", "", V}, {"imageeditpromptai", "VE_IMAGEDITPROMPTAI", "", V},
    {"imageeditprompt2ai", "VE_IMAGEDITPROMPT2AI", "", V}, {"imagefacerestoreai", "VE_FRAI", "", V},
    {"imageffenhancerai", "VE_FFEAI", "", V}, {"imagefienhancerai", "VE_FFIAI", "", V},
    {"imageficolorizerai", "VE_FFCAI", "", V}, {"detr", "VE_DETR", "", V},
    {"inpaint", "VE_INPAINT", "empty drawing object, empty source", V},
    {"caf", "VE_CAF", "0, empty drawing object, 25", V}, {"acombiner", "VE_ACOMBINER", "", A},
    {"trs_fade", "TRS_FADE", "", T}, {"trs_cfade", "TRS_CFADE", "", T}, {"trs_blend", "TRS_BLEND", "", T},
    {"trs_zoom", "TRS_ZOOM", "", T}, {"trs_sepia", "TRS_SEPIA", "", T}, {"trs_temperature", "TRS_TINT", "", T},
    {"trs_ripple", "TRS_RIPPLE", "", T}, {"trs_vignette", "TRS_VIGNETTE", "", T}, {"trs_gblur", "TRS_GBLUR", "", T},
    {"trs_dblur", "TRS_DBLUR", "", T}, {"trs_threeper", "TRS_THREEPERSPECTIVE", "", T},
    {"trs_cross", "TransitionFromEffect", "VE_CROSS<0>", T}, {"trs_hlsl", "TransitionFromEffect", "VE_CROSS<23>", T},
    {"trs_move", "TRS_MOVE", "", T}, {"trs_line", "TRS_LINE", "0", T}, {"trs_curtain", "TRS_LINE", "4", T},
    {"trs_pinch", "TRS_LINE", "6", T}, {"trs_posterize", "TRS_POSTERIZE", "", T},
    {"tposterize", "TRS_POSTERIZE", "", T}, {"trs_erode", "TRS_MORPHOLOGY", "0", T},
    {"terode", "TRS_MORPHOLOGY", "0", T}, {"trs_dilate", "TRS_MORPHOLOGY", "1", T},
    {"tdilate", "TRS_MORPHOLOGY", "1", T}, {"trs_emboss", "TRS_EMBOSS", "", T}, {"temboss", "TRS_EMBOSS", "", T},
    {"trs_displ", "TRS_DISPLACEMENT", "", T}, {"trs_squares", "TRS_JIGSAW", "squares", T},
    {"trs_flips", "TRS_JIGSAW", "flips", T}, {"trs_zooms", "TRS_JIGSAW", "zooms", T},
    {"trs_jigsaw", "TRS_JIGSAW", "jigsaw", T}, {"trs_geometrycircle", "TRS_CIRCLE", "", T},
    {"trs_geometryclock", "TRS_CLOCK", "", T}, {"trs_windmill", "TRS_WINDMILL", "", T},
    {"trs_geometryrectangle", "TRS_RECTANGLE", "", T}, {"trs_svg", "TRS_SVG", "", T},
    {"trs_svgstar", "TRS_STARSVG", "", T}, {"trs_svgheart", "TRS_HEARTSVG", "", T},
    {"sepia", "VE_SEPIA", "", V}, {"tint", "VE_TINT", "", V}, {"temperature", "VE_TEMPERATURE", "", V},
    {"c_flood", "VE_FLOOD", "0", V}, {"c_bgeraser", "VE_FLOOD", "1", V}, {"c_turbulence", "VE_TURBULENCE", "", V},
    {"c_blend", "VE_BLEND", "", V}, {"c_cross", "VE_CROSS<0>", "", V}, {"c_hlsl", "VE_CROSS<24>", "", V},
    {"c_alphamask", "VE_ALPHAMASK", "", V}, {"c_acomposite", "VE_ARITHMETIC", "", V},
    {"c_displace", "VE_DISPLACE", "", V}, {"c_composite", "VE_COMPOSITE", "", V}, {"mirror", "VE_MIRRORX", "", V},
    {"hs", "VE_HS", "", V}, {"posterize", "VE_POSTERIZE", "", V}, {"morphology", "VE_MORPHOLOGY", "", V},
    {"disp", "VE_DISPLACEMENT", "", V}, {"emboss", "VE_EMBOSS", "", V}, {"colormatrix", "VE_COLORMATRIX", "", V},
    {"blackandwhite", "VE_BW", "", V}, {"polaroid", "VE_PL", "", V}, {"matchcolor", "VE_COLORMATCH", "", V},
    {"oldphoto", "VE_OP", "", V}, {"convolvematrix", "VE_CONVOLVEMATRIX", "", V},
    {"lumalpha", "VE_LUMALPHA", "", V}, {"brightness", "VE_BRIGHTNESS", "", V},
    {"triplebrightness", "VE_TRIB", "0", V}, {"triplebrightness2", "VE_TRIB", "1", V},
    {"opacity", "VE_OPACITY", "", V}, {"maskin", "VE_MASKINOUT", "0", V}, {"maskout", "VE_MASKINOUT", "1", V},
    {"tonemap", "VE_TONEMAP", "", V}, {"autowhite", "VE_AUTOWHITE", "", V},
    {"colormanagement", "VE_COLORMANAGEMENT", "0", V}, {"pqcolormanagement", "VE_COLORMANAGEMENT", "1", V},
    {"hdrtonemap", "VE_HDRTONEMAPX", "", V}, {"trslinear", "VE_TRSLINEAR", "", V},
    {"trsgamma", "VE_TRSGAMMA", "", V}, {"trsdiscrete", "VE_TRSDISCRETE", "", V},
    {"trstable", "VE_TRSTABLE", "", V}, {"chroma", "VE_CHROMAKEY", "", V}, {"rotate2ds", "VE_ROTATE2DS", "", V},
    {"rotate2d", "VE_ROTATE", "0", V}, {"scale2d", "VE_SCALE", "", V}, {"flip2d", "VE_FLIP", "", V},
    {"fit2d", "VE_FIT", "", V}, {"mirror2d", "VE_MIRROR", "", V}, {"skew2d", "VE_SKEW", "", V},
    {"skew3d", "VE_SKEW3D", "", V}, {"pp3d", "VE_PP3D", "", V}, {"translate2d", "VE_TRS", "0", V},
    {"scroll", "VE_TRS", "4", V}, {"translate3d", "VE_TRANSLATE3D", "", V}, {"scale3d", "VE_SCALE3D", "", V},
    {"rotate3d", "VE_ROTATE3D", "", V}, {"pr3d", "VE_3DPR", "", V}, {"transform2d", "VE_TRANSFORM2D", "", V},
    {"transform3d", "VE_TRANSFORM3D", "", V}, {"hdr", "VE_HDR", "", V}, {"border", "VE_BORDER", "", V},
    {"dblur", "VE_DIRECTIONALBLUR", "", V}, {"edged", "VE_EDGED", "", V}, {"ablur", "VE_AVERAGEBLUR", "", V},
    {"bblur", "VE_BOXBLUR", "", V}, {"shadow", "VE_SHADOW", "", V}, {"lut", "VE_LUT", "", V},
    {"distdiff", "VE_DISTANTDIFFUSE", "", V}, {"pointdiff", "VE_POINTDIFFUSE", "", V},
    {"spotdiff", "VE_SPOTDIFFUSE", "", V}, {"distspec", "VE_DISTANTSPECULAR", "", V},
    {"pointspec", "VE_POINTSPECULAR", "", V}, {"spotspec", "VE_SPOTSPECULAR", "", V},
    {"sharpen", "VE_SHARPEN", "", V}, {"cmlight", "VE_LIGHTEN", "", V}, {"cplight", "VE_COMPLEXLIGHT", "", V},
    {"nightsky", "VE_NightSky", "", V}, {"crop", "VE_CROP", "", V},
    {"combiner", "VE_COMBINER", "context, no member list, 0", V}, {"colorchanger2", "VE_COLORCHANGER2", "", V},
    {"lensfun", "VE_LENSFUN", "", V}, {"twist", "VE_TWIST", "", V}, {"oilpaint", "VE_OILPAINT", "", V},
    {"ff_atadenoise", "VE_ADAPTIVEDENOISE", "", V}, {"ff_deshake", "VE_DESHAKE", "", V},
    {"ff_normalize", "VE_NORMALIZE", "", V}, {"ff_deinterlace1", "VE_DEINTERLACE1", "", V},
    {"ff_deflicker", "VE_DEFLICKER", "", V}, {"ff_ck", "VE_COLORKEY", "", V}, {"ff_custom", "VE_FFCUSTOM", "", V},
};

TEST_F(EffectFactoryTest, EveryRowOfTheTableMakesItsClassAndVariant) {
  ASSERT_EQ(std::size(kTable), 203u);
  std::set<std::string> expected;
  for (const RowCase& row : kTable) expected.insert(row.id);
  const auto ids = EffectTableIds();
  EXPECT_EQ(ids.size(), 203u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), expected);

  AppMessageBoxScript messages;
  for (const RowCase& row : kTable) {
    SCOPED_TRACE(row.id);
    auto effect = Make(row.id);
    if (!row.className) {
      EXPECT_EQ(effect, nullptr);
      continue;
    }
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(EffectClassName(*effect), row.className);
    EXPECT_EQ(EffectVariant(*effect), row.variant);
    EXPECT_EQ(EffectBaseKindOf(*effect), row.kind);
  }
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(EffectFactoryTest, IdsThatMatchNothingGiveNothingAndNoMessage) {
  AppMessageBoxScript messages;
  for (const char* id : {"", "Mute", "MUTE", "unknown", "trs_", "trs_nothing", "myvsts2|Spiral2", "myvsts2|",
                         "custom1", "custom3", "custom4", "custgen_wave", "faustx_", "midif_", "texteff_"}) {
    EXPECT_EQ(Make(id), nullptr) << id;
  }
  // An element without "n" gets an empty one and matches nothing.
  XML3::XMLElement bare;
  EXPECT_EQ(CreateEffectById(nullptr, nullptr, 48000, bare, false, {}, nullptr, nullptr, 0), nullptr);
  ASSERT_NE(bare.GetVariable("n"), nullptr);
  EXPECT_EQ(bare.GetVariable("n")->GetValue(), "");
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(EffectFactoryTest, CustomSlotsAndGeneratedShadersAreReadAsTheFirstSlot) {
  const std::pair<const char*, const char*> cases[] = {
      {"custom4", "custom1"}, {"custgen_wave", "custom1"}, {"CUSTGEN_Wave", "custom1"},
      {"CustGen_", "custom1"}, {"custom3", "custom3"},     {"custom2", "custom2"},
      {"custgen", "custgen"},  {"xcustgen_a", "xcustgen_a"}, {"custom44", "custom44"},
  };
  for (const auto& [id, read] : cases) EXPECT_EQ(RewriteEffectId(id), read) << id;
}

TEST_F(EffectFactoryTest, MidiFiltersCurveAndTextEffects) {
  const RowCase cases[] = {
      {"midif_transpose", "MIDIF_TRANSPOSE", "", A}, {"midif_humanize", "MIDIF_HUMANIZE", "", A},
      {"midif_ritaccel", "MIDIF_RA", "", A},         {"curvef_math", "CURVEF_MATH", "", A},
      {"texteff_appear", "m1", "", V},               {"texteff_trs", "m2", "", V},
      {"texteff_eff", "m3", "", V},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.id);
    auto effect = Make(c.id);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(EffectClassName(*effect), c.className);
    EXPECT_EQ(EffectBaseKindOf(*effect), c.kind);
  }
  EXPECT_NE(std::dynamic_pointer_cast<MIDIF_RA>(Make("midif_ritaccel")), nullptr);
}

TEST_F(EffectFactoryTest, TargetPartsAreKeptWithoutKeepingThePartsAlive) {
  auto part = std::make_shared<PART>();
  XML3::XMLElement element;
  element.FindVariable("n", true)->SetValueString("envelope");
  auto effect = CreateEffectById(nullptr, nullptr, 48000, element, false, {part}, nullptr, nullptr, 0);
  auto* record = dynamic_cast<StandInRecord*>(effect.get());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->madeForParts.size(), 1u);
  EXPECT_EQ(record->madeForParts[0].lock(), part);
  EXPECT_EQ(part.use_count(), 1);
}

// Saved settings: an element with base members, the class's own settings and foreign children,
// read by the factory, saved, made again from that and saved again: the same text both times.
TEST_F(EffectFactoryTest, SavedSettingsRoundTripByteForByte) {
  struct Case {
    const char* id;
    const char* element;
  };
  const Case cases[] = {
      {"echo", R"(<e n="echo" opacity="0.500000" bypass="1" d="250" fb="0.4"><p><v n="Delay" t="1" v="250"/></p>)"
               R"(<foreign a="1"><deep/></foreign></e>)"},
      {"sepia", R"(<e n="sepia" strength="0.7" pspeed="2.000000"><p><v n="Strength" t="1" v="0.7"/></p></e>)"},
      {"trs_zoom", R"(<e n="trs_zoom" smp="96000" zoom="3"><p/></e>)"},
      {"envelope", R"(<e n="envelope" wrec="1"><points><pt x="0" y="1"/><pt x="5" y="0"/></points></e>)"},
      {"c_displace", R"(<e n="c_displace"><p><v n="Scale" t="1" v="12.500000"/><v n="X Channel" t="2" v="1"/>)"
                     R"(</p><extra/></e>)"},
      {"myvsts2|Density", R"(<e n="myvsts2|Density" bstate="AQIDBA=="/>)"},
      {"compressor", R"(<e n="compressor" adj="2" ratio="4"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    XML3::XMLElement source(c.element);
    auto first = Load(source);
    ASSERT_NE(first, nullptr);
    const std::string saved = Saved(*first);
    XML3::XMLElement again(saved.c_str());
    auto second = Load(again);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Saved(*second), saved);
    EXPECT_EQ(EffectClassName(*second), EffectClassName(*first));
    EXPECT_TRUE(IsEqualGUID(first->clsid, second->clsid));
  }
}

TEST_F(EffectFactoryTest, SavedSettingsKeepTheClassSettingsAndTheBaseMembers) {
  XML3::XMLElement source(R"(<e n="echo" opacity="0.500000" d="250"><foreign a="1"/></e>)");
  auto effect = Load(source);
  ASSERT_NE(effect, nullptr);
  EXPECT_FLOAT_EQ(effect->opacity, 0.5f);
  XML3::XMLElement saved;
  effect->SaveXml(saved);
  EXPECT_EQ(saved.GetVariable("n")->GetValue(), "echo");
  ASSERT_NE(saved.GetVariable("d"), nullptr);
  EXPECT_EQ(saved.GetVariable("d")->GetValue(), "250");
  EXPECT_NE(saved.FindElement("foreign"), nullptr);

  // A clone keeps the kind and the settings.
  auto clone = effect->Clone();
  EXPECT_EQ(EffectClassName(*clone), "ECHO");
  EXPECT_EQ(Saved(*clone), Saved(*effect));

  // The plug-in state goes to the instance's host and comes back.
  XML3::XMLElement plugin(R"(<e n="myvsts2|srsly" bstate="AQIDBA=="/>)");
  auto vst = std::dynamic_pointer_cast<VSTEFF>(Load(plugin));
  ASSERT_NE(vst, nullptr);
  ASSERT_NE(vst->instance, nullptr);
  std::vector<uint8_t> state;
  ASSERT_EQ(vst->instance->host->GetState(state), S_OK);
  EXPECT_EQ(state, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(EffectFactoryTest, StandInsPassAudioThroughUnchanged) {
  for (const char* id : {"echo", "compressor", "myvsts2|wider", "sepia", "trs_zoom"}) {
    SCOPED_TRACE(id);
    auto effect = Make(id);
    ASSERT_NE(effect, nullptr);
    std::vector<float> left{0.5f, -0.25f, 1.0f}, right{0.0f, 0.125f, -1.0f};
    const auto leftBefore = left, rightBefore = right;
    std::vector<ChannelBuffer> channels{{left.data(), left.size() * sizeof(float), 0},
                                        {right.data(), right.size() * sizeof(float), 0}};
    std::vector<ChannelSource> sources(2);
    effect->ProcessBlock(48000, channels, sources, {}, 0);
    EXPECT_EQ(left, leftBefore);
    EXPECT_EQ(right, rightBefore);
  }
}

TEST_F(EffectFactoryTest, HostileSettingsGiveDefaultsAndNoCrash) {
  const char* cases[] = {
      R"(<e n="c_displace" opacity="abc" clsid="{not-a-guid}" bypass="x" reuse="-5"><p><v n="Scale" t="1" v="big"/>)"
      R"(<v n="X Channel" t="7" v="one"/><v n="Y Channel"/><v/></p><cmp rf="z"/><genericeff_range f="q" l="-"/></e>)",
      R"(<e n="myvsts2|wider" bstate="***not base64***" ghost="{0}"><x><y><z/></y></x></e>)",
      R"(<e n="trs_line" smp="lots" le="?"><bie blend_mode="x"/></e>)",
      R"(<e n="tint" pspeed="fast"><rectmap><m s="x" r1="y"/></rectmap></e>)",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    XML3::XMLElement source(text);
    auto effect = Load(source);
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(effect->opacity, 1.0f);
    EXPECT_FALSE(IsEqualGUID(effect->clsid, GUID{}));
    XML3::XMLElement saved;
    effect->SaveXml(saved);
    // A base member's unreadable value is not kept beside the base's default.
    EXPECT_EQ(saved.GetVariable("opacity"), nullptr);
  }
  XML3::XMLElement displace(cases[0]);
  auto effect = Load(displace);
  ASSERT_EQ(effect->parameters.size(), 3u);
  std::any scale;
  ASSERT_GE(effect->parameters[0].get(&effect->parameters[0], effect.get(), scale), 0);
  EXPECT_FLOAT_EQ(std::any_cast<float>(scale), 0.0f);

  auto vst = std::dynamic_pointer_cast<VSTEFF>(Load(*std::make_shared<XML3::XMLElement>(cases[1])));
  ASSERT_NE(vst, nullptr);
  std::vector<uint8_t> state{9};
  vst->instance->host->GetState(state);
  EXPECT_TRUE(state.empty());
}

TEST_F(EffectFactoryTest, StartingValuesBecomeTheParameterDefaults) {
  auto effect = Make("c_displace");
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->parameters.size(), 3u);
  EXPECT_EQ(effect->parameters[0].name, GetLocalizedString(88));
  EXPECT_EQ(effect->parameters[1].name, GetLocalizedString(2511));
  EXPECT_DOUBLE_EQ(effect->parameters[0].defaultValue, 0.0);
  EXPECT_DOUBLE_EQ(effect->parameters[1].defaultValue, 3.0);
  EXPECT_DOUBLE_EQ(effect->parameters[2].defaultValue, 3.0);
}

TEST_F(EffectFactoryTest, EditModesAndSettings) {
  struct Case {
    const char* id;
    bool loadSettings;
    int32_t editMode;
    bool made;
  };
  const Case cases[] = {
      {"echo", false, 0, true},       // no editor asked for
      {"echo", false, 1, false},      // the edit dialog: an effect without one declines
      {"sepia", false, 2, false},     // no own editor window: the edit dialog, declined
      {"echo", true, 1, true},        // loading never shows an editor
      {"normalize", false, 1, true},  // never an editor
      {"normalize", true, 0, false},  // only for fresh effects
  };
  AppMessageBoxScript messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " mode " + std::to_string(c.editMode));
    XML3::XMLElement element;
    element.FindVariable("n", true)->SetValueString(c.id);
    auto effect = CreateEffectById(nullptr, nullptr, 48000, element, c.loadSettings, {}, std::make_shared<TRACK>(),
                                   nullptr, c.editMode);
    EXPECT_EQ(effect != nullptr, c.made);
  }
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(EffectFactoryTest, DuckingWithoutTrackOrWhileLoading) {
  AppMessageBoxScript messages;
  EXPECT_EQ(Make("duck", nullptr), nullptr);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0], GetLocalizedString(2820));

  XML3::XMLElement element(R"(<e n="duck"/>)");
  EXPECT_EQ(Load(element), nullptr);
  // A project without tracks offers nothing to choose.
  AE project;
  EXPECT_EQ(CreateEffectById(&project, nullptr, 48000, element, false, {}, std::make_shared<TRACK>(), nullptr, 0),
            nullptr);
  EXPECT_EQ(messages.Texts().size(), 1u);
}

TEST_F(EffectFactoryTest, FaustSourcesRunOnlyFromTheFaustFolderOrWhenPicked) {
  SetUpEffectDataFolders();
  const std::wstring faust = EffectDataFolders().faust;
  const std::wstring root = program.Path();
  struct Case {
    std::wstring path;
    bool allowed;
  };
  const Case cases[] = {
      {faust + L"\\synth.dsp", true},
      {faust + L"\\nested\\deeper\\synth.dsp", true},
      {root + L"\\GENERATORS\\Data\\FAUST\\synth.dsp", true},
      {faust + L"\\.\\synth.dsp", true},
      {faust + L"\\nested\\..\\synth.dsp", true},
      {faust + L"/nested/synth.dsp", true},
      {faust + L"\\..\\synth.dsp", false},
      {faust + L"\\..\\..\\..\\secret.dsp", false},
      {faust + L"\\nested\\..\\..\\faust2\\x.dsp", false},
      {faust + L"2\\synth.dsp", false},
      {faust + L"_evil\\synth.dsp", false},
      {faust, false},
      {faust + L"\\", false},
      {root + L"\\elsewhere.dsp", false},
      {L"\\\\?\\" + faust + L"\\synth.dsp", false},
      {L"\\\\.\\" + faust + L"\\synth.dsp", false},
      {faust + L"\\synth.dsp:stream", false},
      {L"synth.dsp", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FaustSourceAllowed(c.path), c.allowed) << Utf8FromWide(c.path);

  const std::wstring picked = root + L"\\mine\\picked.dsp";
  EXPECT_FALSE(FaustSourceAllowed(picked));
  AllowFaustSource(picked);
  EXPECT_TRUE(FaustSourceAllowed(picked));
  EXPECT_TRUE(FaustSourceAllowed(root + L"\\MINE\\x\\..\\Picked.DSP"));
  EXPECT_FALSE(FaustSourceAllowed(root + L"\\mine\\other.dsp"));

  // Either way the Faust compiler is not in this system: the result is empty, without a message.
  AppMessageBoxScript messages;
  EXPECT_EQ(Make("faustx_" + Utf8FromWide(faust + L"\\synth.dsp")), nullptr);
  EXPECT_EQ(Make("FAUSTX_" + Utf8FromWide(faust + L"\\..\\..\\x.dsp")), nullptr);
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(EffectFactoryTest, ShaderFilesOfTheDataFolders) {
  program.Write(L"generators\\data\\generators\\Wave.HLSL", "float4 main() : SV_Target { return 0; }");
  program.Write(L"generators\\data\\generators\\noise.glsl", "void main() {}");
  program.Write(L"generators\\data\\generators\\e.xml", R"(<r><s xmln="wave" o6="1"/></r>)");
  program.Write(L"generators\\data\\miditexture\\notes.cso", "DXBC");

  auto wave = std::dynamic_pointer_cast<TransitionFromEffect>(Make("trs_wave"));
  ASSERT_NE(wave, nullptr);
  auto cross = std::dynamic_pointer_cast<VE_CROSS<23>>(wave->effect);
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->code, L"*wave");

  auto notes = Make("trs_notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(EffectClassName(*notes), "VE_NEWEFFECT");
  EXPECT_EQ(EffectVariant(*notes), "MIDI texture");

  for (const char* id : {"trs_Wave", "trs_noise", "trs_wave.hlsl", "trs_e"}) EXPECT_EQ(Make(id), nullptr) << id;
  EXPECT_EQ(EffectDataFolders().generators, program.Path() + L"\\generators\\data\\generators");
}

}  // namespace
