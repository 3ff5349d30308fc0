#pragma once
// The installed ASIO drivers and the audio-device record of one driver (ASIODEVICE): what the new-project dialog offers,
// what a project opens and what a main window keeps as its audio device.
//
// AsioDriverList() is filled from the registry (HKEY_LOCAL_MACHINE "SOFTWARE\ASIO", one sub-key
// per driver with its "CLSID" and "Description") by EnumerateAsioDrivers, in registry order; the
// first record is also the default. Tests may fill the list themselves (an in-process driver
// object of their own in `instance`).
//
// A record is copyable: a copy takes its own reference on the driver instance.
//
// Threads: the list and the records belong to the main (window) thread. The driver instance's
// buffer callbacks run on the driver's thread (the audio engine's business).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct IAsioDriver;

// The class id of the suite's own software driver.
// {286A8067-4439-4125-B1A4-F0AF8217B2AE}
inline constexpr GUID DravisClassId = {
    0x286A8067, 0x4439, 0x4125, {0xB1, 0xA4, 0xF0, 0xAF, 0x82, 0x17, 0xB2, 0xAE}};

struct ASIODEVICE {
  GUID classId{};
  std::wstring name;
  // The loaded driver; null while the driver is not loaded. The record holds one reference.
  IAsioDriver* instance = nullptr;
  // Buffer size in frames chosen when the driver was opened; 0 while closed.
  int32_t bufferSize = 0;
  int32_t inputChannels = 0;
  int32_t outputChannels = 0;
  // 1 when the engine runs this driver on 64-bit sample buffers, else 32-bit float buffers.
  int32_t use64BitSamples = 0;

  ASIODEVICE() = default;
  ASIODEVICE(const ASIODEVICE& other);
  ASIODEVICE& operator=(const ASIODEVICE& other);
  ~ASIODEVICE();

  // Releases the instance (when loaded) and clears the run-time fields; keeps class id and name.
  void Release();

  // Opens the record's driver when it has none (COM by class id, else the in-process maker of the
  // class id), initialises it and settles the buffer size (`requestedBufferSize` when the driver
  // accepts it, else its preferred size). True when the record holds an initialised driver; a
  // record that already holds one answers true at once. Main thread.
  bool Open(int32_t requestedBufferSize);
};

// The result of choosing a driver: buffer size, sample rate, the chosen device with its driver
// open, and whether anything was chosen.
struct ASIOCHOICE {
  int32_t bufferSize = 0;
  int32_t sampleRate = 0;
  ASIODEVICE device;
  uint8_t chosen = 0;
};

// The process-wide list of installed drivers.
std::vector<ASIODEVICE>& AsioDriverList();

// Rebuilds AsioDriverList() from the registry: one record per sub-key of HKEY_LOCAL_MACHINE
// "SOFTWARE\ASIO" whose "CLSID" value holds a class id, named by its "Description" value (the
// sub-key's name when that is missing or empty). Sub-keys without a readable class id are left
// out. The old records, and the instances they held, are released. Main thread.
void EnumerateAsioDrivers();

// Drivers that live in this process: the suite's own software driver registers its maker here, and
// tests register makers of fake drivers. W::OpenAsioDriver asks the maker registered for a record's
// class id instead of COM (the class id must still be in AsioDriverList()). A maker returns a new
// reference to a driver object, or null when it cannot make one. Registering an empty maker
// removes the class id's entry. Main thread.
using AsioDriverMaker = std::function<IAsioDriver*()>;
void RegisterInProcessAsioDriver(const GUID& classId, AsioDriverMaker maker);

// Reads a class id in its registry text form ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces
// optional, either letter case) into `out`. False, with `out` the zero GUID, for any other text
// (the zero GUID itself names no driver and also gives false). Any thread.
bool GuidFromWideString(const std::wstring& text, GUID& out);

// Releases every driver instance that AsioDriverList() holds.
void ReleaseAllAsioDriverInstances();
