// engine_benchmark: renders 60 s of a 64-track project (one file part and four filter effects per
// track, every track linked to the two device outputs) offline at 48 kHz in 512-frame buffers, once
// for each track-effects threading mode, and prints the real-time factor and the 50th and 99th
// percentile and largest time per buffer against the buffer's real-time budget.
//
// Usage: engine_benchmark [seconds] [tracks] [effects per track] [decode]   (defaults 60, 64, 4, 1)
// With decode 0 the parts' readers are not opened, so the parts stay silent and the figures show
// the engine's own cost without Media Foundation's decoding.
// A measuring program, not a test: the figures depend on the machine.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/FileAudio.h"
#include "engine/OfflineHarness.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr int32_t kBuffer = 512;

// A two-pole low-pass per channel: the effect load of the benchmark (state kept per channel).
class BenchmarkFilter final : public EFFX {
 public:
  uint64_t ProcessChannel(uint32_t, ChannelBuffer channel, ChannelSource, void*, uint32_t, size_t index,
                          size_t) noexcept override {
    if (index >= 8 || channel.format == 1) {
      return channel.bytes;
    }
    auto* x = static_cast<float*>(channel.samples);
    float& z1 = state_[index][0];
    float& z2 = state_[index][1];
    const size_t n = channel.bytes / sizeof(float);
    for (size_t i = 0; i < n; ++i) {
      const float y = 0.2f * x[i] + 1.1f * z1 - 0.3f * z2;
      z2 = z1;
      z1 = y;
      x[i] = y;
    }
    return channel.bytes;
  }

 private:
  float state_[8][2] = {};
};

struct Figures {
  double realTimeFactor = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

Figures RunOnce(const std::wstring& wav, uint32_t seconds, uint32_t tracks, uint32_t effects, bool decode,
                int32_t mode) {
  auto scene = std::make_shared<AE>();
  auto app = RegisterWindowWith(scene);
  app->thread_effects = mode;
  OfflineHarnessOptions options;
  options.bufferSize = kBuffer;
  options.sampleRate = kRate;
  options.outputs = 2;
  OfflineEngineHarness harness(app, options);
  for (uint32_t t = 0; t < tracks; ++t) {
    auto track = AddTrackTo(scene);
    const FilePart filePart = AddFilePartAt(track, 0, kRate);
    if (decode) {
      OpenFloatAudioReader(*filePart.file, wav);
    }
    for (uint32_t e = 0; e < effects; ++e) {
      track->AddEffect(track, std::make_shared<BenchmarkFilter>());
    }
    harness.LinkTrackToOutput(track, 0, 0);
    harness.LinkTrackToOutput(track, 1, 1);
  }
  harness.Start(0, true);
  const uint64_t buffers = static_cast<uint64_t>(seconds) * kRate / kBuffer;
  std::vector<double> times;
  times.reserve(buffers);
  const auto begin = std::chrono::steady_clock::now();
  for (uint64_t b = 0; b < buffers; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    harness.RunOfflineBuffer();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  harness.Stop();
  W::Windows().clear();
  std::sort(times.begin(), times.end());
  Figures f;
  if (!times.empty()) {
    f.realTimeFactor = (static_cast<double>(buffers) * kBuffer / kRate) / total;
    f.p50 = times[times.size() / 2];
    f.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    f.max = times.back();
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t seconds = argc > 1 ? static_cast<uint32_t>(std::max(1, std::atoi(argv[1]))) : 60;
  const uint32_t tracks = argc > 2 ? static_cast<uint32_t>(std::max(1, std::atoi(argv[2]))) : 64;
  const uint32_t effects = argc > 3 ? static_cast<uint32_t>(std::max(0, std::atoi(argv[3]))) : 4;
  const bool decode = argc > 4 ? std::atoi(argv[4]) != 0 : true;
  MediaFoundationScope mediaFoundation;
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring wav = std::wstring(folder) + L"orbelle-benchmark.wav";
  const auto sine = [](uint64_t frame, uint32_t channel) {
    const float v = 0.25f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 220.0 * frame / kRate));
    return channel == 0 ? v : -v;
  };
  if (!WriteFloatWav(wav, kRate, 2, static_cast<uint64_t>(seconds + 1) * kRate, sine)) {
    std::fprintf(stderr, "cannot write %ls\n", wav.c_str());
    return 1;
  }
  const double budget = 1000.0 * kBuffer / kRate;
  std::printf("%u tracks x %u effects, %u s at %u Hz, %d-frame buffers (budget %.2f ms per buffer)\n", tracks,
              effects, seconds, kRate, kBuffer, budget);
  const char* names[] = {"sequential (thread_effects 0)", "thread pool (thread_effects 1)",
                         "track-effects pool (thread_effects 2)"};
  for (int32_t mode = 0; mode < 3; ++mode) {
    const Figures f = RunOnce(wav, seconds, tracks, effects, decode, mode);
    std::printf("%-40s real-time factor %7.2f  p50 %6.3f ms  p99 %6.3f ms  max %7.3f ms\n", names[mode],
                f.realTimeFactor, f.p50, f.p99, f.max);
  }
  DeleteFileW(wav.c_str());
  return 0;
}
