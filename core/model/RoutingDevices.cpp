// The routing device list of the application object and the default links of tracks and buses.
//
// W::BuildRoutingDevices builds one list for all scenes of the object (the audio device, every
// scene's aux buses and streaming servers, the MIDI ports, the hosted plug-ins) and hands the same
// records to every scene; then each scene drops the links whose ends have gone. It lives with the
// model because the buses and streaming servers are the scene's.
//
// Identity: a device's GUID is derived from a stable GUID (the driver's class id, a MIDI port's or
// plug-in's GUID with the third group 0; a bus's or server's own GUID), and a port's GUID is the
// device's with the third group replaced by the port's sequence number. Links saved with a project
// therefore find the same devices and ports after any rebuild; links compare by GUID only.
//
// Default links: the records a default link holds are its own (identifier, kind and indexes, no
// names), so that a rebuild of the list never changes a link. A default link to a port that the
// device lacks (the second output of a one-channel track on a one-output device) is made anyway
// and removed by the pruning that follows.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "engine/AUX.h"
#include "hosting/VSTEFF.h"
#include "hosting/VV.h"
#include "localization/LocalizedStrings.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

// The audio device's identity when no driver class id is set (the engine run offline by tests and
// renders without a driver).
constexpr GUID kDriverlessAudioDeviceGuid = {
    0x8532989f, 0x0000, 0x4b15, {0xae, 0xc2, 0x30, 0x36, 0x22, 0x9b, 0x20, 0xb0}};

std::wstring Numbered(const wchar_t* format, uint64_t number) {
  wchar_t text[64] = {};
  swprintf(text, 64, format, static_cast<unsigned long long>(number));
  return text;
}

std::wstring WideFromUtf8(const char* text, size_t limit) {
  const int length = static_cast<int>(strnlen(text, limit));
  if (length == 0) return {};
  const int count = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  std::wstring result(static_cast<size_t>(std::max(count, 0)), L'\0');
  if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text, length, result.data(), count);
  return result;
}

std::shared_ptr<LINKDEVICE> MakeDevice(int32_t kind, const GUID& g, std::wstring name) {
  auto device = MakeLinkDevice();
  device->kind = kind;
  device->g = g;
  device->name = std::move(name);
  return device;
}

std::shared_ptr<LINKPORT> AddPort(LINKDEVICE& device, const GUID& g, std::wstring name, int32_t signal,
                                  bool output, uint64_t index, uint64_t overallIndex) {
  auto port = MakeLinkPort();
  port->g = g;
  port->name = std::move(name);
  port->signal = signal;
  port->output = output ? 1 : 0;
  port->index = index;
  port->overallIndex = overallIndex;
  device.ports.push_back(port);
  return port;
}

// Every scene of the object in list order, then the current scene when the list lacks it.
std::vector<std::shared_ptr<AE>> AllScenes(const W& app) {
  std::vector<std::shared_ptr<AE>> all;
  for (const auto& scene : app.scenes) {
    if (scene) all.push_back(scene);
  }
  if (app.currentScene && std::find(all.begin(), all.end(), app.currentScene) == all.end()) {
    all.push_back(app.currentScene);
  }
  return all;
}

// The audio device (kind 1). With an open driver its rate and channel counts are asked again
// (kept in the driver record and, for the counts, in `audioDevice`) and each channel's name comes
// from the driver; without one the counts of `audioDevice` are used and the names stay empty.
std::shared_ptr<LINKDEVICE> BuildAudioDevice(W& app) {
  uint32_t inputs = app.audioDevice.inputChannels;
  uint32_t outputs = app.audioDevice.outputChannels;
  IAsioDriver* driver = app.asioDriver.instance;
  if (driver) {
    AsioSampleRate rate = 0;
    if (driver->getSampleRate(&rate) == ASE_OK && rate > 0) app.asioDriver.sampleRate = static_cast<int32_t>(rate);
    long in = 0;
    long out = 0;
    if (driver->getChannels(&in, &out) == ASE_OK && in >= 0 && out >= 0) {
      inputs = static_cast<uint32_t>(in);
      outputs = static_cast<uint32_t>(out);
      app.asioDriver.inputChannels = static_cast<int32_t>(in);
      app.asioDriver.outputChannels = static_cast<int32_t>(out);
      app.audioDevice.inputChannels = inputs;
      app.audioDevice.outputChannels = outputs;
    }
  }
  const GUID id = app.AudioDeviceRoutingId();
  app.asioDriver.routingId = id;
  auto device = MakeDevice(kLinkDeviceAudio, id, app.asioDriver.name);
  const uint64_t total = static_cast<uint64_t>(inputs) + outputs;
  for (uint64_t i = 0; i < total; ++i) {
    const bool input = i < inputs;
    const uint64_t channel = input ? i : i - inputs;
    std::wstring name;
    if (driver) {
      AsioChannelInfo info{};
      info.channel = static_cast<long>(channel);
      info.isInput = input ? 1 : 0;
      if (driver->getChannelInfo(&info) == ASE_OK) name = WideFromUtf8(info.name, sizeof(info.name));
    }
    AddPort(*device, W::WithThirdGroup(id, static_cast<uint16_t>(i + 1)), std::move(name), 0, !input, channel, i);
  }
  return device;
}

