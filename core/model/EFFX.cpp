// The effect base record: defaults of the fifty operations, identity, block processing and the
// XML of the base members and of the parameter values.
//
// Design notes:
// - The base versions of the audio-thread operations neither allocate nor lock; ProcessBlock
//   takes its own reference to the frequency mask (an atomic load) so that the main thread may
//   replace the mask while a block runs.
// - XML: the base members go to the effect's own element under their keys; the parameter values
//   go to the element the caller passes (kinds use a child "p"), one child "v" per parameter.
//   Child records whose own XML belongs to other subsystems (the time curve "ctime", the bitmap
//   mask "bmask", the contents of "gmask" and "freqmask") are not read or written here yet; the
//   members stay as they are on loading.
// - LoadAutomationXml calls setters that may rebuild the parameter list, so it never keeps a
//   descriptor pointer across a setter call: it calls a copy of the callback and searches again.
#include "model/EFFX.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <tuple>

#include "model/AE.h"
#include "model/ModelXml.h"
#include "model/OpenScenes.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/W.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

namespace {

bool IsNullGuid(const GUID& g) {
  static const GUID zero{};
  return IsEqualGUID(g, zero) != 0;
}

// Registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal digits.

GUID ReadGuid(const XML3::XMLElement& element, const char* name) {
  auto v = element.GetVariable(name);
  return v ? GuidFromXmlText(v->GetValue()) : GUID{};
}

void WriteGuid(XML3::XMLElement& element, const char* name, const GUID& g) {
  element.FindVariable(name, true)->SetValue(GuidToXmlText(g).c_str());
}

int32_t ReadInt(const XML3::XMLElement& element, const char* name, int32_t def) {
  auto v = element.GetVariable(name);
  return v ? v->GetValueInt(def) : def;
}

float ReadFloat(const XML3::XMLElement& element, const char* name, float def) {
  auto v = element.GetVariable(name);
  return v ? v->GetValueFloat(def) : def;
}

uint64_t ReadU64(const XML3::XMLElement& element, const char* name, uint64_t def) {
  auto v = element.GetVariable(name);
  return v ? v->GetValueU64(def) : def;
}

// "%lli" of the attribute; `def` when it is missing or does not start with a number.
int64_t ReadI64(const XML3::XMLElement& element, const char* name, int64_t def) {
  auto v = element.GetVariable(name);
  if (!v) return def;
  const char* text = v->GetValue().c_str();
  char* end = nullptr;
  const long long out = std::strtoll(text, &end, 0);
  return end != text ? static_cast<int64_t>(out) : def;
}

// Whether `effect`'s clsid is carried by another effect of a track or part chain of any open
// scene of any window.
bool ClsidInOpenProjects(const EFFX& effect) {
  auto matches = [&effect](const std::vector<std::shared_ptr<EFFX>>& chain) {
    for (const auto& other : chain) {
      if (other && other.get() != &effect && IsEqualGUID(other->clsid, effect.clsid)) return true;
    }
    return false;
  };
  return ForEachOpenTrack([&](const std::shared_ptr<AE>&, const std::shared_ptr<TRACK>& track) {
    if (matches(track->effects)) return true;
    for (const auto& part : track->parts) {
      if (part && matches(part->effects)) return true;
    }
    return false;
  });
}

// The first parameter (from `start`) named `name` with paramIndex `par`; parameters.size() when
// none.
size_t FindParameter(const std::vector<EFFXAUTOMATION>& parameters, const std::wstring& name, uint64_t par) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].paramIndex == par && parameters[i].name == name) return i;
  }
  return parameters.size();
}

using Choice = std::tuple<std::vector<std::wstring>, int32_t>;

bool IsIntegerType(int32_t t) { return t == 0 || t == 5 || t == 16 || t == 19; }
bool IsFloatType(int32_t t) { return t == 1 || t == 6 || t == 26; }
bool IsTextType(int32_t t) { return t == 7 || t == 9; }

}  // namespace

// ---- Construction, copies, identity --------------------------------------------------------

EFFX::EFFX() { EnsureUniqueGuid(); }

EFFX::EFFX(const EFFX& other) = default;

EFFX& EFFX::operator=(const EFFX& other) = default;

EFFX::~EFFX() = default;

void EFFX::EnsureUniqueGuid() {
  if (!IsNullGuid(clsid) && IsNullGuid(ghost) && ClsidInOpenProjects(*this)) {
    clsid = GUID{};
  }
  if (IsNullGuid(clsid)) {
    CoCreateGuid(&clsid);
  }
}

