#include "imagefx/COMBODATA.h"

COMBODATA::COMBODATA() = default;
COMBODATA::~COMBODATA() = default;
