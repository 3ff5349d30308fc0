// The document upgrade runs on the parsed tree only: each step looks its elements up without
// creating what is missing (except where a step moves or copies a value into a child), so an
// unusual or hostile document is changed no further than the steps need. Values are rescaled in
// double precision and stored as "%f" of the float, as the element writers store floats.
#include "engine/ProjectUpgrade.h"

#include <cmath>
#include <memory>
#include <vector>

#include "shell/AppState.h"
#include "shell/W.h"

namespace {

using ElementList = std::vector<std::shared_ptr<XML3::XMLElement>>;

ElementList ChildrenOf(XML3::XMLElement& element, const char* listName) {
  const auto list = element.FindElement(listName, false);
  return list ? list->GetChildren() : ElementList{};
}

// Multiplies the attribute `name` of `element` by `factor` when it holds a finite number.
void Scale(XML3::XMLElement& element, const char* name, double factor) {
  const auto variable = element.GetVariable(name);
  if (!variable) {
    return;
  }
  const float value = variable->GetValueFloat(NAN);
  if (!std::isfinite(value)) {
    return;
  }
  variable->SetValueFloat(static_cast<float>(value * factor));
}

void MoveBaysIntoBaysList(XML3::XMLElement& scene) {
  ElementList bays;
  for (const auto& child : scene.GetChildren()) {
    if (child->GetElementName() == "bay") {
      bays.push_back(child);
    }
  }
  if (bays.empty()) {
    return;
  }
  const auto list = scene.FindElement("bays", true);
  for (const auto& bay : bays) {
    list->InsertSharedCopy(SIZE_MAX, *bay);
    scene.RemoveElement(bay.get());
  }
}

void CopyTrackHeights(XML3::XMLElement& scene) {
  for (const auto& track : ChildrenOf(scene, "tracks")) {
    const auto fh = track->GetVariable("fh");
    if (!fh) {
      continue;
    }
    const float height = fh->GetValueFloat(0);
    if (!(height > 0)) {
      continue;
    }
    const auto timeline = track->FindElement("timelines", true)->FindElement("timeline", true);
    timeline->GetOrAddVariable("th")->SetValueFloat(height);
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
  const auto lwiVariable = root.GetVariable("lwi");
  const auto lheVariable = root.GetVariable("lhe");
  const int savedWidth = lwiVariable ? lwiVariable->GetValueInt(0) : 0;
  const int savedHeight = lheVariable ? lheVariable->GetValueInt(0) : 0;
  if (savedWidth < 1 || savedHeight < 1 || width < 1 || height < 1) {
    return false;
  }
  if (savedWidth == width && savedHeight == height) {
    return false;
  }
  const double byHeight = static_cast<double>(height) / savedHeight;
  const double byWidth = static_cast<double>(width) / savedWidth;
  for (const auto& scene : ChildrenOf(root, "scenes")) {
    for (const auto& timeline : ChildrenOf(*scene, "timelines")) {
      Scale(*timeline, "mah", byHeight);
    }
    Scale(*scene, "qmh", byHeight);
    Scale(*scene, "vps", byHeight);
    Scale(*scene, "bayright", byWidth);
    Scale(*scene, "law", byWidth);
    Scale(*scene, "raw", byWidth);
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
  const auto versionVariable = root.GetVariable("v");
  const int64_t version = versionVariable ? versionVariable->GetValueInt(0) : 0;
  if (version < static_cast<int64_t>(kProgramVersionNumber)) {
    for (const auto& scene : ChildrenOf(root, "scenes")) {
      if (version < 703) {
        MoveBaysIntoBaysList(*scene);
      }
      if (version <= 1094) {
        CopyTrackHeights(*scene);
      }
    }
    if (version <= 5917) {
      DeleteOldPeakFile(projectFile);
    }
    root.GetOrAddVariable("v")->SetValueUInt(kProgramVersionNumber);
  }
  RescaleProjectViewSizes(document, GetScreenWidth(true), GetScreenHeight(true));
}
