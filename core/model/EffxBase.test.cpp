// The effect base as its callers see it: defaults of a new effect, the answers of the fifty
// operations, their slot order, a derived kind used through EFFX*, block processing, device
// objects, copies, clones and settings copies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/EFFX.h"
#include "model/PART.h"
#include "model/TRACK.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A COM object that counts its references and runs `onRelease` before each Release.
class CountedObject : public IUnknown {
 public:
  ULONG refs = 1;
  std::function<void()> onRelease;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    if (onRelease) onRelease();
    return --refs;
  }
};
#pragma GCC diagnostic pop

// A frequency mask that handles (or declines) every block and counts the offers.
class TestMask : public COMP {
 public:
  explicit TestMask(bool handles) : handles_(handles) {}
  bool Process(uint32_t, std::vector<ChannelBuffer>&, EFFX*) noexcept override {
    ++offers;
    return handles_;
  }
  int offers = 0;

 private:
  bool handles_;
};

// An effect kind that overrides a few operations and records what reaches them.
class RecordingEffect : public EFFX {
 public:
  struct Call {
    uint32_t rate;
    ChannelBuffer channel;
    ChannelSource record;
    void* value;
    uint32_t flags;
    size_t index;
    size_t count;
  };

  RecordingEffect() { calls.reserve(16); }

  std::wstring DisplayName(int32_t) const override { return L"Echo"; }
  uint64_t ProcessChannel(uint32_t rate, ChannelBuffer channel, ChannelSource record, void* value,
                          uint32_t flags, size_t index, size_t count) noexcept override {
    calls.push_back({rate, channel, record, value, flags, index, count});
    return 100 + index;
  }
  bool OpenEditDialog(HWND parent, int32_t mode, std::shared_ptr<EFFX> self) override {
    dialogParent = parent;
    dialogMode = mode;
    dialogSelf = self.get();
    return true;
  }
  HRESULT Randomize(std::mt19937&, std::uniform_real_distribution<double> settings, int32_t b) override {
    seenRange = {settings.a(), settings.b()};
    seenB = b;
    return S_OK;
  }
  bool BuildParameterList() override {
    EFFX::BuildParameterList();
    EFFXAUTOMATION p;
    p.name = L"Delay";
    parameters.push_back(p);
    return true;
  }
  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<RecordingEffect>(*this); }

  std::vector<Call> calls;
  HWND dialogParent = nullptr;
  int32_t dialogMode = 0;
  EFFX* dialogSelf = nullptr;
  std::pair<double, double> seenRange;
  int32_t seenB = 0;
};

bool IsNull(const GUID& g) { return IsEqualGUID(g, GUID{}) != 0; }

// The slot of a virtual member function: under the Itanium C++ ABI (GCC, also for Windows
// targets) a pointer to a virtual member holds 1 + the byte offset of its slot.
template <typename F>
size_t SlotOf(F f) {
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  std::memcpy(words, &f, sizeof words);
  return (words[0] - 1) / sizeof(void*);
}

}  // namespace

