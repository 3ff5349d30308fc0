#pragma once
// Small services of the shell that many parts of the program call: the program's message box
// shown as a task dialog with clickable links (ShowMessageHtml and its link handler), the SDR white
// level of a monitor, the Windows version test, the hot rectangles and hover hints that painting
// fills and pointer handling tests, a window's text, the address arithmetic of channel buffers, a
// registry-value accessor and the thread that turns bursts of signals into one delayed message.
//
// Threads:
// - ShowMessageHtml and MessageBoxLinkCallback: any thread that may show windows; the call runs
//   the dialog's modal loop on the calling thread.
// - GetMonitorSdrWhiteLevel: any thread (the user-interface and video threads use it); its cache
//   has a lock. SetSdrWhiteLevelQuery and ClearSdrWhiteLevelCache: tests, while nothing else asks.
// - The hot-rectangle and hover-hint lists: user-interface thread only (no lock).
// - DelayedNotifyThread: the body of its own detached thread; it only posts messages.
// - Everything else: any thread.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

// The program's message box: `text` as a task dialog with HTML anchors as links. `type` is a
// MessageBox type (low four bits: buttons; MB_DEFBUTTON2/3: the default); `icon` is 16 (error),
// 48 (warning, shown as the error icon), 64 (information) or 240 (shield). A non-null
// `verificationText` adds a check box, checked first when `verificationChecked`; its end state is
// not returned. A text with a line feed shows the part before the first one as the main
// instruction and the rest as content. Button sets other than OK, OK/Cancel, Yes/No/Cancel,
// Yes/No and Retry/Cancel are shown by MessageBoxW with the type combined with the icon (240 as
// 64). The result is the MessageBox code of the pressed button; when the task dialog cannot be
// shown: IDOK for an OK box, IDNO for Yes/No, IDCANCEL for the other sets.
int ShowMessageHtml(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type, UINT icon,
                    bool verificationChecked, const wchar_t* verificationText,
                    const wchar_t* footer);

// Task-dialog callback of ShowMessageHtml: a clicked hyperlink (lParam: its address) is opened
// with the shell's "open" verb, shown normally; other notifications do nothing. Always S_OK.
HRESULT CALLBACK MessageBoxLinkCallback(HWND dialog, UINT notification, WPARAM wParam,
                                        LPARAM lParam, LONG_PTR data) noexcept;

// The brightness (nits) at which the monitor nearest `window` shows SDR white; a null window means
// the main window (W::GetMain). 3 when no monitor is found; 200 when the monitor has no display
// path (remembered) or when the query of its path fails (not remembered, asked again next time).
// A found level is remembered per monitor.
float GetMonitorSdrWhiteLevel(HWND window);

// The display query behind GetMonitorSdrWhiteLevel: finds the monitor's display path and reads
// its SDR white level (the raw value, 1000 = 80 nits).
enum class SdrWhiteQueryResult { NoPath, Failed, Found };
using SdrWhiteLevelQuery = SdrWhiteQueryResult (*)(HMONITOR monitor, ULONG* level);
// Replaces the display query (null: the system's); returns the previous one.
SdrWhiteLevelQuery SetSdrWhiteLevelQuery(SdrWhiteLevelQuery query);
// Forgets every remembered level.
void ClearSdrWhiteLevelCache();

// True on Windows 8 (6.2) or later (VerifyVersionInfoW).
bool IsWindows8OrGreater();

// --- Hot rectangles and hover hints (user-interface thread) ---
// The hot-rectangle list: filled while painting, emptied when the timeline starts a paint.
struct HotRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  int32_t tag = 0;
};
void AddHotRect(const RECT& rect, int32_t tag);
void AddHotRect(float left, float top, float right, float bottom, int32_t tag);
// Empties the list (room for 50 kept).
void ClearHotRects();
const std::vector<HotRect>& HotRects();
// Tag 0: whether the point (x, y) and the remembered pointer position lie on different sides of
// the border of any hot rectangle (borders count as inside); the point becomes the remembered
// position. Another tag: the same test over the rectangles of that tag only; the remembered
// position stays.
bool HotRectsHoverChanged(float x, float y, int32_t tag);

// The hover-hint list: one record per area with a hint text of at most 57 characters.
struct TooltipRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  wchar_t text[58] = {};
};
// Appends a hint; a null or empty text, or one longer than 57 characters, adds nothing.
void AddTooltipRect(float left, float top, float right, float bottom, const wchar_t* text);
// Empties the list (room for 200 kept).
void ClearTooltipRects();
const std::vector<TooltipRect>& TooltipRects();

// --- Main-window content area and companion window (user-interface thread) ---
// The margins that the modern main-window host sets while it shows panes around the content; all
// 0 otherwise. W::GetContentRect subtracts them.
struct ContentMargins {
  int left = 0, top = 0, right = 0;
};
ContentMargins& MainContentMargins();
// The content counter shared with the timeline drawing: W::GetContentRect sets it to 10 while a
// left margin is present and raises it by one otherwise.
int& ContentCounter();

// Keeps a companion window directly behind the main window while the companion-window mode is on.
// The main window procedure hands it WM_ACTIVATE and WM_SIZE of the main window.
struct KeepCompanionBehind {
  HWND main = nullptr;
  HWND companion = nullptr;
  // Set when the main window was deactivated (or restored): the next activation places the
  // companion again.
  bool left = false;
  // Only for `main`: wParam 0 sets `left` and stops; otherwise, when `left` is set, shows the
  // companion behind `main` without moving or sizing it and clears `left`.
  void OnMessage(HWND window, UINT message, WPARAM wParam);
};

// The whole text of `window` into `out` (empty for a window without text).
void GetWindowTextString(std::wstring& out, HWND window);

// A channel buffer: `count` 8-byte slots, then `count` data blocks of `blockBytes` bytes each.
// The address of block `index`; the end of the buffer when index >= count.
inline uint8_t* ChannelBlockAddress(uint8_t* base, uint64_t count, uint64_t blockBytes,
                                    uint64_t index) noexcept {
  return base + count * 8 + (index < count ? index : count) * blockBytes;
}
// count * 8 * blockBytes: the offset of the second section of a plug-in effect's buffer. `base`
// is not used; it names the buffer the offset belongs to.
inline uint64_t ChannelSectionBytes(const uint8_t* base, uint64_t count,
                                    uint64_t blockBytes) noexcept {
  (void)base;
  return count * 8 * blockBytes;
}

// An accessor for one named value of an open registry key (the key is not owned).
struct RegistryValue {
  // Empty buffer; the name copied (empty when null); the key remembered.
  RegistryValue(HKEY key, const wchar_t* name);
  std::wstring name;
  std::vector<uint8_t> data;
  HKEY key = nullptr;
};

// The message that DelayedNotifyThread posts (wParam 0, lParam 999).
constexpr UINT kDelayedNotifyMessage = 2023;
// Body of a detached thread that runs for the life of the program: waits for `event` (auto-reset)
// without time-out, sleeps 250 ms, posts kDelayedNotifyMessage to `window`, waits again. Signals
// during the sleep collapse into one further message. Returns only when the wait fails.
void DelayedNotifyThread(HWND window, HANDLE event);
