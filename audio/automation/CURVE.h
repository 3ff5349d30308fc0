#pragma once
// CURVE::CURVE: a parameter curve, a list of points (position in samples from the part start,
// value). The automation-curve payload CURVEDATA and the DMX payload are curves, and every effect
// keeps one as its time curve. Only the points, their end time and their element form are here
// yet; evaluation, targets and editing come with the automation subsystem.
//
// Threads: user-interface thread; the engine reads the points while the curve is held still.
#include <cstdint>
#include <memory>
#include <vector>

#include "automation/AutomationTarget.h"

namespace XML3 {
class XMLElement;
}

namespace CURVE {

struct POINT {
  int64_t t = 0;     // samples from the part start
  float v = 0.0f;
};

class CURVE {
 public:
  CURVE();
  virtual ~CURVE();

  std::vector<POINT> points;

  // The largest time among the points (signed comparison); 0 when there is none.
  static int64_t GetEndTime(const CURVE& curve);
};

// The curve's element form: a child "points" (found or made, its old children removed) with one
// child "p" per point in list order: "t" (samples, "%lli") and "v" ("%f"). LoadXml empties the
// list, then takes the children of "points" in order whatever their names; a missing or unreadable
// "t" or "v" reads as 0 (a value that is not a finite number too). Without "points" the curve has
// no points.
void SaveXml(const CURVE& curve, XML3::XMLElement& element);
void LoadXml(CURVE& curve, XML3::XMLElement& element);

}  // namespace CURVE

// The automation-curve payload of a part (channel slot "curve"): the points (values in percent
// of the value range), the targets the curve drives, the value range and two flag bytes.
class CURVEDATA : public CURVE::CURVE {
 public:
  CURVEDATA();
  ~CURVEDATA() override;

  // What the curve drives (kind 28: the pitch bend of the MIDI part named by `target`).
  std::vector<AutomationTarget> targets;
  // The value range the percentages map onto: start and length.
  double rangeStart = 0.0;
  double rangeLength = 1.0;
  uint8_t madeForPart = 0;  // set to 1 by the curve part made for another part
  uint8_t headerFlag = 0;   // the second flag byte, the last of the curve's header
};
