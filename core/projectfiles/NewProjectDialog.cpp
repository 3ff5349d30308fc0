// The new-project dialog: the project's name and folder and the audio driver with its rate and
// buffer length, asked in the XML-template parameter dialog, then the project folder and the main
// window.
//
// The template (one per form) names the items by tag: s1 name, s2 folder, s3 driver, s4 rate,
// s5 buffer length, s6 the driver's control panel. Items s3 to s6 are custom items served by
// OnNewProjectItem; loading a driver (FillDriverItems) turns s4 into a plain list of the rates the
// driver accepts and shows s4 to s6.
//
// Driver instances: FillDriverItems keeps at most one instance loaded in AsioDriverList(); every
// ending of the dialog releases the list's instances, and the main window's parameters hold their
// own reference to the chosen driver. Nothing is made (folder, options, window) until the name, the
// driver and its rate have been accepted, and the options are changed only after the folder exists.
#include "projectfiles/NewProjectDialog.h"

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "asio/AsioInterface.h"
#include "effects/XmlParameterDialog.h"
#include "localization/LocalizedStrings.h"
#include "paths/Paths.h"
#include "projectfiles/FolderCreation.h"
#include "projectfiles/ProjectFiles.h"
#include "projectfiles/ProjectWindow.h"
#include "shell/AppState.h"
#include "shell/AsioDrivers.h"
#include "shell/MainWindowParams.h"
#include "shell/W.h"
#include "text/GuidText.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "ui/AskText.h"
#include "ui/TaskDialogs.h"
#include "xml3/XML3.h"

namespace {

using XML3::XMLElement;

constexpr char kNormalTemplate[] =
    "<root title=\"New Project\">"
    "<group n=\"Project Options\">"
    "<s1 n=\"Name\" a=\"Project\"/>"
    "<s2 n=\"Folder\" a=\"\" dirpick=\"1\"/>"
    "<s3 n=\"ASIO Driver\" v=\"\" custom=\"1\"/>"
    "<s4 n=\"Sample rate\" v=\"\" custom=\"1\" hidden=\"1\"/>"
    "<s5 n=\"Buffer length\" v=\"\" custom=\"1\" hidden=\"1\"/>"
    "<s6 n=\"ASIO Control Panel\" c=\"Double click to open...\" custom=\"1\" hidden=\"1\"/>"
    "</group>"
    "</root>";

constexpr char kFixedDriverTemplate[] =
    "<root title=\"New Project\">"
    "<group n=\"Project Options\">"
    "<s1 n=\"Name\" a=\"Project\"/>"
    "<s2 n=\"Folder\" a=\"\" dirpick=\"1\"/>"
    "<s3 n=\"ASIO Driver\" v=\"\" custom=\"1\" grayed=\"1\"/>"
    "<s4 n=\"Sample rate\" v=\"\" custom=\"1\" hidden=\"1\" grayed=\"1\"/>"
    "<s5 n=\"Buffer length\" v=\"\" custom=\"1\" hidden=\"1\" grayed=\"1\"/>"
    "<s6 n=\"ASIO Control Panel\" c=\"Double click to open...\" custom=\"1\" hidden=\"1\" "
    "grayed=\"1\"/>"
    "</group>"
    "</root>";

constexpr int32_t kCandidateRates[] = {44100, 48000, 88200, 96000, 192000};
constexpr int32_t kFallbackRate = 48000;
constexpr int kFirstDriverButtonId = 100;

// The state of the run in progress.
struct RunState {
  XMLElement* root = nullptr;
  int chosen = -1;
  bool driverLoaded = false;
  int32_t minSize = 0;
  int32_t maxSize = 0;
  int32_t preferredSize = 0;
  int32_t granularity = 0;
};

RunState& Run() {
  static RunState state;
  return state;
}

std::string Attribute(const XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string();
}

void SetAttribute(XMLElement& element, const char* name, const std::string& value) {
  element.FindVariable(name, true)->SetValueString(value);
}

// "%i" of an attribute; `fallback` when it is missing or does not start with a number.
int32_t IntAttribute(const XMLElement& element, const char* name, int32_t fallback) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValueInt(fallback) : fallback;
}

XMLElement* OptionsRoot() {
  const auto options = GetOptionsDocument();
  return options ? options->GetRootElement() : nullptr;
}

bool MainWindowExists() {
  for (const auto& window : W::Windows()) {
    if (window && window->hMainWindow && IsWindow(window->hMainWindow)) {
      return true;
    }
  }
  return false;
}

