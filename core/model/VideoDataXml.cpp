// The project-file element "video" of the video payloads: the attributes every kind has (length,
// tracked objects), the file, image and visualisation kinds' own attributes and children, the
// path resolution of stored media paths, and CreateVideoDataFromXml, which makes the kind an
// element names.
//
// Contract: readers never fail; a missing or unparsable value reads as the reader's default, which
// is not always a new object's (a file payload's pending "voa" reads as -1, a mask's format as 1).
// Writers leave out what the element form leaves out (see each writer).
//
// Media paths from a file are untrusted: a plain name is joined to the project folder; a relative
// path with separators or "..", a rooted path without a drive or a drive-relative path would be
// taken against the process's current folder or climb out of the project folder, so only its file
// name is looked for in the project folder. Absolute paths (drive or network) are the user's own
// media and are checked as they are (existence only: nothing is opened here).
//
// Threads: main (window) thread.
#include <windows.h>

#include <oleauto.h>
#include <wrl/client.h>

#include <cwctype>
#include <string>

#include "addons/SAM_MASK.h"
#include "model/AE.h"
#include "model/PART.h"
#include "model/TIMELINE.h"
#include "model/VIDEODATA.h"
#include "paths/MediaReferences.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "shell/W.h"
#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

namespace xa = xml_attributes;
using Microsoft::WRL::ComPtr;
using XML3::XMLElement;

