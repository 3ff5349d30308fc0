#include "model/AUDIODATA.h"

AUDIODATA::AUDIODATA() = default;
AUDIODATA::~AUDIODATA() = default;

std::shared_ptr<AUDIODATA> MakeAudioData() { return std::make_shared<AUDIODATA>(); }
