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
// Parameters: an effect's BuildParameterList fills `parameters` with its own descriptors; audio
// effects end it with GetCommonAutomation (the "State" parameter), video effects and transitions
// with BuildCommonParameterList. The common parameters leave things out while the current
// project prefers simple video (SimpleVideoPreferred) and on systems older than Windows 8
// (OldSystem). SaveAutomationXml / LoadAutomationXml carry the parameter values in the effect's
// element; they work on the list as it is, so build it first.
//
// Units: sample rates in Hz; block sizes in bytes (ChannelBuffer::bytes = bytes per sample x
// samples, 4 or 8 bytes per sample); channel indexes from 0.
//
// Threads:
// - Main (window) thread: construction, copies, Clone, CopySettingsFrom, EnsureUniqueGuid, the
//   editor, dialog, parameter-list and XML operations, and changes of the members. The
//   constructor walks the effect chains of every open project without a lock: make effects where
//   no other thread changes those chains.
// - Audio engine threads: ProcessBlock, ProcessChannel, ProcessWithEvents, IsActiveFor,
//   AcceptsType and CanProcess64Bit. They are noexcept; overrides must not allocate, must not hold a
//   lock for longer than a few instructions and must not throw. The engine reads `bypass`,
//   `applyWhileRecording`, `range` and `portMap` and writes `processed` without a lock, and reads
//   the members that automation changes while the parameter list is held still.
//   `frequencyMask` is the one member the main thread may replace while the engine runs the
//   effect: it is read and replaced atomically, and ProcessBlock keeps its own reference for the
//   whole block.
#include <windows.h>