namespace {

bool IsNullGuid(const GUID& g) noexcept { return IsEqualGUID(g, GUID{}) != 0; }

// The music-visualiser interface of the platform's media player (the calls made here only).
// Interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IWMPEffects : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Render(void* levels, HDC dc, RECT* rect) = 0;
  virtual HRESULT STDMETHODCALLTYPE MediaInfo(LONG channelCount, LONG sampleRate, BSTR title) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPresetTitle(LONG preset, BSTR* title) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPresetCount(LONG* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentPreset(LONG preset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPreset(LONG* preset) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisplayPropertyPage(HWND owner) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoFullscreen(BOOL fullScreen) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFullScreen(void* levels) = 0;
};
#pragma GCC diagnostic pop

constexpr IID kIidWmpEffects = {
    0xD3984C13, 0xC3CB, 0x48E2, {0x8B, 0xE5, 0x51, 0x68, 0x34, 0x0B, 0x4F, 0x0A}};

constexpr uint32_t kFallbackSampleRate = 48000;

bool IsAbsolutePath(const std::wstring& path) {
  const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' &&
                     (path[2] == L'\\' || path[2] == L'/');
  const bool network = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return drive || network;
}

bool IsPlainName(const std::wstring& path) {
  return path.find_first_of(L"\\/:") == std::wstring::npos && path != L"." && path != L"..";
}

// The path a stored media path is first looked for at (see the file comment).
std::wstring FirstCandidate(const std::wstring& stored, const std::wstring& projectFolder) {
  if (IsAbsolutePath(stored)) return stored;
  std::wstring name = stored;
  if (!IsPlainName(stored)) {
    const size_t separator = stored.find_last_of(L"\\/:");
    name = stored.substr(separator + 1);
    if (name == L"." || name == L"..") name.clear();
  }
  std::wstring folder = projectFolder;
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder + name;
}

// A folder is no media file.
bool IsExistingFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Resolves `stored` into `resolved`; a file found only by the search replaces the stored path; a
// file not found at all is listed as missing media for `part`. An empty stored path names no file:
// nothing is looked for or listed.
void ResolveStoredPath(std::wstring& stored, std::wstring& resolved,
                       const std::shared_ptr<PART>& part, const std::wstring& projectFolder) {
  if (stored.empty()) {
    resolved.clear();
    return;
  }
  resolved = FirstCandidate(stored, projectFolder);
  if (IsExistingFile(resolved)) return;
  ResolveMediaPath(resolved, projectFolder);
  if (IsExistingFile(resolved)) {
    stored = resolved;
    return;
  }
  AddMissingMedia({part, resolved});
}

void WriteRect(XMLElement& element, const EFFX::FloatRect& rect) {
  xa::WriteFloat(element, "x", rect.x);
  xa::WriteFloat(element, "y", rect.y);
  xa::WriteFloat(element, "w", rect.w);
  xa::WriteFloat(element, "h", rect.h);
}

void WriteSubtype(XMLElement& element, const char* subtype) {
  element.FindVariable("subtype", true)->SetValue(subtype);
}

}  // namespace

// ---- VIDEODATA ----------------------------------------------------------------------------------

void VIDEODATA::SaveXml(XMLElement& element, PART*) {
  xa::WriteU64(element, "size", size);
  if (aisf > 1) xa::WriteInt(element, "aisf", aisf);
  if (icas != 0) xa::WriteInt(element, "icas", icas);
  if (trackedObjects.empty()) return;
  const auto list = element.FindElement("objecttracking", true);
  for (const TrackedObject& object : trackedObjects) {
    XMLElement objectElement("e");
    for (const auto& [position, keyframe] : object) {
      XMLElement& frame = *objectElement.AddElement("e");
      xa::WriteInt(frame, "o", keyframe.o ? 1 : 0);
      xa::WriteU64(frame, "p", position);
      WriteRect(frame, keyframe.rect);
    }
    list->InsertSharedCopy(SIZE_MAX, objectElement);
  }
}

void VIDEODATA::LoadXml(XMLElement& element, uint32_t rate) {
  size = xa::ReadU64(element, "size", 0);
  aisf = xa::ReadInt(element, "aisf", 0);
  sampleRate = static_cast<int32_t>(rate);
  icas = xa::ReadInt(element, "icas", 0);
  trackedObjects.clear();
  const auto list = element.FindElement("objecttracking");
  if (!list) return;
  for (const auto& objectElement : list->GetChildren()) {
    TrackedObject object;
    for (const auto& frame : objectElement->GetChildren()) {
      TrackingKeyframe keyframe;
      keyframe.o = xa::ReadInt(*frame, "o", 0) != 0;
      keyframe.p = xa::ReadU64(*frame, "p", 0);
      keyframe.rect.x = xa::ReadFloat(*frame, "x", 0.0f);
      keyframe.rect.y = xa::ReadFloat(*frame, "y", 0.0f);
      keyframe.rect.w = xa::ReadFloat(*frame, "w", 0.0f);
      keyframe.rect.h = xa::ReadFloat(*frame, "h", 0.0f);
      object[keyframe.p] = keyframe;
    }
    trackedObjects.push_back(std::move(object));
  }
}

// ---- FILEVIDEODATA ------------------------------------------------------------------------------

void FILEVIDEODATA::SaveXml(XMLElement& element, PART* part) {
  VIDEODATA::SaveXml(element, part);
  WriteSubtype(element, "file");
  xa::WriteFloat(element, "speed", speed);
  xa::WriteText(element, "fil_name", fil_name);
  if (stretch) xa::WriteInt(element, "stretch", 1);
  if (stretchMode != 0) xa::WriteInt(element, "stretchmode", stretchMode);
  xa::WriteInt(element, "dfp", dfp);
  if (ur != 0) xa::WriteInt(element, "ur", ur);
  if (inlineStab != 0) xa::WriteInt(element, "inlinestab", inlineStab);
  if (stabilized != 0) xa::WriteInt(element, "stabilized", stabilized);
  if (!IsNullGuid(forceColorSpace)) xa::WriteGuid(element, "forcecolorspace", forceColorSpace);
  if (wtim != 0) xa::WriteU64(element, "wtim", wtim);
  if (scan > 0) xa::WriteInt(element, "scan", scan);
  // A "voa" read from the file stays pending until the media is opened; saving before that (the
  // media missing, or not opened yet) must write the user's value, not the unopened flag.
  if (!part || part->GetTrack(false)) {
    xa::WriteInt(element, "voa", voaOverride == 0 || voaOverride == 1 ? voaOverride : voa);
  }
  SampleRangeSaveXml(SAMPLERANGE(br.start, br.length), *element.FindElement("br", true));
  if (lipSync) {
    XMLElement copy = XMLElement::DeepCopyConstruct(*lipSync);
    copy.SetElementName("lipsync");
    element.InsertSharedCopy(SIZE_MAX, copy);
  }
  if (proxyWidth != 0 && proxyHeight != 0) {
    xa::WriteInt(element, "proxy_w", proxyWidth);
    xa::WriteInt(element, "proxy_h", proxyHeight);
  }
}

void FILEVIDEODATA::LoadXml(const std::shared_ptr<PART>& part, const std::wstring& projectFolder,
                            XMLElement& element, uint32_t rate) {
  VIDEODATA::LoadXml(element, rate);
  fil_name = xa::ReadText(element, "fil_name");
  ur = xa::ReadInt(element, "ur", 0);
  inlineStab = xa::ReadInt(element, "inlinestab", 0);
  stretch = xa::ReadInt(element, "stretch", 0) != 0;
  stretchMode = xa::ReadInt(element, "stretchmode", 0);
  forceColorSpace = xa::ReadGuid(element, "forcecolorspace");
  stabilized = xa::ReadInt(element, "stabilized", 0);
  wtim = xa::ReadU64(element, "wtim", 0);
  scan = xa::ReadInt(element, "scan", 0);
  ResolveStoredPath(fil_name, resolvedPath, part, projectFolder);
  speed = xa::ReadFloat(element, "speed", 1.0f);
  dfp = xa::ReadInt(element, "dfp", 0);
  SAMPLERANGE range;
  if (const auto child = element.FindElement("br")) {
    SampleRangeLoadXml(range, *child);
  } else {
    SampleRangeLoadXml(range, XMLElement("br"));
  }
  br.start = range.start;
  br.length = range.length;
  voaOverride = xa::ReadInt(element, "voa", -1);
  if (const auto child = element.FindElement("lipsync")) {
    lipSync = std::make_shared<XMLElement>(XMLElement::DeepCopyConstruct(*child));
  }
  proxyWidth = xa::ReadInt(element, "proxy_w", 0);
  proxyHeight = xa::ReadInt(element, "proxy_h", 0);
}

// ---- IMAGEVIDEODATA -----------------------------------------------------------------------------

void IMAGEVIDEODATA::SaveXml(XMLElement& element, PART* part) {
  VIDEODATA::SaveXml(element, part);
  WriteSubtype(element, "image");
  xa::WriteInt(element, "trs", trs);
  xa::WriteText(element, "fil_name", fil_name);
  XMLElement options("iro");
  if (regionOptions.SaveXml(options)) element.InsertSharedCopy(SIZE_MAX, options);
  if (samMasks.empty()) return;
  const auto list = element.FindElement("sam_masks", true);
  for (const auto& mask : samMasks) {
    XMLElement& child = *list->AddElement("s");
    if (mask) mask->SaveXml(child);
  }
}

void IMAGEVIDEODATA::LoadXml(const std::shared_ptr<PART>& part, const std::wstring& projectFolder,
                             XMLElement& element, uint32_t rate) {
  VIDEODATA::LoadXml(element, rate);
  trs = xa::ReadInt(element, "trs", 0);
  if (const auto child = element.FindElement("iro")) {
    regionOptions.LoadXml(*child);
  } else {
    XMLElement empty("iro");
    regionOptions.LoadXml(empty);
  }
  fil_name = xa::ReadText(element, "fil_name");
  resolvedPath = fil_name;
  samMasks.clear();
  if (const auto list = element.FindElement("sam_masks")) {
    for (const auto& child : list->GetChildren()) {
      auto mask = std::make_shared<SAM_MASK>();
      mask->LoadXml(*child);
      samMasks.push_back(std::move(mask));
    }
  }
  ResolveStoredPath(fil_name, resolvedPath, part, projectFolder);
}

// ---- VISUALIZATIONVIDEODATA ---------------------------------------------------------------------

void VISUALIZATIONVIDEODATA::SaveXml(XMLElement& element, PART* part) {
  VIDEODATA::SaveXml(element, part);
  WriteSubtype(element, "visualization");
  xa::WriteInt(element, "prid", presetIndex);
  xa::WriteU64(element, "xi", xi);
  xa::WriteGuid(element, "g", classId);
}

void VISUALIZATIONVIDEODATA::LoadXml(XMLElement& element, uint32_t rate) {
  VIDEODATA::LoadXml(element, rate);
  classId = xa::ReadGuid(element, "g");
  presetIndex = xa::ReadInt(element, "prid", 0);
  xi = xa::ReadU64(element, "xi", 0);
  CreateVisualizer(rate);
}

HRESULT VISUALIZATIONVIDEODATA::CreateVisualizer(uint32_t rate) {
  visualizer.Reset();
  // A class id from a file names any COM class on the machine: only registered visualisers are
  // ever instantiated.
  if (!IsKnownVisualizerClass(classId)) return REGDB_E_CLASSNOTREG;
  ComPtr<IWMPEffects> effects;
  HRESULT hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, kIidWmpEffects,
                                reinterpret_cast<void**>(effects.GetAddressOf()));
  if (FAILED(hr)) {
    ComPtr<IUnknown> object;
    hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(object.GetAddressOf()));
    if (FAILED(hr)) return hr;
    hr = object->QueryInterface(kIidWmpEffects, reinterpret_cast<void**>(effects.GetAddressOf()));
    if (FAILED(hr)) return hr;
  }
  BSTR title = SysAllocString(L"Orbelle");
  effects->MediaInfo(1, static_cast<LONG>(rate), title);
  SysFreeString(title);
  effects->SetCurrentPreset(presetIndex);
  visualizer = effects.Get();
  return S_OK;
}

// ---- Making a payload from its element ----------------------------------------------------------

std::shared_ptr<VIDEODATA> CreateVideoDataFromXml(const std::shared_ptr<PART>& part,
                                                  XMLElement& element, AE* project) {
  const auto subtypeVariable = element.GetVariable("subtype");
  const std::string subtype = subtypeVariable ? subtypeVariable->GetValue() : std::string();
  const uint32_t rate = project ? project->GetSampleRate() : kFallbackSampleRate;
  if (subtype == "visualization") {
    auto video = std::make_shared<VISUALIZATIONVIDEODATA>();
    video->LoadXml(element, rate);
    return video;
  }
  if (subtype != "file" && subtype != "image") return nullptr;
  std::wstring projectFolder;
  if (const std::shared_ptr<W> main = W::GetMain(false)) projectFolder = main->projectFolder;
  if (subtype == "file") {
    auto video = std::make_shared<FILEVIDEODATA>();
    video->LoadXml(part, projectFolder, element, rate);
    return video;
  }
  auto video = std::make_shared<IMAGEVIDEODATA>();
  video->LoadXml(part, projectFolder, element, rate);
  return video;
}