TEST(EffxDefaults, NewEffectHasTheMemberDefaults) {
  EFFX e;
  EXPECT_EQ(e.bypass, 0);
  EXPECT_EQ(e.mode, 4);
  EXPECT_FLOAT_EQ(e.opacity, 1.0f);
  EXPECT_EQ(e.range.start, 0);
  EXPECT_EQ(static_cast<uint64_t>(e.range.length), ~uint64_t{0});
  EXPECT_TRUE(e.parameters.empty());
  EXPECT_FALSE(IsNull(e.clsid));
  EXPECT_TRUE(IsNull(e.ghost));
  EXPECT_TRUE(IsNull(e.unstackGuid));
  EXPECT_TRUE(IsNull(e.trackingMask));
  EXPECT_EQ(e.reuse, 0);
  EXPECT_EQ(e.channelMask, 0);
  EXPECT_FALSE(e.channelMix);
  EXPECT_FALSE(e.frequencyMask.load());
  EXPECT_FALSE(e.bitmapMask);
  EXPECT_FALSE(e.deviceObjectA);
  EXPECT_EQ(e.deviceObjectBSize, 0u);
  EXPECT_FLOAT_EQ(e.factor2, 1.0f);
  EXPECT_EQ(e.applyWhileRecording, 0);
  EXPECT_EQ(e.processed, 0u);
  EXPECT_EQ(e.portMap.manual, 0u);
  EXPECT_TRUE(e.portMap.entries.empty());
  EXPECT_TRUE(e.texts.displayName.empty());
  EXPECT_TRUE(e.texts.id.empty());
  EXPECT_EQ(e.texts.defaultOn, 1);  // the one member of the texts that does not start at zero
  EXPECT_EQ(e.texts.isAudio, 0);
  EXPECT_TRUE(IsNull(e.texts.d2dEffect));
  EXPECT_EQ(e.applyToPreview, 0);
  EXPECT_EQ(e.noCommonParameters, 0);
  EXPECT_EQ(e.GetFamily(), EFFX::Family::Other);
  EXPECT_TRUE(e.ownerPart.expired());
  EXPECT_TRUE(e.ownerTrack.expired());
  EXPECT_EQ(e.editorWindow, nullptr);
}

TEST(EffxDefaults, EffectsMadeOneAfterTheOtherHaveDifferentIdentities) {
  EFFX a;
  EFFX b;
  EXPECT_FALSE(IsEqualGUID(a.clsid, b.clsid));
}

