#include "vision/ResourceData.h"

#include <cstring>
#include <new>

HRESULT LoadResourceData(HMODULE module, const wchar_t* name, const wchar_t* type,
                         std::vector<unsigned char>& out) noexcept {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return E_NOINTERFACE;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return E_FAIL;
  const void* bytes = LockResource(loaded);
  if (!bytes) return E_FAIL;
  const DWORD size = SizeofResource(module, found);
  try {
    std::vector<unsigned char> data(size);
    if (size) std::memcpy(data.data(), bytes, size);
    out = std::move(data);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
