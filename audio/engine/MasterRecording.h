#pragma once
// Recording the master output to a file: what the engine sends to the device outputs that routing
// links feed is appended, while the project plays, to one raw file per output (the output stage
// does that: engine width, native byte order, no header, one block per device buffer), and turned
// into one WAV or FLAC file when playback stops.
//
// W::StartMasterRecording (defined here, declared in shell/W.h): while the master-recording flag is
// set, makes one FMAP per device output that at least one link of the current scene ends at
// (CountOutputLinks), in AudioEngineState::masterFiles under the output index (replacing an
// earlier one), with a fresh temporary file ("tmp" prefix, deleted at program exit) created for
// reading and writing, shared; a file that cannot be created leaves the handle null (the output
// stage skips it).
//
// W::FinishMasterRecording: clears the flag, waits for the device buffer in progress (engine
// mutex), takes the map and the target path out of the state, and when a recording was running:
// reopens every raw file and writes them, one channel each in output order, through a sink writer
// (CreateMasterSinkWriter: WAV — 16-bit PCM for 1 or 2 channels, 32-bit float for more — or
// 16-bit FLAC, by the target's extension) in one-second chunks (the project rate in frames) while
// a progress dialog ("Saving file...", cancellable) runs, then shows the completion dialog
// (ShowDoneDialog: "Rendering completed.", "We 're done!"). Another extension writes nothing but
// still shows the dialog. Afterwards the flag is off and the path and map are empty; the raw files
// stay until the program exits.
// - A raw file that cannot be reopened is a silent channel; the file's length is that of the
//   readable raw files (they all hold the same number of blocks).
// - A stop without a running recording (flag clear) only empties the path and the map: no file, no
//   dialog.
// - A failing sink writer call ends the conversion quietly; cancelling ends the file after the
//   chunk in progress, finalized and valid up to there.
//
// Threads: W::StartMasterRecording on the main thread before playback starts;
// W::FinishMasterRecording on the thread that stops playback (normally the main thread; it shows
// dialogs). CountOutputLinks on any thread on a list the caller holds (the mix: the audio thread
// under the links' shared lock); it allocates only when `counts` must grow.
// CreateMasterSinkWriter and SetMasterSinkWriterFactory on any thread.
#include <windows.h>

#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LINK;

// Counts, per device output channel, the links whose second end (`to`) is a port of the audio
// device (kind 1): counts[port index] += 1. `counts` keeps its size with every entry zeroed first
// and grows to cover every port index met; `used` is the number of positive entries.
void CountOutputLinks(const std::vector<LINK>& links, std::vector<int32_t>& counts, size_t& used);

// Makes the sink writer of the final file: `extension` is the target's lower-case extension
// ("wav" or "flac"); the stream is added by the caller. The program's own writers (WAV:
// CreateWavSinkWriterFromURL, FLAC: CreateFlacSinkWriterFromURL); MF_E_INVALIDMEDIATYPE for another
// extension. Tests may install their own factory.
HRESULT CreateMasterSinkWriter(const std::wstring& path, const std::wstring& extension,
                               IMFSinkWriter** writer);

using MasterSinkWriterFactory = std::function<HRESULT(
    const std::wstring& path, const std::wstring& extension, IMFSinkWriter** writer)>;
// Installs `factory` in place of the program's writers (an empty function restores them) and
// returns the factory it replaces.
MasterSinkWriterFactory SetMasterSinkWriterFactory(MasterSinkWriterFactory factory);
