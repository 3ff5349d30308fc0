#pragma once
// Importing media files as parts: W::AskMediaFilesToInsert (declared in shell/W.h, defined here)
// makes one part per media file, its payload a FILEVIDEODATA whose audio reader is open, so that
// the audio engine plays the part once it lies on a track (the engine prepares the pull at
// transport start). The parts are returned on no track; the caller places them.
//
// W::AskMediaFilesToInsert(parts, files, flags):
// - `files` empty: the choice of files by the user (an open dialog) is not offered here:
//   E_NOTIMPL, nothing made.
// - per file, in order: a part with one channel holding the payload (voa 1, the current project's
//   rate, the file's path, its whole duration as the played range, noVideo 1 when the file has no
//   video stream), named like the file (without folder and extension), owned by the current
//   project, its length recomputed from the file; appended to `parts`.
// - a file that cannot be opened or has no audio stream gives no part.
// - S_OK when every file gave a part, else the error of the first that did not (the parts of the
//   other files are still appended). `flags` are the caller's import options; no option changes
//   the parts made here.
//
// Threads: main thread, or the thread that finishes a recording while the engine does not render
// the parts made (they are on no track yet). Media Foundation must be started in the process.
#include <windows.h>

#include <string>

class FILEVIDEODATA;

// Opens `path` as the audio reader of `file`: the first audio stream only, decoded to 32-bit
// float; fills decodedChannels, waveFormat (of the decoded output), sourceDuration, fil_name,
// resolvedPath and noVideo. On failure the payload keeps no reader. Any thread with Media
// Foundation started.
HRESULT OpenMediaFileAudio(FILEVIDEODATA& file, const std::wstring& path) noexcept;
