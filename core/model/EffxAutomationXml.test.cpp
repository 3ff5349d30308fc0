// Parameter values of every kind in the effect's element, through text and back; what saving
// leaves out; the frequency mask and the bar settings; and saved settings that are damaged or
// hostile.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imagefx/BRUSH.h"
#include "model/EFFX.h"
#include "xml3/XML3.h"

namespace {

using Choice = EFFXAUTOMATION::Choice;
using Color = EFFXAUTOMATION::Color;

constexpr GUID kGuid = {0x5A5A0001, 0x2B2B, 0x3C3C, {0x4D, 0x4D, 0x5E, 0x5E, 0x6F, 0x6F, 0x70, 0x70}};

// Throws std::bad_any_cast unless `v` holds the type of `kind`, as the setters of real effects do.
void CheckType(int32_t kind, const std::any& v) {
  switch (kind) {
    case 0: case 5: case 16: case 19: case 21: (void)std::any_cast<int64_t>(v); break;
    case 1: case 6: case 26: (void)std::any_cast<float>(v); break;
    case 2: (void)std::any_cast<Choice>(v); break;
    case 3: case 4: case 25: case 43: case 44: (void)std::any_cast<Color>(v); break;
    case 7: case 9: (void)std::any_cast<std::wstring>(v); break;
    case 12: (void)std::any_cast<std::vector<float>>(v); break;
    case 31: (void)std::any_cast<BRUSH*>(v); break;
    case 39: (void)std::any_cast<D2D1_RECT_F>(v); break;
    default: break;
  }
}

// An effect whose parameters keep their values by name (and owner key) in a map. A brush
// parameter stands for the effect's own brush: the getter answers its address, the setter copies.
class ValuesEffect : public EFFX {
 public:
  std::map<std::wstring, std::any> values;
  BRUSH brush;
  int setCalls = 0;

  static ValuesEffect& Of(EFFX* e) { return *static_cast<ValuesEffect*>(e); }
  static std::wstring Key(const EFFXAUTOMATION* p) { return p->name + L"#" + std::to_wstring(p->paramIndex); }

  EFFXAUTOMATION& Add(const wchar_t* name, int32_t kind, std::any value, uint64_t owner = 0, int32_t id = 0) {
    EFFXAUTOMATION p;
    p.name = name;
    p.type = kind;
    p.paramIndex = owner;
    p.commonCode = id;
    p.get = [](EFFXAUTOMATION* d, EFFX* e, std::any& out) -> int32_t {
      if (d->type == 31) {
        out = &Of(e).brush;
        return 0;
      }
      out = Of(e).values[Key(d)];
      return 0;
    };
    p.set = [](EFFXAUTOMATION* d, EFFX* e, std::any v) -> int32_t {
      CheckType(d->type, v);
      ++Of(e).setCalls;
      if (d->type == 31) {
        Of(e).brush = *std::any_cast<BRUSH*>(v);
        return 0;
      }
      Of(e).values[Key(d)] = std::move(v);
      return 0;
    };
    values[Key(&p)] = std::move(value);
    parameters.push_back(std::move(p));
    return parameters.back();
  }

