#include "text/GuidText.h"

#include <cstdint>

#include "text/TextFormat.h"

std::string GuidToXmlText(const GUID& g) {
  return FormatString("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                      static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                      static_cast<unsigned>(g.Data4[0]), static_cast<unsigned>(g.Data4[1]),
                      static_cast<unsigned>(g.Data4[2]), static_cast<unsigned>(g.Data4[3]),
                      static_cast<unsigned>(g.Data4[4]), static_cast<unsigned>(g.Data4[5]),
                      static_cast<unsigned>(g.Data4[6]), static_cast<unsigned>(g.Data4[7]));
}

GUID GuidFromXmlText(const std::string& text) {
  std::string body = text;
  if (!body.empty() && body.front() == '{') {
    if (body.size() < 2 || body.back() != '}') {
      return GUID{};
    }
    body = body.substr(1, body.size() - 2);
  }
  if (body.size() != 36) {
    return GUID{};
  }
  uint8_t bytes[16] = {};
  size_t count = 0;
  for (size_t i = 0; i < body.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (body[i] != '-') {
        return GUID{};
      }
      ++i;
      continue;
    }
    auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(body[i]);
    const int lo = digit(body[i + 1]);
    if (hi < 0 || lo < 0) {
      return GUID{};
    }
    bytes[count++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  GUID g{};
  g.Data1 = (static_cast<unsigned long>(bytes[0]) << 24) | (static_cast<unsigned long>(bytes[1]) << 16) |
            (static_cast<unsigned long>(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<unsigned short>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<unsigned short>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) {
    g.Data4[i] = bytes[8 + i];
  }
  return g;
}
