#pragma once
// Small Windows-shell utilities used everywhere: the common file dialogs and the folder picker,
// the components of a path, file existence and size, temporary file names (with the remembered list of
// temporary files deleted when the process exits), time-stamped names, showing a file in
// Explorer, putting text on the clipboard, sample counts against 100-ns units, a contrasting text
// colour, a choice by screen size, and SaveSettings.
//
// All paths are UTF-16. None of these functions throws; failures give an empty path or list,
// false or -1. A null path argument counts as an empty path. Paths of any length are handled
// whole.
//
// Threads:
// - The dialogs (OpenFileDialog, OpenFilesDialog, SaveFileDialog, BrowseForFolder) and
//   ShowFileInExplorer: a thread that may show windows, normally the main thread. The dialogs run
//   a modal message loop; OpenFilesDialog and BrowseForFolder initialise COM (single-threaded
//   apartment) for the call when the thread has not done so.
// - CopyTextToClipboard: any thread (the clipboard is opened and closed within the call).
// - SaveSettings: any thread (see there).
// - Everything else: any thread. The remembered temporary files are guarded by a lock.
#include <windows.h>

#include <d2dbasetypes.h>

#include <cstdint>
#include <string>
#include <vector>

// ---- Dialogs ----------------------------------------------------------------------------------
// filter: the classic list of NUL-separated pairs (description, pattern) ending with a double NUL;
// filterIndex: 1-based. An initial file that begins with "\\?" (extended-length path) is not
// shown. Any pointer argument may be null.

// The classic open dialog (one existing file). The chosen path, or "" when cancelled.
std::wstring OpenFileDialog(HWND owner, const wchar_t* filter, DWORD filterIndex,
                            const wchar_t* initialFile, const wchar_t* initialFolder,
                            const wchar_t* title);

// Several existing files: the shell's modern dialog, or the classic one when the modern one cannot
// run. The chosen full paths in the dialog's order; empty when cancelled.
std::vector<std::wstring> OpenFilesDialog(HWND owner, const wchar_t* filter, DWORD filterIndex,
                                          const wchar_t* initialFile, const wchar_t* initialFolder,
                                          const wchar_t* title);

// The classic save dialog. flags 0 = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT.
// *filterIndex (when not null) selects the type at first and receives the chosen one on OK; it is
// left alone on cancel. The chosen path, or "" when cancelled.
std::wstring SaveFileDialog(HWND owner, const wchar_t* filter, DWORD* filterIndex,
                            const wchar_t* initialFile, const wchar_t* initialFolder,
                            const wchar_t* defaultExtension, const wchar_t* title, DWORD flags);

// The shell's folder picker. rootFolder limits the tree; startFolder is selected at first.
// On OK writes the chosen folder's path into outPath (room for MAX_PATH characters) and returns
// true; false when cancelled, when the choice is not a file-system folder or outPath is null.
bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* rootFolder,
                     const wchar_t* startFolder, wchar_t* outPath);

// ---- Paths and files --------------------------------------------------------------------------
// The dot searched for is the last one anywhere in the path ("C:\a.b\file" has the extension
// "b\file"). Lower-casing is the C library's towlower. Only "\" separates path components.

// Lower-cased text after the last "."; "" when there is none.
std::wstring GetFileExtension(const wchar_t* path);
// The path up to its last "." (case kept); the whole path when it has none.
std::wstring RemoveExtension(const wchar_t* path);
// The lower-cased path up to its last "."; the whole path lower-cased when it has none.
std::wstring RemoveExtensionLower(const wchar_t* path);
// The text after the last "\", or the whole path.
std::wstring GetFileNamePart(const wchar_t* path);
// The path without its last component (PathRemoveFileSpecW) and without a trailing "\"
// ("C:\x.wav" gives "C:").
std::wstring GetDirectoryPart(const wchar_t* path);
// True when the path names an existing file or folder.
bool FileExists(const wchar_t* path);
// The file's size in bytes; -1 when it cannot be opened for reading or sized (a folder gives -1).
int64_t GetFileSizeByName(const wchar_t* path);

