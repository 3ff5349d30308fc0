// The scene: construction with the screen-size and kept-layout rules, view notification, undo
// recording, the link lock and the scene queries; also W::GetCurrentAE, which makes scenes.
//
// Link lock re-entrancy: each thread keeps a stack of the link accesses it is inside (frames on
// the caller's stack, linked through a thread_local pointer). A change or read of a scene that the
// thread already holds runs on the list it holds instead of taking the lock again. The frame names
// its scene, so a change of another scene inside a change still takes that scene's own lock.
#include "model/AE.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "localization/LocalizedStrings.h"
#include "model/EFFX.h"
#include "model/GENERICITEMCHANGE.h"
#include "model/MARKER.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/TIMELINE.h"
#include "model/UndoActions.h"
#include "paths/Paths.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "videngine/VideoEngine.h"

namespace {

std::atomic<size_t> g_undoLimit{100};
std::atomic<bool> g_wheelUndoMerge{false};

// One link access of the current thread: the scene, the list it holds and whether it holds it
// exclusively.
struct LinkFrame {
  const AE* scene;
  std::vector<LINK>* list;
  bool exclusive;
  LinkFrame* outer;
};

thread_local LinkFrame* t_linkFrames = nullptr;

LinkFrame* FindLinkFrame(const AE* scene) noexcept {
  for (LinkFrame* frame = t_linkFrames; frame; frame = frame->outer) {
    if (frame->scene == scene) {
      return frame;
    }
  }
  return nullptr;
}

// Pushes a frame for the lifetime of the object; pops it on every path.
class LinkFrameScope {
 public:
  LinkFrameScope(const AE* scene, bool exclusive) noexcept
      : frame_{scene, nullptr, exclusive, t_linkFrames} {
    t_linkFrames = &frame_;
  }
  LinkFrameScope(const LinkFrameScope&) = delete;
  LinkFrameScope& operator=(const LinkFrameScope&) = delete;
  ~LinkFrameScope() { t_linkFrames = frame_.outer; }

  void Hold(std::vector<LINK>* list) noexcept { frame_.list = list; }

