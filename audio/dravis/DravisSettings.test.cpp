#include "dravis/DravisSettings.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <sstream>
#include <string>

#include "dravis/DravisTestFolder.h"
#include "text/Utf8Text.h"

namespace {

void WriteFile(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string LowerHost() {
  std::wstring host = HostModulePath();
  for (auto& c : host) {
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return Utf8FromWide(host);
}

// The host path as it would appear with its letters in upper case (hand-edited files).
std::string UpperHost() {
  std::wstring host = HostModulePath();
  for (auto& c : host) {
    c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  }
  return Utf8FromWide(host);
}

std::string AppElement(const std::string& host, const std::string& attributes,
                       const std::string& children = "") {
  return "<app n=\"" + host + "\" " + attributes + ">" + children + "</app>";
}

DravisSettings WithEndpoints() {
  DravisSettings s;
  s.endpoints = {{L"defc", 0}, {L"defr", 0}, {L"{device-1}", 0}, {L"dummy", 0}};
  return s;
}

TEST(DravisSettingsFile, PathIsTheSettingsFolderAndTheFileName) {
  DravisTestFolder folder;
  EXPECT_EQ(DravisSettingsFilePath(), folder.Folder() + L"\\dravis64.xml");
  SetDravisSettingsFolder(L"");
  const std::wstring documents = DravisSettingsFilePath();
  ASSERT_GE(documents.size(), 13u);
  EXPECT_EQ(documents.substr(documents.size() - 13), L"\\dravis64.xml");
}

TEST(DravisSettingsFile, FirstStartUsesTheDefaultDevicesInSharedMode) {
  DravisTestFolder folder;
  DravisSettings s = WithEndpoints();
  s.sampleRate = 0;
  s.jrtpChannels = 9;
  EXPECT_FALSE(LoadDravisSettings(folder.File(), true, s));
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(s.dummyPortCount, 0);
  EXPECT_EQ(s.jrtpChannels, 2);
  EXPECT_EQ(s.unsafeBuffering, 0);
  EXPECT_EQ(s.endpoints[0].mode, 1);
  EXPECT_EQ(s.endpoints[1].mode, 1);
  EXPECT_EQ(s.endpoints[2].mode, 0);
  EXPECT_EQ(s.endpoints[3].mode, 0);
  // Nothing is written by reading.
  EXPECT_EQ(GetFileAttributesW(folder.File().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DravisSettingsFile, ReadsTheHostsValues) {
  struct Case {
    const char* label;
    std::string file;
    int32_t rate, dummy, channels, unsafe;
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  const Case cases[] = {
      {"all values", head + "<e>" + AppElement(LowerHost(), "sr=\"96000\" dummy=\"4\" jrtp_channels=\"8\" unsafe=\"1\"") + "</e>",
       96000, 4, 8, 1},
      {"low rate", head + "<e>" + AppElement(LowerHost(), "sr=\"8000\"") + "</e>", 48000, 0, 2, 0},
      {"not numbers", head + "<e>" + AppElement(LowerHost(), "sr=\"fast\" dummy=\"x\" jrtp_channels=\"\"") + "</e>",
       48000, 0, 2, 0},
      {"another host only", head + "<e>" + AppElement("c:\\other.exe", "sr=\"96000\"") + "</e>",
       48000, 0, 2, 0},
      {"stored path in upper case", head + "<e>" + AppElement(UpperHost(), "sr=\"96000\"") + "</e>",
       48000, 0, 2, 0},
      {"damaged file", head + "<e>" + AppElement(LowerHost(), "sr=\"96000\"") + "<!-- cut", 48000,
       0, 2, 0},
      {"not XML at all", "\x01\x02 binary <<< \xff", 48000, 0, 2, 0},
  };
  for (const auto& c : cases) {
    DravisTestFolder folder;
    WriteFile(folder.File(), c.file);
    DravisSettings s;
    EXPECT_FALSE(LoadDravisSettings(folder.File(), true, s)) << c.label;
    EXPECT_EQ(s.sampleRate, c.rate) << c.label;
    EXPECT_EQ(s.dummyPortCount, c.dummy) << c.label;
    EXPECT_EQ(s.jrtpChannels, c.channels) << c.label;
    EXPECT_EQ(s.unsafeBuffering, c.unsafe) << c.label;
  }
}

TEST(DravisSettingsFile, RoundTripsAndKeepsWhatIsNotItsOwn) {
  DravisTestFolder folder;
  WriteFile(folder.File(),
            "<e httpport=\"8000\" port=\"9001\">" +
                AppElement("c:\\other.exe", "sr=\"44100\"", "<m id=\"defr\" m=\"2\" />") +
                AppElement(LowerHost(), "sr=\"44100\"", "<m id=\"gone\" m=\"1\" />") + "</e>");
  DravisSettings saved = WithEndpoints();
  saved.sampleRate = 96000;
  saved.dummyPortCount = 3;
  saved.jrtpChannels = 4;
  saved.unsafeBuffering = 1;
  saved.endpoints[0].mode = 1;
  saved.endpoints[2].mode = 2;
  ASSERT_TRUE(SaveDravisSettings(folder.File(), true, saved));

  DravisSettings read = WithEndpoints();
  EXPECT_FALSE(LoadDravisSettings(folder.File(), true, read));
  EXPECT_EQ(read.sampleRate, 96000);
  EXPECT_EQ(read.dummyPortCount, 3);
  EXPECT_EQ(read.jrtpChannels, 4);
  EXPECT_EQ(read.unsafeBuffering, 1);
  const int32_t modes[] = {1, 0, 2, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read.endpoints[i].mode, modes[i]) << i;
  }

  const std::string text = ReadFile(folder.File());
  EXPECT_NE(text.find("httpport=\"8000\""), std::string::npos);
  EXPECT_NE(text.find("c:\\other.exe"), std::string::npos);
  EXPECT_NE(text.find("sr=\"44100\""), std::string::npos) << "the other host keeps its rate";
  EXPECT_EQ(text.find("\"gone\""), std::string::npos) << "unknown endpoints vanish at save";
  EXPECT_EQ(text.find("\"dummy\""), std::string::npos) << "mode 0 is never written";
  EXPECT_NE(text.find("standalone=\"yes\""), std::string::npos);
}

TEST(DravisSettingsFile, ExportAndImportUseTheRoot) {
  DravisTestFolder folder;
  DravisSettings saved = WithEndpoints();
  saved.sampleRate = 88200;
  saved.dummyPortCount = 6;
  saved.endpoints[3].mode = 1;
  ASSERT_TRUE(SaveDravisSettings(folder.File(), false, saved));
  EXPECT_EQ(ReadFile(folder.File()).find("<app"), std::string::npos);

  DravisSettings read = WithEndpoints();
  EXPECT_FALSE(LoadDravisSettings(folder.File(), false, read));
  EXPECT_EQ(read.sampleRate, 88200);
  EXPECT_EQ(read.dummyPortCount, 6);
  EXPECT_EQ(read.endpoints[3].mode, 1);
  EXPECT_EQ(read.endpoints[0].mode, 0);
}

TEST(DravisSettingsFile, ReloadRequestIsAnsweredOnce) {
  DravisTestFolder folder;
  WriteFile(folder.File(), "<e>" + AppElement(LowerHost(), "sr=\"48000\" reload=\"1\"") + "</e>");
  DravisSettings s;
  EXPECT_TRUE(LoadDravisSettings(folder.File(), true, s));
  EXPECT_NE(ReadFile(folder.File()).find("reload=\"0\""), std::string::npos);
  EXPECT_FALSE(LoadDravisSettings(folder.File(), true, s));
}

TEST(DravisSettingsFile, AFailedSaveIsReported) {
  DravisTestFolder folder;
  DravisSettings s;
  EXPECT_FALSE(SaveDravisSettings(folder.Folder() + L"\\missing\\dravis64.xml", true, s));
}

}  // namespace
