#include "automation/CURVE.h"

#include <algorithm>
#include <cmath>

#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

namespace CURVE {

CURVE::CURVE() = default;
CURVE::~CURVE() = default;

int64_t CURVE::GetEndTime(const CURVE& curve) {
  if (curve.points.empty()) return 0;
  int64_t end = curve.points.front().t;
  for (const auto& p : curve.points) end = std::max(end, p.t);
  return end;
}

void SaveXml(const CURVE& curve, XML3::XMLElement& element) {
  const auto list = element.FindElement("points", true);
  while (list->GetChildrenNum() > 0) list->RemoveElement(list->GetChildren().back().get());
  for (const POINT& point : curve.points) {
    XML3::XMLElement* p = list->AddElement("p");
    xml_attributes::WriteI64(*p, "t", point.t);
    xml_attributes::WriteFloat(*p, "v", point.v);
  }
}

void LoadXml(CURVE& curve, XML3::XMLElement& element) {
  curve.points.clear();
  const auto list = element.FindElement("points");
  if (!list) return;
  for (const auto& child : list->GetChildren()) {
    POINT point;
    point.t = xml_attributes::ReadI64(*child, "t", 0);
    const float v = xml_attributes::ReadFloat(*child, "v", 0.0f);
    point.v = std::isfinite(v) ? v : 0.0f;
    curve.points.push_back(point);
  }
}

}  // namespace CURVE

CURVEDATA::CURVEDATA() = default;
CURVEDATA::~CURVEDATA() = default;
