// The output stage and the sample conversions (see OutputStage.h).
//
// Left out because the services they feed do not exist in this program: the output taps, the
// effect-training exercise, the media server, the remote monitor and the stream outputs get
// nothing, and without video payload extras no visual part is chosen for offline renders, so the
// spectrum interval is always 2048 samples.
#include "engine/OutputStage.h"

#include <windows.h>

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "dispatch/FileWrite.h"
#include "engine/EngineState.h"
#include "engine/NonLinearSum.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/TIMELINE.h"
#include "shell/W.h"

namespace {

constexpr uint64_t kSpectrumInterval = 2048;

// The window and the real-transform plan of one power-of-two size, made once per process.
struct SpectrumPlan {
  std::vector<float> window;
  kiss_fftr_cfg plan = nullptr;
};

// The plan of size 2^bits (bits < 31), made on first use. The plans live for the process.
const SpectrumPlan* PlanForSize(uint32_t bits) {
  static std::mutex lock;
  static std::array<SpectrumPlan, 31> plans;
  std::lock_guard guard(lock);
  SpectrumPlan& entry = plans[bits];
  if (!entry.plan) {
    const uint32_t m = 1u << bits;
    entry.window.resize(m);
    for (uint32_t i = 0; i < m; ++i) {
      entry.window[i] =
          static_cast<float>((1.0 - std::cos(2.0 * 3.14159265358979323846 * i / (m - 1))) / 2.0);
    }
    entry.plan = kiss_fftr_alloc(static_cast<int>(m), 0, nullptr, nullptr);
    if (!entry.plan) return nullptr;
  }
  return &entry;
}

constexpr uint32_t OpaqueGrey(uint32_t value) {
  return 0xFF000000u | (value << 16) | (value << 8) | value;
}

// The scratch of the stage, one set per thread: the master effects' descriptor lists and output
// buffers, a channel effect's output, and a float copy of a 64-bit block for the spectrum feed.
struct StageScratch {
  std::vector<ChannelBuffer> blocks;
  std::vector<ChannelSource> ranges;
  std::vector<std::vector<uint8_t>> outputs;
  std::vector<void*> outputPointers;
  std::vector<uint8_t> channelOutput;
  std::vector<float> narrowed;
};

StageScratch& Scratch() {
  thread_local StageScratch scratch;
  return scratch;
}

template <typename T>
void ScaleBlock(T* block, size_t n, double gain) {
  const T g = static_cast<T>(gain);
  for (size_t i = 0; i < n; ++i) block[i] *= g;
}

template <typename T>
void LogClips(AE& scene, const T* block, size_t n, int32_t channel, uint64_t position) {
  for (size_t i = 0; i < n; ++i) {
    if (std::fabs(block[i]) > T(1)) scene.clipLog.push_back({channel, position});
  }
}

// The integer nearest to v, clamped to [lo, hi]; NaN gives 0.
inline int64_t NearestClamped(double v, double lo, double hi) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, lo, hi)));
}

// trunc(v), clamped to [lo, hi]; NaN gives 0.
inline int64_t TruncClamped(double v, double lo, double hi) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::trunc(std::clamp(v, lo, hi)));
}

}  // namespace

void ComputeSpectrumFeed(const float* samples, int32_t n, int32_t bins, std::vector<uint32_t>& spectrum,
                         std::vector<uint32_t>& waveform) {
  if (!samples || n < 1 || bins < 1) return;
  uint32_t bits = 0;
  while (bits < 30 && (2u << bits) <= static_cast<uint32_t>(n)) ++bits;
  const uint32_t m = 1u << bits;
  if (m < 8) return;
  const SpectrumPlan* plan = PlanForSize(bits);
  if (!plan) return;

  thread_local std::vector<float> windowed;
  thread_local std::vector<kiss_fft_cpx> transformed;
  thread_local std::vector<double> level;
  const uint32_t half = m / 2;
  windowed.resize(m);
  transformed.resize(half + 1);
  level.resize(half + 1);
  for (uint32_t i = 0; i < m; ++i) windowed[i] = plan->window[i] * samples[i];
  kiss_fftr(plan->plan, windowed.data(), transformed.data());

  double lo = 0;
  double hi = 0;
  for (uint32_t k = 0; k <= half; ++k) {
    const double re = transformed[k].r;
    const double im = transformed[k].i;
    level[k] = std::log10(re * re + im * im + 1e-10);
    if (k == 0 || level[k] < lo) lo = level[k];
    if (k == 0 || level[k] > hi) hi = level[k];
  }
  const double range = hi - lo < 1e-5 ? 1.0 : hi - lo;
  for (uint32_t k = 0; k <= half; ++k) level[k] = (level[k] - lo) / range;

  spectrum.resize(static_cast<size_t>(bins));
  waveform.resize(static_cast<size_t>(bins));
  for (int32_t i = 0; i < bins; ++i) {
    const float q = static_cast<float>(i) / static_cast<float>(bins) * static_cast<float>(half);
    const auto a = static_cast<uint32_t>(q);
    const double f = q - static_cast<float>(a);
    const double v = (1 - f) * level[std::min(a, half)] + f * level[std::min(a + 1, half)];
    spectrum[static_cast<size_t>(i)] = OpaqueGrey(static_cast<uint32_t>(static_cast<int64_t>(v * 255) & 0xFF));
    const auto d = static_cast<int64_t>(static_cast<double>(i) / bins * n);
    const float x = std::fabs(samples[std::min<int64_t>(n - 1, d)]);
    waveform[static_cast<size_t>(i)] = OpaqueGrey(x >= 1.0f ? 255u : static_cast<uint32_t>(x * 255.0f));
  }
}

