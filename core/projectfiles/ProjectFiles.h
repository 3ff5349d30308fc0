#pragma once
// The services around the project document that other subsystems call: finding moved media files,
// the list of media that failed to load, opening a project from any kind of source, the recent
// projects, zip packages, the program's user-data folders and the new-project dialog.
//
// Threads: main (window) thread, unless a declaration says otherwise.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "paths/MediaReferences.h"

class PART;

// --- Media file references -----------------------------------------------------------------

// UseMediaSubfolders, MediaSubfolderNames, MissingMedia, MissingMediaList, AddMissingMedia and
// ResolveMediaPath: paths/MediaReferences.h (shared with the model's payload readers).

// --- Opening ---------------------------------------------------------------------------------

// Opens the project at `path` in a new main window. `path` may name a project file, a zip package
// (unpacked first, see OpenProjectPackage), a virtual-disk image holding the project folder, or an
// "ob2z:" example link ("ob2z:" and a name of letters, digits, "-", "_", "." and spaces; the
// package "examples/<name>.zip" is downloaded from the address in the option "examplesurl").
// With an empty path the open-file dialog asks, owned by `startWindow`.
// Refused with false: an empty dialog result; a recovery copy handed in by a caller (a path
// containing "recovery" with the extension "ob2"; message 4460 says how to restore it); an
// example name with other characters (nothing is downloaded); an empty download; an image that
// cannot be mounted; an audio, video or picture file; a path that is not an existing file.
// True when a main window was made for the project, or when the window procedure asked for the
// path only (OpenPathOnlyRequest, projectfiles/ProjectWindow.h) and received it.
// Opening switches UseMediaSubfolders off when the project's folder has none of the media
// sub-folders, and adds the project file to the recent projects.
bool OpenProject(const std::wstring& path = {}, HWND startWindow = nullptr);

// Unpacks the zip package at `packagePath` into `targetFolder` (created with missing parents) or,
// when that is empty, into a new folder under the projects folder named after the local time
// "YYYY-MM-DD-hh-mm" (with "-2", "-3", ... appended when that folder exists already), and, unless
// `doNotOpen`, opens the "project.ob2" it holds with OpenProject. Entries are written below the
// target folder in the archive's order, sub-folders created as needed; an entry whose name would
// leave the folder (a ".." component, an absolute or rooted path, a drive letter or any ":") is
// skipped, and so is an entry that cannot be written. `owner` owns the cloud-drive dialog that an
// empty `packagePath` would ask; that dialog is not available, so an empty path gives false.
// Returns false when the package cannot be read or is not a zip archive, when the folder cannot be
// made, or when the package's "project.ob2" was not written into it; otherwise true (with
// `doNotOpen`) or the result of OpenProject.
bool OpenProjectPackage(HWND owner, const std::wstring& packagePath,
                        const std::wstring& targetFolder, bool doNotOpen);

// Adds a project file to the recent-projects list: its name is the document's root attribute "n"
// (text 3473 "Project" when empty); a file that holds no XML element is not added. The oldest
// entries are dropped while the list holds 10 or more; a path already listed (compared without
// regard to case) is not added again, and then nothing is saved. Otherwise the entry is appended,
// the options element "recent" is rewritten (one "p" with "n" and "f" per entry) and the settings
// are saved.
void AddRecentProject(const std::wstring& projectFile);

// The recent-projects list: {project file path, project name}, oldest first. Read from the
// options element "recent" on the first call that finds the options document.
std::vector<std::pair<std::wstring, std::wstring>>& RecentProjects();

// Writes a new zip archive at `archivePath` behind a progress dialog ("Saving ZIP..."): entry i
// holds the bytes of `sources[i]` (a file that cannot be read gives an empty entry) under the name
// `entryNames[i]` (UTF-8, "/" between folders). Stops at the first entry that cannot be added or
// has no name. True when every file was added and the archive was finished.
bool ZipFilesWithProgress(const std::wstring& archivePath, const std::vector<std::wstring>& sources,
                          const std::vector<std::string>& entryNames);

// --- Program folders ---------------------------------------------------------------------------
// Each call reads the options and the installer's registry record again; nothing is cached. A
// folder that cannot be created is still returned.

// The folder of new projects: the option "prjf"; else the installer's "InstallationDirProjects"
// (longer than 2 characters); else, in portable mode, the program folder; else Documents followed
// by text 3288 (created; "." when Documents is not known). A result that begins with "." is taken
// relative to the program folder ("." itself is the program folder).
std::wstring GetProjectsFolder();
// The instrument-library folder: the option "of"; else the installer's "InstallationDirOrchestra";
// else, in portable mode, ".\ORCHESTRA"; else Documents followed by text 4477 (created;
// ".\ORCHESTRA" when Documents is not known). Relative results are returned as they are.
std::wstring GetOrchestraFolder();
// The plug-ins folder: the option "plf"; else, in portable mode, ".\PLUGINS"; else Documents
// followed by text 4479 (created; ".\PLUGINS" when Documents is not known).
std::wstring GetPluginsFolder();
// The crash-reports folder: Documents followed by text 4478, else the program folder followed by
// "\CRASHREPORTS"; created either way.
std::wstring GetCrashReportsFolder();

// --- New project -------------------------------------------------------------------------------

enum class NewProjectForm { Normal, FixedDriver };

// Asks for the new project's name, folder, audio driver, sample rate and buffer length, then makes
// the project folder and the main window.
void ShowNewProjectDialog(HWND owner, NewProjectForm form);
