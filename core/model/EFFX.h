#pragma once
// EFFX: the base record of every processing object that can sit in an effect chain (audio effects,
// video effects, transitions, hosted plug-ins, MIDI filters, curve effects); EFFXAUTOMATION, the
// descriptor of one automatable parameter of an effect; ChannelBuffer and ChannelSource, the
// per-channel records of one audio block.
//
// The contract with the effect kinds is the list of fifty virtual operations below, in their
// order: the kinds override what they need and inherit the base answers given with each
// operation. Never reorder, insert or remove one of them; a derived base (VIDEOEFFECT, TRANSITION)
// appends its own operations after them. The virtual destructor is declared after the fifty so
// that they keep the first fifty slots of the virtual table. Operations the base does not support
// answer E_NOTIMPL, E_FAIL, false or "nothing" - never a success they did not earn.
//
// Ownership: effects are made with std::make_shared and held by shared_ptr<EFFX> in the chains of
// tracks, parts and aux buses (and by undo actions, the clipboard); `ownerPart` and `ownerTrack`
// point back weakly. Copy construction is member-wise (shared pointers shared, COM pointers get
// their own reference, `parameters` copied entry by entry) and keeps `clsid`; `Clone` uses it.
// `CopySettingsFrom` is member-wise assignment (it takes `clsid` over as well).
//
// Identity: the default constructor ends with EnsureUniqueGuid, which gives the effect a fresh
// `clsid`; run it again after setting a `clsid` to keep no two effects of the open projects
// (outside ghosts) under the same one.
//
// Units: sample rates in Hz; block sizes in bytes (ChannelBuffer::bytes = bytes per sample x
// samples, 4 or 8 bytes per sample); channel indexes from 0.
//
// Threads:
// - Main (window) thread: construction, copies, Clone, CopySettingsFrom, EnsureUniqueGuid, the
//   editor, dialog, parameter-list and XML operations, and changes of the members. The
//   constructor walks the effect chains of every open project without a lock: make effects where
//   no other thread changes those chains.
// - Audio engine threads: ProcessBlock, ProcessChannel, ProcessExtended, AllowsMode, AcceptsType
//   and SupportsDoubleSamples. They are noexcept; overrides must not allocate, must not hold a
//   lock for longer than a few instructions and must not throw. The engine reads `bypass`,
//   `applyWhileRecording`, `range` and `portMap` and writes `processed` without a lock.
//   `frequencyMask` is the one member the main thread may replace while the engine runs the
//   effect: it is read and replaced atomically, and ProcessBlock keeps its own reference for the
//   whole block.
#include <windows.h>

#include <unknwn.h>
#include <wrl/client.h>

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "automation/CURVE.h"
#include "automation/GeometryHolder.h"
#include "effects/EffectTexts.h"
#include "fxown/COMP.h"
#include "model/LiveCount.h"
#include "ranges/RANGE.h"

namespace XML3 {
class XMLElement;
}

class AE;
class TRACK;
class PART;
class EFFX;
class BITMAPMASK;

// One channel of an audio block, processed in place: the samples, the block size in bytes and
// the sample format (1 = 64-bit floats, any other value = 32-bit floats). The audio engine owns
// the records and the samples.
struct ChannelBuffer {
  void* samples = nullptr;
  uint64_t bytes = 0;
  int32_t format = 0;
};

// The further record of a channel that comes with a block: the channel's source samples (the
// view of the part's sample block), the byte offset of the block within them, the byte count of
// the source and its sample format.
struct ChannelSource {
  const void* samples = nullptr;
  uint64_t offset = 0;
  uint64_t bytes = 0;
  int32_t format = 0;
};

// A shared pointer that one thread may replace while other threads read it: every read takes its
// own reference, so the object stays alive while the reader uses it. Copying copies the pointer.
// Reads and writes are short spin-locked operations that never allocate.
template <typename T>
class AtomicSharedPtr {
 public:
  AtomicSharedPtr() = default;
  // Converting, so that a shared pointer can be assigned as to a plain shared_ptr member.
  AtomicSharedPtr(std::shared_ptr<T> p) : p_(std::move(p)) {}
  AtomicSharedPtr(const AtomicSharedPtr& other) : p_(other.load()) {}
  AtomicSharedPtr& operator=(const AtomicSharedPtr& other) {
    if (this != &other) {
      p_.store(other.load());
    }
    return *this;
  }
  AtomicSharedPtr& operator=(std::shared_ptr<T> p) {
    p_.store(std::move(p));
    return *this;
  }

