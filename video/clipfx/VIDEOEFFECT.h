#pragma once
// VIDEOEFFECT: the base of every effect that processes pictures (built-in image effects, Direct2D
// effects, effects carried out by the external encoder's filters, machine-learning and plug-in
// image effects). It is an EFFX and adds the blend record (how the result is laid over the
// source, with source and target transform effects), the speed and time shift of time-based
// effects, and nineteen virtual operations, appended after the fifty of EFFX, through which the
// video engine asks an effect how it renders (CPU bitmap, Direct2D effect or encoder filter) and
// makes it render. BlendSettings, the blend record, is shared with TRANSITION.
//
// The base answers of the nineteen operations are "not supported" answers (E_NOTIMPL, E_FAIL,
// false, null, empty): a concrete effect overrides what it supports. OpenEditDialog keeps EFFX's
// false: the base has no settings dialog; effects with one override it.
//
// Linking: every virtual operation is defined in this header, so the class has no key function
// and its type information is emitted wherever it is used. Code that only tells effect kinds
// apart (dynamic_cast) may include this header without linking video_clipfx; making a
// VIDEOEFFECT or calling its operations links it. video_clipfx links the effect framework
// (audio_effects), which makes the effects that the element readers need; the two libraries
// depend on each other.
//
// Copies: copy construction is member-wise (EFFX's copy, then the members below); the transform
// lists share their effects, they are not cloned. Clone keeps the kind and the instance GUID.
//
// Threads: as EFFX - construction, copies, members, the parameter lists and the settings on the
// main thread. The rendering operations run on the thread that renders the frame (the video
// thread, the render thread or, for still-image export, the main thread) while the effect is
// held still; the base bodies touch no member.
#include <windows.h>

#include <d2d1_1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/AE.h"
#include "model/EFFX.h"
#include "shell/W.h"
#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

class PART;
// The frame bitmap of the foundation: a CPU pixel array paired with a WIC bitmap.
class WBITMAP;
// The video engine's drawing context of one frame (frame size in pixels, Direct2D device context)
// and its description of the frame being made (part, position in samples); both are defined by
// the video engine and only passed through here.
struct VideoRenderContext;
struct VideoFrameRequest;

// The WIC pixel formats the rendering operations exchange, by value, so that callers need not
// link the WIC GUID library.
inline constexpr GUID kPixelFormat32bppBGRA = {
    0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0F}};
inline constexpr GUID kPixelFormat32bppPBGRA = {
    0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x10}};

// How a video effect's or transition's result is laid over its source ("bie" child of the
// effect's element). The compositor blends when the mode is not -1, an opacity is below 0.99 or
// a transform list is not empty.
//
// Element form: "blend_mode", "blend_so", "blend_eo", "lyopt" and "prim" when they differ from
// their defaults, then the transforms as effect elements "t" under "SourceTransforms" and
// "TargetTransforms" (each list only when it has an effect). The readers make the transforms
// through `effectMaker`: the transition base is header-only so that the project model can make
// transitions without linking the effect framework, which defines AE::CreateEffectFromXml above
// the model; video_clipfx fills it in (VIDEOEFFECT.cpp). While it is empty, and for a null
// project, no transform is made. Main thread.
struct BlendSettings {
  // -1: no blend mode chosen; 0 to 25: the modes of the blend menu (menu command = mode + 1).
  int32_t blendMode = -1;
  int32_t lyopt = 0;  // layer option ("lyopt")
  int32_t prim = 0;   // primitive ("prim", kept when above 0)
  float sourceOpacity = 1.0f;  // opacity of the source picture ("blend_so", "Source" parameter)
  float effectOpacity = 1.0f;  // opacity of the effect's result ("blend_eo", "Target" parameter)
  // Effects run on the source and on the target before blending; shared by copies.
  std::vector<std::shared_ptr<EFFX>> sourceTransforms;
  std::vector<std::shared_ptr<EFFX>> targetTransforms;

  // AE::CreateEffectFromXml of `project` (never null) for `element`.
  using EffectMaker = std::shared_ptr<EFFX> (*)(AE* project, const XML3::XMLElement& element);
  static inline EffectMaker effectMaker = nullptr;

