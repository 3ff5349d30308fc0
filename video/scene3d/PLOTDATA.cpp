#include "scene3d/PLOTDATA.h"

PLOTDATA::PLOTDATA() = default;
PLOTDATA::~PLOTDATA() = default;
