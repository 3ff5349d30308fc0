#pragma once
// Test support (used only by test executables): a one-shot HTTP server on the loopback address
// that answers the first request with a fixed response, optionally after holding it back until the
// server is destroyed (to keep a download waiting). Nothing leaves the machine.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <thread>

namespace files_test {

class LoopbackServer {
 public:
  // `holdBack`: the response is sent only when the server is being destroyed.
  explicit LoopbackServer(std::string response, bool holdBack = false)
      : response_(std::move(response)), release_(CreateEventW(nullptr, TRUE, !holdBack, nullptr)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    SetEvent(release_);
    closesocket(listener_);
    thread_.join();
    CloseHandle(release_);
    WSACleanup();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request line of the request received ("" before one arrived).
  const std::string& RequestLine() const { return requestLine_; }

 private:
  void Serve() {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) {
      return;
    }
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int got = recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) {
        break;
      }
      request.append(buffer, got);
    }
    requestLine_ = request.substr(0, request.find("\r\n"));
    WaitForSingleObject(release_, INFINITE);
    send(client, response_.data(), static_cast<int>(response_.size()), 0);
    shutdown(client, SD_SEND);
    closesocket(client);
  }

  std::string response_;
  HANDLE release_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::thread thread_;
  std::string requestLine_;
};

}  // namespace files_test
