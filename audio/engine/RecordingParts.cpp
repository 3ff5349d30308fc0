// Recording parts and recording files (see RecordingParts.h).
#include "engine/RecordingParts.h"

// Before the Media Foundation headers: its colour type must be the one the paths library was
// built with (the Direct3D 9 headers declare a differently named one).
#include "paths/Paths.h"

#include <mfapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "engine/AsioHost.h"
#include "engine/EngineState.h"
#include "engine/RecordWriter.h"
#include "localization/LocalizedStrings.h"
#include "media/FlacSinkWriter.h"
#include "media/WavSinkWriter.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "model/UndoActions.h"
#include "model/VIDEODATA.h"
#include "paths/MediaReferences.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/TextFormat.h"
#include "ui/AppMessageBox.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kRecordText = 1808;  // "Record"
constexpr int kPartText = 683;     // "Part"
constexpr size_t kPeakRoom = 100000;
constexpr int kFileNameAttempts = 100;

// Holds an SRW lock exclusively for a scope.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  SRWLOCK& lock_;
};

bool IsDeviceChannel(const LINKENDPOINT& end) noexcept {
  return end.device && end.device->kind == kLinkDeviceAudio && end.port;
}

bool OnMainThread() noexcept { return GetCurrentThreadId() == GetMainThreadId(); }

// The extension of the file a track of `format` records.
const wchar_t* RecordingExtension(const GUID& format) noexcept {
  switch (RecordingRoadOf(format)) {
    case RecordingRoad::Wav:
    case RecordingRoad::WavInstead:
      return L"wav";
    case RecordingRoad::Flac:
      return L"flac";
    case RecordingRoad::RawFiles:
      break;
  }
  return L"obr";
}

// Makes `folder` with every missing parent; true when it exists afterwards.
bool MakeFolderTree(const std::wstring& folder) {
  for (size_t at = folder.find_first_of(L"\\/", 3); at != std::wstring::npos;
       at = folder.find_first_of(L"\\/", at + 1)) {
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(folder.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The number of links from a device channel to `track`.
uint64_t CountDeviceInputLinks(AE& scene, const TRACK* track) {
  uint64_t count = 0;
  scene.ReadLinks([&](const std::vector<LINK>& links) {
    for (const LINK& link : links) {
      if (link.to.track.get() == track && IsDeviceChannel(link.from)) {
        ++count;
      }
    }
  });
  return count;
}

// An audio media type: subtype, channels, rate, bits and (when `bytesPerSecond` is 0) the block
// alignment and byte rate of the uncompressed form.
ComPtr<IMFMediaType> AudioType(const GUID& subtype, uint32_t channels, uint32_t rate, uint32_t bits,
                               uint32_t bytesPerSecond) {
  ComPtr<IMFMediaType> type;
  if (FAILED(MFCreateMediaType(&type))) {
    return nullptr;
  }
  const uint32_t blockAlign = channels * bits / 8;
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, subtype);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bits);
  type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, blockAlign);
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytesPerSecond ? bytesPerSecond : blockAlign * rate);
  return type;
}

// Opens the sink writer of `state.file` for `channels` channels of the engine's `bits`-bit float
// samples; `state.sinkWriter` stays empty when any step fails.
void OpenSinkWriter(TrackRecording& state, RecordingRoad road, uint32_t channels, uint32_t rate, uint32_t bits) {
  ComPtr<IMFSinkWriter> writer;
  const bool flac = road == RecordingRoad::Flac;
  const HRESULT made = flac ? CreateFlacSinkWriterFromURL(state.file.c_str(), &writer)
                            : CreateWavSinkWriterFromURL(state.file.c_str(), &writer);
  if (FAILED(made) || !writer) {
    return;
  }
  // The file's form: FLAC 16 bits; WAV float at the engine's width (our WAV writer writes float or
  // 16-bit PCM only).
  const ComPtr<IMFMediaType> output = flac ? AudioType(MFAudioFormat_FLAC, channels, rate, 16, 40000)
                                           : AudioType(MFAudioFormat_Float, channels, rate, bits, 0);
  const ComPtr<IMFMediaType> input = AudioType(MFAudioFormat_Float, channels, rate, bits, 0);
  DWORD stream = 0;
  if (!output || !input || FAILED(writer->AddStream(output.Get(), &stream)) ||
      FAILED(writer->SetInputMediaType(stream, input.Get(), nullptr)) || FAILED(writer->BeginWriting())) {
    return;
  }
  state.sinkWriter = std::move(writer);
  state.streamIndex = stream;
  state.bits = static_cast<int32_t>(bits);
}

