#pragma once
// DMXTARGET: one output of the DMX lighting engine, which sends the DMX universe over a network or
// serial link. The application object keeps the list of targets (W::dmxTargets); the project
// document stores it as "dmx" with one "trg" per target.
//
// XML form of one target: "t1" address (UTF-8 text), "t2" port, "p1" transport, "p2" message
// format, "fr" frequency (decimal integers).
//
// Threads: main (window) thread; the DMX sender reads the list while it is held still.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xml3/XML3.h"

struct DMXTARGET {
  // Not stored: the target's kind number, its GUID, the connection it shares with the sender and
  // the sender's pending items.
  int32_t kind = 2;
  GUID g{};
  std::shared_ptr<void> connection;
  std::vector<std::shared_ptr<void>> pending;

  // IP address (TCP, UDP), serial port name such as "COM3" (COM) or device description (FTD).
  std::string address;
  // Listening port (TCP, UDP) or baud rate (COM).
  int32_t port = 0;
  // 0 TCP, 1 UDP, 2 COM, 3 FTD.
  int32_t transport = 0;
  // 0 Raw, 1 Art-Net, 2 EntTec.
  int32_t format = 0;
  // "COM Frequency".
  int32_t frequency = 22000;

  // Sets t1, t2, p1, p2, fr in this order.
  void SaveXml(XML3::XMLElement& element) const;
  // Reads the five attributes; t1 as text, the others as integers that start from 0, so a missing
  // or unreadable value reads 0 (a missing "fr" too).
  void LoadXml(XML3::XMLElement& element);
};

// Appends one "trg" child per target, in list order.
void SaveDmxTargets(const std::vector<std::shared_ptr<DMXTARGET>>& targets,
                    XML3::XMLElement& element);
// Empties the list, then appends one new target (kind 2, frequency 22000 before reading) per child
// of `element`, whatever its name, in document order.
void LoadDmxTargets(std::vector<std::shared_ptr<DMXTARGET>>& targets, XML3::XMLElement& element);
