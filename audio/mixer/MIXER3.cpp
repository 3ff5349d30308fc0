#include "mixer/MIXER3.h"

void MIXER3::Refresh() {
  stripsStale = true;
  if (hWnd) {
    InvalidateRect(hWnd, nullptr, TRUE);
  }
}

std::shared_ptr<MIXER3> MakeMixer3() { return std::make_shared<MIXER3>(); }
