#pragma once
// ColorPreviewEffect: the video effect whose parameter list shows the application's colour table
// in the generic parameter editor. It processes no image. The colour settings commands build its
// parameter list (one parameter per colour, `paramIndex` selecting the table entry) and open the
// editor on it.
//
// One instance is made when the program starts and kept until it ends (GetColorPreviewEffect).
//
// Threads: main thread, as EFFX.
#include <cstdint>
#include <memory>
#include <string>

#include "clipfx/VIDEOEFFECT.h"

class ColorPreviewEffect : public VIDEOEFFECT {
 public:
  ColorPreviewEffect() = default;
  ColorPreviewEffect(const ColorPreviewEffect& other) = default;
  ColorPreviewEffect& operator=(const ColorPreviewEffect& other) = default;
  ~ColorPreviewEffect() override;

  // Numbered text 250 ("Colors") in the current language; `option` is not used.
  std::wstring DisplayName(int32_t option) const override;
  // A full copy (the video effect's members, then the two own values); same clsid.
  std::shared_ptr<EFFX> Clone() const override;

  uint64_t ownValues[2] = {};
};

// The program's colour preview effect, made at start-up; never null.
std::shared_ptr<ColorPreviewEffect> GetColorPreviewEffect();
