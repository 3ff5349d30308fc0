// The plug-in routing refresh leaves the instances (and their reference counts) as they were.
#include "engine/PluginLinks.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosting/VV.h"
#include "shell/W.h"

namespace {

std::vector<long> UseCounts(const W& app) {
  std::vector<long> counts;
  for (const auto& instance : app.vsts) counts.push_back(instance.use_count());
  return counts;
}

TEST(PluginLinks, RefreshLeavesInstancesAndCountsAsTheyWere) {
  struct Case {
    const char* label;
    size_t instances;
    bool onlyWithoutInstance;
  };
  const Case cases[] = {
      {"empty list", 0, false},
      {"full list", 3, false},
      {"full list, only without instance", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    W app;
    std::vector<std::shared_ptr<VV>> held;
    for (size_t i = 0; i < c.instances; ++i) {
      held.push_back(std::make_shared<VV>());
      app.vsts.push_back(held.back());
    }
    const auto before = UseCounts(app);
    RefreshPluginLinks(app, c.onlyWithoutInstance);
    EXPECT_EQ(UseCounts(app), before);
    ASSERT_EQ(app.vsts.size(), c.instances);
    for (size_t i = 0; i < c.instances; ++i) EXPECT_EQ(app.vsts[i], held[i]);
  }
}

TEST(PluginLinks, UpdateOnlyLetsGoOfItsPointer) {
  W app;
  auto instance = std::make_shared<VV>();
  app.vsts.push_back(instance);
  UpdatePluginLinks(app, instance, true);
  EXPECT_EQ(instance.use_count(), 2);
  EXPECT_EQ(app.vsts.size(), 1u);
}

}  // namespace
