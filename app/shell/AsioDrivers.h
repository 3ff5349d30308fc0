#pragma once
// The installed ASIO drivers and the audio-device record of one driver (ASIODEVICE): what the new-project dialog offers,
// what a project opens and what a main window keeps as its audio device.
//
// AsioDriverList() is filled by EnumerateAsioDrivers from the registry key "SOFTWARE\ASIO" of
// HKEY_LOCAL_MACHINE and then of HKEY_CURRENT_USER (one sub-key per driver with its "CLSID" and
// "Description"), in registry order, followed by the suite's own software driver when neither root
// registers it. Tests may fill the list themselves (an in-process driver object of their own in
// `instance`).
//
// A record is copyable: a copy takes its own reference on the driver instance.
//
// Opening (ASIODEVICE::Open) makes a driver only for a class id the installed list holds, or for
// the suite's own driver (which is always offered), so that a class id read from a project file or
// the options can never make an arbitrary COM object.
//
// Threads: the list and the records belong to the main (window) thread. The driver instance's
// buffer callbacks run on the driver's thread (the audio engine's business, audio/engine/AsioHost.h).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asio/AsioInterface.h"

// One channel of the open device (inputs first, then outputs): the driver's channel information
// (index, direction, activity, group, sample type, name), filled when the device is started.
struct ASIOCHANNEL {
  AsioChannelInfo info{};
};

struct ASIODEVICE {
  // COM class id of the driver; also the interface id it is created with.
  GUID classId{};
  // The device's id in the routing link list (the class id with its third group 0); written when
  // the routing devices are rebuilt.
  GUID routingId{};
  // Display name (the registry entry's description).
  std::wstring name;
  // A second, 8-bit name; kept empty.
  std::string name8;
  // The loaded driver; null while the driver is not loaded. The record holds one reference.
  IAsioDriver* instance = nullptr;
  // The rate last read from the driver (Hz); 0 = ask the driver again.
  int32_t sampleRate = 0;
  // The driver's smallest and largest buffer sizes (frames), read when it is initialised.
  int32_t minBufferSize = 0;
  int32_t maxBufferSize = 0;
  // Buffer size in frames chosen when the driver was opened; 0 while closed.
  int32_t bufferSize = 0;
  int32_t inputChannels = 0;
  int32_t outputChannels = 0;
  // One record per channel of the started device, inputs first.
  std::vector<ASIOCHANNEL> channels;
  // Latencies (frames) as the driver reports them; 0 until asked.
  int32_t inputLatency = 0;
  int32_t outputLatency = 0;
  // 1 when the engine runs this driver on 64-bit sample buffers, else 32-bit float buffers.
  int32_t use64BitSamples = 0;

  ASIODEVICE() = default;
  ASIODEVICE(const ASIODEVICE& other);
  ASIODEVICE& operator=(const ASIODEVICE& other);
  ~ASIODEVICE();

  // Releases the instance (when loaded) and clears the run-time fields (sizes, channel counts and
  // list, cached rate, latencies); keeps class id, routing id, names and the sample format.
  void Release();

  // Opens the record's driver and settles the buffer size. Main thread.
  // - A record that holds an initialised driver answers true at once (nothing is re-initialised).
  // - Otherwise the bindings of every live W to driver threads are cleared, the driver is made
  //   (when the record holds none) through COM by its class id, else by the in-process maker
  //   registered for it, and initialised (init with a null handle; refused: the instance is
  //   released, false).
  // - The driver's buffer sizes are read: no sizes, or a preferred size of 0, gives false with the
  //   instance kept (a later Open tries the initialisation again). Otherwise the buffer size is
  //   `requestedBufferSize` when it is not 0, lies within the driver's limits, the granularity is
  //   not 0 and it is a multiple of the granularity, else the preferred size; true.
  // A class id that is neither in AsioDriverList() nor the suite's own driver is never made.
  bool Open(int32_t requestedBufferSize);

 private:
  // True once init and getBufferSize succeeded on the held instance.
  bool initialised_ = false;
  void CopyFieldsFrom(const ASIODEVICE& other);
};

// The name of the suite's own driver in the driver list when no registry entry names it.
inline constexpr wchar_t kDravisDriverName[] = L"Orbelle 2 Dravis driver";

// True when a driver with the given buffer-size limits and granularity accepts `requested` frames:
// not 0, within minSize..maxSize, granularity not 0 and a divisor of it (granularity -1 therefore
// accepts every size within the limits). Any thread.
bool AsioBufferSizeAccepted(long requested, long minSize, long maxSize, long granularity) noexcept;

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

// Rebuilds AsioDriverList(): for HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, the key
// "SOFTWARE\ASIO" is opened (made when missing) and each sub-key whose "CLSID" value holds a class
// id gives one record named by its "Description" value (empty when missing), in registry order. A
// user entry whose class id text equals that of a machine entry is left out. When no entry's class
// id text is kDravisClassIdText exactly, a record of the suite's own driver named "Orbelle 2 Dravis
// driver" is appended. The old records, and the instances they held, are released. Main thread.
void EnumerateAsioDrivers();

// Drivers that live in this process: the suite's own software driver registers its maker here, and
// tests register makers of fake drivers. ASIODEVICE::Open asks the maker registered for a record's
// class id when COM makes no driver for it (the class id must still be in AsioDriverList(), or be
// the suite's own driver). A maker returns a new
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
