#pragma once
// The pan setup of the audio device: the panners (PAN) that place the engine's channels on the
// device's outputs. The settings keep one setup per ASIO driver; the one of the driver in use is
// loaded whenever a project has opened its device.
//
// Settings form (options document): root children named "pan_setup", each with "cid" (the
// driver's class id, registry form) and one child per pan record in order, each in the panner's
// own form (PAN::LoadXml).
//
// Threads: loaded and changed on the main (window) thread; the audio engine reads the records
// while they are held still.
#include <windows.h>

#include <vector>

#include "mixer/PAN.h"

// The pan records of the device in use, in channel order; empty until a setup was loaded.
std::vector<PAN>& DevicePanSetup();

// Finds the first "pan_setup" entry of the options document whose "cid" equals `driverClassId`
// and replaces DevicePanSetup() with its records. True when an entry was found; otherwise (also
// without an options document, or for the null class id) the records stay as they are.
bool LoadPanSetup(const GUID& driverClassId);
