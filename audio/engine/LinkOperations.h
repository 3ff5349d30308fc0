#pragma once
// Small operations of the engine over a scene's routing link list and over its tracks' render
// buffers. The link operations are function objects handed to the list's locking operations, so
// that each runs entirely under the lock its caller takes:
//
//   scene->ModifyLinks(DropTransientLinks{});                      // exclusive
//   scene->ModifyLinks(DropPluginDeviceLinks{instance.get()});     // exclusive
//   scene->ReadLinks(CollectTrackOutputLinks{track.get(), &out});  // shared
//   scene->links->ReadLocked(PrepareTrackBuffers{&app});           // shared, start of a step
//
// Both erasing operations walk the list from its last link to its first, so consecutive matches
// are all erased and the remaining links keep their order.
//
// Threads: the two erasing operations run on the main thread inside AE::ModifyLinks; the collection
// on any thread under the shared lock; PrepareTrackBuffers on the thread of the device buffer inside
// the engine step; ResizeTrackBuffers under the engine's global lock (it allocates: never in the
// audio callback's steady state).
#include <cstdint>
#include <vector>

class TRACK;
class W;
struct LINK;
struct VV;

// Erases every transient link (LINK::unsaved set).
struct DropTransientLinks {
  void operator()(std::vector<LINK>& links) const;
};

// Erases every link that comes from the routing device of `instance`: a from-device of kind 3
// whose identifier (all 16 bytes) is the instance's routing id (its GUID with the third group 0,
// as W::BuildRoutingDevices names the device). Links to the instance's device stay. A null
// instance erases nothing.
struct DropPluginDeviceLinks {
  const VV* instance = nullptr;
  void operator()(std::vector<LINK>& links) const;
};

// Appends to `result`, in list order, a copy of each link whose from-track is `track` and whose
// to-device (of kind 1, the audio device) and to-port are both present. A null track or result
// collects nothing.
struct CollectTrackOutputLinks {
  const TRACK* track = nullptr;
  std::vector<LINK>* result = nullptr;
  void operator()(const std::vector<LINK>& links) const;
};

// Drops the channel FIFO data of every track of the application's current scene (W::currentScene;
// nothing without one, so the buffer thread never makes a scene), in list order, with
// TRACK::BufferOp 9; while the application records, an armed track is skipped (its FIFOs hold
// what the recording still has to write). The link list is not read.
struct PrepareTrackBuffers {
  W* app = nullptr;
  void operator()(const std::vector<LINK>& links) const;
};

// Sizes `track`'s engine records to its channel count and `blockSize` frames (TRACK::BufferOp 8
// with the block size as int32_t): the device buffer size times the scene's speed factor, computed
// by the caller.
void ResizeTrackBuffers(TRACK& track, int32_t blockSize);
