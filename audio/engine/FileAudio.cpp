// File audio pull (see FileAudio.h for the contract).
//
// Channel 0's call runs fill passes until its queue holds n entries or a pass adds nothing; a pass
// reads at most one media sample, so the work of one call is bounded and it never waits. The calls
// for the other channels only hand out what channel 0's passes split: were they to read on, a
// channel whose queue came up short (stretcher start-up) would play a block ahead of channel 0.
// Before the passes of a call with a pending seek target, every queue, the speed buffer and the
// stretcher are emptied: what they hold was decoded before the reader moved and must not be heard
// after the jump.
#include "engine/FileAudio.h"

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "paths/Paths.h"
#include "shell/W.h"

namespace {

constexpr int kStretcherOptions = RubberBand::RubberBandStretcher::OptionProcessRealTime |
                                  RubberBand::RubberBandStretcher::OptionThreadingNever;

bool SpeedIsOne(float speed) { return std::fabs(speed - 1.0f) < 0.001f; }
bool GainIsOne(float gain) { return std::fabs(gain - 1.0f) < 0.001f; }

// The track gain of the part's track as a factor: used only beyond 0.01 dB.
float TrackGainFactor(PART& part) {
  const std::shared_ptr<TRACK> track = part.ownerTrack.lock();
  if (!track) return 1.0f;
  const float db = track->mixerStrip.gain;
  return std::fabs(db) > 0.01f ? std::pow(10.0f, db / 20.0f) : 1.0f;
}

// Releases a COM pointer and clears it.
template <typename T>
void ReleaseCom(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Empties what was decoded before the reader moved.
void DropDecoded(FileAudioPullState& st) {
  for (auto& q : st.queues) q.clear();
  if (st.speedBuffer) st.speedBuffer->Clear();
  if (st.stretcher) st.stretcher->reset();
}

// Takes the next portion of the speed buffer into the byte scratch: at most 10 x n bytes, whole
// frames only (a partial frame would shift every later sample to the next channel). Returns the
// bytes taken.
size_t TakeFromSpeedBuffer(FileAudioPullState& st, uint64_t n, uint32_t frameBytes) {
  size_t want = static_cast<size_t>(std::min<uint64_t>(st.speedBuffer->Size(), 10 * n));
  if (frameBytes > 0) {
    want -= want % frameBytes;
    if (want == 0 && st.speedBuffer->Size() >= frameBytes) want = frameBytes;
  }
  want = std::min(want, st.byteScratch.size());
  return st.speedBuffer->Read(st.byteScratch.data(), want, 0, 0);
}

// One fill pass: reads at most one media sample (or takes from the speed buffer), splits it and
// feeds the queues.
void FillPass(FILEVIDEODATA& file, FileAudioPullState& st, uint64_t n, uint32_t rate, bool reverse) {
  IMFSourceReader* reader = file.AudioReader();
  const bool stretching = !SpeedIsOne(file.speed) && st.speedBuffer && st.stretcher;
  const uint32_t cf = file.decodedChannels;
  IMFSample* sample = nullptr;
  uint64_t skip = 0;

  if (!(stretching && st.speedBuffer->Size() >= 10 * n)) {
    for (;;) {
      DWORD stream = 0;
      DWORD flags = 0;
      LONGLONG time = 0;
      if (FAILED(reader->ReadSample(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), 0, &stream,
                                    &flags, &time, &sample)) ||
          (flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
        ReleaseCom(sample);
        return;
      }
      const int64_t target = file.seekTarget;
      if (target == 0) break;
      LONGLONG duration = 0;
      sample->GetSampleDuration(&duration);
      if (time + duration <= target) {
        ReleaseCom(sample);
        continue;
      }
      if (time < target) skip = HnsToSamples(static_cast<uint64_t>(target - time), rate);
      file.seekTarget = 0;
      break;
    }
  }

  IMFMediaBuffer* buffer = nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  bool planar = false;
  if (sample) {
    UINT64 planarValue = 0;
    planar = SUCCEEDED(sample->GetUINT64(kPlanarSampleAttribute, &planarValue)) && planarValue != 0;
    BYTE* locked = nullptr;
    DWORD lockedLength = 0;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer)) || !buffer ||
        FAILED(buffer->Lock(&locked, nullptr, &lockedLength))) {
      ReleaseCom(buffer);
      ReleaseCom(sample);
      return;
    }
    if (stretching && skip == 0 && !planar) {
      st.speedBuffer->Append(reinterpret_cast<const float*>(locked), lockedLength, nullptr, 1.0f);
      buffer->Unlock();
      ReleaseCom(buffer);
      ReleaseCom(sample);
      length = TakeFromSpeedBuffer(st, n, cf * 4);
      bytes = st.byteScratch.data();
    } else {
      bytes = locked;
      length = lockedLength;
    }
  } else if (stretching) {
    length = TakeFromSpeedBuffer(st, n, cf * 4);
    bytes = st.byteScratch.data();
  } else {
    return;
  }

  if (cf > 0 && length > 0) {
    if (st.queues.size() != cf) st.queues.resize(cf);
    if (st.split.size() != cf) st.split.resize(cf);
    const size_t h = length / cf / 4;
    for (auto& s : st.split) s.resize(h);
    if (planar || cf == 1) {
      const size_t plane = length / cf;
      for (uint32_t c = 0; c < cf; ++c) std::memcpy(st.split[c].data(), bytes + c * plane, h * 4);
    } else {
      const float* src = reinterpret_cast<const float*>(bytes);
      for (size_t k = 0; k < h; ++k)
        for (uint32_t c = 0; c < cf; ++c) st.split[c][k] = src[k * cf + c];
    }
    const bool stretch = stretching && cf < kMaxStretchChannels && st.stretchChannels == cf;
    if (!stretch) {
      for (uint32_t c = 0; c < cf && c < st.queues.size(); ++c) {
        if (h < skip) continue;
        auto& s = st.split[c];
        if (reverse) std::reverse(s.begin() + static_cast<ptrdiff_t>(skip), s.end());
        st.queues[c].insert(st.queues[c].end(), s.begin() + static_cast<ptrdiff_t>(skip), s.end());
      }
    } else if (h > skip) {
      for (uint32_t c = 0; c < cf; ++c) st.stretchIn[c] = st.split[c].data() + skip;
      st.stretcher->getSamplesRequired();
      st.stretcher->process(st.stretchIn, h - skip, false);
      const int available = st.stretcher->available();
      if (available > 0) {
        for (uint32_t c = 0; c < cf; ++c) {
          st.split[c].resize(static_cast<size_t>(available));
          st.stretchOut[c] = st.split[c].data();
        }
        const size_t got = st.stretcher->retrieve(st.stretchOut, static_cast<size_t>(available));
        for (uint32_t c = 0; c < cf; ++c)
          st.queues[c].insert(st.queues[c].end(), st.split[c].begin(),
                              st.split[c].begin() + static_cast<ptrdiff_t>(got));
      }
    }
  }
  if (buffer) {
    buffer->Unlock();
    ReleaseCom(buffer);
  }
  ReleaseCom(sample);
}

}  // namespace

