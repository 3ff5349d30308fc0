// Reader and writer of the driver's settings file. Both open the whole document, change the keys
// they own and keep everything else (other hosts' elements, the shared root attributes of the
// network links and servers) as it was read.
#include "dravis/DravisSettings.h"

#include <shlobj.h>

#include <cstdio>
#include <cwctype>
#include <mutex>

#include "text/Utf8Text.h"
#include "xml3/XML3.h"

namespace {

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}

std::wstring& FolderOverride() {
  static std::wstring folder;
  return folder;
}

std::wstring LowerHostPath() {
  std::wstring path = HostModulePath();
  for (auto& c : path) {
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return path;
}

// The document at `path`; an empty document (root "e", default declaration) when the file is
// missing or does not parse, so that a damaged file reads as defaults rather than as whatever the
// lenient parser kept before the damage.
XML3::XML OpenSettings(const std::wstring& path) {
  XML3::XML doc;
  if (FILE* file = _wfopen(path.c_str(), L"rb")) {
    if (doc.LoadFile(file) == XML3::XML_SUCCESS) {
      return doc;
    }
  }
  XML3::XML empty;
  empty.GetHeader().SetDefaults();
  return empty;
}

// The root's first child whose `n`, as UTF-16, equals `host` exactly (no case folding).
XML3::XMLElement* FindHostElement(XML3::XMLElement& root, const std::wstring& host) {
  for (const auto& child : root.GetChildren()) {
    const auto n = child->GetVariable("n");
    if (n && WideFromUtf8(n->GetValue()) == host) {
      return child.get();
    }
  }
  return nullptr;
}

int32_t ReadInt(XML3::XMLElement& element, const char* name, int32_t def) {
  return element.GetOrAddVariable(name)->GetValueInt(def);
}

bool HasEndpoint(const DravisSettings& settings, const wchar_t* id) {
  for (const auto& e : settings.endpoints) {
    if (e.id == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::wstring HostModulePath() {
  wchar_t buffer[1000] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 1000);
  return std::wstring(buffer, n < 1000 ? n : 999);
}

std::wstring KnownFolderPath(const GUID& folderId) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(folderId, 0, nullptr, &path)) && path) {
    result = path;
  }
  CoTaskMemFree(path);
  return result;
}

void SetDravisSettingsFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  FolderOverride() = folder;
}

std::wstring DravisSettingsFilePath() {
  std::wstring folder;
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    folder = FolderOverride();
  }
  if (folder.empty()) {
    folder = KnownFolderPath(FOLDERID_Documents);
  }
  return folder + L"\\dravis64.xml";
}

bool LoadDravisSettings(const std::wstring& path, bool perApp, DravisSettings& settings) {
  XML3::XML doc = OpenSettings(path);
  const std::wstring host = LowerHostPath();
  XML3::XMLElement& root = *doc.GetRootElement();

  XML3::XMLElement* n = &root;
  if (perApp) {
    n = FindHostElement(root, host);
    if (!n) {
      n = root.AddElement("<app />");
      n->GetOrAddVariable("sr")->SetValueInt(48000);
      n->GetOrAddVariable("dummy")->SetValueInt(settings.dummyPortCount);
      n->GetOrAddVariable("n")->SetWideString(host);
      if (HasEndpoint(settings, L"defc")) {
        n->AddElement("<m id=\"defc\" m=\"1\" />");
      }
      if (HasEndpoint(settings, L"defr")) {
        n->AddElement("<m id=\"defr\" m=\"1\" />");
      }
    }
  }

  settings.sampleRate = ReadInt(*n, "sr", 48000);
  settings.dummyPortCount = ReadInt(*n, "dummy", 0);
  if (settings.sampleRate < 20000) {
    settings.sampleRate = 48000;
  }
  settings.unsafeBuffering = ReadInt(*n, "unsafe", 0);
  settings.jrtpChannels = ReadInt(*n, "jrtp_channels", 2);

  for (const auto& child : n->GetChildren()) {
    const std::wstring id = WideFromUtf8(child->GetOrAddVariable("id")->GetValue());
    const int32_t mode = child->GetOrAddVariable("m")->GetValueInt(0);
    for (auto& e : settings.endpoints) {
      if (e.id == id) {
        e.mode = mode;
      }
    }
  }

  bool reload = false;
  XML3::XMLVariable* reloadKey = n->GetOrAddVariable("reload");
  if (reloadKey->GetValueInt(0) == 1) {
    reloadKey->SetValueInt(0);
    doc.SaveW(path.c_str());
    reload = true;
  }
  return reload;
}

bool SaveDravisSettings(const std::wstring& path, bool perApp, const DravisSettings& settings) {
  XML3::XML doc = OpenSettings(path);
  const std::wstring host = LowerHostPath();
  XML3::XMLElement& root = *doc.GetRootElement();

  XML3::XMLElement* g = &root;
  if (perApp) {
    g = FindHostElement(root, host);
    if (!g) {
      g = root.AddElement("<app />");
      g->GetOrAddVariable("n")->SetWideString(host);
    }
  }
  g->GetOrAddVariable("sr")->SetValueInt(settings.sampleRate);
  g->GetOrAddVariable("dummy")->SetValueInt(settings.dummyPortCount);
  g->GetOrAddVariable("jrtp_channels")->SetValueInt(settings.jrtpChannels);
  g->GetOrAddVariable("unsafe")->SetValueInt(settings.unsafeBuffering);

  while (g->GetChildrenNum() > 0) {
    const auto first = XML3::XMLElement::ChildAt(*g, 0);
    g->RemoveElement(first.get());
  }
  for (const auto& e : settings.endpoints) {
    if (e.mode == 0) {
      continue;
    }
    XML3::XMLElement* m = g->AddElement("<m />");
    m->GetOrAddVariable("id")->SetWideString(e.id);
    m->GetOrAddVariable("m")->SetValueInt(e.mode);
  }
  return doc.SaveW(path.c_str()) == XML3::XML_SUCCESS;
}

int32_t ReadInnerDriverPreferredSize(const std::wstring& path, const std::wstring& classIdText) {
  XML3::XML doc = OpenSettings(path);
  XML3::XMLElement& root = *doc.GetRootElement();
  const std::string name = "asio_pref" + Utf8FromWide(classIdText);
  if (const auto value = root.GetVariable(name.c_str())) {
    return value->GetValueInt(0);
  }
  root.GetOrAddVariable(name.c_str());
  doc.SaveW(path.c_str());
  return 0;
}
