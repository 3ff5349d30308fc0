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

class PART;

// --- Media file references -----------------------------------------------------------------

// On at start: a project keeps its media in sub-folders of the project folder by kind. Opening a
// project whose folder has none of the media sub-folders switches it off for the rest of the run;
// nothing switches it back on.
extern bool UseMediaSubfolders;

// The media sub-folder names, in this order: "video", "image", "audio", "peak", "proxy", "other",
// "3d".
const std::vector<std::wstring>& MediaSubfolderNames();

// One media file that a reader did not find. The part is held weakly: the list never keeps a
// part alive.
struct MissingMedia {
  std::weak_ptr<PART> part;
  std::wstring path;
};

// The process-wide list of media files that the readers did not find, in the order met.
std::vector<MissingMedia>& MissingMediaList();
void AddMissingMedia(MissingMedia record);

// When nothing exists at `path`, looks for its file name in the project folder (in the media
// sub-folder of the file's kind while UseMediaSubfolders is on) and, when found there, changes
// `path` to it. An existing path is never changed.
void ResolveMediaPath(std::wstring& path, const std::wstring& projectFolder);

// --- Opening ---------------------------------------------------------------------------------

// Opens the project at `path` (a project file, a folder's project file, a zip package, a virtual
// disk image or an "ob2z:" example link); with an empty path the open-file dialog asks, owned by
// `startWindow`. True when a main window was made for the project (or the path was handed to a
// window that asked for it only).
bool OpenProject(const std::wstring& path = {}, HWND startWindow = nullptr);

// Unpacks a zip package into `targetFolder` (empty: a new dated folder under the projects folder)
// and, unless `doNotOpen`, opens the project file it holds. An empty `packagePath` asks the
// cloud-drive dialog for the package (not available: false).
bool OpenProjectPackage(HWND owner, const std::wstring& packagePath,
                        const std::wstring& targetFolder, bool doNotOpen);

// Adds a project file to the recent-projects list (at most 10, oldest first) and saves the
// settings.
void AddRecentProject(const std::wstring& projectFile);

// The recent-projects list as kept in memory: {project file path, project name}, oldest first.
std::vector<std::pair<std::wstring, std::wstring>>& RecentProjects();

// Writes a zip archive of `sources`, entry i named by `entryNames[i]`, behind a progress dialog.
// True when every file was added.
bool ZipFilesWithProgress(const std::wstring& archivePath, const std::vector<std::wstring>& sources,
                          const std::vector<std::string>& entryNames);

// --- Program folders ---------------------------------------------------------------------------

std::wstring GetProjectsFolder();
std::wstring GetOrchestraFolder();
std::wstring GetPluginsFolder();
std::wstring GetCrashReportsFolder();

// --- New project -------------------------------------------------------------------------------

enum class NewProjectForm { Normal, FixedDriver };

// Asks for the new project's name, folder, audio driver, sample rate and buffer length, then makes
// the project folder and the main window.
void ShowNewProjectDialog(HWND owner, NewProjectForm form);
