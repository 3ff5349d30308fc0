#include <d2d1.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <algorithm>
#include <any>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "clipfx/CommonParameterTestSupport.h"
#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/PART.h"
#include "shell/W.h"
#include "transitions/TRANSITION.h"
#include "xml3/XML3.h"

namespace {

using Choice = EFFXAUTOMATION::Choice;

class AfterEffectsTransition : public TRANSITION {
 public:
  bool IsAfterEffectsTransition() const override { return true; }
};

class OpenFxTransition : public TRANSITION {
 public:
  bool IsOpenFxTransition() const override { return true; }
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Common-parameter lists of transitions, built over a registered project.
class TransitionCommon : public CommonParameterFixture {
 protected:
  // A rectangle geometry for a transition's geometry mask.
  static Microsoft::WRL::ComPtr<ID2D1Geometry> Geometry() {
    Microsoft::WRL::ComPtr<ID2D1Factory> factory;
    EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, factory.GetAddressOf()), S_OK);
    Microsoft::WRL::ComPtr<ID2D1RectangleGeometry> rectangle;
    if (factory) {
      EXPECT_EQ(factory->CreateRectangleGeometry(D2D1::RectF(0, 0, 10, 10), rectangle.GetAddressOf()), S_OK);
    }
    return rectangle;
  }
  // A transition placed inside a new part on the given side.
  static std::shared_ptr<TRANSITION> Inside(const std::shared_ptr<PART>& part, int32_t side) {
    auto transition = std::make_shared<TRANSITION>();
    part->AddTransition(part, transition, side);
    transition->insidePart = 1;
    return transition;
  }
};

}  // namespace

TEST(TransitionBase, NewTransitionHasTheMemberDefaults) {
  const TRANSITION transition;
  EXPECT_EQ(transition.length, 48000u);
  EXPECT_EQ(transition.audioFade, 0);
  EXPECT_EQ(transition.movingType, 0);
  EXPECT_EQ(transition.afteff, 1);
  EXPECT_EQ(transition.level, 1.0f);
  EXPECT_EQ(transition.insidePart, 0);
  EXPECT_FALSE(transition.reversed);
  EXPECT_EQ(transition.atleft, 0);
  EXPECT_EQ(transition.blend.blendMode, -1);
  EXPECT_EQ(transition.blend.sourceOpacity, 1.0f);
  EXPECT_EQ(transition.blend.effectOpacity, 1.0f);
  EXPECT_FALSE(transition.IsAfterEffectsTransition());
  EXPECT_FALSE(transition.IsOpenFxTransition());
  EXPECT_EQ(transition.GetFamily(), EFFX::Family::Transition);
}

TEST(TransitionBase, CloneKeepsTheMembersAndSharesTheTransforms) {
  auto source = std::make_shared<TRANSITION>();
  auto transform = std::make_shared<EFFX>();
  source->blend.targetTransforms.push_back(transform);
  source->movingType = 4;
  source->afteff = 2;
  source->reversed = true;
  source->insidePart = 1;
  const auto copy = std::dynamic_pointer_cast<TRANSITION>(source->Clone());
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->blend.targetTransforms.size(), 1u);
  EXPECT_EQ(copy->blend.targetTransforms[0], transform);
  EXPECT_EQ(copy->movingType, 4);
  EXPECT_EQ(copy->afteff, 2);
  EXPECT_TRUE(copy->reversed);
  EXPECT_EQ(copy->insidePart, 1);
  EXPECT_EQ(copy->GetFamily(), EFFX::Family::Transition);
}

