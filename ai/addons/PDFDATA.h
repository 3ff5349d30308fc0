#pragma once
// PDFDATA: the PDF document payload of a part. So far its length; pages, rendering and the
// parameter list come with the add-on modules.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderers
// read it while it is held still (no lock).
#include <cstdint>

class PDFDATA {
 public:
  PDFDATA();
  ~PDFDATA();

  uint64_t length = 48000;  // samples
};
