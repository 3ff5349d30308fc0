#include "model/AE.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/MARKER.h"
#include "model/SceneTestSupport.h"
#include "model/TIMELINE.h"
#include "model/UndoHistory.h"
#include "paths/Paths.h"
#include "xml3/XML3.h"

namespace {

class CountingView : public AEVIEW {
 public:
  void OnSceneChanged(AE* scene, uint64_t hint, uint64_t reserved) override {
    ++changes;
    lastScene = scene;
    lastHint = hint;
    lastReserved = reserved;
  }
  void Invalidate(bool all) override {
    ++invalidations;
    lastAll = all;
  }
  int changes = 0;
  AE* lastScene = nullptr;
  uint64_t lastHint = 99;
  uint64_t lastReserved = 99;
  int invalidations = 0;
  bool lastAll = false;
};

class TestAction : public UNDOACTION {
 public:
  void Undo() override {}
  void Redo() override {}
  std::wstring& Name(std::wstring& text) override { return text = L"test"; }
};

std::vector<std::shared_ptr<UNDOACTION>> OneAction() { return {std::make_shared<TestAction>()}; }

// The 0-based virtual-table slot of a virtual member function (GCC's pointer-to-member layout:
// 1 + the byte offset of the slot).
template <typename F>
size_t VirtualSlot(F function) {
  struct Representation {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } representation;
  static_assert(sizeof(F) == sizeof(Representation));
  std::memcpy(&representation, &function, sizeof representation);
  EXPECT_EQ(representation.pointer & 1, 1u);
  return (representation.pointer - 1) / sizeof(void*);
}

// ---- Construction -----------------------------------------------------------------------------

TEST(SceneCore, FreshSceneHasTheListedDefaults) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  EXPECT_TRUE(scene->partmode);
  EXPECT_EQ(scene->trm, 2);
  EXPECT_EQ(scene->cve, 1);
  EXPECT_EQ(scene->lstm, 1);
  EXPECT_EQ(scene->vfps, 30);
  EXPECT_EQ(scene->baycolumns, 2);
  EXPECT_EQ(scene->bayvz, 1.0f);
  EXPECT_EQ(scene->playingmodifier, 1.0f);
  EXPECT_TRUE(scene->prefersimplevideo);
  EXPECT_EQ(scene->videoAspect.numerator, 0);
  EXPECT_EQ(scene->videoAspect.denominator, 1);
  EXPECT_EQ(scene->partEditorZoom, 20.0f);
  EXPECT_EQ(scene->lastbaytype, 1);
  EXPECT_EQ(scene->sqm, 1);
  EXPECT_EQ(scene->markersDisplay, 0);
  EXPECT_EQ(scene->currentTimeline, 0u);
  EXPECT_EQ(scene->range3.start, 0);
  EXPECT_EQ(scene->range3.length, -1);
  EXPECT_EQ(scene->selection.length, 0);
  EXPECT_EQ(scene->voiceTool.timeFrameMs, 150);
  EXPECT_EQ(scene->voiceTool.voiceType, 3);
  EXPECT_EQ(scene->voiceTool.value, 83);
  EXPECT_EQ(scene->voiceTool.sampleRate, 48000);
  EXPECT_TRUE(scene->optionRecords[2].flag);
  EXPECT_EQ(scene->masterStrips[1].fader, 1.0f);
  // The standard library rounds a bucket request up to its own sizes.
  EXPECT_GE(scene->lookup.bucket_count(), 8u);
  EXPECT_EQ(scene->lookup.max_load_factor(), 1.0f);
  EXPECT_EQ(scene->owner, nullptr);
  EXPECT_TRUE(scene->undo.empty() && scene->redo.empty() && scene->tracks.empty());
  for (IUnknown* resource : scene->resources) {
    EXPECT_EQ(resource, nullptr);
  }
  ASSERT_NE(scene->links, nullptr);
  size_t linkCount = 99;
  scene->ReadLinks([&](const std::vector<LINK>& list) { linkCount = list.size(); });
  EXPECT_EQ(linkCount, 0u);
}

TEST(SceneCore, LayoutValuesFollowTheScreenSize) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  // The screen is read once per process, so one run sees one of the two columns.
  struct Case {
    const char* label;
    float value;
    double small;
    double large;
  };
  const Case cases[] = {
      {"raw", scene->raw, 200, 300},           {"law", scene->law, 180, 300},
      {"vps", scene->vps, 400, 600},           {"toolswidth", scene->toolswidth, 32, 48},
      {"trsheight", scene->trsheight, 30, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.value, static_cast<float>(PickForScreenSize(c.small, c.large)));
  }
}

