#include "addons/SWFDATA.h"

SWFDATA::SWFDATA() = default;
SWFDATA::~SWFDATA() = default;
