#pragma once
// Process-wide state of the application that the foundation and the project model read: the
// options document, the main thread id, the main icon and the start page's notice text, the
// message number of the save request that SaveSettings posts to the main window, and the audio
// subtype that new tracks record in.
//
// Threads: every function may be called from any thread; each value is read and replaced under
// its own lock (or atomically). The options document itself is not locked: it is changed and
// written on the main thread (see SaveSettings in paths/Paths.h).
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace XML3 {
class XML;
}

// Posted (both parameters 0) to the application object's main window by SaveSettings on a thread
// other than the main thread; the main window answers it by calling SaveSettings.
inline constexpr UINT WM_SAVESETTINGS_REQUEST = 0x45E;

// The options document (loaded from its own file by the options reader at start); null before.
std::shared_ptr<XML3::XML> GetOptionsDocument();
void SetOptionsDocument(std::shared_ptr<XML3::XML> document);

// The id of the thread that runs the main window, recorded at start-up; 0 = not recorded.
DWORD GetMainThreadId();
void SetMainThreadId(DWORD threadId);

// The program's main icon (loaded at start); null before. The handle is not owned here.
HICON GetMainIcon();
void SetMainIcon(HICON icon);

// The notice text drawn on the start page; empty by default.
std::wstring GetStartPageNotice();
void SetStartPageNotice(std::wstring text);

// The Media Foundation audio subtypes (MFAudioFormat_PCM, MFAudioFormat_Float) by value, so that
// callers need not link the Media Foundation GUID library.
inline constexpr GUID kAudioSubtypePcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID kAudioSubtypeFloat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The program's raw audio format id {DD8C7955-EB55-456D-8503-0C665D740035}, a recording format of
// its own beside the audio subtypes.
inline constexpr GUID kRawRecordingFormat = {
    0xdd8c7955, 0xeb55, 0x456d, {0x85, 0x03, 0x0c, 0x66, 0x5d, 0x74, 0x00, 0x35}};

// The application's default recording subtype (kRawRecordingFormat until set), and the recording
// option that switches new tracks to kAudioSubtypePcm instead. New tracks also record PCM while the
// project media sub-folders are in use (the track constructor decides that, see TRACK).
GUID GetDefaultRecordingSubtype();
void SetDefaultRecordingSubtype(const GUID& subtype);
bool GetRecordAsPcm();
void SetRecordAsPcm(bool pcm);
// The subtype a new track records in: kAudioSubtypePcm while the option is set, else the default.
GUID GetNewTrackRecordingSubtype();

// The program's version number as project documents record it (root attribute "v"): the low 32
// bits of the product version 2.0.0.6145, third part x 65536 + fourth part. The project writer
// stamps it; the upgrade of documents on load compares with BuildNumber instead.
inline constexpr uint32_t kProgramVersionNumber = 0 * 65536 + 6145;

// The program's build number: the low 32 bits of the product version in the program file's
// version resource (third part x 65536 + fourth part), set once at start by CheckBuildNumber
// (audio/engine/BuildNumber.h); 0 until then, and for good when the program file has no version
// resource (older project documents are then not upgraded on load). Tests set it directly.
// Any thread (atomic).
inline std::atomic<int32_t> BuildNumber{0};
