// Track jobs and the track pool (see TrackJobs.h).
#include "engine/TrackJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <thread>

#include "engine/EngineState.h"
#include "engine/TrackChannels.h"
#include "engine/TrackStretch.h"
#include "hosting/VSTEFF.h"
#include "locks/ThreadPool.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

bool FactorActive(float factor) noexcept { return std::fabs(factor - 1.0f) >= 0.001f; }

// Whether the current timeline of `app`'s current scene shows another view than the normal
// timeline (then the effects jobs do nothing). Reads the scene's list as it is (the jobs run on
// several threads at once and must not make the first timeline); a scene without timelines shows
// the normal one.
bool TimelineInOtherView(W& app) {
  const std::shared_ptr<AE> scene = app.currentScene;
  if (!scene || scene->timelines.empty()) {
    return false;
  }
  const size_t index = scene->currentTimeline < scene->timelines.size() ? static_cast<size_t>(scene->currentTimeline) : 0;
  const std::shared_ptr<TIMELINE>& timeline = scene->timelines[index];
  return timeline && timeline->vpm != 0;
}

// Whether the mix gives `track` an effects job in the pool modes.
bool NeedsEffectsJob(const W& app, const TRACK& track, bool wide) {
  if (FactorActive(track.rtf1) || FactorActive(track.rtf2)) {
    return true;
  }
  if (track.effects.empty() || (track.bypass & 1) != 0) {
    return false;
  }
  const bool running = app.playing.load() || app.offlineRender.load();
  for (const std::shared_ptr<EFFX>& effect : track.effects) {
    if (effect && effect->AcceptsType(0) && !effect->bypass && effect->sharedAudio == 0 && running &&
        (!wide || effect->CanProcess64Bit() >= 0)) {
      return true;
    }
  }
  return false;
}

// Appends the channels of `track` to the shared-effect lists of `engine` (work buffers grown to
// `bytes`).
void AddSharedParticipant(AudioEngineState& engine, TRACK& track, uint64_t bytes, int32_t format) {
  TrackRenderState* state = GetTrackRenderState(track);
  if (!state) {
    return;
  }
  const uint64_t channels = std::min<uint64_t>(track.GetChannelCount(true), state->channels.size());
  for (uint64_t c = 0; c < channels; ++c) {
    std::vector<uint8_t>& work = state->channels[c].work;
    if (work.size() < bytes) {
      work.resize(bytes);
    }
    engine.sharedBlocks.push_back(ChannelBuffer{work.data(), bytes, format});
    engine.sharedRanges.push_back(ChannelSource{work.data(), 0, bytes, format});
    engine.sharedParticipants.emplace_back(c, &track);
  }
}

}  // namespace

int TrackEffectsPoolMaxThreads(int logicalProcessors) noexcept {
  if (logicalProcessors <= 2) {
    return std::max(1, logicalProcessors);
  }
  return std::max(1, logicalProcessors - 2);
}

std::shared_ptr<TrackEffectsPool> MakeTrackEffectsPool(int maxThreads) {
  auto made = std::make_shared<TrackEffectsPool>();
  made->maxThreads = std::max(1, maxThreads);
  made->pool_ = CreateThreadpool(nullptr);
  if (!made->pool_) {
    return nullptr;
  }
  SetThreadpoolThreadMaximum(made->pool_, static_cast<DWORD>(made->maxThreads));
  if (!SetThreadpoolThreadMinimum(made->pool_, 1)) {
    return nullptr;
  }
  made->cleanup_ = CreateThreadpoolCleanupGroup();
  if (!made->cleanup_) {
    return nullptr;
  }
  InitializeThreadpoolEnvironment(&made->environment_);
  SetThreadpoolCallbackPool(&made->environment_, made->pool_);
  SetThreadpoolCallbackCleanupGroup(&made->environment_, made->cleanup_, nullptr);
  SetThreadpoolCallbackPriority(&made->environment_, TP_CALLBACK_PRIORITY_HIGH);
  return made;
}