// ---- The fifty operations --------------------------------------------------------------------

HRESULT EFFX::HandlePreviewMouse(uint32_t, float, float) { return E_NOTIMPL; }

void EFFX::ReleaseDeviceResources() {
  // Each member is emptied before its object is released (the release may re-enter the effect).
  if (deviceObjectB) {
    Microsoft::WRL::ComPtr<IUnknown> object;
    object.Swap(deviceObjectB);
  }
  if (deviceObjectC) {
    Microsoft::WRL::ComPtr<IUnknown> object;
    object.Swap(deviceObjectC);
  }
  deviceObjectBSize = 0;
  deviceObjectCSize = 0;
  if (deviceObjectA) {
    Microsoft::WRL::ComPtr<IUnknown> object;
    object.Swap(deviceObjectA);
  }
}

void EFFX::ClearOutput(int32_t, int32_t, int32_t) {}
void EFFX::CloseEditor() {}
void EFFX::RefreshEditor() {}
bool EFFX::FlagA() const { return false; }
bool EFFX::FlagB() const { return false; }
int32_t EFFX::CodeA() const { return 0; }
uint32_t EFFX::CommonParameterExclusions() const { return 0; }
bool EFFX::FlagC() const { return false; }
bool EFFX::SupportsChannelMask() const { return false; }

HRESULT EFFX::Randomize(std::mt19937&, std::uniform_real_distribution<double>*, int32_t) { return E_NOTIMPL; }

HRESULT EFFX::RandomizeFrom(std::mt19937& generator, std::uniform_real_distribution<double> settings, int32_t b) {
  return Randomize(generator, &settings, b);
}

HRESULT EFFX::ShowAutomationEditor(HWND, int32_t, std::shared_ptr<EFFX>, AE*) { return E_NOTIMPL; }

int32_t EFFX::SaveAutomationXml(XML3::XMLElement& element) {
  for (auto& p : parameters) {
    if (!p.get) continue;
    if (p.commonCode == 11 && !bypass) continue;  // "Active" is saved only while switched off
    std::any value;
    if (p.get(&p, this, value) < 0 || !value.has_value()) continue;

    XML3::XMLElement* v = element.AddElement("v");
    if (!IsNullGuid(p.guid)) WriteGuid(*v, "guid", p.guid);
    v->FindVariable("n", true)->SetValueString(Utf8FromWide(p.name));
    v->FindVariable("t", true)->SetValueInt(p.type);
    if (p.paramIndex != 0) v->FindVariable("par", true)->SetValueU64(p.paramIndex);
    if (p.animation != 0) v->FindVariable("ani", true)->SetValueInt(p.animation);
    // A value of another type than its parameter type promises is left out.
    if (IsIntegerType(p.type)) {
      if (const auto* i = std::any_cast<int64_t>(&value)) {
        v->FindVariable("v", true)->SetFormattedValue("%lli", static_cast<long long>(*i));
      }
    } else if (IsFloatType(p.type)) {
      if (const auto* f = std::any_cast<float>(&value)) v->FindVariable("v", true)->SetValueFloat(*f);
    } else if (p.type == 2) {
      if (const auto* c = std::any_cast<Choice>(&value)) v->FindVariable("v", true)->SetValueInt(std::get<1>(*c));
    } else if (IsTextType(p.type)) {
      if (const auto* s = std::any_cast<std::wstring>(&value)) v->FindVariable("v", true)->SetWideString(*s);
    }
  }
  return 0;
}

int32_t EFFX::LoadAutomationXml(XML3::XMLElement& element) {
  for (const auto& child : element.GetChildren()) {
    if (!child) continue;
    const auto n = child->GetVariable("n");
    const std::wstring name = n ? WideFromUtf8(n->GetValue()) : std::wstring();
    const uint64_t par = ReadU64(*child, "par", 0);
    for (int pass = 0; pass < 10; ++pass) {
      size_t index = FindParameter(parameters, name, par);
      if (index == parameters.size()) break;
      const size_t countBefore = parameters.size();
      EFFXAUTOMATION& p = parameters[index];
      p.guid = ReadGuid(*child, "guid");

      std::any value;
      if (IsIntegerType(p.type)) {
        value = ReadI64(*child, "v", 0);
      } else if (IsFloatType(p.type)) {
        value = ReadFloat(*child, "v", 0.0f);
      } else if (p.type == 2) {
        value = Choice(std::vector<std::wstring>(), ReadInt(*child, "v", static_cast<int32_t>(p.defaultValue)));
      } else if (IsTextType(p.type)) {
        const auto text = child->GetVariable("v");
        value = text ? WideFromUtf8(text->GetValue()) : std::wstring();
      }
      if (value.has_value() && p.set) {
        // The setter may rebuild the list and so destroy `p` and its callback: call a copy.
        const auto set = p.set;
        set(&p, this, std::move(value));
        index = FindParameter(parameters, name, par);
      }
      if (index < parameters.size()) {
        const int32_t ani = ReadInt(*child, "ani", 0);
        if (ani == 1 || ani == 2) parameters[index].animation = ani;
      }
      if (parameters.size() == countBefore) break;
    }
  }
  return 0;
}

