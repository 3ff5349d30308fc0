#pragma once
// The settings file of the suite's software driver: "dravis64.xml" in the user's Documents folder,
// one file per Windows user shared by every host program that loads the driver.
//
// Layout: a root element (default name "e"); per host program one child `app` keyed by `n`, the
// host's executable path in lower case (UTF-8), with the attributes `sr` (sample rate, Hz),
// `dummy` (channels of the dummy render endpoint), `jrtp_channels` (channels of each network
// port), `unsafe` (1 = safe-mode buffering off) and `reload` (1 = reopen the control panel once);
// its children `m` carry the mode of one endpoint each (`id`, `m`: 1 shared or in use, 2
// exclusive; endpoints of mode 0 are never written). Import and export files keep the same keys
// directly on their root (perApp = false).
//
// All values are text; numbers are decimal integers and a value that does not start with a number
// keeps the reader's default. A missing, unreadable or unparsable file reads as an empty document,
// so every key takes its default. A failed save is reported to the caller and changes nothing in
// memory.
//
// Threads: the file is read and written only by the thread that initialises the driver or runs its
// control panel. Two host programs read, change and save the whole file without locking; the last
// save wins. SetDravisSettingsFolder is meant for start-up and tests, before any driver exists.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The mode of one endpoint of the driver's endpoint list, by the endpoint's id ("defc", "defr",
// a device id, "asio{...}", "jrptr1", "dummy", ...).
struct DravisEndpointMode {
  std::wstring id;
  int32_t mode = 0;
};

// What the settings file feeds into the driver.
struct DravisSettings {
  int32_t sampleRate = 48000;
  int32_t dummyPortCount = 0;
  int32_t jrtpChannels = 2;
  int32_t unsafeBuffering = 0;
  // The endpoint list's ids in list order with their modes; the reader sets the modes of the ids
  // it finds, the writer writes every entry whose mode is not 0.
  std::vector<DravisEndpointMode> endpoints;
};

// Reads the file at `path` into `settings` (perApp: the element of this host program, built in
// memory with the defaults when missing; otherwise the root). Every missing key is added to the
// document as an empty attribute. When the host's element holds `reload` = 1, the key is reset to 0
// and the file saved at once; the return value is then true (the caller opens its control panel).
bool LoadDravisSettings(const std::wstring& path, bool perApp, DravisSettings& settings);

// Writes the per-program values and the endpoint modes of `settings` into the file at `path`,
// keeping every other host's element and the shared root attributes. True when the file was
// written.
bool SaveDravisSettings(const std::wstring& path, bool perApp, const DravisSettings& settings);

// The preferred buffer size (frames) that the settings file at `path` holds for the inner ASIO
// driver whose class id is `classIdText` (braced, as StringFromGUID2 writes it): the root
// attribute "asio_pref" followed by that text, read as a decimal integer; 0 when it is empty or
// not a number. An absent attribute is added with an empty value and the file written back. The
// caller decides whether the size is usable (within the driver's limits).
int32_t ReadInnerDriverPreferredSize(const std::wstring& path, const std::wstring& classIdText);

// The settings file's path: the Documents folder (or the folder given to SetDravisSettingsFolder)
// followed by "\dravis64.xml"; "\dravis64.xml" alone when the Documents folder cannot be found.
std::wstring DravisSettingsFilePath();

// Makes DravisSettingsFilePath use `folder` instead of the Documents folder; an empty folder
// returns to the Documents folder. Tests point the driver at a temporary folder with it.
void SetDravisSettingsFolder(const std::wstring& folder);

// The executable path of the current process, as GetModuleFileNameW gives it.
std::wstring HostModulePath();

// The path of a known folder, or empty when the shell cannot give it.
std::wstring KnownFolderPath(const GUID& folderId);