// One device per aux bus (kind 9) and per streaming server (kind 10) of `scene`, numbered from 1
// within the scene.
void AddSceneDevices(const AE& scene, std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  size_t number = 0;
  for (const auto& bus : scene.aux) {
    ++number;
    if (!bus) continue;
    auto device = MakeDevice(kLinkDeviceAux, bus->g, Numbered(L"AUX %zu", number));
    for (uint64_t j = 0; j < bus->channels; ++j) {
      for (uint64_t k = 0; k < 2; ++k) {
        const uint64_t sequence = 2 * j + k;
        AddPort(*device, W::WithThirdGroup(bus->g, static_cast<uint16_t>(sequence)), device->name, 0, k == 1,
                sequence, sequence);
      }
    }
    devices.push_back(std::move(device));
  }
  for (size_t i = 0; i < scene.streamingservers.size(); ++i) {
    const GUID& g = scene.streamingservers[i].g;
    auto device = MakeDevice(kLinkDeviceStream, g, Numbered(L"STREAM %zu", i + 1));
    AddPort(*device, g, device->name, 0, true, 0, 0);
    devices.push_back(std::move(device));
  }
}

void AddMidiDevices(std::vector<W::MIDIPORTRECORD>& records, int32_t kind, int textId, bool output,
                    std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  for (W::MIDIPORTRECORD& record : records) {
    record.routingId = W::WithThirdGroup(record.g, 0);
    auto device = MakeDevice(kind, record.routingId, record.name);
    AddPort(*device, W::WithThirdGroup(record.g, 1), GetLocalizedString(textId), 1, output, 0, 0);
    devices.push_back(std::move(device));
  }
}

// True when a track of `scene` holds `instance` as its own instrument.
bool IsTrackInstrument(const AE* scene, const VV* instance) {
  if (!scene) return false;
  return std::any_of(scene->tracks.begin(), scene->tracks.end(), [&](const std::shared_ptr<TRACK>& track) {
    return track && track->defaultInstrument && track->defaultInstrument->instance.get() == instance;
  });
}

// One device per hosted plug-in instance (kind 3) with its MIDI and audio ports; the port counts
// come from the host object when it tells them, else from the instance's prepared counts. The
// instance has no display name of its own in the host interface, so the device name stays empty.
void AddPluginDevices(const W& app, const AE* current, std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  for (const auto& instance : app.vsts) {
    if (!instance || IsTrackInstrument(current, instance.get())) continue;
    int32_t audioInputs = instance->audioInputs;
    int32_t audioOutputs = instance->audioOutputs;
    int32_t midiInputs = instance->midiInputs;
    int32_t midiOutputs = instance->midiOutputs;
    if (instance->host) {
      int32_t ai = 0, ao = 0, mi = 0, mo = 0;
      if (SUCCEEDED(instance->host->Ports(ai, ao, mi, mo))) {
        audioInputs = ai;
        audioOutputs = ao;
        midiInputs = mi;
        midiOutputs = mo;
      }
    }
    const GUID id = W::WithThirdGroup(instance->g, 0);
    auto device = MakeDevice(kLinkDevicePlugin, id, std::wstring());
    uint16_t sequence = 0;
    const struct {
      int32_t count;
      const wchar_t* format;
      int32_t signal;
      bool output;
    } groups[] = {{midiInputs, L"MIDI In %zu", 1, false},
                  {midiOutputs, L"MIDI Out %zu", 1, true},
                  {audioInputs, L"Audio In %zu", 0, false},
                  {audioOutputs, L"Audio Out %zu", 0, true}};
    for (const auto& group : groups) {
      for (int32_t i = 0; i < group.count; ++i) {
        AddPort(*device, W::WithThirdGroup(id, ++sequence), Numbered(group.format, static_cast<uint64_t>(i) + 1),
                group.signal, group.output, 0, 0);
      }
    }
    devices.push_back(std::move(device));
  }
}

// A link's own record of a device or port of the list: identifier, kind and indexes, no names.
std::shared_ptr<LINKDEVICE> LinkDevice(int32_t kind, const GUID& g) { return MakeDevice(kind, g, std::wstring()); }

std::shared_ptr<LINKPORT> LinkPort(const GUID& g, bool output, uint64_t index, uint64_t overallIndex) {
  auto port = MakeLinkPort();
  port->g = g;
  port->output = output ? 1 : 0;
  port->index = index;
  port->overallIndex = overallIndex;
  return port;
}

}  // namespace

GUID W::AudioDeviceRoutingId() const noexcept {
  const GUID zero{};
  const GUID& base = IsEqualGUID(asioDriver.classId, zero) ? kDriverlessAudioDeviceGuid : asioDriver.classId;
  return WithThirdGroup(base, 0);
}

