// Shell services: see ShellServices.h. The message box maps the MessageBox button sets it knows
// onto task-dialog common buttons and hands every other set to MessageBoxW, so that no caller
// ever gets a box with fewer buttons than it asked for.
#include "shell/ShellServices.h"

#include <shellapi.h>

#include <map>
#include <mutex>

#include "shell/W.h"
#include "ui/TaskDialogs.h"

namespace {

struct ButtonSet {
  TASKDIALOG_COMMON_BUTTON_FLAGS buttons;
  int first;   // default of the set
  int second;  // default when the second button is asked for
  int third;   // default when the third button is asked for
  int failed;  // result when no dialog could be shown
};

// The task-dialog form of the MessageBox button set `bits`; false for sets shown by MessageBoxW.
bool ButtonSetOf(UINT bits, ButtonSet& set) {
  switch (bits) {
    case MB_OK:
      set = {TDCBF_OK_BUTTON, IDOK, IDOK, IDOK, IDOK};
      return true;
    case MB_OKCANCEL:
      set = {TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON, IDOK, IDCANCEL, IDCANCEL, IDCANCEL};
      return true;
    case MB_YESNOCANCEL:
      set = {TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON, IDYES, IDNO, IDCANCEL, IDCANCEL};
      return true;
    case MB_YESNO:
      set = {TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, IDYES, IDNO, IDNO, IDNO};
      return true;
    case MB_RETRYCANCEL:
      set = {TDCBF_RETRY_BUTTON | TDCBF_CANCEL_BUTTON, IDRETRY, IDCANCEL, IDCANCEL, IDCANCEL};
      return true;
    default:
      return false;
  }
}

std::mutex& SdrLock() {
  static std::mutex lock;
  return lock;
}
std::map<HMONITOR, float>& SdrCache() {
  static std::map<HMONITOR, float> cache;
  return cache;
}

// The display path whose source is the monitor's display device, then its SDR white level.
SdrWhiteQueryResult SystemSdrWhiteLevel(HMONITOR monitor, ULONG* level) {
  MONITORINFOEXW info = {};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return SdrWhiteQueryResult::NoPath;
  UINT32 pathCount = 0;
  UINT32 modeCount = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) {
    return SdrWhiteQueryResult::NoPath;
  }
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(),
                         nullptr) != ERROR_SUCCESS) {
    return SdrWhiteQueryResult::NoPath;
  }
  paths.resize(pathCount);
  for (const auto& path : paths) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof(source);
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
    if (wcscmp(source.viewGdiDeviceName, info.szDevice) != 0) continue;
    DISPLAYCONFIG_SDR_WHITE_LEVEL white = {};
    white.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
    white.header.size = sizeof(white);
    white.header.adapterId = path.targetInfo.adapterId;
    white.header.id = path.targetInfo.id;
    if (DisplayConfigGetDeviceInfo(&white.header) != ERROR_SUCCESS) return SdrWhiteQueryResult::Failed;
    *level = white.SDRWhiteLevel;
    return SdrWhiteQueryResult::Found;
  }
  return SdrWhiteQueryResult::NoPath;
}

SdrWhiteLevelQuery& Query() {
  static SdrWhiteLevelQuery query = SystemSdrWhiteLevel;
  return query;
}

std::vector<HotRect>& HotRectList() {
  static std::vector<HotRect> list;
  return list;
}
float g_pointerX = 0;
float g_pointerY = 0;

std::vector<TooltipRect>& TooltipList() {
  static std::vector<TooltipRect> list;
  return list;
}

}  // namespace

int ShowMessageHtml(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type, UINT icon,
                    bool verificationChecked, const wchar_t* verificationText,
                    const wchar_t* footer) {
  ButtonSet set{};
  if (!ButtonSetOf(type & MB_TYPEMASK, set)) {
    return MessageBoxW(owner, text, caption, type | (icon == 240 ? 64 : icon));
  }
  const std::wstring whole = text ? text : L"";
  const size_t feed = whole.find(L'\n');
  const std::wstring instruction = whole.substr(0, feed);
  const std::wstring content = feed == std::wstring::npos ? std::wstring() : whole.substr(feed + 1);

  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  if (verificationText && verificationChecked) config.dwFlags |= TDF_VERIFICATION_FLAG_CHECKED;
  config.pszWindowTitle = caption;
  config.pszMainIcon = (icon == 16 || icon == 48) ? TD_ERROR_ICON
                       : icon == 240              ? TD_SHIELD_ICON
                                                  : TD_INFORMATION_ICON;
  config.pszMainInstruction = instruction.c_str();
  if (feed != std::wstring::npos) config.pszContent = content.c_str();
  config.pszFooter = footer;
  config.pszVerificationText = verificationText;
  config.dwCommonButtons = set.buttons;
  const UINT defaultField = type & MB_DEFMASK;
  config.nDefaultButton = defaultField == MB_DEFBUTTON2   ? set.second
                          : defaultField == MB_DEFBUTTON3 ? set.third
                                                          : set.first;
  config.pfCallback = MessageBoxLinkCallback;

  int pressed = 0;
  BOOL checked = FALSE;
  if (FAILED(ShowTaskDialog(&config, &pressed, nullptr, verificationText ? &checked : nullptr)) ||
      pressed == 0) {
    return set.failed;
  }
  return pressed;
}