bool PopFrontSamples(std::vector<float>& queue, void* destination, size_t m) noexcept {
  if (queue.empty() || m == 0) return false;
  m = std::min(m, queue.size());
  std::memcpy(destination, queue.data(), m * sizeof(float));
  queue.erase(queue.begin(), queue.begin() + static_cast<ptrdiff_t>(m));
  return true;
}

void ScaleSamples64(double* samples, size_t count, float gain) noexcept {
  const double g = gain;
  for (size_t k = 0; k < count; ++k) samples[k] *= g;
}

HRESULT SeekFileAudio(PART& part, uint64_t partOffset, uint32_t rate) noexcept {
  const std::shared_ptr<FILEVIDEODATA> file = part.GetFileVideoData();
  if (!file || !file->AudioReader() || rate == 0) return E_NOTIMPL;
  const int64_t hns = file->br.start + static_cast<int64_t>(partOffset * 10000000ull / rate);
  PROPVARIANT position;
  PropVariantInit(&position);
  position.vt = VT_I8;
  position.hVal.QuadPart = hns;
  const HRESULT hr = file->AudioReader()->SetCurrentPosition(GUID{}, position);
  if (FAILED(hr)) return hr;
  file->seekTarget = hns;
  if (file->pull) DropDecoded(*file->pull);
  return S_OK;
}

