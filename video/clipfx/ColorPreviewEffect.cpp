// The colour preview effect and its one instance.
#include "clipfx/ColorPreviewEffect.h"

#include "localization/LocalizedStrings.h"

namespace {

// Made during static initialisation (the effect's identity walk finds no open window then) and
// destroyed at exit.
const std::shared_ptr<ColorPreviewEffect> g_colorPreviewEffect = std::make_shared<ColorPreviewEffect>();

}  // namespace

ColorPreviewEffect::~ColorPreviewEffect() = default;

std::wstring ColorPreviewEffect::DisplayName(int32_t) const { return GetLocalizedString(250); }

std::shared_ptr<EFFX> ColorPreviewEffect::Clone() const { return std::make_shared<ColorPreviewEffect>(*this); }

std::shared_ptr<ColorPreviewEffect> GetColorPreviewEffect() { return g_colorPreviewEffect; }