// The item with `tag` in the group that holds `sibling`.
XMLElement* SiblingItem(XMLElement& sibling, const char* tag) {
  XMLElement* group = sibling.GetParent(Run().root);
  if (!group) {
    return nullptr;
  }
  return group->FindElement(tag).get();
}

XMLElement* TemplateItem(XMLElement& root, const char* tag) {
  const auto group = root.FindElement("group");
  return group ? group->FindElement(tag).get() : nullptr;
}

// The installed drivers offered one button each; the chosen driver's position, -1 when none.
int ChooseDriver(HWND owner) {
  const auto& list = AsioDriverList();
  std::vector<TASKDIALOG_BUTTON> buttons;
  buttons.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    buttons.push_back({kFirstDriverButtonId + static_cast<int>(i), list[i].name.c_str()});
  }
  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = GetLocalizedString(2930);
  config.pszMainInstruction = GetLocalizedString(2931);
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.empty() ? nullptr : buttons.data();
  if (buttons.empty()) {
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  }
  int pressed = 0;
  if (FAILED(ShowTaskDialog(&config, &pressed, nullptr, nullptr))) {
    return -1;
  }
  const int position = pressed - kFirstDriverButtonId;
  return position >= 0 && static_cast<size_t>(position) < list.size() ? position : -1;
}

// A whole decimal number typed by the user (blanks around it allowed).
std::optional<int32_t> ParseTypedNumber(const std::wstring& text) {
  size_t start = text.find_first_not_of(L" \t");
  size_t end = text.find_last_not_of(L" \t");
  if (start == std::wstring::npos) {
    return std::nullopt;
  }
  const std::wstring digits = text.substr(start, end - start + 1);
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of(L"0123456789") != std::wstring::npos) {
    return std::nullopt;
  }
  return static_cast<int32_t>(std::stol(digits));
}

HRESULT AskBufferLength(HWND dialog, XMLElement& item, std::wstring& displayText) {
  const RunState& run = Run();
  if (!run.driverLoaded) {
    return E_FAIL;
  }
  const std::wstring prompt =
      FormatWide(L"Enter buffer length (%i - %i)", run.minSize, run.maxSize);
  std::wstring typed = std::to_wstring(run.preferredSize);
  if (!AskText(dialog, L"", prompt.c_str(), typed)) {
    return HRESULT_FROM_WIN32(ERROR_CANCELLED);
  }
  const auto number = ParseTypedNumber(typed);
  const auto length =
      number ? RoundBufferLength(*number, run.minSize, run.maxSize, run.granularity) : std::nullopt;
  if (!length) {
    return E_INVALIDARG;
  }
  SetAttribute(item, "a", std::to_string(*length));
  displayText = std::to_wstring(*length);
  return S_OK;
}

// A folder path the project can live in: a full path (drive or network share), not a relative one.
bool IsFullPath(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
    return true;
  }
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
}

std::wstring Trimmed(const std::wstring& text) {
  const size_t start = text.find_first_not_of(L" \t");
  if (start == std::wstring::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(L" \t") - start + 1);
}

// Releases what the run loaded, then takes the ending of a run that made no project.
void EndWithoutProject(bool closedWithOk) {
  ReleaseAllAsioDriverInstances();
  Run() = RunState{};
  RetryOrQuit(closedWithOk);
}

}  // namespace

std::optional<int32_t> RoundBufferLength(int32_t value, int32_t minSize, int32_t maxSize,
                                         int32_t granularity) {
  if (value < minSize || value > maxSize) {
    return std::nullopt;
  }
  int64_t length = value;
  if (granularity > 0) {
    const int64_t offset = length - minSize;
    const int64_t remainder = offset % granularity;
    if (remainder != 0) {
      length += granularity - remainder;
    }
    if (length > maxSize) {
      length = minSize + (static_cast<int64_t>(maxSize) - minSize) / granularity * granularity;
    }
  } else if (granularity == -1) {
    int64_t power = 1;
    while (power < length) {
      power *= 2;
    }
    if (power > maxSize) {
      power /= 2;
    }
    if (power < minSize) {
      return std::nullopt;
    }
    length = power;
  }
  return static_cast<int32_t>(length);
}

