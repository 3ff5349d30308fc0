// New tracks inserted into the current project (see NewTracks.h).
#include "engine/NewTracks.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "engine/EngineState.h"
#include "model/AE.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

constexpr int32_t kVideoWorkspace = 1;

}  // namespace

std::vector<std::shared_ptr<TRACK>> W::InsertNewTracks(size_t count, int32_t /*commandId*/,
                                                       const std::shared_ptr<TRACK>& after) {
  std::vector<std::shared_ptr<TRACK>> made;
  const std::shared_ptr<AE> project = currentScene ? currentScene : (scenes.empty() ? nullptr : scenes.front());
  if (!project || count == 0) {
    return made;
  }
  // "Track %zu" / "Layer %zu".
  const std::wstring prefix = project->mode == kVideoWorkspace ? L"Layer " : L"Track ";
  std::lock_guard engine(EngineMutex());
  auto at = std::find(project->tracks.begin(), project->tracks.end(), after);
  size_t index = after && at != project->tracks.end() ? static_cast<size_t>(at - project->tracks.begin()) + 1
                                                      : project->tracks.size();
  for (size_t i = 0; i < count; ++i) {
    auto track = std::make_shared<TRACK>();
    track->ownerScene = project;
    track->name = prefix + std::to_wstring(project->tracks.size() + 1);
    project->tracks.insert(project->tracks.begin() + static_cast<std::ptrdiff_t>(index++), track);
    made.push_back(std::move(track));
  }
  return made;
}
