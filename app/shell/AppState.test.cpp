#include "shell/AppState.h"

#include "xml3/XML3.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(AppState, ValuesStartUnsetAndKeepWhatIsSet) {
  EXPECT_EQ(GetOptionsDocument(), nullptr);
  EXPECT_EQ(GetMainThreadId(), 0u);
  EXPECT_EQ(GetMainIcon(), nullptr);
  EXPECT_EQ(GetStartPageNotice(), L"");

  auto document = std::make_shared<XML3::XML>();
  SetOptionsDocument(document);
  SetMainThreadId(GetCurrentThreadId());
  HICON icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  SetMainIcon(icon);
  SetStartPageNotice(L"Translation Available");

  EXPECT_EQ(GetOptionsDocument(), document);
  EXPECT_EQ(GetMainThreadId(), GetCurrentThreadId());
  EXPECT_EQ(GetMainIcon(), icon);
  EXPECT_EQ(GetStartPageNotice(), L"Translation Available");

  SetOptionsDocument(nullptr);
  SetMainThreadId(0);
  SetMainIcon(nullptr);
  SetStartPageNotice(L"");
}

TEST(AppState, NoticeIsReadWholeWhileOtherThreadsReplaceIt) {
  const std::wstring texts[] = {std::wstring(300, L'a'), std::wstring(7, L'b')};
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&texts, i] {
      for (int n = 0; n < 2000; ++n) {
        SetStartPageNotice(texts[(i + n) % 2]);
      }
    });
  }
  for (int n = 0; n < 2000; ++n) {
    const std::wstring seen = GetStartPageNotice();
    EXPECT_TRUE(seen.empty() || seen == texts[0] || seen == texts[1]);
  }
  for (auto& writer : writers) {
    writer.join();
  }
  SetStartPageNotice(L"");
}

TEST(AppState, NewTracksRecordInTheDefaultSubtypeUnlessPcmIsChosen) {
  EXPECT_TRUE(IsEqualGUID(GetNewTrackRecordingSubtype(), kRawRecordingFormat));
  SetRecordAsPcm(true);
  EXPECT_TRUE(IsEqualGUID(GetNewTrackRecordingSubtype(), kAudioSubtypePcm));
  SetRecordAsPcm(false);
  const GUID custom = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  SetDefaultRecordingSubtype(custom);
  EXPECT_TRUE(IsEqualGUID(GetNewTrackRecordingSubtype(), custom));
  SetDefaultRecordingSubtype(kRawRecordingFormat);
}

}  // namespace
