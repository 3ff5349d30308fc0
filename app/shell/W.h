#pragma once
// W: the main window object; the first entry of the process-wide window list is also the
// application object. What the foundation and the project model need so far: the main window
// handle, the temporary-folder setting, the lookup of the application object, the menu refresh
// after a change of UI language, the scenes of the project with the current scene, the transport's
// playing and recording state, the audio device's rate, channels and sample format, the MIDI ports,
// and the routing devices that the scenes' routing links name.
//
// Two ways to make a W: the main window's creation enters its W in Windows(); code that needs the
// application object without holding a window asks GetMain(true), which makes one process-wide W
// once (kept until the process ends).
//
// Threads:
// - Windows() and RebuildMainMenu(): main (window) thread only. The list itself has no lock.
// - GetMain(): any thread. It reads Windows(), so a thread other than the main thread may see the
//   list only while the main thread is not changing it (the window list changes at start-up and
//   shut-down). Making the process-wide W is serialised, so concurrent GetMain(true) calls get
//   the same object.
// - hMainWindow and tempFolder are written on the main thread (start-up, options); other threads
//   read them.
// - scenes, currentScene and GetCurrentAE: main thread only.
// - playing and recording are written by the transport on the main thread and read by the audio
//   engine, the video renderer and the model on any thread (atomics).
// - audioDevice, midiPorts and sampleFormat are written when the devices are (re)opened on the main
//   thread and read by any thread while they are open.
// - BuildRoutingDevices and routingDevices: main thread. The records in the list are not changed
//   once built; a rebuild replaces the list, and links keep their own shared pointers to the old
//   records, so a thread that reads a link's device never sees one destroyed.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/AsioDrivers.h"
#include "shell/MainWindowParams.h"

namespace XML3 {
class XML;
}

class AE;
class PART;
struct LINKDEVICE;

// One bay of the application object: a labelled collection of parts kept beside the timeline.
struct BAY {
  std::wstring label;
  std::vector<std::shared_ptr<PART>> parts;
  std::vector<std::shared_ptr<PART>> more;
};

class W {
 public:
  // The state of the audio device that the engine plays through.
  struct AudioDevice {
    // The device's current rate, asked of the driver when the device is opened and kept here;
    // 0 = not known (no device open).
    uint32_t sampleRate = 0;
    // The device's input and output channels; 0 while no device is open.
    uint32_t inputChannels = 0;
    uint32_t outputChannels = 0;
  };

  // The MIDI ports of the system that the application has opened.
  struct MidiPorts {
    uint32_t inputs = 0;
    uint32_t outputs = 0;
  };

  // The main window; null while the object has no window. Receives WM_SAVESETTINGS_REQUEST.
  HWND hMainWindow = nullptr;

  // --- The open project document (main thread) ---
  // Full path of the open project file; empty for a project not yet saved.
  std::wstring projectFilePath;
  // File-name part of that path.
  std::wstring projectFileName = L"project.ob2";
  // Folder of the project, without a trailing backslash; media and backups live below it.
  std::wstring projectFolder;
  // The project's name (the document's root attribute "n"); shown in the window title.
  std::wstring projectName;
  // Set by every edit, cleared by a successful normal save.
  int32_t ProjectModified = 0;
  // True while an effect is being applied to a part's audio; recovery copies wait for it.
  std::atomic<bool> busy{false};
  // The bays; the list always exists and may be shared with other holders.
  std::shared_ptr<std::vector<std::shared_ptr<BAY>>> bays =
      std::make_shared<std::vector<std::shared_ptr<BAY>>>();
  // The ASIO driver the project plays through (no driver chosen in a new object).
  AsioDriverRecord asioDriver;

  // Writes the project document (or a recovery / crash-recovery copy) and everything around it.
  // Returns the path written, or empty when nothing was written. Defined by the project files
  // library. Main thread.
  std::wstring SaveProject(bool recovery, bool chooseFolder, bool crash);
  // Fills this freshly made object from a parsed project document while its main window `window`
  // is being created. False when no audio driver could be opened (the window is then destroyed).
  // Defined by the project files library. Main thread.
  bool LoadProject(HWND window, XML3::XML& document, const MainWindowParams& params);
  // Opens `record`'s driver (the suite's own driver in process, any other through COM) asking for
  // `wantedBufferSize` frames (used only when not 0, within the driver's limits and a multiple of
  // its granularity; else the driver's preferred size). True on success. Main thread.
  bool OpenAsioDriver(AsioDriverRecord& record, int32_t wantedBufferSize);
  // The temporary-folder setting; empty = not set (then the system temporary folder is used).
  std::wstring tempFolder;

  // The application object: the first entry of Windows(); when the list is empty, the process-wide
  // W made once on the first call with create = true (that one is returned by later calls with
  // create = true only); otherwise null.
  static std::shared_ptr<W> GetMain(bool create);

  // The process-wide window list; the first entry is the application object.
  static std::vector<std::shared_ptr<W>>& Windows();

  // Called after the UI language changed. When the main window has a classic menu bar, redraws
  // it (there are no menu resources yet to rebuild it from); otherwise does nothing.
  void RebuildMainMenu();

  // The current scene: when no scene is held, makes one (std::make_shared<AE>) and appends it;
  // when there is no current scene, the first one becomes current; a scene without an owner gets
  // this object. Never null. Defined by the project model library (core_model), which makes scenes.
  std::shared_ptr<AE> GetCurrentAE();

  // Rebuilds routingDevices, in this order: the audio device (kind 1) with one port per input
  // channel ("Audio In %i") and per output channel ("Audio Out %i"); the MIDI ports (kind 3, one
  // device, "MIDI In %i" / "MIDI Out %i"); one device per aux bus of the current scene (kind 9,
  // "AUX %zu", the bus's GUID, "Audio In %i" / "Audio Out %i" per channel); one device per
  // streaming server of the current scene (kind 10, "STREAM %zu", the server's GUID, no ports
  // yet). Numbers in names count from 1. The audio and MIDI devices carry fixed GUIDs; a port's
  // GUID is its device's GUID with Data3 replaced by the port's overall index, so links find
  // devices and ports again after a rebuild and in a saved project. Without a current scene there
  // are no aux or stream devices. Defined by the project model library (core_model), which holds
  // the scenes. Main thread.
  void BuildRoutingDevices();
  // The routing devices as last built (empty before the first build).
  std::vector<std::shared_ptr<LINKDEVICE>> routingDevices;

  // The scenes of the open project, in project order.
  std::vector<std::shared_ptr<AE>> scenes;
  std::shared_ptr<AE> currentScene;
  // True while the application plays; the model then trusts its cached part lengths.
  std::atomic<bool> playing{false};
  // Non-zero while the application records.
  std::atomic<uint8_t> recording{0};
  AudioDevice audioDevice;
  MidiPorts midiPorts;
  // 1 when the engine mixes 64-bit float samples, else 32-bit.
  int32_t sampleFormat = 0;
};

// The current rate of the audio device `device`; 0 when not known. Any thread.
uint32_t GetAudioDeviceSampleRate(const W::AudioDevice& device);
