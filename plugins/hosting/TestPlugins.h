#pragma once
// Two small in-process plug-ins of our own behind the host interface (VSTZ), for the tests of the
// engine's plug-in processing and MIDI render, and the registration that lets LoadVstPlugin make
// them:
// - TestGainPlugin: `channels` audio inputs and outputs, no MIDI; each run writes input x gain to
//   the output of the same index (32- or 64-bit blocks, as prepared).
// - TestInstrumentPlugin: no audio inputs, two audio outputs, one MIDI input; a note-on (status
//   0x9n, velocity v > 0) sets the output level to v / 128 from its frame on (output 0 = level,
//   output 1 = -level, both exact in float); a note-off (0x8n, or 0x9n with velocity 0) sets it to
//   0. The level lasts across runs. It is prepared at 32 bits only (instruments deliver floats).
// Both count their runs, clears and MIDI hand-ins and keep the last transport they were run with.
//
// Header-only: the tests include it; nothing else in the program makes these plug-ins.
//
// Threads: as VSTZ (Prepare on the test's main thread, the processing operations on the thread
// that runs the effect). The counters are atomics so that a test may read them from any thread.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosting/PluginLoading.h"
#include "hosting/VSTZ.h"

// What both test plug-ins share: their blocks, counters and the trivial state operations.
class TestPluginBase : public VSTZ {
 public:
  TestPluginBase(int32_t audioInputs, int32_t audioOutputs, int32_t midiInputs)
      : audioInputs_(audioInputs), audioOutputs_(audioOutputs), midiInputs_(midiInputs) {}

  HRESULT GetState(std::vector<uint8_t>& state) override {
    state.clear();
    return S_FALSE;
  }
  HRESULT PutState(const std::vector<uint8_t>&) override { return E_NOTIMPL; }
  HRESULT GetParameters(std::vector<hostralib::VSTPARAMETER>& parameters) override {
    parameters.clear();
    return S_OK;
  }
  HRESULT SetParameter(int32_t, double) override { return E_INVALIDARG; }

  HRESULT Ports(int32_t& audioInputs, int32_t& audioOutputs, int32_t& midiInputs, int32_t& midiOutputs) override {
    audioInputs = audioInputs_;
    audioOutputs = audioOutputs_;
    midiInputs = midiInputs_;
    midiOutputs = 0;
    return S_OK;
  }
  HRESULT Prepare(uint32_t sampleRate, int32_t frames, int32_t sampleBits) override {
    if (frames <= 0 || (sampleBits != 32 && sampleBits != 64)) {
      return E_INVALIDARG;
    }
    sampleRate_ = sampleRate;
    frames_ = frames;
    sampleBits_ = sampleBits;
    const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(sampleBits / 8);
    inputBlocks_.assign(static_cast<size_t>(audioInputs_), std::vector<uint8_t>(bytes));
    outputBlocks_.assign(static_cast<size_t>(audioOutputs_), std::vector<uint8_t>(bytes));
    inputTable_.clear();
    outputTable_.clear();
    for (auto& block : inputBlocks_) inputTable_.push_back(block.data());
    for (auto& block : outputBlocks_) outputTable_.push_back(block.data());
    return S_OK;
  }
  int32_t BufferSize() const noexcept override { return frames_; }
  HRESULT Blocks(void* const*& inputs, void* const*& outputs) noexcept override {
    inputs = inputTable_.empty() ? nullptr : inputTable_.data();
    outputs = outputTable_.empty() ? nullptr : outputTable_.data();
    return frames_ > 0 ? S_OK : E_UNEXPECTED;
  }
  HRESULT ClearIn() noexcept override {
    for (auto& block : inputBlocks_) std::memset(block.data(), 0, block.size());
    ++clearInCount;
    return S_OK;
  }
  HRESULT ClearOut() noexcept override {
    for (auto& block : outputBlocks_) std::memset(block.data(), 0, block.size());
    ++clearOutCount;
    return S_OK;
  }

  // Runs, clears and MIDI hand-ins so far, and the transport of the last run.
  std::atomic<int32_t> processCount{0};
  std::atomic<int32_t> clearInCount{0};
  std::atomic<int32_t> clearOutCount{0};
  std::atomic<int32_t> midiCount{0};
  PluginTransport lastTransport;

 protected:
  int32_t audioInputs_ = 0;
  int32_t audioOutputs_ = 0;
  int32_t midiInputs_ = 0;
  uint32_t sampleRate_ = 0;
  int32_t frames_ = 0;
  int32_t sampleBits_ = 32;
  std::vector<std::vector<uint8_t>> inputBlocks_;
  std::vector<std::vector<uint8_t>> outputBlocks_;
  std::vector<void*> inputTable_;
  std::vector<void*> outputTable_;
};

