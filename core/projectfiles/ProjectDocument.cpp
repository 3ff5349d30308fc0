// The root element of the project document: its attributes, its 22 children in their fixed order,
// and the readers of the children that W::LoadProject calls one by one.
//
// Design:
// - The writer fills a new document from the application object; the elements that other classes
//   own (scenes, parts, links, mixer strips, mappings, plug-in presets, DMX targets, command-map
//   entries) are written by those classes into the child that the writer made for them.
// - Readers look values up without adding anything to the document they read, and take a missing
//   or unreadable value as its default. They never trust the document: a plug-in named in it is
//   made only when it is a known plug-in (LoadVstPlugin), and every list index is range-checked.
// - The parts of bays use the part element (PART::SaveXml / LoadXml); the strips
//   of the device channels use the strip element (MixerStrip::SaveXml / LoadXml), which makes the
//   strips' effects again.
//
// Threads: main (window) thread; the application object and its scenes are held still.
#include "projectfiles/ProjectDocument.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationTarget.h"
#include "devices/DMXTARGET.h"
#include "devices/MIDIDMXMAP.h"
#include "devices/Mappings.h"
#include "dispatch/CommandMapEntry.h"
#include "engine/AUX.h"
#include "hosting/PluginLoading.h"
#include "hosting/VSTPRESET.h"
#include "hosting/VSTZ.h"
#include "hosting/VV.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "remote/StreamServerXml.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "projectfiles/AuxBusXml.h"
#include "projectfiles/ElementValues.h"
#include "text/GuidText.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"