TrackEffectsPool::~TrackEffectsPool() {
  // Waits for every outstanding item (none is cancelled) before the group and the pool go; must
  // not run on one of the pool's own work items.
  if (cleanup_) {
    CloseThreadpoolCleanupGroupMembers(cleanup_, FALSE, nullptr);
    CloseThreadpoolCleanupGroup(cleanup_);
  }
  cleanup_ = nullptr;
  if (pool_) {
    CloseThreadpool(pool_);
  }
  pool_ = nullptr;
  DestroyThreadpoolEnvironment(&environment_);
}

bool TrackEffectsPool::Submit(TrackJobBlock& job, PTP_WORK_CALLBACK callback) noexcept {
  PTP_WORK work = CreateThreadpoolWork(callback, &job, &environment_);
  if (!work) {
    return false;
  }
  SubmitThreadpoolWork(work);
  return true;
}

void TrackEffectsPool::WaitAll() noexcept {
  if (cleanup_) {
    CloseThreadpoolCleanupGroupMembers(cleanup_, FALSE, nullptr);
  }
}

void CALLBACK TrackEffectsPool::RunJob(PTP_CALLBACK_INSTANCE, PVOID job, PTP_WORK) {
  auto* block = static_cast<TrackJobBlock*>(job);
  if (!block || !block->app) {
    return;
  }
  try {
    std::shared_ptr<TRACK> track = block->keep;
    block->app->TrackRenderJob(std::move(track), static_cast<uint32_t>(block->renderFrames), block->index,
                               block->position);
  } catch (...) {
    // A pool callback has no caller to report to: the track's block stays as far as it got.
  }
}

void CALLBACK TrackEffectsPool::MixEffectsWork(PTP_CALLBACK_INSTANCE, PVOID job, PTP_WORK) {
  auto* block = static_cast<TrackJobBlock*>(job);
  if (!block || !block->app) {
    return;
  }
  try {
    block->app->TrackEffectsJob(block->track, block->frames, block->inputFlag != 0, nullptr, 0,
                                block->monitorMode);
  } catch (...) {
    // As RunJob.
  }
}

TrackEffectsPool* EnsureTrackEffectsPool(W& app) {
  AudioEngineState* engine = GetEngineState(app);
  if (!engine) {
    return nullptr;
  }
  if (!engine->trackEffectsPool) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    engine->trackEffectsPool = MakeTrackEffectsPool(
        TrackEffectsPoolMaxThreads(static_cast<int>(info.dwNumberOfProcessors)));
  }
  return engine->trackEffectsPool.get();
}

void BuildTrackEffectViews(uint64_t channels, uint64_t frames, uint32_t B, TRACK& track) {
  TrackRenderState* state = GetTrackRenderState(track);
  if (!state) {
    return;
  }
  const int32_t format = B == 8 ? 1 : 0;
  const uint64_t bytes = frames * B;
  state->effectBlocks.resize(static_cast<size_t>(channels));
  state->effectSources.resize(static_cast<size_t>(channels));
  for (uint64_t i = 0; i < channels && i < state->channels.size(); ++i) {
    std::vector<uint8_t>& work = state->channels[i].work;
    if (work.size() < bytes) {
      work.resize(bytes);
    }
    state->effectBlocks[i] = ChannelBuffer{work.data(), work.size(), format};
    state->effectSources[i] = ChannelSource{work.data(), 0, work.size(), format};
  }
}

bool LinksHaveTrackPort(const std::vector<LINK>& links, const TRACK* track, int32_t port) noexcept {
  if (!track) {
    return false;
  }
  for (const LINK& link : links) {
    if (link.from.track.get() == track && (port == -1 || link.from.ci == static_cast<uint64_t>(port))) {
      return true;
    }
  }
  return false;
}

void W::TrackRenderJob(std::shared_ptr<TRACK> track, uint32_t frames, uint64_t index, uint64_t position) {
  (void)index;
  if (!track) {
    return;
  }
  if (recording.load() != 0 && track->armed != 0) {
    // The captured input stays in the channel FIFOs: the record writer thread drains them into the
    // take after the mix. The instruments of a monitored armed track have no output collector in
    // this engine yet, so nothing is handed on for them.
    return;
  }
  // No deck service decides whether a DJ deck plays, so every track renders its parts.
  RenderTrackBlock(std::move(track), position, frames, nullptr, false, nullptr, 0, nullptr, nullptr);
}