TEST(EffxDefaults, BaseAnswersOfTheOperations) {
  EFFX e;
  std::mt19937 generator(1);
  std::vector<ChannelBuffer> channels;
  std::vector<ChannelSource> records;
  std::vector<std::any> events;
  struct Case {
    const char* operation;
    std::function<int64_t(EFFX&)> call;
    int64_t expected;
  };
  const Case cases[] = {
      {"PreviewMouse", [](EFFX& x) { return int64_t{x.PreviewMouse(0x200, 0.5f, 0.5f)}; }, E_NOTIMPL},
      {"QueryFlagA", [](EFFX& x) { return int64_t{x.QueryFlagA()}; }, 0},
      {"QueryFlagB", [](EFFX& x) { return int64_t{x.QueryFlagB()}; }, 0},
      {"QueryMode", [](EFFX& x) { return int64_t{x.QueryMode()}; }, 0},
      {"CommonParameterExclusions", [](EFFX& x) { return int64_t{x.CommonParameterExclusions()}; }, 0},
      {"QueryFlagC", [](EFFX& x) { return int64_t{x.QueryFlagC()}; }, 0},
      {"SupportsChannelMask", [](EFFX& x) { return int64_t{x.SupportsChannelMask()}; }, 0},
      {"Randomize",
       [&](EFFX& x) {
         return int64_t{x.Randomize(generator, {}, 0)};
       },
       E_NOTIMPL},
      {"RandomizeWith", [&](EFFX& x) { return int64_t{x.RandomizeWith(generator, {}, 0)}; }, E_NOTIMPL},
      {"ShowAutomationEditor", [](EFFX& x) { return int64_t{x.ShowAutomationEditor(nullptr, 0, nullptr, nullptr)}; },
       E_NOTIMPL},
      {"BuildParameterList", [](EFFX& x) { return int64_t{x.BuildParameterList()}; }, 0},
      {"EmptyQuery", [](EFFX& x) { return int64_t{x.EmptyQuery() != nullptr}; }, 0},
      {"AcceptItems", [](EFFX& x) { return int64_t{x.AcceptItems({}, nullptr)}; }, E_NOTIMPL},
      {"QueryFlagD", [](EFFX& x) { return int64_t{x.QueryFlagD()}; }, 0},
      {"HasEditor", [](EFFX& x) { return int64_t{x.HasEditor()}; }, 0},
      {"GetEditorWindow", [](EFFX& x) { return int64_t{x.GetEditorWindow() != nullptr}; }, 0},
      {"Kind", [](EFFX& x) { return int64_t{x.Kind()}; }, 0},
      {"ReservedCall", [](EFFX& x) { return int64_t{x.ReservedCall()}; }, E_NOTIMPL},
      {"DisplayName is empty", [](EFFX& x) { return static_cast<int64_t>(x.DisplayName(0).size()); }, 0},
      {"SecondText is empty", [](EFFX& x) { return static_cast<int64_t>(x.SecondText(0).size()); }, 0},
      {"IsActiveFor", [](EFFX& x) { return int64_t{x.IsActiveFor(3)}; }, 1},
      {"AcceptsType audio", [](EFFX& x) { return int64_t{x.AcceptsType(0)}; }, 1},
      {"AcceptsType video", [](EFFX& x) { return int64_t{x.AcceptsType(2)}; }, 1},
      {"OpenEditDialog", [](EFFX& x) { return int64_t{x.OpenEditDialog(nullptr, 0, nullptr)}; }, 0},
      {"ShowEditor", [](EFFX& x) { return int64_t{x.ShowEditor(nullptr, 0, nullptr, nullptr)}; }, 0},
      {"UsesSideChainFrom", [](EFFX& x) { return int64_t{x.UsesSideChainFrom(nullptr)}; }, 0},
      {"ProcessBlock without channels",
       [&](EFFX& x) { return static_cast<int64_t>(x.ProcessBlock(48000, channels, records, {}, 0)); }, 0},
      {"ProcessChannel",
       [](EFFX& x) { return static_cast<int64_t>(x.ProcessChannel(48000, {}, {}, nullptr, 0, 0, 1)); }, 0},
      {"ProcessWithEvents", [&](EFFX& x) { return int64_t{x.ProcessWithEvents(48000, channels, records, {}, 0)}; }, 0},
      {"QueryOptionalValue is empty", [](EFFX& x) { return int64_t{x.QueryOptionalValue().has_value()}; }, 0},
      {"ProcessMidiEvents", [&](EFFX& x) { return int64_t{x.ProcessMidiEvents(nullptr, events, {})}; }, E_NOTIMPL},
      {"EditChannelMap", [](EFFX& x) { return int64_t{x.EditChannelMap(nullptr, 0)}; }, 0},
      {"CopySettingsFrom null", [](EFFX& x) { return int64_t{x.CopySettingsFrom(nullptr)}; }, 0},
      {"CanProcess64Bit", [](EFFX& x) { return int64_t{x.CanProcess64Bit()}; }, E_NOTIMPL},
      {"SupportsFrequencyMask", [](EFFX& x) { return int64_t{x.SupportsFrequencyMask()}; }, E_NOTIMPL},
      {"CheckInstance", [](EFFX& x) { return int64_t{x.CheckInstance()}; }, E_FAIL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(e), c.expected) << c.operation;
  }
  // The operations that do nothing leave the effect as it was.
  e.EditorEvent(1, 2, 3);
  e.CloseEditor();
  e.RefreshEditor();
  e.Prepare(44100, 2);
  const float samples[4] = {};
  e.SetSideChainInput(nullptr, 1, 2, samples, true);
  EXPECT_TRUE(e.parameters.empty());
  EXPECT_EQ(e.portMap.entries.size(), 0u);
}

