#include "devices/DMXDATA.h"

DMXDATA::DMXDATA() = default;
DMXDATA::~DMXDATA() = default;