int32_t W::TrackEffectsJob(TRACK* track, int32_t frames, bool inputPass, std::shared_ptr<EFFX> onlyEffect,
                           int32_t live, int32_t monitorMode) {
  const std::shared_ptr<EFFX> only = std::move(onlyEffect);
  if (TimelineInOtherView(*this) || !track) {
    return 1;
  }
  TrackRenderState* state = GetTrackRenderState(*track);
  if (!state || frames <= 0) {
    return 1;
  }
  const EngineDeviceView device = EngineDevice(*this);
  const uint32_t B = device.width;
  const int32_t format = device.wide ? 1 : 0;
  const uint64_t channels = track->GetChannelCount(true);
  const uint64_t records = state->channels.size();
  const bool chainBypassed = (track->bypass & 1) != 0;
  auto selected = [&](const std::shared_ptr<EFFX>& effect) { return effect && (!only || effect == only); };

  if (inputPass && !track->effects.empty()) {
    const bool anyRecordingEffect =
        std::any_of(track->effects.begin(), track->effects.end(), [&](const std::shared_ptr<EFFX>& effect) {
          return selected(effect) && effect->applyWhileRecording == 1;
        });
    if (!anyRecordingEffect) {
      return 1;
    }
    state->effectBlocks.resize(static_cast<size_t>(channels));
    state->effectSources.resize(static_cast<size_t>(channels));
    const uint64_t bytes = static_cast<uint64_t>(B) * static_cast<uint64_t>(std::max(device.bufferSize, 0));
    for (uint64_t i = 0; i < channels && i < records; ++i) {
      TRACKCHANNEL& channel = state->channels[i];
      void* block = B == 8 ? static_cast<void*>(channel.input64.block) : static_cast<void*>(channel.input32.block);
      const uint64_t held = block ? bytes : 0;
      state->effectBlocks[i] = ChannelBuffer{block, held, format};
      state->effectSources[i] = ChannelSource{block, 0, held, format};
      if (i < state->channelViews.size()) {
        state->channelViews[i] = &channel.inputScratch;
      }
    }
    for (const std::shared_ptr<EFFX>& effect : track->effects) {
      if (!selected(effect) || !effect->AcceptsType(0)) {
        continue;
      }
      if (!effect->bypass && !chainBypassed && effect->applyWhileRecording == 1) {
        effect->processed = 1;
        effect->ProcessBlock(device.sampleRate, state->effectBlocks, state->effectSources,
                             std::span<void* const>(state->channelViews), 0);
      }
    }
    return 1;
  }

  if (track->effects.empty() && !FactorActive(track->rtf1) && !FactorActive(track->rtf2)) {
    return 1;
  }
  for (uint64_t i = 0; i < channels && i < records; ++i) {
    TRACKCHANNEL& channel = state->channels[i];
    channel.work.assign(channel.render.begin(), channel.render.end());
    if (i < state->channelViews.size()) {
      state->channelViews[i] = &channel.work;
    }
  }
  state->effectBlocks.clear();
  state->effectSources.clear();
  const bool hasInstrument =
      std::any_of(track->effects.begin(), track->effects.end(), [](const std::shared_ptr<EFFX>& effect) {
        return effect && effect->AcceptsType(1) && dynamic_cast<VSTEFF*>(effect.get()) != nullptr;
      });
  const uint64_t blockFrames = static_cast<uint64_t>(frames);
  BuildTrackEffectViews(channels, blockFrames, B, *track);
  const bool running = playing.load() || offlineApply.load() || offlineRender.load() || live != 0;
  bool rebuildViews = false;
  for (const std::shared_ptr<EFFX>& effect : track->effects) {
    if (!selected(effect)) {
      continue;
    }
    const bool runs = effect->AcceptsType(0) && !chainBypassed && !effect->bypass && running &&
                      effect->sharedAudio == 0 && monitorMode != 2 &&
                      (!device.wide || effect->CanProcess64Bit() >= 0) &&
                      (effect->applyWhileRecording == 1) == inputPass &&
                      (inputPass || effect->processed == 0);
    // The part render runs the track's chain over each part that sounds in the block and marks
    // those effects processed; running them again here would apply them twice to the same audio.
    // So the main pass runs an effect only when it has not run in this buffer: over live input,
    // and over the blocks in which no part of the track sounded (effect tails).
    if (!runs) {
      continue;
    }
    if (rebuildViews) {
      BuildTrackEffectViews(channels, blockFrames, B, *track);
      rebuildViews = false;
    }
    if (effect->portMap.manual != 0) {
      state->effectBlocks.clear();
      state->effectSources.clear();
      for (const EFFX::PortMapEntry& entry : effect->portMap.entries) {
        if (entry.connected == 0 || entry.channel < 0 || static_cast<uint64_t>(entry.channel) >= records) {
          continue;
        }
        std::vector<uint8_t>& work = state->channels[static_cast<size_t>(entry.channel)].work;
        state->effectBlocks.push_back(ChannelBuffer{work.data(), work.size(), format});
        state->effectSources.push_back(ChannelSource{work.data(), 0, work.size(), format});
      }
      rebuildViews = true;
    }
    if (track->dm == 2 && !hasInstrument) {
      continue;
    }
    effect->processed = 1;
    effect->ProcessBlock(device.sampleRate, state->effectBlocks, state->effectSources,
                         std::span<void* const>(state->channelViews), 0);
  }
  const size_t blockBytes = static_cast<size_t>(blockFrames * B);
  for (uint64_t i = 0; i < channels && i < records; ++i) {
    TRACKCHANNEL& channel = state->channels[i];
    if (channel.render.size() >= blockBytes && channel.work.size() >= blockBytes) {
      std::memcpy(channel.render.data(), channel.work.data(), blockBytes);
    }
  }
  try {
    RunTrackStretch(*this, *track, blockFrames, false);
  } catch (...) {
    // The block goes on with whatever the render buffers hold.
  }
  return 1;
}

