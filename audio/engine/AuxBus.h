#pragma once
// The aux buses in the buffer mix: the stages of W::MixBuffer that concern the buses of the scene,
// the count of linked device outputs, the scene-wide routing query on buses and the deletion of a
// bus. The bus's own operations (AUX::ClearInputs, AddInputFloat, AddInputDouble, HasDeviceFeed,
// CountDeviceOutputs, TrackSendIsIrregular, IsLinked, MixAndProcess, SendOutputs) are declared in
// AUX.h and defined beside these.
//
// Skip rule (shared by MixAuxBuses and ClearAuxFillCounts): a muted bus is skipped; a bus that is
// neither soloed nor within a solo's reach is also skipped while the scene has a soloed track or
// any bus is soloed.
//
// Threads: AnyTrackSendIsIrregular and DeleteAuxBus run on the main thread (see each); the rest on
// the thread that runs the current device buffer, under the engine mutex and the shared
// lock of the scene's link list (the list given). They do not allocate once the buses' buffers
// have reached the device's sizes; exceptions (a latency holder of the wrong type, a FIFO mutex
// that cannot be taken) reach the caller, whose catch-all ends the buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AUX.h"

class AE;
class TRACK;
class W;
struct LINK;

// AUX::TrackSendIsIrregular over the buses of `buses` in order: true at the first bus for which it
// is true; false for an empty track or an empty link list. No level or link list is reported.
// Main thread; `links` held under the scene's link lock.
bool AnyTrackSendIsIrregular(const std::vector<std::shared_ptr<AUX>>& buses, const std::vector<LINK>& links,
                             const std::shared_ptr<TRACK>& track);

// Deletes bus `index` of `scene`: under AE::ModifyLinks, every link with the bus (a device of kind
// 9 with its GUID) at either end is removed, then the bus leaves the scene's bus list (the later
// buses move down by one). Returns false, changing nothing, for an index past the list. The caller
// rebuilds the routing devices and drops its own references. Main thread, engine held still.
bool DeleteAuxBus(AE& scene, size_t index);

// Empties `counts`; for every link whose destination is a device output (kind 1) with a port,
// grows `counts` to at least the port's channel + 1 entries (new entries 0) and adds 1 at that
// channel. Returns the number of entries above 0 (the outputs that receive at least one link).
uint64_t CountLinkedOutputs(const std::vector<LINK>& links, std::vector<int32_t>& counts);

// True when `bus` is skipped by the mix in a scene with `anySolo` (a soloed track or bus).
bool IsAuxSkipped(const AUX& bus, bool anySolo) noexcept;
// True when the scene has a soloed track or any of its buses is soloed.
bool SceneHasSolo(const AE& scene) noexcept;

// Solo reach (before the link mixing): clears every bus's soloReach; sets it on each bus that a
// link from a soloed track reaches, then on each bus that a link from a reached bus reaches,
// until nothing changes.
void UpdateBusSoloReach(AE& scene, const std::vector<LINK>& links);

// The buses' stage of the mix: sets every bus's owner to `app`, sizes its buffer of the active
// width to the device buffer, zeroes it and resets its count; then processes each bus that is not
// skipped (AUX::MixAndProcess, then AUX::SendOutputs with the engine's channel-buffer map and
// flags 0x8000606). With two or more buses the unlinked ones (AUX::IsLinked, kept in `linked`)
// go first, then the linked ones, each group in list order. Needs EnsureEngineState(app).
void MixAuxBuses(W& app, AE& scene, const std::vector<LINK>& links);

// After the buses' stage: sets the fill counts of every bus that is not skipped to 0.
void ClearAuxFillCounts(AE& scene);
