#pragma once
// Media file references of a project: the switch for the media sub-folders, the process-wide list
// of media files that the project readers did not find, and the search for a media file that is no
// longer where the project document says. Kept in the foundation so that the model's payload
// readers and the project-file library share one copy.
//
// Threads: main (window) thread.
#include <memory>
#include <string>
#include <vector>

class PART;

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
// `path` to it. An existing path is never changed. The file name is the text after the last "\"
// or "/"; an empty name, "." or ".." is not searched for, so the search never leaves the project
// folder.
void ResolveMediaPath(std::wstring& path, const std::wstring& projectFolder);
