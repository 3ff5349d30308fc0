// Recording the master output: the output link counts, the raw files made at the start, and the
// final file made from them at the stop, read back as a caller would (WAV by its RIFF chunks, FLAC
// through libFLAC's decoder): formats, exact samples, one-second chunks, the failure cases.
#include "engine/MasterRecording.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dispatch/DoneDialog.h"
#include "dispatch/FileWrite.h"
#include "engine/EngineState.h"
#include "files/Files.h"
#include "media/MediaTestSupport.h"
#include "media/WavSinkWriter.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/SceneTestSupport.h"
#include "paths/Paths.h"
#include "shell/W.h"

namespace {

using Microsoft::WRL::ComPtr;

// The test signal of output e at frame k: multiples of 5/8192 (exact in float), some beyond ±1.
double Signal(uint32_t e, uint64_t k) {
  return static_cast<double>(static_cast<int64_t>((k * 37 + e * 101) % 4096) - 2048) * (1.25 / 2048.0);
}

std::wstring TargetPath(const wchar_t* extension) {
  static std::atomic<uint32_t> counter{0};
  return MediaTestPath(L"orbelle-master-", L"-" + std::to_wstring(++counter) + extension);
}

// Records the completion dialogs instead of showing them.
struct DoneDialogRecord {
  struct Call {
    std::wstring path, content, title;
  };
  std::vector<Call> calls;
  DoneDialogRecord() {
    previous = SetDoneDialogHook([this](W&, const std::wstring& path, const std::wstring& content,
                                        const std::wstring& title) {
      calls.push_back({path, content, title});
    });
  }
  ~DoneDialogRecord() { SetDoneDialogHook(previous); }
  DoneDialogHook previous;
};

// A window with a scene whose links end at the given device outputs, and an engine of the given
// width; the raw files are filled as the output stage would, one device buffer after another.
struct MasterFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> app = RegisterWindowWith(scene);
  AudioEngineState* state = nullptr;
  std::shared_ptr<LINKDEVICE> device = MakeLinkDevice();
  DoneDialogRecord done;

  MasterFixture(uint32_t outputs, bool wide) {
    app->asioDriver.bufferSize = 256;
    app->audioDevice.outputChannels = outputs;
    app->audioDevice.sampleRate = 48000;
    app->sampleFormat = wide ? 1 : 0;
    state = &EnsureEngineState(*app);
    device->kind = kLinkDeviceAudio;
  }
  // Links from nowhere in particular to output port `index` of the audio device.
  void LinkOutputs(const std::vector<uint64_t>& indexes) {
    scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
      for (uint64_t index : indexes) {
        LINK link;
        link.to.device = device;
        link.to.port = MakeLinkPort();
        link.to.port->index = index;
        links.push_back(link);
      }
    });
  }
  void Start(const std::wstring& target) {
    state->masterRecordingPath = target;
    state->masterRecording = true;
    app->StartMasterRecording();
  }
  // Appends `frames` frames of Signal(e, ...) to every raw file in blocks of the buffer size.
  void Play(uint64_t frames) {
    const bool wide = app->sampleFormat == 1;
    for (auto& [e, raw] : state->masterFiles) {
      if (raw->file == nullptr) continue;
      std::vector<uint8_t> block;
      for (uint64_t k = 0; k < frames; ++k) {
        const double v = Signal(static_cast<uint32_t>(e), k);
        if (wide) {
          AppendBytes(block, v);
        } else {
          AppendBytes(block, static_cast<float>(v));
        }
        if (k % 256 == 255 || k + 1 == frames) {
          ASSERT_EQ(WriteFileFully(raw->file, block.data(), block.size()), block.size());
          block.clear();
        }
      }
    }
  }
  // Output e of the raw file cannot be read at the stop (closed and deleted).
  void LoseRawFile(int32_t e) {
    FMAP& raw = *state->masterFiles.at(e);
    CloseHandle(raw.file);
    raw.file = nullptr;
    DeleteFileW(raw.path.c_str());
  }
};

