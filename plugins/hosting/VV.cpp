#include "hosting/VV.h"

#include <objbase.h>

#include "hosting/VSTPRESET.h"
#include "hosting/VSTZ.h"

VV::VV() { CoCreateGuid(&g); }

VV::~VV() = default;
