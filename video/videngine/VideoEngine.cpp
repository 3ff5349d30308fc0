#include "videngine/VideoEngine.h"

#include <atomic>

namespace {

std::atomic<bool>& ViewUpdatesSuspended() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

void WaitForVideoFrameDone(DWORD) noexcept {}

void SetViewUpdatesSuspended(bool suspended) noexcept { ViewUpdatesSuspended().store(suspended); }

bool AreViewUpdatesSuspended() noexcept { return ViewUpdatesSuspended().load(); }
