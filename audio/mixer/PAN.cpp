#include "mixer/PAN.h"

#include <cmath>

namespace {

void SavePoints(const std::vector<D2D1_POINT_2F>& points, const char* name,
                XML3::XMLElement& element) {
  for (const auto& point : points) {
    XML3::XMLElement* child = element.AddElement(name);
    child->FindVariable("x", true)->SetValueFloat(point.x);
    child->FindVariable("y", true)->SetValueFloat(point.y);
  }
}

std::vector<D2D1_POINT_2F> LoadPoints(const XML3::XMLElement& element, const char* name) {
  std::vector<D2D1_POINT_2F> points;
  for (const auto& child : element.GetChildren()) {
    if (!child || child->GetElementName() != name) {
      continue;
    }
    D2D1_POINT_2F point{0, 0};
    if (const auto x = child->GetVariable("x")) {
      point.x = x->GetValueFloat(0);
    }
    if (const auto y = child->GetVariable("y")) {
      point.y = y->GetValueFloat(0);
    }
    points.push_back(point);
  }
  return points;
}

}  // namespace

void PAN::SaveXml(XML3::XMLElement& element) const {
  element.FindVariable("law", true)->SetValueFloat(law);
  SavePoints(points, "pt", element);
  SavePoints(listeners, "l", element);
}

void PAN::LoadXml(XML3::XMLElement& element) {
  const auto v = element.GetVariable("law");
  law = v ? v->GetValueFloat(2.0f) : 2.0f;
  points = LoadPoints(element, "pt");
  listeners = LoadPoints(element, "l");
}

bool PAN::IsChanged() const noexcept {
  return !(std::fabs(law - 2.0f) < 0.001f) || !points.empty() || !listeners.empty();
}

void PAN::AddListener(const std::shared_ptr<POCB>& listener) {
  if (listener) panListeners.push_back(listener);
}

void PAN::NotifyLevels() {
  levels = points;
  // A copy: a listener may add listeners while it is told.
  const auto listenersNow = panListeners;
  for (const auto& listener : listenersNow) {
    if (listener) listener->LevelsChanged(*this);
  }
}

std::shared_ptr<PAN> MakePan() { return std::make_shared<PAN>(); }

void POCB::LevelsChanged(const PAN&) { ++announcements; }
