// The Faust makers. Without the Faust plug-in in this system there is nothing to load: both
// answer empty, which their callers already treat as "the plug-in cannot be loaded".
#include "assistant/FaustEffects.h"

std::shared_ptr<EFFX> MakeFaustEffect() { return {}; }

std::shared_ptr<EFFX> MakeFaustEffectFromFile(const std::wstring&) { return {}; }
