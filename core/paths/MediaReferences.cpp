// Media file references: the sub-folder switch, the missing-media list and the search for a media
// file that is no longer where the project document says.
#include "paths/MediaReferences.h"

#include "paths/MediaKinds.h"
#include "paths/Paths.h"

bool UseMediaSubfolders = true;

const std::vector<std::wstring>& MediaSubfolderNames() {
  static const std::vector<std::wstring> names = {L"video", L"image", L"audio", L"peak",
                                                  L"proxy", L"other", L"3d"};
  return names;
}

std::vector<MissingMedia>& MissingMediaList() {
  static std::vector<MissingMedia> list;
  return list;
}

void AddMissingMedia(MissingMedia record) { MissingMediaList().push_back(std::move(record)); }

namespace {

// The media sub-folder (with its trailing backslash) of a file name's kind.
const wchar_t* SubfolderForKind(int kind) {
  switch (kind) {
    case 0:
      return L"audio\\";
    case 2:
      return L"video\\";
    case 8:
      return L"image\\";
    case 25:
      return L"3d\\";
    default:
      return L"other\\";
  }
}

}  // namespace

void ResolveMediaPath(std::wstring& path, const std::wstring& projectFolder) {
  if (FileExists(path.c_str())) {
    return;
  }
  // Windows takes "/" as a separator too: a name cut at "\" only could still climb out.
  const size_t separator = path.find_last_of(L"\\/");
  const std::wstring fileName = separator == std::wstring::npos ? path : path.substr(separator + 1);
  if (fileName.empty() || fileName == L"." || fileName == L"..") {
    return;
  }
  std::wstring candidate = projectFolder;
  if (candidate.empty() || candidate.back() != L'\\') {
    candidate += L'\\';
  }
  if (UseMediaSubfolders) {
    candidate += SubfolderForKind(GetMediaKindFromExtension(fileName.c_str()));
  }
  candidate += fileName;
  if (FileExists(candidate.c_str())) {
    path = std::move(candidate);
  }
}
