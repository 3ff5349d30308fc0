#pragma once
// GeometryHolder: a drawing-object record - a Direct2D geometry, a bitmap drawn from it and the
// XML element it was described by. Effects keep one as their vector mask, and scenes keep their
// cached drawing objects in them. A default-constructed record is empty: no geometry, no bitmap,
// no element. Copies share the objects (each copy holds its own COM reference).
//
// The geometry's own XML form and its drawing are not part of this library yet; the record only
// holds what it is given.
//
// Threads: main thread; the renderer reads the objects while the record is held still.
#include <d2d1.h>
#include <wrl/client.h>

#include <memory>

namespace XML3 {
class XMLElement;
}

struct GeometryHolder {
  Microsoft::WRL::ComPtr<ID2D1Geometry> geometry;
  Microsoft::WRL::ComPtr<ID2D1Bitmap> bitmap;
  std::shared_ptr<XML3::XMLElement> element;

  // True when the record holds a geometry.
  bool HasGeometry() const noexcept { return geometry != nullptr; }
};
