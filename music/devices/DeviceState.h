#pragma once
// The device state that the application object holds for this subsystem: the audio stream buffer
// and the control-surface state. W holds both by shared pointer (the application object's library
// sits below this one); EnsureDeviceState makes them for a W that does not hold them yet.
//
// Threads: main (window) thread, before the audio engine or a control surface uses the state.
class W;

// Makes W::audioStream (an empty buffer with its manual-reset event, not signalled) and
// W::mackieControl (no lamps lit, display values -1) when they are null; keeps existing ones.
void EnsureDeviceState(W& app);
