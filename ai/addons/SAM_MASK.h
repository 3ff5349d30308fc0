#pragma once
// SAM_MASK: one segmentation mask of an image payload, as the segmentation module produces it: the
// mask bytes in the module's `format`, and the mask's name. The image payload keeps its masks in
// order and stores each as one element of its project file.
//
// Threads: made and changed on the main thread; the renderer reads a mask while it is held still.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace XML3 {
class XMLElement;
}

class SAM_MASK {
 public:
  SAM_MASK();
  virtual ~SAM_MASK();

  // Writes "format" always, "d" (the data as Base64, CR LF lines of 64) and "n" (the name, UTF-8)
  // when not empty.
  virtual void SaveXml(XML3::XMLElement& element) const;
  // Reads "format" (1 when missing), "d" (empty when missing or not Base64) and "n".
  virtual void LoadXml(XML3::XMLElement& element);

  std::vector<uint8_t> data;
  std::wstring name;
  int32_t format = 0;
  std::shared_ptr<void> runtime;  // the renderer's object made from the mask; not stored
};