bool EFFX::BuildParameterList() {
  parameters.clear();
  return false;
}

uint64_t EFFX::ValueA() const { return 0; }

HRESULT EFFX::PrepareForParts(const std::vector<std::shared_ptr<PART>>&, std::shared_ptr<TRACK>) {
  return E_NOTIMPL;
}

HRESULT EFFX::BuildCommonParameterList(std::shared_ptr<EFFX>) { return E_NOTIMPL; }

bool EFFX::FlagD() const { return false; }
bool EFFX::FlagE() const { return false; }
HWND EFFX::EditorWindowHandle() const { return nullptr; }
int32_t EFFX::KindCode() const { return 0; }
HRESULT EFFX::ReservedResult() { return E_NOTIMPL; }
std::wstring EFFX::DisplayName(int32_t) const { return std::wstring(); }
std::wstring EFFX::SecondText(int32_t option) const { return DisplayName(option); }

void EFFX::AppendDisplayName(wchar_t* buffer, size_t capacity, int32_t option) const {
  if (!buffer || capacity == 0) return;
  const size_t used = wcsnlen(buffer, capacity);
  if (used >= capacity) return;  // no end within the buffer: leave it alone
  const std::wstring name = DisplayName(option);
  const size_t n = std::min(name.size(), capacity - 1 - used);
  std::wmemcpy(buffer + used, name.data(), n);
  buffer[used + n] = L'\0';
}

bool EFFX::AllowsMode(uint32_t) const noexcept { return true; }
bool EFFX::AcceptsType(int32_t) const noexcept { return true; }
void EFFX::TakeObject(int32_t, int32_t, int32_t, std::shared_ptr<void>) {}
bool EFFX::OpenEditDialog(HWND, int32_t, std::shared_ptr<EFFX>) { return false; }

bool EFFX::OpenEditDialogFor(HWND parent, int32_t mode, std::shared_ptr<EFFX> self, AE*) {
  return OpenEditDialog(parent, mode, std::move(self));
}

bool EFFX::UsesSideChainSource(TRACK*) const { return false; }
void EFFX::SetSideChainInput(TRACK*, uint64_t, uint64_t, std::span<const float>, bool) {}

bool EFFX::RunFrequencyMask(uint32_t sampleRate, std::vector<ChannelBuffer>& channels) noexcept {
  if (channels.empty()) return false;
  const std::shared_ptr<fmr> mask = frequencyMask.load();  // held for the whole block
  return mask && mask->Process(sampleRate, channels, this);
}

uint64_t EFFX::ProcessBlock(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                            std::vector<ChannelSource>& channelRecords, std::span<void* const> channelValues,
                            uint32_t flags) noexcept {
  if (channels.empty()) return 0;
  if (RunFrequencyMask(sampleRate, channels)) return channels[0].bytes;
  uint64_t result = 0;
  const size_t count = channels.size();
  for (size_t i = 0; i < count; ++i) {
    const ChannelSource record = i < channelRecords.size() ? channelRecords[i] : ChannelSource{};
    void* value = i < channelValues.size() ? channelValues[i] : nullptr;
    result = ProcessChannel(sampleRate, channels[i], record, value, flags, i, count);
  }
  return result;
}

uint64_t EFFX::ProcessChannel(uint32_t, ChannelBuffer, ChannelSource, void*, uint32_t, size_t, size_t) noexcept {
  return 0;
}

int32_t EFFX::ProcessExtended(uint32_t, std::vector<ChannelBuffer>&, std::vector<ChannelSource>&,
                              std::span<void* const>, uint32_t) noexcept {
  return 0;
}

std::any EFFX::MakeHook() const { return std::any(); }

HRESULT EFFX::ProcessMidi(std::shared_ptr<PART>, std::vector<std::any>&, std::any) { return E_NOTIMPL; }

bool EFFX::EditPortMap(HWND, int32_t) { return false; }

