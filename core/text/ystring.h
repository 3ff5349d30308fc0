#pragma once
// UWL::ystring: the suite's dual string. The wide (UTF-16) member is the text; the narrow member is
// a UTF-8 copy made on demand by Utf8 and is stale after the wide member changes until Utf8 is
// called again.
//
// Threads: a value; any thread, but one object is not to be used by two threads at once (Utf8
// writes the narrow member).
#include "text/Utf8Text.h"

#include <string>

namespace UWL {

class ystring {
 public:
  std::wstring wide;
  std::string narrow;

  // Both members empty.
  ystring() = default;
  // wide = the text converted from codePage (read up to its terminating zero); narrow stays
  // empty. A null text gives an empty string.
  ystring(const char* text, unsigned codePage = kUtf8CodePage);
  ystring(const std::string& text, unsigned codePage = kUtf8CodePage);

  // Sets narrow to the UTF-8 form of wide and returns it; the pointer is valid until narrow
  // changes or the object goes.
  const char* Utf8();

  const std::wstring& Wide() const { return wide; }
};

}  // namespace UWL
