#pragma once
// Folder helpers shared by the open procedure and the program folders.
//
// Threads: any thread.
#include <string>

// True when `path` names an existing folder.
bool IsExistingFolder(const std::wstring& path);

// Creates `path` and every missing folder above it. True when the folder exists afterwards.
// Works for paths of any length; a relative path is taken from the current folder.
bool CreateFolderWithParents(const std::wstring& path);
