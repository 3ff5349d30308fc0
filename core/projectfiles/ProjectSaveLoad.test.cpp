// Saving and opening a project as the commands and the main window's creation do: documents on
// disk in a project folder of the test's own, an in-process driver in the installed-driver list,
// message boxes and the driver choice answered through their test hooks.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "projectfiles/FakeAsioDriver.h"
#include "files/Files.h"
#include "files/Zip.h"
#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "mixer/MIXER3.h"
#include "projectfiles/ProjectFiles.h"
#include "projectfiles/ProjectSaveTestHooks.h"
#include "shell/AppState.h"
#include "shell/AsioDrivers.h"
#include "shell/MainWindowParams.h"
#include "shell/W.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "ui/SaveOptions.h"
#include "xml3/XML3.h"

namespace {

// {6A1E0C55-3B7D-4C2A-9E51-0D7C4B2F8A10}: the test's own driver.
constexpr GUID kTestDriver = {0x6A1E0C55, 0x3B7D, 0x4C2A, {0x9E, 0x51, 0x0D, 0x7C, 0x4B, 0x2F, 0x8A, 0x10}};
constexpr const char* kTestDriverText = "{6A1E0C55-3B7D-4C2A-9E51-0D7C4B2F8A10}";
constexpr const char* kMissingDriverText = "{00000001-0002-0003-0405-060708090A0B}";

std::string ReadText(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes)) {
    return "<unreadable>";
  }
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::wstring& path, const std::string& text) {
  ASSERT_TRUE(WriteBufferToFile(path.c_str(), std::vector<unsigned char>(text.begin(), text.end()), true));
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The entries of a zip: name and bytes, in the zip's order.
std::vector<std::pair<std::string, std::string>> ZipEntries(const std::wstring& path) {
  std::vector<std::pair<std::string, std::string>> result;
  ZipHandle archive = nullptr;
  ZipOpen(archive, Utf8FromWide(path).c_str(), 0);
  std::vector<ZipEntryInfo> entries;
  ZipListEntries(archive, entries);
  for (const auto& entry : entries) {
    std::vector<unsigned char> bytes;
    EXPECT_EQ(ZipReadEntry(archive, entry.name.c_str(), bytes), S_OK) << entry.name;
    result.emplace_back(entry.name, std::string(bytes.begin(), bytes.end()));
  }
  ZipClose(archive);
  return result;
}

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") {
        continue;
      }
      const std::wstring full = folder + L"\\" + name;
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

class ProjectSaveLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    root_ = std::wstring(base) + L"orbelle-saveload-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
    folder_ = root_ + L"\\song";
    CreateDirectoryW(folder_.c_str(), nullptr);
    ProjectFileHooks() = ProjectFileTestHooks();
    ProjectFileHooks().hideProgress = true;
    ProjectFileHooks().chooseDriver = [this](const std::vector<std::wstring>& names, int preselected) {
      choices_.push_back({names, preselected});
      return choiceAnswer_;
    };
    ProjectFileHooks().shiftAndCtrlDown = [this] { return shiftAndCtrl_; };
    BackupOnSave = true;
    UseMediaSubfolders = false;
    InstallDriver(kTestDriver, L"Test driver");
  }

  void TearDown() override {
    ProjectFileHooks() = ProjectFileTestHooks();
    ReleaseAllAsioDriverInstances();
    AsioDriverList().clear();
    MissingMediaList().clear();
    BackupOnSave = true;
    UseMediaSubfolders = true;
    RemoveTree(root_);
  }

  // Adds a driver to the installed list with an in-process instance of its own.
  FakeAsioDriver* InstallDriver(const GUID& classId, const std::wstring& name) {
    ASIODEVICE record;
    record.classId = classId;
    record.name = name;
    FakeAsioDriver* driver = FakeAsioDriver::Create(FakeAsioDriver::Config());
    record.instance = driver;
    AsioDriverList().push_back(record);
    return driver;
  }

  // A project of two scenes with a track each on the test's driver at 48000 Hz, as if made by
  // the new-project dialog and edited by the user. The scenes hold what reading a scene always
  // gives them (tools width 32, a mixer console), so that a save after reopening can be compared
  // with this project's save as a whole.
  std::shared_ptr<W> MakeProject() {
    auto app = std::make_shared<W>();
    app->projectFolder = folder_;
    app->projectName = L"Song \u00e9t\u00e9";
    EXPECT_TRUE(app->OpenAsioDriver(AsioDriverList().front(), 0));
    app->asioDriver = AsioDriverList().front();
    EXPECT_EQ(app->asioDriver.instance->setSampleRate(48000.0), ASE_OK);
    app->audioDevice.sampleRate = 48000;
    app->ProjectModified = 1;
    auto first = app->GetCurrentAE();
    auto second = std::make_shared<AE>();
    second->owner = app.get();
    app->scenes.push_back(second);
    first->name = L"Verse";
    second->name = L"Chorus";
    for (const auto& scene : app->scenes) {
      scene->toolswidth = 32.0f;
      scene->mixers3.push_back(std::make_shared<MIXER3>());
      scene->tracks.push_back(std::make_shared<TRACK>());
    }
    first->tracks[0]->name = L"Drums";
    return app;
  }

  std::wstring Document() const { return folder_ + L"\\project.ob2"; }

  // Opens the document at `path` in a fresh application object, as the main window's creation
  // does; null when the open failed.
  std::shared_ptr<W> Open(const std::wstring& path, HWND window = nullptr) {
    XML3::XML document = XML3::XML::XMLFromFile(path.c_str());
    return OpenDocument(document, path, window);
  }
  std::shared_ptr<W> OpenText(const std::string& text) {
    WriteText(Document(), text);
    return Open(Document());
  }
  // The object is registered as the main window's creation registers it, for the time of the open.
  std::shared_ptr<W> OpenDocument(XML3::XML& document, const std::wstring& path, HWND window) {
    auto app = std::make_shared<W>();
    MainWindowParams params;
    params.projectFile = path;
    W::Windows().push_back(app);
    const bool opened = app->LoadProject(window, document, params);
    W::Windows().pop_back();
    return opened ? app : nullptr;
  }

  struct Choice {
    std::vector<std::wstring> names;
    int preselected;
  };

  std::wstring root_;
  std::wstring folder_;
  std::vector<Choice> choices_;
  int choiceAnswer_ = 0;
  bool shiftAndCtrl_ = false;
};

