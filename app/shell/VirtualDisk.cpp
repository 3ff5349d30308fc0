#include "shell/VirtualDisk.h"

bool MountVirtualDisk(std::wstring& imagePath, const wchar_t* volumeLabel) {
  // No virtual-disk manager exists to ask: nothing is mounted and the path stays as it is.
  (void)imagePath;
  (void)volumeLabel;
  return false;
}