TEST(SceneCore, KeptLayoutReplacesOnlyTheGivenReadableValues) {
  struct Case {
    const char* label;
    const char* keepae;  // null: no element
    float bayright, toolswidth, trsheight, qmh, law, raw, vps;
  };
  const float tw = static_cast<float>(PickForScreenSize(32, 48));
  const float th = static_cast<float>(PickForScreenSize(30, 50));
  const float law = static_cast<float>(PickForScreenSize(180, 300));
  const float raw = static_cast<float>(PickForScreenSize(200, 300));
  const float vps = static_cast<float>(PickForScreenSize(400, 600));
  const Case cases[] = {
      {"no element", nullptr, 0, tw, th, 0, law, raw, vps},
      {"element without attributes", "<keepae/>", 0, tw, th, 0, law, raw, vps},
      {"only vps", "<keepae vps=\"700\"/>", 0, tw, th, 0, law, raw, 700},
      {"all", "<keepae bayright=\"1.5\" toolswidth=\"40\" trsheight=\"44\" qmh=\"2.25\" law=\"123\" "
              "raw=\"321\" vps=\"512\"/>",
       1.5f, 40, 44, 2.25f, 123, 321, 512},
      {"unreadable values are skipped", "<keepae law=\"wide\" raw=\"250\" vps=\"tall\"/>", 0, tw, th,
       0, law, 250, vps},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    auto document = std::make_shared<XML3::XML>();
    if (c.keepae) {
      document->GetRootElement()->AddElement(c.keepae);
    }
    SetOptionsDocument(document);
    const auto scene = std::make_shared<AE>();
    EXPECT_EQ(scene->bayright, c.bayright);
    EXPECT_EQ(scene->toolswidth, c.toolswidth);
    EXPECT_EQ(scene->trsheight, c.trsheight);
    EXPECT_EQ(scene->qmh, c.qmh);
    EXPECT_EQ(scene->law, c.law);
    EXPECT_EQ(scene->raw, c.raw);
    EXPECT_EQ(scene->vps, c.vps);
  }
}

TEST(SceneCore, EffectHitAnswerHoldsItsFourValues) {
  auto track = std::make_shared<TRACK>();
  auto part = std::make_shared<PART>(track);
  auto effect = std::make_shared<EFFX>();
  const auto hit = std::make_shared<AE::EFFD>(track, part, effect, true);
  EXPECT_EQ(hit->track, track);
  EXPECT_EQ(hit->part, part);
  EXPECT_EQ(hit->effect, effect);
  EXPECT_TRUE(hit->fromTransitions);
}

TEST(SceneCore, ColourSetFeedsThirteenBrushSlots) {
  const auto& entries = ColorSetEntries();
  EXPECT_STREQ(entries[0].name, "lightcolor");
  EXPECT_STREQ(entries[11].name, "polygoncolor");
  EXPECT_EQ(entries[12].name, nullptr);
  EXPECT_EQ(ColorSet()[5].r, 0.04625f);
  struct Case {
    int32_t editorIndex;
    int32_t slot;
  };
  const Case cases[] = {{0, 2}, {7, 0}, {11, 4}, {4, 11}, {-1, -1}, {12, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.editorIndex);
    EXPECT_EQ(ColorSetSlotOfEditorIndex(c.editorIndex), c.slot);
  }
}

TEST(SceneCore, PluginMenuOrderSortsACopy) {
  const auto scene = std::make_shared<AE>();
  const auto entry = [](const wchar_t* name, const wchar_t* second, const wchar_t* third) {
    PLUGINENTRY e;
    e.name = name;
    e.text2 = second;
    e.text3 = third;
    return e;
  };
  scene->plugins = {entry(L"b", L"", L""),  entry(L"a", L"", L"z"), entry(L"a", L"", L"y"),
                    entry(L"a", L"x", L""), entry(L"B", L"", L""),  entry(L"a", L"w", L"")};
  const auto sorted = scene->PluginMenuEntries();
  const std::vector<std::wstring> expected = {L"B|||", L"a|w||", L"a|x||", L"a||y|", L"a||z|",
                                              L"b|||"};
  ASSERT_EQ(sorted.size(), expected.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(sorted[i].name + L"|" + sorted[i].text2 + L"|" + sorted[i].text3 + L"|", expected[i]);
  }
  EXPECT_EQ(scene->plugins.front().name, L"b");
}

