#include "model/CHANNEL.h"

#include <objbase.h>

// The complete payload types, so that the slots' destructors are instantiated here.
#include "addons/PDFDATA.h"
#include "addons/SWFDATA.h"
#include "assistant/SCENEPARTDATA.h"
#include "automation/CURVE.h"
#include "devices/DMXDATA.h"
#include "imagefx/COMBODATA.h"
#include "imagefx/MAPXDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "media/HTMLDATA.h"
#include "media/LOTTIEDATA.h"
#include "midi/MIDIDATA.h"
#include "model/CHORDDATA.h"
#include "model/LYRICDATA.h"
#include "model/VIDEODATA.h"
#include "modules/HANDWRITINGDATA.h"
#include "scene3d/P3DATA.h"
#include "scene3d/PLOTDATA.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "shell/SCRIPTDATA.h"
#include "text/ANIMATIONDATA.h"
#include "vector/INKDATA.h"
#include "vector/PRIMANIMDATA.h"

CHANNEL::CHANNEL(const std::shared_ptr<PART>& part) : owner(part) {
  audio = MakeAudioData();
  CoCreateGuid(&g);
}

CHANNEL::~CHANNEL() = default;

void MakeChannel(std::shared_ptr<CHANNEL>& out, const std::shared_ptr<PART>& part) {
  out = std::make_shared<CHANNEL>(part);
}
