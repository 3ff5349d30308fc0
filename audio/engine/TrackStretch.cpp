// Run-time track stretch (see TrackStretch.h for the contract).
#include "engine/TrackStretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/TrackChannels.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

constexpr int kLinearConverter = 4;
// Frames waiting (in the stretcher or a FIFO) beyond which a road stops feeding: 4 blocks.
constexpr uint64_t kWaitingBlocks = 4;

void TimeStretchRoad(RUNTIME_STRETCHING_TRACK& st, float* const* render, uint32_t c, uint64_t n,
                     bool instrumentOutput) {
  RubberBand::RubberBandStretcher& stretcher = *st.stretcher;
  const size_t bytes = static_cast<size_t>(n) * sizeof(float);
  if (instrumentOutput)
    for (uint32_t ch = 0; ch < c; ++ch) st.fifos[ch]->Append(render[ch], bytes, nullptr, 1.0f);
  if (static_cast<uint64_t>(std::max(stretcher.available(), 0)) < kWaitingBlocks * n) {
    for (uint32_t ch = 0; ch < c; ++ch) {
      st.fifos[ch]->Read(render[ch], bytes, 0, 0);
      st.buffers[ch] = render[ch];
    }
    stretcher.process(st.buffers, static_cast<size_t>(n), false);
  }
  const uint64_t available = static_cast<uint64_t>(std::max(stretcher.available(), 0));
  if (instrumentOutput || available >= kWaitingBlocks * n)
    for (uint32_t ch = 0; ch < c; ++ch) std::memset(render[ch], 0, bytes);
  if (available >= n) {
    for (uint32_t ch = 0; ch < c; ++ch) st.buffers[ch] = render[ch];
    stretcher.retrieve(st.buffers, static_cast<size_t>(n));
  }
}

void ResampleRoad(RUNTIME_STRETCHING_TRACK& st, float* const* render, uint32_t c, uint64_t n, float t,
                  bool instrumentOutput) {
  const size_t bytes = static_cast<size_t>(n) * sizeof(float);
  for (uint32_t ch = 0; ch < c; ++ch) {
    auto& r = st.resamplers[ch];
    r.resampler->SetRatio(1.0 / t, kLinearConverter, 1);
    if (st.fifos[ch]->Size() / sizeof(float) >= kWaitingBlocks * n) continue;
    float* out = reinterpret_cast<float*>(r.scratch.data());
    const long k = r.resampler->Process(render[ch], static_cast<long>(n), out,
                                        static_cast<long>(r.scratch.size() / sizeof(float)), false);
    if (k > 0) st.fifos[ch]->Append(out, static_cast<size_t>(k) * sizeof(float), nullptr, 1.0f);
  }
  const uint64_t waiting = st.fifos[0]->Size() / sizeof(float);
  if (instrumentOutput || waiting >= kWaitingBlocks * n)
    for (uint32_t ch = 0; ch < c; ++ch) std::memset(render[ch], 0, bytes);
  if (waiting >= n)
    for (uint32_t ch = 0; ch < c; ++ch) st.fifos[ch]->Read(render[ch], bytes, 0, 0);
}

}  // namespace

std::shared_ptr<RUNTIME_STRETCHING_TRACK> MakeRuntimeStretchingTrack() {
  return std::make_shared<RUNTIME_STRETCHING_TRACK>();
}

TrackStretchChoice ChooseTrackStretch(float rtf1, float rtf2) noexcept {
  TrackStretchChoice choice;
  choice.timeStretch = std::fabs(rtf2 - 1.0f) <= 0.001f;
  choice.t = choice.timeStretch ? rtf1 : rtf2;
  choice.active = std::fabs(choice.t - 1.0f) >= 0.001f && choice.t > 0.0f;
  return choice;
}

