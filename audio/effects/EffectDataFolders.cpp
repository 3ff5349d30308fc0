// The effect data folders and the unpacking of the data archive. Design notes:
// - The archive is read in-process by the program's zip reader instead of by an external
//   extractor, so that every entry name can be checked before anything is written: the data root
//   is the only place an entry may land.
// - "crc.txt" is the record of a finished unpack. It is written only after every entry that may
//   be written was written, so an unpack that broke off (or an archive that could not be read) is
//   tried again on the next start instead of being taken as done.
#include "effects/EffectDataFolders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "files/Files.h"
#include "files/Zip.h"
#include "localization/LocalizedStrings.h"
#include "shell/ProgramState.h"
#include "text/Utf8Text.h"
#include "ui/ProgressTask.h"

namespace {

const wchar_t kArchiveName[] = L"\\generators.7z";
const wchar_t kStampName[] = L"\\crc.txt";

std::wstring ProgramFolderPath() {
  const EffectDataFolderEnvironment& env = DataFolderEnvironment();
  return env.programFolder.empty() ? ProgramFolder() : env.programFolder;
}

bool UnpackingEnabled() {
  const EffectDataFolderEnvironment& env = DataFolderEnvironment();
  return !env.programFolderNotWritable && !env.storeEdition && !env.updateManaged && !env.dataShippedUnpacked;
}

// The last-write time of the archive; false when it cannot be opened.
bool ArchiveWriteTime(FILETIME& time) {
  const std::wstring path = ProgramFolderPath() + kArchiveName;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return ok != FALSE;
}

// The numbered text, or the English text when the text table has no wording for it.
std::wstring TextOr(int id, const wchar_t* english) {
  const wchar_t* text = GetLocalizedString(id);
  return (text && *text) ? std::wstring(text) : std::wstring(english);
}

// The path below `root` that the entry `name` ("/" between folders) is written to; empty when the
// name would leave the root (".." or "." parts, an absolute name, a drive, a colon anywhere, an
// empty part inside the name) or names no file.
std::wstring EntryTarget(const std::wstring& root, const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty() || wide.front() == L'/' || wide.front() == L'\\') return {};
  if (wide.find(L':') != std::wstring::npos) return {};
  std::wstring path = root;
  size_t start = 0;
  while (start <= wide.size()) {
    size_t end = wide.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = wide.size();
    const std::wstring part = wide.substr(start, end - start);
    if (part.empty()) {
      if (end == wide.size()) break;  // the trailing "/" of a folder entry
      return {};
    }
    if (part == L"." || part == L"..") return {};
    path += L'\\';
    path += part;
    start = end + 1;
  }
  return path == root ? std::wstring() : path;
}

// Unpacks every entry of the archive into the data root. True when the archive could be read and
// every entry that may be written was written (hostile names are skipped, not failures).
bool UnpackArchive() {
  const std::wstring root = EffectDataRoot();
  const std::wstring archive = ProgramFolderPath() + kArchiveName;
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8FromWide(archive).c_str(), 0);
  if (!zip) return false;
  std::vector<ZipEntryInfo> entries;
  ZipListEntries(zip, entries);
  bool ok = true;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(root), error);
  for (const ZipEntryInfo& entry : entries) {
    const std::wstring target = EntryTarget(root, entry.name);
    if (target.empty()) continue;
    if (entry.directory) {
      std::filesystem::create_directories(std::filesystem::path(target), error);
      if (error) ok = false;
      continue;
    }
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    if (error || FAILED(ZipExtractEntryToFile(zip, entry.name.c_str(), target.c_str()))) ok = false;
  }
  ZipClose(zip);
  return ok;
}

void WriteUnpackStamp() {
  FILETIME time{};
  if (!ArchiveWriteTime(time)) return;
  std::vector<unsigned char> bytes(sizeof(time));
  std::memcpy(bytes.data(), &time, sizeof(time));
  WriteBufferToFile((EffectDataRoot() + kStampName).c_str(), bytes, true);
}

void Unpack() {
  const EffectDataFolderEnvironment& env = DataFolderEnvironment();
  ProgressTask waiting;
  if (env.showWaitingDialog) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"ICON_1");
    waiting.Start(nullptr, icon, GetLocalizedString(2630), GetLocalizedString(112), GetLocalizedString(2631), false,
                  true, false);
  }
  const bool unpacked = UnpackArchive();
  waiting.Close();
  if (unpacked) WriteUnpackStamp();
}

std::wstring KnownDocumentsFolder() {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) result = path;
  CoTaskMemFree(path);
  return result;
}

void SetUpGeneratedShaderFolder() {
  try {
    const EffectDataFolderEnvironment& env = DataFolderEnvironment();
    std::wstring base = env.documentsFolder ? env.documentsFolder() : KnownDocumentsFolder();
    if (base.empty()) base = ProgramFolderPath();
    const std::wstring shaders = base + TextOr(2632, L"\\Orbelle Shaders");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(shaders), error);
    if (error) return;
    const std::wstring generated = shaders + TextOr(2633, L"\\Generators");
    std::filesystem::create_directories(std::filesystem::path(generated), error);
    if (error) return;
    EffectDataFolders().generatedShaders = generated;
  } catch (...) {
    // The folder is a convenience for generated shaders; without it the path stays as it was.
  }
}

}  // namespace

EffectDataFolderEnvironment& DataFolderEnvironment() {
  static EffectDataFolderEnvironment environment;
  return environment;
}

EffectDataFolderPaths& EffectDataFolders() {
  static EffectDataFolderPaths paths;
  return paths;
}

std::wstring EffectDataRoot() { return ProgramFolderPath() + L"\\generators"; }

bool NeedsGeneratorsUnpack() {
  if (!UnpackingEnabled()) return false;
  std::vector<unsigned char> stamp;
  if (!ReadFileToBuffer((EffectDataRoot() + kStampName).c_str(), stamp)) return true;
  if (stamp.size() != sizeof(FILETIME)) return true;
  FILETIME time{};
  if (!ArchiveWriteTime(time)) return true;
  return std::memcmp(stamp.data(), &time, sizeof(time)) != 0;
}

void SetUpEffectDataFolders() {
  if (NeedsGeneratorsUnpack()) Unpack();

  const std::wstring data = EffectDataRoot() + L"\\data";
  EffectDataFolderPaths& paths = EffectDataFolders();
  paths.generators = data + L"\\generators";
  paths.lut = data + L"\\lut";
  paths.sound = data + L"\\sound";
  paths.midiTexture = data + L"\\miditexture";
  paths.effects = data + L"\\effects";
  paths.loops = data + L"\\loops";
  paths.faust = data + L"\\faust";
  paths.styles = data + L"\\styles";
  paths.animations = data + L"\\lotties";
  paths.fixtures = data + L"\\fixtures";
  paths.spatial = data + L"\\sofa";
  paths.pictures = data + L"\\svg";
  paths.three = data + L"\\three";
  paths.visualiser = data + L"\\milks";
  paths.text = data + L"\\text";

  SetUpGeneratedShaderFolder();
}
