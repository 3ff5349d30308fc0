// Making curve parts (see CurvePart.h).
#include "operations/CurvePart.h"

#include "automation/CURVE.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/PART.h"

std::shared_ptr<PART> MakeCurvePart(const std::shared_ptr<AE>& project, uint32_t /*sampleRate*/,
                                    uint64_t position) {
  auto part = std::make_shared<PART>();
  auto channel = std::make_shared<CHANNEL>(part);
  channel->curve = std::make_shared<CURVEDATA>();
  part->channels.push_back(std::move(channel));
  part->pos = position;
  part->ownerScene = project;
  part->RecalcLength(project.get());
  return part;
}
