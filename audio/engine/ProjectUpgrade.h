#pragma once
// Brings a parsed project document written by an older program up to the present form before
// anything of it is read, and fits its stored view sizes to the present screen.
//
// Document layout relied on: root "e" with "v" (the writing program's version number), "lwi" and
// "lhe" (the primary screen's size when saved) and the list "scenes", whose children (any name)
// are scene elements; a scene holds "timelines" (views, "mah"), "tracks" (children of any name,
// each with "fh" and a "timelines" list whose children carry "th") and the layout attributes
// "qmh", "vps", "bayright", "law" and "raw".
//
// Threads: main (window) thread; the document belongs to the caller for the call.
#include <windows.h>

#include <string>

#include "xml3/XML3.h"

// When the document's "v" is below the program's version number (kProgramVersionNumber): below
// 703 each scene's "bay" children move into a "bays" child of that scene; up to 1094 each track's
// "fh" (when above 0) is copied into the "th" of its "timelines"/"timeline" child ("%f"); up to
// 5917 the file "peaks.peaks" in the folder of `projectFile` is deleted (only when that folder's
// path is longer than 3 characters); then "v" becomes the program's version number.
// Afterwards, when "lwi", "lhe" and the present primary screen's width and height are all at least
// 1 and the screen differs, the stored view sizes are rescaled (see RescaleProjectViewSizes).
// `window` is the main window being created (not used by the present steps).
void UpgradeProjectDocument(HWND window, XML3::XML& document, const std::wstring& projectFile);

// The rescale step alone, for a screen of `width` x `height` pixels: when "lwi", "lhe", `width`
// and `height` are all at least 1 and differ, multiplies each scene's timelines' "mah", the
// scene's "qmh" and "vps" and every track timeline's "th" by height / "lhe", and the scene's
// "bayright", "law" and "raw" by width / "lwi", each written back as "%f". Only values present in
// the document as finite numbers are changed: a missing or unreadable value keeps its reader's
// default. True when the sizes were rescaled.
bool RescaleProjectViewSizes(XML3::XML& document, int width, int height);
