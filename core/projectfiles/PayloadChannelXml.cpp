// The payload channel element of the project document ("m" of a part's "channels"):
// CHANNEL::SaveXml / CHANNEL::LoadXml.
//
// Design notes:
// - Each payload kind lives in a child named by its key. MIDI, lyric, script, animation, shader
//   visualisation and video payloads are written and read by their own element code. The other
//   kinds (curve, dmx, handwriting, plotdata, lottie, scenepartdata, combo, pdf, mapx, swf, modp,
//   p3, html, primanim, ink, chord, scale) have no complete element form in their classes yet: the
//   reader makes the payload object, so that the part keeps its kind, and keeps the child as read
//   in CHANNEL::keptPayloadElements; the writer puts it back (an empty child when the payload was
//   made in memory). What the payload objects do hold is written from them over the kept copy, so
//   that edits made since reading are saved: the points of curve and DMX payloads (the curve's
//   "points" child), the plot length "sz" and the chord and scale lengths "s".
// - The raw audio file is named by its file name only ("f"). The reader never lets that name leave
//   the project folder: only its last path component is used, "." and ".." count as no name, and
//   a file that is not there is looked for by ResolveMediaPath and otherwise entered in the
//   missing-media list. The file is read, not written, so it is opened for reading only. A file
//   that is missing keeps its name in the audio, so that saving again keeps the reference.
//
// Threads: main (window) thread; the part and its channels are held still.
#include <windows.h>

#include <memory>
#include <string>

#include "ElementValues.h"
#include "addons/PDFDATA.h"
#include "addons/SWFDATA.h"
#include "assistant/SCENEPARTDATA.h"
#include "automation/CURVE.h"
#include "devices/DMXDATA.h"
#include "files/Files.h"
#include "imagefx/COMBODATA.h"
#include "imagefx/MAPXDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "media/HTMLDATA.h"
#include "media/LOTTIEDATA.h"
#include "midi/MIDIDATA.h"
#include "model/AE.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/CHORDDATA.h"
#include "model/LYRICDATA.h"
#include "model/PART.h"
#include "model/VIDEODATA.h"
#include "modules/HANDWRITINGDATA.h"
#include "paths/Paths.h"
#include "projectfiles/ProjectFiles.h"
#include "scene3d/P3DATA.h"
#include "scene3d/PLOTDATA.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "shell/SCRIPTDATA.h"
#include "text/ANIMATIONDATA.h"
#include "vector/INKDATA.h"
#include "vector/PRIMANIMDATA.h"
#include "xml3/XML.h"

