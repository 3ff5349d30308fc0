#pragma once
// Inner ASIO drivers: another installed ASIO driver bound as two ports of the suite's driver (its
// inputs as an input port, its outputs as an output port). The driver opens it as an ASIO host
// does, and the inner driver's buffer callbacks, on the inner driver's own thread and clock,
// exchange interleaved 32-bit floats with the driver's threads through two queues per inner
// driver: the input queue (inner driver to the driver's capture thread) and the output queue
// (the driver's render thread to the inner driver). When the two rates differ, each direction is
// resampled per channel.
//
// Inner sample types converted: 16 (16-bit integer), 18 (32-bit integer) and 19 (32-bit float),
// little-endian; other types are neither read nor written. Floats at or beyond full scale are
// clamped to the integer type's range, never wrapped.
//
// Records: one ASIOINASIO per opened inner driver, in one process-wide list (shared by every
// driver object of the process). The ASIO callbacks carry no context, so a callback finds its
// record by the calling thread: the record whose buffer-switch (or message) thread id is the
// caller's, else the first record whose id is still 0, which the caller then claims. start clears
// the claims before it starts the inner drivers, since a driver may call back on a new thread
// after each start.
//
// Threads: OpenInnerDriverPorts, ReleaseInnerDriverRecords and ClearInnerDriverClaims run on the
// thread that initialises, starts and disposes the driver, never while an inner driver runs.
// TakeInnerInput runs on the driver's capture thread, PushInnerOutput on its render thread; the
// callbacks on the inner drivers' threads. The list is guarded by a mutex held only to find or
// change records (no allocation under it in a callback); each record's queues have their own
// mutexes; a record's work vectors belong to its buffer-switch thread.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "asio/AsioInterface.h"
#include "dravis/Dravis.h"
#include "fxown/RESAMPLER.h"

class Dravis;

struct ASIOINASIO {
  Dravis* owner = nullptr;
  CLSID classId{};
  // Not counted: the ports hold the counted references.
  IAsioDriver* driver = nullptr;
  // The inner driver's rate (Hz) and buffer size (frames).
  int32_t sampleRate = 0;
  int32_t bufferSize = 0;
  int32_t inputs = 0;
  int32_t outputs = 0;
  // Threads that claimed the record (0: unclaimed).
  uint32_t switchThread = 0;
  uint32_t messageThread = 0;
  // The last time block the inner driver passed.
  AsioTime timeInfo{};
  AsioCallbacks callbacks{};
  // The inner driver's channels, inputs first, and their double buffers in the same order.
  std::vector<AsioChannelInfo> channelInfos;
  std::vector<AsioBufferInfo> bufferInfos;
  // Interleaved float blocks of the buffer-switch thread.
  std::vector<float> inputBlock;
  std::vector<float> outputBlock;
  // Inner driver to the driver (input) and the driver to the inner driver (output), interleaved
  // 32-bit floats.
  ASIOREBUFFER input;
  ASIOREBUFFER output;
  // Per channel, used only when the two rates differ: the resampler and its output, of each
  // direction (input: inner rate to the driver's; output: the driver's rate to the inner one).
  std::vector<std::unique_ptr<RESAMPLER>> inputResamplers;
  std::vector<std::vector<float>> inputConverted;
  std::vector<std::unique_ptr<RESAMPLER>> outputResamplers;
  std::vector<std::vector<float>> outputConverted;
  std::vector<AsioChannelInfo> channelInfosCopy;
  // One channel's samples before resampling (either direction), of the buffer-switch thread.
  std::vector<float> channelWork;
};

// Opens the inner driver of the inner-driver entry `entry` (index `endpointIndex` in the endpoint
// list) for `owner` and appends its input port (when it has inputs) and output port (when it has
// outputs) to `ports`; creates its buffers and adds its record to the process-wide list. An inner
// driver that cannot be created, does not initialise or has no channels adds nothing. Never
// opens the suite's own driver.
void OpenInnerDriverPorts(Dravis& owner, const std::shared_ptr<ENDPOINT>& entry, int32_t endpointIndex,
                          std::vector<ASIOPORT>& ports);

// Empties the process-wide list of records (disposeBuffers of any driver object).
void ReleaseInnerDriverRecords();

// Clears every record's thread claims (start, before the inner drivers start).
void ClearInnerDriverClaims();

// The capture thread of an inner-driver input port: moves the whole input queue of every record
// of `driver` into `block` (replacing its content, capacity kept) and returns the frames taken
// (bytes / 4 / the record's inputs); `channels` receives that record's input count.
size_t TakeInnerInput(IAsioDriver* driver, std::vector<float>& block, int32_t& channels);

// The render thread of an inner-driver output port: pushes `frames` interleaved frames of `block`
// (the record's output count of floats each) into the output queue of every record of `driver`.
// `channels` is the block's channel count; records with another output count are skipped.
void PushInnerOutput(IAsioDriver* driver, const float* block, size_t frames, int32_t channels);

// The output count of the record of `driver` (0 when none).
int32_t InnerDriverOutputs(IAsioDriver* driver);

// The callbacks handed to every inner driver.
void InnerBufferSwitch(long index, AsioBool directProcess);
void InnerSampleRateDidChange(AsioSampleRate rate);
long InnerAsioMessage(long selector, long value, void* message, double* opt);
AsioTime* InnerBufferSwitchTimeInfo(AsioTime* time, long index, AsioBool directProcess);

// The record of the calling thread (buffer-switch thread, or message thread when `forMessages`),
// claiming the first unclaimed record; null when none. The pointer stays valid while the record
// is in the list (until ReleaseInnerDriverRecords).
ASIOINASIO* FindInnerRecord(bool forMessages);
