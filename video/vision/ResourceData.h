#pragma once
// Raw data resources of a module.
//
// Threads: any thread.
#include <windows.h>

#include <vector>

// Copies the bytes of the resource `name` of type `type` in `module` (null: the program's own
// module), found with the system's default language choice, into `out`, resized to the resource's
// size. Returns S_OK; E_NOINTERFACE when the resource does not exist; E_FAIL when it cannot be
// loaded or locked. On failure `out` is left as it was.
HRESULT LoadResourceData(HMODULE module, const wchar_t* name, const wchar_t* type,
                         std::vector<unsigned char>& out) noexcept;
