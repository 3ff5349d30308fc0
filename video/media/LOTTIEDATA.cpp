#include "media/LOTTIEDATA.h"

LOTTIEDATA::LOTTIEDATA() = default;
LOTTIEDATA::~LOTTIEDATA() = default;