 private:
  LinkFrame frame_;
};

template <typename Interface>
void ReleaseInterface(Interface*& pointer) noexcept {
  if (pointer) {
    pointer->Release();
    pointer = nullptr;
  }
}

// True when `window` holds `scene` in its scene list.
bool HoldsScene(const W& window, const AE* scene) {
  for (const auto& held : window.scenes) {
    if (held.get() == scene) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Process-wide settings ------------------------------------------------------------------

size_t GetUndoLimit() noexcept { return g_undoLimit.load(); }
void SetUndoLimit(size_t limit) noexcept { g_undoLimit.store(limit); }
bool GetWheelUndoMerge() noexcept { return g_wheelUndoMerge.load(); }
void SetWheelUndoMerge(bool merge) noexcept { g_wheelUndoMerge.store(merge); }

const std::array<AEColorSetEntry, 13>& ColorSetEntries() noexcept {
  static const std::array<AEColorSetEntry, 13> entries = {{
      {"lightcolor", {0.8f, 0.9f, 0.9f, 0.08f}, 7},
      {"whitecolor", {0.7f, 0.7f, 0.7f, 1.0f}, 5},
      {"bgcolor", {0.17f, 0.17f, 0.17f, 1.0f}, 0},
      {"snapcolor", {0.6f, 0.6f, 0.6f, 0.3f}, 1},
      {"snapcolorna", {0.25f, 0.25f, 0.25f, 1.0f}, 11},
      {"separatorcolor", {0.04625f, 0.04625f, 0.04625f, 1.0f}, 2},
      {"redcolor", {0.82f, 0.0f, 0.0f, 0.9f}, 9},
      {"yellowcolor", {0.7f, 0.6f, 0.0f, 0.9f}, 8},
      {"blackcolor", {0.0f, 0.0f, 0.0f, 1.0f}, 6},
      {"selectcolor", {1.0f, 1.0f, 0.2f, 0.5f}, 3},
      {"armcolor", {0.9f, 0.2f, 0.2f, 1.0f}, 10},
      {"polygoncolor", {0.0f, 0.717f, 0.902f, 1.0f}, 4},
      {nullptr, {0.2f, 0.8f, 0.2f, 0.9f}, -1},
  }};
  return entries;
}

std::array<D2D1_COLOR_F, 13>& ColorSet() noexcept {
  static std::array<D2D1_COLOR_F, 13> colors = [] {
    std::array<D2D1_COLOR_F, 13> defaults{};
    for (size_t i = 0; i < defaults.size(); ++i) {
      defaults[i] = ColorSetEntries()[i].defaultColor;
    }
    return defaults;
  }();
  return colors;
}

int32_t ColorSetSlotOfEditorIndex(int32_t editorIndex) noexcept {
  if (editorIndex < 0 || editorIndex > 11) {
    return -1;
  }
  const auto& entries = ColorSetEntries();
  for (size_t slot = 0; slot < entries.size(); ++slot) {
    if (entries[slot].editorIndex == editorIndex) {
      return static_cast<int32_t>(slot);
    }
  }
  return -1;
}

bool PluginMenuBefore(const PLUGINENTRY& a, const PLUGINENTRY& b) {
  if (a.name != b.name) {
    return a.name < b.name;
  }
  const bool aHasSecond = !a.text2.empty();
  const bool bHasSecond = !b.text2.empty();
  if (aHasSecond != bHasSecond) {
    return aHasSecond;
  }
  if (aHasSecond && a.text2 != b.text2) {
    return a.text2 < b.text2;
  }
  return a.text3 < b.text3;
}

// ---- Views ------------------------------------------------------------------------------------

void AEVIEW::OnModelNotification(int32_t, TRACK*) {}
void AEVIEW::OnSceneChanged(AE*, uint64_t, uint64_t) {}
void AEVIEW::ViewOperation3() {}
void AEVIEW::ViewOperation4() {}
void AEVIEW::ViewOperation5() {}
void AEVIEW::Invalidate(bool) {}
void AEVIEW::ViewOperation7() {}
void AEVIEW::ViewOperation8() {}
void AEVIEW::ViewOperation9() {}
void AEVIEW::ViewOperation10() {}
void AEVIEW::ViewOperation11() {}
void AEVIEW::ViewOperation12() {}
void AEVIEW::OnPartBuildsDone(const std::shared_ptr<PART>&) {}
void AEVIEW::ViewOperation14() {}
void AEVIEW::ViewOperation15() {}
void AEVIEW::OnPartCommand(int32_t, const std::vector<std::shared_ptr<PART>>&, uint32_t) {}
AEVIEW::~AEVIEW() = default;

// ---- Construction -----------------------------------------------------------------------------

AE::GeometryRecord::~GeometryRecord() {
  ReleaseInterface(bitmap);
  ReleaseInterface(geometry);
}

AE::AE() {
  links = std::make_shared<tlock2<std::vector<LINK>>>();
  raw = static_cast<float>(PickForScreenSize(200, 300));
  law = static_cast<float>(PickForScreenSize(180, 300));
  vps = static_cast<float>(PickForScreenSize(400, 600));
  toolswidth = static_cast<float>(PickForScreenSize(32, 48));
  trsheight = static_cast<float>(PickForScreenSize(30, 50));
  markersDisplay = 0;
  ApplyKeptLayout();
}

AE::~AE() {
  for (auto it = resources.rbegin(); it != resources.rend(); ++it) {
    ReleaseInterface(*it);
  }
}

void AE::ApplyKeptLayout() noexcept {
  try {
    const auto document = GetOptionsDocument();
    if (!document) {
      return;
    }
    const auto keep = document->GetRootElement()->FindElement("keepae");
    if (!keep || keep->GetVariableNum() == 0) {
      return;
    }
    const auto readFloat = [&keep](const char* key, float& value) {
      if (const auto item = keep->GetVariable(key)) {
        value = item->GetValueFloat(value);
      }
    };
    readFloat("bayright", bayright);
    readFloat("toolswidth", toolswidth);
    readFloat("trsheight", trsheight);
    readFloat("qmh", qmh);
    readFloat("law", law);
    readFloat("raw", raw);
    if (const auto item = keep->GetVariable("vps")) {
      vps = static_cast<float>(item->GetValueInt(static_cast<int32_t>(vps)));
    }
  } catch (...) {
    // The kept layout is a convenience; a damaged options tree leaves the constructed layout.
  }
}

// ---- Views ------------------------------------------------------------------------------------

void AE::NotifyViews(uint64_t hint) {
  if (AreViewUpdatesSuspended()) {
    return;
  }
  if (currentTimeline < timelines.size() && timelines[currentTimeline] &&
      timelines[currentTimeline]->state == TIMELINE::kStateNoNotify) {
    return;
  }
  if (!resources[8]) {
    const auto main = W::GetMain(false);
    if (main && main->scenes.size() == 1) {
      return;
    }
  }
  // A copy of the list: a view may register or remove views while it is told.
  const auto snapshot = views;
  for (const auto& view : snapshot) {
    if (const std::shared_ptr<AEVIEW> held = view) {
      held->OnSceneChanged(this, hint, 0);
    }
  }
}

void AE::InvalidateViews() {
  const auto snapshot = views;
  for (const auto& view : snapshot) {
    if (const std::shared_ptr<AEVIEW> held = view) {
      held->Invalidate(true);
    }
  }
}

// ---- Undo history -----------------------------------------------------------------------------

void AE::PushUndo(std::vector<std::shared_ptr<UNDOACTION>> actions, bool merge) {
  SetWheelUndoMerge(false);
  if (actions.empty()) {
    return;
  }
  if (std::any_of(actions.begin(), actions.end(), [](const auto& a) { return a == nullptr; })) {
    return;
  }
  if (merge && !undo.empty()) {
    auto& newest = undo.front().actions;
    newest.insert(newest.end(), std::make_move_iterator(actions.begin()),
                  std::make_move_iterator(actions.end()));
    return;
  }
  UndoGroup group;
  group.actions = std::move(actions);
  undo.push_front(std::move(group));
  const size_t limit = GetUndoLimit();
  while (undo.size() > limit) {
    undo.pop_back();
  }
}

AE::MarkedGroup AE::FindMarkedGroup() const {
  MarkedGroup result;
  size_t passed = 0;
  for (const auto& group : undo) {
    ++passed;
    if (group.mark) {
      result.found = true;
      result.count = passed;
      return result;
    }
  }
  passed = 0;
  for (const auto& group : redo) {
    ++passed;
    if (group.mark) {
      result.found = true;
      result.inRedo = true;
      result.count = passed;
      return result;
    }
  }
  return result;
}

void AE::ClearHistory() {
  // Moved out first: an action that dies may release items whose destructors look at the scene.
  auto oldUndo = std::move(undo);
  auto oldRedo = std::move(redo);
  undo.clear();
  redo.clear();
  undoNames.clear();
  redoNames.clear();
  oldUndo.clear();
  oldRedo.clear();
  NotifyViews(0);
  InvalidateViews();
}

// ---- Links ------------------------------------------------------------------------------------

void AE::ReadLinks(const std::function<void(const std::vector<LINK>&)>& function) const {
  if (LinkFrame* frame = FindLinkFrame(this); frame && frame->list) {
    function(*frame->list);
    return;
  }
  LinkFrameScope scope(this, false);
  links->ReadLocked([&](const std::vector<LINK>& list) {
    scope.Hold(const_cast<std::vector<LINK>*>(&list));
    function(list);
  });
}

void AE::ModifyLinksNoResult(const std::function<void(std::vector<LINK>&)>& function) {
  if (LinkFrame* frame = FindLinkFrame(this); frame && frame->list) {
    if (!frame->exclusive) {
      // The thread holds the lock shared; taking it exclusively would deadlock, and changing the
      // list under a shared hold would race with the other readers.
      throw std::logic_error("link change inside a link read of the same scene");
    }
    function(*frame->list);
    return;
  }
  for (const auto& track : tracks) {
    if (track) {
      track->routingText1.clear();
      track->routingText2.clear();
    }
  }
  LinkFrameScope scope(this, true);
  links->WriteCall([&](std::vector<LINK>& list) {
    scope.Hold(&list);
    function(list);
    if (!aux.empty()) {
      SortLinks(list);
    }
  });
}

// ---- Queries ----------------------------------------------------------------------------------

uint32_t AE::GetSampleRate() {
  W* holder = nullptr;
  const auto& windows = W::Windows();
  if (W* cached = ownerCache.load()) {
    for (const auto& window : windows) {
      if (window.get() == cached && HoldsScene(*window, this)) {
        holder = cached;
        break;
      }
    }
  }
  if (!holder) {
    for (const auto& window : windows) {
      if (window && HoldsScene(*window, this)) {
        holder = window.get();
        break;
      }
    }
    ownerCache.store(holder);
  }
  if (holder) {
    if (const uint32_t rate = GetAudioDeviceSampleRate(holder->audioDevice)) {
      return rate;
    }
  }
  return 48000;
}

size_t AE::CountSoloTracks() const {
  return static_cast<size_t>(std::count_if(tracks.begin(), tracks.end(),
                                           [](const auto& t) { return t && t->solo != 0; }));
}

std::shared_ptr<TIMELINE> AE::GetTimeline(uint64_t index) {
  auto current = CurrentTimelineOf(timelines, currentTimeline, this);
  if (index == kCurrentTimeline) {
    return current;
  }
  return index < timelines.size() ? timelines[index] : nullptr;
}

bool AE::AddMarker(const std::shared_ptr<MARKER>& marker, bool noUndo, uint64_t, bool, int32_t) {
  if (!InsertMarker(markers, marker)) {
    return false;
  }
  if (!noUndo) {
    std::shared_ptr<CHANGEMARKERACTION> action;
    MakeChangeMarkerAction(action, nullptr);
    action->scene = this;
    action->newMarker = marker;
    PushUndo({action}, false);
  }
  return true;
}

bool AE::RemoveMarker(const std::shared_ptr<MARKER>& marker, bool noUndo, uint64_t) {
  if (!marker || !EraseMarker(markers, marker.get())) {
    return false;
  }
  if (!noUndo) {
    std::shared_ptr<CHANGEMARKERACTION> action;
    MakeChangeMarkerAction(action, nullptr);
    action->scene = this;
    action->oldMarker = marker;
    PushUndo({action}, false);
  }
  return true;
}

// The measure (beat index) that holds `samplePosition`. The measures are walked from the start in
// runs between the measures at which markers stand, since only there can the tempo or the time
// signature change. A measure of signature N/D at tempo T (quarter notes per minute) lasts
// N x 4/D quarter notes of 60/T seconds each.
uint64_t AE::MeasureAt(uint64_t samplePosition) {
  const double rate = GetSampleRate();
  const double target = static_cast<double>(samplePosition);
  double start = 0;
  uint64_t measure = 0;
  for (;;) {
    const double tempo = TempoAtMeasure(markers, measure);
    const FRACTION signature = TimeSignatureAtMeasure(markers, measure);
    const double length = static_cast<double>(signature.numerator) * 4.0 /
                          static_cast<double>(signature.denominator) * 60.0 / tempo * rate;
    uint64_t next = ~0ull;
    for (const auto& marker : markers) {
      if (marker && marker->pos.m > measure) {
        next = std::min(next, marker->pos.m);
      }
    }
    const double runEnd = next == ~0ull ? target + 1 : start + static_cast<double>(next - measure) * length;
    if (target < runEnd) {
      return measure + static_cast<uint64_t>((target - start) / length);
    }
    start = runEnd;
    measure = next;
  }
}

int32_t AE::TempoAt(uint64_t samplePosition) {
  return TempoAtMeasure(markers, MeasureAt(samplePosition));
}

FRACTION AE::TimeSignatureAt(uint64_t samplePosition) {
  return TimeSignatureAtMeasure(markers, MeasureAt(samplePosition));
}

std::vector<PLUGINENTRY> AE::PluginMenuEntries() const {
  auto entries = plugins;
  std::sort(entries.begin(), entries.end(), PluginMenuBefore);
  return entries;
}

// ---- Snapshot records -------------------------------------------------------------------------

namespace {

// Makes a snapshot action of `kind` over `item` with `text` (or the numbered text `textId`), hands
// it out and pushes it unless onlyReturn.
template <typename Item>
bool RecordSnapshot(AE& scene, std::shared_ptr<GENERICITEMCHANGE>* out,
                    const std::shared_ptr<Item>& item, int32_t kind, int textId,
                    const wchar_t* name, bool onlyReturn, std::string text) {
  std::shared_ptr<GENERICITEMCHANGE> action;
  const std::wstring description = name ? std::wstring(name) : GetLocalizedString(textId);
  MakeGenericItemChange(action, description.c_str());
  action->item = item;
  action->kind = kind;
  action->scene = &scene;
  action->snapshot = std::move(text);
  if (out) {
    *out = action;
  }
  if (!onlyReturn) {
    scene.PushUndo({action}, false);
  }
  return true;
}

}  // namespace

bool AE::RecordPartChange(std::shared_ptr<GENERICITEMCHANGE>* out,
                          const std::shared_ptr<PART>& part, bool onlyReturn, const wchar_t* name) {
  if (out) {
    out->reset();
  }
  if (!part) {
    return false;
  }
  return RecordSnapshot(*this, out, part, GENERICITEMCHANGE::kPartState, 205, name, onlyReturn,
                        PartXmlText(*part));
}

bool AE::RecordTrackChange(std::shared_ptr<GENERICITEMCHANGE>* out,
                           const std::shared_ptr<TRACK>& track, bool onlyReturn,
                           const wchar_t* name) {
  if (out) {
    out->reset();
  }
  if (!track) {
    return false;
  }
  return RecordSnapshot(*this, out, track, GENERICITEMCHANGE::kTrackState, 206, name, onlyReturn,
                        TrackXmlText(*track));
}

bool AE::RecordEffectChange(std::shared_ptr<GENERICITEMCHANGE>* out,
                            const std::shared_ptr<EFFX>& effect, bool onlyReturn,
                            const wchar_t* name) {
  if (out) {
    out->reset();
  }
  if (!effect) {
    return false;
  }
  return RecordSnapshot(*this, out, effect, GENERICITEMCHANGE::kEffectState, 207, name, onlyReturn,
                        EffectXmlText(*effect));
}

// ---- Takes ------------------------------------------------------------------------------------

bool AE::SwitchTake(std::shared_ptr<PART>& out, const std::shared_ptr<PART>& part, uint64_t take,
                    bool noUndo) {
  out = part;
  if (!part) {
    return false;
  }
  const std::shared_ptr<TRACK> track = part->GetTrack(false);
  if (!track || track->GetProject().get() != this) {
    return false;
  }
  const auto slot = std::find(track->parts.begin(), track->parts.end(), part);
  if (slot == track->parts.end()) {
    return false;
  }
  // The group in take order; a stored number beyond the group puts the part last.
  const uint64_t own = std::min<uint64_t>(part->take, part->takes.size());
  std::vector<std::shared_ptr<PART>> group = part->takes;
  group.insert(group.begin() + static_cast<std::ptrdiff_t>(own), part);
  if (take >= group.size()) {
    return false;
  }
  if (take == own) {
    return true;
  }
  const std::shared_ptr<PART> next = group[static_cast<size_t>(take)];
  if (!next || std::count(group.begin(), group.end(), next) != 1) {
    return false;
  }
  group.erase(group.begin() + static_cast<std::ptrdiff_t>(take));

  const size_t index = static_cast<size_t>(slot - track->parts.begin());
  ModifyLinksNoResult([&](std::vector<LINK>&) { track->parts[index] = next; });
  next->pos = part->pos;
  next->SetTrack(track);
  next->ownerScene = part->ownerScene;
  next->takes = std::move(group);
  next->take = take;
  next->cachedLength = kUnsetLength;
  next->cachedTransitionHalfLength = kUnsetLength;
  part->takes.clear();
  part->take = own;
  out = next;

  if (!noUndo) {
    const std::wstring description = GetLocalizedString(1661);
    auto action = std::make_shared<SWITCHTAKEACTION>(description.c_str());
    action->part = next;
    action->take = own;
    PushUndo({action}, false);
  }
  return true;
}

// ---- Colour set -------------------------------------------------------------------------------

void AE::ApplyColorSet() {
  const auto& colors = ColorSet();
  for (size_t slot = 0; slot < colors.size(); ++slot) {
    if (!resources[slot]) {
      continue;
    }
    ID2D1SolidColorBrush* brush = nullptr;
    if (SUCCEEDED(resources[slot]->QueryInterface(__uuidof(ID2D1SolidColorBrush),
                                                  reinterpret_cast<void**>(&brush))) &&
        brush) {
      brush->SetColor(colors[slot]);
      brush->Release();
    }
  }
  const std::shared_ptr<XML3::XML> options = GetOptionsDocument();
  if (!options) {
    return;
  }
  XML3::XMLElement* saved = options->GetRootElement()->FindElement("ColorSet", true).get();
  const auto& entries = ColorSetEntries();
  for (size_t slot = 0; slot < entries.size(); ++slot) {
    if (entries[slot].name) {
      XML3::WriteColorToXml(colors[slot], *saved->FindElement(entries[slot].name, true));
    }
  }
}

void OnColorSetEditorChange(AE& scene, int32_t editorIndex, const std::any& value,
                            HWND previewWindow) {
  const auto color = std::any_cast<D2D1_COLOR_F>(value);
  const int32_t slot = ColorSetSlotOfEditorIndex(editorIndex);
  if (slot >= 0) {
    ColorSet()[static_cast<size_t>(slot)] = color;
  }
  scene.ApplyColorSet();
  scene.NotifyViews(0);
  if (previewWindow) {
    InvalidateRect(previewWindow, nullptr, TRUE);
  }
}

// ---- The application object's current scene ---------------------------------------------------

std::shared_ptr<AE> W::GetCurrentAE() {
  if (scenes.empty()) {
    scenes.push_back(std::make_shared<AE>());
  }
  if (!currentScene) {
    currentScene = scenes.front();
  }
  if (!currentScene->owner) {
    currentScene->owner = this;
  }
  return currentScene;
}