void W::BuildRoutingDevices() {
  if (!asioDriver.instance && audioDevice.inputChannels == 0 && audioDevice.outputChannels == 0) {
    return;
  }

  std::vector<std::shared_ptr<LINKDEVICE>> devices;
  devices.push_back(BuildAudioDevice(*this));
  const std::vector<std::shared_ptr<AE>> all = AllScenes(*this);
  for (const auto& scene : all) AddSceneDevices(*scene, devices);
  AddMidiDevices(midiInputRecords, kLinkDeviceMidiIn, 3468, false, devices);
  AddMidiDevices(midiOutputRecords, kLinkDeviceMidiOut, 3469, true, devices);
  AddPluginDevices(*this, currentScene.get(), devices);

  for (const auto& scene : all) scene->sceneRoutingDevices = devices;
  routingDevices = std::move(devices);
  for (const auto& scene : all) scene->PruneLinks();
}

void W::CreateScene(std::shared_ptr<AE>& scene) {
  scene = std::make_shared<AE>();
  scene->owner = this;
  for (const auto& held : AllScenes(*this)) held->plugins.clear();
  BuildRoutingDevices();
}

void W::ConnectNewTrack(std::shared_ptr<TRACK> track) {
  if (!track) return;
  const std::shared_ptr<AE> scene = GetCurrentAE();
  scene->ModifyLinksNoResult([&](std::vector<LINK>& links) { CreateDefaultTrackLinks(track, links); });
  scene->PruneLinks();
}

void W::CreateDefaultTrackLinks(const std::shared_ptr<TRACK>& track, std::vector<LINK>& links) {
  if (!track) return;
  const uint64_t d = track->GetChannelCount(true);
  uint64_t n = 0;
  if (const std::shared_ptr<AE> project = track->GetProject()) {
    const auto found = std::find(project->tracks.begin(), project->tracks.end(), track);
    if (found != project->tracks.end()) n = static_cast<uint64_t>(found - project->tracks.begin());
  }

  const auto isAudioDevice = [](const std::shared_ptr<LINKDEVICE>& device) {
    return device && device->kind == kLinkDeviceAudio;
  };
  for (size_t i = links.size(); i-- > 0;) {
    const LINK& link = links[i];
    if ((link.from.track == track && isAudioDevice(link.to.device)) ||
        (link.to.track == track && isAudioDevice(link.from.device))) {
      links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  const uint64_t inputs = audioDevice.inputChannels;
  const uint64_t outputs = audioDevice.outputChannels;
  const GUID id = AudioDeviceRoutingId();
  const auto outputLink = [&](uint64_t channel, uint64_t output) {
    LINK link = MakeLink();
    link.from.track = track;
    link.from.ci = channel;
    link.from.prepost = 1;
    link.to.device = LinkDevice(kLinkDeviceAudio, id);
    link.to.port = LinkPort(WithThirdGroup(id, static_cast<uint16_t>(inputs + output + 1)), true, output,
                            inputs + output);
    links.push_back(std::move(link));
  };
  uint64_t a = n * d < inputs ? n * d : 0;
  uint64_t m = 0;
  for (uint64_t c = 0; c < d; ++c) {
    outputLink(c, m);
    m = m + 1 < outputs ? m + 1 : 0;
    if (d == 1) outputLink(c, c + 1);
    LINK input = MakeLink();
    input.from.device = LinkDevice(kLinkDeviceAudio, id);
    input.from.port = LinkPort(WithThirdGroup(id, static_cast<uint16_t>(a + 1)), false, a, a);
    input.to.track = track;
    input.to.ci = c;
    links.push_back(std::move(input));
    a = a + 1 < inputs ? a + 1 : 0;
  }
}

void W::CreateDefaultAuxLinks(const std::shared_ptr<AUX>& bus, const std::shared_ptr<AE>& scene,
                              std::vector<LINK>& links) {
  if (!bus || !scene) return;
  const uint64_t inputs = audioDevice.inputChannels;
  const uint64_t outputs = audioDevice.outputChannels;
  const GUID id = AudioDeviceRoutingId();
  for (uint64_t i = 0; i < bus->channels; ++i) {
    const uint64_t e = i < outputs ? i : 0;
    LINK link = MakeLink();
    link.from.device = LinkDevice(kLinkDeviceAux, bus->g);
    link.from.port = LinkPort(WithThirdGroup(bus->g, static_cast<uint16_t>(2 * i + 1)), false, 0, 0);
    link.from.ci = i;
    link.to.device = LinkDevice(kLinkDeviceAudio, id);
    link.to.port = LinkPort(WithThirdGroup(id, static_cast<uint16_t>(inputs + e + 1)), true, e, inputs + e);
    links.push_back(std::move(link));
  }
  if (!scene->aux.empty()) SortLinks(links);
}
