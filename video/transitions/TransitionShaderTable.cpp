// The shader transition table. Every class id is the same GUID with its last byte replaced by the
// row number, so the rows are built from one template GUID by constant initialisation (no
// start-up code runs, and no static initialisation order can expose an unfilled row).
#include "transitions/TransitionShaderTable.h"

#include <cctype>

namespace {

constexpr GUID RowClassId(uint8_t row) {
  return GUID{0x29B3F439, 0x9889, 0x4ACF, {0x8B, 0x85, 0x49, 0x10, 0xFA, 0x15, 0x86, row}};
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

const std::array<TransitionShaderRow, kTransitionShaderRows> TransitionShaderTable = {{
    {RowClassId(0x00), 1, L"Cross Fade", L"CF", "cross"},
    {RowClassId(0x01), 1, L"Wind", L"WND", "wind"},
    {RowClassId(0x02), 2, L"Directional", L"DIR", "dir"},
    {RowClassId(0x03), 1, L"Warp", L"WRP", "warp"},
    {RowClassId(0x04), 2, L"Polka", L"PLK", "polka"},
    {RowClassId(0x05), 2, L"Square Wire", L"SQW", "sqw"},
    {RowClassId(0x06), 2, L"Fish Eye", L"FEYE", "fiyeye"},
    {RowClassId(0x07), 2, L"Blinds", L"BLD", "xblinds"},
    {RowClassId(0x08), 1, L"Dreamy", L"DRM", "dreamy"},
    {RowClassId(0x09), 1, L"Page Curl", L"PGC", "pagecurl"},
    {RowClassId(0x0A), 2, L"Cube", L"CUB", "cube"},
    {RowClassId(0x0B), 1, L"Zoom 2", L"ZM2", "zoom2"},
    {RowClassId(0x0C), 2, L"Water drop", L"WTR", "water"},
    {RowClassId(0x0D), 2, L"Cross warp", L"CWRP", "warp2"},
    {RowClassId(0x0E), 1, L"Burn", L"BURN", "burn"},
    {RowClassId(0x0F), 2, L"Morph", L"RUV", "morph"},
    {RowClassId(0x10), 1, L"Fade Squares", L"FSQ", "squares2"},
    {RowClassId(0x11), 1, L"Ripple 2", L"RPL", "ripple2"},
    {RowClassId(0x12), 1, L"Perlin Noise", L"PRL", "perlin"},
    {RowClassId(0x13), 1, L"Pixelize", L"PXL", "pixel"},
    {RowClassId(0x14), 1, L"Flip Grid", L"FLG", "flipgrid"},
    {RowClassId(0x15), 1, L"Gloom", L"GLM", "gloom"},
    {RowClassId(0x16), 1, L"Levels", L"LVL", "levels"},
    {RowClassId(0x17), 1, L"HLSL", L"HLSL", "hlsl"},
    {RowClassId(0x18), 1, L"HLSL", L"HLSL", "hlsl"},
    {RowClassId(0x19), 2, L"WaveX", L"WVX", "wavex"},
    {RowClassId(0x1A), 1, L"Hatch", L"HTH", "hatch"},
    {RowClassId(0x1B), 2, L"Door", L"DOOR", "door"},
    {RowClassId(0x1C), 2, L"Swirl", L"SWL", "swirl"},
    {RowClassId(0x1D), 1, L"Fire", L"FRE", "fire"},
    {RowClassId(0x1E), 1, L"Zoom Blur", L"ZBL", "zoomblur"},
    {RowClassId(0x1F), 1, L"Page Curl 2", L"PGC2", "pagecurl2"},
    {RowClassId(0x20), 2, L"Doom", L"DOOM", "doom"},
    {RowClassId(0x21), 1, L"Noise Curl", L"NCRL", "ncrl"},
    {RowClassId(0x22), 2, L"Wave3", L"WAV3", "wave3"},
    {RowClassId(0x23), 1, L"Dot", L"DOT", "dot"},
    {RowClassId(0x24), 2, L"Curl", L"CURL", "curl"},
    {RowClassId(0x25), 1, L"Ripple 3", L"RPL3", "ripple3"},
    {RowClassId(0x26), 1, L"Blood", L"BLD", "blood"},
    {RowClassId(0x27), 1, L"Drop", L"DRP", "drop"},
    {RowClassId(0x28), 1, L"Crumble", L"CRB", "crumble"},
    {RowClassId(0x29), 1, L"Wiggle", L"WGL", "wiggle"},
    {RowClassId(0x2A), 1, L"Swirl 2", L"SWL2", "swirl2"},
    {RowClassId(0x2B), 1, L"Swirl Grid", L"SWG", "swirlgrid"},
    {RowClassId(0x2C), 1, L"Circle Stretch", L"CST", "circlestretch"},
    {RowClassId(0x2D), 1, L"Rotate Crumble", L"RTC", "rotatecrumble"},
    {RowClassId(0x2E), 2, L"Geometry", L"GMT", "geometry"},
    {RowClassId(0x2F), 1, L"Rain", L"Rain", "rain"},
    {RowClassId(0x30), 1, L"Night Vision", L"NV", "nv"},
    {RowClassId(0x31), 2, L"Particles", L"PRTC", "particles"},
    {RowClassId(0x32), 2, L"Swap", L"SWAP", "swap"},
    {RowClassId(0x33), 1, L"Swirl 3", L"SWL3", "swirl3"},
    {RowClassId(0x34), 1, L"Rain 2", L"Rain2", "rain2"},
}};

int32_t DefaultEasingForTransitionName(std::string_view name) {
  int32_t easing = 1;
  if (name.size() <= 4) return easing;
  const std::string_view key = name.substr(4);
  for (const auto& row : TransitionShaderTable) {
    if (EqualsIgnoringCase(key, row.key)) easing = row.defaultEasing;
  }
  return easing;
}