TEST(EffxDefaults, OperationsThatTakeAnObjectLetItGo) {
  EFFX e;
  std::vector<std::any> events;
  struct Case {
    const char* operation;
    std::function<void(EFFX&, std::shared_ptr<void>)> call;
  };
  const Case cases[] = {
      {"AcceptObject", [](EFFX& x, std::shared_ptr<void> o) { x.AcceptObject(1, 2, 3, std::move(o)); }},
      {"ReleaseObject", [](EFFX& x, std::shared_ptr<void> o) { x.ReleaseObject(std::move(o)); }},
      {"ProcessMidiEvents context", [&](EFFX& x, std::shared_ptr<void> o) { x.ProcessMidiEvents(nullptr, events, std::any(o)); }},
  };
  for (const auto& c : cases) {
    auto object = std::make_shared<int>(5);
    std::weak_ptr<int> watch = object;
    c.call(e, std::move(object));
    EXPECT_TRUE(watch.expired()) << c.operation;
  }
  auto owner = std::make_shared<TRACK>();
  std::weak_ptr<TRACK> ownerWatch = owner;
  EXPECT_EQ(e.AcceptItems({std::make_shared<PART>()}, std::move(owner)), E_NOTIMPL);
  EXPECT_TRUE(ownerWatch.expired());
  auto self = std::make_shared<EFFX>();
  std::weak_ptr<EFFX> watch = self;
  EXPECT_FALSE(self->ShowEditor(nullptr, 0, self, nullptr));
  EXPECT_EQ(watch.use_count(), 1);  // only the test's own reference is left
}

TEST(EffxSlots, TheFiftyOperationsKeepTheirSlotOrder) {
  const std::pair<const char*, size_t> slots[] = {
      {"PreviewMouse", SlotOf(&EFFX::PreviewMouse)},
      {"ReleaseDeviceResources", SlotOf(&EFFX::ReleaseDeviceResources)},
      {"EditorEvent", SlotOf(&EFFX::EditorEvent)},
      {"CloseEditor", SlotOf(&EFFX::CloseEditor)},
      {"RefreshEditor", SlotOf(&EFFX::RefreshEditor)},
      {"QueryFlagA", SlotOf(&EFFX::QueryFlagA)},
      {"QueryFlagB", SlotOf(&EFFX::QueryFlagB)},
      {"QueryMode", SlotOf(&EFFX::QueryMode)},
      {"CommonParameterExclusions", SlotOf(&EFFX::CommonParameterExclusions)},
      {"QueryFlagC", SlotOf(&EFFX::QueryFlagC)},
      {"SupportsChannelMask", SlotOf(&EFFX::SupportsChannelMask)},
      {"Randomize", SlotOf(&EFFX::Randomize)},
      {"RandomizeWith", SlotOf(&EFFX::RandomizeWith)},
      {"ShowAutomationEditor", SlotOf(&EFFX::ShowAutomationEditor)},
      {"SaveAutomationXml", SlotOf(&EFFX::SaveAutomationXml)},
      {"LoadAutomationXml", SlotOf(&EFFX::LoadAutomationXml)},
      {"BuildParameterList", SlotOf(&EFFX::BuildParameterList)},
      {"EmptyQuery", SlotOf(&EFFX::EmptyQuery)},
      {"AcceptItems", SlotOf(&EFFX::AcceptItems)},
      {"BuildCommonParameterList", SlotOf(&EFFX::BuildCommonParameterList)},
      {"QueryFlagD", SlotOf(&EFFX::QueryFlagD)},
      {"HasEditor", SlotOf(&EFFX::HasEditor)},
      {"GetEditorWindow", SlotOf(&EFFX::GetEditorWindow)},
      {"Kind", SlotOf(&EFFX::Kind)},
      {"ReservedCall", SlotOf(&EFFX::ReservedCall)},
      {"DisplayName", SlotOf(&EFFX::DisplayName)},
      {"SecondText", SlotOf(&EFFX::SecondText)},
      {"AppendDisplayName", SlotOf(&EFFX::AppendDisplayName)},
      {"IsActiveFor", SlotOf(&EFFX::IsActiveFor)},
      {"AcceptsType", SlotOf(&EFFX::AcceptsType)},
      {"AcceptObject", SlotOf(&EFFX::AcceptObject)},
      {"OpenEditDialog", SlotOf(&EFFX::OpenEditDialog)},
      {"ShowEditor", SlotOf(&EFFX::ShowEditor)},
      {"UsesSideChainFrom", SlotOf(&EFFX::UsesSideChainFrom)},
      {"SetSideChainInput", SlotOf(&EFFX::SetSideChainInput)},
      {"ProcessBlock", SlotOf(&EFFX::ProcessBlock)},
      {"ProcessChannel", SlotOf(&EFFX::ProcessChannel)},
      {"ProcessWithEvents", SlotOf(&EFFX::ProcessWithEvents)},
      {"QueryOptionalValue", SlotOf(&EFFX::QueryOptionalValue)},
      {"ProcessMidiEvents", SlotOf(&EFFX::ProcessMidiEvents)},
      {"EditChannelMap", SlotOf(&EFFX::EditChannelMap)},
      {"Clone", SlotOf(&EFFX::Clone)},
      {"CopySettingsFrom", SlotOf(&EFFX::CopySettingsFrom)},
      {"ReleaseObject", SlotOf(&EFFX::ReleaseObject)},
      {"Prepare", SlotOf(&EFFX::Prepare)},
      {"SaveXml", SlotOf(&EFFX::SaveXml)},
      {"LoadXml", SlotOf(&EFFX::LoadXml)},
      {"CanProcess64Bit", SlotOf(&EFFX::CanProcess64Bit)},
      {"SupportsFrequencyMask", SlotOf(&EFFX::SupportsFrequencyMask)},
      {"CheckInstance", SlotOf(&EFFX::CheckInstance)},
  };
  ASSERT_EQ(std::size(slots), 50u);
  for (size_t i = 0; i < std::size(slots); ++i) {
    EXPECT_EQ(slots[i].second, i) << slots[i].first;
  }
}

