#pragma once
// Brings a parsed project document written by an older build of the program up to the present
// layout before anything of it is read, and fits its stored view sizes to the present screen.
//
// Document layout relied on: root "e" with "v" (the build number of the program that wrote it),
// "lwi" and "lhe" (the primary screen's size when saved) and the list "scenes", whose children
// (any name) are scene elements; a scene holds "timelines" (views, "mah"), "tracks" (children of
// any name, each with "fh" and a "timelines" list whose children carry "th") and the layout
// attributes "qmh", "vps", "bayright", "law" and "raw".
//
// Every attribute the upgrade reads is added (empty) when missing, and an empty or unreadable
// value reads as 0; lists it walks ("scenes", a scene's "timelines" and "tracks") are added empty
// when missing. The reader treats an empty attribute or list like a missing one.
//
// Threads: main (window) thread; the document belongs to the caller for the call.
#include <windows.h>

#include <string>

#include "xml3/XML3.h"

// When the document's "v" is below BuildNumber (shell/AppState.h; 0 until set, so nothing is
// upgraded before CheckBuildNumber ran): below 703 the first "bay" child of each scene becomes the
// last child of that scene's "bays" (added when missing); below 1095 each track's "fh" (when above
// 0) is written ("%f") as the "th" of its "timelines"/"timeline" child (both added when missing);
// below 5918 the file "peaks.peaks" in the folder of `projectFile` (the project file's full path;
// empty = no folder) is deleted, only when that folder's path is longer than 3 characters, and a
// failed delete is ignored; then "v" becomes BuildNumber. A document with "v" at or above
// BuildNumber keeps its "v".
// Afterwards the present primary screen's size is asked anew (GetScreenWidth/GetScreenHeight with
// refresh, shell/W.h) and the stored view sizes are fitted to it (RescaleProjectViewSizes).
// `window` is the main window being created (not used).
void UpgradeProjectDocument(HWND window, XML3::XML& document, const std::wstring& projectFile);

// The rescale step alone, for a screen of `width` x `height` pixels: unless "lwi", "lhe", `width`
// or `height` is below 1, or the screen is the saved one, multiplies each scene's timelines'
// "mah", the scene's "qmh" and "vps" and every track timeline's "th" by height / "lhe", and the
// scene's "bayright", "law" and "raw" by width / "lwi" (single-precision factors), each written
// back as "%f"; a missing or unreadable value counts as 0 and is written back as "0.000000".
// True when the sizes were rescaled.
bool RescaleProjectViewSizes(XML3::XML& document, int width, int height);
