#include "projectfiles/ProjectDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/GuidText.h"
#include "text/TextFormat.h"
#include "xml3/XML3.h"

namespace {

constexpr GUID kPluginId = {0x1A2B3C4D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// A plug-in host of the test's own: a state chunk (or none at all) and a parameter list.
class FakeHost : public VSTZ {
 public:
  bool hasChunk = true;
  std::vector<uint8_t> chunk;
  std::vector<hostralib::VSTPARAMETER> parameters;
  std::vector<std::pair<int32_t, double>> parametersSet;

  HRESULT GetState(std::vector<uint8_t>& state) override {
    state = chunk;
    return hasChunk ? S_OK : S_FALSE;
  }
  HRESULT PutState(const std::vector<uint8_t>& state) override {
    chunk = state;
    return S_OK;
  }
  HRESULT GetParameters(std::vector<hostralib::VSTPARAMETER>& out) override {
    out = parameters;
    return S_OK;
  }
  HRESULT SetParameter(int32_t index, double value) override {
    parametersSet.emplace_back(index, value);
    return S_OK;
  }
};

// Registers one known plug-in ("C:\Plugins\Known.dll", or by class id) for the test's lifetime;
// the hosts it made are kept for inspection.
struct KnownPluginScope {
  std::vector<std::shared_ptr<FakeHost>> made;
  KnownPluginScope() {
    auto make = [this](const std::wstring&, const GUID&, int32_t) {
      auto host = std::make_shared<FakeHost>();
      made.push_back(host);
      return std::static_pointer_cast<VSTZ>(host);
    };
    RegisterKnownPlugin({L"C:\\Plugins\\Known.dll", GUID{}, make});
    RegisterKnownPlugin({L"", kPluginId, make});
  }
  ~KnownPluginScope() { ClearKnownPlugins(); }
};

std::string Text(const XML3::XML& document) { return document.SerializeToString(); }

std::string ChildText(XML3::XML& document, const char* name) {
  auto child = document.GetRootElement()->FindElement(name);
  return child ? child->ToString() : std::string();
}

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

XML3::XML Parse(const std::string& text) {
  return XML3::XML::XMLFromText(text.c_str(), text.size());
}

// Every reader of the root element that needs no scene, in the loader's order.
void ReadRootChildren(W& app, XML3::XMLElement& root, AE* scene) {
  ReadDmxTargets(app, root);
  ReadBays(app, root, scene, L"C:\\Project");
  ReadPluginInstances(app, root);
  ReadEffectPresets(app, root);
  ReadLinkPresets(app, root, scene);
  ReadControllerMappings(app, root);
  ReadKeyboardMappings(app, root);
  ReadMetronomeChannels(app, root);
  ReadLegacyAuxAndStreams(app, root, scene);
  ReadCustomFontFiles(app, root);
  ReadAsioMixer(app, root, scene);
  ReadScripts(app, root);
  ReadCommandMap(app, root);
  ReadSavedSelections(app, root);
  ReadSelectedScenes(app, root);
  ReadDmxMixer(app, root);
}

// An application object with something in every root-level container (no scenes).
void Populate(W& app, KnownPluginScope& known) {
  app.projectName = L"Demo \u00e9";
  app.metronome = 1;
  app.metronomevolume = 0.5f;
  app.sml = 1;
  app.RTUpdateModeX = 3;
  app.asioDriver.classId = DravisClassId;
  app.asioDriver.bufferSize = 512;
  app.asioDriver.use64BitSamples = 1;
  app.asioDriver.inputChannels = 1;
  app.asioDriver.outputChannels = 2;
  app.audioDevice.sampleRate = 48000;
  app.thread_effects = 2;

  auto map = std::make_shared<MIDIDMXMAP>();
  map->name = L"Pads";
  map->roles[4] = 1;
  app.midiDmxMaps.push_back(map);
  auto target = std::make_shared<DMXTARGET>();
  target->address = "127.0.0.1";
  target->port = 6454;
  target->transport = 1;
  target->format = 1;
  app.dmxTargets.push_back(target);
  app.bays->push_back(std::make_shared<BAY>());

  W::PluginFileEntry aef;
  aef.path = L"C:\\AE\\glow.aex";
  app.aeffs.push_back(aef);
  aef.number = 7;
  app.aeffs.push_back(aef);
  W::PluginFileEntry oef;
  oef.path = L"C:\\OFX\\blur.ofx";
  oef.index = 2;
  oef.id = "org.blur";
  app.oeffs.push_back(oef);

  auto instance = LoadVstPlugin(app, L"C:\\Plugins\\Known.dll", {1, 2, 3},
                                "{0A0B0C0D-0000-0000-0000-000000000001}", 2);
  EXPECT_NE(instance, nullptr);
  instance->multithreadMode = 1;
  auto preset = std::make_shared<VSTPRESET>();
  preset->g = kPluginId;
  preset->name = L"Warm";
  preset->state = {9};
  instance->presets.push_back(preset);
  instance->presets.push_back(std::make_shared<VSTPRESET>());  // holds nothing: not written
  auto made = std::make_shared<VV>();
  made->autoInstrument = 1;
  app.vsts.push_back(made);
  (void)known;

  W::LINKPRESET linkPreset;
  linkPreset.g = kPluginId;
  linkPreset.name = L"Stereo";
  app.linkPresets.push_back(linkPreset);
  auto effectPreset = std::make_shared<XML3::XMLElement>("<fx n=\"Echo\" clsid=\"{X}\" t=\"1\"/>");
  app.effectPresets.push_back(effectPreset);
  auto controller = std::make_shared<CONTROLLER_MAPPINGS>();
  controller->number = 7;
  app.controllerMappings.push_back(controller);
  auto keyboard = std::make_shared<KEYBOARD_MAPPINGS>();
  keyboard->key = 0x341;
  app.keyboardMappings.push_back(keyboard);
  app.customMetronome1 = L"C:\\Sounds\\hi.wav";
  app.customFontFiles.push_back(L"C:\\Fonts\\Parisienne.ttf");
  auto strip = std::make_shared<MixerStrip>();
  strip->fader = 0.5f;
  app.deviceChannelStrips.push_back(strip);
  app.scripts.AddElement("<s n=\"intro\"/>");
  auto entry = std::make_shared<CommandMapEntry>();
  entry->wv = 65;
  entry->c = 1;
  entry->cmd = 103;
  app.commandMap.push_back(entry);
  app.savedSelections[L"Chorus"] = std::make_shared<XML3::XMLElement>("<sel parts=\"2\"/>");
}

TEST(ProjectDocumentWriter, RootAttributesAndChildrenInTheirOrder) {
  KnownPluginScope known;
  W app;
  Populate(app, known);
  app.pendingRender = std::make_shared<XML3::XMLElement>("<videorender f=\"out.mp4\"/>");
  app.selectedScenes = std::make_shared<std::vector<std::shared_ptr<AE>>>();
  XML3::XML document;
  WriteProjectDocument(app, document, true);

  const std::string root = FormatString(
      "<e n=\"Demo \xC3\xA9\" v=\"%u\" recovery=\"1\" arch=\"64\" lwi=\"%i\" lhe=\"%i\" "
      "metronome=\"1\" metronomevolume=\"0.500000\" workspace=\"0\" ifmode=\"1\" "
      "RTUpdateModeX=\"3\" sml=\"1\">",
      kProgramVersionNumber, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n" + root + "\r\n" +
      Lines({
          "\t<asio c=\"{286A8067-4439-4125-B1A4-F0AF8217B2AE}\" sr=\"48000\" bs=\"512\" "
          "bits=\"64\" "
          "thread_effects=\"2\"/>",
          "\t<mididmx>",
          "\t\t<m idx=\"0\" name=\"Pads\" port=\"0\" t1=\"0\" t2=\"0\" t3=\"0\" t4=\"0\" t5=\"1\" "
          "t6=\"0\"/>",
          "\t</mididmx>",
          "\t<dmx>",
          "\t\t<trg t1=\"127.0.0.1\" t2=\"6454\" p1=\"1\" p2=\"1\" fr=\"22000\"/>",
          "\t</dmx>",
          "\t<bays>",
          "\t\t<bay />",
          "\t</bays>",
          "\t<aeffs>",
          "\t\t<aef f=\"C:\\AE\\glow.aex\" g=\"{00000000-0000-0000-0000-000000000000}\"/>",
          "\t\t<aef f=\"plg:7\" g=\"{00000000-0000-0000-0000-000000000000}\"/>",
          "\t</aeffs>",
          "\t<oeffs>",
          "\t\t<oef f=\"C:\\OFX\\blur.ofx\" idx=\"2\" id=\"org.blur\" "
          "g=\"{00000000-0000-0000-0000-000000000000}\"/>",
          "\t</oeffs>",
          "\t<videorender f=\"out.mp4\"/>",
          "\t<vsts>",
          "\t\t<vst g=\"{0A0B0C0D-0000-0000-0000-000000000001}\" f=\"C:\\Plugins\\Known.dll\" "
          "thr=\"1\" orchestra=\"0\" vstclass=\"2\" outs=\"0\" orchestraname=\"\" "
          "orchestratype=\"0\" styleplayer=\"0\" og=\"{00000000-0000-0000-0000-000000000000}\" "
          "og2=\"{00000000-0000-0000-0000-000000000000}\" bstate=\"AQID\r\n\">",
          "\t\t\t<presets>",
          "\t\t\t\t<preset p=\"-1\" u=\"-1\" n=\"Warm\" "
          "g=\"{1A2B3C4D-1111-2222-0102-030405060708}\" "
          "ch=\"CQ==\r\n\">",
          "\t\t\t\t\t<params />",
          "\t\t\t\t</preset>",
          "\t\t\t</presets>",
          "\t\t</vst>",
          "\t</vsts>",
          "\t<scenes />",
          "\t<selscenes />",
          "\t<linkpresets>",
          "\t\t<lp g=\"{1A2B3C4D-1111-2222-0102-030405060708}\" n=\"Stereo\"/>",
          "\t</linkpresets>",
          "\t<effectpresets>",
          "\t\t<fx n=\"Echo\" clsid=\"\" t=\"1\"/>",
          "\t</effectpresets>",
          "\t<controllermappings>",
          "\t\t<m typ=\"0\" e=\"0\" d=\"0\" m=\"7\" c=\"0\" s=\"0\" dis=\"0\">",
          "\t\t\t<autom />",
          "\t\t</m>",
          "\t</controllermappings>",
          "\t<keyboardmappings>",
          "\t\t<m s=\"833\">",
          "\t\t\t<autom />",
          "\t\t</m>",
          "\t</keyboardmappings>",
          "\t<metronome ch0=\"0\" ch1=\"1\"/>",
          "\t<custommetronome f1=\"C:\\Sounds\\hi.wav\" f2=\"\"/>",
          "\t<customfontfiles>",
          "\t\t<m f=\"Parisienne.ttf\"/>",
          "\t</customfontfiles>",
          "\t<asiomixer>",
          "\t\t<a0 fader=\"0.500000\"/>",
          "\t</asiomixer>",
          "\t<scripts>",
          "\t\t<s n=\"intro\"/>",
          "\t</scripts>",
          "\t<commandmap>",
          "\t\t<cm wv=\"65\" midi=\"0\" a=\"0\" s=\"0\" c=\"1\" cmd=\"103\"/>",
          "\t</commandmap>",
          "\t<savedselections>",
          "\t\t<sel parts=\"2\" n=\"Chorus\"/>",
          "\t</savedselections>",
          "</e>",
      });
  EXPECT_EQ(Text(document), expected);
  EXPECT_EQ(app.pendingRender, nullptr) << "a queued render is written by one save only";
  EXPECT_EQ(app.effectPresets[0]->GetVariable("clsid")->GetValue(), "")
      << "the stored preset loses its class id too";

  XML3::XML second;
  WriteProjectDocument(app, second, false);
  EXPECT_EQ(second.GetRootElement()->FindElement("videorender"), nullptr);
  EXPECT_EQ(second.GetRootElement()->GetVariable("recovery"), nullptr);
}

TEST(ProjectDocumentWriter, ConditionalRootValues) {
  struct Case {
    const char* label;
    float volume;
    int32_t sml;
    const char* volumeText;  // null: not written
  };
  const Case cases[] = {
      {"unity within 0.001 is not written", 1.0005f, 0, nullptr},
      {"half volume with six decimals", 0.5f, 0, "0.500000"},
      {"loud volume is written as it is", 1.7f, 1, "1.700000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    W app;
    app.metronomevolume = c.volume;
    app.sml = c.sml;
    XML3::XML document;
    WriteProjectDocument(app, document, false);
    auto& root = *document.GetRootElement();
    const auto volume = root.GetVariable("metronomevolume");
    if (c.volumeText) {
      ASSERT_NE(volume, nullptr);
      EXPECT_EQ(volume->GetValue(), c.volumeText);
    } else {
      EXPECT_EQ(volume, nullptr);
    }
    EXPECT_EQ(root.GetVariable("sml") != nullptr, c.sml != 0);
    EXPECT_EQ(root.GetVariable("metronome"), nullptr);
    // Elements written only when there is something to write.
    for (const char* name : {"videorender", "selscenes", "custommetronome", "customfontfiles",
                             "savedselections", "dmxmixer"}) {
      EXPECT_EQ(root.FindElement(name), nullptr) << name;
    }
    EXPECT_EQ(ChildText(document, "asiomixer"), "<asiomixer />\r\n") << "no device channels";
  }
}

TEST(ProjectDocumentWriter, ActiveSceneAndSelectedScenes) {
  struct Case {
    const char* label;
    size_t scenes;
    int current;                // index of the current scene; -1 = none
    std::vector<int> selected;  // -1 = a scene not in the list
    const char* active;         // null: not written
    const char* selscenes;
  };
  const Case cases[] = {
      {"one scene, current", 1, 0, {}, nullptr, "<selscenes />\r\n"},
      {"third of three is current", 3, 2, {2, 0}, "2", "<selscenes s0=\"2\" s1=\"0\"/>\r\n"},
      {"no current scene", 2, -1, {-1}, nullptr, "<selscenes s0=\"18446744073709551615\"/>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    W app;
    for (size_t i = 0; i < c.scenes; i++) {
      app.scenes.push_back(std::make_shared<AE>());
      app.scenes.back()->owner = &app;
    }
    if (c.current >= 0) {
      app.currentScene = app.scenes[c.current];
    }
    app.selectedScenes = std::make_shared<std::vector<std::shared_ptr<AE>>>();
    for (int index : c.selected) {
      app.selectedScenes->push_back(index >= 0 ? app.scenes[index] : std::make_shared<AE>());
    }
    XML3::XML document;
    WriteProjectDocument(app, document, false);
    const auto scenes = document.GetRootElement()->FindElement("scenes");
    ASSERT_NE(scenes, nullptr);
    EXPECT_EQ(scenes->GetChildrenNum(), c.scenes);
    for (const auto& scene : scenes->GetChildren()) {
      EXPECT_EQ(scene->GetElementName(), "ae");
    }
    const auto active = scenes->GetVariable("active");
    if (c.active) {
      ASSERT_NE(active, nullptr);
      EXPECT_EQ(active->GetValue(), c.active);
    } else {
      EXPECT_EQ(active, nullptr);
    }
    EXPECT_EQ(ChildText(document, "selscenes"), c.selscenes);
  }
}

TEST(ProjectDocumentWriter, PluginStateAsChunkParametersOrNothing) {
  struct Case {
    const char* label;
    bool hasChunk;
    std::vector<uint8_t> chunk;
    bool bstate;
    bool bstate2;
  };
  const Case cases[] = {
      {"state chunk", true, {0xFF, 0x00}, true, false},
      {"empty chunk: parameters instead", true, {}, false, true},
      {"no chunk at all: nothing", false, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KnownPluginScope known;
    W app;
    auto instance = LoadVstPlugin(app, L"C:\\Plugins\\Known.dll", {}, "", 0);
    ASSERT_NE(instance, nullptr);
    known.made.back()->hasChunk = c.hasChunk;
    known.made.back()->chunk = c.chunk;
    hostralib::VSTPARAMETER parameter;
    parameter.name = L"Cutoff";
    parameter.value = 0.25;
    parameter.index = 4;
    known.made.back()->parameters = {parameter};
    XML3::XML document;
    WriteProjectDocument(app, document, false);
    const auto vst = document.GetRootElement()->FindElement("vsts")->FindElement("vst");
    ASSERT_NE(vst, nullptr);
    EXPECT_EQ(vst->GetVariable("bstate") != nullptr, c.bstate);
    const auto parameters = vst->FindElement("bstate2");
    EXPECT_EQ(parameters != nullptr, c.bstate2);
    if (parameters) {
      EXPECT_EQ(
          parameters->ToString(),
          "<bstate2>\r\n\t<p n=\"Cutoff\" d=\"\" v=\"0.250000\" v2f=\"0.000000\" i=\"4\"/>\r\n"
          "</bstate2>\r\n");
    }
  }
}

// The whole document read back into a fresh application object and written again is the same.
TEST(ProjectDocumentReaders, WrittenReadAndWrittenAgainIsUnchanged) {
  KnownPluginScope known;
  W app;
  Populate(app, known);
  auto scene = std::make_shared<AE>();
  auto track = std::make_shared<TRACK>();
  scene->tracks.push_back(track);
  LINK link = MakeLink();
  link.from.track = track;
  link.to.track = track;
  link.to.ci = 1;
  link.wet = 0.5f;
  app.linkPresets[0].links.push_back(std::make_shared<LINK>(link));
  auto part = std::make_shared<PART>();
  part->EnsureAutomationHolder(part);  // as the program makes a part
  part->name = L"Bay part";
  app.bays->front()->parts.push_back(part);
  XML3::XML first;
  WriteProjectDocument(app, first, false);
  const std::string text = Text(first);

  W fresh;
  fresh.asioDriver.inputChannels = 1;
  fresh.asioDriver.outputChannels = 2;
  fresh.deviceChannelStrips.push_back(std::make_shared<MixerStrip>());
  XML3::XML parsed = Parse(text);
  ReadRootChildren(fresh, *parsed.GetRootElement(), scene.get());
  EXPECT_EQ(Text(parsed), text) << "the readers leave the document as it is";

  // The root attributes and the device settings are read by the loader itself.
  fresh.projectName = app.projectName;
  fresh.metronome = app.metronome;
  fresh.metronomevolume = app.metronomevolume;
  fresh.sml = app.sml;
  fresh.RTUpdateModeX = app.RTUpdateModeX;
  fresh.asioDriver = app.asioDriver;
  fresh.audioDevice = app.audioDevice;
  fresh.thread_effects = app.thread_effects;
  // The main window reads the MIDI inputs back.
  LoadMidiDmxMaps(fresh.midiDmxMaps, *parsed.GetRootElement()->FindElement("mididmx"));
  fresh.aeffs = app.aeffs;
  fresh.oeffs = app.oeffs;

  ASSERT_EQ(fresh.vsts.size(), 1u);
  EXPECT_EQ(known.made.back()->chunk, (std::vector<uint8_t>{1, 2, 3})) << "state handed over";
  ASSERT_EQ(fresh.bays->size(), 1u);
  ASSERT_EQ(fresh.bays->front()->parts.size(), 1u);
  EXPECT_EQ(fresh.bays->front()->parts[0]->name, L"Bay part");
  ASSERT_EQ(fresh.linkPresets.size(), 1u);
  ASSERT_EQ(fresh.linkPresets[0].links.size(), 1u);
  EXPECT_EQ(fresh.linkPresets[0].links[0]->from.track, track) << "resolved against the scene";
  EXPECT_EQ(fresh.deviceChannelStrips[0]->fader, 0.5f);
  ASSERT_EQ(fresh.commandMap.size(), 1u);
  EXPECT_EQ(fresh.commandMap[0]->cmd, 103);

  XML3::XML second;
  WriteProjectDocument(fresh, second, false);
  EXPECT_EQ(Text(second), text);
}

TEST(ProjectDocumentReaders, MetronomeChannelsAndCustomSounds) {
  struct Case {
    const char* label;
    const char* xml;
    std::vector<int32_t> channels;
    std::wstring f1, f2;
  };
  const Case cases[] = {
      {"values, not names", "<e><metronome ch1=\"1\" ch2=\"2\"/></e>", {1, 2}, L"", L""},
      {"any attribute name adds its value", "<e><metronome x=\"5\"/></e>", {5}, L"", L""},
      {"non-numeric value reads 0", "<e><metronome ch1=\"left\"/></e>", {0}, L"", L""},
      {"no attributes keep the list", "<e><metronome/></e>", {0, 1}, L"", L""},
      {"missing element keeps the list, sets no sounds", "<e/>", {0, 1}, L"", L""},
      {"custom sounds",
       "<e><custommetronome f1=\"a.wav\" f2=\"b.wav\"/></e>",
       {0, 1},
       L"a.wav",
       L"b.wav"},
      {"one custom sound", "<e><custommetronome f2=\"b.wav\"/></e>", {0, 1}, L"", L"b.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    W app;
    app.customMetronome1 = L"old1.wav";
    app.customMetronome2 = L"old2.wav";
    XML3::XML document = Parse(c.xml);
    ReadMetronomeChannels(app, *document.GetRootElement());
    EXPECT_EQ(app.metronomeChannels, c.channels);
    EXPECT_EQ(app.customMetronome1, c.f1);
    EXPECT_EQ(app.customMetronome2, c.f2);
  }
}

TEST(ProjectDocumentReaders, SelectedScenesStopAtTheFirstMissingOrOutOfRangeIndex) {
  struct Case {
    const char* label;
    const char* xml;
    bool listMade;
    std::vector<size_t> selected;
  };
  const Case cases[] = {
      {"stops at an index beyond the scenes",
       "<e><selscenes s0=\"1\" s1=\"7\" s2=\"0\"/></e>",
       true,
       {1}},
      {"stops at a missing name", "<e><selscenes s0=\"2\" s2=\"0\"/></e>", true, {2}},
      {"all valid", "<e><selscenes s0=\"0\" s1=\"2\" s2=\"0\"/></e>", true, {0, 2, 0}},
      {"first index invalid: no list", "<e><selscenes s0=\"3\"/></e>", false, {}},
      {"non-numeric: no list", "<e><selscenes s0=\"first\"/></e>", false, {}},
      {"negative: no list", "<e><selscenes s0=\"-1\"/></e>", false, {}},
      {"the not-in-list value: no list",
       "<e><selscenes s0=\"18446744073709551615\"/></e>",
       false,
       {}},
      {"missing element: no list", "<e/>", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    W app;
    for (int i = 0; i < 3; i++) {
      app.scenes.push_back(std::make_shared<AE>());
    }
    XML3::XML document = Parse(c.xml);
    ReadSelectedScenes(app, *document.GetRootElement());
    ASSERT_EQ(app.selectedScenes != nullptr, c.listMade);
    if (!app.selectedScenes) {
      continue;
    }
    ASSERT_EQ(app.selectedScenes->size(), c.selected.size());
    for (size_t i = 0; i < c.selected.size(); i++) {
      EXPECT_EQ((*app.selectedScenes)[i], app.scenes[c.selected[i]]);
    }
  }
}

TEST(ProjectDocumentReaders, PluginsAreMadeOnlyWhenKnown) {
  struct Case {
    const char* label;
    const char* vst;
    size_t instances;
    size_t presets;
  };
  const Case cases[] = {
      {"a known file, letter case aside",
       "<vst g=\"{0A0B0C0D-0000-0000-0000-000000000009}\" f=\"c:\\plugins\\KNOWN.dll\" thr=\"1\" "
       "custonname=\"Mine\" sop=\"1\"><presets><preset ch=\"AQ==\"/><preset/></presets></vst>",
       1, 1},
      {"a known class id without a file", "<vst g=\"{1A2B3C4D-1111-2222-0102-030405060708}\"/>", 1,
       0},
      {"an unknown file is refused with its presets",
       "<vst f=\"C:\\Users\\x\\evil.dll\"><presets><preset ch=\"AQ==\"/></presets></vst>", 0, 0},
      {"an unknown class id is refused", "<vst g=\"{B0B0B0B0-0000-0000-0000-000000000000}\"/>", 0,
       0},
      {"a library instrument is not made here",
       "<vst f=\"C:\\Plugins\\Known.dll\" orchestra=\"3\"/>", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KnownPluginScope known;
    W app;
    auto existing = std::make_shared<VV>();
    app.vsts.push_back(existing);
    XML3::XML document = Parse(std::string("<e><vsts>") + c.vst + "</vsts></e>");
    ReadPluginInstances(app, *document.GetRootElement());
    ASSERT_EQ(app.vsts.size(), 1 + c.instances);
    EXPECT_TRUE(existing->presets.empty()) << "presets never go to another instance";
    if (c.instances) {
      EXPECT_EQ(app.vsts.back()->presets.size(), c.presets);
    }
  }

  KnownPluginScope known;
  W app;
  XML3::XML document = Parse(
      "<e><vsts><vst f=\"C:\\Plugins\\Known.dll\" thr=\"1\" custonname=\"Mine\" sop=\"1\" "
      "vstclass=\"3\" orchestraname=\"Piano\"><bstate2><p i=\"4\" v=\"0.25\"/>"
      "<p i=\"x\" v=\"high\"/></bstate2></vst></vsts></e>");
  ReadPluginInstances(app, *document.GetRootElement());
  ASSERT_EQ(app.vsts.size(), 1u);
  const VV& instance = *app.vsts[0];
  EXPECT_EQ(instance.multithreadMode, 1);
  EXPECT_EQ(instance.customName, L"Mine");
  EXPECT_EQ(instance.skipOfflineProcessing, 1);
  EXPECT_EQ(instance.pluginClass, 3);
  EXPECT_EQ(instance.orchestraName, L"Piano");
  EXPECT_EQ(known.made.back()->parametersSet,
            (std::vector<std::pair<int32_t, double>>{{4, 0.25}, {0, 0.0}}))
      << "parameters restored from bstate2 when there is no state chunk";
}

TEST(ProjectDocumentReaders, ListsAndElementsFromTheirChildren) {
  XML3::XML document = Parse(
      "<e><effectpresets><fx n=\"A\"/><other n=\"B\"/></effectpresets>"
      "<commandmap><cm wv=\"65\" a=\"7\" s=\"x\" cmd=\"12\"/><zz/></commandmap>"
      "<savedselections><sel n=\"One\" v=\"1\"/><sel n=\"One\" v=\"2\"><i/></sel>"
      "<sel n=\"Two\"/></savedselections>"
      "<controllermappings><m typ=\"2\" m=\"60\"><autom><a "
      "t=\"2\"/></autom></m><m/></controllermappings>"
      "<keyboardmappings><k s=\"833\"/></keyboardmappings>"
      "<customfontfiles><m f=\"a.ttf\"/><m f=\"C:\\F\\b.ttf\"/></customfontfiles>"
      "<scripts><s/></scripts></e>");
  W app;
  app.effectPresets.push_back(std::make_shared<XML3::XMLElement>("kept"));
  ReadRootChildren(app, *document.GetRootElement(), nullptr);

  ASSERT_EQ(app.effectPresets.size(), 3u) << "appended";
  EXPECT_EQ(app.effectPresets[2]->GetElementName(), "other");
  ASSERT_EQ(app.commandMap.size(), 2u);
  EXPECT_EQ(app.commandMap[0]->wv, 65);
  EXPECT_EQ(app.commandMap[0]->a, 1);
  EXPECT_EQ(app.commandMap[0]->s, 0);
  EXPECT_EQ(app.commandMap[0]->cmd, 12);
  EXPECT_EQ(app.commandMap[1]->cmd, 0);
  ASSERT_EQ(app.savedSelections.size(), 2u);
  EXPECT_EQ(app.savedSelections[L"One"]->ToString(),
            "<sel n=\"One\" v=\"2\">\r\n\t<i />\r\n</sel>\r\n")
      << "a later selection of the same name replaces the earlier one";
  ASSERT_EQ(app.controllerMappings.size(), 2u);
  EXPECT_EQ(app.controllerMappings[0]->type, 2u);
  EXPECT_EQ(app.controllerMappings[0]->targets.size(), 1u);
  ASSERT_EQ(app.keyboardMappings.size(), 1u);
  EXPECT_EQ(app.keyboardMappings[0]->key, 0x341);
  EXPECT_EQ(app.customFontFiles, (std::vector<std::wstring>{L"a.ttf", L"C:\\F\\b.ttf"}));
  EXPECT_EQ(app.scripts.ToString(), "<scripts>\r\n\t<s />\r\n</scripts>\r\n");
  EXPECT_TRUE(app.dmxTargets.empty());
}

TEST(ProjectDocumentReaders, RootLevelAuxAddsItsChildrenAsBusesOfTheScene) {
  XML3::XML document = Parse("<e><aux><a n=\"One\" nch=\"2\"/><b n=\"Two\"/></aux></e>");
  W app;
  auto scene = std::make_shared<AE>();
  auto existing = MakeAux();
  scene->aux.push_back(existing);
  ReadLegacyAuxAndStreams(app, *document.GetRootElement(), scene.get());
  ASSERT_EQ(scene->aux.size(), 3u);
  EXPECT_EQ(scene->aux[0], existing);
  EXPECT_EQ(scene->aux[1]->name, L"One");
  EXPECT_EQ(scene->aux[1]->channels, 2u);
  EXPECT_EQ(scene->aux[2]->name, L"Two");
  EXPECT_EQ(scene->aux[2]->channels, 1u);
}

TEST(ProjectDocumentReaders, DeviceChannelStripsByPosition) {
  struct Case {
    const char* label;
    int32_t inputs, outputs;
    size_t strips;
    std::vector<float> faders;
  };
  // Children named anything; the third is beyond the two strips.
  const char* xml =
      "<e><asiomixer><zz fader=\"0.25\"/><a0 fader=\"0.5\"/><a1 fader=\"0.75\"/></asiomixer></e>";
  const Case cases[] = {
      {"two strips, three children", 1, 1, 2, {0.25f, 0.5f}},
      {"one device channel limits", 1, 0, 2, {0.25f, 1.0f}},
      {"no device channels", 0, 0, 2, {1.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    W app;
    app.asioDriver.inputChannels = c.inputs;
    app.asioDriver.outputChannels = c.outputs;
    for (size_t i = 0; i < c.strips; i++) {
      app.deviceChannelStrips.push_back(std::make_shared<MixerStrip>());
    }
    XML3::XML document = Parse(xml);
    ReadAsioMixer(app, *document.GetRootElement(), nullptr);
    for (size_t i = 0; i < c.faders.size(); i++) {
      EXPECT_FLOAT_EQ(app.deviceChannelStrips[i]->fader, c.faders[i]) << i;
    }
  }
}

// Documents that are damaged or hostile read as defaults and never crash.
TEST(ProjectDocumentReaders, HostileDocumentsGiveDefaults) {
  const char* const documents[] = {
      "<e/>",
      "<e><unknown a=\"1\"><deep><deeper/></deep></unknown></e>",
      "<e><dmx><trg t2=\"x\" p1=\"99999999999999999999\"/>text</dmx><bays><bay><p "
      "pos=\"-x\"/></bay>"
      "</bays><vsts><vst/><vst bstate=\"***\" f=\"\"/></vsts><linkpresets><lp g=\"nope\"><l "
      "wet=\"x\">"
      "<from t=\"{zz}\"/></l></lp></linkpresets><metronome ch=\"\"/><selscenes s0=\"\"/>"
      "<asiomixer><a0 fader=\"loud\"/></asiomixer><commandmap><cm cmd=\"0x\"/></commandmap>"
      "<scripts a=\"1\"/><savedselections><s/></savedselections><dmxmixer/></e>",
      "<e><bays/><vsts/><scenes/><effectpresets/><controllermappings><m><autom><a "
      "gi=\"x\"/></autom>"
      "</m></controllermappings></e>",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    KnownPluginScope known;
    W app;
    auto scene = std::make_shared<AE>();
    app.deviceChannelStrips.push_back(std::make_shared<MixerStrip>());
    app.asioDriver.outputChannels = 1;
    XML3::XML document = Parse(text);
    ReadRootChildren(app, *document.GetRootElement(), scene.get());
    EXPECT_TRUE(app.vsts.empty()) << "no plug-in is made from an empty or unknown path";
    EXPECT_EQ(app.selectedScenes, nullptr);
    EXPECT_EQ(app.scripts.GetElementName(), "scripts");
    for (const auto& target : app.dmxTargets) {
      EXPECT_EQ(target->port, 0);
    }
    for (const auto& preset : app.linkPresets) {
      EXPECT_EQ(preset.g, GUID{});
    }
    XML3::XML again;
    WriteProjectDocument(app, again, false);
    EXPECT_EQ(again.GetRootElement()->GetElementName(), "e");
  }
}

}  // namespace
