#pragma once
// CreateEffectById: the one operation that turns the short id of an effect (the attribute "n" of
// an XML element) into a new effect - an audio effect, video effect, transition, hosted plug-in,
// MIDI filter, curve effect or text effect - for loading a saved effect with its settings and for
// inserting a fresh one. The caller places the result in an effect chain and owns it from then on.
//
// Ids, compared exactly (case included) unless said otherwise:
// - "custom4" and "custgen_" + any name ("custgen_" in any case) are read as "custom1";
// - "faustx_" (any case) + the path of a Faust source: the Faust plug-in running that source,
//   returned as it is (no first-use steps, no settings, no editor). Only a source under the Faust
//   data folder, or one the user picked in this run (AllowFaustSource), is ever handed to the
//   Faust compiler; any other path gives an empty result. The path is made absolute and
//   normalised first (no ".." parts, no device or stream forms), and the folder test compares
//   whole folder names without regard to case;
// - the ids of the id table (EffectTableIds): audio effects, the built-in plug-ins
//   ("myvsts2|" + name) and "faust", the AI and tool effects, transitions and video effects;
// - the MIDI filters "midif_transpose", "midif_humanize", "midif_ritaccel", the curve effect
//   "curvef_math" and the text effects "texteff_appear", "texteff_trs", "texteff_eff";
// - the names of the user shaders (none are known until the shader subsystem lands);
// - "duck": the look-ahead ducking compressor for `track`, whose speech track the user picks;
// - "trs_" + the lower-case name of a ".cso" or ".hlsl" file in the generators data folder (a
//   shader transition) or in the MIDI-texture data folder (a MIDI-texture shader effect).
// Any other id (also an empty or missing "n", which is added empty) gives an empty result and no
// message.
//
// A fresh effect goes through its first-use steps: AcceptItems (the target parts and the track),
// BuildParameterList, and - except for compressors - the values read through the parameters' get
// callbacks become their defaults. Then either its settings are read from `element`
// (`loadSettings`) or, by `editMode`, its editor is shown: 0 none unless the effect asks for one,
// 1 the edit dialog, 2 the same but an effect with its own editor window opens it and the call
// runs a message loop until that window is gone, then asks "Apply effect?". A declined editor
// gives an empty result. "normalize" (a fresh effect only) and "duck" never show an editor.
//
// Classes that have not landed yet are made as stand-ins (StandInEffects.h) of their row's class
// and construction variant.
//
// Threads: main (window) thread only. With editMode 2 the call runs a nested message loop, so the
// caller's own window procedures may be re-entered before it returns. The factory keeps no state
// between calls apart from the set of user-picked Faust sources (guarded, any thread).
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AE;
class EFFX;
class PART;
class TRACK;

namespace XML3 {
class XMLElement;
}

// `project` (may be null) is used for the ducking chooser and handed to the editor; `owner` (may
// be null) owns the editor and the question after it; `sampleRate` is the project's rate (or
// 48000) for the normalising amplifier; `context` is handed to the construction of video effects
// and user-shader effects only.
std::shared_ptr<EFFX> CreateEffectById(AE* project, HWND owner, int32_t sampleRate, XML3::XMLElement& element,
                                       bool loadSettings, const std::vector<std::shared_ptr<PART>>& targetParts,
                                       std::shared_ptr<TRACK> track, void* context, int32_t editMode);

// The id as the factory reads it: "custom4" and "custgen_..." (any case) become "custom1"; any
// other id is returned as it is.
std::string RewriteEffectId(const std::string& id);

// The ids of the id table, in table order (203 rows). Any thread.
std::vector<std::string> EffectTableIds();

// Remembers `path` as a Faust source the user picked in this run, so that a "faustx_" id naming it
// may be run. Any thread.
void AllowFaustSource(const std::wstring& path);

// True when the Faust source at `path` may be run: its normalised absolute path lies under the
// Faust data folder (the data folders are set up first when that path is still empty) or was
// picked by the user. Main thread.
bool FaustSourceAllowed(const std::wstring& path);
