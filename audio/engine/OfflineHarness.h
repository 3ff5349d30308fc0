#pragma once
// OfflineEngineHarness: drives the engine without an audio device. It sets the application
// object's device fields (buffer size, rate, channel counts, sample width), owns driver-like
// buffers for every device channel (two halves each, of a chosen ASIO sample type) so the output
// stage converts into them as into a driver's, prepares the transport and runs W::OnAsioBuffer
// one device buffer at a time:
// - RunDeviceBuffer: as the driver's buffer callback would (offline false, alternating halves);
//   the output stage writes the driver buffers, which Output() then reads;
// - RunOfflineBuffer: as the offline render does (W::offlineRender set, offline true); the driver
//   buffers are left alone and the result is read from the engine's output blocks and meters.
// Used by the engine's tests and by the benchmark program.
//
// Threads: one thread drives a harness (it stands for the driver's callback thread).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class TRACK;
class W;
struct AsioTime;

struct OfflineHarnessOptions {
  int32_t bufferSize = 512;
  uint32_t sampleRate = 48000;
  uint32_t inputs = 0;
  uint32_t outputs = 2;
  // 1 = the engine works on 64-bit doubles.
  int32_t sampleFormat = 0;
  // The ASIO sample type of every device channel (16, 17, 18 or 19).
  int32_t sampleType = 19;
};

class OfflineEngineHarness {
 public:
  OfflineEngineHarness(std::shared_ptr<W> app, const OfflineHarnessOptions& options);
  OfflineEngineHarness(const OfflineEngineHarness&) = delete;
  OfflineEngineHarness& operator=(const OfflineEngineHarness&) = delete;
  ~OfflineEngineHarness();

  // Prepares the transport (W::PrepareTransport), collects the MIDI for `position`, arms the next
  // marker action, and sets the play position and the playing flag (and, with `offline`, the
  // offline-render flag). Throws what PrepareTransport throws.
  void Start(uint64_t position, bool offline);
  // Stops the transport (W::Stop) and clears the offline-render flag.
  void Stop();
  // One device buffer as the driver would run it; the half alternates from 0. Returns the half.
  int32_t RunDeviceBuffer(AsioTime* time = nullptr);
  // One device buffer as the offline render runs it.
  void RunOfflineBuffer();

  // The driver buffer of device input `input` / output `output` for `half` (bufferSize samples
  // of the options' sample type). Write inputs before a buffer; read outputs after it.
  void* Input(uint32_t input, int32_t half) noexcept;
  const void* Output(uint32_t output, int32_t half) const noexcept;
  // Output `output` of `half` as floats (only for sample type 19).
  std::vector<float> OutputFloats(uint32_t output, int32_t half) const;

  // Appends a routing link from channel `channel` of `track` to device output `output` of the
  // current scene (the routing devices are built first when the device has none yet). False when
  // the device has no such output.
  bool LinkTrackToOutput(const std::shared_ptr<TRACK>& track, uint64_t channel, uint32_t output);

  W& App() noexcept { return *app_; }

 private:
  std::shared_ptr<W> app_;
  OfflineHarnessOptions options_;
  // One byte block per channel and half: [channel][half].
  std::vector<std::vector<uint8_t>> buffers_;
  int32_t nextHalf_ = 0;
};

// The bytes of one sample of ASIO sample type `type` (2, 3, 4; 4 for unknown types).
uint32_t AsioSampleBytes(int32_t type) noexcept;