std::shared_ptr<EFFX> EFFX::Clone() const { return std::make_shared<EFFX>(*this); }

bool EFFX::CopySettingsFrom(const EFFX* other) {
  if (!other) return false;
  if (other != this) EFFX::operator=(*other);
  return true;
}

void EFFX::Detach(std::shared_ptr<void>) {}
void EFFX::Prepare(uint32_t, uint32_t) {}

void EFFX::SaveXml(XML3::XMLElement& element) {
  if (std::fabs(opacity - 1.0f) >= 0.001f) element.FindVariable("opacity", true)->SetValueFloat(opacity);
  if (applyWhileRecording != 0) element.FindVariable("wrec", true)->SetValueInt(applyWhileRecording);
  if (bypass) element.FindVariable("bypass", true)->SetValue("1");
  if (adjustment != 0) element.FindVariable("adj", true)->SetValueInt(adjustment);
  if (automationActive != 0) element.FindVariable("autom_aeff", true)->SetValueInt(automationActive);
  if (invisibility != 0) element.FindVariable("invisibility", true)->SetValueInt(invisibility);
  if (channelMask != 0) element.FindVariable("channelmask", true)->SetValueInt(channelMask);
  if (channelMix) {
    static const char* const keys[18] = {"rf", "rt", "gf", "gt", "bf", "bt", "af", "at", "hf",
                                         "ht", "sf", "st", "lf", "lt", "xf", "xt", "yf", "yt"};
    auto cmp = element.FindElement("cmp", true);
    for (size_t i = 0; i < 18; ++i) cmp->FindVariable(keys[i], true)->SetValueFloat(channelMix->values[i]);
  }
  if (reuse != 0) element.FindVariable("reuse", true)->SetValueInt(reuse);
  if (range.start != 0 || range.length != -1) {
    auto r = element.FindElement("genericeff_range", true);
    r->FindVariable("f", true)->SetValueU64(static_cast<uint64_t>(range.start));
    r->FindVariable("l", true)->SetValueU64(static_cast<uint64_t>(range.length));
  }
  if (portMap.manual != 0 || !portMap.entries.empty()) {
    auto vmix = element.FindElement("vmix", true);
    while (vmix->GetChildrenNum() > 0) vmix->RemoveElement(vmix->GetChildren().front().get());
    vmix->FindVariable("manual", true)->SetValueUInt(portMap.manual);
    if (portMap.manual != 0) {
      for (size_t i = 0; i < portMap.entries.size(); ++i) {
        const auto& e = portMap.entries[i];
        vmix->FindVariable(FormatString("x%zi", i).c_str(), true)->SetValueU64(e.connected);
        vmix->FindVariable(FormatString("f%zi", i).c_str(), true)->SetValueInt(e.port);
        vmix->FindVariable(FormatString("t%zi", i).c_str(), true)->SetValueInt(e.channel);
      }
    }
  }
  if (!IsNullGuid(clsid)) WriteGuid(element, "clsid", clsid);
  if (!IsNullGuid(ghost)) WriteGuid(element, "ghost", ghost);
  if (!IsNullGuid(trackingMask)) {
    WriteGuid(element, "mtmask", trackingMask);
    element.FindVariable("mtmaski", true)->SetValueInt(trackingMaskIndex);
    auto mtr = element.FindElement("mtr", true);
    mtr->FindVariable("x", true)->SetValueFloat(trackingMaskRect.x);
    mtr->FindVariable("y", true)->SetValueFloat(trackingMaskRect.y);
    mtr->FindVariable("w", true)->SetValueFloat(trackingMaskRect.w);
    mtr->FindVariable("h", true)->SetValueFloat(trackingMaskRect.h);
  }
  if (!IsNullGuid(unstackGuid)) WriteGuid(element, "unstack_guid", unstackGuid);
  if (sharedAudio != 0) element.FindVariable("shared_audio", true)->SetValueU64(sharedAudio);
  for (size_t i = 0; i < unstackGuids.size(); ++i) {
    WriteGuid(element, FormatString("unstack_guids_%zi", i).c_str(), unstackGuids[i]);
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    WriteGuid(element, FormatString("group_%zi", i).c_str(), groups[i]);
  }
  element.FindElement("gmask", true);
  if (const auto mask = frequencyMask.load()) {
    element.FindElement("freqmask", true);
    if (mask->dry > 0.0f) element.FindVariable("dry", true)->SetValueFloat(mask->dry);
    if (mask->declip != 0) element.FindVariable("declip", true)->SetValueInt(mask->declip);
  }
}

