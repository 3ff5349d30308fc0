// Recording the master output: the raw files' making and their conversion into the final file (see
// MasterRecording.h). The conversion reads one chunk of F frames (F = the project rate) from every
// raw file in turn, interleaves them into one media buffer and hands it to the sink writer; the
// first raw file that returns fewer bytes than asked shortens the chunk to the whole samples read
// and makes it the last.
#include "engine/MasterRecording.h"

#include <mfapi.h>
#include <mferror.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "dispatch/DoneDialog.h"
#include "engine/EngineState.h"
#include "media/FlacSinkWriter.h"
#include "media/WavSinkWriter.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "paths/Paths.h"
#include "shell/W.h"
#include "ui/ProgressTask.h"

namespace {

using Microsoft::WRL::ComPtr;

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}

MasterSinkWriterFactory& Factory() {
  static MasterSinkWriterFactory factory;
  return factory;
}

bool IsOpen(HANDLE file) { return file != INVALID_HANDLE_VALUE && file != nullptr; }

// Opens a raw file with the access and sharing of the recording; null when it cannot (FMAP's
// convention for "not open").
HANDLE OpenRawFile(const std::wstring& path, DWORD disposition) {
  if (path.empty()) {
    return nullptr;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// The output type of the final file: C channels at `rate`; WAV 16-bit PCM for 1 or 2 channels,
// else 32-bit float; FLAC 16 bits.
HRESULT MakeOutputType(const std::wstring& extension, UINT32 channels, UINT32 rate,
                       ComPtr<IMFMediaType>& type) {
  HRESULT hr = MFCreateMediaType(&type);
  if (FAILED(hr)) {
    return hr;
  }
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  if (extension == L"flac") {
    type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_FLAC);
    return type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  }
  const UINT32 bytes = channels <= 2 ? 2 : 4;
  type->SetGUID(MF_MT_SUBTYPE, channels <= 2 ? MFAudioFormat_PCM : MFAudioFormat_Float);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bytes * 8);
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * channels * bytes);
  return type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, channels * bytes);
}

// The input type: float samples of the engine's width, C channels at `rate`.
HRESULT MakeInputType(UINT32 channels, UINT32 rate, UINT32 sampleBytes,
                      ComPtr<IMFMediaType>& type) {
  HRESULT hr = MFCreateMediaType(&type);
  if (FAILED(hr)) {
    return hr;
  }
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, sampleBytes * 8);
  type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, channels * sampleBytes);
  return type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * channels * sampleBytes);
}

