#pragma once
// The ASIO driver interface as a host calls it: a COM object (created by its class id, in process)
// whose methods follow IUnknown's in this fixed order. The types and codes are the ones the
// drivers' binary interface uses; drivers answer AsioErrors codes (ASE_OK = 0, ASE_SUCCESS for
// future()).
//
// Threads: a driver is created, initialised, started, stopped and released on one thread (the
// host's main thread). The buffer-switch callbacks arrive on the driver's own thread.
#include <windows.h>

#include <unknwn.h>

#include <cstdint>

using AsioBool = long;
using AsioError = long;
using AsioSampleRate = double;
using AsioSampleType = long;

enum AsioErrors : long {
  ASE_OK = 0,
  ASE_SUCCESS = 0x3f4847a0,
  ASE_NotPresent = -1000,
  ASE_HWMalfunction = -999,
  ASE_InvalidParameter = -998,
  ASE_InvalidMode = -997,
  ASE_SPNotAdvancing = -996,
  ASE_NoClock = -995,
  ASE_NoMemory = -994,
};

// A 64-bit value as two 32-bit halves, as the interface passes sample positions and time stamps.
struct AsioSamples {
  unsigned long hi;
  unsigned long lo;
};
using AsioTimeStamp = AsioSamples;

struct AsioClockSource {
  long index;
  long associatedChannel;
  long associatedGroup;
  AsioBool isCurrentSource;
  char name[32];
};

struct AsioChannelInfo {
  long channel;
  AsioBool isInput;
  AsioBool isActive;
  long channelGroup;
  AsioSampleType type;
  char name[32];
};

struct AsioBufferInfo {
  AsioBool isInput;
  long channelNum;
  void* buffers[2];
};

// The time record of the time-info buffer callback, laid out as drivers pass it (4-byte packing,
// 148 bytes): the reserved words, the time information (speed, system time, sample position,
// rate, flags) and the time code. Sample positions are pairs of unsigned 32-bit words, high first.
#pragma pack(push, 4)
struct AsioTimeInfo {
  double speed;
  AsioTimeStamp systemTime;
  AsioSamples samplePosition;
  AsioSampleRate sampleRate;
  unsigned long flags;
  char reserved[12];
};

struct AsioTimeCode {
  double speed;
  AsioSamples timeCodeSamples;
  unsigned long flags;
  char future[64];
};

struct AsioTime {
  long reserved[4];
  AsioTimeInfo timeInfo;
  AsioTimeCode timeCode;
};
#pragma pack(pop)
static_assert(sizeof(AsioTimeInfo) == 48, "the time information is 48 bytes");
static_assert(sizeof(AsioTimeCode) == 84, "the time code is 84 bytes");
static_assert(sizeof(AsioTime) == 148, "drivers pass a 148-byte time record");

// The message selectors that the suite's hosts (the engine, and the suite's driver as the host of
// an inner driver) report as supported when a driver asks through selector 1.
inline constexpr bool AsioHostAnswersSelector(long selector) {
  switch (selector) {
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 15:
      return true;
    default:
      return false;
  }
}

struct AsioCallbacks {
  void (*bufferSwitch)(long doubleBufferIndex, AsioBool directProcess);
  void (*sampleRateDidChange)(AsioSampleRate rate);
  long (*asioMessage)(long selector, long value, void* message, double* opt);
  AsioTime* (*bufferSwitchTimeInfo)(AsioTime* params, long doubleBufferIndex,
                                    AsioBool directProcess);
};

// The driver object. On 32-bit builds drivers use the thiscall convention, which the member
// functions below get from the compiler; x64 has one calling convention.
// COM objects are destroyed through Release, never through a pointer to the interface, so the
// interface has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IAsioDriver : public IUnknown {
  virtual AsioBool init(void* systemHandle) = 0;
  virtual void getDriverName(char* name) = 0;
  virtual long getDriverVersion() = 0;
  virtual void getErrorMessage(char* string) = 0;
  virtual AsioError start() = 0;
  virtual AsioError stop() = 0;
  virtual AsioError getChannels(long* numInputChannels, long* numOutputChannels) = 0;
  virtual AsioError getLatencies(long* inputLatency, long* outputLatency) = 0;
  virtual AsioError getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                                  long* granularity) = 0;
  virtual AsioError canSampleRate(AsioSampleRate sampleRate) = 0;
  virtual AsioError getSampleRate(AsioSampleRate* sampleRate) = 0;
  virtual AsioError setSampleRate(AsioSampleRate sampleRate) = 0;
  virtual AsioError getClockSources(AsioClockSource* clocks, long* numSources) = 0;
  virtual AsioError setClockSource(long reference) = 0;
  virtual AsioError getSamplePosition(AsioSamples* samplePosition, AsioTimeStamp* timeStamp) = 0;
  virtual AsioError getChannelInfo(AsioChannelInfo* info) = 0;
  virtual AsioError createBuffers(AsioBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                  AsioCallbacks* callbacks) = 0;
  virtual AsioError disposeBuffers() = 0;
  virtual AsioError controlPanel() = 0;
  virtual AsioError future(long selector, void* opt) = 0;
  virtual AsioError outputReady() = 0;
};
#pragma GCC diagnostic pop

// The class id of the suite's own software driver.
// {286A8067-4439-4125-B1A4-F0AF8217B2AE}
inline constexpr GUID DravisClassId = {
    0x286A8067, 0x4439, 0x4125, {0xB1, 0xA4, 0xF0, 0xAF, 0x82, 0x17, 0xB2, 0xAE}};
// The same class id in its registry text form; the driver list recognises a registered entry of
// the suite's driver only by this exact text.
inline constexpr wchar_t kDravisClassIdText[] = L"{286A8067-4439-4125-B1A4-F0AF8217B2AE}";
