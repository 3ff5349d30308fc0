#pragma once
// The effect data folders: the fifteen folders below the data root (the folder "generators" of the
// program folder) from which effects, transitions and browser entries read the files that ship
// with the program, and the user's folder for generated shaders in the Documents folder.
//
// SetUpEffectDataFolders fills the paths; callers test the path they need and call it when that
// path is still empty (an empty path means the set-up has not run). Each call recomputes every
// path, so a second call gives the same paths.
//
// Archive mode: where the build does not ship the data root unpacked and start-up allows it, the
// data come as one archive, "generators.7z" in the program folder (in the zip format, read by the
// program's own zip reader), which is unpacked into the data root when it is new or changed.
// "crc.txt" in the data root holds the 8 bytes of the archive's last-write time (a FILETIME as the
// file system stores it) of the last successful unpack. An unpack that fails (archive unreadable,
// an entry not written) writes no "crc.txt", so the next start tries again. Entries are written
// only inside the data root: names with "..", absolute names and names with a drive or a colon
// are skipped.
//
// Threads: main (window) thread only; the paths are plain process-wide strings without a lock,
// written by SetUpEffectDataFolders and read by the callers on the same thread.
#include <functional>
#include <string>

// Whether this build ships the data root unpacked (no archive, no unpacking). The update service
// reads the same setting to choose its list of file names.
inline constexpr bool DataShippedUnpacked = true;

// What the set-up reads of the start-up state. Start-up fills it before the first set-up; the
// defaults are those of a normal start from a writable program folder.
struct EffectDataFolderEnvironment {
  // The program folder without a trailing backslash; empty: the folder of the running program
  // (ProgramFolder()).
  std::wstring programFolder;
  // Set at start-up when no temporary file can be created in the program folder.
  bool programFolderNotWritable = false;
  // Set at start-up when the program runs as the store-distributed edition.
  bool storeEdition = false;
  // Set by the update service while it maintains the installation's files itself.
  bool updateManaged = false;
  // The build setting above; only tests change it.
  bool dataShippedUnpacked = DataShippedUnpacked;
  // The user's Documents folder; empty result: there is none. Empty function: the known folder.
  std::function<std::wstring()> documentsFolder;
  // Show the waiting dialog while the archive is unpacked.
  bool showWaitingDialog = true;
};

// The process-wide environment (main thread).
EffectDataFolderEnvironment& DataFolderEnvironment();

// The folder paths, wide, without a trailing backslash; all empty before the first set-up.
struct EffectDataFolderPaths {
  std::wstring generators;   // "\data\generators": shader transitions and their "e.xml"
  std::wstring lut;          // "\data\lut": look-up-table images
  std::wstring sound;        // "\data\sound"
  std::wstring midiTexture;  // "\data\miditexture": MIDI-texture shaders and their "e.xml"
  std::wstring effects;      // "\data\effects"
  std::wstring loops;        // "\data\loops": drum-loop presets
  std::wstring faust;        // "\data\faust": Faust sources (".dsp")
  std::wstring styles;       // "\data\styles": accompaniment styles
  std::wstring animations;   // "\data\lotties"
  std::wstring fixtures;     // "\data\fixtures": lighting fixtures
  std::wstring spatial;      // "\data\sofa": spatial-audio data
  std::wstring pictures;     // "\data\svg"
  std::wstring three;        // "\data\three": 3D scenes
  std::wstring visualiser;   // "\data\milks": visualiser presets
  std::wstring text;         // "\data\text": text templates
  // Documents + "\Orbelle Shaders\Generators" (the program folder in place of a missing
  // Documents folder); "custgen_" ids name its files.
  std::wstring generatedShaders;
};

EffectDataFolderPaths& EffectDataFolders();

// The data root: the program folder + "\generators".
std::wstring EffectDataRoot();

// True when unpacking is enabled and "crc.txt" is missing, unreadable or not 8 bytes, the archive
// is missing, or the archive's last-write time differs from the 8 bytes.
bool NeedsGeneratorsUnpack();

// Unpacks the archive when NeedsGeneratorsUnpack says so, sets every path and creates the
// generated-shader folder (errors there are ignored; that path then stays as it was).
void SetUpEffectDataFolders();