// Closes every raw file, sums their sizes and reopens them for reading. Returns the channels in
// output order (a file that cannot be reopened keeps a null handle: a silent channel).
std::vector<FMAP*> ReopenRawFiles(const std::map<int32_t, std::shared_ptr<FMAP>>& files,
                                  uint64_t& totalBytes) {
  std::vector<FMAP*> channels;
  totalBytes = 0;
  for (const auto& entry : files) {
    FMAP* raw = entry.second.get();
    if (raw == nullptr) {
      continue;
    }
    if (IsOpen(raw->file)) {
      CloseHandle(raw->file);
    }
    raw->file = nullptr;
    const int64_t size = GetFileSizeByName(raw->path.c_str());
    if (size > 0) {
      totalBytes += static_cast<uint64_t>(size);
    }
    raw->file = OpenRawFile(raw->path, OPEN_EXISTING);
    if (IsOpen(raw->file)) {
      raw->size = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    channels.push_back(raw);
  }
  return channels;
}

// Writes the chunks (step by step as the header comment says) until the last one, a failed write
// or a cancel of the dialog.
void WriteChunks(IMFSinkWriter* writer, DWORD stream, const std::vector<FMAP*>& channels,
                 uint32_t projectRate, uint32_t sampleBytes, uint64_t totalBytes,
                 ProgressTask& progress) {
  const uint32_t chunkFrames = projectRate;
  const size_t channelCount = channels.size();
  std::vector<uint8_t> scratch(size_t{chunkFrames} * sampleBytes);
  uint64_t readBytes = 0;
  uint64_t written = 0;
  while (!progress.Cancelled()) {
    ComPtr<IMFMediaBuffer> buffer;
    const DWORD capacity = static_cast<DWORD>(size_t{chunkFrames} * channelCount * sampleBytes);
    BYTE* data = nullptr;
    if (FAILED(MFCreateMemoryBuffer(capacity, &buffer)) ||
        FAILED(buffer->Lock(&data, nullptr, nullptr))) {
      return;
    }
    uint32_t frames = chunkFrames;
    bool last = false;
    for (size_t j = 0; j < channelCount; ++j) {
      HANDLE file = channels[j]->file;
      if (!IsOpen(file)) {
        continue;
      }
      const DWORD want = frames * sampleBytes;
      DWORD got = 0;
      if (!ReadFile(file, scratch.data(), want, &got, nullptr)) {
        got = 0;
      }
      readBytes += got;
      progress.SetProgress(totalBytes ? std::min<uint64_t>(100, readBytes * 100 / totalBytes) : 100,
                           100);
      if (got < want) {
        last = true;
        frames = got / sampleBytes;
      }
      for (uint32_t k = 0; k < frames; ++k) {
        std::memcpy(data + (size_t{k} * channelCount + j) * sampleBytes,
                    scratch.data() + size_t{k} * sampleBytes, sampleBytes);
      }
    }
    bool anyReadable = false;
    for (size_t j = 0; j < channelCount; ++j) {
      if (IsOpen(channels[j]->file)) {
        anyReadable = true;
        continue;
      }
      for (uint32_t k = 0; k < frames; ++k) {
        std::memset(data + (size_t{k} * channelCount + j) * sampleBytes, 0, sampleBytes);
      }
    }
    if (!anyReadable) {
      last = true;
      frames = 0;
    }
    buffer->Unlock();
    HRESULT hr = S_OK;
    if (frames > 0) {
      ComPtr<IMFSample> sample;
      hr = buffer->SetCurrentLength(static_cast<DWORD>(size_t{frames} * channelCount * sampleBytes));
      if (SUCCEEDED(hr)) {
        hr = MFCreateSample(&sample);
      }
      if (SUCCEEDED(hr)) {
        hr = sample->AddBuffer(buffer.Get());
      }
      if (SUCCEEDED(hr)) {
        sample->SetSampleDuration(static_cast<LONGLONG>(SamplesToHns(frames, projectRate)));
        sample->SetSampleTime(static_cast<LONGLONG>(SamplesToHns(written, projectRate)));
        hr = writer->WriteSample(stream, sample.Get());
      }
    }
    if (FAILED(hr) || last) {
      return;
    }
    written += chunkFrames;
  }
}

// Converts the raw files into `target` (steps 3 to 8 of the header comment's order): nothing for
// another extension or no channel; a failing writer call ends it quietly.
void ConvertRawFiles(W& app, const std::map<int32_t, std::shared_ptr<FMAP>>& files,
                     const std::wstring& target) {
  uint64_t totalBytes = 0;
  const std::vector<FMAP*> channels = ReopenRawFiles(files, totalBytes);
  const std::wstring extension = GetFileExtension(target.c_str());
  if ((extension != L"wav" && extension != L"flac") || channels.empty()) {
    return;
  }
  const UINT32 count = static_cast<UINT32>(channels.size());
  const uint32_t deviceRate = GetAudioDeviceSampleRate(app.audioDevice);
  const std::shared_ptr<AE> scene = app.GetCurrentAE();
  const uint32_t projectRate = scene ? scene->GetSampleRate() : deviceRate;
  const uint32_t sampleBytes = app.sampleFormat == 1 ? 8 : 4;
  if (projectRate == 0) {
    return;
  }

  ComPtr<IMFSinkWriter> writer;
  if (FAILED(CreateMasterSinkWriter(target, extension, &writer)) || !writer) {
    return;
  }
  ComPtr<IMFMediaType> output;
  ComPtr<IMFMediaType> input;
  DWORD stream = 0;
  if (FAILED(MakeOutputType(extension, count, deviceRate, output)) ||
      FAILED(writer->AddStream(output.Get(), &stream)) ||
      FAILED(MakeInputType(count, deviceRate, sampleBytes, input)) ||
      FAILED(writer->SetInputMediaType(stream, input.Get(), nullptr))) {
    return;
  }
  const bool began = SUCCEEDED(writer->BeginWriting());

  ProgressTask progress;
  progress.Start(app.hMainWindow, nullptr, L"Saving file...", L"Please wait", L"Saving file...",
                 true, false, false);
  if (began) {
    WriteChunks(writer.Get(), stream, channels, projectRate, sampleBytes, totalBytes, progress);
    writer->Finalize();
  }
  progress.Close();
}

}  // namespace

