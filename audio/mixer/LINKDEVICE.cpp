#include "mixer/LINKDEVICE.h"

std::shared_ptr<LINKDEVICE> MakeLinkDevice() { return std::make_shared<LINKDEVICE>(); }

std::shared_ptr<LINKPORT> MakeLinkPort() { return std::make_shared<LINKPORT>(); }
