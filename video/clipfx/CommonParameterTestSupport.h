#pragma once
// Test support (used only by test executables): a fixture that registers an application object
// whose current project carries the simple-video flag as a test asks, sets the old-system flag,
// and puts both back afterwards; with lookups over an effect's common parameter list.
//
// Threads: the test's thread.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "shell/W.h"

class CommonParameterFixture : public ::testing::Test {
 protected:
  using Choice = EFFXAUTOMATION::Choice;

  void SetUp() override {
    SetCurrentLanguageId(kEnglishLanguageId);
    wasOld_ = EFFX::OldSystem();
    project_ = std::make_shared<AE>();
    window_ = std::make_shared<W>();
    window_->scenes.push_back(project_);
    window_->currentScene = project_;
    project_->owner = window_.get();
    W::Windows().push_back(window_);
    Flags(false, false);
  }
  void TearDown() override {
    W::Windows().clear();
    EFFX::SetOldSystem(wasOld_);
  }
  void Flags(bool simpleVideo, bool oldSystem) {
    project_->prefersimplevideo = simpleVideo;
    EFFX::SetOldSystem(oldSystem);
  }
  // The value a choice setter is given: no names, the index.
  static std::any Pick(int32_t index) { return Choice(std::vector<std::wstring>{}, index); }
  // The names of the parameters after the leading "State".
  static std::vector<std::wstring> NamesAfterState(const EFFX& effect) {
    std::vector<std::wstring> names;
    for (size_t i = 1; i < effect.parameters.size(); ++i) {
      names.push_back(effect.parameters[i].name);
    }
    return names;
  }
  static EFFXAUTOMATION& Parameter(EFFX& effect, const std::wstring& name) {
    for (auto& parameter : effect.parameters) {
      if (parameter.name == name) {
        return parameter;
      }
    }
    ADD_FAILURE() << "no parameter named " << std::string(name.begin(), name.end());
    static EFFXAUTOMATION none;
    return none;
  }

  std::shared_ptr<AE> project_;
  std::shared_ptr<W> window_;
  bool wasOld_ = false;
};