void CountOutputLinks(const std::vector<LINK>& links, std::vector<int32_t>& counts, size_t& used) {
  std::fill(counts.begin(), counts.end(), 0);
  for (const LINK& link : links) {
    const LINKDEVICE* device = link.to.device.get();
    const LINKPORT* port = link.to.port.get();
    if (device == nullptr || port == nullptr || device->kind != kLinkDeviceAudio) {
      continue;
    }
    if (port->index >= counts.size()) {
      counts.resize(static_cast<size_t>(port->index) + 1, 0);
    }
    ++counts[static_cast<size_t>(port->index)];
  }
  used = static_cast<size_t>(std::count_if(counts.begin(), counts.end(), [](int32_t c) { return c > 0; }));
}

HRESULT CreateMasterSinkWriter(const std::wstring& path, const std::wstring& extension,
                               IMFSinkWriter** writer) {
  MasterSinkWriterFactory factory;
  {
    std::lock_guard lock(FactoryLock());
    factory = Factory();
  }
  if (factory) {
    return factory(path, extension, writer);
  }
  if (extension == L"wav") {
    return CreateWavSinkWriterFromURL(path.c_str(), writer);
  }
  if (extension == L"flac") {
    return CreateFlacSinkWriterFromURL(path.c_str(), writer);
  }
  if (writer != nullptr) {
    *writer = nullptr;
  }
  return MF_E_INVALIDMEDIATYPE;
}

MasterSinkWriterFactory SetMasterSinkWriterFactory(MasterSinkWriterFactory factory) {
  std::lock_guard lock(FactoryLock());
  std::swap(Factory(), factory);
  return factory;
}

void W::StartMasterRecording() {
  AudioEngineState& state = EnsureEngineState(*this);
  if (!state.masterRecording) {
    return;
  }
  std::vector<int32_t> counts;
  size_t used = 0;
  if (const std::shared_ptr<AE> scene = GetCurrentAE(); scene && scene->links) {
    scene->ReadLinks([&](const std::vector<LINK>& links) { CountOutputLinks(links, counts, used); });
  }
  std::vector<std::pair<int32_t, std::shared_ptr<FMAP>>> made;
  const size_t outputs = std::min<size_t>(audioDevice.outputChannels, counts.size());
  for (size_t i = 0; i < outputs; ++i) {
    if (counts[i] <= 0) {
      continue;
    }
    auto raw = std::make_shared<FMAP>();
    raw->path = GetTempFilePath(L"tmp", nullptr, nullptr);
    raw->file = OpenRawFile(raw->path, CREATE_ALWAYS);
    made.emplace_back(static_cast<int32_t>(i), std::move(raw));
  }
  // The output stage reads the map inside a device buffer, under the engine mutex.
  std::lock_guard lock(EngineMutex());
  for (auto& [index, raw] : made) {
    state.masterFiles[index] = std::move(raw);
  }
}

void W::FinishMasterRecording() {
  AudioEngineState* state = GetEngineState(*this);
  if (state == nullptr) {
    return;
  }
  const bool recording = state->masterRecording.exchange(false);
  std::map<int32_t, std::shared_ptr<FMAP>> files;
  {
    // Once the mutex is had, no device buffer that saw the flag set is still appending.
    std::lock_guard lock(EngineMutex());
    files.swap(state->masterFiles);
  }
  std::wstring target;
  target.swap(state->masterRecordingPath);
  if (!recording) {
    return;
  }
  ConvertRawFiles(*this, files, target);
  ShowDoneDialog(*this, target, L"Rendering completed.", L"We 're done!");
}