  template <typename T>
  T Get(const wchar_t* name, uint64_t owner = 0) {
    return std::any_cast<T>(values.at(std::wstring(name) + L"#" + std::to_wstring(owner)));
  }
};

// One effect with a parameter of each kind that carries a value, at values other than the
// defaults, or the same parameters at their starting values (`fresh`).
void AddEveryKind(ValuesEffect& e, bool fresh) {
  e.Add(L"Count", 0, int64_t{fresh ? 0 : -5000000000ll});
  e.Add(L"Steps", 5, int64_t{fresh ? 0 : 12});
  e.Add(L"Frames", 16, int64_t{fresh ? 0 : 7});
  e.Add(L"Ticks", 19, int64_t{fresh ? 0 : 1});
  e.Add(L"Gain", 1, fresh ? 0.0f : 0.75f);
  e.Add(L"Depth", 6, fresh ? 0.0f : -2.5f);
  e.Add(L"Rate", 26, fresh ? 0.0f : 100.125f);
  e.Add(L"Shape", 2, Choice({L"Sine", L"Square", L"Saw"}, fresh ? 0 : 2));
  e.Add(L"Label", 7, std::wstring(fresh ? L"" : L"Stra\u00dfe <\"&>"));
  e.Add(L"Font", 9, std::wstring(fresh ? L"" : L"Serif"));
  e.Add(L"Curve", 12, fresh ? std::vector<float>{} : std::vector<float>{0.5f, -1.0f, 3.25f});
  e.Add(L"Tint", 3, fresh ? Color{} : Color{0.25f, 0.5f, 0.75f, 1.0f});
  e.Add(L"Glow", 4, fresh ? Color{} : Color{1.0f, 0.5f, 0.0f, 0.25f});
  e.Add(L"Shadow", 25, fresh ? Color{} : Color{0.1f, 0.2f, 0.3f, 0.4f});
  e.Add(L"Edge", 43, fresh ? Color{} : Color{0.0f, 1.0f, 0.0f, 1.0f});
  e.Add(L"Rim", 44, fresh ? Color{} : Color{0.5f, 0.5f, 0.5f, 0.5f});
  e.Add(L"Area", 39, fresh ? D2D1_RECT_F{} : D2D1_RECT_F{0.125f, 0.25f, 0.875f, 1.0f});
  e.Add(L"Fill", 31, std::any());
  e.Add(L"Pan", 0, int64_t{fresh ? 0 : 3}, 1);
  e.Add(L"Pan", 0, int64_t{fresh ? 0 : 4}, 2);
  if (!fresh) {
    e.brush.color = {0.2f, 0.4f, 0.6f, 0.8f};
    e.brush.type = 1;
    e.parameters[0].guid = kGuid;
    e.parameters[4].animation = 2;
  }
}

std::vector<std::string> SavedNames(const XML3::XMLElement& element) {
  std::vector<std::string> names;
  for (const auto& c : element.GetChildren()) {
    const auto n = c->GetVariable("n");
    names.push_back(n ? n->GetValue() : c->GetElementName());
  }
  return names;
}

// The values `e` saves, as compact text.
std::string Saved(EFFX& e) {
  XML3::XMLElement p("p");
  e.SaveAutomationXml(p);
  XML3::XMLSerialization compact;
  compact.compact = true;
  return p.ToString(&compact);
}

}  // namespace

TEST(EffxAutomationXml, EveryKindGoesThroughTextAndBack) {
  ValuesEffect source;
  AddEveryKind(source, false);
  const std::string text = Saved(source);

  ValuesEffect target;
  AddEveryKind(target, true);
  XML3::XMLElement parsed(text.c_str());
  EXPECT_EQ(target.LoadAutomationXml(parsed), 0);

  EXPECT_EQ(target.Get<int64_t>(L"Count"), -5000000000ll);
  EXPECT_EQ(target.Get<int64_t>(L"Steps"), 12);
  EXPECT_EQ(target.Get<int64_t>(L"Frames"), 7);
  EXPECT_EQ(target.Get<int64_t>(L"Ticks"), 1);
  EXPECT_FLOAT_EQ(target.Get<float>(L"Gain"), 0.75f);
  EXPECT_FLOAT_EQ(target.Get<float>(L"Depth"), -2.5f);
  EXPECT_FLOAT_EQ(target.Get<float>(L"Rate"), 100.125f);
  const Choice shape = target.Get<Choice>(L"Shape");
  EXPECT_TRUE(std::get<0>(shape).empty());  // a choice is set by its index alone
  EXPECT_EQ(std::get<1>(shape), 2);
  EXPECT_EQ(target.Get<std::wstring>(L"Label"), L"Stra\u00dfe <\"&>");
  EXPECT_EQ(target.Get<std::wstring>(L"Font"), L"Serif");
  EXPECT_EQ(target.Get<std::vector<float>>(L"Curve"), (std::vector<float>{0.5f, -1.0f, 3.25f}));
  const std::pair<const wchar_t*, Color> colors[] = {{L"Tint", {0.25f, 0.5f, 0.75f, 1.0f}},
                                                     {L"Glow", {1.0f, 0.5f, 0.0f, 0.25f}},
                                                     {L"Shadow", {0.1f, 0.2f, 0.3f, 0.4f}},
                                                     {L"Edge", {0.0f, 1.0f, 0.0f, 1.0f}},
                                                     {L"Rim", {0.5f, 0.5f, 0.5f, 0.5f}}};
  for (const auto& [name, color] : colors) {
    const Color c = target.Get<Color>(name);
    EXPECT_FLOAT_EQ(c.r, color.r) << name;
    EXPECT_FLOAT_EQ(c.g, color.g) << name;
    EXPECT_FLOAT_EQ(c.b, color.b) << name;
    EXPECT_FLOAT_EQ(c.a, color.a) << name;
  }
  const D2D1_RECT_F area = target.Get<D2D1_RECT_F>(L"Area");
  EXPECT_FLOAT_EQ(area.left, 0.125f);
  EXPECT_FLOAT_EQ(area.top, 0.25f);
  EXPECT_FLOAT_EQ(area.right, 0.875f);
  EXPECT_FLOAT_EQ(area.bottom, 1.0f);
  EXPECT_FLOAT_EQ(target.brush.color.b, 0.6f);
  EXPECT_EQ(target.brush.type, 1);
  EXPECT_EQ(target.Get<int64_t>(L"Pan", 1), 3);
  EXPECT_EQ(target.Get<int64_t>(L"Pan", 2), 4);
  EXPECT_TRUE(IsEqualGUID(target.parameters[0].guid, kGuid));
  EXPECT_EQ(target.parameters[4].animation, 2);

  // Saved again, the restored effect writes the same text.
  EXPECT_EQ(Saved(target), text);
}

