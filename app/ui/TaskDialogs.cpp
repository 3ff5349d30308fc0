#include "ui/TaskDialogs.h"

HRESULT ShowTaskDialog(const TASKDIALOGCONFIG* config, int* button, int* radio,
                       BOOL* verification) noexcept {
  if (!config) {
    return E_INVALIDARG;
  }
  return TaskDialogIndirect(config, button, radio, verification);
}
