#include "files/Download.h"

#include <gtest/gtest.h>

#include <string>

#include "files/DownloadTestServer.h"

namespace {

using files_test::LoopbackServer;

std::string Response(const char* status, const std::string& body) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(DownloadUrlToBuffer, GivesTheBodyOfASuccessfulAnswerOnly) {
  const std::string body("PK\x03\x04 package bytes\0 with a zero", 33);
  struct Case {
    const char* label;
    std::string response;
    std::string expected;
  };
  const Case cases[] = {
      {"200 with a body", Response("200 OK", body), body},
      {"404", Response("404 Not Found", "missing"), ""},
      {"500", Response("500 Internal Server Error", "oops"), ""},
      {"broken off before the announced length",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackServer server(c.response);
    const auto bytes = DownloadUrlToBuffer(server.Url("/examples/My%20Song.zip").c_str(), false,
                                           false);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    EXPECT_EQ(server.RequestLine(), "GET /examples/My%20Song.zip HTTP/1.1");
  }
}

TEST(DownloadUrlToBuffer, RefusesWhatIsNotAnHttpUrl) {
  for (const char* url : {"", "not a url", "ftp://127.0.0.1/x.zip", "file:///C:/x.zip",
                          "http:///x.zip"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(DownloadUrlToBuffer(url, false, false).empty());
  }
  EXPECT_TRUE(DownloadUrlToBuffer(nullptr, false, false).empty());
}

}  // namespace
