#pragma once
// VSTEFF: the effect that routes audio through a hosted plug-in instance (VV). Several effects may
// share one instance. This first form holds the instance and the application object, and keeps
// what a saved project needs to make the same effect again: the effect id it was made for (the
// effect factory's id, written as "n"; empty for a wrapper made otherwise, which writes no "n")
// and the plug-in's state chunk, asked of the instance's host object when saving and handed back
// to it when loading ("bstate", Base64 without line breaks; written only when the host gives a
// non-empty chunk). The audio processing through the instance comes with the plug-in host; until
// then the effect passes audio through unchanged (it overrides no processing operation).
//
// Defined in this header only, so that this library does not link the project model (which
// links this library); users of the class link the model themselves.
//
// Copies share the instance, as copies of any EFFX share their shared pointers.
//
// Threads: as EFFX - made, copied, saved and loaded on the main (window) thread.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosting/VSTZ.h"
#include "hosting/VV.h"
#include "model/EFFX.h"
#include "text/Base64.h"
#include "xml3/XML3.h"

class W;

class VSTEFF : public EFFX {
 public:
  VSTEFF(W* application, std::shared_ptr<VV> hosted, std::string effectId = {})
      : EFFX(Family::HostedPlugin), app(application), instance(std::move(hosted)), id(std::move(effectId)) {
    texts.id = id;
  }
  VSTEFF(const VSTEFF& other) = default;
  VSTEFF& operator=(const VSTEFF& other) = default;
  ~VSTEFF() override = default;

  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<VSTEFF>(*this); }

  // The effect's members, "n" (when the effect has an id), "bstate" (when the host gives a state).
  void SaveXml(XML3::XMLElement& element) override {
    EFFX::SaveXml(element);
    if (!id.empty()) element.FindVariable("n", true)->SetValueString(id);
    std::vector<uint8_t> state;
    if (instance && instance->host && instance->host->GetState(state) == S_OK && !state.empty()) {
      element.FindVariable("bstate", true)->SetValueString(Base64Encode(state.data(), state.size(), false));
    }
  }

  // The effect's members; a "bstate" that decodes to a non-empty chunk goes to the host (a text
  // that is not Base64 decodes to nothing and leaves the plug-in as it is).
  void LoadXml(XML3::XMLElement& element) override {
    EFFX::LoadXml(element);
    auto text = element.GetVariable("bstate");
    if (!text || !instance || !instance->host) return;
    const std::vector<unsigned char> bytes = Base64DecodeText(text->GetValue().c_str());
    if (!bytes.empty()) instance->host->PutState(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  // The effect id the wrapper was made for ("" when none).
  const std::string& PluginId() const { return id; }

  W* app = nullptr;
  std::shared_ptr<VV> instance;
  std::string id;
};