void EFFX::LoadXml(XML3::XMLElement& element) {
  adjustment = ReadInt(element, "adj", 0);
  automationActive = ReadInt(element, "autom_aeff", 0);
  applyWhileRecording = ReadInt(element, "wrec", 0);
  channelMask = ReadInt(element, "channelmask", 0);
  if (element.FindElement("freqmask")) {
    auto mask = std::make_shared<fmr>();
    mask->dry = ReadFloat(element, "dry", 0.0f);
    mask->declip = ReadInt(element, "declip", 0);
    frequencyMask.store(std::move(mask));
  }
  invisibility = ReadInt(element, "invisibility", 0);
  if (channelMask != 0) {
    static const char* const from[9] = {"rf", "gf", "bf", "af", "hf", "sf", "lf", "xf", "yf"};
    static const char* const to[9] = {"rt", "gt", "bt", "at", "ht", "st", "lt", "xt", "yt"};
    auto ranges = std::make_shared<ChannelMaskRanges>();
    if (const auto cmp = element.FindElement("cmp")) {
      for (size_t i = 0; i < 9; ++i) ranges->values[2 * i] = ReadFloat(*cmp, from[i], 0.0f);
      for (size_t i = 0; i < 9; ++i) ranges->values[2 * i + 1] = ReadFloat(*cmp, to[i], 1.0f);
    }
    channelMix = std::move(ranges);
  }
  bypass = ReadInt(element, "bypass", 0) != 0 ? 1 : 0;
  opacity = ReadFloat(element, "opacity", 1.0f);
  {
    const auto r = element.FindElement("genericeff_range");
    range.start = r ? static_cast<int64_t>(ReadU64(*r, "f", 0)) : 0;
    range.length = r ? static_cast<int64_t>(ReadU64(*r, "l", ~uint64_t{0})) : -1;
  }
  {
    portMap.entries.clear();
    const auto vmix = element.FindElement("vmix");
    portMap.manual = vmix ? static_cast<uint32_t>(ReadInt(*vmix, "manual", 0)) : 0;
    if (vmix && portMap.manual != 0) {
      for (size_t i = 0;; ++i) {
        const std::string x = FormatString("x%zi", i);
        if (!vmix->GetVariable(x.c_str())) break;
        PortMapEntry e;
        e.port = ReadInt(*vmix, FormatString("f%zi", i).c_str(), 0);
        e.channel = ReadInt(*vmix, FormatString("t%zi", i).c_str(), 0);
        e.connected = static_cast<uint64_t>(ReadInt(*vmix, x.c_str(), 1));
        portMap.entries.push_back(std::move(e));
      }
    }
  }
  if (const GUID g = ReadGuid(element, "clsid"); !IsNullGuid(g)) clsid = g;
  if (const GUID g = ReadGuid(element, "ghost"); !IsNullGuid(g)) ghost = g;
  if (const int32_t r = ReadInt(element, "reuse", 0); r > 0) reuse = r;
  trackingMask = ReadGuid(element, "mtmask");
  trackingMaskIndex = ReadInt(element, "mtmaski", 0);
  {
    const auto mtr = element.FindElement("mtr");
    trackingMaskRect.x = mtr ? ReadFloat(*mtr, "x", 0.0f) : 0.0f;
    trackingMaskRect.y = mtr ? ReadFloat(*mtr, "y", 0.0f) : 0.0f;
    trackingMaskRect.w = mtr ? ReadFloat(*mtr, "w", 0.0f) : 0.0f;
    trackingMaskRect.h = mtr ? ReadFloat(*mtr, "h", 0.0f) : 0.0f;
  }
  sharedAudio = ReadU64(element, "shared_audio", 0);
  unstackGuid = ReadGuid(element, "unstack_guid");
  auto readList = [&element](const char* format, std::vector<GUID>& list) {
    list.clear();
    for (size_t i = 0;; ++i) {
      const auto v = element.GetVariable(FormatString(format, i).c_str());
      if (!v) break;
      const GUID g = GuidFromXmlText(v->GetValue());
      if (!IsNullGuid(g)) list.push_back(g);
    }
  };
  readList("unstack_guids_%zi", unstackGuids);
  readList("group_%zi", groups);
}

HRESULT EFFX::SupportsDoubleSamples() const noexcept { return E_NOTIMPL; }
HRESULT EFFX::SupportsFrequencyMask() const { return E_NOTIMPL; }
HRESULT EFFX::ReservedCheck() const { return E_FAIL; }