namespace {

using XML3::XMLElement;
using element_values::ChildrenOf;
using element_values::ReadGuid;
using element_values::ReadInt;
using element_values::ReadText;
using element_values::WriteGuid;
using element_values::WriteInt;

std::string Utf8Value(const XMLElement& element, const char* name) {
  const auto item = element.GetVariable(name);
  return item ? item->GetValue() : std::string();
}

// The scene that counts as current: the current scene, else the first one (as W::GetCurrentAE
// would choose), else none.
AE* SceneForWorkspace(const W& app) {
  if (app.currentScene) {
    return app.currentScene.get();
  }
  return app.scenes.empty() ? nullptr : app.scenes.front().get();
}

std::wstring FileNamePart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void WriteRootAttributes(W& app, XMLElement& root, bool recovery) {
  root.FindVariable("n", true)->SetWideString(app.projectName);
  root.FindVariable("v", true)->SetValueUInt(kProgramVersionNumber);
  if (recovery) {
    WriteInt(root, "recovery", 1);
  }
  WriteInt(root, "arch", static_cast<int32_t>(sizeof(void*) * 8));
  WriteInt(root, "lwi", GetScreenWidth(true));
  WriteInt(root, "lhe", GetScreenHeight(true));
  if (app.metronome) {
    WriteInt(root, "metronome", 1);
  }
  if (std::fabs(app.metronomevolume - 1.0f) >= 0.001f) {
    root.FindVariable("metronomevolume", true)->SetValueFloat(app.metronomevolume);
  }
  const AE* scene = SceneForWorkspace(app);
  WriteInt(root, "workspace", scene ? scene->mode : 0);
  WriteInt(root, "ifmode", 1);
  WriteInt(root, "RTUpdateModeX", app.RTUpdateModeX);
  if (app.sml != 0) {
    WriteInt(root, "sml", app.sml);
  }
  // "ribmin" belongs to the ribbon of the main window, which does not exist yet.
}

void WriteAsio(W& app, XMLElement& asio) {
  WriteGuid(asio, "c", app.asioDriver.classId);
  WriteInt(asio, "sr", static_cast<int32_t>(GetAudioDeviceSampleRate(app.audioDevice)));
  WriteInt(asio, "bs", app.asioDriver.bufferSize);
  if (app.asioDriver.use64BitSamples) {
    WriteInt(asio, "bits", 64);
  }
  if (app.thread_effects != 0) {
    WriteInt(asio, "thread_effects", app.thread_effects);
  }
}

void WriteBays(W& app, XMLElement& bays) {
  if (!app.bays) {
    return;
  }
  for (const auto& bay : *app.bays) {
    XMLElement* element = bays.AddElement("bay");
    if (!bay) {
      continue;
    }
    for (const auto& part : bay->parts) {
      if (part) {
        part->SaveXml(*element->AddElement("p"));
      }
    }
  }
}

void WritePluginFiles(const W& app, XMLElement& aeffs, XMLElement& oeffs) {
  for (const auto& entry : app.aeffs) {
    XMLElement* element = aeffs.AddElement("aef");
    element->FindVariable("f", true)->SetWideString(
        entry.number != 0 ? FormatWide(L"plg:%i", entry.number) : entry.path);
    WriteGuid(*element, "g", entry.g);
  }
  for (const auto& entry : app.oeffs) {
    XMLElement* element = oeffs.AddElement("oef");
    element->FindVariable("f", true)->SetWideString(
        entry.number != 0 ? FormatWide(L"olg:%i", entry.number) : entry.path);
    WriteInt(*element, "idx", entry.index);
    element->FindVariable("id", true)->SetValueString(entry.id);
    WriteGuid(*element, "g", entry.g);
  }
}

void WritePluginInstance(VV& instance, XMLElement& element) {
  WriteGuid(element, "g", instance.g);
  std::vector<std::shared_ptr<VSTPRESET>> kept;
  for (const auto& preset : instance.presets) {
    if (preset && preset->HoldsData()) {
      kept.push_back(preset);
    }
  }
  if (!kept.empty()) {
    XMLElement* presets = element.AddElement("presets");
    for (const auto& preset : kept) {
      preset->SaveXml(*presets->AddElement("preset"));
    }
  }
  if (!instance.customName.empty()) {
    element.FindVariable("custonname", true)->SetWideString(instance.customName);
  }
  element.FindVariable("f", true)->SetWideString(instance.path);
  WriteInt(element, "thr", instance.multithreadMode);
  if (instance.skipOfflineProcessing != 0) {
    WriteInt(element, "sop", instance.skipOfflineProcessing);
  }
  WriteInt(element, "orchestra", instance.orchestra);
  WriteInt(element, "vstclass", instance.pluginClass);
  WriteInt(element, "outs", instance.audioOutputs);
  element.FindVariable("orchestraname", true)->SetWideString(instance.orchestraName);
  WriteInt(element, "orchestratype", instance.orchestraType);
  WriteInt(element, "styleplayer", instance.stylePlayer);
  WriteGuid(element, "og", instance.og);
  WriteGuid(element, "og2", instance.og2);
  if (!instance.host) {
    return;
  }
  std::vector<uint8_t> chunk;
  if (instance.host->GetState(chunk) != S_OK) {
    return;  // the plug-in returns no chunk at all: nothing about its state is written
  }
  if (!chunk.empty()) {
    element.FindVariable("bstate", true)->SetBinaryValue(chunk.data(), chunk.size());
  } else {
    SavePluginParameters(instance, *element.AddElement("bstate2"));
  }
}

void WriteScenes(W& app, XMLElement& scenes) {
  for (size_t i = 0; i < app.scenes.size(); i++) {
    if (app.scenes[i] && app.scenes[i] == app.currentScene && i != 0) {
      WriteInt(scenes, "active", static_cast<int32_t>(i));
    }
  }
  for (const auto& scene : app.scenes) {
    XMLElement* element = scenes.AddElement("ae");
    if (scene) {
      scene->SaveXml(*element);
    }
  }
}

void WriteSelectedScenes(const W& app, XMLElement& root) {
  if (!app.selectedScenes) {
    return;
  }
  XMLElement* element = root.AddElement("selscenes");
  size_t n = 0;
  for (const auto& selected : *app.selectedScenes) {
    uint64_t index = std::numeric_limits<uint64_t>::max();
    for (size_t i = 0; i < app.scenes.size(); i++) {
      if (selected && app.scenes[i] == selected) {
        index = i;
        break;
      }
    }
    element->FindVariable(FormatString("s%zu", n++).c_str(), true)->SetValueU64(index);
  }
}

void WriteLinkPresets(const W& app, XMLElement& list) {
  for (const auto& preset : app.linkPresets) {
    XMLElement* element = list.AddElement("lp");
    WriteGuid(*element, "g", preset.g);
    element->FindVariable("n", true)->SetWideString(preset.name);
    for (const auto& link : preset.links) {
      if (link) {
        link->SaveXml(*element->AddElement("l"));
      }
    }
  }
}

void WriteEffectPresets(W& app, XMLElement& list) {
  // The class id is emptied in the stored presets themselves, then they are copied.
  for (const auto& preset : app.effectPresets) {
    if (preset) {
      preset->FindVariable("clsid", true)->SetValue("");
    }
  }
  for (const auto& preset : app.effectPresets) {
    if (preset) {
      list.InsertElement(SIZE_MAX, *preset);
    }
  }
}

void WriteMetronome(const W& app, XMLElement& root) {
  XMLElement* element = root.AddElement("metronome");
  // A channel listed twice gives one attribute (the name is the value).
  for (const int32_t channel : app.metronomeChannels) {
    WriteInt(*element, FormatString("ch%i", channel).c_str(), channel);
  }
  if (!app.customMetronome1.empty() || !app.customMetronome2.empty()) {
    XMLElement* custom = root.AddElement("custommetronome");
    custom->FindVariable("f1", true)->SetWideString(app.customMetronome1);
    custom->FindVariable("f2", true)->SetWideString(app.customMetronome2);
  }
  if (!app.customFontFiles.empty()) {
    XMLElement* fonts = root.AddElement("customfontfiles");
    for (const auto& file : app.customFontFiles) {
      fonts->AddElement("m")->FindVariable("f", true)->SetWideString(FileNamePart(file));
    }
  }
}

int64_t DeviceChannelCount(const W& app) {
  return static_cast<int64_t>(app.asioDriver.inputChannels) + app.asioDriver.outputChannels;
}

void WriteAsioMixer(const W& app, XMLElement& list) {
  const int64_t channels = DeviceChannelCount(app);
  if (channels <= 0) {
    return;
  }
  const size_t count =
      std::min<size_t>(app.deviceChannelStrips.size(), static_cast<size_t>(channels));
  for (size_t j = 0; j < count; j++) {
    XMLElement* element = list.AddElement(FormatString("a%zu", j).c_str());
    if (app.deviceChannelStrips[j]) {
      app.deviceChannelStrips[j]->SaveXml(*element);
    }
  }
}

void WriteScripts(const W& app, XMLElement& root) {
  auto copy = root.InsertElement(SIZE_MAX, app.scripts);
  copy->SetElementName("scripts");
}

void WriteSavedSelections(const W& app, XMLElement& root) {
  if (app.savedSelections.empty()) {
    return;
  }
  XMLElement* list = root.AddElement("savedselections");
  for (const auto& [name, selection] : app.savedSelections) {
    XMLElement* copy =
        selection ? list->InsertElement(SIZE_MAX, *selection).get() : list->AddElement("e");
    copy->FindVariable("n", true)->SetWideString(name);
  }
}

}  // namespace

