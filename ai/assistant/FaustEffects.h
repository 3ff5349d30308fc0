#pragma once
// The Faust effects: a plug-in effect that runs a Faust program. Both makers load the Faust
// plug-in, "faust64.vst3" of the program folder, and wrap it in a plug-in effect (VSTEFF);
// MakeFaustEffectFromFile first hands it the text of a Faust source file through the plug-in's
// exported factory "CreateFaustExportsClass".
//
// The Faust plug-in and its compiler are not part of this system: the plug-in cannot be loaded, so
// both makers answer empty, as they do whenever the plug-in cannot be loaded. Callers decide which
// source files may be run at all (the effect factory runs only sources under the Faust data folder
// or ones the user picked) before they call MakeFaustEffectFromFile.
//
// Threads: main (window) thread.
#include <memory>
#include <string>

class EFFX;

// The Faust plug-in as a plug-in effect; empty when the plug-in cannot be loaded.
std::shared_ptr<EFFX> MakeFaustEffect();

// The Faust plug-in running the source file at `path`; empty when the plug-in cannot be loaded.
std::shared_ptr<EFFX> MakeFaustEffectFromFile(const std::wstring& path);
