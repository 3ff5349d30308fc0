// Importing media files as parts (see MediaImport.h).
#include "creation/MediaImport.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <memory>
#include <vector>

#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/PART.h"
#include "model/VIDEODATA.h"
#include "shell/W.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kFirstAudioStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

// True when one of the reader's streams carries video.
bool HasVideoStream(IMFSourceReader& reader) {
  for (DWORD stream = 0;; ++stream) {
    ComPtr<IMFMediaType> type;
    if (FAILED(reader.GetNativeMediaType(stream, 0, &type))) {
      return false;
    }
    GUID major{};
    if (SUCCEEDED(type->GetMajorType(&major)) && IsEqualGUID(major, MFMediaType_Video)) {
      return true;
    }
  }
}

// The file's name without folder and extension.
std::wstring TitleOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) {
    name.resize(dot);
  }
  return name;
}

// The project the parts are made for: the current one, else the first; may be empty.
std::shared_ptr<AE> TargetProject(const W& window) {
  if (window.currentScene) {
    return window.currentScene;
  }
  return window.scenes.empty() ? nullptr : window.scenes.front();
}

}  // namespace

HRESULT OpenMediaFileAudio(FILEVIDEODATA& file, const std::wstring& path) noexcept {
  ComPtr<IMFSourceReader> reader;
  HRESULT hr = MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader);
  if (FAILED(hr)) {
    return hr;
  }
  const bool video = HasVideoStream(*reader.Get());
  reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
  if (FAILED(hr = reader->SetStreamSelection(kFirstAudioStream, TRUE))) {
    return hr;
  }
  ComPtr<IMFMediaType> wanted;
  if (FAILED(hr = MFCreateMediaType(&wanted))) {
    return hr;
  }
  wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
  if (FAILED(hr = reader->SetCurrentMediaType(kFirstAudioStream, nullptr, wanted.Get()))) {
    return hr;
  }
  ComPtr<IMFMediaType> current;
  if (FAILED(hr = reader->GetCurrentMediaType(kFirstAudioStream, &current))) {
    return hr;
  }
  UINT32 channels = 0;
  UINT32 rate = 0;
  current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
  current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
  if (channels == 0 || rate == 0) {
    return MF_E_INVALIDMEDIATYPE;
  }
  uint64_t duration = 0;
  PROPVARIANT value;
  PropVariantInit(&value);
  if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                 &value)) &&
      value.vt == VT_UI8) {
    duration = value.uhVal.QuadPart;
  }
  PropVariantClear(&value);

  file.SetAudioReader(reader.Detach());
  file.decodedChannels = static_cast<uint16_t>(channels);
  file.waveFormat = WAVEFORMATEX{};
  file.waveFormat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  file.waveFormat.nChannels = static_cast<WORD>(channels);
  file.waveFormat.nSamplesPerSec = rate;
  file.waveFormat.wBitsPerSample = 32;
  file.waveFormat.nBlockAlign = static_cast<WORD>(channels * 4);
  file.waveFormat.nAvgBytesPerSec = rate * channels * 4;
  file.sourceDuration = duration;
  file.fil_name = path;
  file.resolvedPath = path;
  file.noVideo = video ? 0 : 1;
  return S_OK;
}

HRESULT W::AskMediaFilesToInsert(std::vector<std::shared_ptr<PART>>& parts, const std::vector<std::wstring>& files,
                                 uint32_t /*flags*/) {
  if (files.empty()) {
    return E_NOTIMPL;
  }
  const std::shared_ptr<AE> project = TargetProject(*this);
  const uint32_t rate = project ? project->GetSampleRate() : 48000;
  HRESULT result = S_OK;
  for (const std::wstring& path : files) {
    auto payload = std::make_shared<FILEVIDEODATA>();
    const HRESULT opened = OpenMediaFileAudio(*payload, path);
    if (FAILED(opened)) {
      if (SUCCEEDED(result)) {
        result = opened;
      }
      continue;
    }
    payload->voa = 1;
    payload->sampleRate = static_cast<int32_t>(rate);
    payload->size = payload->GetLength();
    auto part = std::make_shared<PART>();
    auto channel = std::make_shared<CHANNEL>(part);
    channel->video = payload;
    part->channels.push_back(std::move(channel));
    part->name = TitleOf(path);
    part->ownerScene = project;
    part->RecalcLength(project.get());
    parts.push_back(std::move(part));
  }
  return result;
}