HRESULT FillDriverItems(HWND owner, XMLElement& driverItem, std::wstring& displayText,
                        bool tellUser) {
  RunState& run = Run();
  auto& list = AsioDriverList();
  if (run.chosen < 0 || static_cast<size_t>(run.chosen) >= list.size()) {
    return E_INVALIDARG;
  }
  XMLElement* rate = SiblingItem(driverItem, "s4");
  XMLElement* buffer = SiblingItem(driverItem, "s5");
  XMLElement* panel = SiblingItem(driverItem, "s6");
  if (!run.root || !rate || !buffer || !panel) {
    return E_UNEXPECTED;
  }
  ASIODEVICE& record = list[static_cast<size_t>(run.chosen)];
  SetAttribute(driverItem, "a", Utf8FromWide(record.name));
  displayText = record.name;

  ReleaseAllAsioDriverInstances();
  const auto application = W::GetMain(true);
  long minSize = 0;
  long maxSize = 0;
  long preferred = 0;
  long granularity = 0;
  if (application && application->OpenAsioDriver(record, 0) && record.instance &&
      record.instance->getBufferSize(&minSize, &maxSize, &preferred, &granularity) == ASE_OK) {
    XMLElement* options = OptionsRoot();
    const int32_t rememberedRate = options ? IntAttribute(*options, "sr", 0) : 0;
    std::string offered;
    int position = 0;
    int count = 0;
    for (const int32_t candidate : kCandidateRates) {
      if (record.instance->canSampleRate(static_cast<AsioSampleRate>(candidate)) != ASE_OK) {
        continue;
      }
      if (candidate == rememberedRate) {
        position = count;
      }
      if (count > 0) {
        offered += ",";
      }
      offered += std::to_string(candidate);
      ++count;
    }
    SetAttribute(*rate, "a", std::to_string(position));
    SetAttribute(*rate, "v", offered);
    SetAttribute(*rate, "custom", "0");
    SetAttribute(*buffer, "hidden", "0");
    SetAttribute(*rate, "hidden", "0");
    SetAttribute(*panel, "hidden", "0");
    run.minSize = static_cast<int32_t>(minSize);
    run.maxSize = static_cast<int32_t>(maxSize);
    run.preferredSize = static_cast<int32_t>(preferred);
    run.granularity = static_cast<int32_t>(granularity);
    SetAttribute(*buffer, "a", std::to_string(run.preferredSize));
    run.driverLoaded = true;
    return S_FALSE;
  }

  record.Release();
  SetAttribute(*rate, "custom", "1");
  SetAttribute(*rate, "ta", "");
  SetAttribute(*rate, "a", "");
  SetAttribute(*rate, "v", "");
  SetAttribute(driverItem, "a", "");
  // The field must not go on naming a driver that is not loaded.
  displayText.clear();
  SetAttribute(*rate, "hidden", "1");
  SetAttribute(*buffer, "hidden", "1");
  SetAttribute(*panel, "hidden", "1");
  run.driverLoaded = false;
  run.chosen = -1;
  if (tellUser) {
    AppMessageBox(owner, GetLocalizedString(2928), GetLocalizedString(2930), MB_OK);
  }
  return S_FALSE;
}

HRESULT OnNewProjectItem(HWND dialog, XMLElement& item, std::wstring& displayText) {
  RunState& run = Run();
  if (!run.root) {
    return E_UNEXPECTED;
  }
  const std::string& tag = item.GetElementName();
  if (tag == "s3") {
    const int position = ChooseDriver(dialog);
    if (position < 0) {
      return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }
    run.chosen = position;
    return FillDriverItems(dialog, item, displayText, true);
  }
  if (tag == "s5") {
    return AskBufferLength(dialog, item, displayText);
  }
  if (tag == "s6") {
    const auto& list = AsioDriverList();
    if (run.driverLoaded && run.chosen >= 0 && static_cast<size_t>(run.chosen) < list.size() &&
        list[static_cast<size_t>(run.chosen)].instance) {
      list[static_cast<size_t>(run.chosen)].instance->controlPanel();
      return S_OK;
    }
    return E_FAIL;
  }
  return E_NOTIMPL;
}

void RetryOrQuit(bool closedWithOk) {
  if (MainWindowExists()) {
    return;
  }
  if (closedWithOk && AppMessageBox(nullptr, GetLocalizedString(2932), L"", MB_YESNO) == IDYES) {
    ShowNewProjectDialog(nullptr, NewProjectForm::Normal);
    return;
  }
  PostQuitMessage(0);
}