TEST(EffxAutomationXml, OneRecordInItsOrder) {
  ValuesEffect e;
  EFFXAUTOMATION& gain = e.Add(L"Gain", 1, 0.5f, 7);
  gain.guid = kGuid;
  gain.animation = 1;
  gain.barFlag = 1;
  gain.minimum = -1.0;
  gain.maximum = 2.0;
  e.Add(L"Tint", 3, Color{1.0f, 0.0f, 0.5f, 1.0f});
  e.Add(L"Curve", 12, std::vector<float>{1.0f});
  EXPECT_EQ(Saved(e),
            "<p>"
            "<v guid=\"{5A5A0001-2B2B-3C3C-4D4D-5E5E6F6F7070}\" n=\"Gain\" t=\"1\" par=\"7\" ani=\"1\" v=\"0.500000\" "
            "bar=\"1\" barty=\"1\" baran=\"1\" barf=\"-1.000000\" bart=\"2.000000\"/>"
            "<v n=\"Tint\" t=\"3\"><c r=\"1.000000\" g=\"0.000000\" b=\"0.500000\" a=\"1.000000\"/></v>"
            "<v n=\"Curve\" t=\"12\" v=\"1.000000\"/>"
            "</p>");
}

TEST(EffxAutomationXml, ParametersAtTheirDefaultAreLeftOut) {
  struct Case {
    const char* label;
    const wchar_t* name;
    int32_t kind;
    int32_t id;
    std::any value;
    bool bypassed;
    bool written;
  };
  const Case cases[] = {
      {"Active while on", L"Active", 0, 11, int64_t{1}, false, false},
      {"Active while bypassed", L"Active", 0, 11, int64_t{0}, true, true},
      {"Source at 1", L"Source", 1, 2, 1.0f, false, false},
      {"Source within 0.001 of 1", L"Source", 1, 2, 0.9995f, false, false},
      {"Source at 0.5", L"Source", 1, 2, 0.5f, false, true},
      {"Target at 1", L"Target", 1, 3, 1.0f, false, false},
      {"Target at 0.998", L"Target", 1, 3, 0.998f, false, true},
      {"Blend without a mode", L"Blend", 2, 1, Choice({L"None", L"Multiply"}, 0), false, false},
      {"Blend with a mode", L"Blend", 2, 1, Choice({L"None", L"Multiply"}, 1), false, true},
      {"Mask always", L"Mask", 21, 21, int64_t{5}, false, false},
      {"an id with another name", L"Opacity", 1, 2, 1.0f, false, true},
      {"a common name with id 0", L"Source", 1, 0, 1.0f, false, true},
      {"a state menu", L"State", 41, 39, int64_t{0}, false, false},
      {"no value", L"Gain", 1, 0, std::any(), false, false},
  };
  for (const auto& c : cases) {
    ValuesEffect e;
    e.bypass = c.bypassed ? 1 : 0;
    e.Add(c.name, c.kind, c.value, 0, c.id);
    XML3::XMLElement p("p");
    e.SaveAutomationXml(p);
    EXPECT_EQ(p.GetChildrenNum(), c.written ? 1u : 0u) << c.label;
  }
  // A getter that fails writes nothing.
  ValuesEffect failing;
  failing.Add(L"Gain", 1, 0.5f).get = [](EFFXAUTOMATION*, EFFX*, std::any& out) -> int32_t {
    out = 0.5f;
    return E_FAIL;
  };
  EXPECT_EQ(Saved(failing), "<p />");
}

