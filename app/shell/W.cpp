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

void W::HandleHolder::Reset(HANDLE handle) noexcept {
  if (handle == handle_) {
    return;
  }
  if (Valid()) {
    CloseHandle(handle_);
  }
  handle_ = handle;
}

void W::RebuildMainMenu() {
  if (hMainWindow && GetMenu(hMainWindow)) {
    DrawMenuBar(hMainWindow);
  }
}

uint32_t GetAudioDeviceSampleRate(const W::AudioDevice& device) { return device.sampleRate; }

namespace {

// The kept screen size; 0 = not kept. Plain atomics: concurrent first calls may both ask the
// system, and either value is right.
std::atomic<int32_t> keptScreenWidth{0};
std::atomic<int32_t> keptScreenHeight{0};

int32_t KeptOrMeasured(std::atomic<int32_t>& kept, int metric, bool refresh) {
  int32_t value = kept.load();
  if (refresh || value == 0) {
    value = GetSystemMetrics(metric);
    kept.store(value);
  }
  return value;
}

}  // namespace

int32_t GetScreenWidth(bool refresh) {
  return KeptOrMeasured(keptScreenWidth, SM_CXSCREEN, refresh);
}

int32_t GetScreenHeight(bool refresh) {
  return KeptOrMeasured(keptScreenHeight, SM_CYSCREEN, refresh);
}
