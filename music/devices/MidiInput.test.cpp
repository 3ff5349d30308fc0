#include "devices/MidiInput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MidiInput, ADeviceThatDoesNotExistIsNotOpened) {
  MidiInput input;
  const UINT missing = midiInGetNumDevs() + 100;
  EXPECT_FALSE(input.Open(missing, nullptr));
  EXPECT_FALSE(input.IsOpen());
  EXPECT_EQ(input.Handle(), nullptr);
  EXPECT_TRUE(input.Name().empty());
  input.Close();
  EXPECT_FALSE(input.IsOpen());
}

TEST(MidiInput, TheIdentityDependsOnNameAndOccurrenceOnly) {
  struct Case {
    const char* label;
    const wchar_t* name;
    uint32_t occurrence;
    bool same;
  };
  const Case cases[] = {{"same name, first of its name", L"Keys", 0, true},
                        {"same name, second of its name", L"Keys", 1, false},
                        {"another name", L"Keyz", 0, false},
                        {"empty name", L"", 0, false}};
  const GUID reference = MidiInputGuid(L"Keys", 0);
  EXPECT_EQ(reference.Data3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const GUID g = MidiInputGuid(c.name, c.occurrence);
    EXPECT_EQ(g.Data3, 0);
    EXPECT_EQ(IsEqualGUID(g, reference) != 0, c.same);
  }
}

}  // namespace
