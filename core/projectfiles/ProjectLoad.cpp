// W::LoadProject: turns a parsed project document into the state of a freshly made application
// object while its main window is being created.
//
// Design:
// - A project document is outside data: it may be corrupt, truncated, written by a newer program
//   or hostile. Every reader of a root child, every scene and every step that visits what the
//   readers built runs on its own: an exception it throws ends that step only, the object keeps
//   what was read so far and the open goes on with the next step. Values are looked up without
//   adding anything to the document; a missing or unreadable value reads as its default.
// - Only the audio device can stop the open: when no driver can be opened (the user made no
//   choice, or the chosen driver fails) the window is destroyed and nothing else is read.
// - With no ASIO driver installed at all the project opens without a device: its folder and name
//   come from the file path and the document's "n", as when its own driver opens.
// - The driver is chosen as follows: the project's own driver (asio "c") opens unless the
//   document asks for a new choice ("neednew" 1) or Shift and Ctrl are held down. Otherwise the
//   suite's own driver is taken without asking when it is installed, no choice was asked for, and
//   it is not the project's own driver that just failed; in every other case the user chooses
//   (the project's driver, or else the last installed one, preselected).
//
// Threads: main (window) thread; the progress dialog runs on a thread of its own.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "asio/AsioInterface.h"
#include "engine/PanSetup.h"
#include "engine/ProjectUpgrade.h"
#include "hosting/PluginLoading.h"
#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "paths/Paths.h"
#include "projectfiles/ElementValues.h"
#include "projectfiles/ProjectDocument.h"
#include "projectfiles/ProjectFiles.h"
#include "projectfiles/ProjectSaveTestHooks.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/GuidText.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "ui/ProgressTask.h"
#include "ui/TaskDialogs.h"
#include "xml3/XML3.h"

namespace {

using element_values::ChildrenOf;
using element_values::ReadFloat;
using element_values::ReadInt;
using element_values::ReadText;

constexpr const wchar_t* kProductName = L"Orbelle";
constexpr UINT_PTR kPendingRenderTimer = 563;
constexpr UINT kPendingRenderPeriodMs = 15000;
constexpr int kFirstDriverButton = 1000;

// Runs one step of the open; an exception it throws ends that step only.
template <typename Step>
void Guarded(Step&& step) {
  try {
    step();
  } catch (...) {
  }
}

bool ShiftAndCtrlDown() {
  if (ProjectFileHooks().shiftAndCtrlDown) {
    return ProjectFileHooks().shiftAndCtrlDown();
  }
  return GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0;
}

// Asks the user for one of the installed drivers; the index chosen, or -1 for no choice.
int ChooseDriver(HWND owner, const std::vector<ASIODEVICE>& drivers, int preselected) {
  std::vector<std::wstring> names;
  for (const auto& driver : drivers) {
    names.push_back(driver.name);
  }
  if (ProjectFileHooks().chooseDriver) {
    return ProjectFileHooks().chooseDriver(names, preselected);
  }
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (size_t i = 0; i < names.size(); ++i) {
    buttons.push_back({kFirstDriverButton + static_cast<int>(i), names[i].c_str()});
  }
  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  config.dwFlags = TDF_USE_COMMAND_LINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  config.pszWindowTitle = GetLocalizedString(2930);
  config.pszMainInstruction = GetLocalizedString(2931);
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton = kFirstDriverButton + preselected;
  int button = 0;
  if (FAILED(ShowTaskDialog(&config, &button, nullptr, nullptr))) {
    return -1;
  }
  const int index = button - kFirstDriverButton;
  return index >= 0 && index < static_cast<int>(drivers.size()) ? index : -1;
}

void SetTitle(HWND window, const W& app) {
  if (window) {
    SetWindowTextW(window, FormatWide(L"%s - %s - %s - %s", app.projectName.c_str(), kProductName,
                                      app.projectFolder.c_str(), app.projectFileName.c_str())
                               .c_str());
  }
}

// Asks the opened driver to run at `rate` (when the document names one) and returns the rate it
// runs at: the driver's own when it refuses, `rate` when it cannot tell.
uint32_t TakeSampleRate(IAsioDriver* driver, int32_t rate) {
  if (!driver) {
    return rate > 0 ? static_cast<uint32_t>(rate) : 0;
  }
  if (rate > 0 && driver->setSampleRate(rate) == ASE_OK) {
    return static_cast<uint32_t>(rate);
  }
  AsioSampleRate current = 0;
  if (driver->getSampleRate(&current) == ASE_OK && current > 0 && current < 4.0e9) {
    return static_cast<uint32_t>(current);
  }
  return rate > 0 ? static_cast<uint32_t>(rate) : 0;
}

void RemoveFromBays(W& app, const std::shared_ptr<PART>& part) {
  for (const auto& bay : *app.bays) {
    if (!bay) {
      continue;
    }
    auto& parts = bay->parts;
    parts.erase(std::remove(parts.begin(), parts.end(), part), parts.end());
  }
}

}  // namespace

