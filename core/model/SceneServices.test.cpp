// The scene's services for the editing code: routing devices of the application object, take
// switching, snapshot records, the colour set, track effect chains and the panners' saved form.
#include <gtest/gtest.h>

#include <d2d1.h>

#include <any>
#include <array>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/AUX.h"
#include "mixer/LINKDEVICE.h"
#include "mixer/PAN.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/GENERICITEMCHANGE.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "model/UndoActions.h"
#include "xml3/XML.h"

namespace {

// ---- Routing devices --------------------------------------------------------------------------

struct PortView {
  std::wstring name;
  uint8_t output;
  uint64_t index;
  int32_t signal;
  bool operator==(const PortView&) const = default;
};

std::vector<PortView> Ports(const LINKDEVICE& device) {
  std::vector<PortView> ports;
  for (const auto& port : device.ports) {
    ports.push_back({port->name, port->output, port->index, port->signal});
  }
  return ports;
}

struct RoutingFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);
  std::shared_ptr<AUX> bus1 = MakeAux();
  std::shared_ptr<AUX> bus2 = MakeAux();
  STREAMSERVER server;

  RoutingFixture() {
    window->audioDevice.inputChannels = 1;
    window->audioDevice.outputChannels = 2;
    window->midiPorts = {1, 1};
    bus2->channels = 1;
    scene->aux = {bus1, bus2};
    CoCreateGuid(&server.g);
    scene->streamingservers = {server};
  }
};

TEST(RoutingDevices, BuiltInOrderWithNamesPortsAndTheirRecordsGuids) {
  RoutingFixture f;
  f.window->BuildRoutingDevices();
  const auto& devices = f.window->routingDevices;
  ASSERT_EQ(devices.size(), 5u);

  struct Expected {
    const char* label;
    int32_t kind;
    std::wstring name;
    std::vector<PortView> ports;
  };
  const Expected expected[] = {
      {"audio device", kLinkDeviceAudio, L"",
       {{L"Audio In 1", 0, 0, 0}, {L"Audio Out 1", 1, 0, 0}, {L"Audio Out 2", 1, 1, 0}}},
      {"MIDI ports", kLinkDeviceMidi, L"", {{L"MIDI In 1", 0, 0, 1}, {L"MIDI Out 1", 1, 0, 1}}},
      {"stereo aux bus", kLinkDeviceAux, L"AUX 1",
       {{L"Audio In 1", 0, 0, 0}, {L"Audio In 2", 0, 1, 0}, {L"Audio Out 1", 1, 0, 0},
        {L"Audio Out 2", 1, 1, 0}}},
      {"mono aux bus", kLinkDeviceAux, L"AUX 2", {{L"Audio In 1", 0, 0, 0}, {L"Audio Out 1", 1, 0, 0}}},
      {"streaming server", kLinkDeviceStream, L"STREAM 1", {}},
  };
  for (size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(devices[i]->kind, expected[i].kind);
    EXPECT_EQ(devices[i]->name, expected[i].name);
    EXPECT_TRUE(Ports(*devices[i]) == expected[i].ports);
    for (size_t p = 0; p < devices[i]->ports.size(); ++p) {
      const LINKPORT& port = *devices[i]->ports[p];
      EXPECT_EQ(port.overallIndex, p);
      GUID derived = devices[i]->g;
      derived.Data3 = static_cast<unsigned short>(p);
      EXPECT_TRUE(IsEqualGUID(port.g, derived)) << "port " << p;
    }
  }
  EXPECT_TRUE(IsEqualGUID(devices[2]->g, f.bus1->g));
  EXPECT_TRUE(IsEqualGUID(devices[3]->g, f.bus2->g));
  EXPECT_TRUE(IsEqualGUID(devices[4]->g, f.server.g));
  EXPECT_FALSE(IsEqualGUID(devices[0]->g, devices[1]->g));
}

