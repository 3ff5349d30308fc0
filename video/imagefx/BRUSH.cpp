// The copy shares the cached Direct2D brush: both brushes hold one reference each, so either can
// drop it (ReleaseD2DBrush) without disturbing the other.
#include "imagefx/BRUSH.h"

BRUSH::BRUSH(const BRUSH& other) { *this = other; }

BRUSH& BRUSH::operator=(const BRUSH& other) {
  if (this == &other) {
    return *this;
  }
  name = other.name;
  type = other.type;
  color = other.color;
  hdr = other.hdr;
  stops = other.stops;
  startPoint = other.startPoint;
  endPoint = other.endPoint;
  opacity = other.opacity;
  transform = other.transform;
  gamma = other.gamma;
  extendMode = other.extendMode;
  rotation = other.rotation;
  translate = other.translate;
  center = other.center;
  originOffset = other.originOffset;
  radiusX = other.radiusX;
  radiusY = other.radiusY;
  imageFile = other.imageFile;
  extendX = other.extendX;
  extendY = other.extendY;
  interpolation = other.interpolation;
  cachedContext = other.cachedContext;
  if (other.cachedBrush) {
    other.cachedBrush->AddRef();
  }
  if (cachedBrush) {
    cachedBrush->Release();
  }
  cachedBrush = other.cachedBrush;
  cachedType = other.cachedType;
  cachedRect = other.cachedRect;
  crop = other.crop;
  editorWindow = other.editorWindow;
  editorDevice = other.editorDevice;
  editorPanel = other.editorPanel;
  editorEffect = other.editorEffect;
  return *this;
}

BRUSH::~BRUSH() { ReleaseD2DBrush(); }

void BRUSH::Reset() {
  ReleaseD2DBrush();
  *this = BRUSH();
}

bool BRUSH::IsVisible() const noexcept { return type != static_cast<int32_t>(BrushType::Solid) || color.a > 0; }

void BRUSH::ReleaseD2DBrush() noexcept {
  cachedContext = nullptr;
  if (cachedBrush) {
    cachedBrush->Release();
    cachedBrush = nullptr;
  }
  cachedRect = D2D1_RECT_F{0, 0, 0, 0};
}