// Closes the raw channel files of `state`'s take and attaches them to `part`'s channels. 1 when the
// last channel's file holds nothing (or could not be made), else 0.
int FinishRawChannels(W& app, PART& part, TrackRecording& state) {
  const uint32_t sampleBytes = app.sampleFormat == 1 ? 8 : 4;
  int result = 1;
  if (!state.take) {
    return result;
  }
  std::vector<RECORDINGTAKE::Channel>& files = state.take->channels;
  for (size_t c = 0; c < files.size(); ++c) {
    LARGE_INTEGER size{};
    const bool written = files[c].file != INVALID_HANDLE_VALUE && GetFileSizeEx(files[c].file, &size) &&
                         size.QuadPart > 0;
    if (files[c].file != INVALID_HANDLE_VALUE) {
      CloseHandle(files[c].file);
      files[c].file = INVALID_HANDLE_VALUE;
    }
    {
      ExclusiveLock peaks(app.peakListLock);
      files[c].peaks.clear();
    }
    if (c < part.channels.size() && part.channels[c] && part.channels[c]->audio) {
      part.channels[c]->audio->path = files[c].path;
      part.channels[c]->audio->ss = sampleBytes;
    }
    result = written ? 0 : 1;
  }
  return result;
}

// The part of a recorded file: one payload record holding the file (its audio used) at the
// scene's rate, on no track yet.
std::shared_ptr<PART> MakeRecordedFilePart(const std::wstring& path, uint32_t rate) {
  auto part = std::make_shared<PART>();
  part->channels.push_back(std::make_shared<CHANNEL>(part));
  auto file = std::make_shared<FILEVIDEODATA>();
  file->voa = 1;
  file->sampleRate = static_cast<int32_t>(rate);
  file->fil_name = path;
  part->channels[0]->video = file;
  return part;
}

std::shared_ptr<UNDOACTION> DeletePartAction(const std::shared_ptr<TRACK>& track, const std::shared_ptr<PART>& part) {
  std::shared_ptr<DELETEPARTACTION> action;
  MakeDeletePartAction(action, GetLocalizedString(kPartText));
  if (action) {
    action->track = track;
    action->part = part;
  }
  return action;
}

}  // namespace

RecordingRoad RecordingRoadOf(const GUID& format) noexcept {
  if (IsEqualGUID(format, AudioSubtypeOfTag(0x0001))) return RecordingRoad::Wav;
  if (IsEqualGUID(format, AudioSubtypeOfTag(0xF1AC))) return RecordingRoad::Flac;
  for (const uint32_t tag : {0x0055u, 0x0162u, 0x1610u, 0x704Fu}) {
    if (IsEqualGUID(format, AudioSubtypeOfTag(tag))) return RecordingRoad::WavInstead;
  }
  return RecordingRoad::RawFiles;
}