HRESULT CALLBACK MessageBoxLinkCallback(HWND dialog, UINT notification, WPARAM wParam,
                                        LPARAM lParam, LONG_PTR data) noexcept {
  (void)wParam;
  (void)data;
  if (notification == TDN_HYPERLINK_CLICKED && lParam) {
    ShellExecuteW(dialog, L"open", reinterpret_cast<const wchar_t*>(lParam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

float GetMonitorSdrWhiteLevel(HWND window) {
  if (!window) {
    if (const auto main = W::GetMain(false)) window = main->hMainWindow;
  }
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (!monitor) return 3.0f;
  SdrWhiteLevelQuery query;
  {
    std::lock_guard<std::mutex> hold(SdrLock());
    const auto found = SdrCache().find(monitor);
    if (found != SdrCache().end() && found->second > 0) return found->second;
    query = Query();
  }
  ULONG level = 0;
  float nits = 200.0f;
  switch (query(monitor, &level)) {
    case SdrWhiteQueryResult::Failed:
      return 200.0f;
    case SdrWhiteQueryResult::Found:
      nits = static_cast<float>(level) * 80.0f / 1000.0f;
      break;
    case SdrWhiteQueryResult::NoPath:
      break;
  }
  std::lock_guard<std::mutex> hold(SdrLock());
  SdrCache()[monitor] = nits;
  return nits;
}

SdrWhiteLevelQuery SetSdrWhiteLevelQuery(SdrWhiteLevelQuery query) {
  std::lock_guard<std::mutex> hold(SdrLock());
  const SdrWhiteLevelQuery previous = Query();
  Query() = query ? query : SystemSdrWhiteLevel;
  return previous;
}

void ClearSdrWhiteLevelCache() {
  std::lock_guard<std::mutex> hold(SdrLock());
  SdrCache().clear();
}

bool IsWindows8OrGreater() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 2;
  version.wServicePackMajor = 0;
  ULONGLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                            mask) != FALSE;
}

void AddHotRect(const RECT& rect, int32_t tag) {
  AddHotRect(static_cast<float>(rect.left), static_cast<float>(rect.top),
             static_cast<float>(rect.right), static_cast<float>(rect.bottom), tag);
}

void AddHotRect(float left, float top, float right, float bottom, int32_t tag) {
  HotRectList().push_back({left, top, right, bottom, tag});
}

void ClearHotRects() {
  HotRectList().clear();
  HotRectList().reserve(50);
}

const std::vector<HotRect>& HotRects() { return HotRectList(); }

bool HotRectsHoverChanged(float x, float y, int32_t tag) {
  const auto inside = [](const HotRect& r, float px, float py) {
    return r.left <= px && px <= r.right && r.top <= py && py <= r.bottom;
  };
  bool changed = false;
  for (const auto& rect : HotRectList()) {
    if (tag != 0 && rect.tag != tag) continue;
    if (inside(rect, x, y) != inside(rect, g_pointerX, g_pointerY)) {
      changed = true;
      if (tag == 0) break;
    }
  }
  if (tag == 0) {
    g_pointerX = x;
    g_pointerY = y;
  }
  return changed;
}

void AddTooltipRect(float left, float top, float right, float bottom, const wchar_t* text) {
  if (!text) return;
  const size_t length = wcsnlen(text, 58);
  if (length == 0 || length > 57) return;
  TooltipRect record;
  record.left = left;
  record.top = top;
  record.right = right;
  record.bottom = bottom;
  wmemcpy(record.text, text, length);
  TooltipList().push_back(record);
}

void ClearTooltipRects() {
  TooltipList().clear();
  TooltipList().reserve(200);
}

const std::vector<TooltipRect>& TooltipRects() { return TooltipList(); }

void GetWindowTextString(std::wstring& out, HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 100, L'\0');
  GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
  out.assign(buffer.data());
}

RegistryValue::RegistryValue(HKEY key_, const wchar_t* name_) : name(name_ ? name_ : L""), key(key_) {}

void DelayedNotifyThread(HWND window, HANDLE event) {
  while (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) {
    Sleep(250);
    PostMessageW(window, kDelayedNotifyMessage, 0, 999);
  }
}

ContentMargins& MainContentMargins() {
  static ContentMargins margins;
  return margins;
}

int& ContentCounter() {
  static int counter = 0;
  return counter;
}

void KeepCompanionBehind::OnMessage(HWND window, UINT message, WPARAM wParam) {
  (void)message;
  if (!window || window != main) return;
  if (wParam == 0) {
    left = true;
    return;
  }
  if (!left) return;
  // Without SWP_NOACTIVATE the companion would be activated and raised to the top, in front of
  // the main window, and the main window's deactivation would come back here.
  SetWindowPos(companion, main, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  left = false;
}

void W::AppendControllerMappings(const std::vector<std::shared_ptr<CONTROLLER_MAPPINGS>>& mappings) {
  if (mappings.empty()) return;
  controllerMappings.insert(controllerMappings.end(), mappings.begin(), mappings.end());
  ++controllerMappingChanges;
}