void WriteProjectDocument(W& app, XML3::XML& document, bool recovery) {
  XMLElement& root = *document.GetRootElement();
  WriteRootAttributes(app, root, recovery);

  WriteAsio(app, *root.AddElement("asio"));
  SaveMidiDmxMaps(app.midiDmxMaps, *root.AddElement("mididmx"));
  SaveDmxTargets(app.dmxTargets, *root.AddElement("dmx"));
  WriteBays(app, *root.AddElement("bays"));
  XMLElement* aeffs = root.AddElement("aeffs");
  XMLElement* oeffs = root.AddElement("oeffs");
  WritePluginFiles(app, *aeffs, *oeffs);
  if (app.pendingRender) {
    // A queued render is written by one save only.
    root.InsertElement(SIZE_MAX, *app.pendingRender)->SetElementName("videorender");
    app.pendingRender.reset();
  }
  XMLElement* vsts = root.AddElement("vsts");
  for (const auto& instance : app.vsts) {
    if (instance && !instance->autoInstrument) {
      WritePluginInstance(*instance, *vsts->AddElement("vst"));
    }
  }
  WriteScenes(app, *root.AddElement("scenes"));
  WriteSelectedScenes(app, root);
  WriteLinkPresets(app, *root.AddElement("linkpresets"));
  WriteEffectPresets(app, *root.AddElement("effectpresets"));
  XMLElement* controllers = root.AddElement("controllermappings");
  for (const auto& mapping : app.controllerMappings) {
    if (mapping) {
      mapping->SaveXml(*controllers->AddElement("m"));
    }
  }
  XMLElement* keyboard = root.AddElement("keyboardmappings");
  for (const auto& mapping : app.keyboardMappings) {
    if (mapping) {
      mapping->SaveXml(*keyboard->AddElement("m"));
    }
  }
  WriteMetronome(app, root);
  WriteAsioMixer(app, *root.AddElement("asiomixer"));
  WriteScripts(app, root);
  XMLElement* commands = root.AddElement("commandmap");
  for (const auto& entry : app.commandMap) {
    if (entry) {
      entry->SaveXml(*commands->AddElement("cm"));
    }
  }
  WriteSavedSelections(app, root);
  // "dmxmixer" is written by the DMX mixer window when it exists; there is no such window yet.
}

