#include "engine/BuildNumber.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "shell/AppState.h"
#include "xml3/XML3.h"

namespace {

// Settings document, build number and change-log services of the test, the previous ones put back
// at the end. Every requested address is reported through `requested`.
class ChangelogNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSettings_ = GetOptionsDocument();
    previousBuild_ = BuildNumber.load();
    SetChangelogDownload([this](const std::string& address) {
      requested_.set_value(address);
      return std::vector<unsigned char>{'o', 'k'};
    });
    SetChangelogPresenter([this](const std::wstring& text, const std::wstring&) { shown_.push_back(text); });
  }
  void TearDown() override {
    SetChangelogDownload(nullptr);
    SetChangelogPresenter(nullptr);
    SetOptionsDocument(previousSettings_);
    BuildNumber.store(previousBuild_);
  }
  std::shared_ptr<XML3::XML> UseSettings(const std::string& text) {
    auto settings = std::make_shared<XML3::XML>(XML3::XML::XMLFromText(text.c_str(), text.size()));
    SetOptionsDocument(settings);
    return settings;
  }

  std::promise<std::string> requested_;
  std::vector<std::wstring> shown_;
  std::shared_ptr<XML3::XML> previousSettings_;
  int32_t previousBuild_ = 0;
};

TEST_F(ChangelogNotice, SettingsRememberTheBuildAndAnUpdateAsksForTheChangesSince) {
  struct Case {
    const char* label;
    std::string settings;
    std::string address;  // empty = nothing requested
    std::string settingsAfter;
  };
  const Case cases[] = {
      {"first run", "<e/>", "", "<e v=\"120\"/>"},
      {"update from 100", "<e v=\"100\"/>", "https://orbelle.app/changes.php?v=100", "<e v=\"120\"/>"},
      {"host from the settings", "<e changelog_host=\"changes.example\" v=\"100\"/>",
       "https://changes.example/changes.php?v=100", "<e changelog_host=\"changes.example\" v=\"120\"/>"},
      {"same build", "<e v=\"120\"/>", "", "<e v=\"120\"/>"},
      {"newer build ran before", "<e v=\"130\"/>", "", "<e v=\"130\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    requested_ = std::promise<std::string>();
    auto answer = requested_.get_future();
    const auto settings = UseSettings(c.settings);
    EXPECT_EQ(RecordBuildNumber(120), !c.address.empty());
    EXPECT_EQ(BuildNumber.load(), 120);
    EXPECT_NE(settings->SerializeToString().find(c.settingsAfter), std::string::npos)
        << settings->SerializeToString();
    if (!c.address.empty()) {
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_EQ(answer.get(), c.address);
    } else {
      EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    }
  }
}

TEST_F(ChangelogNotice, OnlyAnAnswerLongerThanFourBytesIsShown) {
  struct Case {
    const char* label;
    std::string answer;
    std::wstring shown;  // empty = nothing shown
  };
  const Case cases[] = {
      {"failed download", "", L""},
      {"two bytes", "ok", L""},
      {"four bytes", "four", L""},
      {"UTF-8 text", "Build 120: caf\xC3\xA9", L"Build 120: caf\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    shown_.clear();
    SetChangelogDownload([&c](const std::string&) {
      return std::vector<unsigned char>(c.answer.begin(), c.answer.end());
    });
    ShowChangelog("https://orbelle.app/changes.php?v=100");
    if (c.shown.empty()) {
      EXPECT_TRUE(shown_.empty());
    } else {
      ASSERT_EQ(shown_.size(), 1u);
      EXPECT_EQ(shown_[0], c.shown);
    }
  }
}

TEST(ReadBuildNumber, FilesWithoutAVersionResourceGiveZero) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(ReadBuildNumber(self), 0) << "the test program carries no version resource";
  EXPECT_EQ(ReadBuildNumber(L"C:\\no such folder\\program.exe"), 0);
  EXPECT_NE(ReadBuildNumber((std::wstring(system) + L"\\kernel32.dll").c_str()), 0);
}

TEST_F(ChangelogNotice, WithoutAVersionResourceTheBuildStaysUnknownAndSettingsUntouched) {
  BuildNumber.store(0);
  const auto settings = UseSettings("<e v=\"100\"/>");
  CheckBuildNumber();
  EXPECT_EQ(BuildNumber.load(), 0);
  EXPECT_NE(settings->SerializeToString().find("<e v=\"100\"/>"), std::string::npos);
}

}  // namespace