// ---- Temporary files --------------------------------------------------------------------------
// The program's temporary folder is the system temporary folder followed by
// "Orbelle2{55344D5C-209D-4C0D-B82F-4A4228B801F5}\"; GetTempFilePath creates it.
// Remembered temporary files are deleted (DeleteFileW, failures ignored) when the process exits
// normally (return from the entry function or exit()); files remembered after that clean-up has
// run are not deleted.

// With `name`: `folder` (default the program's temporary folder) and `name` joined by one "\";
// nothing is created or remembered. Without `name`: a new unique file name (GetTempFileNameW with
// `prefix`) in `folder` or the program's temporary folder; the file made to reserve the name is
// deleted again, and the name is remembered when no folder was given. When the folder refuses
// access, the name is made in the user's "AppData\LocalLow" folder instead. "" on failure.
std::wstring GetTempFilePath(const wchar_t* prefix, const wchar_t* folder, const wchar_t* name);
// A new unique file name (the reserving file deleted again) in the temporary folder set in the
// application objects' settings (the last window in W::Windows() that has one), else in the system
// temporary folder, with "." + extension appended when an extension is given; not remembered.
// "" on failure. Reads W::Windows(): see the threading note of shell/W.h.
std::wstring MakeTempFilePath(const wchar_t* prefix, const wchar_t* extension);
// "\YYYY-MM-DD-hh-mm-ss" of the local time, with "." + extension when an extension is given;
// the leading "\" lets callers append it to a folder path.
std::wstring MakeTimestampName(const wchar_t* extension);
// Adds a file to the remembered temporary files (deleted at process exit).
void RememberTempFile(std::wstring path);

// Creates a new file (CREATE_NEW, unshared) under a name from GetTempFilePath(prefix, nullptr,
// nullptr), so the name is remembered for deletion at exit. GetTempFilePath frees the name again
// before it returns, so another process may take it in between: then another name is asked for,
// up to 16 times. Returns the open handle and sets `path`, or INVALID_HANDLE_VALUE (path empty).
// Any thread.
HANDLE CreateNewTempFile(const wchar_t* prefix, DWORD access, DWORD flagsAndAttributes,
                         std::wstring& path) noexcept;

// ---- Shell and clipboard ----------------------------------------------------------------------
// Opens an Explorer window (maximised) with the file selected; does nothing for a path that does
// not exist.
void ShowFileInExplorer(const wchar_t* path);
// Puts `text` on the clipboard as Unicode text, after emptying it when emptyFirst (otherwise the
// clipboard's other formats stay). Fails silently (clipboard busy, null text).
void CopyTextToClipboard(HWND owner, const wchar_t* text, bool emptyFirst);

// ---- Small computations -----------------------------------------------------------------------
// samples x 10,000,000 / rate, rounded down; 0 when rate is 0. The product is not guarded against
// overflow (safe below about 1.8e12 samples).
uint64_t SamplesToHns(uint64_t samples, uint32_t rate);
// time x rate / 10,000,000, rounded down (same overflow note).
uint64_t HnsToSamples(uint64_t time, uint32_t rate);
// Black for a background whose luminance (0.299 R + 0.587 G + 0.114 B) is above 0.5, else white;
// the result has the given alpha. Colours are R, G, B, A in 0..1 (D2D1_COLOR_F).
D2D_COLOR_F PickContrastingTextColor(const D2D_COLOR_F& background, float alpha);
// smallScreen when the primary screen (read once per process) is narrower than 1920 or lower than
// 1080 pixels, else largeScreen.
double PickForScreenSize(double smallScreen, double largeScreen);

// ---- Settings ---------------------------------------------------------------------------------
// On the main thread (GetMainThreadId, shell/AppState.h): when the options document exists,
// writes the usage counters into the root's child "usage" when usage statistics are enabled, then
// saves the document to its own file. On any other thread (or before the main thread id is
// recorded): posts WM_SAVESETTINGS_REQUEST (both parameters 0) to the application object's main
// window when the application object exists (W::GetMain(false)); otherwise does nothing.
// Exceptions are caught and dropped.
void SaveSettings() noexcept;
