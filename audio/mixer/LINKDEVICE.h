#pragma once
// LINKDEVICE and LINKPORT: the routing devices and their ports that a scene's routing links (LINK,
// project model) name as end points: the audio device, MIDI ports, hosted plug-ins, aux buses and
// streaming servers. The application object rebuilds the list of devices whenever one of them
// changes; a link holds shared pointers to a device and one of its ports and finds them again by
// identifier when it is read.
//
// Identity: devices and ports are compared by their GUID `g` only (all 16 bytes), never by
// address; a link may hold a record of its own that carries just the identifier and the numbers.
//
// Threads: the records are built on the main thread and not changed after they have been handed
// out; any thread may then read them (the audio thread reads the kind and the indexes of the
// devices and ports that the links hold).
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Device kinds that code outside the routing menus tests for.
inline constexpr int32_t kLinkDeviceAudio = 1;  // the audio device of the application object
inline constexpr int32_t kLinkDevicePlugin = 3;   // a hosted plug-in instance
inline constexpr int32_t kLinkDeviceMidiIn = 4;   // a MIDI input port ("MIDI Input")
inline constexpr int32_t kLinkDeviceMidiOut = 5;  // a MIDI output port ("MIDI Output")
inline constexpr int32_t kLinkDeviceAux = 9;    // an aux bus ("AUX %zu")
inline constexpr int32_t kLinkDeviceStream = 10;  // a streaming server ("STREAM %zu")

struct LINKPORT {
  // Identity: the device's GUID with its third group (Data3) replaced by the port's sequence
  // number.
  GUID g{};
  std::wstring name;
  // 0 audio, 1 MIDI.
  int32_t signal = 0;
  // 1 when the port leads out of its device, 0 when it leads in.
  uint8_t output = 0;
  // Channel index within the port's direction.
  uint64_t index = 0;
  // Channel index counted over the inputs, then the outputs.
  uint64_t overallIndex = 0;
};

struct LINKDEVICE {
  GUID g{};
  std::wstring name;
  // kLinkDeviceAudio, kLinkDevicePlugin, kLinkDeviceMidiIn, kLinkDeviceMidiOut, kLinkDeviceAux,
  // kLinkDeviceStream or another device kind of the routing list.
  int32_t kind = 0;
  std::vector<std::shared_ptr<LINKPORT>> ports;
};

// New records with every field zero or empty. Any thread.
std::shared_ptr<LINKDEVICE> MakeLinkDevice();
std::shared_ptr<LINKPORT> MakeLinkPort();