  // Transform lists nested deeper than this (transforms of transforms ...) are not read. Every
  // level is read twice (by the effect framework as it makes the effect, then by this reader), so
  // the work doubles with each level: a file must not be able to make reading endless.
  static constexpr int kMaxTransformDepth = 8;

  // Writes the record into `element` (the "bie" child). A transform list's old "t" children are
  // replaced; empty entries of a list are passed over.
  void SaveXml(XML3::XMLElement& element) const {
    if (blendMode != -1) xml_attributes::WriteInt(element, "blend_mode", blendMode);
    if (std::fabs(sourceOpacity - 1.0f) >= 0.001f) xml_attributes::WriteFloat(element, "blend_so", sourceOpacity);
    if (std::fabs(effectOpacity - 1.0f) >= 0.001f) xml_attributes::WriteFloat(element, "blend_eo", effectOpacity);
    if (lyopt != 0) xml_attributes::WriteInt(element, "lyopt", lyopt);
    if (prim > 0) xml_attributes::WriteInt(element, "prim", prim);
    SaveTransforms(sourceTransforms, element, "SourceTransforms");
    SaveTransforms(targetTransforms, element, "TargetTransforms");
  }

  // Reads the record from `element`: "blend_mode" [-1], "lyopt" [0], "blend_so" [1.0], "blend_eo"
  // [1.0], "prim" [0]; then each transform list is emptied and filled with the effects that
  // `project` makes from the list's children, in order, each having read its child. A child that
  // makes no effect is passed over.
  void LoadXml(AE* project, XML3::XMLElement& element) {
    blendMode = xml_attributes::ReadInt(element, "blend_mode", -1);
    lyopt = xml_attributes::ReadInt(element, "lyopt", 0);
    sourceOpacity = FiniteOr(xml_attributes::ReadFloat(element, "blend_so", 1.0f), 1.0f);
    effectOpacity = FiniteOr(xml_attributes::ReadFloat(element, "blend_eo", 1.0f), 1.0f);
    prim = xml_attributes::ReadInt(element, "prim", 0);
    LoadTransforms(project, element, "SourceTransforms", sourceTransforms);
    LoadTransforms(project, element, "TargetTransforms", targetTransforms);
  }

  // LoadXml once for each application object (W::Windows()) with its current project; with no
  // window, once with the application object's current project (or none). `bie` may be null (no
  // "bie" child): the record then reads as an empty element.
  void LoadXmlForApplications(const std::shared_ptr<XML3::XMLElement>& bie) {
    XML3::XMLElement empty("bie");
    XML3::XMLElement& element = bie ? *bie : empty;
    const std::vector<std::shared_ptr<W>> windows = W::Windows();
    if (windows.empty()) {
      const std::shared_ptr<W> main = W::GetMain(false);
      const std::shared_ptr<AE> project = main ? main->GetCurrentAE() : nullptr;
      LoadXml(project.get(), element);
      return;
    }
    for (const std::shared_ptr<W>& window : windows) {
      const std::shared_ptr<AE> project = window ? window->GetCurrentAE() : nullptr;
      LoadXml(project.get(), element);
    }
  }

 private:
  static float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

  static void SaveTransforms(const std::vector<std::shared_ptr<EFFX>>& transforms, XML3::XMLElement& element,
                             const char* name) {
    std::shared_ptr<XML3::XMLElement> list;
    for (const std::shared_ptr<EFFX>& transform : transforms) {
      if (!transform) continue;
      if (!list) {
        list = element.FindElement(name, true);
        while (list->GetChildrenNum() > 0) list->RemoveElement(list->GetChildren().back().get());
      }
      transform->SaveXml(*list->AddElement("t"));
    }
  }

  static void LoadTransforms(AE* project, XML3::XMLElement& element, const char* name,
                             std::vector<std::shared_ptr<EFFX>>& transforms) {
    static thread_local int depth = 0;
    transforms.clear();
    const std::shared_ptr<XML3::XMLElement> list = element.FindElement(name);
    if (!list || !project || !effectMaker || depth >= kMaxTransformDepth) return;
    ++depth;
    struct Leave {
      ~Leave() { --depth; }
    } leave;
    const std::vector<std::shared_ptr<XML3::XMLElement>> children = list->GetChildren();
    for (const std::shared_ptr<XML3::XMLElement>& child : children) {
      std::shared_ptr<EFFX> effect = effectMaker(project, *child);
      if (!effect) continue;
      effect->LoadXml(*child);
      transforms.push_back(std::move(effect));
    }
  }
};