// ---- Views ------------------------------------------------------------------------------------

TEST(SceneCore, ViewInterfaceKeepsItsSlotOrder) {
  EXPECT_EQ(VirtualSlot(&AEVIEW::OnModelNotification), 0u);
  EXPECT_EQ(VirtualSlot(&AEVIEW::OnSceneChanged), 1u);
  EXPECT_EQ(VirtualSlot(&AEVIEW::Invalidate), 5u);
  EXPECT_EQ(VirtualSlot(&AEVIEW::OnPartBuildsDone), 12u);
  EXPECT_EQ(VirtualSlot(&AEVIEW::OnPartCommand), 15u);
  EXPECT_EQ(VirtualSlot(&UNDOACTION::Undo), 0u);
  EXPECT_EQ(VirtualSlot(&UNDOACTION::Redo), 1u);
  EXPECT_EQ(VirtualSlot(&UNDOACTION::Name), 2u);
}

TEST(SceneCore, NotifyViewsFollowsItsSkipRules) {
  struct Case {
    const char* label;
    bool suspended;
    int timelineState;  // -1: no timeline
    bool registered;    // the scene is the only scene of the main window
    bool secondScene;
    bool notified;
  };
  const Case cases[] = {
      {"no window", false, -1, false, false, true},
      {"video thread suspends updates", true, -1, false, false, false},
      {"current timeline in state 3", false, 3, false, false, false},
      {"current timeline in another state", false, 1, false, false, true},
      {"only scene of the main window, no resources yet", false, -1, true, false, false},
      {"main window holds two scenes", false, -1, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    const auto scene = std::make_shared<AE>();
    auto view = std::make_shared<CountingView>();
    auto second = std::make_shared<CountingView>();
    scene->views = {view, second};
    SetViewUpdatesSuspended(c.suspended);
    if (c.timelineState >= 0) {
      scene->GetTimeline()->state = c.timelineState;
    }
    if (c.registered) {
      auto window = RegisterWindowWith(scene);
      if (c.secondScene) {
        window->scenes.push_back(std::make_shared<AE>());
      }
    }
    scene->NotifyViews(7);
    EXPECT_EQ(view->changes, c.notified ? 1 : 0);
    EXPECT_EQ(second->changes, c.notified ? 1 : 0);
    if (c.notified) {
      EXPECT_EQ(view->lastScene, scene.get());
      EXPECT_EQ(view->lastHint, 7u);
      EXPECT_EQ(view->lastReserved, 0u);
    }
  }
}

TEST(SceneCore, InvalidateViewsAsksEveryViewToRedrawAll) {
  const auto scene = std::make_shared<AE>();
  auto a = std::make_shared<CountingView>();
  auto b = std::make_shared<CountingView>();
  scene->views = {a, b};
  scene->InvalidateViews();
  EXPECT_EQ(a->invalidations, 1);
  EXPECT_TRUE(a->lastAll);
  EXPECT_EQ(b->invalidations, 1);
}

// ---- Undo history -----------------------------------------------------------------------------

TEST(SceneCore, PushUndoKeepsGroupsOfRealActions) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  scene->redo.push_back(UndoGroup{OneAction()});

  SetWheelUndoMerge(true);
  scene->PushUndo({}, false);
  EXPECT_TRUE(scene->undo.empty());
  EXPECT_FALSE(GetWheelUndoMerge());

  scene->PushUndo({std::make_shared<TestAction>(), nullptr}, false);
  EXPECT_TRUE(scene->undo.empty());

  scene->PushUndo(OneAction(), true);
  ASSERT_EQ(scene->undo.size(), 1u);
  scene->PushUndo(OneAction(), true);
  ASSERT_EQ(scene->undo.size(), 1u);
  EXPECT_EQ(scene->undo.front().actions.size(), 2u);

  scene->PushUndo({nullptr}, true);
  EXPECT_EQ(scene->undo.front().actions.size(), 2u);

  scene->PushUndo(OneAction(), false);
  ASSERT_EQ(scene->undo.size(), 2u);
  const auto& newest = scene->undo.front();
  EXPECT_EQ(newest.actions.size(), 1u);
  EXPECT_EQ(newest.word1, 0u);
  EXPECT_EQ(newest.word2, 0u);
  EXPECT_EQ(newest.mark, 0);
  EXPECT_EQ(scene->redo.size(), 1u);
}