TEST(MasterRecording, CountOutputLinksCountsLinksToAudioDevicePorts) {
  auto audio = MakeLinkDevice();
  audio->kind = kLinkDeviceAudio;
  auto bus = MakeLinkDevice();
  bus->kind = kLinkDeviceAux;
  auto to = [](std::shared_ptr<LINKDEVICE> device, int64_t index) {
    LINK link;
    link.to.device = std::move(device);
    if (index >= 0) {
      link.to.port = MakeLinkPort();
      link.to.port->index = static_cast<uint64_t>(index);
    }
    return link;
  };
  struct Case {
    const char* label;
    std::vector<LINK> links;
    std::vector<int32_t> before;
    std::vector<int32_t> counts;
    size_t used;
  };
  const Case cases[] = {
      {"none", {}, {}, {}, 0},
      {"ports 0, 1, 1, 3", {to(audio, 0), to(audio, 1), to(audio, 1), to(audio, 3)}, {}, {1, 2, 0, 1}, 3},
      {"bus ports, portless ends and a track end do not count",
       {to(bus, 0), to(audio, -1), LINK{}, to(audio, 1)}, {}, {0, 1}, 1},
      {"earlier counts are cleared, the size kept", {to(audio, 0)}, {5, 5, 5}, {1, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<int32_t> counts = c.before;
    size_t used = 99;
    CountOutputLinks(c.links, counts, used);
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(used, c.used);
  }
}

TEST(MasterRecording, StartMakesOneRawFilePerLinkedOutputOfTheDevice) {
  MasterFixture f(4, false);
  f.LinkOutputs({1, 3, 3, 7});  // output 7 is beyond the device's 4
  auto earlier = std::make_shared<FMAP>();
  f.state->masterFiles[1] = earlier;

  f.app->StartMasterRecording();
  EXPECT_EQ(f.state->masterFiles.size(), 1u) << "flag clear: nothing made";
  EXPECT_EQ(f.state->masterFiles.at(1), earlier);

  f.Start(TargetPath(L".wav"));
  ASSERT_EQ(f.state->masterFiles.size(), 2u);
  EXPECT_NE(f.state->masterFiles.at(1), earlier) << "replaced";
  for (int32_t e : {1, 3}) {
    const FMAP& raw = *f.state->masterFiles.at(e);
    EXPECT_NE(raw.file, nullptr);
    EXPECT_NE(raw.file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSizeByName(raw.path.c_str()), 0);
    EXPECT_EQ(GetFileNamePart(raw.path.c_str()).rfind(L"tmp", 0), 0u);
  }
  f.state->masterRecording = false;
  f.app->FinishMasterRecording();
}

TEST(MasterRecording, FinalFileHasTheFormatOfItsExtensionAndChannelCount) {
  struct Case {
    const char* label;
    uint32_t outputs;
    bool wide;
    const wchar_t* extension;
    uint16_t wavFormat;  // 0: FLAC
    uint16_t bits;
  };
  const Case cases[] = {
      {"two outputs to WAV: 16-bit PCM", 2, false, L".wav", 1, 16},
      {"one output to WAV: 16-bit PCM", 1, false, L".WAV", 1, 16},
      {"two outputs to FLAC: 16 bits", 2, false, L".flac", 0, 16},
      {"six outputs to WAV: 32-bit float", 6, false, L".wav", 3, 32},
      {"64-bit engine, two outputs to WAV", 2, true, L".wav", 1, 16},
      {"64-bit engine, two outputs to FLAC", 2, true, L".flac", 0, 16},
      {"64-bit engine, six outputs to WAV", 6, true, L".wav", 3, 32},
  };
  const uint64_t frames = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MasterFixture f(c.outputs + 2, c.wide);
    std::vector<uint64_t> outputs;
    // Outputs 1..n of a device with two more; the map's order is the channel order of the file.
    for (uint32_t e = 0; e < c.outputs; ++e) outputs.push_back(e + 1);
    f.LinkOutputs(outputs);
    const std::wstring target = TargetPath(c.extension);
    f.Start(target);
    ASSERT_EQ(f.state->masterFiles.size(), c.outputs);
    f.Play(frames);
    f.app->FinishMasterRecording();

    EXPECT_FALSE(f.state->masterRecording);
    EXPECT_TRUE(f.state->masterRecordingPath.empty());
    EXPECT_TRUE(f.state->masterFiles.empty());
    ASSERT_EQ(f.done.calls.size(), 1u);
    EXPECT_EQ(f.done.calls[0].path, target);
    EXPECT_EQ(f.done.calls[0].content, L"Rendering completed.");
    EXPECT_EQ(f.done.calls[0].title, L"We 're done!");

    if (c.wavFormat == 0) {
      const FlacFile flac = ReadFlac(target);
      EXPECT_TRUE(flac.ok);
      EXPECT_EQ(flac.channels, c.outputs);
      EXPECT_EQ(flac.bits, 16u);
      EXPECT_EQ(flac.rate, 48000u);
      std::vector<int32_t> expected;
      for (uint64_t k = 0; k < frames; ++k)
        for (uint64_t e : outputs) expected.push_back(Expected16(Signal(static_cast<uint32_t>(e), k)));
      EXPECT_EQ(flac.samples, expected);
    } else {
      const WavFile wav = ReadWav(target);
      ASSERT_TRUE(wav.ok);
      EXPECT_EQ(wav.format, c.wavFormat);
      EXPECT_EQ(wav.channels, c.outputs);
      EXPECT_EQ(wav.rate, 48000u);
      EXPECT_EQ(wav.bits, c.bits);
      std::vector<uint8_t> expected;
      for (uint64_t k = 0; k < frames; ++k) {
        for (uint64_t e : outputs) {
          AppendWavSample(expected, Signal(static_cast<uint32_t>(e), k), c.bits);
        }
      }
      EXPECT_EQ(wav.data, expected);
    }
    DeleteFileW(target.c_str());
  }
}

// A writer that records what the recording hands it and passes it on to the WAV writer.
class SpyWriter final : public FakeSinkWriter {
 public:
  struct Written {
    DWORD bytes;
    LONGLONG time, duration;
  };
  explicit SpyWriter(ComPtr<IMFSinkWriter> inner) : inner_(std::move(inner)) {}
  HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType* t, DWORD* i) override { return inner_->AddStream(t, i); }
  HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD i, IMFMediaType* t, IMFAttributes* a) override {
    return inner_->SetInputMediaType(i, t, a);
  }
  HRESULT STDMETHODCALLTYPE BeginWriting() override { return inner_->BeginWriting(); }
  HRESULT STDMETHODCALLTYPE WriteSample(DWORD i, IMFSample* sample) override {
    Written w{};
    sample->GetTotalLength(&w.bytes);
    sample->GetSampleTime(&w.time);
    sample->GetSampleDuration(&w.duration);
    written.push_back(w);
    if (onWrite) onWrite();
    return inner_->WriteSample(i, sample);
  }
  HRESULT STDMETHODCALLTYPE Flush(DWORD i) override { return inner_->Flush(i); }
  HRESULT STDMETHODCALLTYPE Finalize() override {
    ++finalized;
    return inner_->Finalize();
  }

  std::vector<Written> written;
  int finalized = 0;
  // Runs before each sample is passed on.
  std::function<void()> onWrite;

 private:
  ComPtr<IMFSinkWriter> inner_;
};

