#include "model/VIDEODATA.h"

#include <mfidl.h>
#include <mfreadwrite.h>

#include "paths/Paths.h"

VIDEODATA::VIDEODATA() = default;
VIDEODATA::VIDEODATA(const VIDEODATA&) = default;
VIDEODATA::~VIDEODATA() = default;

uint64_t VIDEODATA::GetLength() const { return size; }
void VIDEODATA::SetLength(uint64_t samples) { size = samples; }
void VIDEODATA::SetLengthIfUnset(uint64_t samples) {
  if (size == 0) size = samples;
}

FILEVIDEODATA::FILEVIDEODATA() = default;

FILEVIDEODATA::FILEVIDEODATA(const FILEVIDEODATA& other)
    : VIDEODATA(other),
      fil_name(other.fil_name),
      noVideo(other.noVideo),
      audioOnly(other.audioOnly),
      br(other.br),
      sourceDuration(other.sourceDuration),
      speed(other.speed),
      resolvedPath(other.resolvedPath),
      stretch(other.stretch),
      stretchMode(other.stretchMode),
      dfp(other.dfp),
      ur(other.ur),
      inlineStab(other.inlineStab),
      stabilized(other.stabilized),
      forceColorSpace(other.forceColorSpace),
      wtim(other.wtim),
      scan(other.scan),
      lipSync(other.lipSync),
      proxyWidth(other.proxyWidth),
      proxyHeight(other.proxyHeight),
      audioReader(other.audioReader) {
  if (audioReader) audioReader->AddRef();
}

FILEVIDEODATA::~FILEVIDEODATA() { SetAudioReader(nullptr); }

void FILEVIDEODATA::SetAudioReader(IMFSourceReader* reader) noexcept {
  if (audioReader) audioReader->Release();
  audioReader = reader;
}

uint64_t FILEVIDEODATA::GetLength() const {
  const uint32_t rate = sampleRate > 0 ? static_cast<uint32_t>(sampleRate) : 0;
  // "To the end of the source" must not go through the sample conversion as a huge number.
  uint64_t hns = static_cast<uint64_t>(br.length);
  if (br.length < 0) {
    const uint64_t start = br.start > 0 ? static_cast<uint64_t>(br.start) : 0;
    hns = sourceDuration > start ? sourceDuration - start : 0;
  }
  uint64_t n = HnsToSamples(hns, rate);
  if (speed > 0) {
    const float scaled = static_cast<float>(n) / speed;
    n = scaled >= 18446744073709551615.0f ? ~0ull : static_cast<uint64_t>(scaled);
  }
  return n == 0 ? static_cast<uint64_t>(rate) * 10 : n;
}

IMAGEVIDEODATA::IMAGEVIDEODATA() = default;
IMAGEVIDEODATA::IMAGEVIDEODATA(const IMAGEVIDEODATA&) = default;
IMAGEVIDEODATA::~IMAGEVIDEODATA() = default;

VISUALIZATIONVIDEODATA::VISUALIZATIONVIDEODATA() = default;
VISUALIZATIONVIDEODATA::VISUALIZATIONVIDEODATA(const VISUALIZATIONVIDEODATA&) = default;
VISUALIZATIONVIDEODATA::~VISUALIZATIONVIDEODATA() = default;
