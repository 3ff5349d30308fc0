// The main window's creation from the open procedure and from the new-project record, with a fake
// in-process ASIO driver; and the zip writer with its progress dialog. These tests show windows.
#include "projectfiles/ProjectFiles.h"

#include <gtest/gtest.h>

#include "dispatch/DialogTestDriver.h"
#include "files/Zip.h"
#include "devices/MIDIDMXMAP.h"
#include "projectfiles/FakeAsioDriver.h"
#include "projectfiles/OpenTestSupport.h"
#include "projectfiles/ProjectSaveTestHooks.h"
#include "projectfiles/ProjectWindow.h"
#include "shell/AsioDrivers.h"
#include "shell/W.h"
#include "text/GuidText.h"
#include "ui/AppMessageBox.h"

namespace {

using namespace open_test;

// {6A1F37C2-5D0B-4E8E-9C61-3B2D4F5A6E71}
constexpr GUID kFakeDriverId = {
    0x6A1F37C2, 0x5D0B, 0x4E8E, {0x9C, 0x61, 0x3B, 0x2D, 0x4F, 0x5A, 0x6E, 0x71}};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTestRoot();
    options_ = InstallOptions(root_ + L"\\options.xml");
    projects_ = root_ + L"\\projects";
    options_->GetRootElement()->GetOrAddVariable("prjf")->SetWideString(projects_);
    ProjectFileHooks().hideProgress = true;
    FakeAsioDriver::Config config;
    driver_ = FakeAsioDriver::Create(config);
    driver_->currentRate = 48000.0;
    ASIODEVICE record;
    record.classId = kFakeDriverId;
    record.name = L"Fake driver";
    record.instance = driver_;
    driver_->AddRef();  // the test keeps its own reference
    AsioDriverList().assign(1, record);
  }
  void TearDown() override {
    for (const auto& app : std::vector<std::shared_ptr<W>>(W::Windows())) {
      if (app->hMainWindow) {
        DestroyWindow(app->hMainWindow);
      }
    }
    AsioDriverList().clear();
    driver_->Release();
    ProjectFileHooks() = {};
    SetOptionsDocument(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string Document(const std::string& name) const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<e v=\"6145\" n=\"" +
           name + "\"><asio c=\"" + GuidToXmlText(kFakeDriverId) +
           "\" sr=\"48000\" /><scenes><ae /><ae /></scenes>"
           "<mididmx><m idx=\"3\" name=\"Keys\" port=\"1\" /></mididmx></e>\r\n";
  }

  std::wstring root_, projects_;
  std::shared_ptr<XML3::XML> options_;
  FakeAsioDriver* driver_ = nullptr;
};

struct Opened {
  std::wstring name;
  std::wstring title;
  size_t scenes = 0;
  GUID driver{};
  uint32_t rate = 0;
  std::wstring midiInput;  // the name of the first MIDI-to-DMX input
};

// The one open main window's project, then closes it.
Opened TakeOpenedProject() {
  Opened opened;
  EXPECT_EQ(W::Windows().size(), 1u);
  if (W::Windows().empty()) {
    return opened;
  }
  const std::shared_ptr<W> app = W::Windows().front();
  opened.name = app->projectName;
  wchar_t title[512] = {};
  GetWindowTextW(app->hMainWindow, title, 512);
  opened.title = title;
  opened.scenes = app->scenes.size();
  opened.driver = app->asioDriver.classId;
  opened.rate = app->audioDevice.sampleRate;
  opened.midiInput = app->midiDmxMaps.empty() ? L"" : app->midiDmxMaps.front()->name;
  EXPECT_EQ(MainWindowObject(app->hMainWindow), app);
  DestroyWindow(app->hMainWindow);
  EXPECT_TRUE(W::Windows().empty());
  return opened;
}

TEST_F(MainWindowTest, APackageAFoldersProjectFileAndARecoveryCopyOpenTheSameProject) {
  const std::wstring folder = root_ + L"\\Shared";
  WriteText(folder + L"\\project.ob2", Document("Shared"));
  WriteText(folder + L"\\recovery1.ob2", Document("Shared"));
  const std::wstring package = root_ + L"\\Shared.zip";
  WriteZip(package, {{"project.ob2", Document("Shared")}});

  std::vector<Opened> results;
  ASSERT_TRUE(OpenProject(folder + L"\\project.ob2"));
  results.push_back(TakeOpenedProject());
  ASSERT_TRUE(OpenProject(package));
  results.push_back(TakeOpenedProject());
  {
    // A recovery copy is opened when the user picks it in the file dialog.
    const std::wstring recovery = folder + L"\\recovery1.ob2";
    DialogTestDriver dialog([recovery](HWND window) {
      DialogTestDriver::SetFileName(window, recovery);
      DialogTestDriver::Ok(window);
    });
    ASSERT_TRUE(OpenProject());
    EXPECT_TRUE(dialog.Acted());
  }
  results.push_back(TakeOpenedProject());

  for (const Opened& opened : results) {
    EXPECT_EQ(opened.name, L"Shared");
    EXPECT_EQ(opened.scenes, 2u);
    EXPECT_TRUE(IsEqualGUID(opened.driver, kFakeDriverId));
    EXPECT_EQ(opened.rate, 48000u);
    EXPECT_EQ(opened.midiInput, L"Keys");
    EXPECT_EQ(opened.title.rfind(L"Shared - Orbelle - ", 0), 0u) << opened.title;
  }
  EXPECT_EQ(results[0].title, L"Shared - Orbelle - " + folder + L" - project.ob2");
  EXPECT_EQ(results[2].title, L"Shared - Orbelle - " + folder + L" - recovery1.ob2");
}

