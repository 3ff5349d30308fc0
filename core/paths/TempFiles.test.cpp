#include "paths/Paths.h"

#include "shell/W.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kChildReportVariable[] = L"ORBELLE_TEMPFILES_CHILD_REPORT";

std::wstring ProgramTempFolder() {
  wchar_t system[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, system);
  std::wstring folder = system;
  if (folder.back() != L'\\') {
    folder += L'\\';
  }
  return folder + L"Orbelle2{55344D5C-209D-4C0D-B82F-4A4228B801F5}\\";
}

void MakeFile(const std::wstring& path) { std::ofstream(fs::path(path)) << "temporary"; }

// Child mode of RememberedFilesAreDeletedAtExit: started with the report variable set, this
// process makes temporary files (remembered ones from several threads at once, plus one in a
// given folder that is not remembered), writes their names to the report ("R" remembered, "K"
// kept) and exits normally before any test runs.
const bool kRanAsChild = [] {
  wchar_t report[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(kChildReportVariable, report, MAX_PATH)) {
    return false;
  }
  std::vector<std::vector<std::wstring>> made(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < made.size(); ++t) {
    threads.emplace_back([&made, t] {
      for (int n = 0; n < 25; ++n) {
        std::wstring path = GetTempFilePath(L"chd", nullptr, nullptr);
        MakeFile(path);
        made[t].push_back(path);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  const std::wstring own = fs::path(report).parent_path() / L"remembered-by-hand.txt";
  MakeFile(own);
  RememberTempFile(own);
  const std::wstring kept =
      GetTempFilePath(L"kpt", fs::path(report).parent_path().wstring().c_str(), nullptr);
  MakeFile(kept);

  std::wofstream out{fs::path(report)};
  for (const auto& list : made) {
    for (const auto& path : list) {
      out << L"R " << path << L"\n";
    }
  }
  out << L"R " << own << L"\nK " << kept << L"\n";
  out.close();
  std::exit(0);
}();

TEST(RememberedTempFiles, AreDeletedWhenTheProcessExits) {
  ASSERT_FALSE(kRanAsChild);
  const fs::path folder =
      fs::temp_directory_path() / ("orbelle-child-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const fs::path report = folder / "report.txt";

  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\"";
  SetEnvironmentVariableW(kChildReportVariable, report.c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildReportVariable, nullptr);
  ASSERT_TRUE(started);
  const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0);
  EXPECT_EQ(exitCode, 0u);

  std::wifstream in{report};
  std::wstring line;
  int remembered = 0;
  int kept = 0;
  while (std::getline(in, line)) {
    ASSERT_GT(line.size(), 2u);
    const std::wstring path = line.substr(2);
    SCOPED_TRACE(fs::path(path).string());
    if (line[0] == L'R') {
      ++remembered;
      EXPECT_FALSE(fs::exists(path));
    } else {
      ++kept;
      EXPECT_TRUE(fs::exists(path));
    }
  }
  EXPECT_EQ(remembered, 101);
  EXPECT_EQ(kept, 1);
  in.close();
  fs::remove_all(folder);
}

TEST(GetTempFilePath, JoinsAGivenNameWithOneBackslash) {
  const std::wstring program = ProgramTempFolder();
  const std::wstring given = (fs::temp_directory_path() / "given").wstring();
  const std::wstring givenWithBackslash = given + L"\\";
  struct Case {
    const char* label;
    const wchar_t* folder;
    const wchar_t* name;
    std::wstring expected;
  };
  const Case cases[] = {
      {"program folder", nullptr, L"a.wav", program + L"a.wav"},
      {"program folder, name with backslash", nullptr, L"\\a.wav", program + L"a.wav"},
      {"folder without backslash", given.c_str(), L"a.wav", given + L"\\a.wav"},
      {"folder with backslash", givenWithBackslash.c_str(), L"a.wav", given + L"\\a.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(GetTempFilePath(L"x", c.folder, c.name), c.expected);
  }
  EXPECT_TRUE(fs::is_directory(program));
  EXPECT_FALSE(fs::exists(program + L"a.wav"));
}

TEST(GetTempFilePath, MakesUniqueNamesWithoutFiles) {
  const std::wstring program = ProgramTempFolder();
  const std::wstring first = GetTempFilePath(L"pk", nullptr, nullptr);
  const std::wstring second = GetTempFilePath(L"pk", nullptr, nullptr);
  const std::wstring noPrefix = GetTempFilePath(nullptr, nullptr, nullptr);
  for (const auto& path : {first, second, noPrefix}) {
    SCOPED_TRACE(fs::path(path).string());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(program, 0), 0u);
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_NE(first, second);
  EXPECT_EQ(GetFileNamePart(first.c_str()).rfind(L"pk", 0), 0u);

  const std::wstring given = fs::temp_directory_path().wstring();
  const std::wstring inGiven = GetTempFilePath(L"gv", given.c_str(), nullptr);
  EXPECT_EQ(GetDirectoryPart(inGiven.c_str()) + L"\\", given.back() == L'\\' ? given : given + L"\\");
  EXPECT_EQ(GetTempFilePath(L"gv", L"C:\\no such folder\\deeper", nullptr), L"");
}

TEST(MakeTempFilePath, UsesTheLastConfiguredTemporaryFolder) {
  const fs::path base =
      fs::temp_directory_path() / ("orbelle-mk-" + std::to_string(GetCurrentProcessId()));
  const fs::path one = base / "one";
  const fs::path two = base / "two";
  fs::create_directories(one);
  fs::create_directories(two);
  wchar_t system[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, system);

  struct Case {
    const char* label;
    std::vector<std::wstring> folders;  // one window per entry; "" = not set
    const wchar_t* extension;
    std::wstring expectedFolder;  // "" = failure
  };
  const Case cases[] = {
      {"no windows", {}, L"wav", system},
      {"no folder set", {L""}, nullptr, system},
      {"last window that has one", {one.wstring(), two.wstring(), L""}, L"wav",
       two.wstring() + L"\\"},
      {"folder that does not exist", {(base / "gone").wstring()}, L"wav", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& folder : c.folders) {
      auto window = std::make_shared<W>();
      window->tempFolder = folder;
      W::Windows().push_back(window);
    }
    const std::wstring made = MakeTempFilePath(L"mk", c.extension);
    W::Windows().clear();
    if (c.expectedFolder.empty()) {
      EXPECT_EQ(made, L"");
      continue;
    }
    EXPECT_EQ(GetDirectoryPart(made.c_str()) + L"\\", c.expectedFolder);
    EXPECT_EQ(GetFileNamePart(made.c_str()).rfind(L"mk", 0), 0u);
    EXPECT_EQ(GetFileExtension(made.c_str()), c.extension ? L"wav" : L"tmp");
    EXPECT_FALSE(fs::exists(made));
  }
  fs::remove_all(base);
}

TEST(MakeTimestampName, FormatsTheLocalTime) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const std::wstring plain = MakeTimestampName(nullptr);
  const std::wstring withExtension = MakeTimestampName(L"wav");
  ASSERT_EQ(plain.size(), 20u);
  EXPECT_EQ(plain[0], L'\\');
  EXPECT_EQ(std::stoi(plain.substr(1, 4)), before.wYear);
  for (size_t dash : {5u, 8u, 11u, 14u, 17u}) {
    EXPECT_EQ(plain[dash], L'-');
  }
  EXPECT_GE(std::stoi(plain.substr(6, 2)), 1);
  EXPECT_LE(std::stoi(plain.substr(6, 2)), 12);
  ASSERT_EQ(withExtension.size(), 24u);
  EXPECT_EQ(withExtension.substr(20), L".wav");
  EXPECT_EQ(MakeTimestampName(L"").size(), 20u);
}

}  // namespace
