// Plug-in effect processing as the engine's chains see it: blocks through the test gain plug-in,
// the cases that do nothing, the once-per-buffer rule, the MIDI event walk through the test
// instrument, and the MIDI hand-in of an out-of-process instance.
#include "engine/PluginProcessing.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/NonLinearSum.h"
#include "hosting/PluginLoading.h"
#include "hosting/TestPlugins.h"
#include "model/SceneTestSupport.h"

namespace {

constexpr double kGain = 0.5;
constexpr uint32_t kRate = 48000;

// A window registered as the process's application object, with the test plug-ins known.
class PluginProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_shared<W>();
    app->audioDevice.sampleRate = kRate;
    W::Windows().push_back(app);
    RegisterTestPlugins(kGain);
  }
  void TearDown() override { ClearKnownPlugins(); }

  // A gain effect on a fresh instance prepared for `frames` samples of `bits` bits.
  std::shared_ptr<VSTEFF> GainEffect(int32_t frames, int32_t bits) {
    auto instance = LoadVstPlugin(*app, kTestGainPluginPath, {}, "", 3);
    EXPECT_TRUE(instance);
    EXPECT_EQ(PreparePluginInstance(*instance, kRate, frames, bits), S_OK);
    return std::make_shared<VSTEFF>(app.get(), instance);
  }
  std::shared_ptr<VSTEFF> InstrumentEffect(int32_t frames) {
    auto instance = LoadVstPlugin(*app, kTestInstrumentPluginPath, {}, "", 3);
    EXPECT_TRUE(instance);
    EXPECT_EQ(PreparePluginInstance(*instance, kRate, frames, 32), S_OK);
    return std::make_shared<VSTEFF>(app.get(), instance);
  }

  ModelStateGuard guard;
  std::shared_ptr<W> app;
};

// Channel blocks of `frames` samples of type T: channel c holds kInput[c].
constexpr std::array<double, 2> kInput{0.25, -0.75};

template <typename T>
struct Blocks {
  Blocks(size_t channels, size_t frames) : data(channels, std::vector<T>(frames)) {
    for (size_t c = 0; c < channels; ++c) data[c].assign(frames, static_cast<T>(kInput[c]));
    for (auto& block : data) {
      list.push_back(ChannelBuffer{block.data(), block.size() * sizeof(T), sizeof(T) == 8 ? 1 : 0});
    }
    sources.resize(channels);
  }
  uint64_t Run(EFFX& effect) { return effect.ProcessBlock(kRate, list, sources, {}, 0); }
  std::vector<std::vector<T>> data;
  std::vector<ChannelBuffer> list;
  std::vector<ChannelSource> sources;
};

// Whether every sample of `block` in [from, to) equals `value`.
template <typename T>
bool AllEqual(const std::vector<T>& block, size_t from, size_t to, T value) {
  for (size_t i = from; i < to; ++i) {
    if (block[i] != value) return false;
  }
  return true;
}

struct GainCase {
  const char* label;
  int32_t bits;
  int32_t pluginFrames;
  size_t blockFrames;
  size_t channels;
};

template <typename T>
void CheckGain(const GainCase& row, VSTEFF& effect) {
  Blocks<T> blocks(row.channels, row.blockFrames);
  EXPECT_EQ(blocks.Run(effect), row.blockFrames * sizeof(T)) << row.label;
  const size_t done = row.blockFrames / static_cast<size_t>(row.pluginFrames) * static_cast<size_t>(row.pluginFrames);
  for (size_t c = 0; c < row.channels; ++c) {
    const T in = static_cast<T>(kInput[c]);
    EXPECT_TRUE(AllEqual(blocks.data[c], 0, done, static_cast<T>(in * static_cast<T>(kGain))))
        << row.label << " channel " << c;
    EXPECT_TRUE(AllEqual(blocks.data[c], done, row.blockFrames, in)) << row.label << " tail of channel " << c;
  }
}

