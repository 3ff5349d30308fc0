// ziptool: a command-line front end of the zip layer, used by the interoperability test with
// standard zip tools.
//
//   ziptool create  ARCHIVE LISTFILE   write a new archive
//   ziptool append  ARCHIVE LISTFILE   add entries to an existing archive
//   ziptool list    ARCHIVE            one line per entry: size TAB crc TAB folder-flag TAB name
//   ziptool extract ARCHIVE FOLDER     every entry into FOLDER, one status line per entry
//
// LISTFILE is UTF-8, one entry per line: the entry name, a TAB, and the file whose bytes it gets
// (nothing after the TAB for an empty entry). Output is UTF-8.
//
// extract derives file paths from entry names, which come from whoever made the archive: a name
// that could reach outside FOLDER (absolute, "..", drive letters or streams (":"), device names,
// components Windows would trim into something else) is refused, and the final path is checked
// to lie inside FOLDER as well. Exit codes: 0 success; 2 some entries were refused (the others
// were extracted); 1 anything failed.
#include "files/Files.h"
#include "files/Zip.h"
#include "text/Utf8Text.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool ReadList(const wchar_t* listFile, std::vector<std::pair<std::string, std::wstring>>& out) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(listFile, bytes)) return false;
  const std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    out.emplace_back(line.substr(0, tab), WideFromUtf8(line.substr(tab + 1)));
  }
  return true;
}

int AddEntries(const wchar_t* archive, const wchar_t* listFile, int mode) {
  std::vector<std::pair<std::string, std::wstring>> list;
  if (!ReadList(listFile, list)) {
    Print("cannot read the list file\n");
    return 1;
  }
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8FromWide(archive).c_str(), mode);
  if (!zip) {
    Print("cannot open the archive\n");
    return 1;
  }
  int result = 0;
  for (const auto& [name, source] : list) {
    std::vector<unsigned char> bytes;
    if (!source.empty() && !ReadFileToBuffer(source.c_str(), bytes)) {
      Print("cannot read\t" + Utf8FromWide(source) + "\n");
      result = 1;
      continue;
    }
    if (FAILED(ZipAddEntry(zip, name.c_str(), bytes.data(), bytes.size()))) {
      Print("cannot add\t" + name + "\n");
      result = 1;
    }
  }
  if (FAILED(ZipClose(zip))) {
    Print("cannot finish the archive\n");
    result = 1;
  }
  return result;
}

int List(const wchar_t* archive) {
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8FromWide(archive).c_str(), 0);
  if (!zip) {
    Print("cannot open the archive\n");
    return 1;
  }
  std::vector<ZipEntryInfo> entries;
  ZipListEntries(zip, entries);
  for (const auto& e : entries) {
    char head[64];
    std::snprintf(head, sizeof head, "%llu\t%08x\t%d\t", static_cast<unsigned long long>(e.size),
                  e.crc, e.directory);
    Print(head + e.name + "\n");
  }
  ZipClose(zip);
  return 0;
}

bool IsDeviceName(std::wstring component) {
  // The device is recognised by the part before the first dot, trailing spaces ignored.
  component = component.substr(0, component.find(L'.'));
  while (!component.empty() && component.back() == L' ') component.pop_back();
  for (auto& c : component) c = static_cast<wchar_t>(std::towupper(c));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* d : kDevices)
    if (component == d) return true;
  if (component.size() == 4 && (component.compare(0, 3, L"COM") == 0 || component.compare(0, 3, L"LPT") == 0))
    return (component[3] >= L'0' && component[3] <= L'9') || component[3] == L'\u00B9' ||
           component[3] == L'\u00B2' || component[3] == L'\u00B3';
  return false;
}

// The absolute form of path without a trailing separator; "" when it cannot be made.
std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (n == 0 || n >= buffer.size()) return {};
  std::wstring full(buffer.data(), n);
  while (!full.empty() && full.back() == L'\\') full.pop_back();
  return full;
}

// The path of entry name inside folder, or "" when the name is refused.
std::wstring PathInFolder(const std::wstring& folder, const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty() || wide[0] == L'/') return {};
  std::wstring path = folder;
  size_t at = 0;
  while (at < wide.size()) {
    size_t end = wide.find(L'/', at);
    if (end == std::wstring::npos) end = wide.size();
    const std::wstring component = wide.substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == L"." || component == L"..") return {};
    if (component.back() == L'.' || component.back() == L' ') return {};
    for (wchar_t c : component)
      if (c < 0x20 || std::wcschr(L"<>:\"|?*\\", c)) return {};
    if (IsDeviceName(component)) return {};
    path += L'\\';
    path += component;
  }
  // Whatever the rules above miss, the resolved path must still lie inside the folder.
  const std::wstring full = FullPath(path), base = FullPath(folder);
  if (base.empty() || full.size() <= base.size() + 1) return {};
  if (_wcsnicmp(full.c_str(), (base + L'\\').c_str(), base.size() + 1) != 0) return {};
  return path;
}

bool CreateParents(const std::wstring& folder, const std::wstring& path) {
  for (size_t at = path.find(L'\\', folder.size() + 1); at != std::wstring::npos;
       at = path.find(L'\\', at + 1)) {
    const std::wstring part = path.substr(0, at);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

int Extract(const wchar_t* archive, const std::wstring& folder) {
  ZipHandle zip = nullptr;
  ZipOpen(zip, Utf8FromWide(archive).c_str(), 0);
  if (!zip) {
    Print("cannot open the archive\n");
    return 1;
  }
  CreateDirectoryW(folder.c_str(), nullptr);
  std::vector<ZipEntryInfo> entries;
  ZipListEntries(zip, entries);
  bool refused = false, failed = false;
  for (const auto& e : entries) {
    const std::wstring path = PathInFolder(folder, e.name);
    if (path.empty()) {
      Print("refused\t" + e.name + "\n");
      refused = true;
      continue;
    }
    bool ok = CreateParents(folder, path);
    if (ok && e.directory)
      ok = CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    else if (ok)
      ok = ZipExtractEntryToFile(zip, e.name.c_str(), path.c_str()) == S_OK;
    Print((ok ? "extracted\t" : "failed\t") + e.name + "\n");
    failed |= !ok;
  }
  ZipClose(zip);
  return failed ? 1 : refused ? 2 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 4 && std::wcscmp(argv[1], L"create") == 0) return AddEntries(argv[2], argv[3], 1);
  if (argc == 4 && std::wcscmp(argv[1], L"append") == 0) return AddEntries(argv[2], argv[3], 2);
  if (argc == 3 && std::wcscmp(argv[1], L"list") == 0) return List(argv[2]);
  if (argc == 4 && std::wcscmp(argv[1], L"extract") == 0) {
    std::wstring folder = argv[3];
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return Extract(argv[2], folder);
  }
  Print("usage: ziptool create|append ARCHIVE LISTFILE | list ARCHIVE | extract ARCHIVE FOLDER\n");
  return 1;
}
