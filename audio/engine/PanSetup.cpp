#include "engine/PanSetup.h"

#include <memory>

#include "shell/AppState.h"
#include "text/GuidText.h"
#include "xml3/XML3.h"

std::vector<PAN>& DevicePanSetup() {
  static std::vector<PAN> records;
  return records;
}

bool LoadPanSetup(const GUID& driverClassId) {
  if (IsEqualGUID(driverClassId, GUID{})) {
    return false;
  }
  const std::shared_ptr<XML3::XML> options = GetOptionsDocument();
  if (!options) {
    return false;
  }
  for (const auto& entry : options->GetRootElement()->GetChildren()) {
    if (entry->GetElementName() != "pan_setup") {
      continue;
    }
    const auto cid = entry->GetVariable("cid");
    if (!cid || !IsEqualGUID(GuidFromXmlText(cid->GetValue()), driverClassId)) {
      continue;
    }
    std::vector<PAN> records;
    for (const auto& child : entry->GetChildren()) {
      PAN pan;
      pan.LoadXml(*child);
      records.push_back(std::move(pan));
    }
    DevicePanSetup() = std::move(records);
    return true;
  }
  return false;
}
