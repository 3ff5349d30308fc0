#pragma once
// The refresh of the routing links of the application's plug-in instances, asked for by code that
// adds, removes or re-routes plug-ins, tracks or parts (project loading, plug-in changes, the
// plug-in scan, part and instrument insertion, file import, playback start and stop).
//
// The routing links themselves are the project's LINK records, owned by the project model and
// edited through AE::ModifyLinks; the refresh leaves them, the routing devices and ports, the
// instances and the tracks exactly as they are. UpdatePluginLinks changes nothing: it only lets go
// of the instance pointer it was given. RefreshPluginLinks calls it once without an instance and,
// unless `onlyWithoutInstance`, once for every instance of the application's list (W::vsts), in
// list order, each call with its own shared pointer.
//
// These are the application object's operations; they live here, beside the engine, because the
// application object's library sits below the engine.
//
// Threads: any thread that may hold shared pointers to the instances; neither reads or writes any
// state apart from walking the instance list, which must not change meanwhile (the main thread
// changes it).
#include <memory>

class W;
struct VV;

void RefreshPluginLinks(W& app, bool onlyWithoutInstance);

void UpdatePluginLinks(W& app, std::shared_ptr<VV> instance, bool remove);
