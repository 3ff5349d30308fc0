// Path components, file queries and the small computations. The path helpers work on a copy of the
// whole path (no fixed-size buffer), so paths of any length give whole results.
#include "paths/Paths.h"

#include <shlwapi.h>

#include <cwctype>

namespace {

std::wstring Lowered(const wchar_t* path) {
  std::wstring text(path ? path : L"");
  for (auto& c : text) {
    c = static_cast<wchar_t>(towlower(c));
  }
  return text;
}

std::wstring BeforeLastDot(std::wstring text) {
  const auto dot = text.rfind(L'.');
  if (dot != std::wstring::npos) {
    text.resize(dot);
  }
  return text;
}

}  // namespace

std::wstring GetFileExtension(const wchar_t* path) {
  const std::wstring text = Lowered(path);
  const auto dot = text.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : text.substr(dot + 1);
}

std::wstring RemoveExtension(const wchar_t* path) {
  return BeforeLastDot(path ? path : L"");
}

std::wstring RemoveExtensionLower(const wchar_t* path) { return BeforeLastDot(Lowered(path)); }

std::wstring GetFileNamePart(const wchar_t* path) {
  const std::wstring text(path ? path : L"");
  const auto slash = text.rfind(L'\\');
  return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

std::wstring GetDirectoryPart(const wchar_t* path) {
  std::wstring text(path ? path : L"");
  if (text.empty()) {
    return text;
  }
  PathRemoveFileSpecW(text.data());
  text.resize(wcslen(text.c_str()));
  if (!text.empty() && text.back() == L'\\') {
    text.pop_back();
  }
  return text;
}

bool FileExists(const wchar_t* path) {
  return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

int64_t GetFileSizeByName(const wchar_t* path) {
  if (!path) {
    return -1;
  }
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return -1;
  }
  LARGE_INTEGER size{};
  const BOOL sized = GetFileSizeEx(file, &size);
  CloseHandle(file);
  return sized ? size.QuadPart : -1;
}

uint64_t SamplesToHns(uint64_t samples, uint32_t rate) {
  return rate == 0 ? 0 : samples * 10'000'000ull / rate;
}

uint64_t HnsToSamples(uint64_t time, uint32_t rate) { return time * rate / 10'000'000ull; }

D2D_COLOR_F PickContrastingTextColor(const D2D_COLOR_F& background, float alpha) {
  const double luminance = (0.299 * background.r * 255.0 + 0.587 * background.g * 255.0 +
                            0.114 * background.b * 255.0) /
                           255.0;
  const float level = luminance > 0.5 ? 0.0f : 1.0f;
  return D2D_COLOR_F{level, level, level, alpha};
}

double PickForScreenSize(double smallScreen, double largeScreen) {
  static const int width = GetSystemMetrics(SM_CXSCREEN);
  static const int height = GetSystemMetrics(SM_CYSCREEN);
  return (width < 1920 || height < 1080) ? smallScreen : largeScreen;
}
