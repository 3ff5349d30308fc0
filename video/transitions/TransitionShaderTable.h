#pragma once
// TransitionShaderTable: the shader transitions by row - the Direct2D effect class id of each, its
// default easing (a number of the easing list: 1 "Linear", 2 "Smooth-Stop"), its display name, the
// short code shown beside the name, and the key by which a transition made from an effect finds
// its row (compared without regard to case). Rows 23 and 24 share their texts and differ only in
// their class id.
//
// The table is a constant, built by constant initialisation before the program's entry function
// and never changed: any thread may read it.
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct TransitionShaderRow {
  // {29B3F439-9889-4ACF-8B85-4910FA1586xx}, xx = the row number.
  GUID clsid;
  int32_t defaultEasing;
  const wchar_t* name;
  const wchar_t* code;
  const char* key;
};

inline constexpr size_t kTransitionShaderRows = 53;

extern const std::array<TransitionShaderRow, kTransitionShaderRows> TransitionShaderTable;

// The default easing of a transition made from an effect named `name` (for example "trs_cross"):
// 1, then the default easing of every row whose key equals the name after its first four
// characters without regard to case, the last matching row winning. A name of four characters or
// fewer matches no row. Any thread.
int32_t DefaultEasingForTransitionName(std::string_view name);
