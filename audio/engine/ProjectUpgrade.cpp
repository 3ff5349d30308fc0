// The document upgrade works on the parsed tree only; the file changes when the project is saved
// again. Reads go through FindVariable(..., create) so that every value looked at exists
// afterwards (an absent size is written back as 0 by the rescale, which the reader reads as it
// would read the absent value). Sizes are multiplied in single precision, as they are stored.
#include "engine/ProjectUpgrade.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/AppState.h"
#include "shell/W.h"

namespace {

using ElementList = std::vector<std::shared_ptr<XML3::XMLElement>>;

// The children of `element`'s list `listName`, the list added (empty) when missing.
ElementList ChildrenOf(XML3::XMLElement& element, const char* listName) {
  return element.FindElement(listName, true)->GetChildren();
}

int32_t ReadInt(XML3::XMLElement& element, const char* name) {
  return element.FindVariable(name, true)->GetValueInt(0);
}

float ReadFloat(XML3::XMLElement& element, const char* name) {
  return element.FindVariable(name, true)->GetValueFloat(0.0f);
}

void Scale(XML3::XMLElement& element, const char* name, float factor) {
  element.FindVariable(name, true)->SetValueFloat(ReadFloat(element, name) * factor);
}

void MoveBayIntoBaysList(XML3::XMLElement& scene) {
  const auto bay = scene.FindElement("bay", false);
  if (!bay) {
    return;
  }
  scene.RemoveElement(bay.get());
  scene.FindElement("bays", true)->InsertSharedCopy(SIZE_MAX, *bay);
}

void MoveTrackHeights(XML3::XMLElement& scene) {
  for (const auto& track : ChildrenOf(scene, "tracks")) {
    const float height = ReadFloat(*track, "fh");
    if (height > 0) {
      const auto timeline = track->FindElement("timelines", true)->FindElement("timeline", true);
      timeline->FindVariable("th", true)->SetValueFloat(height);
    }
  }
}

void DeleteOldPeakFile(const std::wstring& projectFile) {
  const size_t slash = projectFile.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    return;
  }
  const std::wstring folder = projectFile.substr(0, slash);
  if (folder.size() <= 3) {
    return;
  }
  DeleteFileW((folder + L"\\peaks.peaks").c_str());
}

}  // namespace

bool RescaleProjectViewSizes(XML3::XML& document, int width, int height) {
  XML3::XMLElement& root = *document.GetRootElement();
  const int32_t savedWidth = ReadInt(root, "lwi");
  const int32_t savedHeight = ReadInt(root, "lhe");
  if (savedWidth < 1 || width < 1 || height < 1 || savedHeight < 1) {
    return false;
  }
  if (savedWidth == width && savedHeight == height) {
    return false;
  }
  const float byWidth = static_cast<float>(width) / static_cast<float>(savedWidth);
  const float byHeight = static_cast<float>(height) / static_cast<float>(savedHeight);
  for (const auto& scene : ChildrenOf(root, "scenes")) {
    for (const auto& timeline : ChildrenOf(*scene, "timelines")) {
      Scale(*timeline, "mah", byHeight);
    }
    Scale(*scene, "bayright", byWidth);
    Scale(*scene, "law", byWidth);
    Scale(*scene, "raw", byWidth);
    Scale(*scene, "qmh", byHeight);
    Scale(*scene, "vps", byHeight);
    for (const auto& track : ChildrenOf(*scene, "tracks")) {
      for (const auto& timeline : ChildrenOf(*track, "timelines")) {
        Scale(*timeline, "th", byHeight);
      }
    }
  }
  return true;
}

void UpgradeProjectDocument(HWND, XML3::XML& document, const std::wstring& projectFile) {
  XML3::XMLElement& root = *document.GetRootElement();
  const int32_t build = BuildNumber.load();
  const int32_t version = ReadInt(root, "v");
  if (version < build) {
    const ElementList scenes = ChildrenOf(root, "scenes");
    if (version < 703) {
      for (const auto& scene : scenes) {
        MoveBayIntoBaysList(*scene);
      }
    }
    if (version < 1095) {
      for (const auto& scene : scenes) {
        MoveTrackHeights(*scene);
      }
    }
    if (version < 5918) {
      DeleteOldPeakFile(projectFile);
    }
    root.FindVariable("v", true)->SetValueInt(build);
  }
  RescaleProjectViewSizes(document, GetScreenWidth(true), GetScreenHeight(true));
}
