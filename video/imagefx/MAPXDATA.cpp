#include "imagefx/MAPXDATA.h"

MAPXDATA::MAPXDATA() = default;
MAPXDATA::~MAPXDATA() = default;
