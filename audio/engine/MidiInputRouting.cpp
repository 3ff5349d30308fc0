// A device that is already open is passed over instead of ending the call, so that one input left
// open from before neither keeps the later devices closed nor leaves the routing devices without
// the inputs that were opened. The timed input store is a multimap: the play position moves once
// per device buffer, so the notes of a chord arrive at one position and must all be kept.
#include "engine/MidiInputRouting.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "devices/MidiInput.h"
#include "engine/EngineState.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/W.h"

size_t OpenMidiInputs(W& window, const std::vector<UINT>& deviceIds) {
  size_t opened = 0;
  for (const UINT id : deviceIds) {
    const bool alreadyOpen =
        std::any_of(window.midiInputs.begin(), window.midiInputs.end(), [&](const std::shared_ptr<MidiInput>& held) {
          return held && held->IsOpen() && held->DeviceId() == id;
        });
    if (alreadyOpen) continue;
    auto input = std::make_shared<MidiInput>();
    if (!input->Open(id, window.hMainWindow)) continue;
    const auto sameName =
        std::count_if(window.midiInputs.begin(), window.midiInputs.end(), [&](const std::shared_ptr<MidiInput>& held) {
          return held && held->Name() == input->Name();
        });
    if (sameName > 0) input->SetIdentity(MidiInputGuid(input->Name(), static_cast<uint32_t>(sameName)));
    W::MIDIPORTRECORD record;
    record.name = input->Name();
    record.g = input->Identity();
    window.midiInputRecords.push_back(std::move(record));
    window.midiInputs.push_back(std::move(input));
    ++opened;
  }
  window.BuildRoutingDevices();
  return opened;
}

void RouteMidiInToArmedTracks::operator()(const std::vector<LINK>& links) const {
  if (!window) return;
  const uint8_t kind = status & 0xF0;
  const bool note = kind == 0x80 || kind == 0x90;
  for (const LINK& link : links) {
    TRACK* track = link.to.track.get();
    if (!track || !track->armed || !link.from.device || !IsEqualGUID(link.from.device->g, source)) continue;
    if (link.to.ci >= track->inputChannels.size()) continue;
    TrackInputChannel& channel = track->inputChannels[link.to.ci];
    if (note) channel.controllerValue = static_cast<float>(velocity) / 127.0f;
    if (track->midiCapture && recorded) *recorded = true;
    std::lock_guard lock(MidiDispatchMutex());
    channel.timedInput.emplace(window->playPosition, message);
  }
}
