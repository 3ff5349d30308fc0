#pragma once
// The program's build number and the change-log notice after an update.
//
// CheckBuildNumber runs once at start, right after the settings document has been loaded: it reads
// the build number from the program file's version resource into BuildNumber (shell/AppState.h),
// and when the settings' root attribute "v" shows that an older build ran on this machine before,
// starts a detached thread that downloads the change log of the builds since then from the maker's
// web site and shows it; then it records the running build in the settings. A first run ("v"
// absent or 0) shows nothing. The notice comes at most once per new build: "v" is recorded whether
// or not the download succeeds.
//
// The change-log host is the settings' root attribute "changelog_host" (a host name, optionally
// with ":port"), kDefaultChangelogHost when absent or empty; the address is always HTTPS.
//
// Threads: CheckBuildNumber and RecordBuildNumber on the main thread during start-up (they write
// the settings document and save it). ShowChangelog runs on its own detached thread (it may be
// called on any thread that may show windows; it blocks for the download and the box).
// SetChangelogDownload and SetChangelogPresenter: any thread (swapped under a lock); the
// replacements are called on the change-log thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kDefaultChangelogHost = "orbelle.app";

// Steps at start: BuildNumber = ReadBuildNumber(the program's own file); when that is 0 (no
// version resource) nothing else happens; otherwise RecordBuildNumber(BuildNumber).
void CheckBuildNumber();

// The low 32 bits of the product version in the fixed version information of the file at `path`
// (for a product version a.b.c.d: c x 65536 + d); 0 when the file has none.
int32_t ReadBuildNumber(const wchar_t* path);

// Sets BuildNumber to `build`; with the settings document loaded, when its root "v" ("%i", 0 when
// absent) is below `build`: for an old value above 0 starts the change-log thread with
// ChangelogAddress(old), then writes "v" = `build` and saves the settings (SaveSettings,
// paths/Paths.h). True when the change-log thread was started. A thread that cannot be started
// throws std::system_error.
bool RecordBuildNumber(int32_t build);

// "https://<host>/changes.php?v=<previousBuild>" for the settings' change-log host.
std::string ChangelogAddress(int32_t previousBuild);

// The change-log thread's body: downloads `address` into memory without a progress window; an
// answer longer than 4 bytes is shown, read as UTF-8, in a task dialog without owner, caption text
// 3797 ("Changelog"), the information icon and a footer link to the full change log (text 3798,
// the change-log page itself when that text is empty; a click opens it in the browser). A failed
// download, or an answer of 4 bytes or less, shows nothing.
void ShowChangelog(const std::string& address);

// The download ShowChangelog uses (DownloadUrlToBuffer of files/Download.h by default): the bytes
// of the address, empty on failure. An empty function restores the default. Returns the previous
// replacement (empty for the default).
using ChangelogDownload = std::function<std::vector<unsigned char>(const std::string& address)>;
ChangelogDownload SetChangelogDownload(ChangelogDownload download);

// What ShowChangelog does with a change log to show (the task dialog by default): called with the
// text and the full change log's address. An empty function restores the default.
using ChangelogPresenter = std::function<void(const std::wstring& text, const std::wstring& fullLog)>;
ChangelogPresenter SetChangelogPresenter(ChangelogPresenter presenter);
