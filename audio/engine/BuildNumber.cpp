// The build number is read once from the program file's fixed version information; the settings
// remember the build that last ran, and a newer build tells the user once what changed. The
// download and the box run on a detached thread that owns its copy of the address, so that start-up
// never waits for the network.
#include "engine/BuildNumber.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "files/Download.h"
#include "localization/LocalizedStrings.h"
#include "paths/Paths.h"
#include "shell/AppState.h"
#include "text/Utf8Text.h"
#include "ui/TaskDialogs.h"
#include "xml3/XML3.h"

namespace {

struct ChangelogServices {
  std::mutex lock;
  ChangelogDownload download;
  ChangelogPresenter presenter;
};

ChangelogServices& Services() {
  static ChangelogServices services;
  return services;
}

std::string ChangelogHost() {
  if (const auto settings = GetOptionsDocument()) {
    if (const auto host = settings->GetRootElement()->GetVariable("changelog_host")) {
      if (!host->GetValue().empty()) {
        return host->GetValue();
      }
    }
  }
  return kDefaultChangelogHost;
}

std::string FullChangelogAddress() { return "https://" + ChangelogHost() + "/changes.php"; }

HRESULT CALLBACK OpenClickedLink(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lParam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

void ShowChangelogBox(const std::wstring& text, const std::wstring& fullLog) {
  const wchar_t* linkText = GetLocalizedString(3798);
  const std::wstring footer = L"<a href=\"" + fullLog + L"\">" +
                              (linkText && *linkText ? std::wstring(linkText) : fullLog) + L"</a>";
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = GetLocalizedString(3797);
  config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszContent = text.c_str();
  config.pszFooter = footer.c_str();
  config.pfCallback = OpenClickedLink;
  ShowTaskDialog(&config, nullptr, nullptr, nullptr);
}

}  // namespace

ChangelogDownload SetChangelogDownload(ChangelogDownload download) {
  std::lock_guard guard(Services().lock);
  return std::exchange(Services().download, std::move(download));
}

ChangelogPresenter SetChangelogPresenter(ChangelogPresenter presenter) {
  std::lock_guard guard(Services().lock);
  return std::exchange(Services().presenter, std::move(presenter));
}

int32_t ReadBuildNumber(const wchar_t* path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) {
    return 0;
  }
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path, 0, size, data.data())) {
    return 0;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  return static_cast<int32_t>(fixed->dwProductVersionLS);
}

std::string ChangelogAddress(int32_t previousBuild) {
  return FullChangelogAddress() + "?v=" + std::to_string(previousBuild);
}

void ShowChangelog(const std::string& address) {
  ChangelogDownload download;
  ChangelogPresenter presenter;
  {
    std::lock_guard guard(Services().lock);
    download = Services().download;
    presenter = Services().presenter;
  }
  const std::vector<unsigned char> answer =
      download ? download(address) : DownloadUrlToBuffer(address.c_str(), false, false);
  if (answer.size() <= 4) {
    return;
  }
  const std::wstring text =
      WideFromUtf8(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
  const std::wstring fullLog = WideFromUtf8(FullChangelogAddress());
  if (presenter) {
    presenter(text, fullLog);
  } else {
    ShowChangelogBox(text, fullLog);
  }
}

bool RecordBuildNumber(int32_t build) {
  BuildNumber.store(build);
  const auto settings = GetOptionsDocument();
  if (!settings) {
    return false;
  }
  XML3::XMLElement& root = *settings->GetRootElement();
  const auto stored = root.GetVariable("v");
  const int32_t old = stored ? stored->GetValueInt(0) : 0;
  if (old >= build) {
    return false;
  }
  const bool notice = old > 0;
  if (notice) {
    std::thread(ShowChangelog, ChangelogAddress(old)).detach();
  }
  root.FindVariable("v", true)->SetValueInt(build);
  SaveSettings();
  return notice;
}

void CheckBuildNumber() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) {
    return;
  }
  path.resize(length);
  const int32_t build = ReadBuildNumber(path.c_str());
  if (build == 0) {
    return;
  }
  RecordBuildNumber(build);
}
