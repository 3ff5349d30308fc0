#pragma once
// A fake ASIO driver for tests: an in-process COM server (fakeasio64.dll) whose driver object runs
// a thread of its own that plays a known input pattern into the host and keeps what the host wrote
// into its outputs. Tests load the DLL, register it (DllRegisterServer writes the class under
// HKEY_LOCAL_MACHINE), set its configuration in the registry and let the host make it through COM.
//
// Configuration: read once by init() from the values of HKEY_LOCAL_MACHINE\<kFakeAsioKey>; a missing
// value keeps its default (in brackets). When the key has a sub-key named by the calling process's
// id (decimal), that sub-key is read instead, so that test processes running side by side each
// have a configuration of their own. DWORD values: "Inputs" [2], "Outputs" [2] (each 0..64),
// "SampleType" [18] (16 = 16-bit, 17 = 24-bit packed, 18 = 32-bit integer, 19 = 32-bit float, all
// little-endian), "PreferredSize" [256], "MinSize" [64], "MaxSize" [2048], "Granularity" [64]
// (frames, largest 1048576; -1 = any size within the limits), "Fast" [0] (not 0: buffers follow each other without
// waiting, else one buffer per buffer duration). String value "Rates" ["44100 48000"]: the rates
// (Hz) the driver accepts, separated by spaces or commas; the first is the rate after init. init()
// refuses (returns 0, with a message for getErrorMessage) a configuration it cannot run: a bad
// sample type, channel counts beyond 0..64, sizes that do not satisfy 0 < min <= preferred <= max,
// a granularity of 0 or below -1, or no usable rate.
//
// Running: start() starts the thread. Each buffer (half 0, 1, 0, ...; sample position 0, size,
// 2 x size, ...) fills the input halves with FakeAsioInputPattern, calls the host's
// bufferSwitchTimeInfo (bufferSwitch when the host gave none) and then copies every output half
// into a ring of the last kFakeAsioCapturedBuffers buffers. stop() joins the thread before it
// returns: no callback arrives after it (a stop() from inside a callback ends the thread once that
// callback returns). The capture outlives stop() and disposeBuffers() and is
// emptied by the next createBuffers().
//
// Threads: the driver object is used from one host thread (init, start, stop, release); the
// callbacks come on the driver's thread. The exported read-back functions may be called from any
// thread at any time.
#include <windows.h>

#include <cstdint>

// {84C1EAEE-065E-411A-9010-9152A46F86C3}
inline constexpr GUID FakeAsioClassId = {
    0x84C1EAEE, 0x065E, 0x411A, {0x90, 0x10, 0x91, 0x52, 0xA4, 0x6F, 0x86, 0xC3}};
inline constexpr wchar_t kFakeAsioClassIdText[] = L"{84C1EAEE-065E-411A-9010-9152A46F86C3}";

// The configuration key under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kFakeAsioKey[] = L"SOFTWARE\\Orbelle\\FakeAsio";

// How many of the latest buffers the capture keeps per output channel.
inline constexpr long kFakeAsioCapturedBuffers = 8;

// The input pattern as an integer 0..32767: sample `frame` (the sample position of the buffer plus
// the index within it) of input channel `channel`. It is written at the full scale of the sample
// type: the integer itself (16-bit), shifted left by 8 (24-bit) or by 16 (32-bit integer), or
// divided by 32768 (float).
inline constexpr int32_t FakeAsioInputPattern(uint64_t frame, long channel) {
  return static_cast<int32_t>((frame + 1000u * static_cast<uint64_t>(channel)) % 32768u);
}

// Exported by fakeasio64.dll (find them with GetProcAddress under these names):
//
// "FakeAsioCapturedOutput": copies what the host wrote into output channel `channel` in the
// buffer `age` buffers before the latest one (0 = latest) into `destination`, which holds
// `capacity` bytes (at least the buffer size times the sample's bytes); `bytes` receives the bytes
// copied and `samplePosition` (may be null) the sample position of that buffer. ASE_OK;
// ASE_InvalidParameter for null `destination` / `bytes`, a channel beyond the driver's outputs at
// the last createBuffers, an age beyond kFakeAsioCapturedBuffers - 1 or too small a capacity;
// ASE_NotPresent when that buffer was not (yet) captured or the channel had no buffer.
using FakeAsioCapturedOutputFunction = long(__stdcall*)(long channel, long age, void* destination,
                                                        long capacity, long* bytes,
                                                        int64_t* samplePosition);
// "FakeAsioDeliveredBuffers": the buffers delivered to the host since the last createBuffers.
using FakeAsioDeliveredBuffersFunction = int64_t(__stdcall*)();
