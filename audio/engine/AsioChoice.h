#pragma once
// Choosing the ASIO driver a main window will open: which driver, which buffer size, which sample
// rate. Automatically from the options element "lastasio" (falling back to the suite's own driver),
// or interactively in the driver-pick dialog, which lists every installed driver and shows the
// buffer-size range and supported sample rates of the selected one.
//
// Options element "lastasio" (child of the options document's root): "gu" the driver's class id
// in registry text form, "sr" the sample rate and "bs" the buffer size, both decimal. It is read
// here and cleared here (its "gu", then saved) only when the automatic choice finds nothing
// usable; the main window writes it when it starts its device.
//
// Driver references: the choice works on a private copy of AsioDriverList() whose records hold no
// driver at first; at most one of them holds an open driver at a time while the dialog runs. Only
// the result's device keeps the chosen driver open (its own reference); the copies are released
// before ChooseAsioDriver returns.
//
// Threads: main (window) thread only: the drivers are opened and asked on it, the options
// document is read and saved on it, and the dialog runs its modal loop on it.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "shell/AsioDrivers.h"

// Private messages of the driver-pick dialog.
// Refills the list from the working list (both parameters 0).
inline constexpr UINT WM_ASIOPICK_FILL = 0x401;
// Opens the driver of the working record at index wParam, after releasing every working record's
// driver. Its answer (the dialog's message result) is 0 on success, E_FAIL otherwise.
inline constexpr UINT WM_ASIOPICK_OPEN = 0x402;

// Control ids of the driver-pick dialog (besides IDOK and IDCANCEL).
inline constexpr int kAsioPickList = 901;
inline constexpr int kAsioPickSizeTitle = 701;
inline constexpr int kAsioPickSize = 101;
inline constexpr int kAsioPickSizeRange = 711;
inline constexpr int kAsioPickRateTitle = 702;
inline constexpr int kAsioPickRate = 102;
inline constexpr int kAsioPickRates = 712;
inline constexpr int kAsioPickControlPanel = 500;

// The dialog's parameter record: what the user accepted with OK (buffer size and sample rate as
// typed, the picked device with its driver open) and the working list the dialog offers (owned by
// the caller, alive while the dialog runs).
struct AsioPickParameters {
  int32_t bufferSize = 0;
  int32_t sampleRate = 0;
  ASIODEVICE device;
  std::vector<ASIODEVICE>* drivers = nullptr;
};

// Fills `result` and returns it. `automatic`: take the driver remembered in "lastasio" (opened,
// set to the remembered rate; the remembered size when the driver's range holds it, else its
// preferred size) without asking; otherwise ask with the driver-pick dialog owned by `owner`.
// `fallBackToDravis`: when "lastasio" names no driver or holds a zero rate or size, the suite's own
// driver at 48000 Hz is taken instead. `excluded`: a driver class id left out of the offer (the
// null GUID leaves nothing out). result.chosen is 1 when a driver was chosen (result.device then
// holds it open), else 0 with the other fields of `result` left as they were. Main thread.
ASIOCHOICE& ChooseAsioDriver(ASIOCHOICE& result, HWND owner, bool automatic, bool fallBackToDravis,
                             const GUID& excluded);

// The dialog procedure of the driver-pick dialog; its initialisation parameter is an
// AsioPickParameters whose `drivers` is set. Ends the dialog with IDOK (the parameter record then
// holds the accepted size, rate and device) or 0. Main thread.
INT_PTR CALLBACK AsioPickDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the driver-pick dialog modally over `parameters` (its `drivers` set), owned by `owner`;
// returns the dialog's end result (IDOK, 0, or -1 when it could not be shown). Main thread.
INT_PTR RunAsioPickDialog(HWND owner, AsioPickParameters& parameters);
