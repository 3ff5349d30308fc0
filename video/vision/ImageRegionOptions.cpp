#include "vision/ImageRegionOptions.h"

#include <cmath>

#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

namespace xa = xml_attributes;

bool ImageRegionOptions::SaveXml(XML3::XMLElement& element) const {
  bool wrote = false;
  auto writeInt = [&](const char* name, int32_t value) {
    xa::WriteInt(element, name, value);
    wrote = true;
  };
  auto writeFloat = [&](const char* name, float value) {
    xa::WriteFloat(element, name, value);
    wrote = true;
  };
  if (a != 0) writeInt("a", a);
  if (ska) writeInt("ska", 1);
  // `!(v == 0)` so that a value that is not a number counts as set.
  if (!(first.x == 0.0f)) writeFloat("xx", first.x);
  if (!(first.y == 0.0f)) writeFloat("xy", first.y);
  if (!(first.w == 0.0f)) writeFloat("wi", first.w);
  if (!(first.h == 0.0f)) writeFloat("he", first.h);
  if (x != -2) writeInt("x", x);
  if (y != -2) writeInt("y", y);
  if (std::fabs(second.x) > 0.001f) writeFloat("xx", second.x);
  if (std::fabs(second.y) > 0.001f) writeFloat("yy", second.y);
  if (second.w != 1.0f) writeFloat("ww", second.w);
  if (second.h != 1.0f) writeFloat("hh", second.h);
  return wrote;
}

void ImageRegionOptions::LoadXml(XML3::XMLElement& element) {
  a = xa::ReadInt(element, "a", 0);
  ska = xa::ReadInt(element, "ska", 0) != 0;
  first.x = xa::ReadFloat(element, "xx", 0.0f);
  first.y = xa::ReadFloat(element, "xy", 0.0f);
  op = xa::ReadFloat(element, "op", 1.0f);
  first.w = xa::ReadFloat(element, "wi", 0.0f);
  first.h = xa::ReadFloat(element, "he", 0.0f);
  x = xa::ReadInt(element, "x", -2);
  y = xa::ReadInt(element, "y", -2);
  second.x = xa::ReadFloat(element, "xx", 0.0f);
  second.y = xa::ReadFloat(element, "yy", 0.0f);
  second.w = xa::ReadFloat(element, "ww", 1.0f);
  second.h = xa::ReadFloat(element, "hh", 1.0f);
}
