// Timeline views: construction, the preview slots, the grid repair and the `timeline` element.
//
// The element: child `viewpos` (the sample range element: f = start, l = length, "%llu"), then pos
// ("%llu", only when non-zero), timemode, border (only when above 0), vpm, vpml (only when set),
// wmbne (only when non-zero), snap, atmm ("%llu", only when non-zero), fhb (only when non-zero),
// resn and resd ("%lli"). The reader never adds attributes or children to the element it reads; a
// missing `viewpos` reads as an empty one (start 0, length all ones).
#include "model/TIMELINE.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "model/AE.h"

namespace {

constexpr int64_t kViewLength = 480000;

// A signed 64-bit attribute ("%lli": decimal, 0x hex or leading-0 octal); `def` when the attribute
// is missing or its text does not start with a number.
int64_t ReadI64(const XML3::XMLElement& element, const char* name, int64_t def) {
  const auto variable = element.GetVariable(name);
  if (!variable) return def;
  const char* text = variable->GetValue().c_str();
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  if (end == text) return def;
  return static_cast<int64_t>(value);
}

int32_t ReadInt(const XML3::XMLElement& element, const char* name, int32_t def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueInt(def) : def;
}

uint64_t ReadU64(const XML3::XMLElement& element, const char* name, uint64_t def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueU64(def) : def;
}

float ReadFloat(const XML3::XMLElement& element, const char* name, float def) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueFloat(def) : def;
}

void WriteI64(XML3::XMLElement& element, const char* name, int64_t value) {
  element.FindVariable(name, true)->SetFormattedValue("%lli", static_cast<long long>(value));
}

}  // namespace

void SampleRangeSaveXml(const SAMPLERANGE& range, XML3::XMLElement& element) {
  element.FindVariable("f", true)->SetValueU64(static_cast<uint64_t>(range.start));
  element.FindVariable("l", true)->SetValueU64(static_cast<uint64_t>(range.length));
}

void SampleRangeLoadXml(SAMPLERANGE& range, const XML3::XMLElement& element) {
  range.start = static_cast<int64_t>(ReadU64(element, "f", 0));
  range.length = static_cast<int64_t>(ReadU64(element, "l", std::numeric_limits<uint64_t>::max()));
}

PREVIEWBITMAP::~PREVIEWBITMAP() {
  if (previousBitmap) previousBitmap->Release();
  if (bitmap) bitmap->Release();
}

TIMELINE::TIMELINE() : TIMELINE(nullptr) {}

TIMELINE::TIMELINE(const AE* scene) : SAMPLERANGE(0, kViewLength) {
  if (scene) vpm = scene->mode == 1 ? 1 : 0;
  SetPreviewCount(1, false);
}

void TIMELINE::SetPreviewCount(size_t count, bool exact) {
  std::lock_guard<std::recursive_mutex> hold(previewLock);
  if (count == 0) count = 1;
  if (exact || previews.size() < count) previews.resize(count);
  FillPreviews();
}

size_t TIMELINE::PreviewCount() {
  std::lock_guard<std::recursive_mutex> hold(previewLock);
  if (previews.empty()) previews.resize(1);
  FillPreviews();
  return previews.size();
}

PREVIEWBITMAP* TIMELINE::Preview(size_t index) {
  std::lock_guard<std::recursive_mutex> hold(previewLock);
  // index + 1 would wrap for the largest index; the list could never grow that far anyway.
  if (index == SIZE_MAX) return nullptr;
  SetPreviewCount(index + 1, false);
  return previews[index].get();
}

void TIMELINE::FillPreviews() {
  std::lock_guard<std::recursive_mutex> hold(previewLock);
  for (auto& slot : previews) {
    if (!slot) slot = std::make_shared<PREVIEWBITMAP>();
  }
}

FRACTION TIMELINE::UsableGrid() {
  if (resn < 1 || resd < 1) {
    resn = 1;
    resd = 4;
  }
  FRACTION grid{resn, resd};
  grid.Reduce();
  resn = grid.numerator;
  resd = grid.denominator;
  return grid;
}

void TIMELINE::SaveXml(XML3::XMLElement& element) const {
  SampleRangeSaveXml(*this, *element.FindElement("viewpos", true));
  if (pos != 0) element.FindVariable("pos", true)->SetValueU64(pos);
  element.FindVariable("timemode", true)->SetValueInt(timemode);
  if (border > 0) element.FindVariable("border", true)->SetValueFloat(border);
  element.FindVariable("vpm", true)->SetValueInt(vpm);
  if (vpml) element.FindVariable("vpml", true)->SetValueInt(1);
  if (wmbne != 0) element.FindVariable("wmbne", true)->SetValueUInt(wmbne);
  element.FindVariable("snap", true)->SetValueInt(snap);
  if (atmm != 0) element.FindVariable("atmm", true)->SetValueU64(atmm);
  if (fhb != 0) element.FindVariable("fhb", true)->SetValueInt(fhb);
  WriteI64(element, "resn", resn);
  WriteI64(element, "resd", resd);
}

void TIMELINE::LoadXml(const AE* scene, XML3::XMLElement& element) {
  timemode = ReadInt(element, "timemode", timemode);
  // A missing viewpos, or a missing l, gives a view reaching to the end (the unset length).
  if (const auto view = element.FindElement("viewpos")) {
    SampleRangeLoadXml(*this, *view);
  } else {
    SampleRangeLoadXml(*this, XML3::XMLElement());
  }
  pos = ReadU64(element, "pos", 0);
  border = ReadFloat(element, "border", 0);
  wmbne = static_cast<uint32_t>(ReadU64(element, "wmbne", 0));
  snap = ReadInt(element, "snap", 1);
  atmm = ReadU64(element, "atmm", 0);
  fhb = ReadInt(element, "fhb", 0);
  resn = ReadI64(element, "resn", 1);
  resd = ReadI64(element, "resd", 4);
  if (resn == 0 || resd == 0) {
    resn = 1;
    resd = 4;
  }
  if (scene) {
    vpm = ReadInt(element, "vpm", 0);
    if (vpm == 3) vpm = 1;
    vpml = ReadInt(element, "vpml", 0) != 0;
  }
}

std::shared_ptr<TIMELINE> CurrentTimelineOf(TimelineList& timelines, uint64_t& current,
                                            const AE* owner) {
  if (timelines.empty()) timelines.push_back(std::make_shared<TIMELINE>(owner));
  if (current >= timelines.size()) current = 0;
  return timelines[current];
}