void ReadDmxTargets(W& app, XML3::XMLElement& root) {
  const auto dmx = root.FindElement("dmx");
  XMLElement none("dmx");
  LoadDmxTargets(app.dmxTargets, dmx ? *dmx : none);
}

void ReadBays(W& app, XML3::XMLElement& root, AE* scene, const std::wstring& projectFolder) {
  if (!app.bays) {
    app.bays = std::make_shared<std::vector<std::shared_ptr<BAY>>>();
  }
  for (const auto& bayElement : ChildrenOf(root, "bays")) {
    auto bay = std::make_shared<BAY>();
    for (const auto& partElement : bayElement->GetChildren()) {
      auto part = std::make_shared<PART>();
      part->LoadXml(part, scene, projectFolder, *partElement);
      bay->parts.push_back(std::move(part));
    }
    app.bays->push_back(std::move(bay));
  }
}

void ReadPluginInstances(W& app, XML3::XMLElement& root) {
  for (const auto& element : ChildrenOf(root, "vsts")) {
    const std::wstring path = ReadText(*element, "f");
    const std::string id = Utf8Value(*element, "g");
    std::vector<uint8_t> state;
    if (const auto chunk = element->GetVariable("bstate")) {
      const auto bytes = Base64Decode(*chunk);
      state.assign(bytes.begin(), bytes.end());
    }
    std::shared_ptr<VV> instance;
    // A library instrument is made by the instrument library, which does not exist yet; such an
    // instance is not made.
    if (ReadInt(*element, "orchestra", 0) == 0) {
      const int32_t pluginClass = ReadInt(*element, "vstclass", 0);
      instance = LoadVstPlugin(app, path, state, id, pluginClass);
      if (instance && state.empty()) {
        if (const auto parameters = element->FindElement("bstate2")) {
          XMLElement copy = XMLElement::DeepCopyConstruct(*parameters);
          LoadPluginParameters(*instance, copy);
        }
      }
    }
    if (!instance) {
      continue;  // its presets go with it
    }
    instance->multithreadMode = ReadInt(*element, "thr", 0);
    instance->orchestra = ReadInt(*element, "orchestra", 0);
    instance->orchestraName = ReadText(*element, "orchestraname");
    instance->customName = ReadText(*element, "custonname");
    instance->pluginClass = ReadInt(*element, "vstclass", 0);
    instance->skipOfflineProcessing = ReadInt(*element, "sop", 0);
    if (const auto presets = element->FindElement("presets")) {
      for (const auto& presetElement : presets->GetChildren()) {
        auto preset = std::make_shared<VSTPRESET>();
        preset->LoadXml(*presetElement);
        if (preset->HoldsData()) {
          instance->presets.push_back(std::move(preset));
        }
      }
    }
  }
}

void ReadEffectPresets(W& app, XML3::XMLElement& root) {
  for (const auto& element : ChildrenOf(root, "effectpresets")) {
    app.effectPresets.push_back(
        std::make_shared<XMLElement>(XMLElement::DeepCopyConstruct(*element)));
  }
}

void ReadLinkPresets(W& app, XML3::XMLElement& root, AE* scene) {
  const auto devices = scene ? scene->RoutingDevices() : app.routingDevices;
  for (const auto& element : ChildrenOf(root, "linkpresets")) {
    W::LINKPRESET preset;
    preset.name = ReadText(*element, "n");
    preset.g = ReadGuid(*element, "g");
    for (const auto& linkElement : element->GetChildren()) {
      auto link = std::make_shared<LINK>(MakeLink());
      link->LoadXml(scene, *linkElement, devices);
      preset.links.push_back(std::move(link));
    }
    app.linkPresets.push_back(std::move(preset));
  }
}