TEST(EffxAutomationXml, CommonParametersOfAnEffectAreNotWrittenAtTheirStart) {
  auto e = std::make_shared<ValuesEffect>();
  e->BuildCommonParameterList(e);
  ASSERT_FALSE(e->parameters.empty());
  EXPECT_EQ(Saved(*e), "<p />");
}

TEST(EffxAutomationXml, FrequencyMaskTravelsWithTheValues) {
  ValuesEffect source;
  auto mask = std::make_shared<COMP>();
  mask->dry = 0.25f;
  mask->declip = 1;
  source.frequencyMask = mask;
  source.Add(L"Gain", 1, 0.5f);
  XML3::XMLElement p("p");
  source.SaveAutomationXml(p);
  EXPECT_EQ(SavedNames(p), (std::vector<std::string>{"freqmask", "Gain"}));
  EXPECT_EQ(p.GetVariable("dry")->GetValue(), "0.250000");
  EXPECT_EQ(p.GetVariable("declip")->GetValue(), "1");

  ValuesEffect target;
  target.LoadAutomationXml(p);
  const auto loaded = target.frequencyMask.load();
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(loaded->dry, 0.25f);
  EXPECT_EQ(loaded->declip, 1);

  // Without a "freqmask" child the mask stays; a mask without dry level or declip writes neither.
  XML3::XMLElement none("<p dry=\"0.9\"/>");
  target.LoadAutomationXml(none);
  EXPECT_EQ(target.frequencyMask.load(), loaded);
  target.frequencyMask = std::make_shared<COMP>();
  EXPECT_EQ(Saved(target), "<p><freqmask /></p>");
}

