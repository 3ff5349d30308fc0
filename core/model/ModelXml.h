#pragma once
// The XML forms of the model records that the snapshot undo action (GENERICITEMCHANGE) stores:
// parts, tracks, mixer strips, part fades, the scene's director options and the small records they
// embed (brush, point path, mini-marker list). Attribute and child names are those of the project
// file; the conditions under which a value is written are the project file's too, so a value that
// the file form leaves out reads back as the member's constructed default.
//
// Loading is done in place, into an object that exists: the objects that a record holds in lists
// (payload records, takes, attached parts, versions, the part before rasterization, sub-tracks,
// track versions, parts of a track, effects) are matched by their identity (`g`, or an effect's
// `clsid`) and each one found is loaded from its element. The membership and order of those lists
// are not changed: the payloads of a payload record, the effects' own kinds and the inside
// transitions' effects have no XML form in the program yet, so an object missing from a list
// could not be made again whole, and one taken out would be lost for the next exchange.
// A track's panners are written as "inpan" / "outpan" (PAN::SaveXml) when the track has them; a
// load makes or updates them, and drops one whose element is missing.
// Members that hold objects without an XML form yet (automation entries, layer
// and vcdsp records, transforming track, mat and subt items, DMX parameters; a part's transform
// record) are neither written nor changed by a load.
//
// Floats are written with six decimals (XMLVariable::SetValueFloat).
//
// Threads: main (window) thread; the objects written or loaded must be held still.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "model/MINIMARKER.h"
#include "text/GuidText.h"
#include "xml3/XML3.h"

class AE;
class AUX;
class BRUSH;
class POINTPATH;
class PART;
class TRACK;
class EFFX;
struct AE_DIRECTOR;
struct MixerStrip;
struct PARTFADE;


// The attributes of a part's fade record on the part's element: "fin" and "fout" (decimal signed
// 64-bit) always, "fadeapplytol" and "fadeapplytor" when not 0, "leftmode" and "rightmode" when
// above 0. Loading leaves a member at 0 when its attribute is missing.
void PartFadeSaveXml(const PARTFADE& fade, XML3::XMLElement& element);
void PartFadeLoadXml(PARTFADE& fade, const XML3::XMLElement& element);

// A brush as the attributes of `element`; the cached Direct2D state and the editor are not
// written, and a load leaves them alone.
void BrushSaveXml(const BRUSH& brush, XML3::XMLElement& element);
void BrushLoadXml(BRUSH& brush, XML3::XMLElement& element);

// A point path as one "pt" child ("x", "y") per point.
void PointPathSaveXml(const POINTPATH& path, XML3::XMLElement& element);
void PointPathLoadXml(POINTPATH& path, XML3::XMLElement& element);

// A mixer strip: "fader" when it differs from 1.0 by 0.001 or more, "gain" when it differs from
// 0.0 by 0.001 or more, an "effects" child with one "e" per effect (EFFX::SaveXml). True when
// anything was written. The load reads "fader" (default 1.0), "gain" (default 0.0) and the state
// of the strip's effects.
bool MixerStripSaveXml(const MixerStrip& strip, XML3::XMLElement& element);
void MixerStripLoadXml(MixerStrip& strip, AE* scene, XML3::XMLElement& element);

// A part: its members under the project file's keys ("n", "g", "pos", "muted", the fades and the
// rest), its takes, attached parts, versions and the part before rasterization as nested part
// elements, its effects, its payload records ("channels", one "m" each: "g" and "ss"; none for a
// ghost part, only the first for a MOD-player part), the automation of `vis`. The load reads them
// back in place (see the header comment) and then recomputes the part's length with `scene` when
// it is given. `projectPath` is the folder against which media paths are resolved.
void PartSaveXml(PART& part, XML3::XMLElement& element);
void PartLoadXml(PART& part, const std::shared_ptr<PART>& self, AE* scene,
                 const std::wstring& projectPath, XML3::XMLElement& element);

// A track: its members under the project file's keys ("n", "g", "muted", "solo", "timelines",
// "effects", "live", "parts", "subtracks", "versions" and the rest; "nch" from the channel count
// asked quietly). The load reads them back in place; "excludevideo" 1 clears the video-visible
// value.
void TrackSaveXml(TRACK& track, XML3::XMLElement& element);
void TrackLoadXml(TRACK& track, const std::shared_ptr<TRACK>& self, AE* scene,
                  const std::wstring& projectPath, XML3::XMLElement& element);

// The scene's director options ("directoroptions"): "value", and one "o" child ("n", "v") per
// option. The load replaces the options.
void DirectorOptionsSaveXml(const AE_DIRECTOR& director, XML3::XMLElement& element);
void DirectorOptionsLoadXml(AE_DIRECTOR& director, XML3::XMLElement& element);

// ---- Snapshot texts: the item written into a fresh document, serialised ----------------------
// Root elements: "p" (part), "t" (track), "effect", "m0"/"m1" (master strip by index),
// "directoroptions", "minimarkers" (one "mm" child per mini-marker), "aux" (AUX::SaveXml).
std::string PartXmlText(PART& part);
std::string TrackXmlText(TRACK& track);
std::string EffectXmlText(EFFX& effect);
std::string AuxXmlText(const AUX& bus);
std::string MixerStripXmlText(const MixerStrip& strip, int index);
std::string DirectorOptionsXmlText(const AE_DIRECTOR& director);
std::string MiniMarkersXmlText(std::vector<MINIMARKER>& markers);

// Parses `text` into `document`; true when it parses and its root element is named `rootName`
// (a snapshot of another item, or no snapshot text at all, is refused).
bool ParseSnapshotText(const std::string& text, const char* rootName, XML3::XML& document);