class VIDEOEFFECT : public EFFX {
 public:
  // The EFFX defaults (family: video effect), then the members below.
  VIDEOEFFECT() : EFFX(Family::VideoEffect) {}
  VIDEOEFFECT(const VIDEOEFFECT& other) = default;
  VIDEOEFFECT& operator=(const VIDEOEFFECT& other) = default;
  ~VIDEOEFFECT() override = default;

  // ---- Changed operations of EFFX -----------------------------------------------------------

  // The effect element: EFFX::SaveXml, then the blend record as child "bie" (always, also when it
  // stays empty), "pspeed" when |speed - 1| >= 0.001, "tshift" when |shift| >= 0.001, and child
  // "rectmap" with one "m" per entry of the rectangle map (EFFX::keyedRects) in key order ("s" the
  // key, "r1" to "r4") when the map is not empty. Kinds call it first.
  void SaveXml(XML3::XMLElement& element) override { SaveVideoXml(element); }
  // EFFX::LoadXml; "pspeed" [1.0], "tshift" [0.0]; the blend record from "bie" for each
  // application object's current project (BlendSettings::LoadXmlForApplications); the rectangle
  // map emptied and read from the children of "rectmap" ("s" [0], "r1" to "r4" [0.0]; a later
  // child with the same key wins). Kinds call it first.
  void LoadXml(XML3::XMLElement& element) override { LoadVideoXml(element); }