TEST_F(ProjectSaveLoad, SavedProjectReopensAndSavesTheSameDocument) {
  auto app = MakeProject();
  app->currentScene = app->scenes[1];
  auto bay = std::make_shared<BAY>();
  auto part = std::make_shared<PART>();
  part->EnsureAutomationHolder(part);  // as the program makes a part
  bay->parts.push_back(part);
  app->bays->push_back(bay);
  UseMediaSubfolders = true;
  const std::wstring path = app->SaveProject(false, false, false);
  ASSERT_EQ(path, Document());
  EXPECT_EQ(app->ProjectModified, 0);
  for (const auto& name : MediaSubfolderNames()) {
    EXPECT_TRUE(Exists(folder_ + L"\\" + name)) << "media sub-folder made";
  }
  UseMediaSubfolders = false;
  const std::string first = ReadText(path);

  auto reopened = Open(path);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->projectFolder, folder_);
  EXPECT_EQ(reopened->projectName, app->projectName);
  EXPECT_EQ(reopened->projectFileName, L"project.ob2");
  ASSERT_EQ(reopened->scenes.size(), 2u);
  EXPECT_EQ(reopened->currentScene, reopened->scenes[1]);
  EXPECT_EQ(reopened->bays->size(), 1u);
  EXPECT_EQ(reopened->scenes[1]->name, L"Chorus");
  EXPECT_TRUE(choices_.empty()) << "the project's own driver opens without a question";

  ASSERT_EQ(reopened->SaveProject(false, false, false), path);
  EXPECT_EQ(ReadText(path), first);
}

TEST_F(ProjectSaveLoad, EachNormalSaveBacksUpTheDocumentItReplaces) {
  AppMessageBoxScript messages;
  auto app = MakeProject();
  ASSERT_FALSE(app->SaveProject(false, false, false).empty());
  const std::string firstSave = ReadText(Document());
  app->projectName = L"Renamed";
  ASSERT_FALSE(app->SaveProject(false, false, false).empty());

  const auto entries = ZipEntries(Document() + L".projectbackups.zip");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].second, "") << "no document existed before the first save";
  EXPECT_EQ(entries[1].second, firstSave);
  EXPECT_EQ(entries[0].first.rfind("backup-", 0), 0u);
  EXPECT_NE(entries[0].first, entries[1].first) << "same-minute saves stay apart";
  EXPECT_TRUE(messages.Texts().empty());

  BackupOnSave = false;
  ASSERT_FALSE(app->SaveProject(false, false, false).empty());
  EXPECT_EQ(ZipEntries(Document() + L".projectbackups.zip").size(), 2u);
}