TEST(TransitionBase, DurationInMilliseconds) {
  struct Case {
    const char* label;
    uint64_t length;
    uint32_t rate;
    uint64_t ms;
  };
  const std::vector<Case> reads = {
      {"one second", 48000, 48000, 1000},
      {"one sample", 1, 48000, 0},
      {"rate 0 without a project", 24000, 0, 500},
      {"at 44100", 66150, 44100, 1500},
      {"longest length", UINT64_MAX, 1000, UINT64_MAX},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.label);
    TRANSITION transition;
    transition.length = c.length;
    EXPECT_EQ(transition.GetDurationMs(c.rate), c.ms);
  }

  struct Store {
    const char* label;
    int64_t ms;
    uint32_t rate;
    uint64_t length;
  };
  const std::vector<Store> stores = {
      {"one second", 1000, 48000, 48000},
      {"one millisecond at 44100", 1, 44100, 44},
      {"one and a half seconds at 44100", 1500, 44100, 66150},
      {"beyond the 32-bit product", 100000, 48000, 4800000},
      {"negative", -5, 48000, 0},
      {"beyond 32 bits", int64_t{1} << 40, 1000, 2147483647},
      {"rate 0 without a project", 250, 0, 12000},
  };
  for (const auto& c : stores) {
    SCOPED_TRACE(c.label);
    TRANSITION transition;
    EXPECT_EQ(transition.SetDurationMs(c.ms, c.rate), c.length);
    EXPECT_EQ(transition.length, c.length);
  }
}

TEST(TransitionBase, ExchangeBaseFormFillsAndReadsBack) {
  TRANSITION source;
  source.SetDurationMs(1500, 48000);
  source.movingType = 5;
  XML3::XMLElement form;
  source.ExchangeBaseForm(form, false);
  ASSERT_TRUE(form.FindElement("q"));
  EXPECT_EQ(form.FindElement("q")->GetVariable("a")->GetValue(), "1500");
  ASSERT_TRUE(form.FindElement("at"));
  EXPECT_EQ(form.FindElement("at")->GetVariable("a")->GetValue(), "5");
  const std::string names = form.FindElement("at")->GetVariable("i")->GetValue();
  EXPECT_EQ(names.rfind("Automatic,Linear,Smooth-Stop,Sine-In,", 0), 0u) << names;
  EXPECT_EQ(names.substr(names.size() - 13), ",Bounce-InOut");

  TRANSITION target;
  target.ExchangeBaseForm(form, true);
  EXPECT_EQ(target.length, 72000u);
  EXPECT_EQ(target.movingType, 5);
  EXPECT_EQ(form.GetChildrenNum(), 2u) << "filling again reuses the children";
  source.ExchangeBaseForm(form, false);
  EXPECT_EQ(form.GetChildrenNum(), 2u);
}

