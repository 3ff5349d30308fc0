// W::BuildRoutingDevices: the routing devices of every scene of the application object, each built
// from the object's audio device and MIDI ports and from the scene's own aux buses and streaming
// servers; the object's own list is its current scene's. Afterwards every scene drops the links
// whose ends have gone. It lives with the model because the aux buses and streaming servers are
// the scene's.
//
// Identity: a device's GUID is fixed (audio device, MIDI ports) or the GUID of the record it stands
// for (aux bus, streaming server); a port's GUID is derived from its device's (Data3 = overall port
// index). Links saved with a project therefore find the same devices and ports after any rebuild.
#include <algorithm>
#include <cwchar>
#include <string>

#include "engine/AUX.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "shell/W.h"

namespace {

constexpr GUID kAudioDeviceGuid = {
    0x8532989f, 0x82b3, 0x4b15, {0xae, 0xc2, 0x30, 0x36, 0x22, 0x9b, 0x20, 0xb0}};
constexpr GUID kMidiDeviceGuid = {
    0x7d7f7c47, 0xca2a, 0x4fcb, {0xb2, 0x30, 0x79, 0x4c, 0x21, 0x59, 0xe6, 0xab}};

std::wstring Numbered(const wchar_t* format, uint64_t number) {
  wchar_t text[64] = {};
  swprintf(text, 64, format, static_cast<unsigned long long>(number));
  return text;
}

// Appends `count` ports of one direction; the overall index continues from the ports already
// there.
void AddPorts(LINKDEVICE& device, uint64_t count, bool output, int32_t signal,
              const wchar_t* format) {
  for (uint64_t i = 0; i < count; ++i) {
    auto port = MakeLinkPort();
    port->overallIndex = device.ports.size();
    port->index = i;
    port->output = output ? 1 : 0;
    port->signal = signal;
    port->g = device.g;
    port->g.Data3 = static_cast<unsigned short>(port->overallIndex);
    port->name = Numbered(format, i + 1);
    device.ports.push_back(std::move(port));
  }
}

std::shared_ptr<LINKDEVICE> MakeDevice(int32_t kind, const GUID& g, std::wstring name) {
  auto device = MakeLinkDevice();
  device->kind = kind;
  device->g = g;
  device->name = std::move(name);
  return device;
}

}  // namespace

namespace {

// The scene's own devices: one per aux bus and one per streaming server, numbered from 1.
void AddSceneDevices(const AE& scene, std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  for (size_t i = 0; i < scene.aux.size(); ++i) {
    const AUX* bus = scene.aux[i].get();
    if (!bus) {
      continue;
    }
    auto device = MakeDevice(kLinkDeviceAux, bus->g, Numbered(L"AUX %llu", i + 1));
    AddPorts(*device, bus->channels, false, 0, L"Audio In %llu");
    AddPorts(*device, bus->channels, true, 0, L"Audio Out %llu");
    devices.push_back(std::move(device));
  }
  for (size_t i = 0; i < scene.streamingservers.size(); ++i) {
    devices.push_back(MakeDevice(kLinkDeviceStream, scene.streamingservers[i].g,
                                 Numbered(L"STREAM %llu", i + 1)));
  }
}

}  // namespace

void W::BuildRoutingDevices() {
  std::vector<std::shared_ptr<LINKDEVICE>> common;

  auto audio = MakeDevice(kLinkDeviceAudio, kAudioDeviceGuid, std::wstring());
  AddPorts(*audio, audioDevice.inputChannels, false, 0, L"Audio In %llu");
  AddPorts(*audio, audioDevice.outputChannels, true, 0, L"Audio Out %llu");
  common.push_back(std::move(audio));

  auto midi = MakeDevice(kLinkDeviceMidi, kMidiDeviceGuid, std::wstring());
  AddPorts(*midi, midiPorts.inputs, false, 1, L"MIDI In %llu");
  AddPorts(*midi, midiPorts.outputs, true, 1, L"MIDI Out %llu");
  common.push_back(std::move(midi));

  // Every scene gets its own list; the current scene's list is also the object's.
  std::vector<std::shared_ptr<AE>> all = scenes;
  if (currentScene && std::find(all.begin(), all.end(), currentScene) == all.end()) {
    all.push_back(currentScene);
  }
  for (const auto& scene : all) {
    if (!scene) {
      continue;
    }
    std::vector<std::shared_ptr<LINKDEVICE>> devices = common;
    AddSceneDevices(*scene, devices);
    scene->sceneRoutingDevices = std::move(devices);
  }
  routingDevices = currentScene ? currentScene->sceneRoutingDevices : common;
  for (const auto& scene : all) {
    if (scene) {
      scene->PruneLinks();
    }
  }
}