TEST_F(PluginProcessingTest, GainOnConstantBlocksGivesExactSamples) {
  const GainCase cases[] = {
      {"stereo float, two plug-in buffers", 32, 64, 128, 2},
      {"stereo double, two plug-in buffers", 64, 64, 128, 2},
      {"1.5 plug-in buffers: the tail passes unchanged", 32, 64, 96, 2},
      {"mono block through the stereo plug-in", 32, 64, 64, 1},
  };
  for (const auto& row : cases) {
    auto effect = GainEffect(row.pluginFrames, row.bits);
    if (row.bits == 64) {
      CheckGain<double>(row, *effect);
    } else {
      CheckGain<float>(row, *effect);
    }
  }
}

TEST_F(PluginProcessingTest, ABypassedPluginInAPartChainLeavesTheBlockAlone) {
  struct Case {
    const char* label;
    uint8_t bypass;
    float expected;
    int32_t runs;
  };
  const Case cases[] = {{"active", 0, 0.125f, 1}, {"bypassed", 1, 0.25f, 0}};
  for (const auto& row : cases) {
    auto effect = GainEffect(64, 32);
    effect->bypass = row.bypass;
    PART part;
    part.effects.push_back(effect);
    Blocks<float> blocks(2, 64);
    part.ProcessEffects(kRate, 0, blocks.list, blocks.sources, 0, 64, nullptr);
    EXPECT_TRUE(AllEqual(blocks.data[0], 0, 64, row.expected)) << row.label;
    EXPECT_EQ(static_cast<TestGainPlugin*>(effect->instance->host.get())->processCount.load(), row.runs)
        << row.label;
  }
}

TEST_F(PluginProcessingTest, ChannelMapRoutesOutputOneToChannelZero) {
  auto effect = GainEffect(64, 32);
  effect->portMap.manual = 1;
  effect->portMap.entries.push_back(EFFX::PortMapEntry{1, 0, 1, nullptr});
  Blocks<float> blocks(2, 64);
  EXPECT_EQ(blocks.Run(*effect), 64u * sizeof(float));
  EXPECT_TRUE(AllEqual(blocks.data[0], 0, 64, static_cast<float>(kInput[1] * kGain)));
  EXPECT_TRUE(AllEqual(blocks.data[1], 0, 64, static_cast<float>(kInput[1])));
}

TEST_F(PluginProcessingTest, ProcessChannelRunsTheChannelAlone) {
  auto effect = GainEffect(64, 32);
  std::vector<float> block(64, 0.25f);
  const uint64_t done =
      effect->ProcessChannel(kRate, ChannelBuffer{block.data(), block.size() * sizeof(float), 0}, {}, nullptr, 0, 0, 1);
  EXPECT_EQ(done, 64u * sizeof(float));
  EXPECT_TRUE(AllEqual(block, 0, 64, 0.125f));
}

TEST_F(PluginProcessingTest, NothingIsDoneWithoutARunnableInstance) {
  struct Case {
    const char* label;
    void (*arrange)(VSTEFF& effect);
  };
  const Case cases[] = {
      {"no instance", [](VSTEFF& e) { e.instance.reset(); }},
      {"already run in this buffer", [](VSTEFF& e) { e.instance->processed.store(1); }},
      {"held by its owner", [](VSTEFF& e) { e.instance->hold.store(1); }},
      {"prepared for another sample width", [](VSTEFF& e) { e.instance->sampleBits = 64; }},
      {"out of process (no host process)", [](VSTEFF& e) { e.instance->outOfProcess = 1; }},
  };
  for (const auto& row : cases) {
    auto effect = GainEffect(64, 32);
    row.arrange(*effect);
    Blocks<float> blocks(2, 64);
    EXPECT_EQ(blocks.Run(*effect), 0u) << row.label;
    EXPECT_TRUE(AllEqual(blocks.data[0], 0, 64, 0.25f)) << row.label;
    EXPECT_TRUE(AllEqual(blocks.data[1], 0, 64, -0.75f)) << row.label;
  }
}