TEST_F(ProjectSaveLoad, RecoveryCopiesAreNumberedAndMovedAwayByTheNextNormalSave) {
  auto app = MakeProject();
  WriteText(folder_ + L"\\recovery1.ob2", "one");
  WriteText(folder_ + L"\\recovery2.ob2", "two");
  WriteText(folder_ + L"\\crash_rec1.ob2", "crash");

  struct Refused {
    const char* label;
    bool busy;
    bool playing;
  };
  for (const Refused& c : {Refused{"busy", true, false}, Refused{"playing", false, true}}) {
    SCOPED_TRACE(c.label);
    app->busy = c.busy;
    app->playing = c.playing;
    EXPECT_EQ(app->SaveProject(true, false, false), L"");
    EXPECT_FALSE(Exists(folder_ + L"\\recovery3.ob2"));
  }
  app->busy = false;
  app->playing = false;

  const std::wstring recovery = app->SaveProject(true, false, false);
  EXPECT_EQ(recovery, folder_ + L"\\recovery3.ob2");
  EXPECT_EQ(app->ProjectModified, 1) << "a recovery copy leaves the project modified";
  XML3::XML copy = XML3::XML::XMLFromFile(recovery.c_str());
  ASSERT_NE(copy.GetRootElement()->GetVariable("recovery"), nullptr);
  EXPECT_EQ(copy.GetRootElement()->GetVariable("recovery")->GetValue(), "1");
  const std::string third = ReadText(recovery);

  EXPECT_EQ(app->SaveProject(true, false, true), folder_ + L"\\crash_rec2.ob2");
  EXPECT_TRUE(Exists(folder_ + L"\\recovery3.ob2")) << "crash copies leave recovery copies alone";

  ASSERT_EQ(app->SaveProject(false, false, false), Document());
  for (int n = 1; n <= 3; ++n) {
    EXPECT_FALSE(Exists(folder_ + L"\\recovery" + std::to_wstring(n) + L".ob2")) << n;
  }
  EXPECT_EQ(ReadText(folder_ + L"\\crash_rec1.ob2"), "crash");
  EXPECT_TRUE(Exists(folder_ + L"\\crash_rec2.ob2"));
  const std::vector<std::pair<std::string, std::string>> moved = {
      {"recovery1.ob2", "one"}, {"recovery2.ob2", "two"}, {"recovery3.ob2", third}};
  EXPECT_EQ(ZipEntries(Document() + L".recoverybackups.zip"), moved);

  // A number used again later is kept beside the earlier copy of that name.
  WriteText(folder_ + L"\\recovery1.ob2", "one again");
  ASSERT_EQ(app->SaveProject(false, false, false), Document());
  const auto all = ZipEntries(Document() + L".recoverybackups.zip");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3], (std::pair<std::string, std::string>{"recovery1 (2).ob2", "one again"}));
}

