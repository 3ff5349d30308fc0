// The plug-in routing refresh: a walk over the instance list that hands each instance to
// UpdatePluginLinks, which keeps nothing and changes nothing.
#include "engine/PluginLinks.h"

#include <vector>

#include "shell/W.h"

void RefreshPluginLinks(W& app, bool onlyWithoutInstance) {
  UpdatePluginLinks(app, nullptr, false);
  if (onlyWithoutInstance) return;
  for (const std::shared_ptr<VV>& instance : app.vsts) UpdatePluginLinks(app, instance, false);
}

void UpdatePluginLinks(W&, std::shared_ptr<VV>, bool) {}
