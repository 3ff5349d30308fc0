#pragma once
// AudioStreamBuffer: the bytes of audio that the audio engine queues for the network and streaming
// outputs of the application object (W::audioStream), with a data-ready event that a waiting
// consumer thread watches. The event is manual-reset: it stays signalled while bytes are queued.
//
// Threads: producer and consumers on different threads; `lock` guards `data`. The event handle is
// made by the constructor and closed by the destructor; it does not change in between.
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

class AudioStreamBuffer {
 public:
  // Empty data and a new manual-reset event, not signalled (null when the system cannot make one).
  AudioStreamBuffer();
  AudioStreamBuffer(const AudioStreamBuffer&) = delete;
  AudioStreamBuffer& operator=(const AudioStreamBuffer&) = delete;
  ~AudioStreamBuffer();

  HANDLE DataReadyEvent() const noexcept { return dataReady_; }

  std::recursive_mutex lock;
  // The queued bytes, oldest first.
  std::vector<uint8_t> data;

 private:
  HANDLE dataReady_ = nullptr;
};