TEST(RoutingDevices, ARebuildKeepsEveryGuidSoLinksFindTheirPorts) {
  RoutingFixture f;
  f.window->BuildRoutingDevices();
  const auto first = f.window->routingDevices;
  LINK link;
  link.from.device = first[2];
  link.from.port = first[2]->ports[2];
  link.to.device = first[0];
  link.to.port = first[0]->ports[1];
  std::vector<LINK> links = {link};

  f.window->BuildRoutingDevices();
  ASSERT_EQ(f.window->routingDevices.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_NE(f.window->routingDevices[i], first[i]) << "new records";
    EXPECT_TRUE(IsEqualGUID(f.window->routingDevices[i]->g, first[i]->g));
  }
  EXPECT_EQ(PruneLinkList(links, {}, f.window->routingDevices), 0u);

  f.scene->aux = {f.bus2};
  f.window->BuildRoutingDevices();
  EXPECT_EQ(PruneLinkList(links, {}, f.window->routingDevices), 1u) << "the bus is gone";
}

TEST(RoutingDevices, WithoutACurrentSceneOnlyTheDevicesOfTheApplication) {
  ModelStateGuard guard;
  W window;
  window.audioDevice.outputChannels = 2;
  window.BuildRoutingDevices();
  ASSERT_EQ(window.routingDevices.size(), 2u);
  EXPECT_EQ(window.routingDevices[0]->kind, kLinkDeviceAudio);
  EXPECT_EQ(window.routingDevices[0]->ports.size(), 2u);
  EXPECT_EQ(window.routingDevices[1]->kind, kLinkDeviceMidi);
  EXPECT_TRUE(window.routingDevices[1]->ports.empty());
}

// ---- Takes ------------------------------------------------------------------------------------

struct TakeFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<TRACK> track = AddTrackTo(scene);
  std::shared_ptr<PART> before = AddPartAt(track, 0);
  std::shared_ptr<PART> standing = AddPartAt(track, 5000);
  std::shared_ptr<PART> after = AddPartAt(track, 90000);
  std::shared_ptr<PART> takeA = std::make_shared<PART>();
  std::shared_ptr<PART> takeB = std::make_shared<PART>();
  // Objects a case needs alive until the end.
  std::vector<std::shared_ptr<void>> keep;

  TakeFixture() {
    RegisterWindowWith(scene);
    standing->name = L"S";
    takeA->name = L"A";
    takeB->name = L"B";
    takeA->pos = 777;
    // Group in take order: A (0), S (1), B (2).
    standing->takes = {takeA, takeB};
    standing->take = 1;
  }

  // The take group of the part on the middle slot, in take order, and that part's name.
  std::wstring Group() const {
    const auto& part = track->parts[1];
    std::vector<std::shared_ptr<PART>> group = part->takes;
    group.insert(group.begin() + static_cast<std::ptrdiff_t>(part->take), part);
    std::wstring out = part->name + L":";
    for (const auto& p : group) out += p->name;
    return out;
  }
};

