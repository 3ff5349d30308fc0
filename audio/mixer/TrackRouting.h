#pragma once
// Rebuilding a track's routing connections from its routing record, the track's output panner
// (TRACK::outPan). A panner in round mode (kind 1) follows the track's output routing: its points
// are rebuilt from the audio-device ports that the track's links lead to. A panner of any other
// kind has nothing to rebuild.
//
// The panner record (PAN) has no round mode yet, so no record is of kind 1 and the rebuild does
// nothing; it reports that by returning false.
//
// Threads: main (window) thread; `linksLocked` says whether the caller already holds the scene's
// link lock.
class AE;
class TRACK;
class PAN;

// Rebuilds the routing connections of `track` of `project` from `record` when the record is of
// kind 1. True when something was rebuilt; false when the record is null or of another kind.
bool RebuildTrackRouting(AE* project, TRACK* track, PAN* record, bool linksLocked);
