// The registry of music-visualiser COM classes that may be created from a class id read from a
// project file. Both the shader-visualisation payload and the visualisation video payload ask it,
// so that an id from a file never instantiates an arbitrary COM class.
#include <algorithm>
#include <cstring>
#include <vector>

#include "shaders/HLSLVISUALIZATION.h"

namespace {

std::vector<GUID>& VisualizerClasses() {
  static std::vector<GUID> classes;
  return classes;
}

bool IsNull(const GUID& clsid) noexcept {
  const GUID null{};
  return std::memcmp(&clsid, &null, sizeof(GUID)) == 0;
}

}  // namespace

bool IsKnownVisualizerClass(const GUID& clsid) noexcept {
  if (IsNull(clsid)) return false;
  const std::vector<GUID>& classes = VisualizerClasses();
  return std::any_of(classes.begin(), classes.end(), [&](const GUID& known) {
    return std::memcmp(&known, &clsid, sizeof(GUID)) == 0;
  });
}

void RegisterVisualizerClass(const GUID& clsid) {
  if (IsNull(clsid) || IsKnownVisualizerClass(clsid)) return;
  VisualizerClasses().push_back(clsid);
}
