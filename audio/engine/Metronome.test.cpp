#include "engine/Metronome.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "model/AE.h"
#include "model/MARKER.h"
#include "shell/W.h"

namespace {

constexpr int32_t kBuffer = 512;

// An application object registered as the process's window, at `rate`, with its current scene.
struct MetronomeTest : ::testing::Test {
  ModelStateGuard guard;
  std::shared_ptr<W> app;
  std::shared_ptr<AE> scene;
  AudioEngineState* state = nullptr;

  void Make(uint32_t rate) {
    app = std::make_shared<W>();
    app->asioDriver.bufferSize = kBuffer;
    app->audioDevice.sampleRate = rate;
    app->audioDevice.outputChannels = 2;
    scene = app->GetCurrentAE();
    W::Windows().push_back(app);
    state = &EnsureEngineState(*app);
  }
  void SetUp() override { Make(48000); }

  // A marker at measure `m` (plus n/d of a whole note) with a tempo, a time signature numerator
  // and a target tempo (0 = none).
  void AddMarker(uint64_t m, int32_t tempo, int64_t beats, int32_t toTempo = 0, int64_t n = 0, int64_t d = 1) {
    auto marker = MakeMarker();
    marker->pos.m = m;
    marker->pos.n = n;
    marker->pos.d = d;
    marker->Tempo = tempo;
    if (beats) marker->beat = FRACTION{beats, 4};
    marker->ToTempo = toTempo;
    ASSERT_TRUE(InsertMarker(scene->markers, marker));
  }

  // A schedule of its own, with 5300-sample sounds whose samples tell them apart.
  void UseSchedule(std::vector<MetronomeSegment> schedule) {
    state->schedule = std::move(schedule);
    state->accent32.assign(5300, 0.75f);
    state->click32.assign(5300, 0.25f);
    state->accent64.assign(5300, 0.75);
    state->click64.assign(5300, 0.25);
    state->click = ClickInProgress{};
    app->metronome = 1;
    app->playing = true;
  }