void ShowNewProjectDialog(HWND owner, NewProjectForm form) {
  const std::wstring projectsFolder = GetProjectsFolder();
  const char* text = form == NewProjectForm::FixedDriver ? kFixedDriverTemplate : kNormalTemplate;
  XML3::XML document = XML3::XML::XMLFromText(text, strlen(text));
  XMLElement& root = *document.GetRootElement();
  XMLElement* name = TemplateItem(root, "s1");
  XMLElement* folder = TemplateItem(root, "s2");
  XMLElement* driver = TemplateItem(root, "s3");
  XMLElement* rate = TemplateItem(root, "s4");
  XMLElement* buffer = TemplateItem(root, "s5");
  if (!name || !folder || !driver || !rate || !buffer) {
    return;
  }
  Run() = RunState{};
  Run().root = &root;

  SYSTEMTIME now{};
  GetLocalTime(&now);
  SetAttribute(*folder, "a",
               Utf8FromWide(FormatWide(L"%s\\%02u-%02u-%04u-%02u-%02u", projectsFolder.c_str(),
                                       now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute)));

  // Held for the whole run: the options are read before the dialog and written after it.
  const std::shared_ptr<XML3::XML> optionsDocument = GetOptionsDocument();
  XMLElement* options = optionsDocument ? optionsDocument->GetRootElement() : nullptr;
  std::wstring classIdText = options ? WideFromUtf8(Attribute(*options, "asiof")) : L"";
  int32_t sampleRate = options ? IntAttribute(*options, "sr", 0) : 0;
  if (form == NewProjectForm::FixedDriver && (classIdText.empty() || sampleRate == 0)) {
    classIdText = WideFromUtf8(GuidToXmlText(DravisClassId));
    sampleRate = kFallbackRate;
  }
  GUID classId{};
  if (GuidFromWideString(classIdText, classId) && sampleRate > 0) {
    const auto& list = AsioDriverList();
    for (size_t i = 0; i < list.size(); ++i) {
      if (IsEqualGUID(list[i].classId, classId)) {
        Run().chosen = static_cast<int>(i);
        std::wstring shown;
        FillDriverItems(owner, *driver, shown, false);
        break;
      }
    }
  }

  const bool ok = ShowXmlParameterDialog(
      owner, root,
      [](HWND dialog, XMLElement& item, XMLElement&, std::wstring& displayText) {
        return OnNewProjectItem(dialog, item, displayText);
      });

  RunState run = Run();
  Run().root = nullptr;
  auto& list = AsioDriverList();
  if (!ok || !run.driverLoaded || run.chosen < 0 ||
      static_cast<size_t>(run.chosen) >= list.size() ||
      !list[static_cast<size_t>(run.chosen)].instance) {
    EndWithoutProject(ok);
    return;
  }
  ASIODEVICE& chosen = list[static_cast<size_t>(run.chosen)];

  const std::wstring projectName = WideFromUtf8(Attribute(*name, "a"));
  if (Trimmed(projectName).empty()) {
    AppMessageBox(owner, L"Please enter a name for the project.", L"New Project",
                  MB_OK | MB_ICONWARNING);
    EndWithoutProject(true);
    return;
  }

  int32_t chosenRate = IntAttribute(*rate, "ta", kFallbackRate);
  if (chosenRate <= 0 ||
      chosen.instance->setSampleRate(static_cast<AsioSampleRate>(chosenRate)) != ASE_OK) {
    EndWithoutProject(true);
    return;
  }

  std::wstring projectFolder = Trimmed(WideFromUtf8(Attribute(*folder, "a")));
  while (projectFolder.size() > 3 && projectFolder.back() == L'\\') {
    projectFolder.pop_back();
  }
  if (!IsFullPath(projectFolder) || !CreateFolderWithParents(projectFolder)) {
    const std::wstring message = FormatWide(
        L"The project folder cannot be created:\r\n%s\r\n\r\nPlease choose a full folder path "
        L"that you may write to.",
        projectFolder.c_str());
    AppMessageBox(owner, message.c_str(), L"New Project", MB_OK | MB_ICONWARNING);
    EndWithoutProject(true);
    return;
  }

  MainWindowParams params;
  params.projectName = projectName;
  params.projectFolder = projectFolder;
  params.driver = chosen;
  if (options) {
    SetAttribute(*options, "sr", std::to_string(chosenRate));
    SetAttribute(*options, "asiof", GuidToXmlText(chosen.classId));
  }
  SaveSettings();
  params.driver.bufferSize = IntAttribute(*buffer, "a", run.preferredSize);
  ReleaseAllAsioDriverInstances();
  Run() = RunState{};
  if (!CreateMainWindow(params)) {
    RetryOrQuit(true);
  }
}
