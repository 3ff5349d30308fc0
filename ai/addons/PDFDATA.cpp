#include "addons/PDFDATA.h"

PDFDATA::PDFDATA() = default;
PDFDATA::~PDFDATA() = default;
