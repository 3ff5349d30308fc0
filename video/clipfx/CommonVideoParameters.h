#pragma once
// The building blocks of the common parameters that video effects and transitions both add after
// the base part of EFFX: the blend-mode choice, the two opacities and the texts. VIDEOEFFECT and
// TRANSITION put them together with the rest (EFFX's state flags, colours and "Mask" parameter) in
// their BuildCommonParameterList.
//
// Header-only on purpose: TRANSITION's builder is inline (the project model makes transitions
// without linking the video libraries), so everything it calls must come from libraries the model
// already links (localization and the model itself).
//
// The callbacks capture nothing and are stored as plain function pointers (the lambdas decayed
// with unary +), so that they share one std::function handler per signature. Each finds its
// record again through the effect passed at each call: a `Find` function answers the effect's
// blend record, or null when the effect is not of the kind the parameter was made for (the getter
// then answers E_FAIL with an empty value, the setter E_FAIL). Values travel as the kind table of
// EFFXAUTOMATION says: floats for numbers, a Choice for choices. A setter given a value of another
// type than its kind's throws std::bad_any_cast, except where an answer code is named.
//
// Threads: main thread (the parameter lists are built and used there).
#include <windows.h>

#include <any>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "clipfx/VIDEOEFFECT.h"
#include "localization/LocalizedStrings.h"
#include "model/EFFX.h"

namespace common_video_parameters {

using Choice = EFFXAUTOMATION::Choice;

// The numbered text `id` in the current language; `english` when the text table has no wording
// for it (id 0: the text has no number yet).
inline std::wstring Text(int id, const wchar_t* english) {
  const wchar_t* text = id > 0 ? GetLocalizedString(id) : L"";
  return *text ? std::wstring(text) : std::wstring(english);
}

// The names of the blend modes, from the menu resource "MENU_BLEND" in the current language: the
// texts of the items with command ids 0, 1, 2, ... up to 26, ending at the first id without text.
// Empty when the resource cannot be loaded.
inline std::vector<std::wstring> BlendModeNames() {
  std::vector<std::wstring> names;
  const HMENU menu = LoadLocalizedMenu(nullptr, L"MENU_BLEND");
  if (!menu) {
    return names;
  }
  for (UINT id = 0; id < 27; ++id) {
    wchar_t text[256] = {};
    if (GetMenuStringW(menu, id, text, 256, MF_BYCOMMAND) <= 0 || text[0] == L'\0') {
      break;
    }
    names.emplace_back(text);
  }
  DestroyMenu(menu);
  return names;
}

// A parameter of `type` with the common id `id` and the display name `name`; every other member
// keeps its default.
inline EFFXAUTOMATION MakeParameter(int32_t type, int32_t id, std::wstring name) {
  EFFXAUTOMATION parameter;
  parameter.type = type;
  parameter.commonCode = id;
  parameter.name = std::move(name);
  return parameter;
}

// "Blend" (choice, id 1): the blend menu's names, index = blend mode + 1; setting stores
// index - 1 as the blend mode.
template <BlendSettings* (*Find)(EFFX*)>
EFFXAUTOMATION BlendParameter() {
  EFFXAUTOMATION parameter = MakeParameter(2, 1, Text(1825, L"Blend"));
  parameter.description = Text(0, L"Mix original with effect");
  parameter.colorKind = 3;
  parameter.color = EFFX::kCommonColorA;
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    const BlendSettings* blend = Find(effect);
    if (!blend) {
      return E_FAIL;
    }
    out = Choice(BlendModeNames(), blend->blendMode + 1);
    return S_OK;
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    const int32_t index = std::get<1>(std::any_cast<const Choice&>(value));
    BlendSettings* blend = Find(effect);
    if (!blend) {
      return E_FAIL;
    }
    blend->blendMode = index - 1;
    return S_OK;
  };
  return parameter;
}

// "Source" (id 2) or "Target" (id 3): a number from 0 to 1 (default 1) held in `Member` of the
// blend record. Setting takes a float; an empty value answers E_POINTER, another type
// E_INVALIDARG.
template <BlendSettings* (*Find)(EFFX*), float BlendSettings::*Member>
EFFXAUTOMATION OpacityParameter(int32_t id, std::wstring name, std::wstring description) {
  EFFXAUTOMATION parameter = MakeParameter(1, id, std::move(name));
  parameter.minimum = 0.0;
  parameter.maximum = 1.0;
  parameter.defaultValue = 1.0;
  parameter.description = std::move(description);
  parameter.colorKind = 3;
  parameter.color = EFFX::kCommonColorA;
  parameter.get = +[](EFFXAUTOMATION*, EFFX* effect, std::any& out) -> int32_t {
    const BlendSettings* blend = Find(effect);
    if (!blend) {
      return E_FAIL;
    }
    out = blend->*Member;
    return S_OK;
  };
  parameter.set = +[](EFFXAUTOMATION*, EFFX* effect, std::any value) -> int32_t {
    if (!value.has_value()) {
      return E_POINTER;
    }
    const float* number = std::any_cast<float>(&value);
    if (!number) {
      return E_INVALIDARG;
    }
    BlendSettings* blend = Find(effect);
    if (!blend) {
      return E_FAIL;
    }
    blend->*Member = *number;
    return S_OK;
  };
  return parameter;
}

template <BlendSettings* (*Find)(EFFX*)>
void AppendOpacities(std::vector<EFFXAUTOMATION>& list) {
  list.push_back(OpacityParameter<Find, &BlendSettings::sourceOpacity>(2, Text(2825, L"Source"),
                                                                       Text(0, L"Source image opacity")));
  list.push_back(OpacityParameter<Find, &BlendSettings::effectOpacity>(3, Text(2826, L"Target"),
                                                                       Text(0, L"Effect opacity")));
}

}  // namespace common_video_parameters