  std::shared_ptr<T> load() const noexcept { return p_.load(); }
  void store(std::shared_ptr<T> p) noexcept { p_.store(std::move(p)); }

 private:
  std::atomic<std::shared_ptr<T>> p_;
};

// One automatable parameter of an effect. Effects keep them by value in `parameters`; the generic
// parameter editor, the automation settings in XML and the automation curves reach the
// parameter's value only through the callbacks, which take the descriptor and the effect that
// owns the list. A callback answers a negative code when it could not read or write the value.
//
// `type` fixes what the std::any values carry: 0, 5, 16 and 19 a signed 64-bit integer (switches
// are 0 and 1); 1, 6 and 26 a float; 2 a choice, a tuple (vector of option names, int32_t index);
// 7 and 9 a wide string; 13 a button (`buttonText`, `action`); 21 the mask group, whose sub-items
// are named by `optionLabels`.
//
// The members without a comment of their own belong to the effect kinds, the generic editor and
// the automation writer; here they are only constructed, copied and destroyed.
//
// Threads: built, copied and used on the main thread; the engine reads the values it automates
// while the list is held still.
struct EFFXAUTOMATION {
  using SetCallback = std::function<int32_t(EFFXAUTOMATION*, EFFX*, std::any value)>;
  using GetCallback = std::function<int32_t(EFFXAUTOMATION*, EFFX*, std::any& out)>;
  using TextCallback = std::function<int32_t(EFFXAUTOMATION*, EFFX*, std::wstring& out)>;
  using ActionCallback = std::function<int32_t(HWND parent, EFFXAUTOMATION*, EFFX*)>;

  EFFXAUTOMATION() = default;
  EFFXAUTOMATION(const EFFXAUTOMATION& other) = default;
  EFFXAUTOMATION& operator=(const EFFXAUTOMATION& other) = default;
  ~EFFXAUTOMATION() = default;

  // Copies `source` member by member into *this (names, ranges, value lists, std::any values,
  // callbacks). Used wherever a descriptor is appended to a list.
  void CopyConstruct(const EFFXAUTOMATION& source) { *this = source; }

  std::vector<std::weak_ptr<EFFX>> linkedEffects;
  std::array<uint64_t, 12> block1{};  // six 16-byte values
  uint64_t block1Words[2] = {};
  std::vector<uint64_t> records;
  uint64_t block2[2] = {};
  float scale = 0.5f;
  GUID guid{};  // identity of the parameter in saved automation ("guid")
  std::wstring group;
  uint64_t block3[2] = {};
  std::weak_ptr<void> linkedObject;
  uint8_t flags1[2] = {};
  uint32_t word1 = 0;
  int32_t colorKind = 0;                     // role of `color` (1, 2 and 4 occur)
  std::array<float, 4> color{};              // red, green, blue, alpha
  uint64_t block4[2] = {};
  int32_t int1 = 0;
  uint64_t block5[2] = {};
  std::wstring description;                  // tooltip
  std::array<std::wstring, 7> optionLabels;  // labels of the choices or sub-items, in order
  std::wstring name;                         // display name; saved values are matched by it
  std::wstring buttonText;                   // caption of a button parameter (type 13)
  uint64_t block6[2] = {};
  std::wstring text1;
  int32_t int2 = 0;
  int32_t type = 0;  // value type, see above
  int32_t int3 = 0;
  uint8_t barFlag = 0;
  uint8_t flag2 = 0;
  int32_t int4 = 0;
  std::any valueA;
  uint64_t paramIndex = 0;  // tells an effect's parameters apart in its callbacks ("par")
  std::any valuesB[3];
  std::weak_ptr<EFFX> ownerEffect;
  uint8_t centred = 0;
  int32_t commonCode = 0;  // 0 = the effect's own parameter; else a common parameter (11 "Active")
  int32_t int5 = 0;
  uint8_t lastChangedValue = 0;  // the value the `changed` callback saw last
  double minimum = 0.0;          // value range shown by the generic editor
  double maximum = 0.0;
  double doubles1[2] = {};
  double defaultValue = 0.0;  // restored by "Reset to default"
  std::wstring text2;
  int32_t animation = 0;  // animation mode ("ani"): 0 none, 1 or 2
  int32_t int6 = 0;
  std::vector<uint64_t> list1;
  uint8_t flag3 = 0;
  int32_t int7 = 0;
  uint64_t block7[6] = {};  // three 16-byte values
  int32_t int8 = 0;
  int32_t int9 = 0;
  uint64_t word2 = 0;
  uint8_t flag4 = 0;
  int32_t int10 = 0;
  SetCallback set;          // stores a value into the effect
  SetCallback changed;      // called when `lastChangedValue` changes
  GetCallback get;          // reads the current value from the effect
  TextCallback valueText;   // formats the current value as text
  ActionCallback action;    // runs the parameter's button or dialog
  std::any valuesC[3];
  SetCallback extraSet;
  GetCallback extraGet;
  std::array<uint8_t, 128> tail{};
};