TEST(SwitchTake, PutsTheChosenTakeInThePartsPlace) {
  struct Case {
    const char* label;
    uint64_t take;
    std::wstring group;
  };
  const Case cases[] = {
      {"first take", 0, L"A:ASB"},
      {"last take", 2, L"B:ASB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TakeFixture f;
    std::shared_ptr<PART> out;
    ASSERT_TRUE(f.scene->SwitchTake(out, f.standing, c.take, true));
    ASSERT_EQ(f.track->parts.size(), 3u);
    EXPECT_EQ(f.track->parts[0], f.before);
    EXPECT_EQ(f.track->parts[1], out);
    EXPECT_EQ(f.track->parts[2], f.after);
    EXPECT_EQ(f.Group(), c.group);
    EXPECT_EQ(out->take, c.take);
    EXPECT_EQ(out->pos, 5000u);
    EXPECT_EQ(out->GetTrack(false), f.track);
    EXPECT_EQ(out->GetProject(), f.scene);
    EXPECT_EQ(out->cachedLength, kUnsetLength);
    EXPECT_TRUE(f.standing->takes.empty()) << "no part holds itself";
    EXPECT_TRUE(f.scene->undo.empty()) << "noUndo";

    std::shared_ptr<PART> back;
    ASSERT_TRUE(f.scene->SwitchTake(back, out, 1, true));
    EXPECT_EQ(back, f.standing);
    EXPECT_EQ(f.Group(), L"S:ASB");
  }
}

TEST(SwitchTake, RefusedOrUnchangedSwitchesKeepThePart) {
  struct Case {
    const char* label;
    std::function<std::shared_ptr<PART>(TakeFixture&)> part;
    uint64_t take;
    bool result;
  };
  const std::vector<Case> cases = {
      {"own take", [](TakeFixture& f) { return f.standing; }, 1, true},
      {"take beyond the group", [](TakeFixture& f) { return f.standing; }, 3, false},
      {"null part", [](TakeFixture&) { return std::shared_ptr<PART>(); }, 0, false},
      {"part on no track", [](TakeFixture& f) { return f.takeA; }, 0, false},
      {"part of another scene's track", [](TakeFixture& f) {
         auto other = std::make_shared<AE>();
         auto track = AddTrackTo(other);
         f.keep.push_back(other);
         f.keep.push_back(track);
         auto part = AddPartAt(track, 1);
         part->takes = {f.takeB};
         return part;
       }, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TakeFixture f;
    const auto part = c.part(f);
    std::shared_ptr<PART> out = f.after;
    EXPECT_EQ(f.scene->SwitchTake(out, part, c.take, false), c.result);
    EXPECT_EQ(out, part);
    EXPECT_EQ(f.Group(), L"S:ASB");
    EXPECT_TRUE(f.scene->undo.empty());
  }
}

TEST(SwitchTake, RecordsAnActionThatNamesTheNewPartAndTheOldTake) {
  TakeFixture f;
  std::shared_ptr<PART> out;
  ASSERT_TRUE(f.scene->SwitchTake(out, f.standing, 2, false));
  ASSERT_EQ(f.scene->undo.size(), 1u);
  ASSERT_EQ(f.scene->undo.front().actions.size(), 1u);
  const auto action = std::dynamic_pointer_cast<SWITCHTAKEACTION>(f.scene->undo.front().actions[0]);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->part, out);
  EXPECT_EQ(action->take, 1u);
}

// ---- Snapshot records -------------------------------------------------------------------------

TEST(RecordChange, MakesTheKindPushesUnlessAskedAndUndoesTheChange) {
  struct Case {
    const char* label;
    int32_t kind;
    std::wstring description;
    bool onlyReturn;
    const wchar_t* name;
  };
  const Case cases[] = {
      {"part", GENERICITEMCHANGE::kPartState, L"Part State", false, nullptr},
      {"track", GENERICITEMCHANGE::kTrackState, L"Track State", false, nullptr},
      {"effect", GENERICITEMCHANGE::kEffectState, L"Effect State", false, nullptr},
      {"part, only returned, named", GENERICITEMCHANGE::kPartState, L"Automation", true,
       L"Automation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    auto scene = std::make_shared<AE>();
    RegisterWindowWith(scene);
    auto track = AddTrackTo(scene);
    auto part = AddPartAt(track, 100);
    auto effect = std::make_shared<EFFX>();
    track->AddEffect(track, effect);
    part->name = L"old";
    track->name = L"old";
    effect->opacity = 0.25f;

    std::shared_ptr<GENERICITEMCHANGE> action;
    bool made = false;
    if (c.kind == GENERICITEMCHANGE::kPartState) {
      made = scene->RecordPartChange(&action, part, c.onlyReturn, c.name);
      part->name = L"new";
    } else if (c.kind == GENERICITEMCHANGE::kTrackState) {
      made = scene->RecordTrackChange(&action, track, c.onlyReturn, c.name);
      track->name = L"new";
    } else {
      made = scene->RecordEffectChange(&action, effect, c.onlyReturn, c.name);
      effect->opacity = 0.75f;
    }
    ASSERT_TRUE(made);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->kind, c.kind);
    EXPECT_EQ(action->description, c.description);
    EXPECT_EQ(scene->undo.size(), c.onlyReturn ? 0u : 1u);
    action->Undo();
    EXPECT_EQ(part->name, L"old");
    EXPECT_EQ(track->name, L"old");
    EXPECT_FLOAT_EQ(effect->opacity, 0.25f);
  }
}

TEST(RecordChange, ANullItemMakesNothing) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto action = std::make_shared<GENERICITEMCHANGE>(nullptr);
  EXPECT_FALSE(scene->RecordPartChange(&action, nullptr));
  EXPECT_EQ(action, nullptr);
  EXPECT_FALSE(scene->RecordTrackChange(nullptr, nullptr));
  EXPECT_FALSE(scene->RecordEffectChange(nullptr, nullptr));
  EXPECT_TRUE(scene->undo.empty());
}

