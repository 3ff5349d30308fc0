#pragma once
// ANIMATIONDATA: the animated-objects payload of a part (2D/3D animation of text and model objects).
// So far its length `sz` and the named view settings it starts with: the projection, the default
// lighting (the DirectX Tool Kit's default three-light rig) and the fog; the objects, the device
// resources and the parameter list come with the text and animation subsystem.
//
// Threads: user-interface thread; the renderer and the part-length rules read it while it is held
// still (no lock).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AE;
class PART;
namespace XML3 {
class XMLElement;
}

struct ANIMATIONLIGHT {
  int32_t enabled = 1;
  std::array<float, 3> direction{};
  std::array<float, 3> diffuse{};
  std::array<float, 3> specular{};
};

struct ANIMATIONLIGHTING {
  int32_t enabled = 1;
  int32_t perPixel = 0;  // per-pixel lighting ("PerPixelLighting")
  std::array<float, 3> ambient{0.05333332f, 0.09882354f, 0.1819608f};
  std::array<ANIMATIONLIGHT, 3> lights{{
      {1, {-0.5265408f, -0.5735765f, -0.6275069f}, {1.0f, 0.9607844f, 0.8078432f}, {1.0f, 0.9607844f, 0.8078432f}},
      {1, {0.7198464f, 0.3420201f, 0.6040227f}, {0.9647059f, 0.7607844f, 0.4078432f}, {0.0f, 0.0f, 0.0f}},
      {1, {0.4545195f, -0.7660444f, 0.4545195f}, {0.3231373f, 0.3607844f, 0.3937255f}, {0.3231373f, 0.3607844f, 0.3937255f}},
  }};
};

struct ANIMATIONFOG {
  int32_t enabled = 0;
  float start = 4.0f;
  float end = 8.0f;
  std::array<float, 4> color{};  // r, g, b, a
};

// The basic-effect settings of the 3D view; the values mean what the renderer makes of them.
struct ANIMATIONBASICEFFECT {
  int32_t vc = 0;
  int32_t td = 0;
  int32_t bn = 0;
  std::array<std::array<float, 4>, 4> colors{};  // c1..c4, r g b a
  int32_t ds = 0;
  float sp = 0.0f;
  float ma = 0.0f;
};

// The 3D text of the 3D view. `font` is a Windows logical-font record (92 bytes) or empty.
struct ANIMATIONTEXT3D {
  std::wstring text;
  std::vector<uint8_t> font;
  int32_t bs1 = 0;
  float ex = 0.0f;
  int32_t bs2 = 0;
  float br = 0.0f;
};

class ANIMATIONDATA {
 public:
  ANIMATIONDATA();
  ~ANIMATIONDATA();

  uint64_t sz = 48000;  // length in samples (saved as "sz")
  int32_t prj_mode = 0;
  float fov = 4.0f;
  float nearz = 0.001f;
  float farz = 1000.0f;
  ANIMATIONLIGHTING light;
  ANIMATIONFOG fog;
  ANIMATIONBASICEFFECT beff;
  ANIMATIONTEXT3D text3d;
  std::wstring texture;  // picture file of the 3D view's texture; empty = none

  // Project-file element "animation" (defined with the project files). Main thread.
  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(AE* project, const std::shared_ptr<PART>& part, XML3::XMLElement& element);
  // Whether the 3D view settings are stored: the 3D text is not empty (a lone 3D model object
  // will count too once the payload holds animated objects).
  bool Is3D() const;
};
