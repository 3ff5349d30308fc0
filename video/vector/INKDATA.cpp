#include "vector/INKDATA.h"

INKDATA::INKDATA() = default;
INKDATA::~INKDATA() = default;
