#pragma once
// The steps of the new-project dialog (ShowNewProjectDialog, projectfiles/ProjectFiles.h) that its
// parameter dialog calls back, and the ending taken when no usable driver came out of it.
//
// The dialog's state (the chosen driver's position in AsioDriverList(), whether it is loaded, its
// buffer-size limits and the template being shown) lives for one run of ShowNewProjectDialog; the
// functions below work on the run in progress and fail when there is none.
//
// Threads: main (window) thread only.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace XML3 {
class XMLElement;
}

// The custom-item handler of the dialog, by the item's tag: "s3" offers the installed drivers and
// loads the chosen one (FillDriverItems); "s5" asks for the buffer length; "s6" opens the loaded
// driver's control panel. Returns S_OK or S_FALSE when it changed the item (`displayText` is then
// its new shown value), a failure code when nothing was chosen or the item is not one of these.
HRESULT OnNewProjectItem(HWND dialog, XML3::XMLElement& item, std::wstring& displayText);

// Loads the driver at the run's chosen position and fills the rate, buffer and control-panel items
// from it (or hides them when it cannot be loaded; with `tellUser` the user is told so, in a
// message owned by `owner`). E_INVALIDARG when the chosen position is outside the driver list,
// E_UNEXPECTED when no run is in progress; otherwise S_FALSE: the items changed, whatever the
// driver did.
HRESULT FillDriverItems(HWND owner, XML3::XMLElement& driverItem, std::wstring& displayText,
                        bool tellUser);

// The ending when no usable driver came out of the dialog: nothing while a main window exists;
// otherwise, when the dialog was closed with OK and the user asks to try again, the dialog runs
// again in its normal form; else the program's message loop is told to end (WM_QUIT, code 0).
void RetryOrQuit(bool closedWithOk);

// The buffer length that typed `value` gives for a driver with these limits: nothing when the
// value lies outside minSize..maxSize; otherwise the value raised to the driver's next size (the
// next minSize + k * granularity for a positive granularity, the next power of two for -1, the
// value itself for 0). When that next size lies above maxSize, the largest size not above maxSize
// is taken, so the result is always one the driver offers.
std::optional<int32_t> RoundBufferLength(int32_t value, int32_t minSize, int32_t maxSize,
                                         int32_t granularity);