void SpreadTrackLinks::operator()(std::vector<LINK>& links) const {
  std::vector<LINK> inputs;
  std::vector<LINK> outputs;
  for (size_t i = links.size(); i-- > 0;) {
    const LINK& link = links[i];
    if (link.to.track == track && track && IsDeviceChannel(link.from)) {
      inputs.insert(inputs.begin(), link);
    } else if (link.from.track == track && track && IsDeviceChannel(link.to)) {
      outputs.insert(outputs.begin(), link);
    } else {
      continue;
    }
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (size_t k = 0; k < inputs.size(); ++k) {
    inputs[k].to.ci = k;
    links.push_back(inputs[k]);
  }
  for (uint64_t c = 0; c < channels; ++c) {
    for (LINK link : outputs) {
      link.from.ci = c;
      if (c != 0) {
        CoCreateGuid(&link.g);
      }
      links.push_back(link);
    }
  }
}

void OnRecordingChannels(W& window, const std::shared_ptr<TRACK>& track, uint64_t oldCount, uint64_t newCount) {
  if (!track || oldCount != 1 || newCount <= 1) {
    return;
  }
  const std::shared_ptr<AE> scene = track->GetProject();
  if (!scene) {
    return;
  }
  scene->ModifyLinks(SpreadTrackLinks{track, newCount});
  track->GetChannelCount(!OnMainThread());
  window.ReallocTrackBuffers(track, false);
}

namespace {

// Keeps `state` alive until the record writer thread has ended: that thread may be waiting for the
// state's record mutex when the track's state is replaced (see W::retiredRecordings).
void RetireRecordingState(W& window, std::shared_ptr<TrackRecording> state) {
  if (!state) {
    return;
  }
  ExclusiveLock lock(window.retiredRecordingsLock);
  window.retiredRecordings.push_back(std::move(state));
}

// Holds the record writer thread off the recordings of `states`: it drains a track while it holds
// the record mutex of the state it found on the track, which may be a state replaced since (a
// retired one), so the mutexes of the retired states are held too. The writer holds one record
// mutex at a time; this waits at most for the drain it is in.
std::vector<std::unique_lock<std::mutex>> HoldOffRecordWriter(W& window,
                                                              std::vector<std::shared_ptr<TrackRecording>> states) {
  {
    ExclusiveLock lock(window.retiredRecordingsLock);
    states.insert(states.end(), window.retiredRecordings.begin(), window.retiredRecordings.end());
  }
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
  std::vector<std::unique_lock<std::mutex>> locks;
  locks.reserve(states.size());
  for (const std::shared_ptr<TrackRecording>& state : states) {
    if (state) {
      locks.emplace_back(state->recordMutex);
    }
  }
  return locks;
}

[[maybe_unused]] const bool kTrackArmHookInstalled = [] {
  W::trackArmHook = &RecordingTrackArmChanged;
  return true;
}();

}  // namespace

void JumpDuringTransport(W& window, const uint64_t* position, bool noSelection) {
  const std::shared_ptr<AE> scene = window.GetCurrentAE();
  if (window.recording.load() != 0) {
    // No buffer runs (nor wraps the loop) while the takes change.
    std::lock_guard engine(EngineMutex());
    uint64_t to = window.playPosition;
    if (position) {
      to = *position;
    } else if (!noSelection) {
      to = static_cast<uint64_t>(std::max<int64_t>(scene->selection.start, 0));
    }
    window.StopRecordWriter();
    {
      ExclusiveLock lock(window.retiredRecordingsLock);
      window.retiredRecordings.clear();
    }
    std::vector<std::shared_ptr<TRACK>> recorded;
    for (const std::shared_ptr<TRACK>& track : scene->tracks) {
      const std::shared_ptr<TrackRecording> state = track ? track->recordingState : nullptr;
      if (!state || !state->part) {
        continue;
      }
      const std::shared_ptr<PART> part = state->part;
      window.FinishRecordedPart(part, track, nullptr, nullptr, true);
      recorded.push_back(track);
    }
    window.playPosition = to;
    const uint32_t rate = GetAudioDeviceSampleRate(window.audioDevice);
    for (const std::shared_ptr<TRACK>& track : recorded) {
      window.GetRecordingPart(rate, track, true);
    }
    window.SetPlayPosition(to, true);
    window.StartRecordWriter();
    return;
  }
  if (!window.playing.load()) {
    return;
  }
  if (position) {
    window.SetPlayPosition(*position, true);
    return;
  }
  if (!window.restartOnJump) {
    window.Stop(0, 0);
    if (const std::shared_ptr<TIMELINE> timeline = scene->CurrentTimeline()) {
      timeline->pos = window.playPosition;
    }
    scene->NotifyViews(0);
    return;
  }
  uint64_t from = window.playPosition;
  if (!noSelection && scene->selection.length > 0) {
    from = static_cast<uint64_t>(std::max<int64_t>(scene->selection.start, 0));
  }
  window.SetPlayPosition(from, true);
}

void WrapLoopRecording(W& window, uint64_t loopStart) {
  std::lock_guard engine(EngineMutex());
  window.playPosition = loopStart;
  const std::shared_ptr<AE> scene = window.currentScene;
  if (!scene) {
    window.SetPlayPosition(loopStart, true);
    return;
  }
  // The recorded tracks, each held off the record writer thread (which drains a track under its
  // record mutex) while its recording changes hands.
  struct Held {
    std::shared_ptr<TRACK> track;
    std::shared_ptr<TrackRecording> state;
  };
  std::vector<Held> held;
  for (const std::shared_ptr<TRACK>& track : scene->tracks) {
    const std::shared_ptr<TrackRecording> state = track ? track->recordingState : nullptr;
    if (state && state->part) {
      held.push_back({track, state});
    }
  }
  std::vector<std::shared_ptr<TrackRecording>> states;
  for (const Held& entry : held) {
    states.push_back(entry.state);
  }
  std::vector<std::unique_lock<std::mutex>> locks = HoldOffRecordWriter(window, std::move(states));

  const std::vector<std::shared_ptr<PART>> kept = window.FinishRecordings(true);
  const uint32_t rate = GetAudioDeviceSampleRate(window.audioDevice);
  for (const std::shared_ptr<PART>& old : kept) {
    const std::shared_ptr<TRACK> track = old ? old->GetTrack(false) : nullptr;
    if (!track) {
      continue;
    }
    track->RemovePart(old, false);
    const std::shared_ptr<PART> part = window.GetRecordingPart(rate, track, true);
    if (!part) {
      // No new recording part (its input was unrouted meanwhile): the pass stays on the track.
      track->AddPart(track, old, false);
      continue;
    }
    part->takes.push_back(old);
    part->takes.insert(part->takes.end(), old->takes.begin(), old->takes.end());
    old->takes.clear();
    part->take = part->takes.size();
  }
  // A pass recorded through a sink writer was imported as a part of its file; recording goes on
  // into a new file.
  for (const Held& entry : held) {
    const std::shared_ptr<TrackRecording> now = entry.track->recordingState;
    if (entry.track->armed && !entry.state->alternateCapture && (!now || !now->part)) {
      window.GetRecordingPart(rate, entry.track, true);
    }
  }
  locks.clear();
  for (const Held& entry : held) {
    if (entry.track->recordingState != entry.state) {
      RetireRecordingState(window, entry.state);
    }
  }
  window.SetPlayPosition(loopStart, true);
}

void RecordingTrackArmChanged(W& window, AE& scene, const std::shared_ptr<TRACK>& track) {
  if (!track || window.recording.load() == 0) {
    return;
  }
  if (track->armed) {
    // Not inside a loop wrap of the engine step.
    std::lock_guard engine(EngineMutex());
    window.GetRecordingPart(scene.GetSampleRate(), track, false);
    return;
  }
  const std::shared_ptr<TrackRecording> state = track->recordingState;
  if (!state || !state->part) {
    return;
  }
  {
    const std::vector<std::unique_lock<std::mutex>> writerHeldOff = HoldOffRecordWriter(window, {state});
    // A copy: finishing clears the state's part.
    const std::shared_ptr<PART> part = state->part;
    window.FinishRecordedPart(part, track, nullptr, nullptr, false);
  }
  RetireRecordingState(window, state);
}

std::wstring W::MakeRecordingFileName(const std::shared_ptr<TRACK>& track, const std::wstring& folder) {
  if (!track) {
    return {};
  }
  const wchar_t* extension = RecordingExtension(track->recMode);
  if (!folder.empty()) {
    std::wstring base = folder;
    if (UseMediaSubfolders) {
      base += L"\\audio";
      MakeFolderTree(base);
    }
    for (int i = 1; i <= kFileNameAttempts; ++i) {
      const std::wstring candidate = FormatWide(L"%s\\%s-%i.%s", base.c_str(), track->name.c_str(), i, extension);
      HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        DeleteFileW(candidate.c_str());
        return candidate;
      }
    }
  }
  return MakeTempFilePath(L"au", extension);
}