TEST_F(MainWindowTest, AProjectWhoseDriverIsNotChosenMakesNoWindow) {
  WriteText(root_ + L"\\Other\\project.ob2",
            "<e v=\"6145\" n=\"Other\"><asio c=\"{00000000-0000-0000-0000-0000000000AA}\" /></e>");
  int asked = 0;
  ProjectFileHooks().chooseDriver = [&](const std::vector<std::wstring>&, int) {
    ++asked;
    return -1;
  };
  EXPECT_FALSE(OpenProject(root_ + L"\\Other\\project.ob2"));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(W::Windows().empty());
  EXPECT_EQ(FindWindowW(kMainWindowClass, nullptr), nullptr);
}

TEST_F(MainWindowTest, ANewProjectTakesTheDialogsRecordAndKeepsRecoveryCopies) {
  MainWindowParams params;
  params.driver = AsioDriverList().front();
  params.driver.inputChannels = 4;
  params.driver.outputChannels = 6;
  params.projectName = L"Song";
  params.projectFolder = root_ + L"\\Song";
  std::filesystem::create_directories(params.projectFolder);

  const HWND window = CreateMainWindow(params);
  ASSERT_NE(window, nullptr);
  const std::shared_ptr<W> app = MainWindowObject(window);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(W::Windows().size(), 1u);
  EXPECT_EQ(app->hMainWindow, window);
  EXPECT_EQ(app->projectFilePath, params.projectFolder + L"\\project.ob2");
  EXPECT_EQ(app->projectName, L"Song");
  EXPECT_EQ(app->asioDriver.instance, driver_);
  EXPECT_EQ(app->audioDevice.sampleRate, 48000u);
  EXPECT_EQ(app->audioDevice.outputChannels, 6u);
  wchar_t title[512] = {};
  GetWindowTextW(window, title, 512);
  EXPECT_EQ(std::wstring(title), L"Song - Orbelle - " + params.projectFolder + L" - project.ob2");

  // The recovery timer saves a copy only while the project is modified and not playing.
  struct Tick {
    const char* label;
    int32_t modified;
    bool playing;
    bool saves;
  };
  const Tick ticks[] = {
      {"unmodified", 0, false, false},
      {"modified while playing", 1, true, false},
      {"modified", 1, false, true},
  };
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.label);
    DeleteFileW((params.projectFolder + L"\\recovery1.ob2").c_str());
    app->ProjectModified = tick.modified;
    app->playing = tick.playing;
    SendMessageW(window, WM_TIMER, kRecoveryTimerId, 0);
    EXPECT_EQ(Exists(params.projectFolder + L"\\recovery1.ob2"), tick.saves);
  }
  app->playing = false;

  DestroyWindow(window);
  EXPECT_TRUE(W::Windows().empty());
  EXPECT_EQ(app->hMainWindow, nullptr);
  EXPECT_EQ(MainWindowObject(window), nullptr);
}

TEST(ZipFilesWithProgress, AddsEveryFileOrSaysItDidNot) {
  const std::wstring root = MakeTestRoot();
  WriteText(root + L"\\a.txt", "first");
  WriteText(root + L"\\b.bin", std::string("\0\1\2", 3));
  struct Case {
    const char* label;
    std::wstring archive;
    std::vector<std::wstring> sources;
    std::vector<std::string> names;
    bool complete;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Case cases[] = {
      {"every file, one unreadable", root + L"\\all.zip",
       {root + L"\\a.txt", root + L"\\missing.txt", root + L"\\b.bin"},
       {"a.txt", "media/missing.txt", "media/b.bin"},
       true,
       {{"a.txt", "first"}, {"media/missing.txt", ""}, {"media/b.bin", std::string("\0\1\2", 3)}}},
      {"fewer names than files", root + L"\\short.zip",
       {root + L"\\a.txt", root + L"\\b.bin"},
       {"a.txt"},
       false,
       {{"a.txt", "first"}}},
      {"an entry that cannot be added", root + L"\\bad.zip",
       {root + L"\\a.txt", root + L"\\b.bin"},
       {"a.txt", ""},
       false,
       {{"a.txt", "first"}}},
      {"an archive that cannot be created", root + L"\\no\\such\\folder\\x.zip",
       {root + L"\\a.txt"},
       {"a.txt"},
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ZipFilesWithProgress(c.archive, c.sources, c.names), c.complete);
    ZipHandle zip = nullptr;
    ZipOpen(zip, Utf8FromWide(c.archive).c_str(), 0);
    std::vector<ZipEntryInfo> listed;
    ZipListEntries(zip, listed);
    ASSERT_EQ(listed.size(), c.entries.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].name, c.entries[i].first);
      std::vector<unsigned char> bytes;
      EXPECT_EQ(ZipReadEntry(zip, listed[i].name.c_str(), bytes), S_OK);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.entries[i].second);
    }
    ZipClose(zip);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