namespace {

namespace ev = element_values;
using XML3::XMLElement;

// The last path component of `path` ("\" and "/" both separate).
std::wstring LastComponent(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The stored file name reduced to a plain name inside the project folder: its last component,
// without a drive or stream prefix; empty for "." and "..".
std::wstring PlainFileName(const std::wstring& stored) {
  std::wstring name = LastComponent(stored);
  const size_t colon = name.find_last_of(L':');
  if (colon != std::wstring::npos) name = name.substr(colon + 1);
  if (name == L"." || name == L"..") name.clear();
  return name;
}

bool IsRegularFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Appends the kept element of `key` (or an empty one) to `element` when `slot` holds a payload.
template <typename Payload>
XMLElement* WriteKept(const CHANNEL& channel, const std::shared_ptr<Payload>& slot, const char* key,
                      XMLElement& element) {
  if (!slot) return nullptr;
  const auto kept = channel.keptPayloadElements.find(key);
  if (kept == channel.keptPayloadElements.end() || !kept->second) return element.AddElement(key);
  XMLElement copy = XMLElement::DeepCopyConstruct(*kept->second);
  copy.SetElementName(key);
  return element.InsertElement(SIZE_MAX, copy).get();
}

// When `element` has a child `key`: a new payload in `slot`, the child kept for writing back.
// Returns the child read, or null.
template <typename Payload>
std::shared_ptr<XMLElement> ReadKept(CHANNEL& channel, std::shared_ptr<Payload>& slot, const char* key,
                                     XMLElement& element) {
  const auto child = element.FindElement(key);
  if (!child) return nullptr;
  slot = std::make_shared<Payload>();
  channel.keptPayloadElements[key] = std::make_shared<XMLElement>(XMLElement::DeepCopyConstruct(*child));
  return child;
}

}  // namespace

void CHANNEL::SaveXml(XMLElement& element, PART* part) {
  // 1. - 4. The raw audio.
  if (!modp) ev::WriteText(element, "f", audio ? LastComponent(audio->path) : std::wstring());
  ev::WriteGuid(element, "g", g);
  if (audio && audio->ss != 4) ev::WriteInt(element, "ss", static_cast<int32_t>(audio->ss));
  // A kept element that carries only attributes is written too: dropping it would lose them.
  if (audio && audio->kept && (audio->kept->GetChildrenNum() > 0 || audio->kept->GetVariableNum() > 0))
    element.AddElement("midisave")->InsertElement(SIZE_MAX, *audio->kept);

  // 5. The payload kinds, in the file's order.
  if (video) video->SaveXml(*element.AddElement("video"), part);
  if (XMLElement* e = WriteKept(*this, curve, "curve", element)) CURVE::SaveXml(*curve, *e);
  if (XMLElement* e = WriteKept(*this, dmx, "dmx", element)) CURVE::SaveXml(*dmx, *e);
  if (lyric) lyric->SaveXml(*element.AddElement("lyric"));
  WriteKept(*this, handwriting, "handwriting", element);
  if (XMLElement* e = WriteKept(*this, plot, "plotdata", element)) ev::WriteU64(*e, "sz", plot->sz);
  if (animation) animation->SaveXml(*element.AddElement("animation"));
  WriteKept(*this, lottie, "lottie", element);
  WriteKept(*this, scenepart, "scenepartdata", element);
  WriteKept(*this, combo, "combo", element);
  WriteKept(*this, pdf, "pdf", element);
  WriteKept(*this, mapx, "mapx", element);
  WriteKept(*this, swf, "swf", element);
  WriteKept(*this, modp, "modp", element);
  WriteKept(*this, p3, "p3", element);
  WriteKept(*this, html, "html", element);
  WriteKept(*this, primanim, "primanim", element);
  WriteKept(*this, ink, "ink", element);
  if (script) script->SaveXml(*element.AddElement("script"));
  if (XMLElement* e = WriteKept(*this, chord, "chord", element)) ev::WriteU64(*e, "s", chord->length);
  if (XMLElement* e = WriteKept(*this, scale, "scale", element)) ev::WriteU64(*e, "s", scale->length);
  if (hv) hv->SaveXml(*element.AddElement("hv"));
  if (midi) midi->SaveXml(*element.AddElement("midi"));
}

void CHANNEL::LoadXml(const std::shared_ptr<PART>& part, AE* project, const std::wstring& projectFolder,
                      XMLElement& element) {
  // 1. - 2. File name and identity.
  const std::wstring fileName = PlainFileName(ev::ReadText(element, "f"));
  std::wstring path = projectFolder + L"\\" + fileName;
  g = ev::ReadGuid(element, "g", GUID{});

  // 3. The payload kinds.
  if (const auto child = element.FindElement("midi")) {
    midi = std::make_shared<MIDIDATA>();
    midi->LoadXml(project, part.get(), *child);
  }
  if (const auto child = ReadKept(*this, curve, "curve", element)) CURVE::LoadXml(*curve, *child);
  if (const auto child = ReadKept(*this, dmx, "dmx", element)) CURVE::LoadXml(*dmx, *child);
  if (const auto child = element.FindElement("lyric")) {
    lyric = std::make_shared<LYRICDATA>();
    lyric->LoadXml(*child);
  }
  ReadKept(*this, handwriting, "handwriting", element);
  if (const auto child = ReadKept(*this, plot, "plotdata", element)) plot->sz = ev::ReadU64(*child, "sz", plot->sz);
  if (const auto child = element.FindElement("animation")) {
    animation = std::make_shared<ANIMATIONDATA>();
    animation->LoadXml(project, part, *child);
  }
  ReadKept(*this, lottie, "lottie", element);
  ReadKept(*this, scenepart, "scenepartdata", element);
  ReadKept(*this, combo, "combo", element);
  ReadKept(*this, pdf, "pdf", element);
  ReadKept(*this, mapx, "mapx", element);
  ReadKept(*this, swf, "swf", element);
  ReadKept(*this, modp, "modp", element);
  ReadKept(*this, p3, "p3", element);
  ReadKept(*this, html, "html", element);
  ReadKept(*this, primanim, "primanim", element);
  ReadKept(*this, ink, "ink", element);
  if (const auto child = ReadKept(*this, chord, "chord", element)) chord->length = ev::ReadU64(*child, "s", 0);
  if (const auto child = ReadKept(*this, scale, "scale", element)) scale->length = ev::ReadU64(*child, "s", 0);
  if (const auto child = element.FindElement("hv")) {
    hv = std::make_shared<HLSLVISUALIZATION>();
    hv->LoadXml(*child);
  }
  if (const auto child = element.FindElement("script")) {
    script = std::make_shared<SCRIPTDATA>();
    script->LoadXml(*child);
  }
  if (const auto child = element.FindElement("video")) video = CreateVideoDataFromXml(part, *child, project);

  // 4. - 7. The raw audio: a new, empty audio, then the file when it is found.
  audio = MakeAudioData();
  if (!FileExists(path.c_str())) {
    ResolveMediaPath(path, projectFolder);
    if (!FileExists(path.c_str())) AddMissingMedia({part, path});
  }
  if (ev::ReadInt(element, "ss", 0) == 8) audio->ss = 8;
  // The file stays named even when it is missing or unreadable, so that saving the project again
  // does not lose the reference that the missing-media report lists.
  if (!fileName.empty()) audio->path = path;
  if (IsRegularFile(path)) ReadFileToBuffer(path.c_str(), audio->samples);

  // 8. The kept element.
  if (const auto kept = element.FindElement("midisave")) {
    if (kept->GetChildrenNum() > 0 && kept->GetChildren().front())
      audio->kept = std::make_shared<XMLElement>(XMLElement::DeepCopyConstruct(*kept->GetChildren().front()));
  }
}
