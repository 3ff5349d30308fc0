#include "dispatch/ProjectLookup.h"

#include "shell/W.h"

std::shared_ptr<AE> FindProjectSharedPtr(const AE* project) {
  if (!project) return nullptr;
  for (const auto& window : W::Windows()) {
    if (!window) continue;
    for (const auto& scene : window->scenes) {
      if (scene.get() == project) return scene;
    }
  }
  return nullptr;
}
