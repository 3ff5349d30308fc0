#pragma once
// JRTP: one RTP sender or receiver of an auxiliary bus, as the bus's project element keeps it:
// the peer address ("ip", 8-bit text) and the port ("port", decimal). The RTP connection itself
// is not part of this program yet, so a bus's network inputs and outputs are kept and saved as
// read but never opened.
//
// Threads: a plain value; read, written, saved and loaded on the main thread with its bus.
#include <cstdint>
#include <string>

#include "xml3/XML3.h"

struct JRTP {
  std::string ip;
  int32_t port = 0;

  // Writes "ip" and "port" into `element`.
  void SaveXml(XML3::XMLElement& element) const {
    element.FindVariable("ip", true)->SetValueString(ip);
    element.FindVariable("port", true)->SetFormattedValue("%i", static_cast<int>(port));
  }
  // Reads "ip" and "port"; a missing value keeps the member, a port that does not scan reads 0.
  void LoadXml(XML3::XMLElement& element) {
    if (const auto v = element.GetVariable("ip")) ip = v->GetValue();
    if (const auto v = element.GetVariable("port")) port = v->GetValueInt(0);
  }
};
