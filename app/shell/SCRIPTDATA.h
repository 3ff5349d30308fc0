#pragma once
// SCRIPTDATA: the script payload of a part (channel slot "script"), run by the scripting host. So
// far its length, which the part-length rules read; the script and its host come with the shell.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>
#include <string>

namespace XML3 {
class XMLElement;
}

class SCRIPTDATA {
 public:
  SCRIPTDATA();
  ~SCRIPTDATA();

  uint64_t length = 48000;  // samples
  std::string source;       // the script's source text (bytes)

  // The project-file element "script" (defined with the project files; user-interface thread).
  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};
