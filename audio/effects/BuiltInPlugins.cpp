// The built-in plug-in registry. The host object of a built-in instance is a small pass-through
// that stores the state chunk handed to it, so a project keeps the state of these plug-ins while
// their processing is not part of the system.
#include "effects/BuiltInPlugins.h"

#include <cstdint>
#include <vector>

#include "hosting/VSTEFF.h"
#include "hosting/VSTZ.h"
#include "hosting/VV.h"
#include "shell/W.h"
#include "text/Utf8Text.h"

namespace {

constexpr GUID BuiltinClassId(uint8_t last) {
  return GUID{0xD21425BC, 0x614E, 0x413D, {0xA2, 0xE0, 0xB4, 0x58, 0x55, 0xF5, 0x23, last}};
}

// The host object of a built-in instance: keeps its state chunk, has no parameters.
class BuiltinPluginHost : public VSTZ {
 public:
  HRESULT GetState(std::vector<uint8_t>& out) override {
    out = state_;
    return S_OK;
  }
  HRESULT PutState(const std::vector<uint8_t>& in) override {
    state_ = in;
    return S_OK;
  }
  HRESULT GetParameters(std::vector<hostralib::VSTPARAMETER>& parameters) override {
    parameters.clear();
    return S_OK;
  }
  HRESULT SetParameter(int32_t, double) override { return E_INVALIDARG; }

 private:
  std::vector<uint8_t> state_;
};

constexpr std::array<BuiltinPluginRow, kBuiltinPluginCount> kRows = {{
    {"myvsts2|c1bitcrusher", BuiltinClassId(0x00)},
    {"myvsts2|acceleration2", BuiltinClassId(0x01)},
    {"myvsts2|adclip7", BuiltinClassId(0x02)},
    {"myvsts2|apicolypse", BuiltinClassId(0x03)},
    {"myvsts2|buildatpdf", BuiltinClassId(0x04)},
    {"myvsts2|deess", BuiltinClassId(0x05)},
    {"myvsts2|wider", BuiltinClassId(0x06)},
    {"myvsts2|dehiss", BuiltinClassId(0x07)},
    {"myvsts2|awmodulation", BuiltinClassId(0x08)},
    {"myvsts2|ultrasonic", BuiltinClassId(0x09)},
    {"myvsts2|AtmosphereBuss", BuiltinClassId(0x0A)},
    {"myvsts2|Density", BuiltinClassId(0x0B)},
    {"myvsts2|PurestEcho", BuiltinClassId(0x0C)},
    {"myvsts2|spiral2", BuiltinClassId(0x0D)},
    {"myvsts2|srsly", BuiltinClassId(0x0E)},
}};

}  // namespace

const std::array<BuiltinPluginRow, kBuiltinPluginCount>& BuiltinPlugins() { return kRows; }

std::shared_ptr<VV> CreateBuiltinInstance(std::string_view id, const GUID& classId) {
  auto instance = std::make_shared<VV>();
  instance->path = WideFromUtf8(id);
  instance->g = classId;
  instance->pluginClass = 2;
  instance->host = std::make_shared<BuiltinPluginHost>();
  return instance;
}

std::shared_ptr<VSTEFF> CreateBuiltinPlugin(std::string_view id, const GUID& classId) {
  auto app = W::GetMain(true);
  auto instance = CreateBuiltinInstance(id, classId);
  if (!instance) return {};
  return std::make_shared<VSTEFF>(app.get(), std::move(instance), std::string(id));
}

std::shared_ptr<EFFX> CreateBuiltinPluginById(std::string_view id) {
  for (const BuiltinPluginRow& row : kRows) {
    if (id == row.id) return CreateBuiltinPlugin(row.id, row.classId);
  }
  return {};
}

std::shared_ptr<VV> FindBuiltinPluginByGuid(const GUID& classId) {
  for (const BuiltinPluginRow& row : kRows) {
    if (IsEqualGUID(classId, row.classId)) return CreateBuiltinInstance(row.id, row.classId);
  }
  return {};
}
