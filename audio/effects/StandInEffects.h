#pragma once
// Stand-in effects: what the effect factory makes for an id whose effect class has not landed
// yet. There is one stand-in per base kind - StandInAudioEffect (an EFFX), StandInVideoEffect (a
// VIDEOEFFECT) and StandInTransition (a TRANSITION) - and each one is replaced by its real class
// when the subsystem that defines that class lands; the factory's id table then names the real
// class instead.
//
// A stand-in carries what the factory's id table gives its row: the class name and construction
// variant of the real class (so callers and tests can tell the rows apart), the id it was made
// for (written back as "n"), and the parameters of the class where they are known (most classes
// have none here yet). Processing passes audio and pictures through unchanged: the stand-ins
// override no processing operation, and the base operations leave the samples alone.
//
// Saved settings: LoadXml reads the common effect members through the base class and keeps a
// deep copy of every other attribute and child of the element (the class's own settings, which
// only the real class understands); SaveXml writes the base members, "n", and then those kept
// attributes and children unchanged, in their order. A project therefore keeps the settings of
// effects whose class is not there yet, and save -> load -> save gives the same bytes. The
// common names are the base classes' (EFFX, VIDEOEFFECT, TRANSITION): a stored value of one of
// them that the base cannot read is dropped rather than kept, so hostile values fall back to the
// base's defaults. A stand-in with parameters owns its child "p" (its parameter values, written
// through SaveAutomationXml and read through LoadAutomationXml) and does not keep it.
//
// EffectClassName / EffectVariant / EffectBaseKindOf answer for the stand-ins and for the real
// classes the factory makes (TRS_FADE, TransitionFromEffect, VE_CROSS, MIDIF_RA, VSTEFF).
//
// Threads: as EFFX - made, copied, saved and loaded on the main (window) thread. The query
// functions read immutable members and may run on any thread that holds the effect.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clipfx/VIDEOEFFECT.h"
#include "model/EFFX.h"
#include "transitions/TRANSITION.h"

class PART;

namespace XML3 {
class XMLElement;
}

// The base class an effect derives from: EFFX directly (audio effects, MIDI filters, curve
// effects, plug-in wrappers), VIDEOEFFECT or TRANSITION.
enum class EffectBaseKind { Audio, Video, Transition };

// One parameter of a stand-in, with its current value: kind 1 (a float) or 2 (a choice, its
// selected index).
struct StandInParameter {
  int32_t kind = 1;
  int32_t nameText = 0;  // numbered text of its name
  double minimum = 0.0;
  double maximum = 0.0;
  std::vector<std::wstring> options;  // the option names of a choice
  float number = 0.0f;                // kind 1
  int32_t index = 0;                  // kind 2
};

// What every stand-in holds besides its base class. Copies are member-wise (the kept children are
// never changed after they are read, so copies share them).
class StandInRecord {
 public:
  StandInRecord(std::string className, std::string variant, std::string id, EffectBaseKind kind);
  StandInRecord(const StandInRecord& other) = default;
  StandInRecord& operator=(const StandInRecord& other) = default;
  virtual ~StandInRecord();

  const std::string& ClassName() const { return className_; }
  const std::string& Variant() const { return variant_; }
  const std::string& Id() const { return id_; }
  EffectBaseKind BaseKind() const { return kind_; }

  // The parts the class is made with (kept weakly: an effect in a part's chain must not keep its
  // part alive).
  std::vector<std::weak_ptr<PART>> madeForParts;
  // The stand-in's own parameters (see StandInParametersFor).
  std::vector<StandInParameter> ownParameters;

  // The attributes and children of the last element read that are not the base classes', in
  // document order.
  std::vector<std::pair<std::string, std::string>> keptAttributes;
  std::vector<std::shared_ptr<const XML3::XMLElement>> keptChildren;

 protected:
  // Shared parts of the stand-ins' operations. `self` is the stand-in as an EFFX.
  bool BuildOwnParameters(EFFX& self);
  // Before the base class reads `element`: remembers what is not the base classes' and reads "p"
  // when the stand-in has parameters.
  void KeepForeignSettings(const XML3::XMLElement& element);
  // After the base class read `element`: forgets what the base class writes itself (asked by
  // writing the base part into a scratch element), then reads the parameter values.
  void ForgetBaseSettings(EFFX& self, XML3::XMLElement& element,
                          void (*saveBase)(EFFX& self, XML3::XMLElement& scratch));
  // After the base class wrote `element`: "n", the parameter values ("p"), the kept settings.
  void WriteOwnSettings(EFFX& self, XML3::XMLElement& element);

 private:
  std::string className_;
  std::string variant_;
  std::string id_;
  EffectBaseKind kind_;
};

// The known parameters of the class `className` (empty for most classes).
std::vector<StandInParameter> StandInParametersFor(const std::string& className);

class StandInAudioEffect : public EFFX, public StandInRecord {
 public:
  StandInAudioEffect(std::string className, std::string variant, std::string id);
  StandInAudioEffect(const StandInAudioEffect& other) = default;
  StandInAudioEffect& operator=(const StandInAudioEffect& other) = default;
  ~StandInAudioEffect() override;

  bool BuildParameterList() override;
  std::shared_ptr<EFFX> Clone() const override;
  void SaveXml(XML3::XMLElement& element) override;
  void LoadXml(XML3::XMLElement& element) override;
};

class StandInVideoEffect : public VIDEOEFFECT, public StandInRecord {
 public:
  StandInVideoEffect(std::string className, std::string variant, std::string id);
  StandInVideoEffect(const StandInVideoEffect& other) = default;
  StandInVideoEffect& operator=(const StandInVideoEffect& other) = default;
  ~StandInVideoEffect() override;

  bool BuildParameterList() override;
  std::shared_ptr<EFFX> Clone() const override;
  void SaveXml(XML3::XMLElement& element) override;
  void LoadXml(XML3::XMLElement& element) override;
};

class StandInTransition : public TRANSITION, public StandInRecord {
 public:
  StandInTransition(std::string className, std::string variant, std::string id);
  StandInTransition(const StandInTransition& other) = default;
  StandInTransition& operator=(const StandInTransition& other) = default;
  ~StandInTransition() override;

  bool BuildParameterList() override;
  std::shared_ptr<EFFX> Clone() const override;
  void SaveXml(XML3::XMLElement& element) override;
  void LoadXml(XML3::XMLElement& element) override;
};

// The name of the effect's class as the factory's id table writes it ("COMPRESSOR3", "VE_TRS",
// "VE_CROSS<0>", "TransitionFromEffect", "VSTEFF", ...); for a class the factory does not make,
// "EFFX", "VIDEOEFFECT" or "TRANSITION".
std::string EffectClassName(const EFFX& effect);
// The construction variant of a stand-in ("" when its row gives none); for a TransitionFromEffect
// the class of the effect it wraps; for a VSTEFF the id of its plug-in instance; else "".
std::string EffectVariant(const EFFX& effect);
EffectBaseKind EffectBaseKindOf(const EFFX& effect);
