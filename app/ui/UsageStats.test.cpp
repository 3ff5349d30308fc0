#include "ui/UsageStats.h"

#include "xml3/XML3.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Usage statistics switched on for one test, off again afterwards.
struct EnabledScope {
  EnabledScope() { UsageStats::SetEnabled(true); }
  ~EnabledScope() { UsageStats::SetEnabled(false); }
};

std::string Written(const UsageStats& stats) {
  XML3::XMLElement node("usage");
  stats.WriteXml(node);
  std::string text;
  for (const auto& child : node.GetChildren()) {
    text += child->ToString();
  }
  return text;
}

TEST(UsageStats, CountsOnlyWhileEnabled) {
  UsageStats stats;
  ASSERT_FALSE(UsageStats::Enabled());
  stats.Count(3, 4);
  EXPECT_EQ(Written(stats), "");

  EnabledScope enabled;
  stats.Count(3, 4);
  stats.Count(3, 4);
  stats.Count(2, 1);
  stats.Count(3, 3);
  XML3::XMLElement expected(
      "<usage><g i=\"2\"><c i=\"1\" n=\"1\"/></g>"
      "<g i=\"3\"><c i=\"3\" n=\"1\"/><c i=\"4\" n=\"2\"/></g></usage>");
  std::string expectedText;
  for (const auto& child : expected.GetChildren()) {
    expectedText += child->ToString();
  }
  EXPECT_EQ(Written(stats), expectedText);
}

TEST(UsageStats, WriteXmlReplacesEarlierCountersAndKeepsTheNode) {
  EnabledScope enabled;
  UsageStats stats;
  stats.Count(1, 1);
  XML3::XMLElement node("<usage keep=\"yes\"><old/></usage>");
  stats.WriteXml(node);
  stats.Count(1, 1);
  stats.WriteXml(node);
  EXPECT_EQ(node.GetElementName(), "usage");
  ASSERT_NE(node.GetVariable("keep"), nullptr);
  ASSERT_EQ(node.GetChildrenNum(), 1u);
  const auto& group = *node.GetChildren()[0];
  EXPECT_EQ(group.GetElementName(), "g");
  ASSERT_EQ(group.GetChildrenNum(), 1u);
  EXPECT_EQ(group.GetChildren()[0]->GetVariable("n")->GetValue(), "2");
}

TEST(UsageStats, CountsFromManyThreadsAreAllKept) {
  EnabledScope enabled;
  UsageStats& stats = UsageStats::Instance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&stats, t] {
      for (int n = 0; n < 1000; ++n) {
        stats.Count(7, n % 2);
        stats.Count(100 + t, 0);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  XML3::XMLElement node("usage");
  stats.WriteXml(node);
  ASSERT_EQ(node.GetChildrenNum(), 9u);
  const auto& group7 = *node.GetChildren()[0];
  EXPECT_EQ(group7.GetChildren()[0]->GetVariable("n")->GetValue(), "4000");
  EXPECT_EQ(group7.GetChildren()[1]->GetVariable("n")->GetValue(), "4000");
  for (size_t g = 1; g < 9; ++g) {
    EXPECT_EQ(node.GetChildren()[g]->GetChildren()[0]->GetVariable("n")->GetValue(), "1000");
  }
}

}  // namespace