std::shared_ptr<PART> W::GetRecordingPart(uint32_t sampleRate, const std::shared_ptr<TRACK>& track, bool force) {
  if (!track || track->mat) {
    return nullptr;
  }
  ExclusiveLock lock(recordingLock);
  if (const std::shared_ptr<TrackRecording> state = track->recordingState; state && state->part) {
    return state->part;
  }
  const bool mainThread = OnMainThread();
  if (!mainThread && !force) {
    return nullptr;
  }
  const std::shared_ptr<AE> scene = track->GetProject();
  if (!scene) {
    return nullptr;
  }
  const uint64_t before = track->GetChannelCount(!mainThread);
  const uint64_t recorded = CountDeviceInputLinks(*scene, track.get());
  if (recorded == 0) {
    return nullptr;
  }
  auto part = std::make_shared<PART>(track);
  part->pos = playPosition;
  part->fgcol = track->color;
  part->name = GetLocalizedString(kRecordText);
  part->ownerScene = scene;
  for (uint64_t c = 0; c < recorded; ++c) {
    auto channel = std::make_shared<CHANNEL>(part);
    channel->audio->ss = sampleFormat == 1 ? 8 : 4;
    part->channels.push_back(std::move(channel));
  }

  const RecordingRoad road = RecordingRoadOf(track->recMode);
  std::shared_ptr<TrackRecording> state;
  if (road == RecordingRoad::RawFiles) {
    std::vector<std::wstring> paths;
    for (uint64_t c = 0; c < recorded; ++c) {
      paths.push_back(MakeTempFilePath(L"au", L"raw"));
    }
    state = MakeTrackRecording(static_cast<size_t>(recorded), OpenRecordingTake(paths));
    ExclusiveLock peaks(peakListLock);
    for (RECORDINGTAKE::Channel& channel : state->take->channels) {
      channel.peaks.clear();
      channel.peaks.reserve(kPeakRoom);
    }
  } else {
    auto take = std::make_shared<RECORDINGTAKE>();
    take->channels.resize(static_cast<size_t>(recorded));
    {
      ExclusiveLock peaks(peakListLock);
      take->channels[0].peaks.reserve(kPeakRoom);
    }
    state = MakeTrackRecording(static_cast<size_t>(recorded), std::move(take));
    state->formatReplaced = road == RecordingRoad::WavInstead;
    state->file = MakeRecordingFileName(track, projectFolder);
    OpenSinkWriter(*state, road, static_cast<uint32_t>(recorded), sampleRate, sampleFormat == 1 ? 64 : 32);
  }
  state->part = part;
  track->recordingState = state;
  {
    std::lock_guard engine(EngineMutex());
    track->AddPart(track, part, false);
  }
  OnRecordingChannels(*this, track, before, recorded);
  return part;
}

