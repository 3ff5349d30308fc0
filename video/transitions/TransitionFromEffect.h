#pragma once
// TransitionFromEffect: a transition that wraps an ordinary effect and drives it with the
// transition's progress value; its identifier (for example "trs_cross") names the shader row
// whose default easing it takes. VE_CROSS<N>: the custom shader cross transitions of rows 0, 23
// and 24 of TransitionShaderTable, video effects whose identity and names come from their row.
//
// Easing: a transition stores the easing number the user chose (0 "Automatic"); Option answers
// that number, or the default easing of the transition's row when it is 0.
//
// The renderer that calls the callbacks with frames comes with the transition rendering; here the
// callbacks are only kept and copied.
//
// Threads: main thread for construction, copies and member changes; Option and the VE_CROSS
// texts on any thread that holds the effect.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "clipfx/VIDEOEFFECT.h"
#include "transitions/TRANSITION.h"
#include "transitions/TransitionShaderTable.h"

struct ID2D1DeviceContext;
struct ID2D1Effect;
struct ID2D1Image;

class TransitionFromEffect : public TRANSITION {
 public:
  // Called per frame with the progress (0 to 1), the device context, the Direct2D effect, the
  // frame's images, the transition itself and the source effect object. Either may be empty.
  using ProgressCallback = HRESULT (*)(double progress, ID2D1DeviceContext* context, ID2D1Effect* effect,
                                       ID2D1Image* const* images, size_t imageCount, TRANSITION* transition,
                                       EFFX* source);
  // The render callback takes the same arguments.
  using RenderCallback = ProgressCallback;

  // Wraps `owner` (may be empty) under the identifier `name`; the default easing follows from the
  // name (DefaultEasingForTransitionName). The flag starts at 1, the chosen easing at 0.
  TransitionFromEffect(std::shared_ptr<EFFX> owner, std::string name, RenderCallback render,
                       ProgressCallback progress, void* data, int32_t value);
  TransitionFromEffect(const TransitionFromEffect& other) = default;
  TransitionFromEffect& operator=(const TransitionFromEffect& other) = default;
  ~TransitionFromEffect() override;

  // A copy that shares the wrapped effect.
  std::shared_ptr<EFFX> Clone() const override;

  // The chosen easing when not 0, else the default easing.
  int32_t Option() const { return easing != 0 ? easing : defaultEasing; }

  std::shared_ptr<EFFX> effect;
  std::string name;
  RenderCallback render = nullptr;
  ProgressCallback progress = nullptr;
  void* data = nullptr;
  int32_t value = 0;
  int32_t flag = 1;
  // The easing number the user chose; 0 lets the default apply.
  int32_t easing = 0;
  // From the shader row that the name finds; 1 when none does.
  int32_t defaultEasing = 1;
};

// The custom shader cross transition of row `Row` of TransitionShaderTable (0, 23 or 24). Its
// display name and second text are the row's name and code unless its custom code text starts
// with "*" (a code that names itself: then the effect base's answers stand); it saves "n" as "c_"
// followed by the row's key.
template <size_t Row>
class VE_CROSS : public VIDEOEFFECT {
  static_assert(Row == 0 || Row == 23 || Row == 24, "VE_CROSS exists for rows 0, 23 and 24");

 public:
  VE_CROSS() = default;
  VE_CROSS(const VE_CROSS& other) = default;
  VE_CROSS& operator=(const VE_CROSS& other) = default;
  ~VE_CROSS() override;

  // The Direct2D effect class id: the row's.
  static const GUID& EffectClassId() { return TransitionShaderTable[Row].clsid; }

  std::wstring DisplayName(int32_t option) const override;
  std::wstring SecondText(int32_t option) const override;
  std::shared_ptr<EFFX> Clone() const override;
  // The effect base's members, then "n".
  void SaveXml(XML3::XMLElement& element) override;

  // The shader's custom code.
  std::wstring code;

 private:
  bool NamesItself() const { return !code.empty() && code.front() == L'*'; }
};

extern template class VE_CROSS<0>;
extern template class VE_CROSS<23>;
extern template class VE_CROSS<24>;