  // Numbered text 2437 ("Video Effect") in the current language.
  std::wstring DisplayName([[maybe_unused]] int32_t option) const override { return VideoEffectName(); }
  // Video effects take no part in the audio engine's chains: false for every mode.
  bool IsActiveFor(uint32_t) const noexcept override { return false; }
  // True only for video carriers (type 2).
  bool AcceptsType(int32_t type) const noexcept override { return type == 2; }
  // A copy made by the copy constructor (same kind, same instance GUID).
  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<VIDEOEFFECT>(*this); }
  // Null: false, nothing changes. Another video effect: every EFFX member and every member below
  // is assigned from it (its instance GUID included), true. Any other effect: the EFFX part only,
  // as EFFX::CopySettingsFrom, true. Itself: true, nothing changes.
  bool CopySettingsFrom(const EFFX* other) override { return CopyVideoSettingsFrom(other); }
  // The base part (EFFX::BuildCommonParameterList: the "State" parameter), then, unless
  // `noCommonParameters` is set: "Blend" (old-system and simple-video flags clear), "Source" and
  // "Target" (both flags clear), "Progress Speed" and "Time shift" (IsTimeBased non-zero,
  // simple-video flag clear) and "Mask" (EFFX::AppendMaskParameter; not on an old system).
  // The base part's answer.
  HRESULT BuildCommonParameterList(std::shared_ptr<EFFX> self) override {
    return BuildVideoCommonParameters(std::move(self));
  }

  // ---- The nineteen video operations, in slot order ------------------------------------------

  // 1. Whether the effect renders through a CPU bitmap (RenderCpu). Base: false.
  virtual bool RendersOnCpu() const { return false; }
  // 2. Whether the external encoder's filters carry the effect out (FfmpegFilters). Base: false.
  virtual bool UsesFfmpegFilter() const { return false; }
  // 3. Base: false.
  virtual bool QueryFlagE() const { return false; }
  // 4. The encoder filter descriptions of the effect, in order; `a` and `b` are the caller's
  // values for the effect's own use. Base: none.
  virtual std::vector<std::wstring> FfmpegFilters([[maybe_unused]] int64_t a, [[maybe_unused]] int64_t b) const {
    return {};
  }
  // 5. Renders into `bitmap` in place. Base: E_NOTIMPL, the bitmap unchanged.
  virtual HRESULT RenderCpuInPlace([[maybe_unused]] WBITMAP* bitmap, [[maybe_unused]] VideoRenderContext* context,
                                   [[maybe_unused]] const VideoFrameRequest* request) {
    return E_NOTIMPL;
  }
  // 6. Renders `source` (32bpp premultiplied BGRA) of `part` into a new bitmap given out in
  // `*result` with one reference; `flags` is the engine's. Base: E_NOTIMPL, `*result` untouched.
  virtual HRESULT RenderCpu([[maybe_unused]] const std::shared_ptr<PART>& part, [[maybe_unused]] IWICBitmap* source,
                            [[maybe_unused]] IWICBitmap** result, [[maybe_unused]] int32_t flags) {
    return E_NOTIMPL;
  }
  // 7. Runs RenderCpu over `frame` and takes its result back into the frame. E_POINTER for a null
  // frame. The bridge needs the frame bitmap's WIC side, which the program does not have yet: it
  // answers E_NOTIMPL and leaves the frame unchanged.
  virtual HRESULT RenderCpuBridge([[maybe_unused]] const std::shared_ptr<PART>& part, WBITMAP* frame,
                                  [[maybe_unused]] int32_t flags) {
    return frame ? E_NOTIMPL : E_POINTER;
  }
  // 8. The class id of the built-in Direct2D effect the effect renders with. Base: the null GUID.
  virtual GUID D2DEffectClsid() const { return GUID{}; }
  // 9. Sets up `effect` (made from D2DEffectClsid on the context's device) to render `source`.
  // Base: E_NOTIMPL.
  virtual HRESULT RenderD2D([[maybe_unused]] VideoRenderContext* context, [[maybe_unused]] ID2D1Effect* effect,
                            [[maybe_unused]] IWICBitmapSource* source,
                            [[maybe_unused]] const VideoFrameRequest* request) {
    return E_NOTIMPL;
  }
  // 10. The colour context the effect renders in (HDR effects), with its own reference.
  // Base: null.
  virtual Microsoft::WRL::ComPtr<ID2D1ColorContext> ColorContext() const { return nullptr; }
  // 11. Whether the effect combines two pictures. Base: false.
  virtual bool NeedsSecondInput() const { return false; }
  // 12. Non-zero for effects whose picture changes with time; they get the "Progress Speed" and
  // "Time shift" common parameters. Base: 0.
  virtual uintptr_t IsTimeBased() const { return 0; }
  // 13. Renders with a progress value carried in `value` (let go at the end of the call).
  // Base: E_NOTIMPL.
  virtual HRESULT RenderWithProgress([[maybe_unused]] VideoRenderContext* context, [[maybe_unused]] std::any value,
                                     [[maybe_unused]] const VideoFrameRequest* request) {
    return E_NOTIMPL;
  }
  // 14. The WIC pixel format of the effect's output. Base: kPixelFormat32bppBGRA.
  virtual GUID OutputPixelFormat() const { return kPixelFormat32bppBGRA; }
  // 15. The number of pictures the effect takes. Base: 1 (two-picture effects answer 2).
  virtual int32_t InputCount() const { return 1; }
  // 16. Hands the effect its second picture; `a` and `b` are the engine's. Base: E_NOTIMPL.
  virtual HRESULT SetSecondInput([[maybe_unused]] ID2D1Image* picture, [[maybe_unused]] int64_t a,
                                 [[maybe_unused]] int64_t b) {
    return E_NOTIMPL;
  }
  // 17. Base: null.
  virtual void* EmptyVideoQuery() const { return nullptr; }
  // 18. Changes the output size *width x *height (pixels) for effects that grow or shrink the
  // picture; S_OK when it changed them, S_FALSE when the size stays. Base: E_FAIL, unchanged.
  virtual HRESULT AdjustOutputSize([[maybe_unused]] float* width, [[maybe_unused]] float* height) { return E_FAIL; }
  // 19. Whether the effect leaves the picture unchanged with its current settings. Base: false.
  virtual bool IsNeutral() const { return false; }

  // ---- Members, in order -------------------------------------------------------------------

  BlendSettings blend;
  float progressSpeed = 1.0f;  // speed factor of time-based effects ("pspeed"; 0 to 100)
  float timeShift = 0.0f;      // time offset of time-based effects ("tshift"; -10 to 10)
  uint64_t word = 0;
  std::any values[2];

 private:
  static std::wstring VideoEffectName();
  bool CopyVideoSettingsFrom(const EFFX* other);
  void SaveVideoXml(XML3::XMLElement& element);
  void LoadVideoXml(XML3::XMLElement& element);
  HRESULT BuildVideoCommonParameters(std::shared_ptr<EFFX> self);
};
