#pragma once
// VV: one loaded plug-in instance: its host object, its identity, the options the user set on it
// and its state presets. The application object (W::vsts) keeps the list of live instances; the
// effect wrappers that route audio through an instance share it. The project document stores every
// instance of that list that the program did not make on its own.
//
// Stored fields (project keys): g, f, custonname, thr, sop, orchestra, vstclass, outs,
// orchestraname, orchestratype, styleplayer, og, og2, the presets, and the host's state.
//
// Threads: made and changed on the main (window) thread.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VSTPRESET;
class VSTZ;

struct VV {
  // A new id (CoCreateGuid), no host object, every option 0 and every text empty.
  VV();
  VV(const VV&) = delete;
  VV& operator=(const VV&) = delete;
  ~VV();

  // Identifies the instance in the project; the effect elements refer to it ("g").
  GUID g{};
  // The plug-in file ("f").
  std::wstring path;
  // The name the user gave the instance; empty = the plug-in's own name ("custonname").
  std::wstring customName;
  // The plug-in itself; null while no host object is loaded.
  std::shared_ptr<VSTZ> host;
  // The instance runs on a worker thread of its own ("thr").
  int32_t multithreadMode = 0;
  // The offline render skips this instance when not 0 ("sop").
  int32_t skipOfflineProcessing = 0;
  // Instrument-library instrument number; 0 = not a library instrument ("orchestra").
  int32_t orchestra = 0;
  // Library instrument type and name ("orchestratype", "orchestraname").
  int32_t orchestraType = 0;
  std::wstring orchestraName;
  // Style-player setting of a library instrument ("styleplayer").
  int32_t stylePlayer = 0;
  // The two group ids of a library instrument ("og", "og2").
  GUID og{};
  GUID og2{};
  // The plug-in kind number handed to the loader ("vstclass").
  int32_t pluginClass = 0;
  // Number of audio outputs ("outs").
  int32_t audioOutputs = 0;
  // The instance's state presets, in menu order.
  std::vector<std::shared_ptr<VSTPRESET>> presets;
  // Set on the instrument that the program makes by itself for a MIDI track without one; such an
  // instance is made again when the project is opened and is not stored.
  uint8_t autoInstrument = 0;
};
