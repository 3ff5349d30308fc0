#include "drawing/KeepBitmaps.h"

#include <atomic>

namespace {

std::atomic<bool> keepBitmaps{false};

}  // namespace

bool KeepBitmapsEnabled() noexcept { return keepBitmaps.load(std::memory_order_relaxed); }

void EnableKeepBitmaps() noexcept { keepBitmaps.store(true, std::memory_order_relaxed); }
