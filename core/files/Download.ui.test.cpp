// The download's progress dialog: it closes by itself when the download ends, and Cancel returns
// at once with nothing, while the server still holds its answer back.
#include "files/Download.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include "dispatch/DialogTestDriver.h"
#include "files/DownloadTestServer.h"

namespace {

using files_test::LoopbackServer;

const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\npackage";

TEST(DownloadProgress, TheDialogClosesWhenTheDownloadEnds) {
  for (bool allowCancel : {true, false}) {
    SCOPED_TRACE(allowCancel ? "with Cancel" : "without Cancel");
    LoopbackServer server(kAnswer);
    const auto bytes = DownloadUrlToBuffer(server.Url("/x.zip").c_str(), true, allowCancel);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "package");
  }
}

TEST(DownloadProgress, CancelReturnsAtOnceWithNothing) {
  LoopbackServer server(kAnswer, true);
  DialogTestDriver driver([](HWND dialog) {
    PostMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
  });
  const ULONGLONG start = GetTickCount64();
  const auto bytes = DownloadUrlToBuffer(server.Url("/x.zip").c_str(), true, true);
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(bytes.empty());
  EXPECT_LT(GetTickCount64() - start, 25000u) << "the receive time-out (30 s) was not waited for";
}

}  // namespace
