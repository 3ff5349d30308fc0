#pragma once
// EffectTexts: the names, identifiers and catalogue settings of an effect. Every effect (EFFX)
// embeds one; the effect catalogue uses the same record as its entry. The catalogue gives the
// members their meaning (category and sub-group of the effect browser, the name shown, the plug-in
// vendor and its categories, the effect key that the factory understands, the keys of a
// combination, the command that the entry runs, what kind of entry it is and where it may be
// placed); the effect itself only constructs, copies, assigns and destroys them. Members without a
// comment of their own are kept for the catalogue's other users and the effect browser.
//
// Header-only on purpose: the project model embeds the record without linking the effect
// framework library.
//
// A plain value: default-constructed with every string empty and every number zero except
// `defaultOn` (true); copied and assigned member by member; the shared pointer is shared by copies.
//
// Threads: a value; any thread, no sharing.
#include <guiddef.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct EffectTexts {
  std::wstring category;          // top-level group of the browser and the menus
  std::wstring subgroup;          // second-level group; may be empty
  std::wstring displayName;       // the name shown
  std::wstring vendor;            // maker of a plug-in
  std::wstring pluginCategories;  // categories of a plug-in
  std::string id;                     // effect key, UTF-8
  std::vector<std::string> comboIds;  // keys of the effects of a combination, UTF-8
  int32_t commandId = 0;              // non-zero: picking the entry runs this command

  // Twelve one-byte flags.
  uint8_t flag0 = 0;
  uint8_t takesMidi = 0;
  uint8_t isAudio = 0;
  uint8_t isVideo = 0;
  uint8_t isText = 0;
  uint8_t isTransition = 0;
  uint8_t isSound = 0;
  uint8_t isCurve = 0;
  uint8_t isCurveAlt = 0;
  uint8_t defaultOn = 1;
  uint8_t supports64Bit = 0;  // offered while the engine runs 64-bit samples
  uint8_t isMidiTexture = 0;

  int32_t value0 = 0;
  int32_t flagA = 0;

  // Seven one-byte flags.
  uint8_t noShowcase = 0;  // demonstration projects and the preview skip the entry
  uint8_t pluginFlag1 = 0;
  uint8_t pluginFlag2 = 0;
  uint8_t isGenerator = 0;
  uint8_t isDrumLoop = 0;
  uint8_t isGlsl = 0;
  uint8_t flag6 = 0;

  int32_t value1 = 0;
  int32_t value2 = 0;
  uint64_t isStyle = 0;  // 1 for accompaniment styles
  std::wstring description;  // tooltip
  int32_t pluginBitness = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  uint8_t flag7 = 0;
  int32_t isNoise = 0;  // 1 for noise generators
  uint8_t flag8 = 0;
  uint8_t flag9 = 0;
  uint8_t usesExternalFilter = 0;  // the effect runs a filter of the external encoder tool
  uint8_t flag10 = 0;
  uint64_t notOnTracks = 0;  // 1: not offered in a track's effect menus
  std::shared_ptr<void> object;
  uint64_t words[2] = {};
  GUID d2dEffect{};  // the Direct2D effect the video effect is built on; null when none
  int32_t level = 0;
  uint8_t flag11 = 0;
  uint8_t flag12 = 0;
  uint8_t flagB = 0;
  int32_t overlay = 0;  // 1 for shader transitions drawn over the picture
  uint8_t flag13 = 0;
  int32_t progressiveVariant = 0;
  int32_t value5 = 0;
  int32_t pluginClass = 0;
  int32_t channelMultiple = 0;  // n > 0: needs a channel count that is a multiple of n
  int32_t placement = 0;        // 2: parts only
  std::array<uint8_t, 16> bytes{};
  std::array<float, 4> floats{};
  uint8_t flag14 = 0;
  int32_t searchValue = 0;
};
