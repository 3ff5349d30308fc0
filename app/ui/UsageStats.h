#pragma once
// UsageStats: feature-usage counters (group -> item -> count), kept while usage statistics are
// enabled (a process-wide flag set from the options) and written into the settings node "usage"
// by SaveSettings.
//
// Written form: one child <g i="group"> per group in ascending order, each with one child
// <c i="item" n="count"/> per item in ascending order. WriteXml replaces the node's children, so
// the node holds the current counters however often the settings are saved.
//
// Threads: every member may be called from any thread; the counters are guarded by a lock
// (features are counted from the UI, audio-control and worker threads).
#include <map>
#include <mutex>

namespace XML3 {
class XMLElement;
}

class UsageStats {
 public:
  // The process-wide counters.
  static UsageStats& Instance();
  // Whether usage statistics are enabled (process-wide; off until the options switch them on).
  static bool Enabled();
  static void SetEnabled(bool enabled);

  // When usage statistics are enabled, adds one to the counter of (group, item).
  void Count(int group, int item);
  // Replaces the children of `node` with the counters (see the written form above); the node's
  // name and attributes are kept.
  void WriteXml(XML3::XMLElement& node) const;

 private:
  mutable std::mutex lock_;
  std::map<int, std::map<int, int>> counters_;
};
