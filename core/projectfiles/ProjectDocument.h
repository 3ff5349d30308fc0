#pragma once
// The project document "project.ob2": the writer of the whole document and the readers of the
// root element's children, which W::LoadProject calls in its own order.
//
// Values are attribute texts: integers "%i", unsigned 64-bit "%llu", floats "%f", GUIDs in the
// braced upper-case registry form, texts UTF-8, bytes Base64 in CR LF-ended lines of 64
// characters. A reader takes a missing or unparsable value as its default; a list element's
// children are taken in order whatever their names.
//
// Readers never add anything to the document they read. A plug-in named in a document is made
// only when it is a known plug-in (see hosting/PluginLoading.h); one that is not known is dropped
// together with its presets.
//
// Threads: main (window) thread; the application object and its scenes must be held still.
#include <string>

#include "xml3/XML3.h"

class W;
class AE;

// Fills `document` (a new XML3 document, root "e") with the application object's state: the root
// attributes and every root child in the document's order, one "ae" per scene. With `recovery`
// the root gets recovery="1". A queued render element is written and then dropped from `app`.
// The stored effect presets get an empty "clsid" (in `app` too). "ribmin" (no ribbon yet) and
// "dmxmixer" (no DMX mixer window yet) are not written.
void WriteProjectDocument(W& app, XML3::XML& document, bool recovery);

// The readers of the root children. Each takes the root element "e". Lists of `app` are appended
// to unless the reader says it replaces them.
// "dmx": replaces the DMX output targets.
void ReadDmxTargets(W& app, XML3::XMLElement& root);
// "bays": appends one bay per child, each part read with `scene` and `projectFolder`.
void ReadBays(W& app, XML3::XMLElement& root, AE* scene, const std::wstring& projectFolder);
// "vsts": re-creates the plug-in instances (only plug-ins the program knows; see the hosting),
// each with its options and its presets that hold data. Library instruments ("orchestra" not 0)
// are made by the instrument library, which does not exist yet: they are skipped.
void ReadPluginInstances(W& app, XML3::XMLElement& root);
// "effectpresets", "linkpresets" (links read against `scene`), "controllermappings" (each resolved
// against the project's automation targets), "keyboardmappings".
void ReadEffectPresets(W& app, XML3::XMLElement& root);
void ReadLinkPresets(W& app, XML3::XMLElement& root, AE* scene);
void ReadControllerMappings(W& app, XML3::XMLElement& root);
void ReadKeyboardMappings(W& app, XML3::XMLElement& root);
// "metronome" (channel list, replaced when the element has attributes) and "custommetronome"
// (both sounds always set, empty when missing).
void ReadMetronomeChannels(W& app, XML3::XMLElement& root);
// The older root-level "aux" and "streamingservers" children, read into `scene`: every child of a
// root-level "aux" is a bus appended to the scene (ReadAuxBuses).
void ReadLegacyAuxAndStreams(W& app, XML3::XMLElement& root, AE* scene);
// "customfontfiles" (appended; the font loader that would then load them does not exist yet),
// "asiomixer" (child j into W::deviceChannelStrips[j], for j below the strips, the children and
// the device's inputs + outputs), "scripts" (replaces the stored element; empty when missing).
void ReadCustomFontFiles(W& app, XML3::XMLElement& root);
void ReadAsioMixer(W& app, XML3::XMLElement& root, AE* scene);
void ReadScripts(W& app, XML3::XMLElement& root);
// "commandmap" (appended), "savedselections" (by "n", replacing an entry of the same name),
// "selscenes" (up to the first missing or out-of-range index; the list is made on the first valid
// one), "dmxmixer" (nothing yet: the DMX mixer window that would take it does not exist).
void ReadCommandMap(W& app, XML3::XMLElement& root);
void ReadSavedSelections(W& app, XML3::XMLElement& root);
void ReadSelectedScenes(W& app, XML3::XMLElement& root);
void ReadDmxMixer(W& app, XML3::XMLElement& root);
