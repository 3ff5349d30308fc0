// File audio pull, as the part render sees it: float WAV files of known content read through the
// Media Foundation source reader.
#include "engine/FileAudio.h"

#include <gtest/gtest.h>

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "model/PartTestSupport.h"
#include "paths/Paths.h"

namespace {

constexpr uint32_t kRate = 48000;

// The samples written by one pull: n when the result is 0, else result - 1.
uint64_t Written(int32_t result, uint64_t n) { return result == 0 ? n : static_cast<uint64_t>(result - 1); }

struct FileAudioTest : ::testing::Test {
  MediaFoundationScope mf;
  ModelStateGuard guard;
  std::vector<std::unique_ptr<TempWavFile>> files;  // one per Open: a reader may linger on its file
  OfflineFileScene s;

  // Writes the file, builds the scene around it and prepares the pull for blocks of `block`.
  void Open(const std::function<bool(const std::wstring&)>& write, uint64_t block, float speed = 1.0f) {
    ASSERT_HRESULT_SUCCEEDED(mf.started);
    Close();
    files.push_back(std::make_unique<TempWavFile>());
    ASSERT_TRUE(write(files.back()->path));
    s = MakeOfflineFileScene(files.back()->path, kRate);
    ASSERT_HRESULT_SUCCEEDED(s.reader);
    s.file->speed = speed;
    ASSERT_HRESULT_SUCCEEDED(PrepareFileAudio(s.part.get(), s.window.get(), block));
  }
  // Lets the previous scene go, and with it the reader that holds the file open.
  void Close() {
    W::Windows().clear();
    s = OfflineFileScene{};
  }
  void TearDown() override { Close(); }
  void OpenStaircase(uint16_t channels, uint64_t frames, uint64_t block) {
    Open([&](const std::wstring& p) { return WriteStaircaseWav(p, kRate, channels, frames); }, block);
  }
  int32_t Pull(uint32_t channel, std::vector<float>& out, bool reverse = false) {
    return PART::PullFileAudio(s.part.get(), 0, channel, out.size(), s.window.get(), out.data(), reverse);
  }
};

TEST_F(FileAudioTest, ConsecutiveBlocksFollowTheFileFrameByFrame) {
  for (uint64_t block : {64ull, 512ull, 1000ull, 4096ull}) {
    SCOPED_TRACE(block);
    OpenStaircase(2, 20000, block);
    uint64_t frame = 0;
    for (int b = 0; b < 4; ++b) {
      std::vector<float> left(block), right(block);
      ASSERT_EQ(Pull(0, left), 0);
      ASSERT_EQ(Pull(1, right), 0);
      for (uint64_t k = 0; k < block; ++k, ++frame) {
        ASSERT_EQ(left[k], StaircaseValue(frame, 0)) << "frame " << frame;
        ASSERT_EQ(right[k], StaircaseValue(frame, 1)) << "frame " << frame;
      }
    }
  }
}

TEST_F(FileAudioTest, SixtyFourBitEngineGetsWidenedSamples) {
  OpenStaircase(1, 5000, 700);
  s.window->sampleFormat = 1;
  std::vector<double> out(700);
  for (uint64_t frame = 0; frame < 2100; frame += 700) {
    ASSERT_EQ(PART::PullFileAudio(s.part.get(), 0, 0, 700, s.window.get(), out.data(), false), 0);
    for (uint64_t k = 0; k < 700; ++k) ASSERT_EQ(out[k], static_cast<double>(StaircaseValue(frame + k, 0)));
  }
}

TEST_F(FileAudioTest, SeekStartsAtTheTargetFrame) {
  // Frames that are multiples of 3 have exact 100-ns times at 48000 Hz (625 per 3 frames).
  struct Case {
    const char* label;
    uint64_t readBefore;  // blocks pulled before the jump (their queued audio must not be heard)
    uint64_t frame;
  } cases[] = {{"inside the first media sample", 0, 1335},
               {"half a second in", 0, 24000},
               {"after playing", 3, 30000},
               {"back to the start region", 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpenStaircase(2, 48000, 512);
    std::vector<float> block(512), other(512);
    for (uint64_t b = 0; b < c.readBefore; ++b) {
      ASSERT_EQ(Pull(0, block), 0);
      ASSERT_EQ(Pull(1, other), 0);
    }
    ASSERT_HRESULT_SUCCEEDED(SeekFileAudio(*s.file, static_cast<int64_t>(c.frame / 3 * 625)));
    ASSERT_EQ(Pull(0, block), 0);
    ASSERT_EQ(Pull(1, other), 0);
    EXPECT_EQ(s.file->seekTarget, 0);
    for (uint64_t k = 0; k < 512; ++k) {
      ASSERT_EQ(block[k], StaircaseValue(c.frame + k, 0)) << k;
      ASSERT_EQ(other[k], StaircaseValue(c.frame + k, 1)) << k;
    }
  }
}

TEST_F(FileAudioTest, PastTheEndIsAShortResultThenNothing) {
  OpenStaircase(1, 812, 512);
  std::vector<float> out(512, 0.0f);
  ASSERT_EQ(Pull(0, out), 0);
  std::fill(out.begin(), out.end(), 0.0f);
  EXPECT_EQ(Pull(0, out), 301);  // 300 samples left of 512 asked
  for (uint64_t k = 0; k < 300; ++k) ASSERT_EQ(out[k], StaircaseValue(512 + k, 0));
  for (uint64_t k = 300; k < 512; ++k) ASSERT_EQ(out[k], 0.0f) << "the caller's zeros stay";
  std::vector<float> again(512, 0.0f);
  EXPECT_EQ(Pull(0, again), 1);
  EXPECT_EQ(again, std::vector<float>(512, 0.0f));
}

TEST_F(FileAudioTest, ReverseReversesEachMediaSample) {
  OpenStaircase(1, 48000, 256);
  std::vector<float> out(256);
  ASSERT_EQ(Pull(0, out, true), 0);
  // The first media sample's frames come last first: a descending run ending at frame 0 of that
  // sample, so the first value names the sample's last frame.
  const uint64_t last = static_cast<uint64_t>(out[0] * 65536.0f);
  ASSERT_GE(last, 255u);
  for (uint64_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], StaircaseValue(last - k, 0)) << k;
}

TEST_F(FileAudioTest, TrackGainHasADeadBand) {
  struct Case {
    float db;
    float expected;
  } cases[] = {{0.0f, 0.5f},
               {0.009f, 0.5f},    // within 0.01 dB: not applied
               {-0.009f, 0.5f},
               {0.02f, 0.5f * std::pow(10.0f, 0.02f / 20.0f)},
               {-6.0f, 0.5f * std::pow(10.0f, -6.0f / 20.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    Open([](const std::wstring& p) { return WriteConstantWav(p, kRate, 1, 4000, 0.5f); }, 512);
    s.track->mixerStrip.gain = c.db;
    std::vector<float> out(512);
    ASSERT_EQ(Pull(0, out), 0);
    for (float v : out) ASSERT_FLOAT_EQ(v, c.expected);
  }
}

TEST_F(FileAudioTest, MutedPartIsSilentButAdvances) {
  OpenStaircase(1, 4000, 512);
  std::vector<float> out(512, 1.0f);
  s.part->muted = true;
  ASSERT_EQ(Pull(0, out), 0);
  EXPECT_EQ(out, std::vector<float>(512, 0.0f));
  s.part->muted = false;
  ASSERT_EQ(Pull(0, out), 0);
  EXPECT_EQ(out[0], StaircaseValue(512, 0));
}

TEST_F(FileAudioTest, ChannelTheFileLacksGetsNothing) {
  OpenStaircase(1, 4000, 512);
  std::vector<float> left(512), right(512, 0.25f);
  ASSERT_EQ(Pull(0, left), 0);
  EXPECT_EQ(Pull(1, right), 1);
  EXPECT_EQ(right, std::vector<float>(512, 0.25f));
}

TEST_F(FileAudioTest, Failures) {
  OpenStaircase(1, 4000, 512);
  std::vector<float> out(16);
  EXPECT_EQ(PART::PullFileAudio(nullptr, 0, 0, 16, s.window.get(), out.data(), false), E_POINTER);
  auto plain = MakePartWithChannel();
  EXPECT_EQ(PART::PullFileAudio(plain.get(), 0, 0, 16, s.window.get(), out.data(), false), E_NOTIMPL);
  EXPECT_EQ(PrepareFileAudio(plain.get(), s.window.get(), 16), E_NOTIMPL);
  plain->channels[0]->video = std::make_shared<FILEVIDEODATA>();
  EXPECT_EQ(PART::PullFileAudio(plain.get(), 0, 0, 16, s.window.get(), out.data(), false), E_NOTIMPL);
  s.file->pull.reset();
  EXPECT_EQ(Pull(0, out), kFileAudioNotPrepared);
}

TEST_F(FileAudioTest, SpeedWithinOneThousandthIsNormalPlay) {
  Open([](const std::wstring& p) { return WriteStaircaseWav(p, kRate, 2, 4000); }, 512, 1.0005f);
  EXPECT_FALSE(s.file->pull->speedBuffer);
  EXPECT_FALSE(s.file->pull->stretcher);
  std::vector<float> out(512);
  ASSERT_EQ(Pull(0, out), 0);
  for (uint64_t k = 0; k < 512; ++k) ASSERT_EQ(out[k], StaircaseValue(k, 0));
}

TEST_F(FileAudioTest, SpeedMakesAStretcherOfThatRatio) {
  Open([](const std::wstring& p) { return WriteConstantWav(p, kRate, 2, 4000, 0.5f); }, 512, 1.5f);
  const auto& st = *s.file->pull;
  ASSERT_TRUE(st.speedBuffer);
  ASSERT_TRUE(st.stretcher);
  EXPECT_EQ(st.stretchChannels, 2u);
  EXPECT_DOUBLE_EQ(st.stretcher->getTimeRatio(), 1.0 / 1.5f);
  EXPECT_DOUBLE_EQ(st.stretcher->getPitchScale(), 1.0);
}

// Pulls blocks of every channel until the file is used up; the stretcher's output is not sample
// exact, so the test looks at the length and the level of what came out.
TEST_F(FileAudioTest, SpeedChangesTheLengthAndKeepsTheLevel) {
  struct Case {
    float speed;
    std::vector<float> levels;  // one constant per channel
  } cases[] = {{1.5f, {0.5f, -0.25f}},
               {0.75f, {0.5f, -0.25f}},
               {2.0f, {0.3f}},
               {1.5f, {0.1f, 0.2f, 0.3f}}};  // three channels: portions of whole frames only
  const uint64_t frames = 96000, block = 512;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " x" << c.levels.size());
    const auto channels = static_cast<uint16_t>(c.levels.size());
    Open([&](const std::wstring& p) {
      return WriteFloatWav(p, kRate, channels, frames, [&](uint64_t, uint32_t ch) { return c.levels[ch]; });
    }, block, c.speed);
    uint64_t total = 0;
    std::vector<uint64_t> inBand(channels, 0), counted(channels, 0);
    int quiet = 0;
    for (int b = 0; b < 2000 && quiet < 8; ++b) {
      uint64_t got = 0;
      for (uint32_t ch = 0; ch < channels; ++ch) {
        std::vector<float> out(block, 0.0f);
        const int32_t r = Pull(ch, out);
        ASSERT_GE(r, 0);
        const uint64_t w = Written(r, block);
        if (ch == 0) got = w;
        EXPECT_EQ(w, got) << "channels stay in step";
        // Skip the stretcher's start-up: judge the level once a second of output has passed.
        if (total > kRate / 2)
          for (uint64_t k = 0; k < w; ++k, ++counted[ch])
            if (std::fabs(out[k] - c.levels[ch]) < 0.05f) ++inBand[ch];
      }
      total += got;
      quiet = got == 0 ? quiet + 1 : 0;
    }
    const double expected = frames / c.speed;
    EXPECT_NEAR(static_cast<double>(total), expected, expected * 0.05);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      ASSERT_GT(counted[ch], 0u);
      EXPECT_GT(static_cast<double>(inBand[ch]) / counted[ch], 0.95) << "channel " << ch;
    }
  }
}

