// The program folders as their callers see them. The installer's record is read from a registry
// key of the test's own under HKEY_CURRENT_USER, created and deleted by the test.
#include "projectfiles/ProjectFiles.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "localization/LocalizedStrings.h"
#include "projectfiles/OpenProjectTestHooks.h"
#include "projectfiles/OpenTestSupport.h"
#include "shell/ProgramState.h"

namespace {

using namespace open_test;

std::wstring Documents() {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) {
    result = path;
  }
  CoTaskMemFree(path);
  return result;
}

class ProgramFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTestRoot();
    options_ = InstallOptions(root_ + L"\\options.xml");
    key_ = L"SOFTWARE\\OrbelleTests\\Installer-" + std::to_wstring(GetCurrentProcessId());
    SetInstallerKeyForTesting(key_);
    PortableMode = false;
  }
  void TearDown() override {
    SetInstallerKeyForTesting(L"");
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
    PortableMode = false;
    SetOptionsDocument(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void SetOption(const char* name, const std::wstring& value) {
    options_->GetRootElement()->GetOrAddVariable(name)->SetWideString(value);
  }
  void SetInstallerValue(const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

  std::wstring root_, key_;
  std::shared_ptr<XML3::XML> options_;
};

TEST_F(ProgramFoldersTest, EachFolderFollowsOptionThenInstallerThenDefault) {
  const std::wstring documents = Documents();
  ASSERT_FALSE(documents.empty());
  const std::wstring program = ProgramFolder();
  struct Case {
    const char* label;
    std::wstring option;      // the folder's option ("prjf", "of", "plf")
    std::wstring installer;   // the installer value (projects and orchestra only)
    bool portable;
    std::wstring projects, orchestra, plugins;
  };
  const Case cases[] = {
      {"options set, dot-backslash relative", L".\\x", L"E:\\Installed", false,
       program + L"\\x", L".\\x", L".\\x"},
      {"options set to a lone dot", L".", L"", false, program, L".", L"."},
      {"options set, dot-dot relative", L"..\\x", L"", false, program + L"\\..\\x", L"..\\x",
       L"..\\x"},
      {"options set, absolute", L"D:\\Work", L"E:\\Installed", true, L"D:\\Work", L"D:\\Work",
       L"D:\\Work"},
      {"installer values", L"", L"E:\\Installed", false, L"E:\\Installed", L"E:\\Installed",
       documents + GetLocalizedString(4479)},
      {"a bare drive from the installer is ignored", L"", L"E:", false,
       documents + GetLocalizedString(3288), documents + GetLocalizedString(4477),
       documents + GetLocalizedString(4479)},
      {"portable mode", L"", L"", true, program, L".\\ORCHESTRA", L".\\PLUGINS"},
      {"installer before portable mode", L"", L"E:\\Installed", true, L"E:\\Installed",
       L"E:\\Installed", L".\\PLUGINS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetOption("prjf", c.option);
    SetOption("of", c.option);
    SetOption("plf", c.option);
    SetInstallerValue(L"InstallationDirProjects", c.installer);
    SetInstallerValue(L"InstallationDirOrchestra", c.installer);
    PortableMode = c.portable;
    EXPECT_EQ(GetProjectsFolder(), c.projects);
    EXPECT_EQ(GetOrchestraFolder(), c.orchestra);
    EXPECT_EQ(GetPluginsFolder(), c.plugins);
    EXPECT_EQ(GetCrashReportsFolder(), documents + GetLocalizedString(4478));
  }
}

TEST_F(ProgramFoldersTest, DefaultsUnderDocumentsAreCreated) {
  const std::wstring documents = Documents();
  for (int id : {3288, 4477, 4479, 4478}) {
    RemoveDirectoryW((documents + GetLocalizedString(id)).c_str());
  }
  const std::wstring folders[] = {GetProjectsFolder(), GetOrchestraFolder(), GetPluginsFolder(),
                                  GetCrashReportsFolder()};
  for (const auto& folder : folders) {
    SCOPED_TRACE(Utf8FromWide(folder));
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
}

TEST_F(ProgramFoldersTest, WithoutTheInstallersKeyTheDefaultsApply) {
  RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
  EXPECT_EQ(GetProjectsFolder(), Documents() + GetLocalizedString(3288));
  EXPECT_EQ(GetOrchestraFolder(), Documents() + GetLocalizedString(4477));
}

}  // namespace