TEST_F(PluginProcessingTest, ProcessedFlagStopsASecondRunInOneBuffer) {
  auto first = GainEffect(64, 32);
  auto second = std::make_shared<VSTEFF>(app.get(), first->instance);  // shares the instance
  auto* plugin = static_cast<TestGainPlugin*>(first->instance->host.get());

  Blocks<float> a(2, 64);
  Blocks<float> b(2, 64);
  EXPECT_EQ(a.Run(*first), 64u * sizeof(float));
  EXPECT_EQ(b.Run(*second), 0u);
  EXPECT_EQ(plugin->processCount.load(), 1);
  EXPECT_TRUE(AllEqual(b.data[0], 0, 64, 0.25f));

  ClearPluginProcessedFlags(*app);  // the next device buffer
  EXPECT_EQ(b.Run(*second), 64u * sizeof(float));
  EXPECT_EQ(plugin->processCount.load(), 2);
  EXPECT_TRUE(AllEqual(b.data[0], 0, 64, 0.125f));
}

TEST_F(PluginProcessingTest, RunsAreToldTheTransport) {
  auto effect = GainEffect(64, 32);
  app->playing = true;
  app->playPosition = 96000;
  app->transportTempo = 90.0;
  Blocks<float> blocks(2, 64);
  blocks.Run(*effect);
  const PluginTransport& t = static_cast<TestGainPlugin*>(effect->instance->host.get())->lastTransport;
  EXPECT_EQ(t.flags, PluginTransport::kPlaying | PluginTransport::kTempoAndSignatureValid);
  EXPECT_EQ(t.sampleRate, kRate);
  EXPECT_EQ(t.position, 96000u);
  EXPECT_EQ(t.tempo, 90.0);
  EXPECT_EQ(ProcessPluginWithTransport(app.get(), nullptr, *effect->instance), E_POINTER);
}

// MIDI items for the event walk.
PR::MIDI::MIDIITEM Note(uint64_t ticks, uint64_t samples, uint32_t status, uint32_t key, uint32_t velocity) {
  PR::MIDI::MIDIITEM item;
  item.time = ticks;
  item.sampleTime = samples;
  item.message = status | (key << 8) | (velocity << 16);
  return item;
}
PR::MIDI::MIDIITEM Tempo(uint64_t ticks, uint32_t microsPerQuarter) {
  PR::MIDI::MIDIITEM item;
  item.time = ticks;
  item.metaType = 0x51;
  item.data = {static_cast<uint8_t>(microsPerQuarter >> 16), static_cast<uint8_t>(microsPerQuarter >> 8),
               static_cast<uint8_t>(microsPerQuarter)};
  return item;
}

TEST_F(PluginProcessingTest, RealTimeEventsPlayAtTheirOffsets) {
  auto effect = InstrumentEffect(64);
  // Part at 1000; block [1040, 1104): the first note lies before the block and is not sent.
  const std::vector<PR::MIDI::MIDIITEM> events{
      Note(0, 10, 0x90, 60, 32), Note(0, 50, 0x90, 60, 64), Note(0, 70, 0x80, 60, 0), Note(0, 200, 0x90, 62, 96)};
  std::vector<float> left(64, 9.0f);
  std::vector<float> right(64, 9.0f);
  float* outputs[2] = {left.data(), right.data()};
  const int64_t sent = effect->ProcessWithEvents(1000, 1040, 960, events, 2, outputs, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(sent, 2);  // the note-on at 1050 and the note-off at 1070

  // Before 1050 the level is the first note's (not sent, so 0); 1050 to 1069 64/128; then 0.
  EXPECT_TRUE(AllEqual(left, 0, 10, 0.0f));
  EXPECT_TRUE(AllEqual(left, 10, 30, 0.5f));
  EXPECT_TRUE(AllEqual(right, 10, 30, -0.5f));
  EXPECT_TRUE(AllEqual(left, 30, 64, 0.0f));
  const auto& pending = effect->instance->pendingMidi;
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].offset, 10);
  EXPECT_EQ(pending[1].offset, 20);  // delta from the previous event
}