// Installs a factory that wraps the WAV writer in a SpyWriter, for the fixture's lifetime.
struct SpyFactory {
  ComPtr<SpyWriter> spy;
  MasterSinkWriterFactory previous;
  SpyFactory() {
    previous = SetMasterSinkWriterFactory(
        [this](const std::wstring& path, const std::wstring&, IMFSinkWriter** writer) {
          ComPtr<IMFSinkWriter> inner;
          const HRESULT hr = CreateWavSinkWriterFromURL(path.c_str(), &inner);
          if (FAILED(hr)) return hr;
          spy.Attach(new SpyWriter(inner));
          *writer = spy.Get();
          (*writer)->AddRef();
          return S_OK;
        });
  }
  ~SpyFactory() { SetMasterSinkWriterFactory(previous); }
};

TEST(MasterRecording, WritesOneSecondChunksAndAShortLastOne) {
  struct Case {
    const char* label;
    bool wide;
    uint64_t frames;
    std::vector<DWORD> chunkFrames;
  };
  const Case cases[] = {
      {"2.5 s at 48000", false, 120000, {48000, 48000, 24000}},
      {"2.5 s at 48000, 64-bit engine", true, 120000, {48000, 48000, 24000}},
      {"exactly 1 s: nothing after the full chunk", false, 48000, {48000}},
      {"nothing played: no chunk", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MasterFixture f(2, c.wide);
    SpyFactory factory;
    f.LinkOutputs({0, 1});
    const std::wstring target = TargetPath(L".wav");
    f.Start(target);
    f.Play(c.frames);
    f.app->FinishMasterRecording();
    ASSERT_TRUE(factory.spy);
    EXPECT_EQ(factory.spy->finalized, 1);
    std::vector<DWORD> chunkFrames;
    for (size_t i = 0; i < factory.spy->written.size(); ++i) {
      const auto& w = factory.spy->written[i];
      const DWORD frames = w.bytes / (2 * (c.wide ? 8 : 4));
      chunkFrames.push_back(frames);
      EXPECT_EQ(w.time, static_cast<LONGLONG>(i) * 10000000);
      EXPECT_EQ(w.duration, static_cast<LONGLONG>(frames) * 10000000 / 48000);
    }
    EXPECT_EQ(chunkFrames, c.chunkFrames);
    const WavFile wav = ReadWav(target);
    EXPECT_TRUE(wav.ok);
    EXPECT_EQ(wav.data.size(), c.frames * 2 * 2);
    DeleteFileW(target.c_str());
  }
}

TEST(MasterRecording, FailuresStillEndInTheCompletionDialog) {
  struct Case {
    const char* label;
    const wchar_t* extension;
    bool writerFails;
    bool fileExpected;
  };
  const Case cases[] = {
      {"another extension writes nothing", L".mp3", false, false},
      {"no extension writes nothing", L"", false, false},
      {"a writer that cannot be made", L".wav", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MasterFixture f(2, false);
    MasterSinkWriterFactory previous;
    if (c.writerFails) {
      previous = SetMasterSinkWriterFactory(
          [](const std::wstring&, const std::wstring&, IMFSinkWriter** writer) {
            *writer = nullptr;
            return E_ACCESSDENIED;
          });
    }
    f.LinkOutputs({0, 1});
    const std::wstring target = TargetPath(c.extension);
    f.Start(target);
    f.Play(500);
    f.app->FinishMasterRecording();
    if (c.writerFails) SetMasterSinkWriterFactory(previous);
    EXPECT_EQ(FileExists(target.c_str()), c.fileExpected);
    ASSERT_EQ(f.done.calls.size(), 1u);
    EXPECT_EQ(f.done.calls[0].path, target);
    EXPECT_FALSE(f.state->masterRecording);
    EXPECT_TRUE(f.state->masterFiles.empty());
    EXPECT_TRUE(f.state->masterRecordingPath.empty());
  }
}

TEST(MasterRecording, ARawFileThatCannotBeReopenedIsASilentChannel) {
  struct Case {
    const char* label;
    std::vector<int32_t> lost;
    uint64_t framesExpected;
  };
  const Case cases[] = {
      {"second of two lost", {1}, 1500},
      {"first of two lost", {0}, 1500},
      {"both lost: an empty file", {0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MasterFixture f(2, false);
    f.LinkOutputs({0, 1});
    const std::wstring target = TargetPath(L".wav");
    f.Start(target);
    f.Play(1500);
    for (int32_t e : c.lost) f.LoseRawFile(e);
    f.app->FinishMasterRecording();
    const WavFile wav = ReadWav(target);
    DeleteFileW(target.c_str());
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.channels, 2u);
    ASSERT_EQ(wav.data.size(), c.framesExpected * 4);
    for (uint64_t k = 0; k < c.framesExpected; ++k) {
      for (int32_t e : {0, 1}) {
        const bool lost = std::find(c.lost.begin(), c.lost.end(), e) != c.lost.end();
        int16_t s = 0;
        std::memcpy(&s, wav.data.data() + (k * 2 + static_cast<uint64_t>(e)) * 2, 2);
        ASSERT_EQ(s, lost ? 0 : Expected16(Signal(static_cast<uint32_t>(e), k))) << "frame " << k;
      }
    }
  }
}

// The visible window captioned "Saving file..." that this process shows; null when none.
HWND ProgressDialogOfThisProcess() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t text[64] = {};
        GetWindowTextW(window, text, 64);
        if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
            std::wstring(text) == L"Saving file...") {
          *reinterpret_cast<HWND*>(param) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(MasterRecording, CancelEndsTheFileAfterTheChunkInProgress) {
  MasterFixture f(2, false);
  SpyFactory factory;
  f.LinkOutputs({0, 1});
  const std::wstring target = TargetPath(L".wav");
  f.Start(target);
  f.Play(120000);
  bool pressed = false;
  SetMasterSinkWriterFactory([&, inner = SetMasterSinkWriterFactory({})](
                                 const std::wstring& path, const std::wstring& extension,
                                 IMFSinkWriter** writer) {
    const HRESULT hr = inner(path, extension, writer);
    factory.spy->onWrite = [&] {
      // The progress dialog's Cancel, pressed while the first chunk is written (this process's
      // dialog: tests run side by side).
      HWND dialog = ProgressDialogOfThisProcess();
      if (dialog && !pressed) {
        SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
        pressed = true;
      }
    };
    return hr;
  });
  f.app->FinishMasterRecording();
  EXPECT_TRUE(pressed);
  ASSERT_TRUE(factory.spy);
  EXPECT_EQ(factory.spy->written.size(), 1u);
  EXPECT_EQ(factory.spy->finalized, 1);
  const WavFile wav = ReadWav(target);
  DeleteFileW(target.c_str());
  EXPECT_TRUE(wav.ok);
  EXPECT_EQ(wav.data.size(), 48000u * 2 * 2) << "finalized after the first chunk";
  EXPECT_EQ(f.done.calls.size(), 1u);
}

TEST(MasterRecording, StopWithoutARecordingShowsNothing) {
  MasterFixture f(2, false);
  f.LinkOutputs({0});
  const std::wstring target = TargetPath(L".wav");
  f.state->masterRecordingPath = target;
  f.state->masterFiles[0] = std::make_shared<FMAP>();
  f.app->FinishMasterRecording();
  EXPECT_TRUE(f.done.calls.empty());
  EXPECT_FALSE(FileExists(target.c_str()));
  EXPECT_TRUE(f.state->masterFiles.empty());
  EXPECT_TRUE(f.state->masterRecordingPath.empty());
}

}  // namespace
