#pragma once
// The built-in plug-ins: fifteen audio plug-ins that belong to the program itself instead of being
// loaded from plug-in files, known by a fixed effect id ("myvsts2|" + name, used by the effect
// catalogue and factory) and a fixed plug-in class id, {D21425BC-614E-413D-A2E0-B45855F523xx}
// with xx the row number 00 to 0E (stored with a saved instance).
//
// Creating one makes a plug-in instance (VV) named by the id whose instance id is the class id,
// and wraps it in a plug-in effect (VSTEFF). The plug-ins' own sound processing is not part of
// this system: the instance's host object is a pass-through that keeps the plug-in's state chunk
// (so a saved state survives a save and a load) and has no parameters, and the effect passes the
// audio through unchanged.
//
// Failures give an empty pointer and show nothing; the caller decides what to report.
//
// Threads: main (window) thread.
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

class EFFX;
class VSTEFF;
struct VV;

struct BuiltinPluginRow {
  const char* id;  // the effect id, "myvsts2|" + name (compared case-sensitively)
  GUID classId;
};

inline constexpr size_t kBuiltinPluginCount = 15;

// The registry, in the order of the class ids' last byte (00 to 0E).
const std::array<BuiltinPluginRow, kBuiltinPluginCount>& BuiltinPlugins();

// A new instance of the plug-in `id` with the class id `classId`: its pass-through host object,
// the id as its plug-in name (VV::path) and the class id as its instance id (VV::g). The instance
// is not added to the application object's list; the effect that wraps it holds it.
std::shared_ptr<VV> CreateBuiltinInstance(std::string_view id, const GUID& classId);

// The plug-in effect around a new instance of the plug-in `id` / `classId`, made for the
// application object (W::GetMain, created when needed); empty when no instance could be made.
std::shared_ptr<VSTEFF> CreateBuiltinPlugin(std::string_view id, const GUID& classId);

// The plug-in effect of the row whose id equals `id`; empty for any other id.
std::shared_ptr<EFFX> CreateBuiltinPluginById(std::string_view id);

// A new instance of the row whose class id equals `classId` (rows compared in order 00 to 0E);
// empty for a class id not in the table. Used when a saved plug-in instance names such a class.
std::shared_ptr<VV> FindBuiltinPluginByGuid(const GUID& classId);