TEST(TransitionBase, ExchangeBaseFormReadsDefaultsForWhatIsMissingOrBad) {
  struct Case {
    const char* label;
    const char* form;
    uint64_t length;
    int32_t movingType;
  };
  const std::vector<Case> cases = {
      {"empty form", "<form/>", 48000, 0},
      {"no q", "<form><at a=\"3\"/></form>", 48000, 3},
      {"bad numbers", "<form><q a=\"soon\"/><at a=\"x\"/></form>", 48000, 0},
      {"q without a", "<form><q/></form>", 48000, 0},
      {"half a second", "<form><q a=\"500\"/></form>", 24000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    XML3::XMLElement form(c.form);
    TRANSITION transition;
    transition.length = 1;
    transition.movingType = 9;
    transition.ExchangeBaseForm(form, true);
    EXPECT_EQ(transition.length, c.length);
    EXPECT_EQ(transition.movingType, c.movingType);
  }
}

TEST(TransitionBase, ParameterAnimationIgnoresCase) {
  TRANSITION transition;
  EFFXAUTOMATION speed;
  speed.name = L"speed";
  speed.animation = 2;
  EFFXAUTOMATION second = speed;
  second.animation = 1;
  EFFXAUTOMATION angle;
  angle.name = L"Angle";
  angle.animation = 1;
  transition.parameters = {angle, speed, second};
  EXPECT_EQ(transition.GetParameterAnimation(L"SPEED"), 2);
  EXPECT_EQ(transition.GetParameterAnimation(L"speed"), 2);
  EXPECT_EQ(transition.GetParameterAnimation(L"angle"), 1);
  EXPECT_EQ(transition.GetParameterAnimation(L"spee"), 0);
  EXPECT_EQ(transition.GetParameterAnimation(L""), 0);
  EXPECT_EQ(transition.GetParameterAnimation(nullptr), 0);
}

TEST_F(TransitionCommon, ListsFollowThePlaceTheMaskAndTheFlags) {
  const std::vector<std::wstring> window = {L"Start", L"End", L"Timing", L"Intensity"};
  struct Case {
    const char* label;
    bool inside;
    bool geometry;
    bool simpleVideo;
    bool oldSystem;
    bool noCommon;
    std::vector<std::wstring> names;  // after "State"
  };
  const std::vector<Case> cases = {
      {"inside with a geometry mask",
       true,
       true,
       false,
       false,
       false,
       {L"Moving Type", L"Start", L"End", L"Timing", L"Intensity", L"Blend", L"Source", L"Target", L"Mask"}},
      {"inside without a geometry mask",
       true,
       false,
       false,
       false,
       false,
       {L"Moving Type", L"Start", L"End", L"Timing", L"Intensity", L"Blend"}},
      {"outside with a geometry mask",
       false,
       true,
       false,
       false,
       false,
       {L"Time", L"Moving Type", L"Blend", L"Source", L"Target", L"Mask"}},
      {"outside, simple video", false, true, true, false, false, {L"Time"}},
      {"inside, simple video", true, true, true, false, false, {L"Start", L"End", L"Timing", L"Intensity"}},
      {"outside, old system", false, true, false, true, false, {L"Time", L"Moving Type"}},
      {"no common parameters", false, true, false, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Flags(c.simpleVideo, c.oldSystem);
    auto part = std::make_shared<PART>();
    auto transition = c.inside ? Inside(part, 3) : std::make_shared<TRANSITION>();
    if (c.geometry) {
      transition->geometryMask.geometry = Geometry();
    }
    transition->noCommonParameters = c.noCommon ? 1 : 0;
    EXPECT_EQ(transition->BuildCommonParameterList(transition), S_OK);
    ASSERT_FALSE(transition->parameters.empty());
    EXPECT_EQ(transition->parameters[0].type, 41);
    EXPECT_EQ(NamesAfterState(*transition), c.names);
  }
}

TEST_F(TransitionCommon, PluginTransitionsOfferTheirStyleBeforeEverythingElse) {
  auto plugin = std::make_shared<AfterEffectsTransition>();
  plugin->noCommonParameters = 1;
  plugin->BuildCommonParameterList(plugin);
  ASSERT_EQ(plugin->parameters.size(), 2u);
  EFFXAUTOMATION& style = plugin->parameters[1];
  EXPECT_EQ(style.name, L"Transition Style");
  EXPECT_EQ(style.type, 2);
  EXPECT_EQ(style.commonCode, 12);
  EXPECT_EQ(style.description, L"After Effects Transition Style");
  std::any value;
  EXPECT_EQ(style.get(&style, plugin.get(), value), S_OK);
  EXPECT_EQ(std::any_cast<Choice>(value),
            Choice({L"Combine", L"After Effects only", L"Orbelle only"}, 1));
  EXPECT_EQ(style.set(&style, plugin.get(), Pick(2)), S_OK);
  EXPECT_EQ(plugin->afteff, 2);

  auto openFx = std::make_shared<OpenFxTransition>();
  openFx->BuildCommonParameterList(openFx);
  ASSERT_GE(openFx->parameters.size(), 3u);
  EXPECT_EQ(openFx->parameters[1].description, L"OpenFX Transition Configuration");
  EXPECT_EQ(openFx->parameters[2].name, L"Time");
  openFx->parameters[1].get(&openFx->parameters[1], openFx.get(), value);
  EXPECT_EQ(std::get<0>(std::any_cast<Choice>(value))[1], L"OpenFX only");
}

TEST_F(TransitionCommon, DescriptorsOfTheTransitionParameters) {
  auto part = std::make_shared<PART>();
  auto inside = Inside(part, 1);
  inside->BuildCommonParameterList(inside);
  auto outside = std::make_shared<TRANSITION>();
  outside->BuildCommonParameterList(outside);
  const std::array<float, 4> colorA{0.82f, 0.0f, 0.0f, 0.9f};
  const std::array<float, 4> none{};
  struct Case {
    TRANSITION* transition;
    std::wstring name;
    int32_t type;
    int32_t id;
    double minimum;
    double maximum;
    int32_t colorKind;
    std::array<float, 4> color;
    std::wstring description;
  };
  const std::vector<Case> cases = {
      {outside.get(), L"Time", 5, 5, 1, 0, 1, colorA, L"Length of the transition (ms)"},
      {outside.get(), L"Moving Type", 2, 95, 0, 0, 1, colorA, L"Transition smoothing mode"},
      {inside.get(), L"Start", 1, 7, 0, 1, 0, none, L""},
      {inside.get(), L"End", 1, 8, 0, 1, 0, none, L""},
      {inside.get(), L"Timing", 2, 6, 0, 0, 0, none, L""},
      {inside.get(), L"Intensity", 1, 9, 0, 1, 0, none, L""},
      {outside.get(), L"Blend", 2, 1, 0, 0, 3, colorA, L"Mix original with effect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const EFFXAUTOMATION& p = Parameter(*c.transition, c.name);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.commonCode, c.id);
    EXPECT_EQ(p.minimum, c.minimum);
    EXPECT_EQ(p.maximum, c.maximum);
    EXPECT_EQ(p.colorKind, c.colorKind);
    EXPECT_EQ(p.color, c.color);
    EXPECT_EQ(p.description, c.description);
  }
}

TEST_F(TransitionCommon, TimeAndMovingTypeGoThroughTheCallbacks) {
  auto transition = std::make_shared<TRANSITION>();
  transition->BuildCommonParameterList(transition);
  EFFX* raw = transition.get();

  EFFXAUTOMATION& time = Parameter(*transition, L"Time");
  EXPECT_EQ(std::any_cast<int64_t>(time.ReadValue(raw)), 1000);
  EXPECT_EQ(time.set(&time, raw, std::any(int64_t{1500})), S_OK);
  EXPECT_EQ(transition->length, 72000u);
  EXPECT_EQ(time.set(&time, raw, std::any(2.0f)), E_INVALIDARG);
  EXPECT_EQ(time.set(&time, raw, std::any()), E_INVALIDARG);
  EXPECT_EQ(transition->length, 72000u);

  EFFXAUTOMATION& moving = Parameter(*transition, L"Moving Type");
  EXPECT_EQ(moving.set(&moving, raw, Pick(2)), S_OK);
  EXPECT_EQ(transition->movingType, 2);
  const auto value = std::any_cast<Choice>(moving.ReadValue(raw));
  EXPECT_EQ(std::get<0>(value), MovingTypeNames());
  EXPECT_EQ(std::get<0>(value).size(), 33u);
  EXPECT_EQ(std::get<1>(value), 2);
  EXPECT_THROW(moving.set(&moving, raw, std::any(int64_t{1})), std::bad_any_cast);

  EFFXAUTOMATION& blend = Parameter(*transition, L"Blend");
  EXPECT_EQ(blend.set(&blend, raw, Pick(1)), S_OK);
  EXPECT_EQ(transition->blend.blendMode, 0);
  EXPECT_EQ(std::get<1>(std::any_cast<Choice>(blend.ReadValue(raw))), 1);
}

TEST_F(TransitionCommon, TheWindowParametersEditTheInsideEntry) {
  auto part = std::make_shared<PART>();
  auto other = Inside(part, 2);
  auto transition = Inside(part, 3);
  transition->BuildCommonParameterList(transition);
  EFFX* raw = transition.get();
  AnimationTransition& entry = part->TransitionsInside[1];
  entry.start = 0.0f;
  entry.end = 0.5f;

  EFFXAUTOMATION& start = Parameter(*transition, L"Start");
  EFFXAUTOMATION& end = Parameter(*transition, L"End");
  EXPECT_EQ(start.set(&start, raw, std::any(0.8f)), S_OK);
  EXPECT_EQ(entry.start, 0.5f) << "a start not below the end is lowered to it";
  EXPECT_EQ(start.set(&start, raw, std::any(0.25f)), S_OK);
  EXPECT_EQ(entry.start, 0.25f);
  EXPECT_EQ(end.set(&end, raw, std::any(0.2f)), S_OK);
  EXPECT_EQ(entry.end, 0.25f) << "an end not above the start is raised to it";
  EXPECT_EQ(end.set(&end, raw, std::any(0.9f)), S_OK);
  EXPECT_EQ(std::any_cast<float>(end.ReadValue(raw)), 0.9f);

  EFFXAUTOMATION& timing = Parameter(*transition, L"Timing");
  EXPECT_EQ(std::any_cast<Choice>(timing.ReadValue(raw)),
            Choice({L"Left", L"Right", L"Left-Right", L"Right-Left"}, 2));
  EXPECT_EQ(timing.set(&timing, raw, Pick(3)), S_OK);
  EXPECT_EQ(entry.side, 4);

  EFFXAUTOMATION& intensity = Parameter(*transition, L"Intensity");
  EXPECT_EQ(intensity.set(&intensity, raw, std::any(0.3f)), S_OK);
  EXPECT_EQ(entry.intensity, 0.3f);
  EXPECT_THROW(intensity.set(&intensity, raw, std::any(1)), std::bad_any_cast);

  EXPECT_EQ(part->TransitionsInside[0].side, 2) << "the other transition's entry is untouched";
  EXPECT_EQ(part->TransitionsInside[0].intensity, 1.0f);
  EXPECT_EQ(other->parameters.size(), 0u);
}

TEST_F(TransitionCommon, WindowParametersDoNothingOnceTheOwnerPartIsGone) {
  auto part = std::make_shared<PART>();
  auto transition = Inside(part, 1);
  transition->BuildCommonParameterList(transition);
  EFFX* raw = transition.get();
  EFFXAUTOMATION& start = Parameter(*transition, L"Start");
  part.reset();
  std::any value;
  EXPECT_EQ(start.get(&start, raw, value), E_FAIL);
  EXPECT_FALSE(value.has_value());
  EXPECT_EQ(start.set(&start, raw, std::any(0.5f)), E_FAIL);

  transition->parameters.clear();
  transition->BuildCommonParameterList(transition);
  std::vector<std::wstring> names;
  for (const auto& p : transition->parameters) names.push_back(p.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Start"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Time"), 0);
}

TEST_F(TransitionCommon, OpacitiesAndMaskOfATransitionWithAGeometryMask) {
  auto transition = std::make_shared<TRANSITION>();
  transition->geometryMask.geometry = Geometry();
  transition->adjustment = 1;
  transition->BuildCommonParameterList(transition);
  EFFX* raw = transition.get();

  EFFXAUTOMATION& source = Parameter(*transition, L"Source");
  EXPECT_EQ(source.set(&source, raw, std::any(0.4f)), S_OK);
  EXPECT_EQ(transition->blend.sourceOpacity, 0.4f);
  EXPECT_EQ(source.set(&source, raw, std::any()), E_POINTER);
  EXPECT_EQ(source.set(&source, raw, std::any(int64_t{1})), E_INVALIDARG);
  EFFXAUTOMATION& target = Parameter(*transition, L"Target");
  EXPECT_EQ(target.set(&target, raw, std::any(0.6f)), S_OK);
  EXPECT_EQ(transition->blend.effectOpacity, 0.6f);

  EFFXAUTOMATION& mask = Parameter(*transition, L"Mask");
  EXPECT_EQ(mask.type, 21);
  EXPECT_EQ(mask.commonCode, 21);
  EXPECT_EQ(std::any_cast<int64_t>(mask.ReadValue(raw)), 1 | 4);
}