bool W::FinishRecordedPart(const std::shared_ptr<PART>& part, const std::shared_ptr<TRACK>& track,
                           std::vector<std::shared_ptr<UNDOACTION>>* undo, std::vector<std::shared_ptr<PART>>* kept,
                           bool keepTakes) {
  const std::shared_ptr<TrackRecording> state = track ? track->recordingState : nullptr;
  if (!part || !state || state->part != part) {
    return false;
  }
  DrainRecordedTrack(*this, track);
  {
    ExclusiveLock lock(recordingLock);
    state->part.reset();
  }
  const std::shared_ptr<AE> scene = track->GetProject();
  if (ComPtr<IMFSinkWriter> writer = std::move(state->sinkWriter)) {
    const uint64_t position = part->pos;
    writer->Finalize();
    writer.Reset();
    const BRUSH colour = part->fgcol;
    {
      std::lock_guard engine(EngineMutex());
      track->RemovePart(part, false);
    }
    std::vector<std::shared_ptr<PART>> made;
    AskMediaFilesToInsert(made, {state->file}, 0);
    if (made.empty()) {
      // A file the import cannot open (no decoder for its format here) still belongs to the
      // project: its part names the file and plays once a reader is opened for it.
      const uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
      made.push_back(MakeRecordedFilePart(state->file, rate ? rate : 48000));
    }
    const bool recolour = colour.type == static_cast<int32_t>(BrushType::Solid) && (!scene || scene->mode == 0);
    for (const std::shared_ptr<PART>& piece : made) {
      if (recolour) {
        piece->fgcol = colour;
        piece->fgcol2 = BRUSH();
        piece->fgcol2.color = PickContrastingTextColor(colour.color, 0.8f);
      }
      piece->ownerScene = scene;
      piece->SetTrack(track);
      piece->pos = position;
      std::shared_ptr<UNDOACTION> action = DeletePartAction(track, piece);
      piece->name = GetLocalizedString(kPartText);
      piece->RecalcLength(scene.get());
      {
        std::lock_guard engine(EngineMutex());
        track->AddPart(track, piece, false);
      }
      if (undo) {
        undo->push_back(std::move(action));
      }
    }
    track->recordingState.reset();
    return true;
  }

  const int empty = FinishRawChannels(*this, *part, *state);
  track->recordingState.reset();
  if (empty == 1) {
    std::lock_guard engine(EngineMutex());
    track->RemovePart(part, false);
    return false;
  }
  if (kept) {
    kept->push_back(part);
  }
  if (undo) {
    undo->push_back(DeletePartAction(track, part));
  }
  std::shared_ptr<PART> current = part;
  if (!keepTakes && !part->takes.empty() && part->takes.front() && scene) {
    scene->SwitchTake(current, part, part->takes.front()->take, false);
  }
  if (current) {
    current->selected = 1;
  }
  return false;
}

