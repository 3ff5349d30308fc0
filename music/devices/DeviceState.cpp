#include "devices/DeviceState.h"

#include "devices/AudioStreamBuffer.h"
#include "devices/MackieControl.h"
#include "shell/W.h"

void EnsureDeviceState(W& app) {
  if (!app.audioStream) {
    app.audioStream = std::make_shared<AudioStreamBuffer>();
  }
  if (!app.mackieControl) {
    app.mackieControl = std::make_shared<MackieControl>();
  }
}
