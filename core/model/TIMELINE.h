#pragma once
// TIMELINE: one view of a scene's timeline: the stretch of time it shows (its base SAMPLERANGE, in
// samples), its cursor `pos`, time display, grid and snap, and the preview slots that the video
// engine and the editing window draw the view's previews into.
//
// A scene owns its timelines as a list of shared pointers and the index of the current one; the
// first timeline is made on first use (CurrentTimelineOf), so a scene asked for its current
// timeline always has one. A timeline keeps no pointer to its scene: the scene given to the
// constructor only chooses the initial view mode `vpm`.
//
// Grid: `resn`/`resd` is the grid step as a fraction (a new timeline holds 0/1). Code that steps
// by the grid goes through UsableGrid, which first repairs a grid with a part below 1 to 1/4, so
// it never divides by a zero step. A timeline read from a file never holds a zero part (LoadXml).
//
// Preview slots: at least one after every slot operation. The main thread and the video thread
// both use them: every slot operation holds the view's `previewLock` (recursive) while it works on
// the list. A caller that keeps a slot pointer from Preview while another thread may shorten the
// list (an exact SetPreviewCount releases slots) holds `previewLock` for as long as it uses the
// pointer; so does code that reads `previews` directly.
//
// Sample ranges: the two-attribute range element (SampleRangeSaveXml / SampleRangeLoadXml) lives
// here with the view that uses it; the scene's selection and the effect and video-data readers use
// it too.
//
// Threads: everything else on the main (window) thread. `state` is read by the scene's view
// notification on the thread that notifies.
#include <d2d1.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ranges/FRACTION.h"
#include "ranges/RANGE.h"
#include "xml3/XML3.h"

class AE;

// One preview slot of a timeline: the Direct2D bitmap the view's preview is drawn into and a
// second bitmap (the previous picture). Each pointer holds one reference, released with the slot.
struct PREVIEWBITMAP {
  PREVIEWBITMAP() = default;
  PREVIEWBITMAP(const PREVIEWBITMAP&) = delete;
  PREVIEWBITMAP& operator=(const PREVIEWBITMAP&) = delete;
  ~PREVIEWBITMAP();

  ID2D1Bitmap* bitmap = nullptr;
  ID2D1Bitmap* previousBitmap = nullptr;
};

// A sample range as the attributes `f` (start) and `l` (length) of `element`, both "%llu" (a
// negative length, the "to the end" value, is written as its all-ones unsigned form).
void SampleRangeSaveXml(const SAMPLERANGE& range, XML3::XMLElement& element);
// Reads `f` (default 0) and `l` (default all ones: no end) and assigns both; a value that does not
// scan gives the default. `element` is not changed.
void SampleRangeLoadXml(SAMPLERANGE& range, const XML3::XMLElement& element);

// SAMPLERANGE has virtual End/SetEnd but no virtual destructor; timelines are destroyed through
// shared pointers to TIMELINE, never through a range pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TIMELINE : public SAMPLERANGE {
 public:
  // While `state` holds this value the scene sends no view notifications.
  static constexpr int32_t kStateNoNotify = 3;

  // A view shows samples 0 to 480000 and has one preview slot. Without a scene `vpm` is 1; for a
  // scene it is 1 when the scene's `mode` is 1, else 0.
  TIMELINE();
  explicit TIMELINE(const AE* scene);

  TIMELINE(const TIMELINE&) = delete;
  TIMELINE& operator=(const TIMELINE&) = delete;

  // Preview slots, each operation under `previewLock`. SetPreviewCount: a count of 0 is taken as
  // 1; without `exact` the list only grows, with `exact` it gets exactly `count` slots (the first
  // ones kept, the others released); then every empty entry gets a new slot. PreviewCount fills
  // empty entries and returns the number of slots (never 0). Preview makes sure the slot exists
  // and returns it (null only for the index SIZE_MAX, which no list can reach); the list keeps it
  // (see the header comment on keeping the pointer). FillPreviews
  // gives every empty entry a new slot.
  void SetPreviewCount(size_t count, bool exact);
  size_t PreviewCount();
  PREVIEWBITMAP* Preview(size_t index);
  void FillPreviews();

  // The grid to step by: when `resn` or `resd` is below 1 the grid becomes 1/4; it is then stored
  // reduced and returned. Both parts of the result are at least 1.
  FRACTION UsableGrid();

  // Writes the view into `element` (the `timeline` element of the scene's `timelines` child).
  void SaveXml(XML3::XMLElement& element) const;
  // Reads a view written by SaveXml. Missing or unreadable values give the defaults of the format;
  // a grid with a zero part becomes 1/4. `vpm` (3 read as 1) and `vpml` are read only when `scene`
  // is given.
  void LoadXml(const AE* scene, XML3::XMLElement& element);

  // Two further ranges of the view's window (not saved).
  SAMPLERANGE range2{0, 480000};
  SAMPLERANGE range3{0, 480000};
  float border = 0;
  // How times are shown.
  int32_t timemode = 1;
  uint64_t atmm = 0;
  // Non-zero with `timemode` 1 or 2: positions map to x along the bars of the tempo map instead of
  // linearly over the visible range.
  uint32_t wmbne = 0;
  // Cursor position in samples.
  uint64_t pos = 0;
  int32_t fhb = 0;
  // Grid step resn/resd.
  int64_t resn = 0;
  int64_t resd = 1;
  // The preview slots; read or change them only while holding `previewLock`.
  std::vector<std::shared_ptr<PREVIEWBITMAP>> previews;
  mutable std::recursive_mutex previewLock;
  // View mode.
  int32_t vpm = 1;
  // kStateNoNotify silences the scene's view notifications; not saved.
  int32_t state = 0;
  bool vpml = false;
  // Snap mode.
  int32_t snap = 1;
};

#pragma GCC diagnostic pop

using TimelineList = std::vector<std::shared_ptr<TIMELINE>>;

// The current-timeline rule of a scene (AE::GetTimeline, AE::CurrentTimeline,
// AE::SetTimelineWindow): when `timelines` is empty, a first timeline is made for `owner` and
// appended. An index `current` past the end (a list replaced by a shorter one) is set back to 0.
// Returns the current timeline; never null unless the list holds a null entry there. Main thread.
std::shared_ptr<TIMELINE> CurrentTimelineOf(TimelineList& timelines, uint64_t& current,
                                            const AE* owner);
