#pragma once
// GeometryHolder: a drawing-object record - a Direct2D geometry, a bitmap drawn from it and the
// XML element it was described by. Effects keep one as their vector mask, and scenes keep their
// cached drawing objects in them. A default-constructed record is empty: no geometry, no bitmap,
// no element. Copies share the objects (each copy holds its own COM reference).
//
// The geometry's own XML form and its drawing are not part of this library yet: the record only
// holds what it is given, and its element form (Save / Load) carries the describing element
// unchanged, so that a project keeps its drawn masks until the vector subsystem builds geometries
// from them again.
//
// Threads: main thread; the renderer reads the objects while the record is held still.
#include <d2d1.h>
#include <wrl/client.h>

#include <memory>

#include "xml3/XML3.h"

struct GeometryHolder {
  Microsoft::WRL::ComPtr<ID2D1Geometry> geometry;
  Microsoft::WRL::ComPtr<ID2D1Bitmap> bitmap;
  std::shared_ptr<XML3::XMLElement> element;

  // True when the record holds a geometry.
  bool HasGeometry() const noexcept { return geometry != nullptr; }

  // Writes the record into `target` (an effect's "gmask" child): the attributes and children of
  // the describing element, replacing children written there before. Nothing for a record without
  // a describing element (a geometry alone has no element form yet).
  static void Save(const GeometryHolder& record, XML3::XMLElement& target) {
    if (!record.element) return;
    while (target.GetChildrenNum() > 0) target.RemoveElement(target.GetChildren().back().get());
    for (const auto& variable : record.element->GetVariables()) {
      target.FindVariable(variable->GetName().c_str(), true)->SetValueString(variable->GetValue());
    }
    for (const auto& child : record.element->GetChildren()) target.InsertElement(SIZE_MAX, *child);
  }

  // Rebuilds the record from `source`: an element with attributes or children becomes the
  // describing element (a copy that shares nothing with `source`); an empty one leaves the record
  // empty. The geometry and bitmap are let go: they are made again from the description.
  static void Load(GeometryHolder& record, const XML3::XMLElement& source) {
    record.geometry.Reset();
    record.bitmap.Reset();
    record.element.reset();
    if (source.GetVariableNum() == 0 && source.GetChildrenNum() == 0) return;
    record.element = std::make_shared<XML3::XMLElement>(XML3::XMLElement::DeepCopyConstruct(source));
  }
};