  ClickSlice SliceAt(uint64_t position) {
    app->playPosition = position;
    return app->ComputeClickSlice();
  }
};

bool SameSegment(const MetronomeSegment& a, const MetronomeSegment& b) {
  return a.start == b.start && a.beatsPerBar == b.beatsPerBar && a.samplesPerBeat == b.samplesPerBeat &&
         a.source == b.source;
}

TEST_F(MetronomeTest, ScheduleFollowsTheMarkers) {
  struct Case {
    const char* label;
    std::function<void(MetronomeTest&)> markers;
    std::vector<MetronomeSegment> expected;
  };
  const Case cases[] = {
      {"no markers: 4/4 at 120", [](MetronomeTest&) {}, {{0, 4, 24000, 0}}},
      {"90 BPM at 0, 3 beats at the fifth bar",
       [](MetronomeTest& t) {
         t.AddMarker(0, 90, 0);
         t.AddMarker(4, 0, 3);
       },
       // Four bars of 4 beats at 32000 samples per beat.
       {{0, 4, 32000, 0}, {512000, 3, 32000, 0}}},
      {"90 BPM in 3/4 at 0", [](MetronomeTest& t) { t.AddMarker(0, 90, 3); }, {{0, 3, 32000, 0}}},
      {"first marker after 0: the stretch before it clicks at 120 in 4/4",
       [](MetronomeTest& t) { t.AddMarker(2, 90, 0); },
       {{0, 4, 24000, 0}, {192000, 4, 32000, 0}}},
      {"tempo ramp half a beat into the second bar: next whole beat, tempo in force",
       [](MetronomeTest& t) {
         t.AddMarker(0, 100, 0);
         t.AddMarker(1, 0, 0, 140, 1, 8);
       },
       // 100 BPM: 28800 samples per beat; beat 4.5 -> beat 5.
       {{0, 4, 28800, 0}, {144000, 4, 28800, 0}}},
      {"3/4 from the start shortens the bars before a later tempo marker",
       [](MetronomeTest& t) {
         t.AddMarker(0, 0, 3);
         t.AddMarker(2, 90, 0);
       },
       // Two bars of 3 beats at 24000 samples per beat.
       {{0, 3, 24000, 0}, {144000, 3, 32000, 0}}},
      {"a slower tempo stretches the bars after it",
       [](MetronomeTest& t) {
         t.AddMarker(1, 60, 0);
         t.AddMarker(2, 0, 3);
       },
       // One bar at 120 (96000 samples), one bar of 4 beats at 60 (192000 samples).
       {{0, 4, 24000, 0}, {96000, 4, 48000, 0}, {288000, 3, 48000, 0}}},
      {"a marker without tempo, signature or ramp adds nothing",
       [](MetronomeTest& t) { t.AddMarker(3, 0, 0); }, {{0, 4, 24000, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    scene->markers.clear();
    c.markers(*this);
    app->PrepareMetronome();
    ASSERT_EQ(state->schedule.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(SameSegment(state->schedule[i], c.expected[i]))
          << state->schedule[i].start << " " << state->schedule[i].beatsPerBar << " "
          << state->schedule[i].samplesPerBeat;
    }
  }
}

TEST_F(MetronomeTest, ClickSliceFindsTheBeatsOfTheSegment) {
  struct Case {
    const char* label;
    std::vector<MetronomeSegment> schedule;
    uint64_t position;
    bool sounds;
    bool accent;
    uint32_t offset;
    uint32_t count;
  };
  const std::vector<MetronomeSegment> fourFour{{0, 4, 24000, 0}};
  // The case: a tempo marker at 90 BPM in 3/4.
  const std::vector<MetronomeSegment> threeFour{{0, 3, 32000, 0}};
  const Case cases[] = {
      {"bar start: accent at 0", fourFour, 0, true, true, 0, 512},
      {"second beat inside the buffer", fourFour, 23800, true, false, 200, 312},
      {"first beat of the second bar", fourFour, 95800, true, true, 200, 312},
      {"no beat in the buffer", fourFour, 1000, false, false, 0, 0},
      {"beat exactly at the next buffer start", fourFour, 24000 - 512, false, false, 0, 0},
      {"3/4 at 90: bar start", threeFour, 0, true, true, 0, 512},
      {"3/4 at 90: second beat", threeFour, 31800, true, false, 200, 312},
      {"3/4 at 90: third beat", threeFour, 64000, true, false, 0, 512},
      {"3/4 at 90: next bar", threeFour, 95800, true, true, 200, 312},
      {"no segment at or before the position", {{1000, 4, 24000, 0}}, 0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UseSchedule(c.schedule);
    const ClickSlice slice = SliceAt(c.position);
    if (!c.sounds) {
      EXPECT_EQ(slice.source32, nullptr);
      EXPECT_EQ(slice.count, 0u);
      continue;
    }
    EXPECT_EQ(slice.source32, c.accent ? state->accent32.data() : state->click32.data());
    EXPECT_EQ(slice.source64, c.accent ? state->accent64.data() : state->click64.data());
    EXPECT_EQ(slice.offset, c.offset);
    EXPECT_EQ(slice.count, c.count);
    EXPECT_EQ(state->click.framesLeft, 5300u - c.count);
  }
}

TEST_F(MetronomeTest, TempoMarkerAt90In3_4ClicksEvery32000SamplesWithAnAccentEveryThirdBeat) {
  AddMarker(0, 90, 3);
  app->PrepareMetronome();
  app->metronome = 1;
  app->playing = true;
  struct Case {
    uint64_t position;
    bool accent;
    uint32_t offset;
  };
  // Beats at 0, 32000, 64000, 96000, 128000: the first of every three is the accent.
  const Case cases[] = {{0, true, 0}, {31800, false, 200}, {63900, false, 100}, {95800, true, 200},
                        {127999, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    state->click = ClickInProgress{};
    const ClickSlice slice = SliceAt(c.position);
    EXPECT_EQ(slice.source32, c.accent ? state->accent32.data() : state->click32.data());
    EXPECT_EQ(slice.offset, c.offset);
    EXPECT_EQ(slice.count, kBuffer - c.offset);
  }
  state->click = ClickInProgress{};
  EXPECT_EQ(SliceAt(1000).source32, nullptr);
}

TEST_F(MetronomeTest, ClickSoundsOnlyWhileSwitchedOnAndPlaying) {
  struct Case {
    const char* label;
    int32_t metronome;
    int64_t countIn;
    bool playing;
    bool sounds;
  };
  const Case cases[] = {
      {"metronome on, playing", 1, 0, true, true},
      {"count-in running, metronome off", 0, 4800, true, true},
      {"both off", 0, 0, true, false},
      {"not playing", 1, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UseSchedule({{0, 4, 24000, 0}});
    app->metronome = c.metronome;
    state->countInRemaining = c.countIn;
    app->playing = c.playing;
    EXPECT_EQ(SliceAt(0).source32 != nullptr, c.sounds);
  }
}

TEST_F(MetronomeTest, ClickLongerThanTheBufferContinuesInTheNextBuffers) {
  UseSchedule({{0, 4, 24000, 0}});
  ClickSlice slice = SliceAt(23800);
  ASSERT_EQ(slice.count, 312u);
  uint64_t played = slice.count;
  uint64_t position = 23800 + kBuffer;
  while (state->click.framesLeft > 0) {
    SCOPED_TRACE(position);
    slice = SliceAt(position);
    EXPECT_EQ(slice.offset, 0u);
    EXPECT_EQ(slice.source32, state->click32.data() + played);
    EXPECT_EQ(slice.source64, state->click64.data() + played);
    EXPECT_EQ(slice.count, std::min<uint64_t>(kBuffer, 5300 - played));
    played += slice.count;
    position += kBuffer;
  }
  EXPECT_EQ(played, 5300u);
  // Done: the next buffer holds no beat and sounds nothing.
  EXPECT_EQ(SliceAt(position).source32, nullptr);
}

TEST_F(MetronomeTest, BuiltInClicksAreResourcesOfTheProgram) {
  for (const wchar_t* name : {L"METRONOME1", L"METRONOME2"}) {
    SCOPED_TRACE(testing::Message() << (name[9] == L'1' ? "METRONOME1" : "METRONOME2"));
    HRSRC resource = FindResourceW(nullptr, name, L"DATA");
    ASSERT_NE(resource, nullptr);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, resource)));
    std::vector<float> samples;
    uint32_t rate = 0;
    ASSERT_TRUE(DecodeWaveImage(data, SizeofResource(nullptr, resource), samples, rate));
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(samples.size(), 5300u);
  }
}

TEST_F(MetronomeTest, BuiltInSoundsAreLoadedAtTheProjectRate) {
  struct Case {
    const char* label;
    uint32_t rate;
    size_t low;
    size_t high;
  };
  // 5300 x 44100 / 48000 = 4869.4.
  const Case cases[] = {{"48000: as stored", 48000, 5300, 5300}, {"44100: resampled", 44100, 4868, 4871}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    W::Windows().clear();
    Make(c.rate);
    app->PrepareMetronome();
    for (const auto* sound : {&state->accent32, &state->click32}) {
      EXPECT_GE(sound->size(), c.low);
      EXPECT_LE(sound->size(), c.high);
    }
    ASSERT_EQ(state->accent64.size(), state->accent32.size());
    for (size_t i = 0; i < state->accent32.size(); ++i) {
      ASSERT_EQ(state->accent64[i], static_cast<double>(state->accent32[i]));
    }
    EXPECT_NE(state->accent32, state->click32);
  }
  // At 48000 the samples are the resource's 16-bit values / 32768.
  W::Windows().clear();
  Make(48000);
  app->PrepareMetronome();
  HRSRC resource = FindResourceW(nullptr, L"METRONOME2", L"DATA");
  ASSERT_NE(resource, nullptr);
  const auto* wav = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, resource)));
  for (size_t i = 0; i < 5300; ++i) {
    int16_t value = 0;
    std::memcpy(&value, wav + 44 + 2 * i, 2);
    ASSERT_EQ(state->accent32[i], static_cast<float>(value) / 32768.0f) << i;
  }
}

TEST_F(MetronomeTest, CustomSoundsReplaceTheBuiltInOnesOnlyWhenBothLoad) {
  TempWavFile accent;
  TempWavFile other;
  ASSERT_TRUE(WriteFloatWav(accent.path, 48000, 2, 300, [](uint64_t f, uint32_t c) {
    return c == 0 ? static_cast<float>(f) / 1024.0f : -1.0f;
  }));
  ASSERT_TRUE(WriteConstantWav(other.path, 48000, 1, 200, 0.125f));

  // Only the accent: both built-in sounds are used.
  app->customMetronome2 = accent.path;
  app->PrepareMetronome();
  EXPECT_EQ(state->accent32.size(), 5300u);
  EXPECT_EQ(state->click32.size(), 5300u);

  // Both: the first channel of each file.
  state->accent32.clear();
  app->customMetronome1 = other.path;
  app->PrepareMetronome();
  ASSERT_EQ(state->accent32.size(), 300u);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(state->accent32[i], static_cast<float>(i) / 1024.0f) << i;
  EXPECT_EQ(state->click32, std::vector<float>(200, 0.125f));
  EXPECT_EQ(state->click64, std::vector<double>(200, 0.125));

  // A missing custom file leaves its vector empty, so both built-in sounds come back.
  state->accent32.clear();
  app->customMetronome2 = accent.path + L".missing";
  app->PrepareMetronome();
  EXPECT_EQ(state->accent32.size(), 5300u);
  EXPECT_EQ(state->click32.size(), 5300u);
}

TEST(ReadWholeFileAsFloats, ReadsWholeFloatFilesOnly) {
  TempWavFile file;
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    bool expected;
    size_t floats;
  };
  const float values[3] = {0.5f, -1.0f, 2.0f};
  std::vector<uint8_t> whole(sizeof(values));
  std::memcpy(whole.data(), values, sizeof(values));
  std::vector<uint8_t> ragged = whole;
  ragged.push_back(7);
  const Case cases[] = {
      {"three floats", whole, true, 3},
      {"a trailing partial float", ragged, false, 3},
      {"empty file", {}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FILE* out = _wfopen(file.path.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    if (!c.bytes.empty()) fwrite(c.bytes.data(), 1, c.bytes.size(), out);
    fclose(out);
    std::vector<float> samples{9.0f};
    EXPECT_EQ(ReadWholeFileAsFloats(file.path, samples), c.expected);
    ASSERT_EQ(samples.size(), c.floats);
    for (size_t i = 0; i < c.floats; ++i) EXPECT_EQ(samples[i], values[i]);
  }
  std::vector<float> untouched{9.0f};
  EXPECT_FALSE(ReadWholeFileAsFloats(file.path + L".missing", untouched));
  EXPECT_EQ(untouched, std::vector<float>{9.0f});
}

TEST(DecodeWaveImage, RefusesWhatIsNotPcm16OrFloat) {
  const uint8_t notRiff[16] = {'R', 'I', 'F', 'X'};
  std::vector<float> samples{1.0f};
  uint32_t rate = 7;
  EXPECT_FALSE(DecodeWaveImage(notRiff, sizeof(notRiff), samples, rate));
  // An 8-bit PCM file.
  const uint8_t eightBit[] = {'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a',
                              2, 0, 0, 0, 128, 255};
  EXPECT_FALSE(DecodeWaveImage(eightBit, sizeof(eightBit), samples, rate));
  EXPECT_EQ(samples, std::vector<float>{1.0f});
  EXPECT_EQ(rate, 7u);
  EXPECT_FALSE(DecodeWaveImage(nullptr, 0, samples, rate));
}

}  // namespace
