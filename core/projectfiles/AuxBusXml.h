#pragma once
// Reading an aux bus element of the project document: the scene's "aux" element holds one child
// per bus, and an older document may hold an "aux" element directly under its root whose buses
// join the current scene. Either way each child, whatever its name, becomes a new one-channel bus
// whose owner is the application object (W::GetMain, never created here), read by AUX::LoadXml.
//
// Linking this file also hands the bus record (which sits below the effect framework) the readers
// that make effects and mixer strips (AUX::xmlReaders), when the program starts.
//
// Threads: main thread.
#include <memory>

#include "engine/AUX.h"
#include "xml3/XML3.h"

class AE;

// A new bus read from `element` for `scene` (may be null: then no effect is made).
std::shared_ptr<AUX> ReadAuxBus(AE* scene, XML3::XMLElement& element);

// Appends a bus read from every child of `list` to `scene`'s bus list, in order; null children
// are passed over. Nothing happens for a null scene.
void ReadAuxBuses(AE* scene, XML3::XMLElement& list);
