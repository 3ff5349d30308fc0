// The known-plugin list is the gate between a project document and plug-in code: nothing named by
// a document is loaded unless the scan put it on this list together with the factory that makes
// its host object.
#include "hosting/PluginLoading.h"

#include <mutex>

#include "hosting/VSTZ.h"
#include "hosting/VV.h"
#include "shell/W.h"
#include "text/GuidText.h"

namespace {

struct KnownPluginList {
  std::mutex lock;
  std::vector<KnownPlugin> plugins;
};

KnownPluginList& Known() {
  static KnownPluginList list;
  return list;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && a.size() == b.size() &&
         CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool IsZero(const GUID& g) { return g == GUID{}; }

}  // namespace

void RegisterKnownPlugin(KnownPlugin plugin) {
  auto& known = Known();
  std::lock_guard guard(known.lock);
  known.plugins.push_back(std::move(plugin));
}

void ClearKnownPlugins() {
  auto& known = Known();
  std::lock_guard guard(known.lock);
  known.plugins.clear();
}

std::shared_ptr<VV> LoadVstPlugin(W& app, const std::wstring& path,
                                  const std::vector<uint8_t>& state, const std::string& guidText,
                                  int32_t pluginClass) {
  const GUID id = guidText.empty() ? GUID{} : GuidFromXmlText(guidText);
  std::function<std::shared_ptr<VSTZ>(const std::wstring&, const GUID&, int32_t)> createHost;
  {
    auto& known = Known();
    std::lock_guard guard(known.lock);
    for (const auto& plugin : known.plugins) {
      if (SamePath(plugin.path, path) || (!IsZero(plugin.classId) && plugin.classId == id)) {
        createHost = plugin.createHost;
        break;
      }
    }
  }
  if (!createHost) {
    return nullptr;
  }
  std::shared_ptr<VSTZ> host;
  try {
    host = createHost(path, id, pluginClass);
  } catch (...) {
    host = nullptr;
  }
  if (!host) {
    return nullptr;
  }
  if (!state.empty()) {
    try {
      host->PutState(state);
    } catch (...) {
      // A plug-in that rejects its saved state loads with its default state.
    }
  }
  auto instance = std::make_shared<VV>();
  if (!guidText.empty()) {
    instance->g = id;
  }
  instance->path = path;
  instance->host = std::move(host);
  instance->pluginClass = pluginClass;
  app.vsts.push_back(instance);
  return instance;
}

bool SavePluginParameters(VV& instance, XML3::XMLElement& element) {
  if (!instance.host) {
    return false;
  }
  std::vector<hostralib::VSTPARAMETER> parameters;
  if (FAILED(instance.host->GetParameters(parameters)) || parameters.empty()) {
    return false;
  }
  for (const auto& parameter : parameters) {
    parameter.SaveXml(*element.AddElement("p"));
  }
  return true;
}

bool LoadPluginParameters(VV& instance, XML3::XMLElement& element) {
  if (!instance.host) {
    return false;
  }
  for (const auto& child : element.GetChildren()) {
    hostralib::VSTPARAMETER parameter;
    parameter.LoadXml(*child);
    instance.host->SetParameter(parameter.index, parameter.value);
  }
  return true;
}

HRESULT UpdateTrackLinksForPlugins(W& app) { return app.vsts.empty() ? S_OK : E_NOTIMPL; }
