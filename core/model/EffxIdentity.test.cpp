// Instance identity across the open projects: two windows, each with a scene whose track chain
// and part chain hold effects.
#include <gtest/gtest.h>

#include <memory>

#include "model/AE.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

// Two open windows with one scene each (the open projects of these tests); the first scene's track holds `trackEffect`, the second
// scene's part holds `partEffect`. Taken out of the window list again at the end.
class EffxIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& window : windows_) {
      window = std::make_shared<W>();
      auto scene = std::make_shared<AE>();
      auto track = std::make_shared<TRACK>();
      scene->tracks.push_back(track);
      window->scenes.push_back(scene);
      W::Windows().push_back(window);
    }
    trackEffect = std::make_shared<EFFX>();
    windows_[0]->scenes[0]->tracks[0]->effects.push_back(trackEffect);
    auto track = windows_[1]->scenes[0]->tracks[0];
    auto part = std::make_shared<PART>(track);
    track->parts.push_back(part);
    partEffect = std::make_shared<EFFX>();
    part->effects.push_back(partEffect);
  }
  void TearDown() override {
    auto& list = W::Windows();
    for (const auto& window : windows_) std::erase(list, window);
  }

  std::shared_ptr<EFFX> trackEffect;
  std::shared_ptr<EFFX> partEffect;

 private:
  std::shared_ptr<W> windows_[2];
};

bool IsNull(const GUID& g) { return IsEqualGUID(g, GUID{}) != 0; }

}  // namespace

TEST_F(EffxIdentity, EffectsOfBothScenesHaveDistinctIdentities) {
  EXPECT_FALSE(IsNull(trackEffect->clsid));
  EXPECT_FALSE(IsNull(partEffect->clsid));
  EXPECT_FALSE(IsEqualGUID(trackEffect->clsid, partEffect->clsid));
}

TEST_F(EffxIdentity, AnIdentityAlreadyInAChainIsReplaced) {
  struct Case {
    const char* label;
    std::shared_ptr<EFFX> holder;
  };
  const Case cases[] = {{"track chain of the first scene", trackEffect},
                        {"part chain of the second scene", partEffect}};
  for (const auto& c : cases) {
    EFFX copy;
    copy.clsid = c.holder->clsid;
    copy.EnsureUniqueGuid();
    EXPECT_FALSE(IsNull(copy.clsid)) << c.label;
    EXPECT_FALSE(IsEqualGUID(copy.clsid, c.holder->clsid)) << c.label;
  }
}

TEST_F(EffxIdentity, AGhostKeepsTheIdentityItShares) {
  EFFX ghost;
  ghost.clsid = partEffect->clsid;
  ghost.ghost = trackEffect->clsid;
  ghost.EnsureUniqueGuid();
  EXPECT_TRUE(IsEqualGUID(ghost.clsid, partEffect->clsid));
}

TEST_F(EffxIdentity, AnEffectInAChainKeepsItsOwnIdentity) {
  const GUID before = trackEffect->clsid;
  trackEffect->EnsureUniqueGuid();
  EXPECT_TRUE(IsEqualGUID(trackEffect->clsid, before));
}

TEST_F(EffxIdentity, AnIdentityNotInAnyOpenProjectIsKept) {
  auto closed = std::make_shared<EFFX>();  // held by no chain
  EFFX copy;
  copy.clsid = closed->clsid;
  copy.EnsureUniqueGuid();
  EXPECT_TRUE(IsEqualGUID(copy.clsid, closed->clsid));
}

TEST_F(EffxIdentity, CloneKeepsTheIdentity) {
  auto clone = partEffect->Clone();
  EXPECT_TRUE(IsEqualGUID(clone->clsid, partEffect->clsid));
}
