// Parameter values in XML: an effect kind with parameters of each value type saves them through
// its descriptors and reads them back through their setters.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "model/EFFX.h"
#include "xml3/XML3.h"

namespace {

constexpr GUID kParameterGuid = {0x0A0B0C0D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

using Choice = std::tuple<std::vector<std::wstring>, int32_t>;

// An effect with one parameter of each value type that the XML carries, plus the common
// "Active" switch and a parameter without a getter.
class AutomatedEffect : public EFFX {
 public:
  int64_t level = 0;
  float gain = 0.0f;
  int32_t shape = 0;
  std::wstring label;
  int64_t left = 0;
  int64_t right = 0;
  int rebuilds = 0;

  static AutomatedEffect& Of(EFFX* e) { return *static_cast<AutomatedEffect*>(e); }

  bool BuildParameterList() override {
    EFFX::BuildParameterList();
    Add(L"Level", 0, 0, [](EFFX* e, std::any& out) { out = Of(e).level; },
        [](EFFX* e, const std::any& v) { Of(e).level = std::any_cast<int64_t>(v); });
    Add(L"Gain", 1, 0, [](EFFX* e, std::any& out) { out = Of(e).gain; },
        [](EFFX* e, const std::any& v) { Of(e).gain = std::any_cast<float>(v); });
    Add(L"Shape", 2, 0, [](EFFX* e, std::any& out) { out = Choice({L"Sine", L"Square"}, Of(e).shape); },
        [](EFFX* e, const std::any& v) { Of(e).shape = std::get<1>(std::any_cast<Choice>(v)); });
    parameters.back().defaultValue = 1.0;
    Add(L"Label", 7, 0, [](EFFX* e, std::any& out) { out = Of(e).label; },
        [](EFFX* e, const std::any& v) { Of(e).label = std::any_cast<std::wstring>(v); });
    // Two parameters of one name, told apart by their index.
    Add(L"Pan", 0, 1, [](EFFX* e, std::any& out) { out = Of(e).left; },
        [](EFFX* e, const std::any& v) { Of(e).left = std::any_cast<int64_t>(v); });
    Add(L"Pan", 0, 2, [](EFFX* e, std::any& out) { out = Of(e).right; },
        [](EFFX* e, const std::any& v) { Of(e).right = std::any_cast<int64_t>(v); });
    Add(L"Active", 0, 0, [](EFFX* e, std::any& out) { out = int64_t{e->bypass ? 0 : 1}; },
        [](EFFX* e, const std::any& v) { e->bypass = std::any_cast<int64_t>(v) ? 0 : 1; });
    parameters.back().commonCode = 11;
    EFFXAUTOMATION unreadable;
    unreadable.name = L"Write only";
    parameters.push_back(unreadable);
    return true;
  }

 private:
  template <typename Get, typename Set>
  void Add(const wchar_t* name, int32_t type, uint64_t index, Get get, Set set) {
    EFFXAUTOMATION p;
    p.name = name;
    p.type = type;
    p.paramIndex = index;
    p.get = [get](EFFXAUTOMATION*, EFFX* e, std::any& out) {
      get(e, out);
      return 0;
    };
    p.set = [set](EFFXAUTOMATION*, EFFX* e, std::any v) {
      set(e, v);
      return 0;
    };
    parameters.push_back(p);
  }
};

std::vector<std::string> SavedNames(XML3::XMLElement& element) {
  std::vector<std::string> names;
  for (const auto& c : element.GetChildren()) names.push_back(c->GetVariable("n")->GetValue());
  return names;
}

}  // namespace

TEST(EffxAutomationXml, ValuesOfEveryTypeAreSavedAndRestored) {
  AutomatedEffect source;
  source.BuildParameterList();
  source.level = -5000000000ll;
  source.gain = 0.75f;
  source.shape = 1;
  source.label = L"Stra\u00dfe";
  source.left = 3;
  source.right = 4;
  source.parameters[0].guid = kParameterGuid;
  source.parameters[1].animation = 2;
  XML3::XMLElement p;
  EXPECT_EQ(source.SaveAutomationXml(p), 0);
  // "Active" is left out while the effect is on; the parameter without a getter too.
  EXPECT_EQ(SavedNames(p), (std::vector<std::string>{"Level", "Gain", "Shape", "Label", "Pan", "Pan"}));
  auto level = p.GetChildren()[0];
  EXPECT_EQ(level->GetElementName(), "v");
  EXPECT_EQ(level->GetVariable("t")->GetValue(), "0");
  EXPECT_EQ(level->GetVariable("v")->GetValue(), "-5000000000");
  EXPECT_EQ(level->GetVariable("guid")->GetValue(), "{0A0B0C0D-1111-2222-0102-030405060708}");
  EXPECT_FALSE(level->GetVariable("par"));
  EXPECT_FALSE(level->GetVariable("ani"));
  EXPECT_EQ(p.GetChildren()[5]->GetVariable("par")->GetValue(), "2");

  AutomatedEffect target;
  target.BuildParameterList();
  EXPECT_EQ(target.LoadAutomationXml(p), 0);
  EXPECT_EQ(target.level, -5000000000ll);
  EXPECT_FLOAT_EQ(target.gain, 0.75f);
  EXPECT_EQ(target.shape, 1);
  EXPECT_EQ(target.label, L"Stra\u00dfe");
  EXPECT_EQ(target.left, 3);
  EXPECT_EQ(target.right, 4);
  EXPECT_TRUE(IsEqualGUID(target.parameters[0].guid, kParameterGuid));
  EXPECT_EQ(target.parameters[1].animation, 2);
}

TEST(EffxAutomationXml, ActiveIsSavedWhileTheEffectIsSwitchedOff) {
  AutomatedEffect source;
  source.BuildParameterList();
  source.bypass = 1;
  XML3::XMLElement p;
  source.SaveAutomationXml(p);
  EXPECT_EQ(SavedNames(p).back(), "Active");

  AutomatedEffect target;
  target.BuildParameterList();
  target.LoadAutomationXml(p);
  EXPECT_EQ(target.bypass, 1);
}

TEST(EffxAutomationXml, ReadingRules) {
  struct Case {
    const char* label;
    const char* xml;
    std::function<void(AutomatedEffect&)> check;
  };
  const Case cases[] = {
      {"a choice without value takes the default index", R"(<p><v n="Shape" t="2"/></p>)",
       [](AutomatedEffect& e) { EXPECT_EQ(e.shape, 1); }},
      {"a number without value reads as 0", R"(<p><v n="Level" t="0"/></p>)",
       [](AutomatedEffect& e) { EXPECT_EQ(e.level, 0); }},
      {"names compare exactly", R"(<p><v n="level" t="0" v="8"/></p>)",
       [](AutomatedEffect& e) { EXPECT_EQ(e.level, 77); }},
      {"the index must match", R"(<p><v n="Pan" par="3" v="8"/><v n="Pan" par="2" v="9"/></p>)",
       [](AutomatedEffect& e) {
         EXPECT_EQ(e.left, 0);
         EXPECT_EQ(e.right, 9);
       }},
      {"the parameter's own type decides how the value is read", R"(<p><v n="Gain" t="0" v="0.5"/></p>)",
       [](AutomatedEffect& e) { EXPECT_FLOAT_EQ(e.gain, 0.5f); }},
      {"animation 1 and 2 are taken, others not", R"(<p><v n="Level" v="1" ani="1"/><v n="Gain" ani="3"/></p>)",
       [](AutomatedEffect& e) {
         EXPECT_EQ(e.parameters[0].animation, 1);
         EXPECT_EQ(e.parameters[1].animation, 0);
       }},
      {"a child without guid clears the parameter's guid", R"(<p><v n="Level" v="1"/></p>)",
       [](AutomatedEffect& e) { EXPECT_TRUE(IsEqualGUID(e.parameters[0].guid, GUID{})); }},
      {"a parameter without setter is left alone", R"(<p><v n="Write only" v="1"/></p>)",
       [](AutomatedEffect& e) { EXPECT_EQ(e.parameters.back().name, L"Write only"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AutomatedEffect e;
    e.BuildParameterList();
    e.level = 77;
    e.parameters[0].guid = kParameterGuid;
    XML3::XMLElement element(c.xml);
    e.LoadAutomationXml(element);
    c.check(e);
  }
}

TEST(EffxAutomationXml, SetterThatRebuildsTheListIsFollowedToTheNewList) {
  // Setting "Mode" rebuilds the list with a parameter more; the value is then set again through
  // the new list, and the loader never touches the descriptors it had before.
  class RebuildingEffect : public EFFX {
   public:
    int64_t mode = 0;
    int sets = 0;
    bool BuildParameterList() override {
      EFFX::BuildParameterList();
      for (int64_t i = 0; i <= mode; ++i) {
        EFFXAUTOMATION p;
        p.name = i == 0 ? L"Mode" : L"Extra";
        p.get = [](EFFXAUTOMATION*, EFFX* e, std::any& out) {
          out = static_cast<RebuildingEffect*>(e)->mode;
          return 0;
        };
        p.set = [](EFFXAUTOMATION*, EFFX* e, std::any v) {
          auto* self = static_cast<RebuildingEffect*>(e);
          ++self->sets;
          self->mode = std::any_cast<int64_t>(v);
          self->BuildParameterList();
          return 0;
        };
        parameters.push_back(p);
      }
      return true;
    }
  };
  RebuildingEffect e;
  e.BuildParameterList();
  XML3::XMLElement element(R"(<p><v n="Mode" t="0" v="2" ani="1"/></p>)");
  e.LoadAutomationXml(element);
  EXPECT_EQ(e.mode, 2);
  EXPECT_EQ(e.parameters.size(), 3u);
  EXPECT_EQ(e.sets, 2);  // the second pass found the list unchanged
  EXPECT_EQ(e.parameters[0].animation, 1);
}
