// The window list and the process-wide W are function-local statics, so they exist before any
// static initialiser of another module asks for the application object.
#include "shell/W.h"

#include <mutex>

namespace {

std::mutex& ProcessWideLock() {
  static std::mutex lock;
  return lock;
}

// The W made by GetMain(true) when no window is registered; lives until the process ends.
std::shared_ptr<W>& ProcessWideW() {
  static std::shared_ptr<W> object;
  return object;
}

}  // namespace

std::vector<std::shared_ptr<W>>& W::Windows() {
  static std::vector<std::shared_ptr<W>> windows;
  return windows;
}

std::shared_ptr<W> W::GetMain(bool create) {
  auto& windows = Windows();
  if (!windows.empty()) {
    return windows.front();
  }
  if (!create) {
    return nullptr;
  }
  std::lock_guard guard(ProcessWideLock());
  auto& object = ProcessWideW();
  if (!object) {
    object = std::make_shared<W>();
  }
  return object;
}

void W::RebuildMainMenu() {
  if (hMainWindow && GetMenu(hMainWindow)) {
    DrawMenuBar(hMainWindow);
  }
}

uint32_t GetAudioDeviceSampleRate(const W::AudioDevice& device) { return device.sampleRate; }
