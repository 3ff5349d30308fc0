#pragma once
// CreateTransform2DEffect: a new 2-D transform effect in its default state (scale 1, no rotation,
// no shift), as the picture masks of effects use it to place their picture. The effect is the
// catalogue's "transform2d", made by the effect factory with its parameter list built.
//
// Threads: main (window) thread, as the effect factory.
#include <memory>

class EFFX;

// The new effect; empty when the factory cannot make it.
std::shared_ptr<EFFX> CreateTransform2DEffect();
