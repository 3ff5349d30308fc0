#pragma once
// BITMAPMASK: the picture mask of an effect - a 32-bit premultiplied BGRA picture that says where
// the effect acts, with an optional 2-D transform effect that places the picture, the values the
// renderer thresholds it with ("lop", "low", "high") and the "d" switch. The video renderer gives
// an effect without a mask a copy of another effect's mask; such a copy names its original in
// `source` and is never stored.
//
// Element form (an effect's "bmask" child; the automation editor and the renderer also copy masks
// through a temporary element): the picture as PNG bytes in Base64 ("bmask"), the transform's own
// element ("trs"), "d" and the three values. The PNG goes through the Windows Imaging Component,
// so the calling thread must have COM initialised; without it, or when encoding fails, SaveXml
// writes nothing.
//
// The transform is an effect, which this library (below the project model and the effect
// framework) only holds: it reaches the transform's own element operations, and the maker of a new
// 2-D transform, through `transformOperations`, which the video-effect library fills when it is
// part of the program. While they are missing, a transform is neither written nor read.
//
// Threads: main thread (the renderer reads a mask while it is held still).
#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>

class EFFX;

namespace XML3 {
class XMLElement;
}

class BITMAPMASK {
 public:
  // The transform effect's operations: a new default 2-D transform with its parameter list built,
  // and the effect's own element writer and reader (its SaveXml / LoadXml overrides). All null
  // until they are filled.
  struct TransformOperations {
    std::shared_ptr<EFFX> (*create)();
    void (*save)(EFFX& transform, XML3::XMLElement& element);
    void (*load)(EFFX& transform, XML3::XMLElement& element);
  };
  static inline TransformOperations transformOperations{nullptr, nullptr, nullptr};

  // The largest picture side (pixels) that LoadXml accepts; larger pictures are not decoded.
  static constexpr uint32_t kMaxSide = 16384;

  // Writes the mask into `element`; nothing when it has no picture or the PNG cannot be made.
  // "trs" (found or made) when there is a transform, "bmask", "d" = "1" when set, then "lop",
  // "low" and "high", always.
  void SaveXml(XML3::XMLElement& element) const;
  // Reads what SaveXml wrote. The picture is let go first; without PNG bytes nothing else is
  // read. Then "lop" [1.0], "low" [5], "high" [15]; a PNG that does not decode (or is larger than
  // kMaxSide) ends the reading there. Then the transform from "trs" (a mask without one gets a
  // new 2-D transform first), "d" [0], and `loaded` is set.
  void LoadXml(XML3::XMLElement& element);

  Microsoft::WRL::ComPtr<IWICBitmap> image;  // 32bpp premultiplied BGRA; may be absent
  uint8_t loaded = 0;                       // set when a picture was read from an element
  uint8_t d = 0;                            // ("d")
  std::shared_ptr<EFFX> transform;          // places the picture ("trs"); may be absent
  float lop = 0.0f;                         // ("lop")
  int32_t low = 5;                          // ("low")
  int32_t high = 10;                        // ("high")
  std::shared_ptr<BITMAPMASK> source;       // set on a renderer's copy; such a mask is not stored
};