bool W::LoadProject(HWND window, XML3::XML& document, const MainWindowParams& params) {
  ProgressTask progress;
  if (!ProjectFileHooks().hideProgress) {
    progress.Start(nullptr, GetMainIcon(), kProductName, GetLocalizedString(112),
                   GetLocalizedString(4464), false, true, false);
  }

  Guarded([&] { UpgradeProjectDocument(window, document, params.projectFile); });
  XML3::XMLElement& root = *document.GetRootElement();

  projectFilePath = WideFromUtf8(document.GetFileName());
  if (projectFilePath.empty()) {
    projectFilePath = params.projectFile;
  }
  const size_t slash = projectFilePath.find_last_of(L'\\');
  projectFileName = slash == std::wstring::npos ? std::wstring() : projectFilePath.substr(slash + 1);
  if (projectFileName.empty()) {
    projectFileName = L"project.ob2";
  }
  const std::wstring fileFolder = GetDirectoryPart(projectFilePath.c_str());
  const std::wstring nameInDocument = ReadText(root, "n");

  RTUpdateModeX = ReadInt(root, "RTUpdateModeX", 1);

  if (const auto render = root.FindElement("videorender", false)) {
    pendingRender = std::make_shared<XML3::XMLElement>(XML3::XMLElement::DeepCopyConstruct(*render));
    if (window) {
      SetTimer(window, kPendingRenderTimer, kPendingRenderPeriodMs, nullptr);
    }
  }

  // The audio device.
  std::vector<ASIODEVICE>& drivers = AsioDriverList();
  if (drivers.empty()) {
    projectFolder = fileFolder;
    projectName = nameInDocument;
  } else {
    XML3::XMLElement noDeviceSettings("asio");
    const auto asioElement = root.FindElement("asio", false);
    const XML3::XMLElement& asio = asioElement ? *asioElement : noDeviceSettings;
    const GUID wanted = GuidFromXmlText(asio.GetVariable("c") ? asio.GetVariable("c")->GetValue() : "");
    const int32_t rate = ReadInt(asio, "sr", 0);
    neednew = ReadInt(asio, "neednew", 0);

    int own = -1;
    int suite = -1;
    for (size_t i = 0; i < drivers.size(); ++i) {
      if (own < 0 && !IsEqualGUID(wanted, GUID{}) && IsEqualGUID(drivers[i].classId, wanted)) {
        own = static_cast<int>(i);
      }
      if (suite < 0 && IsEqualGUID(drivers[i].classId, DravisClassId)) {
        suite = static_cast<int>(i);
      }
    }
    const int candidate = own >= 0 ? own : static_cast<int>(drivers.size()) - 1;
    const bool choiceAsked = neednew == 1 || ShiftAndCtrlDown();

    bool opened = false;
    if (own >= 0 && !choiceAsked && OpenAsioDriver(drivers[own], ReadInt(asio, "bs", 0))) {
      opened = true;
      drivers[own].use64BitSamples = ReadInt(asio, "bits", 0) == 64 ? 1 : 0;
      sampleFormat = drivers[own].use64BitSamples;
      thread_effects = ReadInt(asio, "thread_effects", 0);
      projectFolder = fileFolder;
      projectName = nameInDocument;
      SetTitle(window, *this);
      audioDevice.sampleRate = TakeSampleRate(drivers[own].instance, rate);
      asioDriver = drivers[own];
    }
    if (!opened) {
      int chosen = -1;
      if (!choiceAsked && suite >= 0 && suite != own) {
        chosen = suite;
      } else {
        chosen = ChooseDriver(window, drivers, candidate);
      }
      if (chosen < 0 || !OpenAsioDriver(drivers[chosen], 0)) {
        if (window && IsWindow(window)) {
          DestroyWindow(window);
        }
        return false;
      }
      projectFolder = fileFolder;
      audioDevice.sampleRate = TakeSampleRate(drivers[chosen].instance, rate);
      projectName = nameInDocument;
      asioDriver = drivers[chosen];
    }
    audioDevice.inputChannels = static_cast<uint32_t>(std::max(0, asioDriver.inputChannels));
    audioDevice.outputChannels = static_cast<uint32_t>(std::max(0, asioDriver.outputChannels));
  }

  sml = ReadInt(root, "sml", 0);
  Guarded([&] { ReadDmxTargets(*this, root); });
  metronome = ReadInt(root, "metronome", 0) != 0 ? 1 : 0;
  metronomevolume = std::clamp(ReadFloat(root, "metronomevolume", 1.0f), 0.0f, 1.0f);
  if (!(metronomevolume >= 0.0f)) {
    metronomevolume = 1.0f;
  }

  std::shared_ptr<AE> current;
  Guarded([&] { current = GetCurrentAE(); });
  Guarded([&] { ReadBays(*this, root, current.get(), projectFolder); });
  Guarded([&] { ReadPluginInstances(*this, root); });
  Guarded([&] { UpdateTrackLinksForPlugins(*this); });
  MissingMediaList().clear();

  // The scenes: the first child fills the current scene, every further child a new one.
  const auto sceneElements = ChildrenOf(root, "scenes");
  for (size_t i = 0; i < sceneElements.size(); ++i) {
    std::shared_ptr<AE> scene;
    if (i == 0) {
      scene = current ? current : GetCurrentAE();
    } else {
      scene = std::make_shared<AE>();
      scenes.push_back(scene);
    }
    scene->owner = this;
    Guarded([&] { BuildRoutingDevices(); });
    Guarded([&] { scene->LoadXml(scene.get(), projectFolder, *sceneElements[i]); });
    Guarded([&] { scene->ResolvePartCopies(); });
    if (i == 0) {
      Guarded([&] { scene->ApplyColorPresets(); });
    }
  }
  current = currentScene ? currentScene : current;
  if (ProjectFileHooks().afterScenesRead) {
    ProjectFileHooks().afterScenesRead(*this);
  }

  Guarded([&] { ReadEffectPresets(*this, root); });
  Guarded([&] { ReadLinkPresets(*this, root, current.get()); });
  Guarded([&] { ReadControllerMappings(*this, root); });
  Guarded([&] { ReadKeyboardMappings(*this, root); });
  Guarded([&] { ReadMetronomeChannels(*this, root); });
  Guarded([&] { ReadLegacyAuxAndStreams(*this, root, current.get()); });
  Guarded([&] { ReadCustomFontFiles(*this, root); });
  Guarded([&] { ReadAsioMixer(*this, root, current.get()); });
  Guarded([&] { ReadScripts(*this, root); });

  Guarded([&] { PrepareRouting(); });

  Guarded([&] { ReadCommandMap(*this, root); });
  Guarded([&] { ReadSavedSelections(*this, root); });
  Guarded([&] { ReadSelectedScenes(*this, root); });
  Guarded([&] { ReadDmxMixer(*this, root); });

  // A tempo change among the markers changes the length of every part of the current scene.
  if (current) {
    Guarded([&] {
      const bool tempoChange = std::any_of(
          current->markers.begin(), current->markers.end(),
          [](const std::shared_ptr<MARKER>& marker) { return marker && marker->ToTempo != 0; });
      if (!tempoChange) {
        return;
      }
      for (const auto& track : current->tracks) {
        for (const auto& part : track ? track->parts : std::vector<std::shared_ptr<PART>>{}) {
          if (part) {
            part->RecalcLength(current.get());
          }
        }
      }
    });
  }

  Guarded([&] { LoadPanSetup(asioDriver.classId); });
  Guarded([&] { RebuildAllTrackConnections(); });
  for (const auto& scene : scenes) {
    Guarded([&] { scene->ModifyLinks([](std::vector<LINK>&) {}); });
  }
  Guarded([&] { LoadPanSetup(asioDriver.classId); });

  HWND mainWindow = hMainWindow ? hMainWindow : window;

  // Media that the readers did not find: the user may delete the parts that named them.
  const std::vector<MissingMedia> missing = MissingMediaList();
  if (!missing.empty()) {
    std::wstring text = GetLocalizedString(4467);
    for (const auto& record : missing) {
      text += record.path + L"\r\n";
    }
    text += GetLocalizedString(4468);
    if (AppMessageBox(mainWindow, text.c_str(), kProductName, MB_YESNO | MB_ICONWARNING) == IDYES) {
      for (const auto& record : missing) {
        const std::shared_ptr<PART> part = record.part.lock();
        if (!part) {
          continue;
        }
        Guarded([&] {
          if (const std::shared_ptr<TRACK> track = part->GetTrack(false)) {
            track->RemovePart(part, false);
          } else {
            RemoveFromBays(*this, part);
          }
        });
      }
    }
  }

  const auto scenesElement = root.FindElement("scenes", false);
  const int32_t active = scenesElement ? ReadInt(*scenesElement, "active", 0) : 0;
  if (scenes.size() >= 2 && active >= 1 && static_cast<size_t>(active) < scenes.size()) {
    currentScene = scenes[static_cast<size_t>(active)];
    if (mainWindow) {
      InvalidateRect(mainWindow, nullptr, TRUE);
    }
  }

  SetTitle(mainWindow, *this);
  return true;
}