TEST(EffxKinds, DerivedKindIsReachedThroughTheBasePointer) {
  auto kind = std::make_shared<RecordingEffect>();
  EFFX* e = kind.get();
  EXPECT_EQ(e->SecondText(0), L"Echo");

  std::mt19937 generator(7);
  std::uniform_real_distribution<double> settings(-2.0, 3.0);
  EXPECT_EQ(e->RandomizeWith(generator, settings, 9), S_OK);
  EXPECT_EQ(kind->seenRange, std::make_pair(-2.0, 3.0));
  EXPECT_EQ(kind->seenB, 9);

  const HWND parent = reinterpret_cast<HWND>(0x1234);
  EXPECT_TRUE(e->ShowEditor(parent, 2, kind, nullptr));
  EXPECT_EQ(kind->dialogParent, parent);
  EXPECT_EQ(kind->dialogMode, 2);
  EXPECT_EQ(kind->dialogSelf, e);

  EXPECT_TRUE(e->BuildParameterList());
  ASSERT_EQ(e->parameters.size(), 1u);

  std::shared_ptr<EFFX> copy = e->Clone();
  ASSERT_TRUE(std::dynamic_pointer_cast<RecordingEffect>(copy));
  EXPECT_EQ(copy->DisplayName(0), L"Echo");
}

TEST(EffxDisplayName, AppendDisplayNameConcatenatesWithinTheCapacity) {
  RecordingEffect named;  // "Echo"
  EFFX unnamed;
  struct Case {
    const char* label;
    const EFFX* effect;
    const wchar_t* before;
    size_t capacity;
    const wchar_t* after;
  };
  const Case cases[] = {
      {"empty name leaves the text", &unnamed, L"Mix: ", 32, L"Mix: "},
      {"appends after the earlier text", &named, L"Mix: ", 32, L"Mix: Echo"},
      {"cut to the capacity", &named, L"Mix: ", 8, L"Mix: Ec"},
      {"full buffer stays", &named, L"Mix", 4, L"Mix"},
  };
  for (const auto& c : cases) {
    wchar_t buffer[32] = {};
    wcscpy(buffer, c.before);
    c.effect->AppendDisplayName(buffer, c.capacity, 0);
    EXPECT_STREQ(buffer, c.after) << c.label;
  }
  wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
  named.AppendDisplayName(unterminated, 4, 0);
  EXPECT_EQ(unterminated[3], L'd');
  named.AppendDisplayName(nullptr, 10, 0);
}