TEST(SceneCore, PushUndoKeepsTheNewestGroupsUpToTheLimit) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  std::vector<UNDOACTION*> pushed;
  for (int i = 0; i < 101; ++i) {
    auto action = std::make_shared<TestAction>();
    pushed.push_back(action.get());
    scene->PushUndo({action}, false);
  }
  ASSERT_EQ(scene->undo.size(), 100u);
  EXPECT_EQ(scene->undo.front().actions[0].get(), pushed[100]);
  EXPECT_EQ(scene->undo.back().actions[0].get(), pushed[1]);

  SetUndoLimit(3);
  scene->PushUndo(OneAction(), false);
  EXPECT_EQ(scene->undo.size(), 3u);
}

TEST(SceneCore, MarkedGroupIsCountedFromTheFrontOfEachHistory) {
  struct Case {
    const char* label;
    std::vector<uint8_t> undoMarks;
    std::vector<uint8_t> redoMarks;
    AE::MarkedGroup expected;
  };
  const Case cases[] = {
      {"none", {0, 0}, {0}, {false, false, 0}},
      {"third undo group", {0, 0, 1, 1}, {1}, {true, false, 3}},
      {"first undo group", {1}, {}, {true, false, 1}},
      {"second redo group", {0, 0}, {0, 1}, {true, true, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto scene = std::make_shared<AE>();
    for (const uint8_t mark : c.undoMarks) {
      scene->undo.push_back(UndoGroup{OneAction(), 0, 0, mark});
    }
    for (const uint8_t mark : c.redoMarks) {
      scene->redo.push_back(UndoGroup{OneAction(), 0, 0, mark});
    }
    const auto found = scene->FindMarkedGroup();
    EXPECT_EQ(found.found, c.expected.found);
    EXPECT_EQ(found.inRedo, c.expected.inRedo);
    EXPECT_EQ(found.count, c.expected.count);
  }
}

TEST(SceneCore, ClearHistoryEmptiesBothHistoriesAndRefreshesTheViews) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  auto view = std::make_shared<CountingView>();
  scene->views = {view};
  scene->PushUndo(OneAction(), false);
  scene->redo.push_back(UndoGroup{OneAction()});
  scene->undoNames = {L"a"};
  scene->redoNames = {L"b"};
  scene->ClearHistory();
  EXPECT_TRUE(scene->undo.empty());
  EXPECT_TRUE(scene->redo.empty());
  EXPECT_TRUE(scene->undoNames.empty());
  EXPECT_TRUE(scene->redoNames.empty());
  EXPECT_EQ(view->changes, 1);
  EXPECT_EQ(view->lastHint, 0u);
  EXPECT_EQ(view->invalidations, 1);
}

// ---- Links ------------------------------------------------------------------------------------

LINK BusToDeviceLink() {
  LINK link = MakeLink();
  link.from.device = MakeLinkDevice();
  link.from.device->kind = kLinkDeviceAux;
  link.to.device = MakeLinkDevice();
  link.to.device->kind = kLinkDeviceAudio;
  return link;
}

TEST(SceneCore, LinkChangesClearTrackTextsAndApplyTheLinkOrderOnlyWithAnAuxBus) {
  for (const bool withAux : {false, true}) {
    SCOPED_TRACE(withAux ? "with an aux bus" : "without aux buses");
    ModelStateGuard guard;
    const auto scene = std::make_shared<AE>();
    const auto track = AddTrackTo(scene);
    track->routingText1 = L"in";
    track->routingText2 = L"out";
    if (withAux) {
      // The rule counts the scene's buses; the bus objects themselves come with the engine.
      scene->aux.push_back(nullptr);
    }
    const LINK bus = BusToDeviceLink();
    const LINK plain = MakeLink();
    scene->ModifyLinksNoResult([&](std::vector<LINK>& list) { list.push_back(bus); });
    scene->ModifyLinksNoResult([&](std::vector<LINK>& list) { list.push_back(plain); });
    EXPECT_TRUE(track->routingText1.empty());
    EXPECT_TRUE(track->routingText2.empty());
    scene->ReadLinks([&](const std::vector<LINK>& list) {
      ASSERT_EQ(list.size(), 2u);
      const LINK& last = list.back();
      EXPECT_TRUE(IsEqualGUID(last.g, withAux ? bus.g : plain.g));
    });
  }
}

TEST(SceneCore, ModifyLinksReturnsTheFunctionsResult) {
  const auto scene = std::make_shared<AE>();
  const size_t count = scene->ModifyLinks([](std::vector<LINK>& list) {
    list.push_back(MakeLink());
    return list.size();
  });
  EXPECT_EQ(count, 1u);
  scene->ModifyLinks([](std::vector<LINK>& list) { list.clear(); });
  scene->ReadLinks([](const std::vector<LINK>& list) { EXPECT_TRUE(list.empty()); });
}

TEST(SceneCore, NestedLinkAccessOnOneThreadRunsWithoutRelocking) {
  const auto scene = std::make_shared<AE>();
  const auto other = std::make_shared<AE>();
  size_t seenInside = 0;
  std::vector<LINK>* otherList = nullptr;
  scene->ModifyLinksNoResult([&](std::vector<LINK>& outer) {
    outer.push_back(MakeLink());
    scene->ModifyLinksNoResult([&](std::vector<LINK>& inner) {
      EXPECT_EQ(&inner, &outer);
      inner.push_back(MakeLink());
    });
    scene->ReadLinks([&](const std::vector<LINK>& read) { seenInside = read.size(); });
    // Another scene's change inside this one takes that scene's own lock and list.
    other->ModifyLinksNoResult([&](std::vector<LINK>& list) {
      otherList = &list;
      list.push_back(MakeLink());
    });
  });
  EXPECT_EQ(seenInside, 2u);
  ASSERT_NE(otherList, nullptr);
  other->ReadLinks([&](const std::vector<LINK>& list) { EXPECT_EQ(list.size(), 1u); });

  scene->ReadLinks([&](const std::vector<LINK>&) {
    scene->ReadLinks([](const std::vector<LINK>& again) { EXPECT_EQ(again.size(), 2u); });
    EXPECT_THROW(scene->ModifyLinksNoResult([](std::vector<LINK>&) {}), std::logic_error);
  });
}

TEST(SceneCore, AFailingLinkChangeReleasesTheLock) {
  const auto scene = std::make_shared<AE>();
  EXPECT_THROW(scene->ModifyLinksNoResult([](std::vector<LINK>& list) {
    list.push_back(MakeLink());
    throw std::runtime_error("change failed");
  }),
               std::runtime_error);
  std::thread writer([&] {
    scene->ModifyLinksNoResult([](std::vector<LINK>& list) { list.push_back(MakeLink()); });
  });
  writer.join();
  scene->ReadLinks([](const std::vector<LINK>& list) { EXPECT_EQ(list.size(), 2u); });
}

TEST(SceneCore, ReadersOnOtherThreadsNeverSeeAHalfMadeChange) {
  const auto scene = std::make_shared<AE>();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        scene->ReadLinks([&](const std::vector<LINK>& list) {
          if (list.size() % 2 != 0) {
            ++torn;
          }
          ++reads;
        });
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    scene->ModifyLinksNoResult([](std::vector<LINK>& list) {
      list.push_back(MakeLink());
      std::this_thread::yield();
      list.push_back(MakeLink());
      if (list.size() > 40) {
        list.clear();
      }
    });
  }
  stop.store(true);
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

// ---- Queries ----------------------------------------------------------------------------------

TEST(SceneCore, SampleRateComesFromTheHoldingWindowsDevice) {
  struct Case {
    const char* label;
    bool held;
    uint32_t deviceRate;
    uint32_t expected;
  };
  const Case cases[] = {
      {"no window holds the scene", false, 44100, 48000},
      {"device reports nothing", true, 0, 48000},
      {"device rate", true, 44100, 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    const auto scene = std::make_shared<AE>();
    auto window = std::make_shared<W>();
    window->audioDevice.sampleRate = c.deviceRate;
    if (c.held) {
      window->scenes.push_back(scene);
    }
    W::Windows().push_back(window);
    EXPECT_EQ(scene->GetSampleRate(), c.expected);
  }
}

TEST(SceneCore, SampleRateFollowsTheSceneToAnotherWindow) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  auto first = std::make_shared<W>();
  first->audioDevice.sampleRate = 44100;
  first->scenes.push_back(scene);
  auto second = std::make_shared<W>();
  second->audioDevice.sampleRate = 96000;
  W::Windows() = {first, second};
  EXPECT_EQ(scene->GetSampleRate(), 44100u);
  first->scenes.clear();
  second->scenes.push_back(scene);
  EXPECT_EQ(scene->GetSampleRate(), 96000u);
}

TEST(SceneCore, CountsSoloTracks) {
  const auto scene = std::make_shared<AE>();
  EXPECT_EQ(scene->CountSoloTracks(), 0u);
  AddTrackTo(scene)->solo = 1;
  AddTrackTo(scene);
  AddTrackTo(scene)->solo = 1;
  scene->tracks.push_back(nullptr);
  EXPECT_EQ(scene->CountSoloTracks(), 2u);
}

TEST(SceneCore, FirstTimelineIsMadeOnFirstUse) {
  const auto scene = std::make_shared<AE>();
  scene->mode = 1;
  const auto timeline = scene->GetTimeline();
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(scene->timelines.size(), 1u);
  EXPECT_EQ(timeline->vpm, 1);
  EXPECT_EQ(scene->CurrentTimeline(), timeline);
  EXPECT_EQ(scene->GetTimeline(0), timeline);
  EXPECT_EQ(scene->GetTimeline(5), nullptr);
  scene->currentTimeline = 9;
  EXPECT_EQ(scene->GetTimeline(), timeline);
  EXPECT_EQ(scene->currentTimeline, 0u);
}

TEST(SceneCore, MarkersStayInMarkerOrder) {
  const auto scene = std::make_shared<AE>();
  const auto at = [](uint64_t measure) {
    auto marker = MakeMarker();
    marker->pos.m = measure;
    return marker;
  };
  const auto m3 = at(3);
  const auto m1 = at(1);
  const auto m2 = at(2);
  EXPECT_TRUE(scene->AddMarker(m3, true, 0, false, 1));
  EXPECT_TRUE(scene->AddMarker(m1, true, 0, false, 1));
  EXPECT_TRUE(scene->AddMarker(m2, true, 0, false, 1));
  EXPECT_FALSE(scene->AddMarker(m2, true, 0, false, 1));
  EXPECT_FALSE(scene->AddMarker(nullptr, true, 0, false, 1));
  EXPECT_EQ(scene->markers, (std::vector<std::shared_ptr<MARKER>>{m1, m2, m3}));
  EXPECT_TRUE(scene->RemoveMarker(m2, true, 0));
  EXPECT_FALSE(scene->RemoveMarker(m2, true, 0));
  EXPECT_EQ(scene->markers, (std::vector<std::shared_ptr<MARKER>>{m1, m3}));
}

TEST(SceneCore, MarkerChangesAreRecordedUnlessAskedNotTo) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  const auto marker = MakeMarker();
  EXPECT_TRUE(scene->AddMarker(marker, false, 0, false, 1));
  ASSERT_EQ(scene->undo.size(), 1u);
  UndoStep(*scene);
  EXPECT_TRUE(scene->markers.empty());
  RedoStep(*scene);
  EXPECT_EQ(scene->markers, (std::vector<std::shared_ptr<MARKER>>{marker}));

  EXPECT_TRUE(scene->RemoveMarker(marker, false, 0));
  EXPECT_TRUE(scene->markers.empty());
  ASSERT_EQ(scene->undo.size(), 2u);
  UndoStep(*scene);
  EXPECT_EQ(scene->markers, (std::vector<std::shared_ptr<MARKER>>{marker}));

  const size_t recorded = scene->undo.size();
  EXPECT_FALSE(scene->AddMarker(marker, false, 0, false, 1));
  EXPECT_FALSE(scene->RemoveMarker(MakeMarker(), false, 0));
  EXPECT_EQ(scene->undo.size(), recorded);
}

