// The built-in plug-in registry: its ids and class ids, creation by id and by class id.
#include "effects/BuiltInPlugins.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "hosting/VSTEFF.h"
#include "hosting/VSTZ.h"
#include "hosting/VV.h"
#include "text/GuidText.h"
#include "text/Utf8Text.h"

namespace {

TEST(BuiltInPlugins, ClassIdsFollowTheRegistryPatternInRowOrder) {
  const auto& rows = BuiltinPlugins();
  ASSERT_EQ(rows.size(), 15u);
  std::set<std::string> ids;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    char expected[64];
    snprintf(expected, sizeof(expected), "{D21425BC-614E-413D-A2E0-B45855F523%02X}", static_cast<unsigned>(i));
    EXPECT_EQ(GuidToXmlText(rows[i].classId), expected);
    EXPECT_EQ(std::string(rows[i].id).rfind("myvsts2|", 0), 0u);
    ids.insert(rows[i].id);
  }
  EXPECT_EQ(ids.size(), 15u);
  // Three ids carry capitals; the others are lower case.
  std::set<std::string> withCapitals;
  for (const auto& row : rows) {
    for (const char* c = row.id; *c; ++c) {
      if (std::isupper(static_cast<unsigned char>(*c))) {
        withCapitals.insert(row.id);
        break;
      }
    }
  }
  EXPECT_EQ(withCapitals,
            (std::set<std::string>{"myvsts2|Density", "myvsts2|AtmosphereBuss", "myvsts2|PurestEcho"}));
}

TEST(BuiltInPlugins, CreationByIdAndByClassId) {
  for (const auto& row : BuiltinPlugins()) {
    SCOPED_TRACE(row.id);
    auto effect = std::dynamic_pointer_cast<VSTEFF>(CreateBuiltinPluginById(row.id));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->PluginId(), row.id);
    ASSERT_NE(effect->instance, nullptr);
    EXPECT_TRUE(IsEqualGUID(effect->instance->g, row.classId));
    EXPECT_EQ(effect->instance->path, WideFromUtf8(row.id));
    EXPECT_NE(effect->app, nullptr);

    auto instance = FindBuiltinPluginByGuid(row.classId);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->path, WideFromUtf8(row.id));
    ASSERT_NE(instance->host, nullptr);
  }
  EXPECT_EQ(CreateBuiltinPluginById("myvsts2|density"), nullptr);
  EXPECT_EQ(CreateBuiltinPluginById(""), nullptr);
  // One past the table, and a class id of another pattern.
  EXPECT_EQ(FindBuiltinPluginByGuid(GuidFromXmlText("{D21425BC-614E-413D-A2E0-B45855F5230F}")), nullptr);
  EXPECT_EQ(FindBuiltinPluginByGuid(GuidFromXmlText("{D21425BC-614E-413D-A2E0-B45855F52400}")), nullptr);
  EXPECT_EQ(FindBuiltinPluginByGuid(GUID{}), nullptr);
}

TEST(BuiltInPlugins, TheHostKeepsTheStateAndHasNoParameters) {
  auto instance = FindBuiltinPluginByGuid(BuiltinPlugins()[3].classId);
  ASSERT_NE(instance, nullptr);
  std::vector<uint8_t> state{7};
  ASSERT_EQ(instance->host->GetState(state), S_OK);
  EXPECT_TRUE(state.empty());
  EXPECT_EQ(instance->host->PutState({1, 2, 3}), S_OK);
  ASSERT_EQ(instance->host->GetState(state), S_OK);
  EXPECT_EQ(state, (std::vector<uint8_t>{1, 2, 3}));
  std::vector<hostralib::VSTPARAMETER> parameters(2);
  EXPECT_EQ(instance->host->GetParameters(parameters), S_OK);
  EXPECT_TRUE(parameters.empty());
  EXPECT_LT(instance->host->SetParameter(0, 0.5), 0);
}

}  // namespace
