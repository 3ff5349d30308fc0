#include "shell/RibbonMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

XML3::XML Parse(const std::string& text) { return XML3::XML::XMLFromText(text.c_str(), text.size()); }

// The items of `menu` as (id, label) pairs, in order.
std::vector<std::pair<UINT, std::wstring>> Items(HMENU menu) {
  std::vector<std::pair<UINT, std::wstring>> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[100] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 100, MF_BYPOSITION);
    items.emplace_back(GetMenuItemID(menu, i), text);
  }
  return items;
}

TEST(BuildRibbonButtonMenu, ButtonsBecomeTheirCommandsItems) {
  XML3::XML markup = Parse(
      "<Ribbon><Commands>"
      "<Command Name=\"cmdCut\" Id=\"40001\" LabelTitle=\"Cut\"/>"
      "<Command Name=\"cmdLoop\" Id=\"40002\" LabelTitle=\"Boucle \xC3\xA9t\xC3\xA9\"/>"
      "<Command Name=\"cmdNested\" Id=\"40003\" LabelTitle=\"Nested\"/>"
      "</Commands><Group>"
      "<Button CommandName=\"cmdLoop\"/><Button CommandName=\"cmdMissing\"/>"
      "<SplitButton><Button CommandName=\"cmdNested\"/></SplitButton>"
      "<Button CommandName=\"cmdCut\"/></Group></Ribbon>");
  const auto commands = markup.GetRootElement()->FindElement("Commands", false)->GetChildren();
  const auto group = markup.GetRootElement()->FindElement("Group", false);
  struct Case {
    const char* label;
    bool deep;
    std::vector<std::pair<UINT, std::wstring>> items;
  };
  const Case cases[] = {
      {"children", false, {{40002, L"Boucle \u00e9t\u00e9"}, {40001, L"Cut"}}},
      {"descendants, depth first", true,
       {{40002, L"Boucle \u00e9t\u00e9"}, {40003, L"Nested"}, {40001, L"Cut"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HMENU menu = BuildRibbonButtonMenu(commands, *group, c.deep);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Items(menu), c.items);
    DestroyMenu(menu);
  }
}

TEST(FindRibbonCommand, UnknownNamesLeaveTheOutputsAlone) {
  XML3::XML markup = Parse("<Commands><Command Name=\"cmdCut\" Id=\"x\"/></Commands>");
  const auto commands = markup.GetRootElement()->GetChildren();
  int32_t id = 7;
  std::wstring label = L"kept";
  EXPECT_FALSE(FindRibbonCommand(commands, "cmdCopy", id, label));
  EXPECT_FALSE(FindRibbonCommand(commands, nullptr, id, label));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(label, L"kept");
  EXPECT_TRUE(FindRibbonCommand(commands, "cmdCut", id, label));
  EXPECT_EQ(id, 0) << "an unreadable id";
  EXPECT_EQ(label, L"") << "no label";
}

}  // namespace