TEST_F(PluginProcessingTest, ModeOneWalksTicksAndSendsNothing) {
  auto effect = InstrumentEffect(64);
  auto* plugin = static_cast<TestInstrumentPlugin*>(effect->instance->host.get());
  // At 120 BPM and 960 ticks per quarter, 48000 Hz: 960 ticks = 24000 samples.
  const std::vector<PR::MIDI::MIDIITEM> events{Tempo(0, 500000), Note(960, 0, 0x90, 60, 64)};
  std::vector<float> left(64);
  std::vector<float> right(64);
  float* outputs[2] = {left.data(), right.data()};
  const int64_t bytes = effect->ProcessWithEvents(0, 0, 960, events, 2, outputs, nullptr, 1, nullptr, nullptr);
  // Blocks of 64 until the block that reaches sample 24000 (blocks 0 to 374), 2 outputs each.
  EXPECT_EQ(bytes, 375 * 2 * 64 * static_cast<int64_t>(sizeof(float)));
  EXPECT_EQ(plugin->midiCount.load(), 0);
  EXPECT_EQ(plugin->processCount.load(), 375);  // every block of the call runs
}

TEST_F(PluginProcessingTest, TempoEventSetsTheTempoOfTheEventsAfterIt) {
  auto effect = InstrumentEffect(64);
  // 1000000 us per quarter = 60 BPM after the tempo event: 960 ticks = 48000 samples.
  const std::vector<PR::MIDI::MIDIITEM> events{Tempo(0, 1000000), Note(960, 0, 0x90, 60, 64)};
  std::vector<PluginMidiEvent> collected;
  collected.reserve(kMaxPluginMidiEvents);
  // Collect the block that holds sample 48000: block [48000 - 10, 48054).
  const int64_t count =
      effect->ProcessWithEvents(0, 47990, 960, events, 0, nullptr, nullptr, 3, &collected, nullptr);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].offset, 10);
  EXPECT_EQ(collected[0].message, events[1].message);
}

TEST_F(PluginProcessingTest, SilentCollectTakesOneBlockInEveryMode) {
  for (int32_t mode : {0, 1, 3}) {
    auto effect = InstrumentEffect(64);
    std::vector<PluginMidiEvent> collected;
    collected.reserve(16);
    std::vector<float> left(64, 9.0f);
    std::vector<float> right(64, 9.0f);
    float* outputs[2] = {left.data(), right.data()};
    const int64_t answer = effect->ProcessWithEvents(0, 0, 960, {}, 2, outputs, nullptr, mode, &collected, nullptr);
    EXPECT_EQ(answer, mode == 0 ? 0 : 2 * 64 * static_cast<int64_t>(sizeof(float))) << "mode " << mode;
    EXPECT_TRUE(collected.empty()) << "mode " << mode;
    EXPECT_EQ(static_cast<TestInstrumentPlugin*>(effect->instance->host.get())->processCount.load(), 0);
    EXPECT_TRUE(AllEqual(left, 0, 64, 0.0f)) << "the instrument's outputs as they are";
  }
}