// See the header comment.
class EFFX {
 public:
  // A rectangle in floats: position and size.
  struct FloatRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
  };

  // The channel mask: nine value ranges {from, to} that select what the effect acts on, in the
  // order red, green, blue, alpha, hue, saturation, lightness, x, y. A fresh record selects
  // everything: every range 0.0 to 1.0.
  struct ChannelMaskRanges {
    std::array<float, 18> values{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  };

  // One port of the effect mapped to a track port.
  struct PortMapEntry {
    int32_t port = 0;     // the effect's port
    int32_t channel = 0;  // the track port (channel) it connects to
    uint64_t connected = 0;
    std::shared_ptr<void> handle;  // run-time object; not saved
  };
  // The mapping of the effect's ports to track ports ("I/O Map").
  struct PortMap {
    std::vector<PortMapEntry> entries;
    uint64_t value = 0;
    uint32_t manual = 0;  // set: the map is the user's, saved with its entries
  };

  // Members of the kinds' own record.
  struct KindRecord {
    std::vector<GUID> items;
  };

  // The defaults of the member list, then a unique `clsid` (EnsureUniqueGuid).
  EFFX();
  EFFX(const EFFX& other);
  EFFX& operator=(const EFFX& other);

  // Live EFFX objects (of every kind); for leak tests.
  static int LiveCount() noexcept { return LiveCounter<EFFX>::Count(); }

  // Makes `clsid` unique: when it is not zero and `ghost` is zero, and an effect of a track chain
  // or of a part chain of any scene of any window in W::Windows() other than this one carries
  // the same value, `clsid` is cleared; a zero `clsid` then gets a new GUID. Main thread.
  void EnsureUniqueGuid();

  // ---- The fifty virtual operations, in slot order ---------------------------------------

  // 1. A mouse event over the effect's preview: `message` 0x200 (move) or 0x201 (left button
  // down) at x, y. Kinds that use it answer 0 when they used the event, 1 otherwise.
  // Base: E_NOTIMPL.
  virtual HRESULT HandlePreviewMouse(uint32_t message, float x, float y);
  // 2. Drops the cached device objects (B, C, then A; each member cleared before its object is
  // released) and zeroes the sizes of B and C. Harmless when called again.
  virtual void ReleaseDeviceResources();
  // 3. Clears the effect's output state (the plug-in wrapper forwards it to the hosted plug-in).
  // Base: does nothing.
  virtual void ClearOutput(int32_t a, int32_t b, int32_t c);
  // 4. Closes the effect's own editor window. Base: does nothing.
  virtual void CloseEditor();
  // 5. Repaints the effect's own editor window. Base: does nothing.
  virtual void RefreshEditor();
  // 6. Base: false.
  virtual bool FlagA() const;
  // 7. Base: false.
  virtual bool FlagB() const;
  // 8. Base: 0.
  virtual int32_t CodeA() const;
  // 9. Common parameters the effect does not want: bit 0 = no "Mask", bit 1 = no "Preset".
  // Base: 0.
  virtual uint32_t CommonParameterExclusions() const;
  // 10. Base: false.
  virtual bool FlagC() const;
  // 11. Whether the effect supports a channel mask. Base: false.
  virtual bool SupportsChannelMask() const;
  // 12. Draws new parameter values from `generator` within `settings`; `b` is the kind's.
  // Base: E_NOTIMPL.
  virtual HRESULT Randomize(std::mt19937& generator, std::uniform_real_distribution<double>* settings,
                            int32_t b);
  // 13. Randomize with the generator, a pointer to this call's copy of `settings` and `b`; its
  // result.
  virtual HRESULT RandomizeFrom(std::mt19937& generator, std::uniform_real_distribution<double> settings,
                                int32_t b);
  // 14. Opens the generic parameter editor over `parameters`, titled with DisplayName, for
  // `parent`; the dialog's result. `self` is the effect's own shared pointer, `project` its scene
  // (may be null). The generic editor is not part of the program yet: E_NOTIMPL.
  virtual HRESULT ShowAutomationEditor(HWND parent, int32_t mode, std::shared_ptr<EFFX> self, AE* project);
  // 15. Writes the values of `parameters` into `element`, one child "v" per parameter (its
  // "guid" when not zero, "n" name, "t" type, "par" paramIndex when not 0, "ani" when not 0 and
  // the value "v" for the integer, float, choice and text types). Skips parameters without a
  // `get` callback or without a value, and the "Active" parameter (commonCode 11) while the effect
  // is not bypassed. Answers 0.
  virtual int32_t SaveAutomationXml(XML3::XMLElement& element);
  // 16. Reads them back: for each child, the first parameter with the same "n" and "par" takes
  // "guid", its value (through `set`) and "ani" (when 1 or 2). A `set` that rebuilds the list is
  // followed by a new search (ten passes per child at most). Answers 0.
  virtual int32_t LoadAutomationXml(XML3::XMLElement& element);
  // 17. Builds `parameters`. Base: empties it and answers false.
  virtual bool BuildParameterList();
  // 18. Base: 0.
  virtual uint64_t ValueA() const;
  // 19. Hands the effect the parts it will act on (the auto-pan kind sizes its per-channel table
  // from their channel counts). Base: lets `owner` go, E_NOTIMPL.
  virtual HRESULT PrepareForParts(const std::vector<std::shared_ptr<PART>>& parts,
                                  std::shared_ptr<TRACK> owner);
  // 20. Appends the parameters every effect has to `parameters`. They are made by the effect
  // framework, which is not part of the program yet: the list is left as it is, E_NOTIMPL.
  virtual HRESULT BuildCommonParameterList(std::shared_ptr<EFFX> self);
  // 21. Base: false.
  virtual bool FlagD() const;
  // 22. Base: false.
  virtual bool FlagE() const;
  // 23. The effect's own editor window while it exists. Base: null.
  virtual HWND EditorWindowHandle() const;
  // 24. Small code of an audio kind (the frequency-mask menu entry is not offered for 1 and 4).
  // Base: 0.
  virtual int32_t KindCode() const;
  // 25. Base: E_NOTIMPL.
  virtual HRESULT ReservedResult();
  // 26. The effect's display name; `option` is passed through by the callers. Base: "".
  virtual std::wstring DisplayName(int32_t option) const;
  // 27. Base: DisplayName(option).
  virtual std::wstring SecondText(int32_t option) const;
  // 28. Appends DisplayName(option) to the zero-ended wide text in `buffer` (room for `capacity`
  // characters with the zero), cutting it to fit; the earlier text stays. Nothing happens for a
  // null buffer or a buffer whose text has no zero within `capacity`.
  virtual void AppendDisplayName(wchar_t* buffer, size_t capacity, int32_t option) const;
  // 29. Whether the effect runs in engine mode `mode`. Base: true. Audio thread.
  virtual bool AllowsMode(uint32_t mode) const noexcept;
  // 30. Whether the effect accepts carriers of `type` (audio kinds accept 0, MIDI filters 1,
  // video kinds and transitions 2). Base: true. Audio thread.
  virtual bool AcceptsType(int32_t type) const noexcept;
  // 31. Hands the effect an object. Base: lets `object` go.
  virtual void TakeObject(int32_t a, int32_t b, int32_t c, std::shared_ptr<void> object);
  // 32. Opens the effect's own settings dialog for `parent`. Base: false (no dialog).
  virtual bool OpenEditDialog(HWND parent, int32_t mode, std::shared_ptr<EFFX> self);
  // 33. OpenEditDialog(parent, mode, self) and its answer; `project` is the effect's scene.
  virtual bool OpenEditDialogFor(HWND parent, int32_t mode, std::shared_ptr<EFFX> self, AE* project);
  // 34. Whether the effect takes a side-chain signal from `source`. Base: false.
  virtual bool UsesSideChainSource(TRACK* source) const;
  // 35. Hands the effect a block of side-chain samples from `source`. Base: does nothing.
  virtual void SetSideChainInput(TRACK* source, uint64_t a, uint64_t b, std::span<const float> samples,
                                 bool active);
  // 36. Runs one block through the effect, in place. `channels` has one record per channel,
  // `channelRecords` and `channelValues` the further record and the value of each channel (a
  // missing entry reads as zero/null), `flags` the engine's mode.
  // Base: (1) a frequency mask that handles the block finishes it: answer channels[0].bytes;
  // (2) otherwise ProcessChannel for each channel from the first, answering the last result, 0
  // for no channel. Audio thread.
  virtual uint64_t ProcessBlock(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                                std::vector<ChannelSource>& channelRecords,
                                std::span<void* const> channelValues, uint32_t flags) noexcept;
  // 37. Processes channel `index` of `count`. Base: 0. Audio thread.
  virtual uint64_t ProcessChannel(uint32_t sampleRate, ChannelBuffer channel, ChannelSource channelRecord,
                                  void* value, uint32_t flags, size_t index, size_t count) noexcept;
  // 38. The plug-in wrapper's own block processing, with the arguments of ProcessBlock. Base: 0.
  // Audio thread.
  virtual int32_t ProcessExtended(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                                  std::vector<ChannelSource>& channelRecords,
                                  std::span<void* const> channelValues, uint32_t flags) noexcept;
  // 39. Base: an empty result.
  virtual std::any MakeHook() const;
  // 40. Hands the effect MIDI events of `part`. Base: lets `part` and `context` go, E_NOTIMPL.
  virtual HRESULT ProcessMidi(std::shared_ptr<PART> part, std::vector<std::any>& events, std::any context);
  // 41. Shows the "I/O Map" dialog over `portMap` for `parent`. The dialog belongs to plug-in
  // hosting and is not part of the program yet: false, `portMap` unchanged.
  virtual bool EditPortMap(HWND parent, int32_t mode);
  // 42. A new effect made by the copy constructor (same `clsid`).
  virtual std::shared_ptr<EFFX> Clone() const;
  // 43. Assigns every EFFX member from `other` (shared pointers shared, vectors and strings
  // copied, owner references and `clsid` included); true. Null: false, nothing changes.
  // Itself: true, nothing changes.
  virtual bool CopySettingsFrom(const EFFX* other);
  // 44. Lets `object` go.
  virtual void Detach(std::shared_ptr<void> object);
  // 45. Prepares for `sampleRate` Hz and `channelCount` channels. Base: does nothing.
  virtual void Prepare(uint32_t sampleRate, uint32_t channelCount);
  // 46. Writes the members kept in the project into the effect's element (attributes and child
  // elements named as listed with the members). Kinds call it first, then add their own.
  virtual void SaveXml(XML3::XMLElement& element);
  // 47. Reads what SaveXml wrote; a missing attribute gives the member its default. Kinds call it
  // first.
  virtual void LoadXml(XML3::XMLElement& element);
  // 48. S_OK when the kind processes 64-bit float samples. Base: E_NOTIMPL. Audio thread.
  virtual HRESULT SupportsDoubleSamples() const noexcept;
  // 49. Non-negative when the frequency-mask parameters are offered ("Audio Masks"); negative
  // shows "This effect does not support frequency masks". Base: E_NOTIMPL.
  virtual HRESULT SupportsFrequencyMask() const;
  // 50. Base: E_FAIL (delay, echo, flanger and reverb kinds answer 0).
  virtual HRESULT ReservedCheck() const;

  virtual ~EFFX();

  // ---- Members, in declaration order -------------------------------------------------------
  // Members without a comment of their own belong to the effect kinds; the base only constructs,
  // copies and destroys them. (file key) = the attribute or child of SaveXml/LoadXml.

  uint64_t headValue = 0;
  std::shared_ptr<void> headObjects[4];
  uint64_t headWords[2] = {};
  uint8_t bypass = 0;  // 1 = switched off; engines skip it ("bypass")
  uint8_t flag1 = 0;
  int32_t mode = 4;
  float opacity = 1.0f;  // mix amount of the result ("opacity", written when |opacity-1| >= 0.001)
  int32_t toggle = 0;    // 0/1 switch flipped by an effect menu command
  // The part of the carrier the effect applies to; the default covers everything
  // ("genericeff_range" child with "f" and "l", written when not the default).
  BYTERANGE range{0, -1};
  std::vector<GUID> itemList;
  uint64_t kindValues[10] = {};
  std::vector<GUID> groups;  // groups the effect belongs to ("group_0", "group_1", ...)
  std::any value1;
  int32_t reuse = 0;  // reuse count ("reuse"; a stored value replaces it only when positive)
  EffectTexts texts;
  std::map<uint64_t, std::array<float, 4>> keyedRects;
  uint64_t words1[2] = {};
  GUID clsid{};  // identity of this instance ("clsid")
  GUID ghost{};  // identity of the instance this one shadows; set: clsid is not checked ("ghost")
  std::any value2;
  std::shared_ptr<void> holder1;
  uint64_t sharedAudio = 0;  // ("shared_audio", decimal)
  uint32_t word1 = 0;
  GUID unstackGuid{};               // ("unstack_guid")
  std::vector<GUID> unstackGuids;   // ("unstack_guids_0", ...)
  Microsoft::WRL::ComPtr<IUnknown> deviceObjectA;  // cached device object
  uint8_t flags2[2] = {};
  uint32_t previewSettings[4] = {};  // set by kinds with HandlePreviewMouse
  int32_t automationActive = 0;      // ("autom_aeff")
  int32_t channelMask = 0;           // channels processed, bit mask; 0 = all ("channelmask")
  // Made when a project is read with a non-zero `channelMask` ("cmp" child).
  std::shared_ptr<ChannelMaskRanges> channelMix;
  Microsoft::WRL::ComPtr<IUnknown> deviceObjectB;
  uint64_t deviceObjectBSize = 0;
  Microsoft::WRL::ComPtr<IUnknown> deviceObjectC;
  uint64_t deviceObjectCSize = 0;
  // The automatable parameters, built by BuildParameterList and BuildCommonParameterList.
  std::vector<EFFXAUTOMATION> parameters;
  uint32_t word2 = 0;
  uint8_t bytes1[20] = {};
  KindRecord kindRecord;
  uint64_t words2[2] = {};
  GeometryHolder geometryMask;  // vector mask
  std::shared_ptr<GeometryHolder> sharedGeometryMask;  // when set, used instead of geometryMask
  std::shared_ptr<BITMAPMASK> bitmapMask;
  GUID trackingMask{};         // identity of the mask source ("mtmask")
  int32_t trackingMaskIndex = 0;  // ("mtmaski")
  FloatRect trackingMaskRect;  // ("mtr" child)
  void* textObject = nullptr;  // text object of the transform kinds
  uint64_t words3[3] = {};
  CURVE::CURVE curveTimes;  // time settings
  HWND editorWindow = nullptr;  // the effect's own editor while it is open
  std::shared_ptr<void> holder2;
  std::weak_ptr<PART> ownerPart;    // set when the effect is added to a part's chain
  std::weak_ptr<TRACK> ownerTrack;  // set when the effect is added to a track's chain
  uint64_t word3 = 0;
  uint8_t flags3[3] = {};  // the second is tested by the editing window's key handler
  int32_t applyWhileRecording = 0;  // 1 = also applied to the signal being recorded ("wrec")
  float factor2 = 1.0f;
  std::vector<uint64_t> list1;
  PortMap portMap;  // ("vmix" child, written when `manual` is set or it has an entry)
  std::vector<uint64_t> lists2[2];
  uint64_t words4[4] = {};
  int32_t adjustment = 0;    // ("adj")
  int32_t invisibility = 0;  // ("invisibility")
  uint8_t flag4 = 0;
  uint32_t processed = 0;  // set to 1 by the engine each time it runs the effect while recording
  // The frequency-band processor the effect's output goes through ("freqmask" child, with "dry"
  // and "declip" on the effect's element).
  AtomicSharedPtr<fmr> frequencyMask;

  [[no_unique_address]] LiveCounter<EFFX> liveCounter_;

 protected:
  // The first step of ProcessBlock, for kinds that process all channels together: offers the
  // block to the frequency mask; true when it handled the block (the kind then answers
  // channels[0].bytes and is done). Audio thread.
  bool RunFrequencyMask(uint32_t sampleRate, std::vector<ChannelBuffer>& channels) noexcept;
};