std::vector<std::shared_ptr<PART>> W::FinishRecordings(bool keepTakes) {
  std::vector<std::shared_ptr<PART>> kept;
  const std::shared_ptr<AE> scene = currentScene;
  if (!scene) {
    return kept;
  }
  const std::vector<std::shared_ptr<TRACK>> tracks = scene->tracks;
  for (const std::shared_ptr<TRACK>& track : tracks) {
    if (!track || !track->armed) {
      continue;
    }
    const std::shared_ptr<TrackRecording> state = track->recordingState;
    if (!state || !state->part || state->alternateCapture) {
      continue;
    }
    std::vector<std::shared_ptr<UNDOACTION>> undo;
    const std::vector<std::shared_ptr<PART>> parts = track->parts;
    for (const std::shared_ptr<PART>& part : parts) {
      if (FinishRecordedPart(part, track, &undo, &kept, keepTakes)) {
        break;
      }
    }
    // One undo group per finished track (each track's own actions, never those of another).
    scene->PushUndo(std::move(undo), false);
    ProjectModified = 1;
    scene->NotifyViews(0);
  }
  return kept;
}

void W::Record() {
  const std::shared_ptr<AE> scene = GetCurrentAE();
  const uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
  const uint64_t start = playPosition;
  std::wstring replaced;
  for (const std::shared_ptr<TRACK>& track : scene->tracks) {
    if (!track || !track->armed) {
      continue;
    }
    const std::shared_ptr<PART> part = GetRecordingPart(rate, track, true);
    if (!part) {
      continue;
    }
    part->pos = start;
    if (track->recordingState && track->recordingState->formatReplaced) {
      replaced += (replaced.empty() ? L"" : L", ") + track->name;
    }
  }
  if (!replaced.empty()) {
    const std::wstring text = FormatWide(
        L"The recording format of %s cannot be encoded on this computer. These tracks record WAV files "
        L"instead.",
        replaced.c_str());
    AppMessageBox(hMainWindow, text.c_str(), GetLocalizedString(kRecordText), MB_OK | MB_ICONINFORMATION);
  }
  recording.store(1);
  PrepareTransport();
  playPosition = start;
  playing.store(true);
  RequestDravisFlush(*this);
}
