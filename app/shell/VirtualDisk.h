#pragma once
// Mounting a virtual-disk image (".vhd", ".vhdx") that holds a project folder.
//
// The program that mounts images for the suite (the virtual-disk manager) is not part of this
// system yet, so MountVirtualDisk mounts nothing and always reports failure; callers then treat
// the image path as not mounted.
//
// Threads: main (window) thread.
#include <string>

// Mounts the image at `imagePath` (optionally under `volumeLabel`) and, on success, replaces
// `imagePath` with the root of the mounted partition. Returns false and leaves `imagePath`
// unchanged when nothing was mounted, which is always the case at present.
bool MountVirtualDisk(std::wstring& imagePath, const wchar_t* volumeLabel = nullptr);