int32_t ConvertFloatsToInt16(const float* samples, int32_t n, int16_t* destination) noexcept {
  for (int32_t i = 0; i < n; ++i) {
    destination[i] = static_cast<int16_t>(NearestClamped(static_cast<double>(samples[i]) * 32767.0, -32768.0, 32767.0));
  }
  return n;
}

void ConvertFloatsToInt16Scalar(const float* samples, int32_t n, int16_t* destination) noexcept {
  for (int32_t i = 0; i < n; ++i) {
    const double v = std::trunc(static_cast<double>(samples[i]) * 32767.506 - 0.5);
    // Wraps modulo 2^16 beyond the 16-bit range (through a 64-bit value, so no conversion overflows).
    const int64_t whole = std::isnan(v) ? 0 : static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
    destination[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFF));
  }
}

int32_t ConvertFloatsToInt32(const float* samples, int32_t n, int32_t* destination) noexcept {
  for (int32_t i = 0; i < n; ++i) {
    destination[i] = static_cast<int32_t>(
        NearestClamped(static_cast<double>(samples[i]) * 2147483647.0, -2147483648.0, 2147483647.0));
  }
  return n;
}

int32_t ConvertFloatsToInt24(const float* samples, int32_t n, uint8_t* destination) noexcept {
  for (int32_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(
        TruncClamped(static_cast<double>(samples[i]) * 8388607.0, -8388608.0, 8388607.0)));
    destination[3 * i] = static_cast<uint8_t>(v & 0xFF);
    destination[3 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    destination[3 * i + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
  }
  return n;
}

int32_t ConvertDoublesToInt32(const double* samples, int32_t n, int32_t* destination) noexcept {
  for (int32_t i = 0; i < n; ++i) {
    destination[i] = static_cast<int32_t>(TruncClamped(samples[i] * 2147483647.0, -2147483648.0, 2147483647.0));
  }
  return n;
}

double W::OutputStage(int32_t half, const ClickSlice& click, bool offline) {
  AudioEngineState* state = engine.get();
  const std::shared_ptr<AE> scene = currentScene;
  const EngineDeviceView device = EngineDevice(*this);
  if (!state || !scene || device.bufferSize <= 0 || half < 0 || half > 1) return 0;
  const auto n = static_cast<size_t>(device.bufferSize);
  const uint64_t blockBytes = n * device.width;
  const int32_t format = device.wide ? 1 : 0;
  const uint32_t rate = device.sampleRate;
  StageScratch& scratch = Scratch();
  MixerStrip& master = scene->masterStrips[0];

  // The driver buffer of output e for this half, or null.
  auto driverBuffer = [&](uint32_t e) -> void* {
    const size_t index = device.inputs + e;
    return index < state->bufferInfos.size() ? state->bufferInfos[index].buffers[half] : nullptr;
  };
  // The mix entry of output e, or null.
  auto mixEntry = [&](uint32_t e) -> EngineChannelBuffer* {
    const auto found = state->channelBuffers.find(static_cast<int32_t>(device.inputs + e));
    return found == state->channelBuffers.end() ? nullptr : &found->second;
  };
  auto blockOf = [&](EngineChannelBuffer* entry) -> void* {
    if (!entry) return nullptr;
    return device.wide ? static_cast<void*>(entry->acc64.buffer) : static_cast<void*>(entry->acc32.buffer);
  };
  auto countOf = [&](EngineChannelBuffer* entry) -> int32_t& {
    return device.wide ? entry->acc64.count : entry->acc32.count;
  };

  // Meters and the spectrum feed start empty.
  master.peak = 0;
  const bool spectrumOn = state->spectrumSwitch.load() != 0;
  if (spectrumOn) {
    state->spectrumBuffer.assign(n, 0.0f);
    state->spectrumFeed.buffer = state->spectrumBuffer.data();
  }

  // The master output effects over all output blocks at once (normal timeline view only).
  const std::shared_ptr<TIMELINE> timeline = scene->CurrentTimeline();
  if (timeline && timeline->vpm == 0) {
    for (const auto& effect : master.effects) {
      if (!effect || effect->bypass) continue;
      scratch.blocks.clear();
      scratch.ranges.clear();
      for (uint32_t e = 0; e < device.outputs; ++e) {
        EngineChannelBuffer* entry = mixEntry(e);
        void* block = blockOf(entry);
        if (!driverBuffer(e) || !block || (countOf(entry) == 0 && e > 1)) continue;
        scratch.blocks.push_back({block, blockBytes, format});
        scratch.ranges.push_back({block, 0, blockBytes, format});
      }
      const size_t k = scratch.blocks.size();
      if (k == 0 || k != scratch.ranges.size()) continue;
      if (scratch.outputs.size() < k) scratch.outputs.resize(k);
      scratch.outputPointers.resize(k);
      for (size_t i = 0; i < k; ++i) {
        if (scratch.outputs[i].size() != blockBytes) scratch.outputs[i].resize(blockBytes);
        scratch.outputPointers[i] = scratch.outputs[i].data();
      }
      effect->processed = 1;
      effect->ProcessBlock(rate, scratch.blocks, scratch.ranges,
                           std::span<void* const>(scratch.outputPointers.data(), k), 0);
    }
  }

  // Each output channel.
  const bool clickOn = (metronome != 0 || state->countInRemaining.load() > 0) && playing.load() &&
                       click.source32 && !offline && click.count > 0 && click.offset < n;
  HWND feedWindow = nullptr;
  for (HWND window : state->outputFeedWindows) {
    if (window && IsWindowVisible(window)) {
      feedWindow = window;
      break;
    }
  }
  for (uint32_t e = 0; e < device.outputs; ++e) {
    void* destination = driverBuffer(e);
    if (!destination) continue;
    const size_t index = device.inputs + e;
    EngineChannelBuffer* entry = mixEntry(e);
    void* block = blockOf(entry);
    float* block32 = device.wide ? nullptr : static_cast<float*>(block);
    double* block64 = device.wide ? static_cast<double*>(block) : nullptr;
    const int32_t contributions = entry ? countOf(entry) : 0;
    DeviceChannelRecord* record = index < state->deviceChannels.size() ? &state->deviceChannels[index] : nullptr;

    // The channel's own output effects, in place.
    if (record && block) {
      if (scratch.channelOutput.size() != blockBytes) scratch.channelOutput.resize(blockBytes);
      for (const auto& effect : record->outputEffects) {
        if (!effect || effect->bypass) continue;
        effect->processed = 1;
        effect->ProcessChannel(rate, ChannelBuffer{block, blockBytes, format},
                               ChannelSource{block, 0, blockBytes, format}, scratch.channelOutput.data(), 0, 0, 1);
      }
    }

    // The metronome click on its channels.
    if (clickOn && entry && block &&
        std::find(metronomeChannels.begin(), metronomeChannels.end(), static_cast<int32_t>(e)) !=
            metronomeChannels.end()) {
      const uint64_t count = std::min<uint64_t>(click.count, n - click.offset);
      if (device.wide) {
        if (click.source64) entry->acc64.Add(click.source64, count, metronomevolume, click.offset, false, false);
      } else {
        entry->acc32.Add(click.source32, count, metronomevolume, click.offset, false, false);
      }
    }

    // Peak, and the accumulator ends the buffer empty.
    const double peak = !block ? 0.0 : device.wide ? PeakMagnitude(block64, n) : PeakMagnitude(block32, n);
    if (entry) countOf(entry) = 0;

    // The device record keeps the level and a copy of a block that the mix fed.
    if (contributions > 0 && record && block) {
      record->level = static_cast<float>(peak);
      if (device.wide) {
        record->copy64.assign(block64, block64 + n);
      } else {
        record->copy32.assign(block32, block32 + n);
      }
    }

    // Gain: channel gain x master level (0..1) x master fader outside its dead band.
    double gain = record ? record->gain : 1.0f;
    if (master.levels.empty()) master.levels.assign(state->linkedOutputs, 1.0f);
    if (e < master.levels.size()) gain *= std::clamp(master.levels[e], 0.0f, 1.0f);
    if (master.fader >= 1.01f || master.fader <= 0.98f) gain *= master.fader;
    if (block && (gain >= 1.01 || gain <= 0.98)) {
      if (device.wide) {
        ScaleBlock(block64, n, gain);
      } else {
        ScaleBlock(block32, n, gain);
      }
    }

    // Master meters.
    master.peak = std::max(master.peak, static_cast<float>(gain * peak));
    if (master.peak > master.peakHold) master.peakHold = master.peak;

    // Clip log.
    if (scene->clipDetection && block) {
      if (device.wide) {
        LogClips(*scene, block64, n, static_cast<int32_t>(index), playPosition);
      } else {
        LogClips(*scene, block32, n, static_cast<int32_t>(index), playPosition);
      }
    }

    // Output feed of the first visible output-feed window.
    if (feedWindow && contributions > 0) {
      if (device.wide) {
        state->outputFeed64.Add(block64, n, 1.0f, 0, false, false);
      } else {
        state->outputFeed32.Add(block32, n, 1.0f, 0, false, false);
      }
    }

    // Spectrum feed (float; a 64-bit block is narrowed first).
    if (spectrumOn) {
      const float* samples = block32;
      if (device.wide && block64) {
        if (scratch.narrowed.size() != n) scratch.narrowed.resize(n);
        std::transform(block64, block64 + n, scratch.narrowed.begin(),
                       [](double x) { return static_cast<float>(x); });
        samples = scratch.narrowed.data();
      }
      state->spectrumFeed.Add(samples, n, 1.0f, 0, false, false);
    }

    // Master recording: the raw block of every output that links feed, while playing.
    if (state->masterRecording.load() && playing.load() && e < state->outputLinkCounts.size() &&
        state->outputLinkCounts[e] > 0 && block) {
      const auto found = state->masterFiles.find(static_cast<int32_t>(e));
      if (found != state->masterFiles.end() && found->second && found->second->file != INVALID_HANDLE_VALUE &&
          found->second->file != nullptr) {
        WriteFileFully(found->second->file, block, blockBytes);
      }
    }

    // Conversion into the driver's buffer.
    if (!offline) {
      const int32_t type = record ? record->sampleType : 18;
      const auto count = static_cast<int32_t>(n);
      if (!device.wide) {
        switch (type) {
          case 16:
            if (block32) {
              ConvertFloatsToInt16(block32, count, static_cast<int16_t*>(destination));
            } else {
              std::memset(destination, 0, n * 2);
            }
            break;
          case 17:
            if (block32) {
              ConvertFloatsToInt24(block32, count, static_cast<uint8_t*>(destination));
            } else {
              std::memset(destination, 0, n * 3);
            }
            break;
          case 18:
            if (block32) {
              ConvertFloatsToInt32(block32, count, static_cast<int32_t*>(destination));
            } else {
              std::memset(destination, 0, n * 4);
            }
            break;
          case 19:
            if (block32) {
              std::memcpy(destination, block32, n * 4);
            } else {
              std::memset(destination, 0, n * 4);
            }
            break;
          default:
            break;
        }
      } else if (type == 18) {
        if (block64) {
          ConvertDoublesToInt32(block64, count, static_cast<int32_t*>(destination));
        } else {
          std::memset(destination, 0, n * 4);
        }
      }
    }
  }

  // The spectrum picture, at most once per interval of play position.
  const int32_t bins = state->spectrumBins.load();
  if ((spectrumOn || offline) && (playing.load() || offlineRender.load()) && bins != 0) {
    if (state->lastSpectrumPosition == ~0ull || playPosition > state->lastSpectrumPosition + kSpectrumInterval) {
      state->lastSpectrumPosition = playPosition;
      if (bins > 0 && state->spectrumFeed.buffer && state->spectrumFeed.buffer == state->spectrumBuffer.data() &&
          state->spectrumBuffer.size() >= n) {
        state->spectrumFeed.count = 0;
        ComputeSpectrumFeed(state->spectrumFeed.buffer, static_cast<int32_t>(n), bins, state->spectrumPicture,
                            state->waveformPicture);
      }
    }
  }
  return 0;
}
