#include "scene3d/P3DATA.h"

P3DATA::P3DATA() = default;
P3DATA::~P3DATA() = default;
