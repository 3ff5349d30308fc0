#pragma once
// Project packages: a zip archive holding a project folder, document and media, from which the
// open procedure unpacks a project into a folder of its own. The save procedure makes one when the
// user saves a project into another folder.
//
// Package layout: the project document as the entry "project.ob2" (whatever the document's own
// file name; the unpacked folder's project is always "project.ob2"), then every other file below
// the project folder under its path relative to that folder ("audio/take1.obr"), except the
// project documents and recovery copies beside the document ("*.ob2" in the project folder
// itself), the backup zips there ("*.projectbackups.zip", "*.recoverybackups.zip"), the package
// itself and, when the package is written inside the project folder, the folder that receives it.
// Links (reparse points) are not followed.
//
// Threads: the main (window) thread (it reads the application object's project identity).
#include <string>

class W;

// Packs the project of `app` (its project folder and project file name) into a new zip archive at
// `packagePath`, replacing a file of that name. True when every file was packed and the archive
// was finished; false when the project has no folder, the document or a media file cannot be
// read, or the archive cannot be written (a partial archive is then deleted).
bool PackageProject(const W& app, const std::wstring& packagePath);
