#include "media/HTMLDATA.h"

HTMLDATA::HTMLDATA() = default;
HTMLDATA::~HTMLDATA() = default;
