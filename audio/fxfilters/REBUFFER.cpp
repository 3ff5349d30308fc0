// The sample stream's queue operations. Every change of `data` goes through one place that keeps
// the open block pointers pointing at the same samples (RebaseOpenBlocks), so that a writer that
// sums into the open block never writes into memory the vector gave up.
#include "fxfilters/REBUFFER.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

REBUFFER::REBUFFER() : dataReady(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

REBUFFER::~REBUFFER() {
  if (dataReady) {
    CloseHandle(dataReady);
  }
}

void REBUFFER::RebaseOpenBlocks(const uint8_t* oldBase, const uint8_t* newBase, size_t removed,
                                size_t size) noexcept {
  const auto rebase = [&](auto*& pointer) {
    if (!pointer) {
      return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(pointer);
    const ptrdiff_t offset = bytes - oldBase - static_cast<ptrdiff_t>(removed);
    if (!oldBase || offset < 0 || static_cast<size_t>(offset) >= size) {
      pointer = nullptr;
      return;
    }
    using Sample = std::remove_reference_t<decltype(*pointer)>;
    pointer = reinterpret_cast<Sample*>(const_cast<uint8_t*>(newBase) + offset);
  };
  rebase(open32.block);
  rebase(open64.block);
}

uint8_t* REBUFFER::GrowLocked(size_t bytes) {
  const size_t oldSize = data.size();
  const uint8_t* oldBase = data.data();
  data.resize(oldSize + bytes);
  RebaseOpenBlocks(oldBase, data.data(), 0, oldSize);
  return data.data() + oldSize;
}

float REBUFFER::Append(const float* samples, size_t bytes, float* peak, float gain) {
  float result = 0;
  if (bytes != 0) {
    std::lock_guard lock(mutex);
    uint8_t* added = GrowLocked(bytes);
    if (samples) {
      std::memcpy(added, samples, bytes);
    } else {
      std::memset(added, 0, bytes);
    }
    const size_t count = bytes / sizeof(float);
    auto* values = reinterpret_cast<float*>(added);
    const bool scale = !(gain >= 0.99f && gain <= 1.01f);
    for (size_t i = 0; i < count; ++i) {
      if (scale) {
        values[i] *= gain;
      }
      const float magnitude = std::fabs(values[i]);
      if (magnitude > result) {
        result = magnitude;
      }
    }
    open32.block = values;
    open32.count.store(1);
    SignalDataLocked();
  }
  if (peak) {
    *peak = result;
  }
  return result;
}

size_t REBUFFER::Read(void* destination, size_t bytes, DWORD timeoutMs, uint32_t flags) {
  if (flags != 0 || bytes == 0) {
    return 0;
  }
  if (timeoutMs > 0) {
    WaitForData(timeoutMs);
  }
  std::lock_guard lock(mutex);
  const size_t taken = std::min(bytes, data.size());
  if (taken == 0) {
    return 0;
  }
  if (destination) {
    std::memcpy(destination, data.data(), taken);
  }
  const uint8_t* base = data.data();
  data.erase(data.begin(), data.begin() + static_cast<ptrdiff_t>(taken));
  RebaseOpenBlocks(base, data.data(), taken, data.size());
  if (data.empty()) {
    UnsignalDataLocked();
  }
  return taken;
}

uint64_t REBUFFER::Size() {
  std::lock_guard lock(mutex);
  return data.size();
}

void REBUFFER::Clear() {
  std::lock_guard lock(mutex);
  data.clear();
  open32.block = nullptr;
  open64.block = nullptr;
  UnsignalDataLocked();
}

void REBUFFER::CloseOpenBlocks() {
  std::lock_guard lock(mutex);
  open32.block = nullptr;
  open32.count.store(0);
  open64.block = nullptr;
  open64.count.store(0);
}

void REBUFFER::Reserve(size_t bytes) {
  std::lock_guard lock(mutex);
  if (data.capacity() < bytes) {
    const uint8_t* oldBase = data.data();
    data.reserve(bytes);
    RebaseOpenBlocks(oldBase, data.data(), 0, data.size());
  }
}

std::shared_ptr<REBUFFER> CreateRebuffer() { return std::make_shared<REBUFFER>(); }

void REBUFFER::SignalDataLocked() noexcept {
  if (!dataSignalled_) {
    dataSignalled_ = true;
    if (waiters_ > 0 && dataReady) {
      SetEvent(dataReady);
    }
  }
}

void REBUFFER::UnsignalDataLocked() noexcept {
  if (dataSignalled_) {
    dataSignalled_ = false;
    if (waiters_ > 0 && dataReady) {
      ResetEvent(dataReady);
    }
  }
}

bool REBUFFER::WaitForData(DWORD timeoutMs) {
  {
    std::lock_guard lock(mutex);
    if (!data.empty()) {
      return true;
    }
    if (!dataReady || timeoutMs == 0) {
      return false;
    }
    // Bring the system event up to date before the first waiter sleeps on it.
    if (waiters_++ == 0) {
      if (dataSignalled_) {
        SetEvent(dataReady);
      } else {
        ResetEvent(dataReady);
      }
    }
  }
  WaitForSingleObject(dataReady, timeoutMs);
  std::lock_guard lock(mutex);
  --waiters_;
  return !data.empty();
}

bool REBUFFER::DataSignalled() {
  std::lock_guard lock(mutex);
  return dataSignalled_;
}