TEST(EffxBuildParameterList, BaseEmptiesTheListAndAnswersFalse) {
  EFFX e;
  e.parameters.resize(3);
  EXPECT_FALSE(e.BuildParameterList());
  EXPECT_TRUE(e.parameters.empty());
}

TEST(EffxProcessBlock, WithoutChannelsAnswersZeroAndOffersNothing) {
  RecordingEffect e;
  auto mask = std::make_shared<TestMask>(true);
  e.frequencyMask = mask;
  std::vector<ChannelBuffer> channels;
  std::vector<ChannelSource> records;
  EXPECT_EQ(e.ProcessBlock(48000, channels, records, {}, 0), 0u);
  EXPECT_EQ(mask->offers, 0);
  EXPECT_TRUE(e.calls.empty());
}

TEST(EffxProcessBlock, FrequencyMaskThatHandlesTheBlockFinishesIt) {
  RecordingEffect e;
  auto mask = std::make_shared<TestMask>(true);
  e.frequencyMask = mask;
  float a[8] = {}, b[8] = {};
  std::vector<ChannelBuffer> channels = {{a, 32, 0}, {b, 16, 0}};
  std::vector<ChannelSource> records(2);
  EXPECT_EQ(e.ProcessBlock(48000, channels, records, {}, 0), 32u);
  EXPECT_EQ(mask->offers, 1);
  EXPECT_TRUE(e.calls.empty());
}

TEST(EffxProcessBlock, ChannelsGoToProcessChannelInOrder) {
  RecordingEffect e;
  auto declining = std::make_shared<TestMask>(false);
  e.frequencyMask = declining;
  float s[3][4] = {};
  std::vector<ChannelBuffer> channels = {{s[0], 16, 0}, {s[1], 16, 0}, {s[2], 16, 1}};
  const int tag = 0;
  // Fewer further records and values than channels: the missing ones read as zero.
  std::vector<ChannelSource> records = {{&tag, 8, 16, 0}, {&tag, 24, 16, 0}};
  void* values[] = {s[0], s[1]};
  EXPECT_EQ(e.ProcessBlock(44100, channels, records, values, 5), 102u);
  EXPECT_EQ(declining->offers, 1);
  ASSERT_EQ(e.calls.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& call = e.calls[i];
    EXPECT_EQ(call.index, i);
    EXPECT_EQ(call.count, 3u);
    EXPECT_EQ(call.rate, 44100u);
    EXPECT_EQ(call.flags, 5u);
    EXPECT_EQ(call.channel.samples, s[i]);
    EXPECT_EQ(call.channel.format, i == 2 ? 1 : 0);
  }
  EXPECT_EQ(e.calls[1].record.offset, 24u);
  EXPECT_EQ(e.calls[1].value, s[1]);
  EXPECT_EQ(e.calls[2].record.samples, nullptr);
  EXPECT_EQ(e.calls[2].value, nullptr);
}

