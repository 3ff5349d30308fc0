#include "paths/MediaKinds.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

namespace {

struct KindRow {
  int kind;
  std::vector<std::wstring> extensions;
};

const KindRow kTable[] = {
    {0, {L"wav", L"mp3", L"flac", L"ogg", L"m4a", L"aiff", L"aac", L"aif", L"pcm", L"raw", L"obr",
         L"ecdc"}},
    {1, {L"mid", L"midi"}},
    {2, {L"mts", L"mp4", L"mkv", L"avi", L"mov", L"asf", L"m4v", L"vob", L"3gp", L"webm", L"ts"}},
    {4, {L"srt", L"txt"}},
    {7, {L"xml", L"musicxml"}},
    {8, {L"jpg", L"png", L"tiff", L"bmp", L"gif", L"jxr", L"wdp", L"dng", L"jpeg", L"tga", L"hdr",
         L"exr", L"nef", L"nrw", L"crw", L"cr2", L"cr3"}},
    {14, {L"milk"}},
    {16, {L"sty", L"prs", L"yjz"}},
    {17, {L"sf2", L"sfz", L"sf3"}},
    {18, {L"json"}},
    {20, {L"dsp"}},
    {21, {L"gmn"}},
    {23, {L"html", L"htm"}},
    {25, {L"obj", L"stl", L"7z3", L"cmo", L"fbx", L"glb", L"gltf"}},
    {27, {L"cube"}},
    {28, {L"svg"}},
    {29, {L"psd"}},
    {30, {L"qxf"}},
    {31, {L"mod"}},
    {32, {L"vst3"}},
    {34, {L"pdf"}},
    {36, {L"sofa"}},
    {38, {L"swf"}},
    {40, {L"hlsl"}},
    {41, {L"cso"}},
};

std::wstring Upper(std::wstring text) {
  for (auto& c : text) {
    c = static_cast<wchar_t>(towupper(c));
  }
  return text;
}

std::wstring Mixed(std::wstring text) {
  for (size_t i = 0; i < text.size(); i += 2) {
    text[i] = static_cast<wchar_t>(towupper(text[i]));
  }
  return text;
}

TEST(GetMediaKindFromExtension, EveryExtensionOfTheTableInAnyCase) {
  for (const auto& row : kTable) {
    for (const auto& extension : row.extensions) {
      for (const auto& written : {extension, Upper(extension), Mixed(extension)}) {
        const std::wstring path = L"C:\\Media\\file." + written;
        SCOPED_TRACE(std::filesystem::path(path).string());
        EXPECT_EQ(GetMediaKindFromExtension(path.c_str()), row.kind);
      }
      SCOPED_TRACE(std::filesystem::path(extension).string());
      EXPECT_EQ(GetMediaKindFromExtension(extension.c_str()), row.kind);  // bare extension
    }
  }
}

TEST(GetMediaKindFromExtension, EdgeCases) {
  struct Case {
    const wchar_t* path;
    int kind;
  };
  const Case cases[] = {
      {L"C:\\Media\\Clip.MP4", 2},
      {L".mp4", 2},
      {L"mp4", 2},
      {L"MP4", 999},
      {L"NEF", 999},
      {L"cr2", 8},
      {L"photo.CR2", 8},
      {L"photo.jpe", 999},
      {L"song.musicxml", 7},
      {L"settings.xml", 7},
      {L"C:\\Media\\readme", 999},
      {L"C:\\Media.mp4\\readme", 999},
      {L"C:\\Media\\clip.", 999},
      {L"", 999},
      {L"archive.zip", 999},
      {nullptr, 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path ? std::filesystem::path(c.path).string() : std::string("(null)"));
    EXPECT_EQ(GetMediaKindFromExtension(c.path), c.kind);
  }
}

}  // namespace
