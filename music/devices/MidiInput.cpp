// The device is opened with CALLBACK_WINDOW: the system posts its messages to the window, so no
// callback runs on a system thread and no input buffers are handed to the device (only short
// messages are taken). Closing therefore needs no buffer to be returned first: stop, reset, close.
#include "devices/MidiInput.h"

#include <cstring>

namespace {

// 64-bit FNV-1a over the UTF-16 code units of `name`, then the four bytes of `occurrence`,
// starting from `basis`.
uint64_t Fnv1a(const std::wstring& name, uint32_t occurrence, uint64_t basis) noexcept {
  constexpr uint64_t kPrime = 0x100000001B3ull;
  uint64_t hash = basis;
  auto add = [&](uint8_t byte) {
    hash ^= byte;
    hash *= kPrime;
  };
  for (wchar_t c : name) {
    add(static_cast<uint8_t>(c & 0xFF));
    add(static_cast<uint8_t>((c >> 8) & 0xFF));
  }
  for (int shift = 0; shift < 32; shift += 8) add(static_cast<uint8_t>((occurrence >> shift) & 0xFF));
  return hash;
}

}  // namespace

GUID MidiInputGuid(const std::wstring& name, uint32_t occurrence) noexcept {
  const uint64_t high = Fnv1a(name, occurrence, 0xCBF29CE484222325ull);
  const uint64_t low = Fnv1a(name, occurrence, 0x84222325CBF29CE4ull);
  GUID g{};
  g.Data1 = static_cast<unsigned long>(high >> 32);
  g.Data2 = static_cast<unsigned short>(high >> 16);
  g.Data3 = 0;
  std::memcpy(g.Data4, &low, sizeof(g.Data4));
  return g;
}

MidiInput::~MidiInput() { Close(); }

bool MidiInput::Open(UINT deviceId, HWND targetWindow) {
  Close();
  MIDIINCAPSW caps{};
  if (midiInGetDevCapsW(deviceId, &caps, sizeof(caps)) != MMSYSERR_NOERROR) return false;
  HMIDIIN handle = nullptr;
  if (midiInOpen(&handle, deviceId, reinterpret_cast<DWORD_PTR>(targetWindow), 0, CALLBACK_WINDOW) !=
      MMSYSERR_NOERROR) {
    return false;
  }
  if (midiInStart(handle) != MMSYSERR_NOERROR) {
    midiInClose(handle);
    return false;
  }
  handle_ = handle;
  deviceId_ = deviceId;
  name_ = caps.szPname;
  identity_ = MidiInputGuid(name_, 0);
  return true;
}

void MidiInput::Close() noexcept {
  if (!handle_) return;
  midiInStop(handle_);
  midiInReset(handle_);
  midiInClose(handle_);
  handle_ = nullptr;
}