#include <d2d1.h>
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
#include <tuple>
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
// `type` (the parameter's kind) fixes what the std::any values carry:
//   0, 5, 16, 19   int64_t (switches are 0 and 1)
//   1, 6, 26       float
//   2              EFFXAUTOMATION::Choice: (option names, selected index); a value being set may
//                  have an empty name list
//   3, 43          EFFXAUTOMATION::Color without alpha; 4, 25, 44 with alpha (red, green, blue,
//                  alpha)
//   7, 9           std::wstring
//   12             std::vector<float>
//   13             none: a button (`buttonText`, `action`)
//   21             int64_t flags of a menu whose items are `optionLabels` (the "Mask" parameter)
//   31             BRUSH*: the getter answers the effect's own brush; a brush handed to the
//                  setter lives for the call only (the setter copies it)
//   39             D2D1_RECT_F (left, top, right, bottom)
//   41             none: the state menu of an effect, items in `optionLabels`; never saved
// Reading a value: ReadValue. Writing: the `set` callback with a value of the kind's type; a
// setter given another type answers E_INVALIDARG or lets std::bad_any_cast escape, as the
// parameter says.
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
  using Choice = std::tuple<std::vector<std::wstring>, int32_t>;
  using Color = D2D1_COLOR_F;

  // The current value read through `get` with `effect`: empty when there is no getter, when it
  // answers a negative code or when it leaves the value empty.
  std::any ReadValue(EFFX* effect) {
    std::any value;
    if (!get) return value;
    const GetCallback call = get;  // the getter may change the list that holds this descriptor
    if (call(this, effect, value) < 0) value.reset();
    return value;
  }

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
  int32_t colorKind = 0;                     // colour class of `color` (1 to 4 occur)
  std::array<float, 4> color{};              // red, green, blue, alpha
  uint64_t block4[2] = {};
  int32_t int1 = 0;
  uint64_t block5[2] = {};
  std::wstring description;                  // tooltip
  std::array<std::wstring, 7> optionLabels;  // item texts of a menu parameter (kinds 21, 41)
  std::wstring name;                         // display name; saved values are matched by it
  std::wstring buttonText;                   // caption of a button parameter (type 13)
  uint64_t block6[2] = {};
  std::wstring text1;
  int32_t int2 = 0;
  int32_t type = 0;  // value type, see above
  int32_t int3 = 0;
  uint8_t barFlag = 0;  // set: kind, animation and range are saved with the value ("bar")
  uint8_t flag2 = 0;
  int32_t int4 = 0;
  std::any valueA;
  uint64_t paramIndex = 0;  // owner key: tells parameters of one name apart ("par")
  std::any valuesB[3];
  std::weak_ptr<EFFX> ownerEffect;  // the effect the parameter belongs to (the "State" parameter)
  uint8_t centred = 0;              // the range is centred on 0 (the common "Time shift")
  // The parameter's id: the effect's own numbering, or the fixed id of a common parameter (1
  // "Blend", 2 "Source", 3 "Target", 11 "Active", 21 "Mask", 39 "State", ...).
  int32_t commonCode = 0;
  int32_t int5 = 0;
  uint8_t lastChangedValue = 0;  // the value the `changed` callback saw last
  double minimum = 0.0;          // value range shown by the generic editor
  double maximum = 0.0;
  double doubles1[2] = {};
  double defaultValue = 0.0;  // restored by "Reset to default"; for a choice the default index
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

    // "x", "y", "w", "h" ("%f"), always.
    void SaveXml(XML3::XMLElement& element) const;
    // The same four; a missing or unreadable one (or one that is not a finite number) takes the
    // matching value of `defaults`.
    void LoadXml(const XML3::XMLElement& element, const FloatRect& defaults);
  };

  // The channel mask: nine value ranges {from, to} that select what the effect acts on, in the
  // order red, green, blue, alpha, hue, saturation, lightness, x, y. A fresh record selects
  // everything: every range 0.0 to 1.0.
  struct ChannelMaskRanges {
    std::array<float, 18> values{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};

    // All eighteen values, always: "rf", "rt", "gf", "gt", ... "yf", "yt" (f from, t to).
    void SaveXml(XML3::XMLElement& element) const;
    // The nine "from" values [0.0], then the nine "to" values [1.0].
    void LoadXml(const XML3::XMLElement& element);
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

    // Removes the element's children, writes "manual" always and, for a manual map, per entry i
    // "x<i>" (connected), "f<i>" (port) and "t<i>" (channel). A map that is not manual writes no
    // entries.
    void SaveXml(XML3::XMLElement& element) const;
    // "manual" [0]; the entries are emptied and, for a manual map, read for i = 0, 1, ... until
    // "x<i>" is missing: {port "f<i>" [0], channel "t<i>" [0], connected "x<i>" [1]}.
    void LoadXml(const XML3::XMLElement& element);
  };
  // The names the channel-map dialog and the element form use.
  using ChannelMap = PortMap;
  using ChannelMapEntry = PortMapEntry;

  // Members of the kinds' own record.
  struct KindRecord {
    std::vector<GUID> items;
  };

  // The family of an effect as the common parameters tell effects apart.
  enum class Family : uint8_t {
    Other = 0,         // audio effects, MIDI filters, curve effects, ...
    VideoEffect = 1,   // VIDEOEFFECT and the kinds derived from it
    Transition = 2,    // TRANSITION and the kinds derived from it
    HostedPlugin = 3,  // the plug-in effect wrapper (VSTEFF)
  };

  // Colours of the common parameters (red, green, blue, alpha): A for the timing, blending and
  // masking parameters, B for the time parameters of time-based effects.
  static constexpr std::array<float, 4> kCommonColorA{0.82f, 0.0f, 0.0f, 0.9f};
  static constexpr std::array<float, 4> kCommonColorB{0.7f, 0.6f, 0.0f, 0.9f};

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

  // The effect's family: the one given to the constructor by a derived base; for an effect made
  // without one, Transition when it is a TRANSITION, VideoEffect when it takes video parts but
  // not audio ones (VIDEOEFFECT's AcceptsType), else Other. Main thread.
  Family GetFamily() const;

  // The frequency mask in the effect's element (also used by SaveAutomationXml /
  // LoadAutomationXml on theirs): with a mask, child "freqmask" (the processor's own form), then
  // "dry" when above 0 and "declip" when not 0. The reader makes a new mask from a child
  // "freqmask" with "dry" [0.0] and "declip" [0] and puts it in place of the old one; without the
  // child the old one stays. Main thread.
  void SaveFreqMaskXml(XML3::XMLElement& element) const;
  void LoadFreqMaskXml(XML3::XMLElement& element);

  // ---- Common parameters -------------------------------------------------------------------

  // The shared builder: appends the "State" parameter (kind 41, id 39, group "Common
  // Parameters", owner `self`) to `list`. Its seven item texts follow `effect`'s family; its get
  // answers 0 and leaves the value empty, its set does nothing. `unused` is not read and
  // `requestCodes` (audio effects pass {11} or {11, 13, 22}) select nothing further. An empty
  // `self` is looked up among the open projects (FindEffectSharedPtr); a null `effect` appends
  // nothing. Main thread.
  static void GetCommonAutomation(std::vector<EFFXAUTOMATION>& list, int32_t unused, EFFX* effect,
                                  const std::vector<int32_t>& requestCodes, std::shared_ptr<EFFX> self);
  // Appends the "Mask" parameter (kind 21, id 21, six item texts) to `parameters` when
  // `maskSwitch` is set, bit 0 of CommonParameterExclusions is clear and SimpleVideoPreferred is
  // false. Its get answers flags as int64_t: bit 2 while `adjustment` is non-zero; for a video
  // effect or a transition also bit 0 while the geometry mask holds a geometry and bit 1 while
  // there is a bitmap mask. Its set does nothing. Main thread.
  void AppendMaskParameter(bool maskSwitch);
  // The current project's "prefersimplevideo" setting (W::GetMain(false), its current project);
  // false while there is no application object or it holds no project. Main thread.
  static bool SimpleVideoPreferred();
  // True on systems older than Windows 8 (found on the first call unless start-up set it).
  // Any thread.
  static bool OldSystem() noexcept;
  static void SetOldSystem(bool old) noexcept;

  // ---- The fifty virtual operations, in slot order ---------------------------------------

  // 1. A mouse event over the effect's preview: `message` WM_MOUSEMOVE (512) or WM_LBUTTONDOWN
  // (513) at x, y (fractions 0 to 1 of the preview). Kinds that use it answer 0 when they used the
  // event, 1 otherwise. Base: E_NOTIMPL.
  virtual HRESULT PreviewMouse(uint32_t message, float x, float y);
  // 2. Drops the cached device objects (B, C, then A; each member cleared before its object is
  // released) and zeroes the sizes of B and C. Harmless when called again.
  virtual void ReleaseDeviceResources();
  // 3. An event for the effect's editor (the plug-in wrapper passes it to the hosted plug-in).
  // Base: does nothing.
  virtual void EditorEvent(int32_t a, int32_t b, int32_t c);
  // 4. Closes the effect's own editor window. Base: does nothing.
  virtual void CloseEditor();
  // 5. Repaints the effect's own editor window. Base: does nothing.
  virtual void RefreshEditor();
  // 6. Base: false.
  virtual bool QueryFlagA() const;
  // 7. Base: false.
  virtual bool QueryFlagB() const;
  // 8. Base: 0.
  virtual int32_t QueryMode() const;
  // 9. Common parameters the effect does not want: bit 0 leaves out "Mask"; bits 1 and 2 are set
  // by some kinds and change nothing in the common list. Base: 0.
  virtual uint32_t CommonParameterExclusions() const;
  // 10. Base: false.
  virtual bool QueryFlagC() const;
  // 11. Whether the effect supports a channel mask (decides an item text of the "State"
  // parameter of video effects and transitions). Base: false.
  virtual bool SupportsChannelMask() const;
  // 12. Sets the effect's parameters to random values drawn from `generator` within `settings`;
  // `b` is the kind's. Base: E_NOTIMPL.
  virtual HRESULT Randomize(std::mt19937& generator, std::uniform_real_distribution<double> settings, int32_t b);
  // 13. Randomize with the generator, a copy of `settings` and `b`; its answer.
  virtual HRESULT RandomizeWith(std::mt19937& generator, const std::uniform_real_distribution<double>& settings,
                                int32_t b);
  // 14. Opens the generic parameter editor over `parameters`, titled with DisplayName, for
  // `parent`; `self` is the effect's own shared pointer, `project` its project (may be null).
  // The generic parameter editor is not part of the program yet: lets `self` go, E_NOTIMPL.
  virtual HRESULT ShowAutomationEditor(HWND parent, int32_t mode, std::shared_ptr<EFFX> self, AE* project);
  // 15. Writes the current values of `parameters` and the frequency mask into `element` (kinds
  // pass their element's child "p"): the mask as child "freqmask" with "dry" and "declip" on
  // `element`, then one child "v" per saved parameter, in list order. Left out: parameters
  // without a readable value, state parameters (kind 41), "Mask" (id 21), and "Active" (id 11),
  // "Source" (2), "Target" (3) and "Blend" (1) while they hold their default. Answers 0.
  virtual int32_t SaveAutomationXml(XML3::XMLElement& element);
  // 16. Reads them back: a child "freqmask" replaces the frequency mask; then each child, whatever
  // its name, goes to the first parameter (not kind 41) of the same "n" and "par", which takes
  // "guid", the bar settings, its value (through `set`, read by the parameter's kind) and "ani"
  // (1 or 2 only). A `set` that changes the list's length is followed by a new search for the same
  // child (ten passes per child at most). Children that find no parameter are ignored; values
  // that do not scan read as 0 (a choice: the parameter's default index). Answers 0.
  virtual int32_t LoadAutomationXml(XML3::XMLElement& element);
  // 17. Builds `parameters`. Base: empties it and answers false.
  virtual bool BuildParameterList();
  // 18. Base: null.
  virtual void* EmptyQuery() const;
  // 19. Hands the effect the parts and the track it will act on (the auto-pan kind sizes its
  // per-channel table from their channel counts). Base: lets `track` go, E_NOTIMPL.
  virtual HRESULT AcceptItems(const std::vector<std::shared_ptr<PART>>& parts, std::shared_ptr<TRACK> track);
  // 20. Appends the common parameters to `parameters` (`self`: the effect's own shared pointer;
  // looked up among the open projects when empty). Base: the "State" parameter
  // (GetCommonAutomation); then, unless `noCommonParameters` is set, for an effect that is neither
  // a video effect nor a transition: "Blend" (old-system and simple-video flags clear), "Source"
  // and "Target" (mask switch set, simple-video flag clear) - whose values such an effect does not
  // have - and "Mask" (AppendMaskParameter). VIDEOEFFECT and TRANSITION call this first and
  // append their own parameters, ending with AppendMaskParameter. Answers S_OK.
  virtual HRESULT BuildCommonParameterList(std::shared_ptr<EFFX> self);
  // 21. Base: false.
  virtual bool QueryFlagD() const;
  // 22. True for effects with an own editor window. Base: false.
  virtual bool HasEditor() const;
  // 23. The effect's own editor window while it exists. Base: null.
  virtual HWND GetEditorWindow() const;
  // 24. A small kind number of the effect (4 or 5 for the multiband dynamics processor; the
  // frequency-mask menu entry is not offered for 1 and 4). Base: 0.
  virtual int32_t Kind() const;
  // 25. Base: E_NOTIMPL.
  virtual HRESULT ReservedCall();
  // 26. The effect's display name; `option` is passed through by the callers. Base: "".
  virtual std::wstring DisplayName(int32_t option) const;
  // 27. Base: DisplayName(option).
  virtual std::wstring SecondText(int32_t option) const;
  // 28. Appends DisplayName(option) to the zero-ended wide text in `buffer` (room for `capacity`
  // characters with the zero), cutting it to fit; the earlier text stays. Nothing happens for a
  // null buffer or a buffer whose text has no zero within `capacity`.
  virtual void AppendDisplayName(wchar_t* buffer, size_t capacity, int32_t option) const;
  // 29. Whether the engine runs the effect in engine mode `mode` (asked before each run of a
  // chain). Base: true. Audio thread.
  virtual bool IsActiveFor(uint32_t mode) const noexcept;
  // 30. Whether the effect accepts parts or tracks of `type` (0 audio, 1 MIDI, 2 video, others for
  // curve kinds). Base: true. Audio thread.
  virtual bool AcceptsType(int32_t type) const noexcept;
  // 31. Hands the effect an object: the factory passes 0, the address of its first target part
  // record, the number of records and the track. Base: lets `object` go.
  virtual void AcceptObject(int32_t code, uintptr_t items, size_t count, std::shared_ptr<void> object);
  // 32. Opens the effect's own settings dialog for `parent`. Base: false (no dialog).
  virtual bool OpenEditDialog(HWND parent, int32_t mode, std::shared_ptr<EFFX> self);
  // 33. OpenEditDialog(parent, mode, self) and its answer; `project` is the effect's project.
  virtual bool ShowEditor(HWND parent, int32_t mode, std::shared_ptr<EFFX> self, AE* project);
  // 34. Whether the effect takes a side-chain signal from `source`. Base: false.
  virtual bool UsesSideChainFrom(TRACK* source) const;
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
  // 38. The plug-in wrapper's own block processing with MIDI events, with the arguments of
  // ProcessBlock. Base: 0. Audio thread.
  virtual int32_t ProcessWithEvents(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                                    std::vector<ChannelSource>& channelRecords,
                                    std::span<void* const> channelValues, uint32_t flags) noexcept;
  // 39. Base: an empty value.
  virtual std::any QueryOptionalValue() const;
  // 40. Hands the effect MIDI events of `part`. Base: lets `part` and `context` go, E_NOTIMPL.
  virtual HRESULT ProcessMidiEvents(std::shared_ptr<PART> part, std::vector<std::any>& events, std::any context);
  // 41. Shows the channel-map dialog over `portMap` for `parent`. The dialog belongs to plug-in
  // hosting and is not part of the program yet: false, `portMap` unchanged.
  virtual bool EditChannelMap(HWND parent, int32_t mode);
  // 42. A new effect made by the copy constructor (same `clsid`).
  virtual std::shared_ptr<EFFX> Clone() const;
  // 43. Assigns every EFFX member from `other` (shared pointers shared, vectors and strings
  // copied, owner references and `clsid` included); true. Null: false, nothing changes.
  // Itself: true, nothing changes.
  virtual bool CopySettingsFrom(const EFFX* other);
  // 44. Lets `object` go.
  virtual void ReleaseObject(std::shared_ptr<void> object);
  // 45. Prepares for `sampleRate` Hz and `channelCount` channels. Base: does nothing.
  virtual void Prepare(uint32_t sampleRate, uint32_t channelCount);
  // 46. Writes the members kept in the project into the effect's element (attributes and child
  // elements named as listed with the members; values equal to their defaults are left out).
  // The time curve's points are sorted by position first (in place, equal positions keep their
  // order); the child "gmask" is always there (empty without a geometry mask); a bitmap mask that
  // is a renderer's copy of another mask is not written. Kinds call it first, then add their own.
  virtual void SaveXml(XML3::XMLElement& element);
  // 47. Reads what SaveXml wrote; a missing or unreadable attribute gives the member the reader's
  // default (which may differ from a new effect's). Kept as they were when the element does not
  // say otherwise: a null or unreadable "clsid" or "ghost", a "reuse" that is not positive, the
  // channel-mask ranges while "channelmask" is 0, the bitmap mask without a child "bmask", the
  // geometry mask without a child "gmask", the frequency mask without a child "freqmask", and the
  // separately held geometry mask always. Kinds call it first.
  virtual void LoadXml(XML3::XMLElement& element);
  // 48. S_OK when the effect can process 64-bit float samples. Base: E_NOTIMPL. Audio thread.
  virtual HRESULT CanProcess64Bit() const noexcept;
  // 49. Non-negative when the frequency-mask parameters are offered ("Audio Masks"); negative
  // shows "This effect does not support frequency masks". Base: E_NOTIMPL.
  virtual HRESULT SupportsFrequencyMask() const;
  // 50. Base: E_FAIL (delay, echo, flanger and reverb kinds answer 0).
  virtual HRESULT CheckInstance() const;

  virtual ~EFFX();

 protected:
  // For derived bases (VIDEOEFFECT, TRANSITION, VSTEFF): the defaults, then a unique `clsid`, with
  // the family the common parameters see.
  explicit EFFX(Family family);

 public:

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
  int32_t applyToPreview = 0;  // non-zero: the effect also acts in the part preview
  // The part of the carrier the effect applies to; the default covers everything
  // ("genericeff_range" child with "f" and "l", written when not the default).
  BYTERANGE range{0, -1};
  std::vector<GUID> itemList;
  uint64_t kindValues[10] = {};
  std::vector<GUID> groups;  // groups the effect belongs to ("group_0", "group_1", ...)
  std::any value1;
  // Reuse count ("reuse": the low 32 bits, written when not 0; a stored value replaces it only
  // when positive).
  int64_t reuse = 0;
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
  uint32_t previewSettings[4] = {};  // set by kinds with PreviewMouse
  int32_t automationActive = 0;      // ("autom_aeff")
  int32_t channelMask = 0;           // channel-mask switch ("channelmask")
  // The channel-mask ranges; made when a project is read with a non-zero `channelMask` ("cmp"
  // child).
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
  GeometryHolder geometryMask;  // the drawn mask ("Geometry Mask", "gmask" child)
  std::shared_ptr<GeometryHolder> sharedGeometryMask;  // when set, used instead of geometryMask
  std::shared_ptr<BITMAPMASK> bitmapMask;  // the picture mask ("Bitmap Mask", "bmask" child)
  GUID trackingMask{};         // identity of the mask source ("mtmask")
  int32_t trackingMaskIndex = 0;  // ("mtmaski")
  FloatRect trackingMaskRect;  // ("mtr" child)
  void* textObject = nullptr;  // text object of the transform kinds
  uint64_t words3[3] = {};
  CURVE::CURVE curveTimes;  // time curve ("ctime" child)
  HWND editorWindow = nullptr;  // the effect's own editor while it is open
  std::shared_ptr<void> holder2;
  std::weak_ptr<PART> ownerPart;    // set when the effect is added to a part's chain
  std::weak_ptr<TRACK> ownerTrack;  // set when the effect is added to a track's chain
  uint64_t word3 = 0;
  uint8_t flags3[3] = {};  // the second is set when an edit inserts the effect into a chain
  int32_t applyWhileRecording = 0;  // 1 = also applied to the signal being recorded ("wrec")
  float factor2 = 1.0f;
  std::vector<uint64_t> list1;
  PortMap portMap;  // ("vmix" child, written when `manual` is set or it has an entry)
  std::vector<uint64_t> lists2[2];
  uint64_t words4[4] = {};
  int32_t adjustment = 0;    // adjustment mode ("adj"; bit 2 of the "Mask" parameter)
  int32_t invisibility = 0;  // ("invisibility")
  // Set: BuildCommonParameterList adds only the "State" parameter.
  uint8_t noCommonParameters = 0;
  // Run mark: set to 1 by the engine just before it runs the effect (track jobs, level feeds,
  // aux buses).
  uint32_t processed = 0;
  // The frequency-band processor the effect's output goes through ("freqmask" child, with "dry"
  // and "declip" on the effect's element).
  AtomicSharedPtr<fmr> frequencyMask;

  [[no_unique_address]] LiveCounter<EFFX> liveCounter_;

 private:
  // The family belongs to the object's class: copies take it, assignment leaves it alone.
  struct FamilyTag {
    Family value = Family::Other;
    FamilyTag() = default;
    explicit FamilyTag(Family f) : value(f) {}
    FamilyTag(const FamilyTag&) = default;
    FamilyTag& operator=(const FamilyTag&) { return *this; }
  };
  FamilyTag family_;

 protected:
  // The first step of ProcessBlock, for kinds that process all channels together: offers the
  // block to the frequency mask; true when it handled the block (the kind then answers
  // channels[0].bytes and is done). Audio thread.
  bool RunFrequencyMask(uint32_t sampleRate, std::vector<ChannelBuffer>& channels) noexcept;
};

// The spelling the other subsystems use for the channel-mask ranges.
using CHANNELMASKPARAMS = EFFX::ChannelMaskRanges;