TEST(SceneCore, TempoMapFollowsTheMarkersMeasureByMeasure) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  // 48000 Hz, no window. 120 BPM 4/4: a measure is 96000 samples.
  const auto marker = [&](uint64_t measure, int32_t tempo, int64_t num, int64_t den) {
    auto m = MakeMarker();
    m->pos.m = measure;
    m->Tempo = tempo;
    m->beat = FRACTION{num, den};
    scene->AddMarker(m, true, 0, false, 1);
  };
  EXPECT_EQ(scene->TempoAt(10'000'000), 120);
  EXPECT_EQ(scene->TimeSignatureAt(0), (FRACTION{4, 4}));
  marker(2, 60, 0, 1);  // from sample 192000: 60 BPM, a measure is 192000 samples
  marker(3, 0, 3, 4);   // from sample 384000: 3/4, a measure is 144000 samples
  struct Case {
    uint64_t sample;
    uint64_t measure;
    int32_t tempo;
    int64_t numerator;
  };
  const Case cases[] = {
      {0, 0, 120, 4},        {95999, 0, 120, 4},   {96000, 1, 120, 4},
      {191999, 1, 120, 4},   {192000, 2, 60, 4},   {383999, 2, 60, 4},
      {384000, 3, 60, 3},    {527999, 3, 60, 3},   {528000, 4, 60, 3},
      {384000 + 144000 * 10, 13, 60, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(scene->MeasureAt(c.sample), c.measure);
    EXPECT_EQ(scene->TempoAt(c.sample), c.tempo);
    EXPECT_EQ(scene->TimeSignatureAt(c.sample).numerator, c.numerator);
  }
}