HRESULT PrepareFileAudio(PART* part, const W* device, uint64_t maxBlock) noexcept {
  if (!part || !device) return E_POINTER;
  const std::shared_ptr<FILEVIDEODATA> file = part->GetFileVideoData();
  if (!file || !file->AudioReader()) return E_NOTIMPL;
  try {
    if (file->decodedChannels == 0) {
      IMFMediaType* type = nullptr;
      if (SUCCEEDED(file->AudioReader()->GetCurrentMediaType(
              static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), &type))) {
        UINT32 channels = 0;
        if (SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)))
          file->decodedChannels = static_cast<uint16_t>(channels);
        type->Release();
      }
    }
    if (!file->pull) file->pull = std::make_shared<FileAudioPullState>();
    FileAudioPullState& st = *file->pull;
    const uint32_t cf = file->decodedChannels;
    const size_t block = static_cast<size_t>(std::max<uint64_t>(maxBlock, 1));
    // Room for several blocks plus a generous media sample, so that steady state does not grow.
    const size_t entries = 4 * block + 65536;
    st.queues.resize(cf);
    st.split.resize(cf);
    for (auto& q : st.queues) q.reserve(entries);
    for (auto& s : st.split) s.reserve(entries);
    st.widen.resize(std::max(st.widen.size(), block));
    st.preparedBlock = std::max<uint64_t>(st.preparedBlock, block);
    if (!SpeedIsOne(file->speed)) {
      const size_t take = 10 * static_cast<size_t>(st.preparedBlock);
      if (!st.speedBuffer) st.speedBuffer = CreateRebuffer();
      st.speedBuffer->Reserve(take + (1u << 20));
      if (st.byteScratch.size() < take) st.byteScratch.resize(take);
      const uint32_t rate = device->audioDevice.sampleRate ? device->audioDevice.sampleRate : 48000;
      if (cf > 0 && cf < kMaxStretchChannels &&
          (!st.stretcher || st.stretchChannels != cf || st.stretchSpeed != file->speed)) {
        st.stretcher.reset();
        st.stretcher = std::make_shared<RubberBand::RubberBandStretcher>(
            rate, cf, kStretcherOptions, 1.0 / file->speed, 1.0);
        st.stretcher->setMaxProcessSize(std::max<size_t>(take, 16384));
        st.stretchChannels = cf;
        st.stretchSpeed = file->speed;
      }
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

int32_t PART::PullFileAudio(PART* part, uint64_t /*position*/, uint32_t channel, uint64_t n,
                            const W* device, void* out, bool reverse) {
  if (!part || !device) return E_POINTER;
  const std::shared_ptr<FILEVIDEODATA> file = part->GetFileVideoData();
  if (!file || !file->AudioReader()) return E_NOTIMPL;
  FileAudioPullState* st = file->pull.get();
  if (!st) return kFileAudioNotPrepared;
  if (!out) return E_POINTER;

  const float gain = TrackGainFactor(*part);
  const uint32_t rate = device->audioDevice.sampleRate;

  if (channel == 0 && file->seekTarget != 0) DropDecoded(*st);
  uint64_t seen = 0;
  bool firstPass = true;
  // Only channel 0's call reads: the other channels of the block take what it split, so every
  // channel hands out the same stretch of the file even when channel 0's queue came up short.
  while (channel == 0) {
    uint64_t available = 0;
    if (channel < st->queues.size())
      available = st->queues[channel].size();
    else if (!st->queues.empty())
      available = st->queues[0].size();
    if (available >= n) break;
    if (seen > 0 && seen >= available) break;
    seen = (available == 0 && firstPass) ? 1 : available;
    firstPass = false;
    FillPass(*file, *st, n, rate, reverse);
  }

  // A channel that the file does not have yields no samples (reported as 0 of n available).
  if (channel >= st->queues.size()) return 1;
  std::vector<float>& queue = st->queues[channel];
  const uint64_t m = queue.size();
  const size_t k = static_cast<size_t>(std::min(m, n));
  const int32_t result = m < n ? static_cast<int32_t>(m + 1) : 0;
  if (device->sampleFormat == 1) {
    double* target = static_cast<double*>(out);
    size_t done = 0;
    while (done < k) {
      // The widening scratch is sized at preparation; a larger block goes through it in pieces.
      const size_t piece = std::min(k - done, std::max<size_t>(st->widen.size(), 1));
      if (st->widen.empty()) break;
      PopFrontSamples(queue, st->widen.data(), piece);
      for (size_t j = 0; j < piece; ++j) target[done + j] = st->widen[j];
      done += piece;
    }
    if (!GainIsOne(gain)) ScaleSamples64(target, k, gain);
    if (part->muted) std::fill(target, target + k, 0.0);
  } else {
    float* target = static_cast<float*>(out);
    PopFrontSamples(queue, target, k);
    if (!GainIsOne(gain))
      for (size_t j = 0; j < k; ++j) target[j] *= gain;
    if (part->muted) std::fill(target, target + k, 0.0f);
  }
  return result;
}

bool PART::IsContinuedBy(const PART* previous, const PART* next) {
  if (!previous || !next) return false;
  const std::shared_ptr<FILEVIDEODATA> a = previous->GetFileVideoData();
  const std::shared_ptr<FILEVIDEODATA> b = next->GetFileVideoData();
  if (!a || !b) return false;
  const std::wstring& pathA = a->resolvedPath.empty() ? a->fil_name : a->resolvedPath;
  const std::wstring& pathB = b->resolvedPath.empty() ? b->fil_name : b->resolvedPath;
  if (pathA.empty() || pathA != pathB) return false;
  // The ranges are in the reader's 100-ns units; the tolerance is 10 samples at the project rate.
  const int64_t lengthA =
      a->br.length < 0 ? static_cast<int64_t>(a->sourceDuration) - a->br.start : a->br.length;
  const int64_t gap = a->br.start + lengthA - b->br.start;
  const uint64_t rate = a->sampleRate > 0 ? static_cast<uint64_t>(a->sampleRate) : 48000;
  const uint64_t magnitude = static_cast<uint64_t>(gap < 0 ? -gap : gap);
  // To the nearest sample: sample positions converted to 100-ns units were truncated.
  return (magnitude * rate + 5'000'000ull) / 10'000'000ull <= 10;
}
