#pragma once
// REBUFFER: the engine's sample stream. A byte queue under a recursive mutex: writers append
// blocks at the back, readers consume from the front. A manual-reset event tells readers that data
// is there: it is set by every append and reset by the read that empties the queue. Track
// channels, the run-time track stretch, bus latency and the file-audio speed change use it.
//
// The open block: within one device buffer, every block that a channel receives lands in one
// region of the queue. The first writer appends it and records {its first sample, count 1} in the
// open block of its sample width (`open32` for float, `open64` for double); later writers of the
// same device buffer sum into that region (see the track channel hand-off) and raise the count;
// the owner resets the count to 0 when the device buffer's render is over.
//
// Open block pointers stay valid across changes of the queue: growing the queue moves them with
// the data, a read from the front shifts them (a pointer whose block was consumed becomes null),
// and Clear makes them null. A writer that finds a null pointer with a non-zero count adds
// nothing. Counts are never changed here except by Append, which opens a new 32-bit block.
//
// Threads: any thread. Append, Read, Size, Clear and Grow take the mutex. The open block's count is
// an atomic; its pointer is written under the mutex and read by the channel's own writer, which
// sums without the mutex only while no reader consumes (the engine's readers wait for the end of
// all track renders of a buffer). Audio-thread use never allocates as long as the queue stays
// within the capacity reserved up front (Reserve).
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The record of the block appended last in the current device buffer, for samples of type T.
template <typename T>
struct RebufferOpenBlock {
  // The first sample of the block in the queue's data; null when there is none.
  T* block = nullptr;
  // Contributions in the block; 0 = no block of the current device buffer yet.
  std::atomic<int32_t> count{0};
};

class REBUFFER {
 public:
  // An empty queue with its data-ready event (manual reset, not signalled).
  REBUFFER();
  REBUFFER(const REBUFFER&) = delete;
  REBUFFER& operator=(const REBUFFER&) = delete;
  // Closes the event.
  ~REBUFFER();

  // Appends `bytes` bytes: a copy of `samples` (32-bit floats), or zeroes when `samples` is null.
  // When `gain` lies outside 0.99 to 1.01 the new samples are multiplied by it. Opens a new 32-bit
  // block {first new sample, count 1} and sets the data-ready event. Returns the peak magnitude of
  // the new samples (after the gain) and stores it in `*peak` when `peak` is not null. A byte count
  // that is not a multiple of 4 copies the trailing bytes as they are; 0 bytes does nothing and
  // returns 0.
  float Append(const float* samples, size_t bytes, float* peak, float gain);

  // Takes up to `bytes` bytes from the front into `destination` (discarded when null) and returns
  // the number taken. With `timeoutMs` above 0 and no data, first waits up to that long for the
  // data-ready event (without holding the mutex: do not call it while holding the mutex on another
  // path a writer needs). Resets the event when the queue becomes empty. No flag is defined:
  // `flags` other than 0 take nothing and return 0.
  size_t Read(void* destination, size_t bytes, DWORD timeoutMs, uint32_t flags);

  // Bytes pending.
  uint64_t Size();

  // Drops all pending data (the capacity stays) and resets the data-ready event. The open block
  // pointers become null; their counts are left as they are.
  void Clear();
  // Forgets the open blocks (pointers null, counts 0), so that the next contribution opens a new
  // block. For a transport start, while no device buffer is in progress: a block left open by a
  // path that never closed it (the recording input feed) would otherwise swallow the first
  // buffer's contributions once Clear dropped its data.
  void CloseOpenBlocks();

  // Grows the capacity of the data to at least `bytes`, keeping the data. Not for the audio
  // thread (it may allocate).
  void Reserve(size_t bytes);

  // The caller holds `mutex`. Grows the data by `bytes` bytes (contents undefined), moves the
  // open block pointers with the data, and returns the first new byte. Does not set the event or
  // touch the open blocks' counts.
  uint8_t* GrowLocked(size_t bytes);

  // The open block of sample type T (float or double).
  template <typename T>
  RebufferOpenBlock<T>& OpenBlock() noexcept;

  // The queue's lock; held by every change of `data` and the open block pointers.
  std::recursive_mutex mutex;
  // Pending bytes, consumed from the front.
  std::vector<uint8_t> data;
  // The data-ready event (manual reset). Logically it is set while the queue holds data (set by an
  // append, reset by the read or clear that empties the queue); the system event follows that
  // state only while a thread waits in WaitForData, because every event call is a system call (a
  // costly one under some hosts) and the engine appends to and drains dozens of queues per device
  // buffer. Wait on it only through WaitForData. Null when the system could not make it.
  HANDLE dataReady = nullptr;
  // Records that data arrived / that the queue became empty. Call with `mutex` held.
  void SignalDataLocked() noexcept;
  void UnsignalDataLocked() noexcept;
  // Waits up to `timeoutMs` for data; true when the queue holds data on return. Any thread.
  bool WaitForData(DWORD timeoutMs);
  // The logical state of the data-ready event. Any thread.
  bool DataSignalled();
  // The open blocks of 32-bit and 64-bit samples.
  RebufferOpenBlock<float> open32;
  RebufferOpenBlock<double> open64;

 private:
  // The logical state of the data-ready event, and the threads waiting in WaitForData (both under
  // `mutex`).
  bool dataSignalled_ = false;
  int32_t waiters_ = 0;
  // Moves the open block pointers from a data area that started at `oldBase` to one starting at
  // `newBase`, after `removed` bytes were taken from the front; pointers that fall outside the
  // remaining `size` bytes become null.
  void RebaseOpenBlocks(const uint8_t* oldBase, const uint8_t* newBase, size_t removed,
                        size_t size) noexcept;
};

template <>
inline RebufferOpenBlock<float>& REBUFFER::OpenBlock<float>() noexcept {
  return open32;
}
template <>
inline RebufferOpenBlock<double>& REBUFFER::OpenBlock<double>() noexcept {
  return open64;
}

// A new empty queue (its mutex, empty data, a manual-reset data-ready event that is not
// signalled, empty open blocks). Any thread; allocates.
std::shared_ptr<REBUFFER> CreateRebuffer();
