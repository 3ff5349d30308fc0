// The main window's procedure as far as projects need it. The window's W is made in WM_CREATE
// and listed in W::Windows() before the project is loaded, because the loader and the readers find
// the application object through that list; a failed load returns -1 so that CreateWindowExW
// fails, and WM_DESTROY (which also comes for a window abandoned during creation) takes the W off
// the list again. Nothing thrown inside the handlers may cross the window procedure.
#include "projectfiles/ProjectWindow.h"

#include <algorithm>

#include "asio/AsioInterface.h"
#include "devices/MIDIDMXMAP.h"
#include "paths/Paths.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/TextFormat.h"
#include "xml3/XML3.h"

namespace {

constexpr wchar_t kProgramName[] = L"Orbelle";

void RegisterMainWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &MainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = GetMainIcon();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kMainWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
}

void SetProjectTitle(HWND window, const W& app) {
  const std::wstring title =
      FormatWide(L"%s - %s - %s - %s", app.projectName.c_str(), kProgramName,
                 app.projectFolder.c_str(), app.projectFileName.c_str());
  SetWindowTextW(window, title.c_str());
}

// A new project: the driver that the new-project dialog opened becomes the object's device, and
// the project's identity comes from the dialog's record.
void StartNewProject(W& app, HWND window, const MainWindowParams& params) {
  app.asioDriver = params.driver;
  app.audioDevice.inputChannels = static_cast<uint32_t>(std::max(0, params.driver.inputChannels));
  app.audioDevice.outputChannels =
      static_cast<uint32_t>(std::max(0, params.driver.outputChannels));
  if (IAsioDriver* driver = params.driver.instance) {
    AsioSampleRate rate = 0;
    if (driver->getSampleRate(&rate) == ASE_OK && rate > 0) {
      app.audioDevice.sampleRate = static_cast<uint32_t>(rate);
    }
  }
  app.sampleFormat = params.driver.use64BitSamples ? 1 : 0;
  app.projectFolder = params.projectFolder;
  app.projectName = params.projectName;
  app.projectFileName = L"project.ob2";
  app.projectFilePath = params.projectFolder + L"\\" + app.projectFileName;
  SetProjectTitle(window, app);
}

LRESULT OnCreate(HWND window, const CREATESTRUCTW& create) {
  const auto* params = static_cast<const MainWindowParams*>(create.lpCreateParams);
  if (!params) {
    return -1;
  }
  auto app = std::make_shared<W>();
  app->hMainWindow = window;
  W::Windows().push_back(app);
  try {
    if (!params->projectFile.empty()) {
      XML3::XML document = XML3::XML::XMLFromFile(params->projectFile.c_str());
      // On false the loader may already have destroyed the window.
      if (!app->LoadProject(window, document, *params)) {
        return -1;
      }
      // The window's own items of the document. "ribmin" (the ribbon's minimised state) waits for
      // the ribbon, which the main window does not have yet.
      if (const auto maps = document.GetRootElement()->FindElement("mididmx")) {
        LoadMidiDmxMaps(app->midiDmxMaps, *maps);
      }
    } else {
      StartNewProject(*app, window, *params);
    }
  } catch (...) {
    return -1;
  }
  SetTimer(window, kRecoveryTimerId, kRecoveryTimerPeriodMs, nullptr);
  return 0;
}

void OnRecoveryTimer(HWND window) {
  const std::shared_ptr<W> app = MainWindowObject(window);
  if (!app || !app->ProjectModified || app->playing) {
    return;
  }
  try {
    app->SaveProject(true, false, false);
  } catch (...) {
    // A recovery copy that could not be written is tried again at the next tick.
  }
}

void OnDestroy(HWND window) {
  KillTimer(window, kRecoveryTimerId);
  auto& windows = W::Windows();
  const auto found = std::find_if(windows.begin(), windows.end(),
                                  [window](const auto& app) { return app->hMainWindow == window; });
  if (found != windows.end()) {
    const std::shared_ptr<W> app = *found;
    windows.erase(found);
    app->hMainWindow = nullptr;
  }
}

}  // namespace

PathOnlyRequest& OpenPathOnlyRequest() {
  static PathOnlyRequest request;
  return request;
}

std::shared_ptr<W> MainWindowObject(HWND window) {
  if (!window) {
    return nullptr;
  }
  for (const auto& app : W::Windows()) {
    if (app->hMainWindow == window) {
      return app;
    }
  }
  return nullptr;
}

HWND CreateMainWindow(const MainWindowParams& params) {
  RegisterMainWindowClass();
  HWND window = CreateWindowExW(0, kMainWindowClass, kProgramName, WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                nullptr, nullptr, GetModuleHandleW(nullptr),
                                const_cast<MainWindowParams*>(&params));
  if (window) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  return window;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_TIMER:
      if (wParam == kRecoveryTimerId) {
        OnRecoveryTimer(window);
        return 0;
      }
      break;
    case WM_SAVESETTINGS_REQUEST:
      SaveSettings();
      return 0;
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
