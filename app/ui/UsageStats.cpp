#include "ui/UsageStats.h"

#include "xml3/XML3.h"

#include <atomic>

namespace {
std::atomic<bool> g_enabled{false};
}

UsageStats& UsageStats::Instance() {
  static UsageStats stats;
  return stats;
}

bool UsageStats::Enabled() { return g_enabled.load(); }
void UsageStats::SetEnabled(bool enabled) { g_enabled.store(enabled); }

void UsageStats::Count(int group, int item) {
  if (!Enabled()) {
    return;
  }
  std::lock_guard guard(lock_);
  ++counters_[group][item];
}

void UsageStats::WriteXml(XML3::XMLElement& node) const {
  std::map<int, std::map<int, int>> counters;
  {
    std::lock_guard guard(lock_);
    counters = counters_;
  }
  while (node.GetChildrenNum() > 0) {
    node.RemoveElement(node.GetChildren().back().get());
  }
  for (const auto& [group, items] : counters) {
    auto* g = node.AddElement("g");
    g->AddVariable("i", "")->SetValueInt(group);
    for (const auto& [item, count] : items) {
      auto* c = g->AddElement("c");
      c->AddVariable("i", "")->SetValueInt(item);
      c->AddVariable("n", "")->SetValueInt(count);
    }
  }
}
