#pragma once
// Finding the shared pointer that owns a project (scene) object, for code that holds the scene
// only by plain pointer and must keep a weak or shared reference to it.
//
// Threads: main (window) thread (the window list and the scene lists are changed there).
#include <memory>

class AE;

// The shared pointer that owns `project`, searched in the scene lists of all main windows
// (W::Windows()); empty when not found or when `project` is null.
std::shared_ptr<AE> FindProjectSharedPtr(const AE* project);
