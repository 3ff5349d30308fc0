#pragma once
// HLSLVISUALIZATION: the shader music-visualisation payload of a part: HLSL source, its compiled
// shader object and the settings the visualiser draws with. Its length starts at 0 and takes the
// scene's sample rate (one second) the first time the part length is recomputed.
//
// Threads: made and changed on the user-interface thread; the part-length rules and the renderer
// read it while it is held still (no lock).
#include <guiddef.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PART;
class TRACK;
namespace XML3 {
class XMLElement;
}

// One reference of a visualisation to another track (t 1) or part (t 2). The object is looked up
// by `g` after loading; `g` is kept so a reference not yet resolved saves back unchanged.
struct HLSLREFERENCE {
  int32_t t = 0;
  std::shared_ptr<TRACK> track;
  std::shared_ptr<PART> part;
  GUID g{};

  // Project-file element "r" (defined with the project files). Main thread.
  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};

// Music-visualiser COM classes that may be created from a class id read from a file; any other id
// is never instantiated. Starts empty. Main thread.
bool IsKnownVisualizerClass(const GUID& clsid) noexcept;
void RegisterVisualizerClass(const GUID& clsid);

class HLSLVISUALIZATION {
 public:
  HLSLVISUALIZATION();
  virtual ~HLSLVISUALIZATION();

  // Takes a sample count (the scene rate) as the length when the length is still 0.
  virtual void SetLengthIfZero(uint64_t samples);

  std::wstring hlsl;          // shader source
  std::vector<uint8_t> cso;   // compiled shader object
  uint64_t s = 0;             // length in samples
  int32_t relax = 2048;
  int32_t ctex = 0;
  std::vector<HLSLREFERENCE> refs;
  std::vector<float> params;  // shader parameters p0, p1, ...

  // Project-file element "hv" (defined with the project files). Main thread.
  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};