void ReadControllerMappings(W& app, XML3::XMLElement& root) {
  for (const auto& element : ChildrenOf(root, "controllermappings")) {
    auto mapping = std::make_shared<CONTROLLER_MAPPINGS>();
    mapping->LoadXml(*element);
    // Unresolved targets are kept: resolution only caches the targets' objects.
    ResolveControllerMapping(mapping->targets, app.currentScene.get());
    app.controllerMappings.push_back(std::move(mapping));
  }
}

void ReadKeyboardMappings(W& app, XML3::XMLElement& root) {
  for (const auto& element : ChildrenOf(root, "keyboardmappings")) {
    auto mapping = std::make_shared<KEYBOARD_MAPPINGS>();
    mapping->LoadXml(*element);
    app.keyboardMappings.push_back(std::move(mapping));
  }
}

void ReadMetronomeChannels(W& app, XML3::XMLElement& root) {
  if (const auto metronome = root.FindElement("metronome")) {
    bool first = true;
    for (const auto& item : metronome->GetVariables()) {
      if (first) {
        app.metronomeChannels.clear();
        first = false;
      }
      // The values count, not the names.
      app.metronomeChannels.push_back(item->GetValueInt(0));
    }
  }
  const auto custom = root.FindElement("custommetronome");
  app.customMetronome1 = custom ? ReadText(*custom, "f1") : std::wstring();
  app.customMetronome2 = custom ? ReadText(*custom, "f2") : std::wstring();
}

void ReadLegacyAuxAndStreams(W& /*app*/, XML3::XMLElement& root, AE* scene) {
  if (!scene) {
    return;
  }
  if (const auto list = root.FindElement("aux")) {
    ReadAuxBuses(scene, *list);
  }
  for (const auto& element : ChildrenOf(root, "streamingservers")) {
    STREAMSERVER server;
    StreamServerLoadXml(server, scene, *element);
    scene->streamingservers.push_back(server);
  }
}

void ReadCustomFontFiles(W& app, XML3::XMLElement& root) {
  // The files are listed only: the font loader of the text and visualiser rendering does not exist
  // yet.
  for (const auto& element : ChildrenOf(root, "customfontfiles")) {
    app.customFontFiles.push_back(ReadText(*element, "f"));
  }
}

void ReadAsioMixer(W& app, XML3::XMLElement& root, AE* scene) {
  const int64_t channels = DeviceChannelCount(app);
  if (channels <= 0) {
    return;
  }
  const auto children = ChildrenOf(root, "asiomixer");
  const size_t count =
      std::min({app.deviceChannelStrips.size(), children.size(), static_cast<size_t>(channels)});
  for (size_t j = 0; j < count; j++) {
    if (app.deviceChannelStrips[j]) {
      app.deviceChannelStrips[j]->LoadXml(scene, *children[j]);
    }
  }
}

void ReadScripts(W& app, XML3::XMLElement& root) {
  const auto scripts = root.FindElement("scripts");
  app.scripts = scripts ? XMLElement::DeepCopyConstruct(*scripts) : XMLElement("scripts");
}

void ReadCommandMap(W& app, XML3::XMLElement& root) {
  for (const auto& element : ChildrenOf(root, "commandmap")) {
    auto entry = std::make_shared<CommandMapEntry>();
    entry->LoadXml(*element);
    app.commandMap.push_back(std::move(entry));
  }
}

void ReadSavedSelections(W& app, XML3::XMLElement& root) {
  for (const auto& element : ChildrenOf(root, "savedselections")) {
    auto selection = std::make_shared<XMLElement>();
    selection->DeepAssign(*element);
    app.savedSelections[ReadText(*element, "n")] = std::move(selection);
  }
}

void ReadSelectedScenes(W& app, XML3::XMLElement& root) {
  const auto element = root.FindElement("selscenes");
  if (!element) {
    return;
  }
  for (size_t i = 0;; i++) {
    const auto item = element->GetVariable(FormatString("s%zu", i).c_str());
    if (!item) {
      return;
    }
    const uint64_t index = item->GetValueU64(std::numeric_limits<uint64_t>::max());
    if (index >= app.scenes.size()) {
      return;
    }
    if (!app.selectedScenes) {
      app.selectedScenes = std::make_shared<std::vector<std::shared_ptr<AE>>>();
    }
    app.selectedScenes->push_back(app.scenes[index]);
  }
}

void ReadDmxMixer(W& /*app*/, XML3::XMLElement& /*root*/) {
  // The DMX mixer window that would take the "dmxmixer" element does not exist yet, and nothing
  // writes the element; a document that carries one is left as it is.
}