TEST(EffxAutomationXml, BarSettings) {
  struct Case {
    const char* label;
    const char* xml;
    std::function<void(ValuesEffect&)> check;
  };
  const Case cases[] = {
      {"a kind change comes before the value, which is then read as that kind",
       R"(<p><v n="Level" t="0" v="0.75" bar="1" barty="1" baran="2" barf="-3" bart="4.5"/></p>)",
       [](ValuesEffect& e) {
         const EFFXAUTOMATION& p = e.parameters[0];
         EXPECT_EQ(p.barFlag, 1);
         EXPECT_EQ(p.type, 1);
         EXPECT_EQ(p.animation, 2);
         EXPECT_EQ(p.minimum, -3.0);
         EXPECT_EQ(p.maximum, 4.5);
         EXPECT_FLOAT_EQ(e.Get<float>(L"Level"), 0.75f);
       }},
      {"without bar the flag is cleared and the rest kept", R"(<p><v n="Level" v="9" barty="1"/></p>)",
       [](ValuesEffect& e) {
         EXPECT_EQ(e.parameters[0].barFlag, 0);
         EXPECT_EQ(e.parameters[0].type, 0);
         EXPECT_EQ(e.Get<int64_t>(L"Level"), 9);
       }},
      {"bar attributes that do not scan keep the parameter's own", R"(<p><v n="Level" v="2" bar="1" barty="x" barf="y"/></p>)",
       [](ValuesEffect& e) {
         EXPECT_EQ(e.parameters[0].barFlag, 1);
         EXPECT_EQ(e.parameters[0].type, 0);
         EXPECT_EQ(e.parameters[0].minimum, -10.0);
         EXPECT_EQ(e.Get<int64_t>(L"Level"), 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ValuesEffect e;
    e.Add(L"Level", 0, int64_t{1}).barFlag = 1;
    e.parameters[0].minimum = -10.0;
    XML3::XMLElement element(c.xml);
    e.LoadAutomationXml(element);
    c.check(e);
  }
}

TEST(EffxAutomationXml, DamagedOrHostileSettingsGiveDefaults) {
  struct Case {
    const char* label;
    const char* xml;
    std::function<void(ValuesEffect&)> check;
  };
  const Case cases[] = {
      {"numbers that do not scan read as 0",
       R"(<p><v n="Level" v="twelve"/><v n="Gain" v="--"/><v n="Shape" v="x"/></p>)",
       [](ValuesEffect& e) {
         EXPECT_EQ(e.Get<int64_t>(L"Level"), 0);
         EXPECT_FLOAT_EQ(e.Get<float>(L"Gain"), 0.0f);
         EXPECT_EQ(std::get<1>(e.Get<Choice>(L"Shape")), 1);  // the default index
       }},
      {"not-a-number and infinity read as 0", R"(<p><v n="Gain" v="nan"/><v n="Curve" v="inf,2,,x"/></p>)",
       [](ValuesEffect& e) {
         EXPECT_FLOAT_EQ(e.Get<float>(L"Gain"), 0.0f);
         EXPECT_EQ(e.Get<std::vector<float>>(L"Curve"), (std::vector<float>{0.0f, 2.0f, 0.0f, 0.0f}));
       }},
      {"a bad GUID gives the null GUID", R"(<p><v n="Level" guid="{not-a-guid}" v="1"/></p>)",
       [](ValuesEffect& e) { EXPECT_TRUE(IsEqualGUID(e.parameters[0].guid, GUID{})); }},
      {"a colour without r is all zero", R"(<p><v n="Tint"><c g="1" b="1" a="1"/></v></p>)",
       [](ValuesEffect& e) {
         const Color c = e.Get<Color>(L"Tint");
         EXPECT_EQ(c.g, 0.0f);
         EXPECT_EQ(c.a, 0.0f);
       }},
      {"children of any name reach the parameter of their n; others find none",
       R"(<p><x n="Level" v="5"/><v n="Nothing" v="1"/><v n="Level"><v n="Gain" v="3"/></v></p>)",
       [](ValuesEffect& e) {
         EXPECT_EQ(e.Get<int64_t>(L"Level"), 0);  // the last child, without "v", set it to 0
         EXPECT_FLOAT_EQ(e.Get<float>(L"Gain"), 0.25f);  // nested children are not read
         EXPECT_EQ(e.setCalls, 2);
       }},
      {"an owner key that does not scan is 0", R"(<p><v n="Pan" par="left" v="6"/></p>)",
       [](ValuesEffect& e) { EXPECT_EQ(e.Get<int64_t>(L"Pan"), 6); }},
      {"a saved kind the setter does not take leaves the value",
       R"(<p><v n="Strict" v="7" bar="1" barty="7"/><v n="Gain" v="0.5"/></p>)",
       [](ValuesEffect& e) {
         EXPECT_EQ(e.Get<int64_t>(L"Strict"), 4);
         EXPECT_FLOAT_EQ(e.Get<float>(L"Gain"), 0.5f);  // the load went on
       }},
      {"a state parameter takes nothing", R"(<p><v n="State" v="1"/></p>)",
       [](ValuesEffect& e) { EXPECT_EQ(e.setCalls, 0); }},
      {"a missing n matches an empty name", R"(<p><v v="8"/></p>)",
       [](ValuesEffect& e) { EXPECT_EQ(e.Get<int64_t>(L""), 8); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ValuesEffect e;
    e.Add(L"Level", 0, int64_t{4});
    e.Add(L"Gain", 1, 0.25f);
    e.Add(L"Shape", 2, Choice({L"A", L"B"}, 0)).defaultValue = 1.0;
    e.Add(L"Curve", 12, std::vector<float>{});
    e.Add(L"Tint", 3, Color{1, 1, 1, 1});
    e.Add(L"Pan", 0, int64_t{0});
    e.Add(L"State", 41, std::any(), 0, 39);
    e.Add(L"", 0, int64_t{0});
    // A setter that takes only the type of the kind it was made with, as real effects do.
    e.Add(L"Strict", 0, int64_t{4}).set = [](EFFXAUTOMATION* d, EFFX* x, std::any v) -> int32_t {
      ValuesEffect::Of(x).values[ValuesEffect::Key(d)] = std::any_cast<int64_t>(v);
      return 0;
    };
    e.parameters[0].guid = kGuid;
    XML3::XMLElement element(c.xml);
    EXPECT_EQ(e.LoadAutomationXml(element), 0);
    c.check(e);
  }
}