class TestGainPlugin : public TestPluginBase {
 public:
  TestGainPlugin(int32_t channels, double gain) : TestPluginBase(channels, channels, 0), gain_(gain) {}

  HRESULT Process(const PluginTransport& transport) noexcept override {
    if (frames_ <= 0) {
      return E_UNEXPECTED;
    }
    lastTransport = transport;
    for (size_t c = 0; c < inputBlocks_.size() && c < outputBlocks_.size(); ++c) {
      if (sampleBits_ == 64) {
        Scale(reinterpret_cast<const double*>(inputBlocks_[c].data()), reinterpret_cast<double*>(outputBlocks_[c].data()));
      } else {
        Scale(reinterpret_cast<const float*>(inputBlocks_[c].data()), reinterpret_cast<float*>(outputBlocks_[c].data()));
      }
    }
    ++processCount;
    return S_OK;
  }

 private:
  template <typename T>
  void Scale(const T* in, T* out) const noexcept {
    for (int32_t i = 0; i < frames_; ++i) out[i] = in[i] * static_cast<T>(gain_);
  }
  double gain_ = 1.0;
};

class TestInstrumentPlugin : public TestPluginBase {
 public:
  TestInstrumentPlugin() : TestPluginBase(0, 2, 1) { events_.reserve(kRoom); }

  HRESULT Prepare(uint32_t sampleRate, int32_t frames, int32_t sampleBits) override {
    if (sampleBits != 32) {
      return E_INVALIDARG;
    }
    return TestPluginBase::Prepare(sampleRate, frames, sampleBits);
  }
  HRESULT SendMidiDirect(const PluginMidiEvent* events, uint32_t count, uint32_t) noexcept override {
    for (uint32_t i = 0; i < count && events_.size() < kRoom; ++i) events_.push_back(events[i]);
    midiCount += static_cast<int32_t>(count);
    return S_OK;
  }
  HRESULT Process(const PluginTransport& transport) noexcept override {
    if (frames_ <= 0 || outputBlocks_.size() < 2) {
      return E_UNEXPECTED;
    }
    lastTransport = transport;
    auto* left = reinterpret_cast<float*>(outputBlocks_[0].data());
    auto* right = reinterpret_cast<float*>(outputBlocks_[1].data());
    size_t next = 0;
    int64_t due = events_.empty() ? -1 : events_[0].offset;
    for (int32_t frame = 0; frame < frames_; ++frame) {
      while (next < events_.size() && due <= frame) {
        Apply(events_[next].message);
        ++next;
        if (next < events_.size()) due += events_[next].offset;
      }
      left[frame] = level_;
      right[frame] = -level_;
    }
    while (next < events_.size()) Apply(events_[next++].message);
    events_.clear();
    ++processCount;
    return S_OK;
  }

 private:
  static constexpr size_t kRoom = 10000;
  void Apply(uint32_t message) noexcept {
    const uint32_t status = message & 0xF0;
    const uint32_t velocity = (message >> 16) & 0x7F;
    if (status == 0x90 && velocity > 0) {
      level_ = static_cast<float>(velocity) / 128.0f;
    } else if (status == 0x80 || status == 0x90) {
      level_ = 0.0f;
    }
  }
  std::vector<PluginMidiEvent> events_;
  float level_ = 0.0f;
};

// The file names under which RegisterTestPlugins makes the plug-ins known.
inline const wchar_t* const kTestGainPluginPath = L"orbelle-test-gain.vst3";
inline const wchar_t* const kTestInstrumentPluginPath = L"orbelle-test-instrument.vst3";

// Makes both plug-ins known to LoadVstPlugin: the gain plug-in (stereo, `gain`) and the
// instrument. Every load makes a new host object.
inline void RegisterTestPlugins(double gain) {
  KnownPlugin gainPlugin;
  gainPlugin.path = kTestGainPluginPath;
  gainPlugin.createHost = [gain](const std::wstring&, const GUID&, int32_t) -> std::shared_ptr<VSTZ> {
    return std::make_shared<TestGainPlugin>(2, gain);
  };
  RegisterKnownPlugin(std::move(gainPlugin));
  KnownPlugin instrument;
  instrument.path = kTestInstrumentPluginPath;
  instrument.createHost = [](const std::wstring&, const GUID&, int32_t) -> std::shared_ptr<VSTZ> {
    return std::make_shared<TestInstrumentPlugin>();
  };
  RegisterKnownPlugin(std::move(instrument));
}