TEST_F(ProjectSaveLoad, SaveThatCannotWriteKeepsTheOldDocumentAndReportsFailure) {
  struct Case {
    const char* label;
    bool readOnly;
    bool writeFails;
  };
  const Case cases[] = {
      {"read-only document", true, false},
      {"write fails (full disk)", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto app = MakeProject();
    ASSERT_EQ(app->SaveProject(false, false, false), Document());
    const std::string before = ReadText(Document());
    WriteText(folder_ + L"\\recovery1.ob2", "pending");

    app->projectName = L"Changed since";
    app->ProjectModified = 1;
    if (c.readOnly) {
      SetFileAttributesW(Document().c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (c.writeFails) {
      ProjectFileHooks().failDocumentWrite = [](const std::wstring&) { return true; };
    }
    AppMessageBoxScript messages;
    EXPECT_EQ(app->SaveProject(false, false, false), L"");
    EXPECT_EQ(messages.Texts(), std::vector<std::wstring>{GetLocalizedString(4475)});
    EXPECT_EQ(ReadText(Document()), before);
    EXPECT_EQ(app->ProjectModified, 1);
    EXPECT_TRUE(Exists(folder_ + L"\\recovery1.ob2")) << "no clean-up after a failed save";
    EXPECT_FALSE(Exists(Document() + L".saving"));
    if (c.writeFails) {
      EXPECT_EQ(app->SaveProject(true, false, false), L"") << "recovery copies fail silently";
      EXPECT_FALSE(Exists(folder_ + L"\\recovery2.ob2"));
      EXPECT_EQ(messages.Texts().size(), 1u);
    }

    SetFileAttributesW(Document().c_str(), FILE_ATTRIBUTE_NORMAL);
    ProjectFileHooks().failDocumentWrite = nullptr;
    RemoveTree(folder_);
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
}

TEST_F(ProjectSaveLoad, SaveAsInTheSameFolderKeepsTheNewName) {
  auto app = MakeProject();
  ProjectFileHooks().chooseSavePath = [this](HWND, const std::wstring& initial) {
    EXPECT_EQ(initial, Document());
    return folder_ + L"\\song.ob2";
  };
  EXPECT_EQ(app->SaveProject(false, true, false), folder_ + L"\\song.ob2");
  EXPECT_EQ(app->projectFileName, L"song.ob2");
  EXPECT_EQ(app->SaveProject(false, false, false), folder_ + L"\\song.ob2");
  EXPECT_FALSE(Exists(Document()));

  ProjectFileHooks().chooseSavePath = [](HWND, const std::wstring&) { return std::wstring(); };
  EXPECT_EQ(app->SaveProject(false, true, false), L"") << "cancelled";
}

TEST_F(ProjectSaveLoad, SaveIntoAnotherFolderCopiesTheProjectAndKeepsTheOldDocument) {
  auto app = MakeProject();
  ASSERT_EQ(app->SaveProject(false, false, false), Document());
  const std::string before = ReadText(Document());
  CreateDirectoryW((folder_ + L"\\audio").c_str(), nullptr);
  WriteText(folder_ + L"\\audio\\take.obr", "samples");
  app->projectName = L"Moved";
  app->ProjectModified = 1;

  const std::wstring target = root_ + L"\\copy";
  CreateDirectoryW(target.c_str(), nullptr);
  ProjectFileHooks().chooseSavePath = [&target](HWND, const std::wstring&) {
    return target + L"\\project.ob2";
  };
  {
    AppMessageBoxScript declined({IDNO});
    EXPECT_EQ(app->SaveProject(false, true, false), L"");
    EXPECT_EQ(declined.Texts(), std::vector<std::wstring>{GetLocalizedString(4471)});
    EXPECT_EQ(declined.Messages()[0].flags & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  }
  AppMessageBoxScript messages({IDYES, IDNO});
  EXPECT_EQ(app->SaveProject(false, true, false), Document());
  const std::vector<std::wstring> asked = {GetLocalizedString(4471), GetLocalizedString(4473)};
  EXPECT_EQ(messages.Texts(), asked);

  EXPECT_EQ(ReadText(Document()), before) << "the own folder keeps its previous document";
  EXPECT_EQ(app->ProjectModified, 1) << "the open project no longer matches its file";
  EXPECT_EQ(ReadText(target + L"\\audio\\take.obr"), "samples");
  XML3::XML copied = XML3::XML::XMLFromFile((target + L"\\project.ob2").c_str());
  ASSERT_NE(copied.GetRootElement()->GetVariable("n"), nullptr);
  EXPECT_EQ(copied.GetRootElement()->GetVariable("n")->GetValue(), "Moved");
  EXPECT_FALSE(Exists(target + L"\\ob2package.zip"));
}

TEST_F(ProjectSaveLoad, DriverChoiceFollowsTheProjectTheKeysAndTheInstalledDrivers) {
  struct Case {
    const char* label;
    const char* driverInDocument;
    bool needNew;
    bool shiftAndCtrl;
    bool suiteDriverInstalled;
    int answer;
    bool opens;
    bool asked;
    GUID opened;
  };
  const Case cases[] = {
      {"own driver installed", kTestDriverText, false, false, false, 0, true, false, kTestDriver},
      {"own missing, suite driver installed", kMissingDriverText, false, false, true, 0, true, false,
       DravisClassId},
      {"own missing, nothing else", kMissingDriverText, false, false, false, 0, true, true, kTestDriver},
      {"neednew asks", kTestDriverText, true, false, true, 1, true, true, DravisClassId},
      {"Shift and Ctrl ask", kTestDriverText, false, true, true, 0, true, true, kTestDriver},
      {"choice cancelled", kMissingDriverText, false, false, false, -1, false, true, GUID{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ReleaseAllAsioDriverInstances();
    AsioDriverList().clear();
    InstallDriver(kTestDriver, L"Test driver");
    if (c.suiteDriverInstalled) {
      InstallDriver(DravisClassId, L"Suite driver");
    }
    choices_.clear();
    choiceAnswer_ = c.answer;
    shiftAndCtrl_ = c.shiftAndCtrl;
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    const std::string text = std::string("<e n=\"Named\"><asio c=\"") + c.driverInDocument +
                             "\" sr=\"96000\"" + (c.needNew ? " neednew=\"1\"" : "") +
                             "/><scenes><ae/></scenes></e>";
    WriteText(Document(), text);
    auto app = Open(Document(), window);
    EXPECT_EQ(app != nullptr, c.opens);
    EXPECT_EQ(!choices_.empty(), c.asked);
    if (!choices_.empty()) {
      EXPECT_EQ(choices_[0].names.size(), AsioDriverList().size());
    }
    if (app) {
      EXPECT_TRUE(IsEqualGUID(app->asioDriver.classId, c.opened));
      EXPECT_EQ(app->audioDevice.sampleRate, 96000u);
      EXPECT_EQ(app->projectName, L"Named");
      EXPECT_EQ(app->projectFolder, folder_);
      EXPECT_TRUE(IsWindow(window));
      DestroyWindow(window);
    } else {
      EXPECT_FALSE(IsWindow(window)) << "the window being created is destroyed";
    }
  }
}

TEST_F(ProjectSaveLoad, WithoutAnyInstalledDriverTheProjectOpensWithoutADevice) {
  ReleaseAllAsioDriverInstances();
  AsioDriverList().clear();
  auto app = OpenText("<e n=\"Quiet\"><asio c=\"" + std::string(kTestDriverText) +
                      "\" sr=\"44100\"/><scenes><ae name=\"One\"/></scenes></e>");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->projectFolder, folder_);
  EXPECT_EQ(app->projectName, L"Quiet");
  EXPECT_EQ(app->audioDevice.sampleRate, 0u);
  ASSERT_EQ(app->scenes.size(), 1u);
  EXPECT_EQ(app->scenes[0]->name, L"One");
}

TEST_F(ProjectSaveLoad, ActiveSceneIsTakenOnlyWhenItNamesAFurtherScene) {
  struct Case {
    const char* label;
    const char* active;
    size_t current;
  };
  const Case cases[] = {
      {"third of three", "2", 2},
      {"beyond the list", "5", 0},
      {"first", "0", 0},
      {"negative", "-1", 0},
      {"not a number", "x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto app = OpenText(std::string("<e><asio c=\"") + kTestDriverText + "\"/><scenes active=\"" +
                        c.active + "\"><ae name=\"A\"/><ae name=\"B\"/><ae name=\"C\"/></scenes></e>");
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->scenes.size(), 3u);
    EXPECT_EQ(app->currentScene, app->scenes[c.current]);
  }
}

TEST_F(ProjectSaveLoad, MissingMediaQuestionRemovesThePartsOnYes) {
  struct Case {
    const char* label;
    int answer;
    size_t partsLeft;
  };
  const Case cases[] = {{"Yes deletes", IDYES, 1}, {"No keeps", IDNO, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Stands for a payload reader that did not find a part's file: records the track's first part
    // and a bay part as missing.
    ProjectFileHooks().afterScenesRead = [](W& app) {
      auto scene = app.GetCurrentAE();
      auto track = scene->tracks.at(0);
      auto part = std::make_shared<PART>(track);
      track->AddPart(track, part, false);
      track->AddPart(track, std::make_shared<PART>(track), false);
      AddMissingMedia({part, L"C:\\gone\\take.wav"});
      auto bay = std::make_shared<BAY>();
      bay->parts.push_back(std::make_shared<PART>());
      app.bays->push_back(bay);
      AddMissingMedia({bay->parts[0], L"C:\\gone\\still.png"});
    };
    AppMessageBoxScript messages({c.answer});
    auto app = OpenText(std::string("<e><asio c=\"") + kTestDriverText +
                        "\"/><scenes><ae><tracks><e/></tracks></ae></scenes></e>");
    ASSERT_NE(app, nullptr);
    const std::wstring expected = std::wstring(GetLocalizedString(4467)) + L"C:\\gone\\take.wav\r\n" +
                                  L"C:\\gone\\still.png\r\n" + GetLocalizedString(4468);
    EXPECT_EQ(messages.Texts(), std::vector<std::wstring>{expected});
    EXPECT_EQ(messages.Messages()[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    ASSERT_FALSE(app->scenes[0]->tracks.empty());
    EXPECT_EQ(app->scenes[0]->tracks[0]->parts.size(), c.partsLeft);
    EXPECT_EQ(app->bays->back()->parts.size(), c.partsLeft - 1);
  }
}

TEST_F(ProjectSaveLoad, HostileDocumentsOpenWithDefaultsOrFailCleanly) {
  std::string deep = "<e><asio c=\"" + std::string(kTestDriverText) + "\"/><scenes><ae><tracks>";
  for (int i = 0; i < 20000; ++i) {
    deep += "<e>";
  }
  auto saved = MakeProject();
  ASSERT_FALSE(saved->SaveProject(false, false, false).empty());
  const std::string whole = ReadText(Document());

  struct Case {
    const char* label;
    std::string text;
  };
  const Case cases[] = {
      {"non-numeric values",
       "<e n=\"x\" RTUpdateModeX=\"abc\" metronomevolume=\"zz\" sml=\"q\"><asio c=\"" +
           std::string(kTestDriverText) +
           "\" sr=\"abc\" bs=\"-5\" bits=\"x\"/><scenes active=\"q\"><ae vps=\"abc\" mode=\"zz\"/>"
           "</scenes><metronome ch1=\"q\"/><dmx><trg t2=\"x\"/></dmx></e>"},
      {"unknown elements", "<e><foo><bar/></foo><scenes><unknown a=\"1\"><x/></unknown></scenes>"
                           "<vsts><zz/></vsts><bays><q><r/></q></bays></e>"},
      {"deep nesting", deep},
      {"truncated file", whole.substr(0, whole.size() * 3 / 5)},
      {"empty file", ""},
      {"not XML", std::string("\x01\xff\xfe<<<&&&\0\x7f", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AppMessageBoxScript messages;
    auto app = OpenText(c.text);
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->scenes.empty());
    EXPECT_EQ(app->projectFolder, folder_);
    EXPECT_EQ(app->RTUpdateModeX, 1);
    EXPECT_FLOAT_EQ(app->metronomevolume, 1.0f);
    EXPECT_EQ(app->currentScene, app->scenes.front());
    EXPECT_FALSE(app->SaveProject(false, false, false).empty()) << "the opened project saves again";
  }
}

TEST_F(ProjectSaveLoad, OpenTakesTheDeviceAndRootSettingsFromTheDocument) {
  auto app = OpenText(std::string("<e n=\"Set\" RTUpdateModeX=\"3\" metronome=\"1\" metronomevolume=\"1.7\" "
                                  "sml=\"1\"><asio c=\"") +
                      kTestDriverText + "\" sr=\"48000\" bits=\"64\" thread_effects=\"2\"/></e>");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->RTUpdateModeX, 3);
  EXPECT_TRUE(app->metronome);
  EXPECT_FLOAT_EQ(app->metronomevolume, 1.0f) << "clamped";
  EXPECT_EQ(app->sml, 1);
  EXPECT_EQ(app->sampleFormat, 1);
  EXPECT_EQ(app->asioDriver.use64BitSamples, 1);
  EXPECT_EQ(app->thread_effects, 2);
  EXPECT_EQ(app->audioDevice.sampleRate, 48000u);
  EXPECT_EQ(app->scenes.size(), 1u) << "a document without scenes opens one empty scene";
}

TEST_F(ProjectSaveLoad, OlderDocumentOpensInTheCurrentLayoutAndIsRestamped) {
  const int32_t previousBuild = BuildNumber.exchange(6145);
  const std::string text = std::string("<e v=\"600\"><asio c=\"") + kTestDriverText +
                           "\"/><scenes><ae><tracks><e fh=\"120.5\"/></tracks><bay><p/><p/></bay>"
                           "</ae></scenes></e>";
  XML3::XML document = XML3::XML::XMLFromText(text.c_str(), text.size());
  auto app = OpenDocument(document, Document(), nullptr);
  BuildNumber.store(previousBuild);
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(app->bays->size(), 1u) << "the scene's old bay became a bay of the project";
  EXPECT_EQ(app->bays->front()->parts.size(), 2u);
  const auto& tracks = app->GetCurrentAE()->tracks;
  ASSERT_EQ(tracks.size(), 1u);
  ASSERT_EQ(tracks[0]->laneStates.size(), 1u) << "the old track height became its view's height";
  EXPECT_FLOAT_EQ(tracks[0]->laneStates[0].height, 120.5f);
  EXPECT_EQ(document.GetRootElement()->GetVariable("v")->GetValue(), "6145");
}

}  // namespace