void W::RunTrackEffectJobs(const std::vector<LINK>& links, int32_t blockLength) {
  AudioEngineState* engine = GetEngineState(*this);
  const std::shared_ptr<AE> scene = currentScene;
  if (!engine || !scene || engine->countInRemaining.load() != 0) {
    return;
  }
  const int32_t mode = thread_effects == 0 ? 0 : thread_effects == 1 ? 1 : 2;
  if (mode == 1) {
    engine->pendingJobs.clear();
  }
  const bool wide = EngineDevice(*this).wide;
  const bool isPlaying = playing.load();
  TrackEffectsPool* pool = nullptr;
  bool submitted = false;
  for (const std::shared_ptr<TRACK>& track : scene->tracks) {
    if (!track) {
      continue;
    }
    // Every routed track takes part, mono tracks linked at channel 0 alike.
    if (!LinksHaveTrackPort(links, track.get(), 0) && !LinksHaveTrackPort(links, track.get(), 1)) {
      continue;
    }
    for (const LINK& link : links) {
      if (link.from.track == track) {
        ReadTrackInput(static_cast<uint64_t>(std::max(blockLength, 0)), *track, link.from.ci);
      }
    }
    const int32_t monitorMode = isPlaying && track->dm == 2 ? 0 : 2;
    if (mode == 0) {
      TrackEffectsJob(track.get(), blockLength, false, nullptr, 0, monitorMode);
      continue;
    }
    if (!NeedsEffectsJob(*this, *track, wide)) {
      continue;
    }
    if (mode == 1) {
      if (!engine->threadPool) {
        engine->threadPool = std::make_shared<ThreadPool>(std::max(1u, std::thread::hardware_concurrency()));
      }
      TRACK* raw = track.get();
      engine->pendingJobs.push_back(engine->threadPool->enqueue(
          [this, raw, blockLength, monitorMode] { return TrackEffectsJob(raw, blockLength, false, nullptr, 0, monitorMode); }));
      continue;
    }
    if (!pool) {
      pool = EnsureTrackEffectsPool(*this);
    }
    TrackRenderState* state = GetTrackRenderState(*track);
    if (pool && state) {
      TrackJobBlock& job = state->job;
      job.app = this;
      job.track = track.get();
      job.frames = blockLength;
      job.inputFlag = 0;
      job.monitorMode = monitorMode;
      if (pool->Submit(job, &TrackEffectsPool::MixEffectsWork)) {
        submitted = true;
        continue;
      }
    }
    TrackEffectsJob(track.get(), blockLength, false, nullptr, 0, monitorMode);
  }
  if (submitted) {
    pool->WaitAll();
  }
  if (mode == 1) {
    for (std::future<int>& result : engine->pendingJobs) {
      result.get();
    }
    engine->pendingJobs.clear();
  }
}

