#include "devices/AudioStreamBuffer.h"

AudioStreamBuffer::AudioStreamBuffer() : dataReady_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

AudioStreamBuffer::~AudioStreamBuffer() {
  if (dataReady_) {
    CloseHandle(dataReady_);
  }
}