// ---- The application object -------------------------------------------------------------------

TEST(SceneCore, CurrentSceneOfAnApplicationObjectWithoutScenesIsMadeOnce) {
  W window;
  const auto scene = window.GetCurrentAE();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(window.scenes.size(), 1u);
  EXPECT_EQ(window.GetCurrentAE(), scene);
  EXPECT_EQ(window.scenes.size(), 1u);
  EXPECT_EQ(scene->owner, &window);
}

TEST(SceneCore, CurrentSceneIsTheFirstHeldSceneWhenNoneIsCurrent) {
  W window;
  auto first = std::make_shared<AE>();
  auto second = std::make_shared<AE>();
  W other;
  second->owner = &other;
  window.scenes = {first, second};
  EXPECT_EQ(window.GetCurrentAE(), first);
  EXPECT_EQ(first->owner, &window);
  window.currentScene = second;
  EXPECT_EQ(window.GetCurrentAE(), second);
  EXPECT_EQ(second->owner, &other);
}

// ---- Lifetime ---------------------------------------------------------------------------------

TEST(SceneCore, AWholeProjectIsReleasedWithItsWindow) {
  ModelStateGuard guard;
  const int scenes = AE::LiveCount();
  const int tracks = TRACK::LiveCount();
  const int parts = PART::LiveCount();
  const int channels = CHANNEL::LiveCount();
  const int effects = EFFX::LiveCount();
  {
    auto window = std::make_shared<W>();
    W::Windows().push_back(window);
    const auto scene = window->GetCurrentAE();
    scene->GetTimeline();
    scene->AddMarker(MakeMarker(), true, 0, false, 1);
    auto view = std::make_shared<CountingView>();
    scene->views.push_back(view);
    for (int t = 0; t < 3; ++t) {
      const auto track = AddTrackTo(scene);
      track->effects.push_back(std::make_shared<EFFX>());
      track->effects.back()->ownerTrack = track;
      track->subTracks.push_back(std::make_shared<TRACK>());
      for (int p = 0; p < 4; ++p) {
        const auto part = AddPartAt(track, 1000u * p);
        part->ownerScene = scene;
        std::shared_ptr<CHANNEL> channel;
        MakeChannel(channel, part);
        part->channels.push_back(channel);
        part->effects.push_back(std::make_shared<EFFX>());
        part->effects.back()->ownerPart = part;
        part->attachedparts.push_back(std::make_shared<PART>(track));
        part->linkedPart = std::shared_ptr<PART>(part->attachedparts.back());
      }
      scene->ModifyLinksNoResult([&](std::vector<LINK>& list) {
        LINK link = MakeLink();
        link.from.track = track;
        list.push_back(link);
      });
      scene->tempoTrack = track;
      scene->activeTrack = track;
    }
    scene->PushUndo({std::make_shared<TestAction>()}, false);
    scene->openedPart = scene->tracks[0]->parts[0];
    scene->currentEffect = scene->tracks[0]->effects[0];
    EXPECT_GT(AE::LiveCount(), scenes);
    EXPECT_GT(PART::LiveCount(), parts);
    W::Windows().clear();
  }
  EXPECT_EQ(AE::LiveCount(), scenes);
  EXPECT_EQ(TRACK::LiveCount(), tracks);
  EXPECT_EQ(PART::LiveCount(), parts);
  EXPECT_EQ(CHANNEL::LiveCount(), channels);
  EXPECT_EQ(EFFX::LiveCount(), effects);
}

}  // namespace