TEST(EffxProcessBlock, BlockKeepsItsMaskAliveWhenTheMaskIsReplacedMeanwhile) {
  // The main thread may replace the mask while a block runs; the running block keeps using the
  // processor it started with.
  struct ReplacingMask : COMP {
    std::weak_ptr<COMP>* self = nullptr;
    bool* aliveAfterReplace = nullptr;
    bool Process(uint32_t, std::vector<ChannelBuffer>&, EFFX* effect) noexcept override {
      effect->frequencyMask = std::make_shared<COMP>();
      *aliveAfterReplace = !self->expired();
      return true;
    }
  };
  EFFX e;
  bool aliveAfterReplace = false;
  auto mask = std::make_shared<ReplacingMask>();
  std::weak_ptr<COMP> watch = mask;
  mask->self = &watch;
  mask->aliveAfterReplace = &aliveAfterReplace;
  e.frequencyMask = std::move(mask);
  float s[4] = {};
  std::vector<ChannelBuffer> channels = {{s, 16, 0}};
  std::vector<ChannelSource> records;
  EXPECT_EQ(e.ProcessBlock(48000, channels, records, {}, 0), 16u);
  EXPECT_TRUE(aliveAfterReplace);
  EXPECT_TRUE(watch.expired());  // let go when the block ended
}

TEST(EffxDeviceResources, ReleaseClearsEachMemberBeforeReleasingItsObject) {
  EFFX e;
  CountedObject a, b, c;
  e.deviceObjectA = &a;
  e.deviceObjectB = &b;
  e.deviceObjectC = &c;
  e.deviceObjectBSize = 100;
  e.deviceObjectCSize = 200;
  std::vector<std::string> order;
  a.onRelease = [&] { order.push_back(e.deviceObjectA ? "A still set" : "A"); };
  b.onRelease = [&] { order.push_back(e.deviceObjectB ? "B still set" : "B"); };
  c.onRelease = [&] { order.push_back(e.deviceObjectC ? "C still set" : "C"); };
  e.ReleaseDeviceResources();
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(a.refs, 1u);
  EXPECT_EQ(b.refs, 1u);
  EXPECT_EQ(c.refs, 1u);
  EXPECT_EQ(e.deviceObjectBSize, 0u);
  EXPECT_EQ(e.deviceObjectCSize, 0u);
  e.ReleaseDeviceResources();  // harmless a second time
  EXPECT_EQ(order.size(), 3u);
}

TEST(EffxDeviceResources, WithoutObjectsOnlyTheSizesAreZeroed) {
  EFFX e;
  e.deviceObjectBSize = 5;
  e.deviceObjectCSize = 6;
  e.ReleaseDeviceResources();
  EXPECT_EQ(e.deviceObjectBSize, 0u);
  EXPECT_EQ(e.deviceObjectCSize, 0u);
  EXPECT_FALSE(e.deviceObjectA);
}

TEST(EffxCopies, CloneCopiesMemberwiseAndKeepsTheIdentity) {
  const int liveBefore = EFFX::LiveCount();
  CountedObject device;
  {
    auto source = std::make_shared<EFFX>();
    source->opacity = 0.5f;
    source->groups = {source->clsid};
    source->headObjects[2] = std::make_shared<int>(1);
    source->deviceObjectA = &device;
    EFFXAUTOMATION p;
    p.name = L"Gain";
    int getCalls = 0;
    p.get = [&getCalls](EFFXAUTOMATION*, EFFX*, std::any& out) {
      ++getCalls;
      out = int64_t{3};
      return 0;
    };
    source->parameters.push_back(p);
    source->frequencyMask = std::make_shared<COMP>();
    EXPECT_EQ(device.refs, 2u);

    std::shared_ptr<EFFX> copy = source->Clone();
    EXPECT_EQ(EFFX::LiveCount(), liveBefore + 2);
    EXPECT_TRUE(IsEqualGUID(copy->clsid, source->clsid));
    EXPECT_FLOAT_EQ(copy->opacity, 0.5f);
    EXPECT_EQ(copy->groups, source->groups);
    EXPECT_EQ(copy->headObjects[2], source->headObjects[2]);  // shared
    EXPECT_EQ(copy->frequencyMask.load(), source->frequencyMask.load());
    EXPECT_EQ(device.refs, 3u);  // the copy holds its own reference
    ASSERT_EQ(copy->parameters.size(), 1u);
    copy->parameters[0].name = L"Changed";
    EXPECT_EQ(source->parameters[0].name, L"Gain");  // own copy of the list
    std::any value;
    copy->parameters[0].get(&copy->parameters[0], copy.get(), value);
    EXPECT_EQ(getCalls, 1);  // the same callback
  }
  EXPECT_EQ(device.refs, 1u);
  EXPECT_EQ(EFFX::LiveCount(), liveBefore);
}

