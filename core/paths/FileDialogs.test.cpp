#include "paths/Paths.h"
#include "paths/PathsInternal.h"

#include "dispatch/DialogTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(SplitMultiSelectResult, ReadsOneOrSeveralFiles) {
  struct Case {
    const char* label;
    std::wstring buffer;  // NUL-separated, as the classic dialog leaves it
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {"one file", std::wstring(L"C:\\Music\\a.wav\0\0", 16), {L"C:\\Music\\a.wav"}},
      {"three files",
       std::wstring(L"C:\\Music\0c.wav\0a.wav\0b.wav\0\0", 29),
       {L"C:\\Music\\c.wav", L"C:\\Music\\a.wav", L"C:\\Music\\b.wav"}},
      {"files in a root folder", std::wstring(L"C:\\\0a.wav\0b.wav\0\0", 17),
       {L"C:\\a.wav", L"C:\\b.wav"}},
      {"nothing", std::wstring(L"\0\0", 2), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SplitMultiSelectResult(c.buffer.c_str()), c.expected);
  }
  EXPECT_TRUE(SplitMultiSelectResult(nullptr).empty());
}

constexpr wchar_t kFilter[] = L"Audio\0*.wav\0All files\0*.*\0";

// Drives the dialogs of a test: types a name and presses OK, or cancels when `typed` is empty.
std::function<void(HWND)> TypeAndOk(std::wstring typed) {
  return [typed](HWND dialog) {
    if (!typed.empty() && DialogTestDriver::SetFileName(dialog, typed)) {
      DialogTestDriver::Ok(dialog);
    } else {
      DialogTestDriver::Cancel(dialog);
    }
  };
}

class FileDialogs : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("orbelle-dialogs-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      std::ofstream(folder_ / name) << "x";
    }
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::wstring In(const wchar_t* name) const { return (folder_ / name).wstring(); }

  fs::path folder_;
};

TEST_F(FileDialogs, OpenFileDialogGivesThePathOrNothing) {
  struct Case {
    const char* label;
    const wchar_t* typed;
    std::wstring expected;
  };
  const Case cases[] = {
      {"cancelled", L"", L""},
      {"file chosen", L"b.wav", In(L"b.wav")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DialogTestDriver driver(TypeAndOk(c.typed));
    EXPECT_EQ(OpenFileDialog(nullptr, kFilter, 1, L"\\\\?\\C:\\x.wav", folder_.c_str(), L"Open"),
              c.expected);
    EXPECT_TRUE(driver.Acted());
  }
}

TEST_F(FileDialogs, OpenFilesDialogGivesThePathsOrNothing) {
  struct Case {
    const char* label;
    const wchar_t* typed;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {"cancelled", L"", {}},
      {"one file", L"a.wav", {In(L"a.wav")}},
      {"three files", L"\"c.wav\" \"a.wav\" \"b.wav\"", {In(L"c.wav"), In(L"a.wav"), In(L"b.wav")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DialogTestDriver driver(TypeAndOk(c.typed));
    auto paths = OpenFilesDialog(nullptr, kFilter, 1, nullptr, folder_.c_str(), L"Open several");
    EXPECT_TRUE(driver.Acted());
    auto expected = c.expected;
    // The shell's dialog lists the chosen items in its own order.
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
  }
}

TEST_F(FileDialogs, SaveFileDialogGivesThePathAndTheChosenType) {
  struct Case {
    const char* label;
    const wchar_t* typed;
    std::wstring expected;
    DWORD expectedIndex;
  };
  const Case cases[] = {
      {"cancelled, index left alone", L"", L"", 1},
      {"new file, default extension added", L"new", In(L"new.wav"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DialogTestDriver driver([typed = std::wstring(c.typed)](HWND dialog) {
      // Choose the second file type as a user would: the combo box (cmb1) reports the change.
      HWND types = GetDlgItem(dialog, 0x470);
      if (types) {
        SendMessageW(types, CB_SETCURSEL, 1, 0);
        for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK}) {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0x470, code),
                       reinterpret_cast<LPARAM>(types));
        }
      }
      TypeAndOk(typed)(dialog);
    });
    DWORD index = 1;
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(SaveFileDialog(nullptr, kFilter, &index, nullptr, folder_.c_str(), L"wav",
                             L"Save", 0),
              c.expected);
    // The default flags do not keep the current directory (no OFN_NOCHANGEDIR).
    SetCurrentDirectoryW(current);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(index, c.expectedIndex);
  }
}

TEST_F(FileDialogs, BrowseForFolderGivesTheSelectedFolder) {
  struct Case {
    const char* label;
    bool ok;
  };
  for (const Case& c : {Case{"cancelled", false}, Case{"start folder accepted", true}}) {
    SCOPED_TRACE(c.label);
    // OK only once the dialog shows the start folder: it selects it after it has opened, later
    // still on a loaded machine. The edit box (BIF_EDITBOX) shows the selected folder's name.
    const std::wstring leaf = folder_.filename().wstring();
    auto okWhenSelected = [leaf](HWND dialog) {
      const ULONGLONG start = GetTickCount64();
      wchar_t shown[MAX_PATH] = {};
      while (GetTickCount64() - start < 15000) {
        GetWindowTextW(FindWindowExW(dialog, nullptr, L"Edit", nullptr), shown, MAX_PATH);
        if (leaf == shown) break;
        Sleep(50);
      }
      DialogTestDriver::Ok(dialog);
    };
    DialogTestDriver driver(c.ok ? std::function<void(HWND)>(okWhenSelected)
                                 : std::function<void(HWND)>(DialogTestDriver::Cancel));
    wchar_t chosen[MAX_PATH] = L"untouched";
    const bool result = BrowseForFolder(nullptr, L"Folder", nullptr, folder_.c_str(), chosen);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(result, c.ok);
    EXPECT_EQ(std::wstring(chosen), c.ok ? folder_.wstring() : L"untouched");
  }
  EXPECT_FALSE(BrowseForFolder(nullptr, L"Folder", nullptr, nullptr, nullptr));
}

}  // namespace
