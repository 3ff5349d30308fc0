#include "ui/SaveOptions.h"

std::atomic<bool> BackupOnSave{true};
