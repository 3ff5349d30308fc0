#pragma once
// BRUSH: the fill that parts, markers, text objects and drawings embed by value. A brush is a
// solid colour, a linear or radial gradient, or an image painted as a bitmap brush; it keeps the
// Direct2D brush it last made for a device context and rectangle.
//
// This first form of the built-in image effects library holds the record itself with its
// defaults, copy, reset and visibility rule: what the project model's owners of a brush need to
// make, copy and destroy one. The stored form, the Direct2D brush building, the editor window and
// the parameter list come with the drawing code.
//
// Ownership: the brush owns its strings, its stops, one reference on cachedBrush and one share of
// each editor pointer. cachedContext and editorWindow are plain handles, neither owned nor released.
//
// Threads: no lock. A brush is used on the thread that draws its owner.
#include <windows.h>

#include <d2d1.h>
#include <d2d1_1.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class D2D;
class BrushEffect;
class EffectParameterPanel;

// The kinds of brush (the record's `type`); any other value is kept as it is and paints nothing.
enum class BrushType : int32_t { Solid = 0, Linear = 1, Radial = 2, Bitmap = 3 };

class BRUSH {
 public:
  BRUSH() = default;
  // Copy: every member in order; cachedBrush gets its own reference, the editor pointers are
  // shared, not duplicated.
  BRUSH(const BRUSH& other);
  // BRUSH::Assign: the same as the copy; assigning a brush to itself changes nothing.
  BRUSH& operator=(const BRUSH& other);
  BRUSH& Assign(const BRUSH& other) { return *this = other; }
  // Drops the cached Direct2D brush, then the rest in reverse order.
  ~BRUSH();

  // Drops the cached brush, then assigns a default brush (name and editor members cleared too).
  void Reset();
  // True for every type but Solid; a solid brush is visible when its alpha is above 0.
  bool IsVisible() const noexcept;
  // cachedContext = null, cachedBrush released, cachedRect zeroed; cachedType stays. Callers use it
  // after changing a brush's members and when a render target goes away.
  void ReleaseD2DBrush() noexcept;

  std::wstring name;
  int32_t type = static_cast<int32_t>(BrushType::Solid);
  D2D1_COLOR_F color{0, 0, 0, 0};
  bool hdr = false;
  std::vector<D2D1_GRADIENT_STOP> stops;
  D2D1_POINT_2F startPoint{0, 0};
  D2D1_POINT_2F endPoint{1, 1};
  // opacity and transform keep the layout of D2D1_BRUSH_PROPERTIES.
  float opacity = 1.0f;
  D2D1_MATRIX_3X2_F transform{1, 0, 0, 1, 0, 0};
  int32_t gamma = 0;
  int32_t extendMode = 0;
  float rotation = 0;
  bool translate = true;
  D2D1_POINT_2F center{0.5f, 0.5f};
  D2D1_POINT_2F originOffset{0, 0};
  float radiusX = 1.0f;
  float radiusY = 1.0f;
  std::wstring imageFile;
  // extendX, extendY and interpolation keep the layout of D2D1_BITMAP_BRUSH_PROPERTIES.
  int32_t extendX = 1;
  int32_t extendY = 1;
  int32_t interpolation = 0;
  ID2D1DeviceContext* cachedContext = nullptr;
  ID2D1Brush* cachedBrush = nullptr;
  int32_t cachedType = 0;
  D2D1_RECT_F cachedRect{0, 0, 0, 0};
  D2D1_RECT_F crop{0, 0, 1, 1};
  HWND editorWindow = nullptr;
  std::shared_ptr<D2D> editorDevice;
  std::shared_ptr<EffectParameterPanel> editorPanel;
  std::shared_ptr<BrushEffect> editorEffect;
};