// ---- Colour set -------------------------------------------------------------------------------

// A solid-colour brush that records the colour it was given. COM interfaces have no virtual
// destructor; the brushes live on the stack of the tests.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeBrush : public ID2D1SolidColorBrush {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(ID2D1Resource) ||
        iid == __uuidof(ID2D1Brush) || iid == __uuidof(ID2D1SolidColorBrush)) {
      *out = static_cast<ID2D1SolidColorBrush*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) const override { *factory = nullptr; }
  void STDMETHODCALLTYPE SetOpacity(FLOAT) override {}
  void STDMETHODCALLTYPE SetTransform(const D2D1_MATRIX_3X2_F*) override {}
  FLOAT STDMETHODCALLTYPE GetOpacity() const override { return 1.0f; }
  void STDMETHODCALLTYPE GetTransform(D2D1_MATRIX_3X2_F*) const override {}
  void STDMETHODCALLTYPE SetColor(const D2D1_COLOR_F* value) override { color = *value; }
#ifdef WIDL_EXPLICIT_AGGREGATE_RETURNS
  D2D1_COLOR_F* STDMETHODCALLTYPE GetColor(D2D1_COLOR_F* out) const override {
    *out = color;
    return out;
  }
#else
  D2D1_COLOR_F STDMETHODCALLTYPE GetColor() const override { return color; }
#endif

  ULONG refs = 1;
  D2D1_COLOR_F color{-1, -1, -1, -1};
};
#pragma GCC diagnostic pop

struct ColorSetFixture {
  ModelStateGuard guard;
  std::array<D2D1_COLOR_F, 13> saved = ColorSet();
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  FakeBrush brush0;
  FakeBrush brush12;
  std::array<IUnknown*, 32> savedResources = scene->resources;

  ColorSetFixture() {
    auto options = std::make_shared<XML3::XML>();
    options->GetRootElement()->SetElementName("settings");
    SetOptionsDocument(options);
    scene->resources[0] = &brush0;
    scene->resources[12] = &brush12;
  }
  ~ColorSetFixture() {
    ColorSet() = saved;
    scene->resources = savedResources;
  }
};

bool SameColor(const D2D1_COLOR_F& a, const D2D1_COLOR_F& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(ColorSet, ApplySetsTheExistingBrushesAndSavesTheTwelveColours) {
  ColorSetFixture f;
  ColorSet()[0] = {0.5f, 0.25f, 0.125f, 1.0f};
  f.scene->ApplyColorSet();
  EXPECT_TRUE(SameColor(f.brush0.color, ColorSet()[0]));
  EXPECT_TRUE(SameColor(f.brush12.color, ColorSet()[12]));
  EXPECT_EQ(f.brush0.refs, 1u) << "every reference taken is given back";

  const auto saved = GetOptionsDocument()->GetRootElement()->FindElement("ColorSet");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->GetChildrenNum(), 12u);
  D2D1_COLOR_F light{};
  XML3::ReadColorFromXml(light, *saved->FindElement("lightcolor"), D2D1_COLOR_F{});
  EXPECT_FLOAT_EQ(light.g, 0.25f);

  SetOptionsDocument(nullptr);
  f.scene->ApplyColorSet();  // no options document: the brushes only
}

// A view that records what it was told, with the brush colour at that moment.
class RecordingView : public AEVIEW {
 public:
  explicit RecordingView(const FakeBrush& brush) : brush_(brush) {}
  void OnSceneChanged(AE*, uint64_t hint, uint64_t) override {
    hints.push_back(hint);
    colorAtNotice = brush_.color;
  }
  std::vector<uint64_t> hints;
  D2D1_COLOR_F colorAtNotice{};

 private:
  const FakeBrush& brush_;
};