TEST(EffxCopies, CopySettingsFromAssignsEveryMember) {
  auto track = std::make_shared<int>(0);
  auto part = std::make_shared<PART>();
  EFFX source;
  source.bypass = 1;
  source.opacity = 0.25f;
  source.range = BYTERANGE(16, 64);
  source.parameters.resize(2);
  source.headObjects[0] = track;
  source.portMap.manual = 1;
  source.portMap.entries.push_back({1, 2, 1, nullptr});
  source.ownerPart = part;
  EFFX target;
  EXPECT_TRUE(target.CopySettingsFrom(&source));
  EXPECT_EQ(target.bypass, 1);
  EXPECT_FLOAT_EQ(target.opacity, 0.25f);
  EXPECT_EQ(target.range.start, 16);
  EXPECT_EQ(target.range.length, 64);
  EXPECT_EQ(target.parameters.size(), 2u);
  EXPECT_EQ(target.headObjects[0], track);
  EXPECT_EQ(target.portMap.entries.size(), 1u);
  EXPECT_EQ(target.ownerPart.lock(), part);
  EXPECT_TRUE(IsEqualGUID(target.clsid, source.clsid));
}

TEST(EffxCopies, CopySettingsFromNullOrItselfChangesNothing) {
  EFFX e;
  e.opacity = 0.75f;
  e.parameters.resize(2);
  e.groups.resize(1);
  const GUID id = e.clsid;
  const auto* parametersData = e.parameters.data();
  const auto* groupsData = e.groups.data();
  EXPECT_FALSE(e.CopySettingsFrom(nullptr));
  EXPECT_TRUE(e.CopySettingsFrom(&e));
  EXPECT_FLOAT_EQ(e.opacity, 0.75f);
  EXPECT_EQ(e.parameters.data(), parametersData);
  EXPECT_EQ(e.groups.data(), groupsData);
  EXPECT_TRUE(IsEqualGUID(e.clsid, id));
}

TEST(EffxAutomationDescriptor, DefaultsAndCopies) {
  EFFXAUTOMATION d;
  EXPECT_FLOAT_EQ(d.scale, 0.5f);
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.commonCode, 0);
  EXPECT_EQ(d.paramIndex, 0u);
  EXPECT_EQ(d.minimum, 0.0);
  EXPECT_EQ(d.maximum, 0.0);
  EXPECT_EQ(d.defaultValue, 0.0);
  EXPECT_TRUE(d.name.empty());
  EXPECT_FALSE(d.set);
  EXPECT_FALSE(d.get);
  EXPECT_FALSE(d.valueText);
  EXPECT_FALSE(d.action);
  EXPECT_FALSE(d.valueA.has_value());

  int sets = 0;
  d.name = L"Feedback";
  d.optionLabels[3] = L"Fourth";
  d.minimum = -1.0;
  d.valueA = std::wstring(L"kept");
  d.set = [&sets](EFFXAUTOMATION*, EFFX*, std::any) { return ++sets; };
  EFFXAUTOMATION copy;
  copy.CopyConstruct(d);
  EXPECT_EQ(copy.name, L"Feedback");
  EXPECT_EQ(copy.optionLabels[3], L"Fourth");
  EXPECT_EQ(copy.minimum, -1.0);
  EXPECT_EQ(std::any_cast<std::wstring>(copy.valueA), L"kept");
  copy.name += L"!";
  EXPECT_EQ(d.name, L"Feedback");
  EXPECT_EQ(copy.set(&copy, nullptr, {}), 1);
  EXPECT_EQ(sets, 1);
}
