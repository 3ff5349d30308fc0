// The extension table. Audio, video, still images, pdf and swf are compared first (the common
// imports), then the camera-RAW test, then the rest; the extensions are all different, so the
// order only matters for speed.
//
// The camera-RAW test is asked about the extension taken here (with a "." put in front), not
// about the argument itself: asked about a bare extension such as "cr2", which has no ".", it
// would say no, and bare RAW extensions would give 999 while every other bare extension of the
// table is recognised. Like the other bare extensions they count in lower case only.
#include "paths/MediaKinds.h"

#include "dispatch/ShellDialogs.h"
#include "paths/Paths.h"

#include <algorithm>
#include <cwctype>
#include <initializer_list>
#include <string>

namespace {

struct KindRow {
  int kind;
  std::initializer_list<const wchar_t*> extensions;
};

const KindRow kCommonRows[] = {
    {0, {L"wav", L"mp3", L"flac", L"ogg", L"m4a", L"aiff", L"aac", L"aif", L"pcm", L"raw", L"obr",
         L"ecdc"}},
    {2, {L"mts", L"mp4", L"mkv", L"avi", L"mov", L"asf", L"m4v", L"vob", L"3gp", L"webm", L"ts"}},
    {8, {L"jpg", L"png", L"tiff", L"bmp", L"gif", L"jxr", L"wdp", L"dng", L"jpeg", L"tga", L"hdr",
         L"exr"}},
    {34, {L"pdf"}},
    {38, {L"swf"}},
};

const KindRow kOtherRows[] = {
    {29, {L"psd"}},
    {30, {L"qxf"}},
    {31, {L"mod"}},
    {32, {L"vst3"}},
    {36, {L"sofa"}},
    {40, {L"hlsl"}},
    {41, {L"cso"}},
    {1, {L"mid", L"midi"}},
    {4, {L"srt", L"txt"}},
    {7, {L"xml", L"musicxml"}},
    {14, {L"milk"}},
    {16, {L"sty", L"prs", L"yjz"}},
    {17, {L"sf2", L"sfz", L"sf3"}},
    {18, {L"json"}},
    {20, {L"dsp"}},
    {23, {L"html", L"htm"}},
    {25, {L"obj", L"stl", L"7z3", L"cmo", L"fbx", L"glb", L"gltf"}},
    {27, {L"cube"}},
    {28, {L"svg"}},
    {21, {L"gmn"}},
};

template <size_t N>
int FindKind(const KindRow (&rows)[N], const std::wstring& extension) {
  for (const auto& row : rows) {
    for (const wchar_t* candidate : row.extensions) {
      if (extension == candidate) {
        return row.kind;
      }
    }
  }
  return 999;
}

}  // namespace

int GetMediaKindFromExtension(const wchar_t* path) {
  if (!path) {
    return 999;
  }
  std::wstring extension = GetFileExtension(path);
  if (extension.empty()) {
    extension = path;
  }
  if (const int kind = FindKind(kCommonRows, extension); kind != 999) {
    return kind;
  }
  const bool lowerCase = std::all_of(extension.begin(), extension.end(),
                                     [](wchar_t c) { return static_cast<wchar_t>(towlower(c)) == c; });
  if (lowerCase && IsRawCameraImage((L"." + extension).c_str())) {
    return 8;
  }
  return FindKind(kOtherRows, extension);
}
