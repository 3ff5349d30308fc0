#pragma once
// MidiInput: one MIDI input device of the system, opened and started for a window. The system
// posts every message that arrives on the device to that window (MM_MIM_DATA with the device's
// handle and the packed short message, and the other MM_MIM_* messages), so incoming MIDI is
// handled on the window's own thread. The object closes the device when it is destroyed.
//
// Identity: an opened input has a name (the device's product name) and a GUID derived from that
// name (MidiInputGuid), so that routing links to it, which the project saves by the GUID, find the
// same device again in a later session. The window's list of MIDI input records (W::midiInputRecords)
// carries the same name and GUID for the routing device list.
//
// Threads: Open, Close and destruction on the thread of the target window (the main thread); the
// accessors on any thread while the object is not being opened or closed.
#include <windows.h>

#include <mmsystem.h>

#include <cstdint>
#include <string>

class MidiInput {
 public:
  MidiInput() = default;
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;
  ~MidiInput();

  // Opens system MIDI input device `deviceId` (a device index of the system's MIDI input list)
  // with `targetWindow` as the target of its messages and starts it. An input that is already
  // open is closed first. True when the device was opened and started; false, with the object
  // closed, when the device does not exist, is in use or could not be started.
  bool Open(UINT deviceId, HWND targetWindow);
  // Stops and closes the device; does nothing when it is not open.
  void Close() noexcept;

  bool IsOpen() const noexcept { return handle_ != nullptr; }
  // The system's handle (the wParam of its messages); null while closed.
  HMIDIIN Handle() const noexcept { return handle_; }
  // The device index given to the last successful Open.
  UINT DeviceId() const noexcept { return deviceId_; }
  // The device's product name, read at Open.
  const std::wstring& Name() const noexcept { return name_; }
  // The identity of the input (MidiInputGuid of its name at Open, unless set otherwise).
  const GUID& Identity() const noexcept { return identity_; }
  void SetIdentity(const GUID& identity) noexcept { identity_ = identity; }

 private:
  HMIDIIN handle_ = nullptr;
  UINT deviceId_ = 0;
  std::wstring name_;
  GUID identity_{};
};

// A GUID that depends only on `name` and `occurrence` (the number of open inputs of the same name
// before this one, 0 for the first): equal arguments give equal GUIDs in every session; different
// arguments give different GUIDs except for a 112-bit hash collision. Its third group is 0. Any
// thread.
GUID MidiInputGuid(const std::wstring& name, uint32_t occurrence) noexcept;
