#pragma once
// The process-wide endpoint list: every audio endpoint that the suite's software driver can bind as
// a port (the default capture and render devices, each capture and render device of the machine,
// a loopback twin per render device, each installed ASIO driver but the suite's own, the dummy endpoint), with the
// formats each accepts. The driver rebuilds the list when a host initialises it and its settings
// file sets each entry's mode.
//
// Entries are held by shared pointer: a port keeps the entry it was built from alive after the
// list has been rebuilt.
//
// Network entries ("jrptr%i", "jrptp%i") are not listed: the network links they carry do not exist
// in this program yet, so asking for them adds nothing.
//
// Threads: EnumerateEndpoints and the modes of the entries belong to the thread that initialises
// the driver or runs its control panel; that thread must be in a COM apartment. EndpointList may
// be called from any thread (it copies the list under a lock). ProbeEndpointFormats and
// ENDPOINT::RateSupport touch only the entry they are given.
#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct IAudioClient;

// One rate asked of ENDPOINT::RateSupport, with the answer.
struct RateEntry {
  int32_t rate = 0;
  int32_t channels = 0;
  bool supported = false;
};

// One entry of the endpoint list.
struct ENDPOINT {
  // "defc", "defr", a device id, a device id followed by "LL" (loopback twin), "asio" followed by
  // a driver's class id, or "dummy".
  std::wstring id;
  // For a loopback twin: the id of its render device.
  std::wstring deviceId;
  std::wstring displayName;
  // Direction; an inner-driver entry has both.
  uint8_t capture = 0;
  uint8_t render = 0;
  // 0 not bound, 1 shared mode, 2 exclusive mode.
  int32_t mode = 0;
  uint8_t loopback = 0;
  uint8_t isDefault = 0;
  uint8_t isAsio = 0;
  uint8_t isNetwork = 0;
  uint8_t isDummy = 0;
  CLSID asioClassId{};
  // Mode key (0 shared, 1 exclusive) -> sample rate (Hz) -> format.
  std::map<int32_t, std::map<int32_t, WAVEFORMATEXTENSIBLE>> formats;

  // Answers, for each entry of `rates`, whether the rate can be opened in the given mode and with
  // how many channels. Dummy: true, entries unchanged (nothing supported). Inner driver or network:
  // every rate supported with 1 channel. A device: false when it has no format for the mode;
  // otherwise exclusive answers from the probed rates, shared accepts every rate (the mix format
  // is converted), with the channels of the format stored for the rate, or else of the mix format.
  bool RateSupport(bool exclusive, std::vector<RateEntry>& rates) const;
};

// Rebuilds the process-wide list, in this order: "Default capture" ("defc") when `defaults`; every
// capture device of any state on which an audio client can be activated (its friendly name, or
// "Record Device"); "Default render" ("defr") when `defaults`; every render device (its friendly
// name, or its id) followed by its loopback twin (same name with " Loopback", capture direction);
// when `innerDrivers`, one entry per subkey of HKLM\SOFTWARE\ASIO whose "CLSID" value parses
// (named after the subkey); when `dummy`, the dummy render entry "Dummy". Every entry's formats are
// probed; every mode is 0. `network` is accepted for the callers' sake and adds nothing (see
// above). Returns S_OK, or the error of creating the device enumerator, in which case the list
// holds no device entries (inner drivers and the dummy entry are still listed).
HRESULT EnumerateEndpoints(bool defaults, bool network, bool innerDrivers, bool dummy) noexcept;

// A copy of the current list.
std::vector<std::shared_ptr<ENDPOINT>> EndpointList();

// Fills `entry.formats` (replacing what was there). Dummy: nothing. Inner driver or network: a
// 16-bit mono PCM placeholder for each of 22050, 44100, 48000, 88200, 96000 and 192000 Hz under key
// 0. A device (with `client`): its mix format under key 0 at the mix rate; under key 1, 16-bit PCM
// with the mix format's channel count at each of the six rates that the device accepts in
// exclusive mode. A device without a client gets no formats.
void ProbeEndpointFormats(ENDPOINT& entry, IAudioClient* client) noexcept;
