#pragma once
// W: the main window object; the first entry of the process-wide window list is also the
// application object. It holds the main window handle, the temporary-folder setting, the lookup of
// the application object, the menu refresh after a change of UI language, the identity of the open
// project document, the scenes of the project with the current scene, the transport's playing and
// recording state, the audio device's rate, channels and sample format, the MIDI ports, the routing
// devices that the scenes' routing links name, the containers that the project document stores at
// its root, and the state that the engine, the drawing and the devices share.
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
// - The root-level collections of the project document (bays, plug-in instances, presets, mappings,
//   DMX targets, command map, saved selections, scripts, fonts, metronome settings): main thread;
//   the engine reads the metronome settings and the plug-in list while they are held still.
// - The three guarded lists: any thread, under their own locks.
// - GetScreenWidth / GetScreenHeight: any thread; concurrent first calls may both ask the system.
//
// Members whose classes belong to higher subsystems are held by shared pointer to a declared class
// (this library sits below them); those that start as an object of their own (the audio stream
// buffer, the control-surface state) are made by their subsystem (EnsureDeviceState,
// music/devices) and are null in a new W.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "locks/tlock2.h"
#include "shell/AsioDrivers.h"
#include "shell/MainWindowParams.h"
#include "xml3/XML3.h"

class AE;
class PART;
class UNDOACTION;
class TRACK;
struct RECORDINGTAKE;
struct LINK;
struct LINKDEVICE;
struct MixerStrip;
struct DMXTARGET;
struct MIDIDMXMAP;
class CONTROLLER_MAPPINGS;
class KEYBOARD_MAPPINGS;
struct VV;
struct CommandMapEntry;
class MackieControl;
class AudioStreamBuffer;
struct SampleAccumulator;
struct SampleAccumulator64;
class MidiOutputPort;
class MidiInput;
struct AudioEngineState;
struct AsioTime;
struct ClickSlice;
class MARKER;
class EFFX;
class AUX;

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

  // One entry of the application's lists of After-Effects-style plug-ins ("aeffs") and OpenFX
  // plug-ins ("oeffs").
  struct PluginFileEntry {
    // The plug-in file.
    std::wstring path;
    // The entry's number; when not 0 it is stored in place of the path ("plg:%i" / "olg:%i").
    int32_t number = 0;
    // OpenFX only: the plug-in's index within its file and its OpenFX identifier.
    int32_t index = 0;
    std::string id;
    GUID g{};
  };

  // A named set of routing links that the user saved and can apply again.
  struct LINKPRESET {
    GUID g{};
    std::wstring name;
    std::vector<std::shared_ptr<LINK>> links;
  };

  // A Win32 handle that starts as INVALID_HANDLE_VALUE and is closed, when it holds a valid handle,
  // on Reset and on destruction.
  class HandleHolder {
   public:
    HandleHolder() = default;
    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;
    ~HandleHolder() { Reset(); }
    HANDLE Get() const noexcept { return handle_; }
    // True unless the holder is empty (INVALID_HANDLE_VALUE or null).
    bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Closes the held handle when it is valid, then holds `handle` (handing it the handle it
    // already holds changes nothing).
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept;

   private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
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
  ASIODEVICE asioDriver;

  // Writes the project document (or a recovery / crash-recovery copy) and everything around it.
  // Returns the path written, or empty when nothing was written. Defined by the project files
  // library. Main thread.
  std::wstring SaveProject(bool recovery, bool chooseFolder, bool crash);
  // Fills this freshly made object from a parsed project document while its main window `window`
  // is being created. False when no audio driver could be opened (the window is then destroyed).
  // Defined by the project files library. Main thread.
  bool LoadProject(HWND window, XML3::XML& document, const MainWindowParams& params);
  // Opens `record`'s driver through ASIODEVICE::Open (an open record is kept as it is) and reads
  // its channel counts into the record; a driver that cannot tell them is released. True on
  // success. Main thread.
  bool OpenAsioDriver(ASIODEVICE& record, int32_t wantedBufferSize);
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

  // Rebuilds the routing device list and gives it to every scene (AE::sceneRoutingDevices; all
  // scenes share the same records) and to routingDevices, in this order: the audio device (kind 1,
  // id AudioDeviceRoutingId(), named like the driver; one port per channel, inputs first, port id
  // = device id with third group overall index + 1, channel names from the driver); per scene in
  // order, each aux bus (kind 9, the bus's GUID, "AUX %zu" counting from 1 in every scene; ports
  // 2j (in) and 2j + 1 (out) per bus channel j, named like the bus) and each streaming server
  // (kind 10, "STREAM %zu", one output port with the server's GUID); each MIDI input record
  // (kind 4, "MIDI Input") and output record (kind 5, "MIDI Output"); each hosted plug-in of
  // `vsts` that no track of the current scene holds as its own instrument (kind 3; ports "MIDI In
  // %i", "MIDI Out %i", "Audio In %i", "Audio Out %i", sequence from 1). Then every scene prunes
  // the links whose ends have gone (AE::PruneLinks). With no open driver and no channel counts in
  // audioDevice nothing is rebuilt; without a driver but with counts (the offline engine) the
  // counts are used and channel names are empty. Defined by core_model. Main thread.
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

  // Rebuilds the routing connections of every track of this object's scenes, in scene and track
  // order, for each track that has a routing record (its output panner). Called after a project was
  // loaded and after another audio driver was chosen. Defined by the project files library, which
  // sees the tracks. Main thread.
  void RebuildAllTrackConnections();
  // Prepares the routing of this object and then of every plug-in instance of its list. Defined
  // by the audio engine library. Main thread.
  void PrepareRouting();
  // Sizes `track`'s engine channel records to the block length (TRACK::BufferOp 8): the device
  // buffer size times the current scene's playing modifier (when it differs from 1 by 0.001 or
  // more). Unless `direct`, inside the current scene's exclusive link lock. Serialised against
  // other reallocations by a process-wide mutex of its own (not the engine mutex). Allocates: not
  // in the audio callback. Defined by the audio engine library.
  void ReallocTrackBuffers(std::shared_ptr<TRACK> track, bool direct);

  // --- MIDI part render and hosted plug-ins (audio/engine/MidiRender.h, PluginProcessing.h;
  // defined by the audio engine library) ---
  // Plays channel `channel` of MIDI part `part` of `track` for the block [blockStart, blockStart +
  // length): to `port` when one is given, else through the part's or track's plug-in instrument into
  // `accumulator` or the track channel's FIFO. Answers the number of events handed on. The thread of
  // the caller (the mix or an offline render).
  uint64_t RenderMidiPart(bool applyLiveGain, std::shared_ptr<TRACK> track, std::shared_ptr<PART> part,
                          uint64_t channel, uint64_t blockStart, uint64_t length,
                          SampleAccumulator* accumulator, std::shared_ptr<MidiOutputPort> port, int mode);
  // Set by the play start while instruments receive their events through the engine's per-track
  // MIDI dispatch instead of the MIDI part render.
  uint8_t liveMidiDispatch = 0;
  // The transport that hosted plug-ins are told of, written by the engine before it runs a
  // buffer's plug-ins: the play position in samples, the tempo (BPM) and time signature there.
  uint64_t playPosition = 0;
  double transportTempo = 120.0;
  int32_t transportBeatsPerBar = 4;
  int32_t transportBeatUnit = 4;

  // --- Record writer (audio/engine/RecordWriter.h; defined by the audio engine library) ---
  // Stops a writer that still runs, makes and resets the wake and stop events and starts the
  // writer thread. Main thread, before the transport starts.
  void StartRecordWriter();
  // Sets the stop event and waits in steps of 100 ms until no writer thread runs. Main thread.
  void StopRecordWriter();
  // The writer thread's body; returns the wait result that ended it.
  int RecordWriterThread();
  // Drains up to 40960 bytes of channel `channel` of `track` into the track's take. Writer thread
  // and track render jobs; never waits for a lock.
  void WriteRecordedChannel(std::shared_ptr<TRACK> track, uint64_t channel);
  // The track's recording part (audio/engine/RecordingParts.h): the one it has, else, on the main
  // thread or with `force`, a new one with its destination set up; empty when the track records
  // nothing. Any thread (creation: see there).
  std::shared_ptr<PART> GetRecordingPart(uint32_t sampleRate, const std::shared_ptr<TRACK>& track, bool force);
  // The writer's wake event (auto-reset; set after each buffer's mix while recording) and stop
  // event (manual-reset; set by the stop of the transport), the number of writer threads running,
  // and the lock of every take's peak lists.
  HandleHolder recordWriterWake;
  HandleHolder recordWriterStop;
  std::atomic<uint64_t> runningRecordWriters{0};
  SRWLOCK peakListLock = SRWLOCK_INIT;

  // --- Part render (audio/engine/PartRender.h; defined by the audio engine library) ---
  // Renders the block [position, position + count) of `track`'s parts and hands it to the
  // track's channel FIFOs. The track's render job thread.
  void RenderTrackParts(std::shared_ptr<TRACK> track, uint64_t position, uint64_t count);
  // True when the current scene has a link whose source is `track` at channel `port` (-1 = any
  // channel); reads the links under their shared lock. Any thread.
  bool TrackHasLink(const std::shared_ptr<TRACK>& track, int32_t port);
  // The one entry of a track's part render for a block (audio/engine/OfflineRender.h): without
  // output buffers exactly RenderTrackParts; with `doubleOut` (taken first) or `floatOut`, the
  // track (or only `onlyPart`, also where `partList`, aligned with the track's parts, names it) is
  // rendered into that caller buffer as a mix-down of its channels and parts. With `offline` set
  // the track renders even without a routing link. Exceptions reach the caller. The caller's
  // thread; holds the track's render mutex.
  void RenderTrackBlock(std::shared_ptr<TRACK> track, uint64_t position, uint64_t count,
                        SampleAccumulator* floatOut, bool offline, std::shared_ptr<PART> onlyPart, int mode,
                        std::shared_ptr<std::vector<std::shared_ptr<PART>>> partList,
                        SampleAccumulator64* doubleOut);
  // Set while the transport plays backwards, while a project is rendered offline, and while effects
  // are applied to a part outside playback. Written on the main thread, read by the engine.
  std::atomic<bool> reversePlay{false};
  std::atomic<bool> offlineRender{false};
  std::atomic<bool> offlineApply{false};

  // --- The per-buffer road of the audio engine (defined by the audio engine library; see
  // audio/engine/EngineState.h for the state and the threads) ---
  // The engine's state; null until EnsureEngineState.
  std::shared_ptr<AudioEngineState> engine;
  // The engine's single entry for one device buffer (driver callbacks: offline false; the offline
  // render: time null, index 0, flag 0, offline true). Returns the current time block.
  AsioTime* OnAsioBuffer(AsioTime* time, int32_t index, int32_t directProcess, bool offline);
  // --- The driver host (audio/engine/AsioHost.h; defined by the audio engine library) ---
  // Reads the open driver's channel layout into asioDriver and the engine state, installs the
  // callbacks, creates the buffers and starts the driver. Main thread, while no buffer runs.
  // Returns ASE_OK, or the first failing driver code (a failed createBuffers is also told to the
  // user; the driver is still started, as before).
  AsioError StartAsioDevice(int32_t requestedBufferSize);
  // Stops the driver and disposes of its buffers (the instance stays referenced); the
  // disposeBuffers result, ASE_OK without a driver. Main thread.
  AsioError StopAsioDevice();
  // The callback record handed to the driver's createBuffers (kept while the buffers live).
  AsioCallbacks asioCallbacks{};
  // The ids of the driver threads bound to this object: the one that delivers its buffers and the
  // one that sends driver messages; 0 = unbound. Cleared at every open and start of a driver.
  std::atomic<DWORD> asioBufferThreadId{0};
  std::atomic<DWORD> asioMessageThreadId{0};
  // Set by the driver's reset request until the main window has reopened the driver.
  std::atomic<bool> asioResetRequested{false};
  // The mix of one buffer under the shared lock of the current scene's links.
  void RunMix(AsioTime* time, int32_t index, int32_t directProcess, int32_t* inputUsed, bool offline);
  void MixBuffer(const std::vector<LINK>& links, AsioTime* time, int32_t index, int32_t directProcess,
                 int32_t* inputUsed, bool offline);
  // Device inputs, track channel FIFOs and monitoring (audio/engine/DeviceInputs.h).
  void FetchLinkedInputs(const std::vector<LINK>& links, bool mark, int32_t index, int32_t* inputUsed);
  void FetchInput(uint32_t input, bool mark, int32_t index, int32_t* inputUsed,
                  const std::vector<LINK>* links);
  void SizeLinkedTrackChannels(const std::vector<LINK>& links);
  bool ReadTrackInput(uint64_t blockLength, TRACK& track, uint64_t channel);
  void MonitorArmedTracks(const std::vector<LINK>& links);
  void FeedRecordingQueues(const std::vector<LINK>& links);
  // Plug-in instances while stopped (audio/engine/StoppedInstances.h).
  int32_t ProcessStoppedInstance(const std::vector<LINK>& links, std::shared_ptr<VV> instance,
                                 const LINK* link, bool stopped);
  void CopyInstanceOutput(VV& instance, const LINK* link, float gain, float pan, TRACK& track,
                          uint64_t channel);
  std::shared_ptr<VV> FindPluginInstance(const LINKDEVICE* device);
  std::shared_ptr<AUX> FindUnmutedAux(const GUID* id);
  // Link mixing, stage 16 of the mix (audio/engine/LinkMixing.h).
  void MixLinks(const std::vector<LINK>& links, uint64_t blockLength, DWORD tickCount);
  // Pre-mix step and MIDI preparation (audio/engine/PreMix.h, MidiPreparation.h).
  void DispatchMidiAtPosition(AE& scene, uint64_t position, uint64_t frames);
  void DispatchTrackMidi(std::shared_ptr<TRACK> track, uint64_t start, uint64_t frames);
  void RenderTracksAtPosition();
  void CollectPlaybackMidi(uint64_t position, int32_t mode);
  // Track jobs (audio/engine/TrackJobs.h).
  void TrackRenderJob(std::shared_ptr<TRACK> track, uint32_t frames, uint64_t index, uint64_t position);
  int32_t TrackEffectsJob(TRACK* track, int32_t frames, bool inputPass, std::shared_ptr<EFFX> onlyEffect,
                          int32_t live, int32_t monitorMode);
  // Stages 9 to 12 of the mix: the track effects jobs in the mode of thread_effects and the
  // effects that several tracks share.
  void RunTrackEffectJobs(const std::vector<LINK>& links, int32_t blockLength);
  void RunSharedEffects(int32_t blockLength);
  // Output stage, metronome and master recording (audio/engine/OutputStage.h, Metronome.h,
  // MasterRecording.h).
  double OutputStage(int32_t half, const ClickSlice& click, bool offline);
  ClickSlice ComputeClickSlice();
  void PrepareMetronome();
  void StartMasterRecording();
  void FinishMasterRecording();
  // Transport preparation and device release (audio/engine/Transport.h).
  void PrepareTransport();
  HRESULT CloseAudioDevice();
  // The transport's least operations that the engine calls (audio/engine/Transport.h).
  void Stop(int32_t a, int32_t b);
  void OnPlayRangeEnd(const uint64_t* target, bool restart);
  void SetPlayPosition(uint64_t position, bool notify);
  void FindNextActionMarker(uint64_t position, bool reset);
  std::vector<std::shared_ptr<PART>> FinishRecordings(bool keepTakes);
  void RequestMidiRecollect();
  void SetPlayingSpeed(float speed);
  void ResetMidiAndTrackBuffers(bool controllersOnly);
  void SeekMediaParts(uint64_t position, std::shared_ptr<TRACK> track, std::shared_ptr<PART> part,
                      int32_t flag);

  // --- Routing devices and default links (core/model/RoutingDevices.cpp; main thread) ---
  // One MIDI input or output port that the application has opened: its name, its GUID, and the
  // routing id derived from it (the GUID with its third group 0, written by BuildRoutingDevices).
  struct MIDIPORTRECORD {
    std::wstring name;
    GUID g{};
    GUID routingId{};
    // Outputs only: 1 while the port is enabled.
    uint8_t enabled = 1;
  };
  std::vector<MIDIPORTRECORD> midiInputRecords;
  std::vector<MIDIPORTRECORD> midiOutputRecords;
  // `g` with its third group (Data3) replaced by `group`: the identifier of a routing device
  // (group 0) and of its ports (group = the port's sequence number). Any thread.
  static GUID WithThirdGroup(const GUID& g, uint16_t group) noexcept {
    GUID result = g;
    result.Data3 = group;
    return result;
  }
  // The audio device's routing id: the driver's class id with its third group 0 (a fixed
  // identity of its own when no driver class id is set, as in the offline engine).
  GUID AudioDeviceRoutingId() const noexcept;
  // Makes a new scene owned by this object into `scene`, clears the cached plug-in entries of
  // every scene already held and rebuilds the routing devices. The caller adds the new scene to
  // `scenes` (and rebuilds again, which fills the new scene's device list).
  void CreateScene(std::shared_ptr<AE>& scene);
  // Replaces `track`'s links to and from the audio device by its default links
  // (CreateDefaultTrackLinks) inside the current scene's exclusive link lock, then prunes the
  // current scene's links. Does nothing for a null track.
  void ConnectNewTrack(std::shared_ptr<TRACK> track);
  // The link-list operation behind ConnectNewTrack, for a list the caller holds exclusively:
  // removes `track`'s links to and from the audio device (kind 1) and appends, per track channel
  // c, an output link (channel c to output m, m counting from 0 and wrapping at the output count;
  // a one-channel track also to output c + 1) and an input link (input a, starting at the track's
  // position times its channel count, 0 when that is not below the input count, wrapping to 0).
  // Links to ports the device lacks are left for the pruning that follows.
  void CreateDefaultTrackLinks(const std::shared_ptr<TRACK>& track, std::vector<LINK>& links);
  // Appends the default output links of `bus` of `scene` to `links` (bus channel i to device
  // output i, output 0 when the device has no output i), then puts the list in link order when the
  // scene has buses. Does nothing when `bus` or `scene` is null.
  void CreateDefaultAuxLinks(const std::shared_ptr<AUX>& bus, const std::shared_ptr<AE>& scene,
                             std::vector<LINK>& links);
  // --- Recording parts and recording files (audio/engine/RecordingParts.h) ---
  // The path a new recording of `track` is written to in `folder` (see there); empty for no track.
  std::wstring MakeRecordingFileName(const std::shared_ptr<TRACK>& track, const std::wstring& folder);
  // Finishes `part` of `track` when it is a recording part; true when it was replaced by the part
  // of its written file (the caller looks no further on that track). Main thread.
  bool FinishRecordedPart(const std::shared_ptr<PART>& part, const std::shared_ptr<TRACK>& track,
                          std::vector<std::shared_ptr<UNDOACTION>>* undo,
                          std::vector<std::shared_ptr<PART>>* kept, bool keepTakes);
  // Starts recording: a recording part for every armed track of the current project at the play
  // position, then the transport plays. Main thread.
  void Record();
  // Serialises the making of recording parts (before the peak-list lock, never inside it).
  SRWLOCK recordingLock = SRWLOCK_INIT;
  // Set by a stop that ran where recordings cannot be finished (the audio thread); the next stop
  // on the main thread finishes them.
  std::atomic<bool> recordingsToFinish{false};
  // --- Playback support (audio/engine/PlaybackSupport.h; defined by the audio engine library) ---
  // The next cut of a presentation after `position` (samples).
  uint64_t NextPresentationCut(uint64_t position);
  // Raises midiRenderFlag (only ever set). Main thread.
  void SetMidiRenderFlag();
  // Set by the play preparation for the MIDI part renderer.
  uint8_t midiRenderFlag = 0;
  // The MIDI output ports opened for output; the playback resets silence each of them.
  std::vector<std::shared_ptr<MidiOutputPort>> midiOutputs;
  // Set while the real-time MIDI part player may go on; clearing it stops the player.
  std::atomic<bool> midiPartPlayback{false};

  // --- MIDI inputs (music/devices/MidiInput.h; audio/engine/MidiInputRouting.h) ---
  // The MIDI inputs opened for this window (OpenMidiInputs), in opening order; each has a record
  // of the same name and identity in midiInputRecords. Main thread.
  std::vector<std::shared_ptr<MidiInput>> midiInputs;

  // --- Part creation and import (editor/creation/MediaImport.h; audio/engine/NewTracks.h) ---
  // One part per media file of `files` (its reader open, so the engine plays it), appended to
  // `parts` on no track; E_NOTIMPL for an empty list (no file dialog). Main thread.
  HRESULT AskMediaFilesToInsert(std::vector<std::shared_ptr<PART>>& parts, const std::vector<std::wstring>& files,
                                uint32_t flags);
  // Makes `count` tracks ("Track %zu", "Layer %zu" in the video workspace) and inserts them into
  // the current project after `after` (at the end when it is not there); returns them, empty when
  // none could be made. Under the engine mutex. Main thread.
  std::vector<std::shared_ptr<TRACK>> InsertNewTracks(size_t count, int32_t commandId,
                                                      const std::shared_ptr<TRACK>& after);
  // The project's pitch-bend curve track, made after `track` when it has none (PlaybackSupport.h);
  // empty when there is no project or none could be made. Main thread.
  std::shared_ptr<TRACK> GetPitchBendCurveTrack(const std::shared_ptr<AE>& project, uint64_t position,
                                                const std::shared_ptr<TRACK>& track);

  // --- Arming while recording, loop recording and jumps (audio/engine/RecordingParts.h, Transport.h) ---
  // What AE::OnTrackArmChanged does on the recording side, set by the audio engine library (its
  // recording parts) when it is linked; null: arming changes nothing while recording.
  static inline void (*trackArmHook)(W& window, AE& scene, const std::shared_ptr<TRACK>& track) = nullptr;
  // 1: a jump without a position while playing restarts playback (from the selection start)
  // instead of stopping it.
  uint8_t restartOnJump = 0;
  // Recording states replaced while the record writer thread ran (a loop wrap, a disarm): kept
  // alive until that thread has ended, as it may still be waiting for their record mutex. Guarded
  // by retiredRecordingsLock; emptied by the transport after the writer stopped.
  std::vector<std::shared_ptr<struct TrackRecording>> retiredRecordings;
  SRWLOCK retiredRecordingsLock = SRWLOCK_INIT;

  // --- Main-window operations (audio/engine/WindowOperations.h) ---
  // The n-th (from 0) instance of vsts with an orchestra number above 0 and orchestra type `type`.
  std::shared_ptr<VV> FindOrchestraPlugin(int32_t type, size_t n);
  // The handle (HMIDIIN) of the first open input of midiInputs with `deviceId`; null when none.
  struct HMIDIIN__* FindOpenMidiInput(UINT deviceId);
  // Appends a non-empty batch to controllerMappings and raises controllerMappingChanges by one
  // (app/shell/ShellServices.cpp; main thread).
  void AppendControllerMappings(const std::vector<std::shared_ptr<CONTROLLER_MAPPINGS>>& mappings);
  uint32_t controllerMappingChanges = 0;
  // The main window's client rectangle less the content margins (MainContentMargins in
  // app/shell/ShellServices.h), also stored in *out when given; relative: moved to left 0. Main thread.
  RECT GetContentRect(RECT* out, bool relative);
  // --- The containers that the project document stores at its root (main thread) ---
  // The application's After-Effects-style and OpenFX plug-ins (stored, never read back).
  std::vector<PluginFileEntry> aeffs;
  std::vector<PluginFileEntry> oeffs;
  std::vector<LINKPRESET> linkPresets;
  // Effect presets saved into the project, each an effect element of its own name.
  std::vector<std::shared_ptr<XML3::XMLElement>> effectPresets;
  std::vector<std::shared_ptr<CONTROLLER_MAPPINGS>> controllerMappings;
  std::vector<std::shared_ptr<KEYBOARD_MAPPINGS>> keyboardMappings;
  // The open MIDI inputs' saved form with their MIDI-to-DMX mappings.
  std::vector<std::shared_ptr<MIDIDMXMAP>> midiDmxMaps;
  // The DMX output targets.
  std::vector<std::shared_ptr<DMXTARGET>> dmxTargets;
  // The live plug-in instances, in insertion order.
  std::vector<std::shared_ptr<VV>> vsts;
  // The project's command map.
  std::vector<std::shared_ptr<CommandMapEntry>> commandMap;
  // Saved selections by name (in name order).
  std::map<std::wstring, std::shared_ptr<XML3::XMLElement>> savedSelections;
  // The selected scenes; null while the application holds no such list (stored only when it does).
  std::shared_ptr<std::vector<std::shared_ptr<AE>>> selectedScenes;
  // The project's scripts, one element named "scripts".
  XML3::XMLElement scripts{"scripts"};
  // Custom font files: the paths as added (the document stores only their file names, which a
  // reloaded project lists).
  std::vector<std::wstring> customFontFiles;
  // The mixer strip of each device channel (inputs first, then outputs), made by the audio engine
  // when the device opens; stored under "asiomixer".
  std::vector<std::shared_ptr<MixerStrip>> deviceChannelStrips;

  // --- Audio device and transport ---
  // Real-time update mode of the application.
  int32_t RTUpdateModeX = 1;
  // 1 = choose an audio driver anew when the project opens.
  int32_t neednew = 0;
  // The engine's effect threading setting.
  int32_t thread_effects = 0;
  // Mix mode: 0 normal, 1 mono.
  int32_t sml = 0;
  // Metronome: on when not 0, its volume (0 to 1), its output channels, and the paths of the two
  // custom metronome sounds (empty = the built-in sounds).
  int32_t metronome = 0;
  float metronomevolume = 1.0f;
  std::vector<int32_t> metronomeChannels{0, 1};
  std::wstring customMetronome1;
  std::wstring customMetronome2;
  // The position of the next pending event; all ones = none.
  uint64_t nextEventPosition = ~0ull;
  // How the editing window is redrawn while the project plays: 0 by the main window's 100-ms timer,
  // 1 and 2 by the drawing worker woken through its event (2: paced by the device buffer length).
  int32_t drawingUpdateMode = 2;
  // The render settings ("videorender") of a render queued for the next opening; null when none.
  std::shared_ptr<XML3::XMLElement> pendingRender;

  // --- Synchronisation and streams ---
  // The audio stream buffer that the engine feeds and the network and streaming outputs read, and
  // the control-surface state (see the header comment: null until EnsureDeviceState).
  std::shared_ptr<AudioStreamBuffer> audioStream;
  std::shared_ptr<MackieControl> mackieControl;
  // Three lists shared by worker threads, each under its own reader/writer lock.
  std::array<tlock2<std::vector<std::shared_ptr<void>>>, 3> guardedLists;
  // The wake event of the pre-render worker, that of the drawing-update worker, and four more
  // handles of the engine's workers.
  HandleHolder preRenderWake;
  HandleHolder drawingUpdateWake;
  std::array<HandleHolder, 4> workerHandles;

  // --- Values used by other subsystems ---
  // The count the audio engine passes when it sizes a part's per-channel buffers, and two switches
  // of the engine.
  int32_t partChannelBufferCount = 32;
  uint8_t engineSwitches[2] = {1, 1};
  // A block of levels of the engine.
  std::array<float, 10> engineLevels{0, 1, 1, 1, 1, 1, 1, 0, 0, 1};
  // Two further switches.
  uint8_t moreSwitches[2] = {0, 1};
};

// The primary screen's width and height in pixels (SM_CXSCREEN, SM_CYSCREEN). The first call, every
// call with `refresh`, and every call while the kept value is 0 ask the system and keep the value;
// other calls return the kept value. Any thread.
int32_t GetScreenWidth(bool refresh);
int32_t GetScreenHeight(bool refresh);

// The current rate of the audio device `device`; 0 when not known. Any thread.
uint32_t GetAudioDeviceSampleRate(const W::AudioDevice& device);