void W::RunSharedEffects(int32_t blockLength) {
  AudioEngineState* engine = GetEngineState(*this);
  const std::shared_ptr<AE> scene = currentScene;
  if (!engine || !scene) {
    return;
  }
  engine->sharedCounted.clear();
  engine->sharedBlocks.clear();
  engine->sharedRanges.clear();
  engine->sharedParticipants.clear();
  if (engine->countInRemaining.load() != 0 || blockLength <= 0) {
    return;
  }
  const EngineDeviceView device = EngineDevice(*this);
  const int32_t format = device.wide ? 1 : 0;
  const uint64_t bytes = static_cast<uint64_t>(blockLength) * device.width;
  auto counted = [engine](const EFFX* effect) {
    return std::find(engine->sharedCounted.begin(), engine->sharedCounted.end(), effect) !=
           engine->sharedCounted.end();
  };
  const std::vector<std::shared_ptr<TRACK>>& tracks = scene->tracks;
  for (size_t j = 0; j < tracks.size(); ++j) {
    TRACK* track = tracks[j].get();
    if (!track || (track->bypass & 1) != 0) {
      continue;
    }
    for (const std::shared_ptr<EFFX>& effect : track->effects) {
      if (!effect || effect->bypass || effect->sharedAudio == 0 || counted(effect.get())) {
        continue;
      }
      engine->sharedBlocks.clear();
      engine->sharedRanges.clear();
      engine->sharedParticipants.clear();
      AddSharedParticipant(*engine, *track, bytes, format);
      engine->sharedCounted.push_back(effect.get());
      for (size_t k = j + 1; k < tracks.size(); ++k) {
        TRACK* later = tracks[k].get();
        if (!later) {
          continue;
        }
        for (const std::shared_ptr<EFFX>& other : later->effects) {
          if (other && other->sharedAudio == effect->sharedAudio) {
            AddSharedParticipant(*engine, *later, bytes, format);
            engine->sharedCounted.push_back(other.get());
          }
        }
      }
      const size_t participants = engine->sharedParticipants.size();
      engine->sharedOutputBuffers.resize(participants);
      engine->sharedOutputs.resize(participants);
      for (size_t p = 0; p < participants; ++p) {
        engine->sharedOutputBuffers[p].resize(static_cast<size_t>(bytes));
        engine->sharedOutputs[p] = engine->sharedOutputBuffers[p].data();
      }
      effect->processed = 1;
      effect->ProcessBlock(device.sampleRate, engine->sharedBlocks, engine->sharedRanges,
                           std::span<void* const>(engine->sharedOutputs), 0);
      for (size_t p = 0; p < participants; ++p) {
        const auto& [channel, owner] = engine->sharedParticipants[p];
        TrackRenderState* state = GetTrackRenderState(*owner);
        if (!state || channel >= state->channels.size()) {
          continue;
        }
        const std::vector<uint8_t>& work = state->channels[static_cast<size_t>(channel)].work;
        std::vector<uint8_t>& out = engine->sharedOutputBuffers[p];
        if (work.size() >= bytes && out.size() >= bytes) {
          std::memcpy(out.data(), work.data(), static_cast<size_t>(bytes));
        }
      }
    }
  }
}