HRESULT PrepareTrackStretch(RUNTIME_STRETCHING_TRACK& st, uint32_t channels, uint64_t maxBlock,
                            uint32_t sampleRate, float rtf1, float rtf2) noexcept {
  if (channels == 0 || maxBlock == 0 || sampleRate == 0) return E_INVALIDARG;
  try {
    channels = std::min(channels, kMaxTrackStretchChannels);
    const size_t block = static_cast<size_t>(maxBlock);
    const TrackStretchChoice choice = ChooseTrackStretch(rtf1, rtf2);
    if (st.fifos.size() < channels) st.fifos.resize(channels);
    for (auto& fifo : st.fifos) {
      if (!fifo) fifo = CreateRebuffer();
      // The waiting limit plus one block in and one converted block (at most 100 x N) on top.
      fifo->Reserve((kWaitingBlocks + 2) * block * sizeof(float) + 100 * block * sizeof(float));
    }
    if (choice.timeStretch) {
      if (!st.stretcher || st.channels != channels) {
        st.stretcher = std::make_shared<RubberBand::RubberBandStretcher>(
            sampleRate, channels, RubberBand::RubberBandStretcher::OptionProcessRealTime, 1.0, 1.0);
      }
      st.stretcher->setMaxProcessSize(block);
      if (choice.active) st.stretcher->setTimeRatio(1.0 / choice.t);
    } else {
      if (st.resamplers.size() < channels) st.resamplers.resize(channels);
      for (auto& r : st.resamplers) {
        if (!r.resampler) r.resampler = CreateResampler();
        if (r.scratch.size() < 400 * block) r.scratch.resize(400 * block);
        if (!r.resampler->SetRatio(choice.active ? 1.0 / choice.t : 1.0, kLinearConverter, 1))
          return E_OUTOFMEMORY;
      }
    }
    st.channels = channels;
    st.block = std::max<uint64_t>(st.block, maxBlock);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void StretchTrackBlock(RUNTIME_STRETCHING_TRACK& st, float* const* render, uint32_t channelCount,
                       uint64_t frames, float rtf1, float rtf2, bool playing, bool instrumentOutput) {
  const TrackStretchChoice choice = ChooseTrackStretch(rtf1, rtf2);
  if (!playing || !choice.active || frames == 0 || !render) return;
  const uint32_t c = std::min(channelCount, kMaxTrackStretchChannels);
  if (c == 0 || c > st.channels || frames > st.block || st.fifos.size() < c) return;
  if (choice.timeStretch) {
    if (!st.stretcher) return;
    const double ratio = 1.0 / choice.t;
    if (st.stretcher->getTimeRatio() != ratio) st.stretcher->setTimeRatio(ratio);
    TimeStretchRoad(st, render, c, frames, instrumentOutput);
  } else {
    if (st.resamplers.size() < c) return;
    for (uint32_t ch = 0; ch < c; ++ch)
      if (!st.resamplers[ch].resampler ||
          st.resamplers[ch].scratch.size() < 100 * frames * sizeof(float))
        return;
    ResampleRoad(st, render, c, frames, choice.t, instrumentOutput);
  }
}

void RunTrackStretch(const W& app, TRACK& track, uint64_t frames, bool instrumentOutput) {
  if (app.sampleFormat == 1 || !track.rts) return;
  TrackRenderState* state = GetTrackRenderState(track);
  if (!state) return;
  RUNTIME_STRETCHING_TRACK& st = *track.rts;
  const uint32_t c = static_cast<uint32_t>(std::min<size_t>(state->channels.size(), kMaxTrackStretchChannels));
  float* render[kMaxTrackStretchChannels] = {};
  for (uint32_t ch = 0; ch < c; ++ch) {
    std::vector<uint8_t>& buffer = state->channels[ch].render;
    if (buffer.size() < frames * sizeof(float)) return;
    render[ch] = reinterpret_cast<float*>(buffer.data());
  }
  StretchTrackBlock(st, render, c, frames, track.rtf1, track.rtf2, app.playing.load(), instrumentOutput);
}

HRESULT PrepareTrackStretch(const W& app, TRACK& track, uint64_t maxBlock) noexcept {
  if (!ChooseTrackStretch(track.rtf1, track.rtf2).active) return S_OK;
  TrackRenderState* state = GetTrackRenderState(track);
  if (!state || state->channels.empty()) return S_OK;
  try {
    if (!track.rts) track.rts = MakeRuntimeStretchingTrack();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const uint32_t rate = app.audioDevice.sampleRate ? app.audioDevice.sampleRate : 48000;
  return PrepareTrackStretch(*track.rts, static_cast<uint32_t>(state->channels.size()), maxBlock, rate,
                             track.rtf1, track.rtf2);
}
