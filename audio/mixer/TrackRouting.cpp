#include "mixer/TrackRouting.h"

bool RebuildTrackRouting(AE* /*project*/, TRACK* /*track*/, PAN* /*record*/, bool /*linksLocked*/) {
  return false;
}
