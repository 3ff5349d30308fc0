// The ducking chooser: the task dialog that lists the project's tracks, driven as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "dispatch/DialogTestDriver.h"
#include "effects/EffectFactory.h"
#include "effects/StandInEffects.h"
#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/TRACK.h"
#include "ui/AppMessageBox.h"
#include "xml3/XML3.h"

namespace {

struct Chosen {
  std::shared_ptr<EFFX> effect;
  std::wstring title;
  bool acted = false;
};

// Inserts "duck" for the project's first track and answers the chooser with `button` (101 = the
// first track, 102 = the second, IDCANCEL = Cancel).
Chosen InsertDucking(int button) {
  AE project;
  for (const wchar_t* name : {L"Music", L"Speech"}) {
    auto track = std::make_shared<TRACK>();
    track->name = name;
    project.tracks.push_back(track);
  }
  Chosen chosen;
  DialogTestDriver driver([&chosen, button](HWND dialog) {
    wchar_t title[128] = {};
    GetWindowTextW(dialog, title, 128);
    chosen.title = title;
    PostMessageW(dialog, TDM_CLICK_BUTTON, static_cast<WPARAM>(button), 0);
  });
  XML3::XMLElement element(R"(<e n="duck"/>)");
  chosen.effect = CreateEffectById(&project, nullptr, 48000, element, false, {}, project.tracks[0], nullptr, 1);
  chosen.acted = driver.Acted();
  return chosen;
}

TEST(EffectFactoryDucking, ChoosingTheSpeechTrackMakesTheDuckingCompressor) {
  AppMessageBoxScript messages;
  const Chosen chosen = InsertDucking(102);
  EXPECT_TRUE(chosen.acted);
  EXPECT_EQ(chosen.title, GetLocalizedString(2821));
  ASSERT_NE(chosen.effect, nullptr);
  EXPECT_EQ(EffectClassName(*chosen.effect), "COMPRESSOR3");
  EXPECT_EQ(EffectVariant(*chosen.effect), "ducking");
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(EffectFactoryDucking, TheMusicTrackItselfIsRefused) {
  AppMessageBoxScript messages;
  const Chosen chosen = InsertDucking(101);
  EXPECT_TRUE(chosen.acted);
  EXPECT_EQ(chosen.effect, nullptr);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0], GetLocalizedString(2823));
}

TEST(EffectFactoryDucking, CancelGivesNothingWithoutMessage) {
  AppMessageBoxScript messages;
  const Chosen chosen = InsertDucking(IDCANCEL);
  EXPECT_TRUE(chosen.acted);
  EXPECT_EQ(chosen.effect, nullptr);
  EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
