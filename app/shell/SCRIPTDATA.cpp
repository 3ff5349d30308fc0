#include "shell/SCRIPTDATA.h"

SCRIPTDATA::SCRIPTDATA() = default;
SCRIPTDATA::~SCRIPTDATA() = default;