TEST(ColorSet, EditorChangeStoresAppliesAndNotifiesInThatOrder) {
  struct Case {
    const char* label;
    int32_t editorIndex;
    bool stored;
  };
  const Case cases[] = {
      {"background preview (editor index 0 feeds slot 3)", 0, true},
      {"index above 11", 12, false},
      {"negative index", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ColorSetFixture f;
    f.scene->resources[2] = &f.brush0;
    f.scene->resources[0] = nullptr;
    auto view = std::make_shared<RecordingView>(f.brush0);
    f.scene->views.push_back(view);
    f.scene->resources[8] = &f.brush12;  // the views are told only while this resource exists
    const D2D1_COLOR_F picked{0.1f, 0.2f, 0.3f, 0.4f};
    const auto before = ColorSet();
    OnColorSetEditorChange(*f.scene, c.editorIndex, std::any(picked), nullptr);
    EXPECT_EQ(SameColor(ColorSet()[2], picked), c.stored);
    for (size_t slot = 0; slot < 13; ++slot) {
      if (!(c.stored && slot == 2)) {
        EXPECT_TRUE(SameColor(ColorSet()[slot], before[slot])) << slot;
      }
    }
    ASSERT_EQ(view->hints, std::vector<uint64_t>{0});
    EXPECT_TRUE(SameColor(view->colorAtNotice, ColorSet()[2])) << "applied before the notice";
    f.scene->views.clear();
  }
}

TEST(ColorSet, AValueThatIsNotAColourIsABadCastAndChangesNothing) {
  ColorSetFixture f;
  const auto before = ColorSet();
  EXPECT_THROW(OnColorSetEditorChange(*f.scene, 0, std::any(42), nullptr), std::bad_any_cast);
  EXPECT_TRUE(SameColor(ColorSet()[2], before[2]));
  EXPECT_EQ(GetOptionsDocument()->GetRootElement()->FindElement("ColorSet"), nullptr);
}

// ---- Track effect chain -----------------------------------------------------------------------

TEST(TrackEffects, AddSetsTheOwnerAndRemoveTakesTheFirstOccurrenceOut) {
  auto track = std::make_shared<TRACK>();
  auto a = std::make_shared<EFFX>();
  auto b = std::make_shared<EFFX>();
  track->AddEffect(track, a);
  track->AddEffect(track, b);
  track->AddEffect(track, a);
  track->AddEffect(track, nullptr);
  EXPECT_EQ(track->effects, (std::vector<std::shared_ptr<EFFX>>{a, b, a}));
  EXPECT_EQ(a->ownerTrack.lock(), track);

  track->mixerStrip.mixerState = 7;
  EXPECT_TRUE(track->RemoveEffect(a));
  EXPECT_EQ(track->effects, (std::vector<std::shared_ptr<EFFX>>{b, a}));
  EXPECT_FALSE(track->mixerStrip.mixerState.has_value()) << "the console rebuilds the strip";

  track->mixerStrip.mixerState = 7;
  EXPECT_FALSE(track->RemoveEffect(std::make_shared<EFFX>()));
  EXPECT_FALSE(track->RemoveEffect(nullptr));
  EXPECT_EQ(track->effects.size(), 2u);
  EXPECT_TRUE(track->mixerStrip.mixerState.has_value());
}

// ---- Panners in the track's saved form -----------------------------------------------------------

TEST(TrackPanners, WrittenReadBackAndDroppedWhenTheFormHasNone) {
  struct Case {
    const char* label;
    bool in;
    bool out;
  };
  const Case cases[] = {
      {"both panners", true, true},
      {"output panner only", false, true},
      {"none", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto track = std::make_shared<TRACK>();
    if (c.in) {
      track->inPan = std::make_shared<PAN>();
      track->inPan->law = 1.5f;
    }
    if (c.out) {
      track->outPan = std::make_shared<PAN>();
      track->outPan->points = {{0.3f, 0.7f}};
    }
    XML3::XML document;
    TrackSaveXml(*track, *document.GetRootElement());

    auto loaded = std::make_shared<TRACK>();
    loaded->inPan = std::make_shared<PAN>();
    const auto kept = loaded->inPan;
    TrackLoadXml(*loaded, loaded, nullptr, std::wstring(), *document.GetRootElement());
    EXPECT_EQ(loaded->inPan != nullptr, c.in);
    EXPECT_EQ(loaded->outPan != nullptr, c.out);
    if (c.in) {
      EXPECT_EQ(loaded->inPan, kept) << "loaded in place";
      EXPECT_FLOAT_EQ(loaded->inPan->law, 1.5f);
    }
    if (c.out) {
      ASSERT_EQ(loaded->outPan->points.size(), 1u);
      EXPECT_FLOAT_EQ(loaded->outPan->points[0].y, 0.7f);
    }
  }
}

}  // namespace