TEST_F(FileAudioTest, IsContinuedByComparesPathsAndRanges) {
  ASSERT_HRESULT_SUCCEEDED(mf.started);
  struct Case {
    const char* label;
    const wchar_t* nextPath;
    uint64_t nextStart;  // samples
    bool expected;
  } cases[] = {{"eight samples on", L"C:\\a.wav", 6008, true},
               {"ten samples on", L"C:\\a.wav", 6010, true},
               {"eleven samples on", L"C:\\a.wav", 6011, false},
               {"eight samples back", L"C:\\a.wav", 5992, true},
               {"other file", L"C:\\b.wav", 6000, false},
               {"case differs", L"C:\\A.wav", 6000, false}};
  auto make = [](const wchar_t* path, uint64_t start, uint64_t length) {
    auto part = MakePartWithChannel();
    auto file = std::make_shared<FILEVIDEODATA>();
    file->sampleRate = static_cast<int32_t>(kRate);
    file->fil_name = path;
    file->br = BYTERANGE(static_cast<int64_t>(SamplesToHns(start, kRate)),
                         static_cast<int64_t>(SamplesToHns(length, kRate)));
    part->channels[0]->video = file;
    return part;
  };
  auto previous = make(L"C:\\a.wav", 1000, 5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PART::IsContinuedBy(previous.get(), make(c.nextPath, c.nextStart, 100).get()), c.expected);
  }
  EXPECT_FALSE(PART::IsContinuedBy(previous.get(), MakePartWithChannel().get()));
  EXPECT_FALSE(PART::IsContinuedBy(nullptr, previous.get()));
}

TEST(PopFrontSamples, MovesFromTheFront) {
  std::vector<float> queue{1, 2, 3, 4};
  float out[4] = {};
  EXPECT_FALSE(PopFrontSamples(queue, out, 0));
  EXPECT_TRUE(PopFrontSamples(queue, out, 3));
  EXPECT_EQ(out[2], 3.0f);
  EXPECT_EQ(queue, std::vector<float>{4});
  std::vector<float> empty;
  EXPECT_FALSE(PopFrontSamples(empty, out, 1));
  double samples[2] = {0.5, -1.0};
  ScaleSamples64(samples, 2, 0.5f);
  EXPECT_EQ(samples[0], 0.25);
  EXPECT_EQ(samples[1], -0.5);
}

}  // namespace