TEST_F(PluginProcessingTest, RenderToFilesWritesEachOutputBlock) {
  auto effect = InstrumentEffect(64);
  const std::vector<PR::MIDI::MIDIITEM> events{Note(0, 0, 0x90, 60, 64)};
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  std::array<std::wstring, 2> paths;
  std::array<HANDLE, 2> files{};
  for (size_t i = 0; i < 2; ++i) {
    paths[i] = std::wstring(folder) + L"orbelle-plugin-out-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(i) + L".raw";
    files[i] = CreateFileW(paths[i].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(files[i], INVALID_HANDLE_VALUE);
  }
  const int64_t bytes = effect->ProcessWithEvents(0, 0, 960, events, 2, nullptr, files.data(), 2, nullptr, nullptr);
  EXPECT_EQ(bytes, 2 * 64 * static_cast<int64_t>(sizeof(float)));
  EXPECT_EQ(effect->portMap.entries.size(), 2u);  // sized to the instance's outputs
  for (size_t i = 0; i < 2; ++i) {
    std::vector<float> written(64);
    DWORD read = 0;
    SetFilePointer(files[i], 0, nullptr, FILE_BEGIN);
    ReadFile(files[i], written.data(), 64 * sizeof(float), &read, nullptr);
    CloseHandle(files[i]);
    DeleteFileW(paths[i].c_str());
    EXPECT_EQ(read, 64 * sizeof(float));
    EXPECT_TRUE(AllEqual(written, 0, 64, i == 0 ? 0.5f : -0.5f)) << "output " << i;
  }
}

TEST_F(PluginProcessingTest, SecondInstrumentIsSummedThroughAccumulators) {
  auto effect = InstrumentEffect(64);
  const std::vector<PR::MIDI::MIDIITEM> events{Note(0, 0, 0x90, 60, 64)};
  std::vector<float> left(64, 0.5f);
  std::vector<float> right(64, 0.0f);
  std::array<SampleAccumulator, 2> accumulators{SampleAccumulator{left.data(), 1}, SampleAccumulator{right.data(), 0}};
  effect->ProcessWithEvents(0, 0, 960, events, 2, nullptr, nullptr, 0, nullptr, accumulators.data());
  EXPECT_TRUE(AllEqual(left, 0, 64, NonLinearSum(0.5f, 0.5f)));  // summed: 0.75
  EXPECT_TRUE(AllEqual(right, 0, 64, -0.5f));                      // first contribution: copied
  EXPECT_EQ(accumulators[0].count, 2);
  EXPECT_EQ(accumulators[1].count, 1);
}

// A host that stands for an out-of-process instance: it keeps what arrives through the array.
class ArrayHost : public TestPluginBase {
 public:
  ArrayHost() : TestPluginBase(0, 2, 1) {}
  HRESULT SendMidiArray(SAFEARRAY* array, uint32_t count, uint32_t) noexcept override {
    received.assign(static_cast<const PluginMidiEvent*>(array->pvData),
                    static_cast<const PluginMidiEvent*>(array->pvData) + count);
    return S_OK;
  }
  HRESULT Process(const PluginTransport&) noexcept override { return S_OK; }
  std::vector<PluginMidiEvent> received;
};

TEST(PluginMidiSend, OutOfProcessInstancesTakeRecordsThroughTheByteArray) {
  VV instance;
  auto host = std::make_shared<ArrayHost>();
  instance.host = host;
  instance.outOfProcess = 1;
  std::vector<PluginMidiEvent> events(3);
  events[1].message = 0x403C90;
  events[1].offset = 7;
  EXPECT_EQ(instance.SendMidi(events.data(), 3, nullptr, 0), S_OK);
  ASSERT_EQ(host->received.size(), 3u);
  EXPECT_EQ(host->received[1].message, 0x403C90u);
  EXPECT_EQ(host->received[1].offset, 7);

  std::vector<PluginMidiEvent> tooMany(10001);
  host->received.clear();
  EXPECT_EQ(instance.SendMidi(tooMany.data(), 10001, nullptr, 0), E_FAIL);
  EXPECT_TRUE(host->received.empty());
}

TEST(PluginMidiSend, InProcessInstancesTakeEventsDirectly) {
  VV instance;
  auto host = std::make_shared<TestInstrumentPlugin>();
  instance.host = host;
  std::vector<PluginMidiEvent> events(4);
  EXPECT_EQ(instance.SendMidi(events.data(), 4, nullptr, 0), S_OK);
  EXPECT_EQ(host->midiCount.load(), 4);
  instance.host.reset();
  EXPECT_EQ(instance.SendMidi(events.data(), 4, nullptr, 0), E_POINTER);
}

}  // namespace
