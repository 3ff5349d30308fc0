// The effect factory. Design notes:
// - The id table is one constant array of rows {id, class, variant, base kind, how it is made};
//   a map from id to row is built from it once. Rows whose class exists are made as that class
//   (TRS_FADE, TransitionFromEffect around VE_CROSS, VE_CROSS, the plug-in effects); every other
//   row makes the stand-in of its base kind with its class name and variant.
// - The neighbouring makers that have no home yet (the MIDI-filter, curve and text-effect
//   factories, the shader transition, the MIDI-texture effect, the ducking compressor and the
//   normalising amplifier) are small local functions that make the same classes (as stand-ins
//   where the class has not landed); the user-shader lists do not exist yet, so no name is found
//   there.
// - A "faustx_" path is checked before it goes anywhere near the Faust compiler: only sources
//   under the Faust data folder or picked by the user in this run may be compiled and run.
#include "effects/EffectFactory.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <any>
#include <cctype>
#include <cwctype>
#include <map>
#include <mutex>
#include <tuple>

#include "assistant/FaustEffects.h"
#include "clipfx/VIDEOEFFECT.h"
#include "effects/BuiltInPlugins.h"
#include "effects/EffectDataFolders.h"
#include "effects/StandInEffects.h"
#include "effects/Transform2DEffect.h"
#include "fxfilters/MIDIF_RA.h"
#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "text/Utf8Text.h"
#include "transitions/TRANSITION.h"
#include "transitions/TransitionFromEffect.h"
#include "ui/AppMessageBox.h"
#include "ui/TaskDialogs.h"
#include "videngine/BITMAPMASK.h"
#include "xml3/XML3.h"

namespace {

using Kind = EffectBaseKind;

// How a row is made beyond its class's default construction.
enum class Make {
  StandIn,      // the stand-in of the row's class and variant
  WithParts,    // the same, made with a copy of the target parts
  Normalizing,  // the normalising amplifier (fresh effects only)
  Faust,        // the Faust plug-in
  BuiltIn,      // a built-in plug-in
  FadeTransition,
  CrossTransition,   // TransitionFromEffect around VE_CROSS<0>
  ShaderTransition,  // TransitionFromEffect around VE_CROSS<23>, no shader name
  Cross0,
  Cross24,
};

struct Row {
  const char* id;
  const char* className;
  const char* variant;
  Kind kind;
  Make make;
};

constexpr Kind A = Kind::Audio;
constexpr Kind V = Kind::Video;
constexpr Kind T = Kind::Transition;
constexpr Make S = Make::StandIn;

// The id table: 49 audio rows, 16 plug-in rows, 11 AI and tool rows, 37 transition rows and 90
// video-effect rows.
constexpr Row kRows[] = {
    // Audio effects.
    {"mute", "MUTE", "", A, S},
    {"invert", "INVERT", "", A, S},
    {"eaud", "EAUD", "", A, S},
    {"pitchfix", "PITCHFIX", "", A, S},
    {"envelope", "ENVELOPE", "target parts", A, Make::WithParts},
    {"gequalizer", "GEQU", "target parts", A, Make::WithParts},
    {"pequalizer", "PEQU", "target parts", A, Make::WithParts},
    {"netout", "NetworkOut", "", A, S},
    {"netin", "NetworkIn", "", A, S},
    {"compressor", "COMPRESSOR3", "compressor, single band", A, S},
    {"mcompressor", "COMPRESSOR3", "compressor, multiband", A, S},
    {"subhost", "COMPRESSOR3", "compressor, multiband, side-chain host", A, S},
    {"expander", "COMPRESSOR3", "expander, single band", A, S},
    {"mexpander", "COMPRESSOR3", "expander, multiband", A, S},
    {"ngate", "COMPRESSOR3", "gate, single band", A, S},
    {"mngate", "COMPRESSOR3", "gate, multiband", A, S},
    {"reverb", "REVERB", "1", A, S},
    {"quickreverb", "REVERB", "0", A, S},
    {"studioreverb", "STUDIOREVERB", "", A, S},
    {"cloudseed", "CLOUDSEED", "", A, S},
    {"spatial1", "SPATIAL", "0", A, S},
    {"spatial2", "SPATIAL", "1", A, S},
    {"spatial3", "SPATIAL", "2", A, S},
    {"amplify", "AMPLIFY", "", A, S},
    {"pitchshift", "PITCHSHIFT", "1, 0, 0", A, S},
    {"timestretch", "TIMESTRETCH", "1", A, S},
    {"fade", "FADE", "", A, S},
    {"afade", "FADE", "", A, S},
    {"apan", "APAN", "", A, S},
    {"awiden", "AWIDEN", "", A, S},
    {"flanger", "FLANGER", "", A, S},
    {"vibrato", "VIBRATO", "", A, S},
    {"tremolo", "TREMOLO", "", A, S},
    {"phaser", "PHASER", "", A, S},
    {"anoise", "NOISE", "", A, S},
    {"chorus", "CHORUS", "", A, S},
    {"echo", "ECHO", "", A, S},
    {"delay", "DELAY", "", A, S},
    {"basicdelayline", "K1::BasicDelayLineEff", "", A, S},
    {"pingpongdelay", "K4::PingPong", "", A, S},
    {"crossstereodelayline", "K2::CrossStereoDelayEff", "", A, S},
    {"moorerreverb", "K3::MoorerReverb", "", A, S},
    {"quickfilter", "FILTER", "0, 1, 0", A, S},
    {"filter", "FILTER", "1, 1, 0", A, S},
    {"allpass", "ALLPASS", "", A, S},
    {"autowah", "AUTOWAH", "", A, S},
    {"bitcrush", "BITCRUSH", "", A, S},
    {"nr", "NR", "", A, S},
    {"normalize", "AMPLIFY", "normalizing", A, Make::Normalizing},
    // Built-in plug-ins and the Faust plug-in.
    {"myvsts2|c1bitcrusher", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|acceleration2", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|adclip7", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|apicolypse", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|Density", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|PurestEcho", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|spiral2", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|srsly", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|AtmosphereBuss", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|awmodulation", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|ultrasonic", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|wider", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|deess", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|dehiss", "VSTEFF", "", A, Make::BuiltIn},
    {"myvsts2|buildatpdf", "VSTEFF", "", A, Make::BuiltIn},
    {"faust", "VSTEFF", "faust64.vst3", A, Make::Faust},
    // AI and external-tool video effects, and the audio effect chain.
    {"bgremai", "VE_BGREMAI", "", V, S},
    {"imageeditpromptai", "VE_IMAGEDITPROMPTAI", "", V, S},
    {"imageeditprompt2ai", "VE_IMAGEDITPROMPT2AI", "", V, S},
    {"imagefacerestoreai", "VE_FRAI", "", V, S},
    {"imageffenhancerai", "VE_FFEAI", "", V, S},
    {"imagefienhancerai", "VE_FFIAI", "", V, S},
    {"imageficolorizerai", "VE_FFCAI", "", V, S},
    {"detr", "VE_DETR", "", V, S},
    {"inpaint", "VE_INPAINT", "empty drawing object, empty source", V, S},
    {"caf", "VE_CAF", "0, empty drawing object, 25", V, S},
    {"acombiner", "VE_ACOMBINER", "", A, S},
    // Transitions.
    {"trs_fade", "TRS_FADE", "", T, Make::FadeTransition},
    {"trs_cfade", "TRS_CFADE", "", T, S},
    {"trs_blend", "TRS_BLEND", "", T, S},
    {"trs_zoom", "TRS_ZOOM", "", T, S},
    {"trs_sepia", "TRS_SEPIA", "", T, S},
    {"trs_temperature", "TRS_TINT", "", T, S},
    {"trs_ripple", "TRS_RIPPLE", "", T, S},
    {"trs_vignette", "TRS_VIGNETTE", "", T, S},
    {"trs_gblur", "TRS_GBLUR", "", T, S},
    {"trs_dblur", "TRS_DBLUR", "", T, S},
    {"trs_threeper", "TRS_THREEPERSPECTIVE", "", T, S},
    {"trs_cross", "TransitionFromEffect", "VE_CROSS<0>", T, Make::CrossTransition},
    {"trs_hlsl", "TransitionFromEffect", "VE_CROSS<23>", T, Make::ShaderTransition},
    {"trs_move", "TRS_MOVE", "", T, S},
    {"trs_line", "TRS_LINE", "0", T, S},
    {"trs_curtain", "TRS_LINE", "4", T, S},
    {"trs_pinch", "TRS_LINE", "6", T, S},
    {"trs_posterize", "TRS_POSTERIZE", "", T, S},
    {"tposterize", "TRS_POSTERIZE", "", T, S},
    {"trs_erode", "TRS_MORPHOLOGY", "0", T, S},
    {"terode", "TRS_MORPHOLOGY", "0", T, S},
    {"trs_dilate", "TRS_MORPHOLOGY", "1", T, S},
    {"tdilate", "TRS_MORPHOLOGY", "1", T, S},
    {"trs_emboss", "TRS_EMBOSS", "", T, S},
    {"temboss", "TRS_EMBOSS", "", T, S},
    {"trs_displ", "TRS_DISPLACEMENT", "", T, S},
    {"trs_squares", "TRS_JIGSAW", "squares", T, S},
    {"trs_flips", "TRS_JIGSAW", "flips", T, S},
    {"trs_zooms", "TRS_JIGSAW", "zooms", T, S},
    {"trs_jigsaw", "TRS_JIGSAW", "jigsaw", T, S},
    {"trs_geometrycircle", "TRS_CIRCLE", "", T, S},
    {"trs_geometryclock", "TRS_CLOCK", "", T, S},
    {"trs_windmill", "TRS_WINDMILL", "", T, S},
    {"trs_geometryrectangle", "TRS_RECTANGLE", "", T, S},
    {"trs_svg", "TRS_SVG", "", T, S},
    {"trs_svgstar", "TRS_STARSVG", "", T, S},
    {"trs_svgheart", "TRS_HEARTSVG", "", T, S},
    // Video effects.
    {"sepia", "VE_SEPIA", "", V, S},
    {"tint", "VE_TINT", "", V, S},
    {"temperature", "VE_TEMPERATURE", "", V, S},
    {"c_flood", "VE_FLOOD", "0", V, S},
    {"c_bgeraser", "VE_FLOOD", "1", V, S},
    {"c_turbulence", "VE_TURBULENCE", "", V, S},
    {"c_blend", "VE_BLEND", "", V, S},
    {"c_cross", "VE_CROSS<0>", "", V, Make::Cross0},
    {"c_hlsl", "VE_CROSS<24>", "", V, Make::Cross24},
    {"c_alphamask", "VE_ALPHAMASK", "", V, S},
    {"c_acomposite", "VE_ARITHMETIC", "", V, S},
    {"c_displace", "VE_DISPLACE", "", V, S},
    {"c_composite", "VE_COMPOSITE", "", V, S},
    {"mirror", "VE_MIRRORX", "", V, S},
    {"hs", "VE_HS", "", V, S},
    {"posterize", "VE_POSTERIZE", "", V, S},
    {"morphology", "VE_MORPHOLOGY", "", V, S},
    {"disp", "VE_DISPLACEMENT", "", V, S},
    {"emboss", "VE_EMBOSS", "", V, S},
    {"colormatrix", "VE_COLORMATRIX", "", V, S},
    {"blackandwhite", "VE_BW", "", V, S},
    {"polaroid", "VE_PL", "", V, S},
    {"matchcolor", "VE_COLORMATCH", "", V, S},
    {"oldphoto", "VE_OP", "", V, S},
    {"convolvematrix", "VE_CONVOLVEMATRIX", "", V, S},
    {"lumalpha", "VE_LUMALPHA", "", V, S},
    {"brightness", "VE_BRIGHTNESS", "", V, S},
    {"triplebrightness", "VE_TRIB", "0", V, S},
    {"triplebrightness2", "VE_TRIB", "1", V, S},
    {"opacity", "VE_OPACITY", "", V, S},
    {"maskin", "VE_MASKINOUT", "0", V, S},
    {"maskout", "VE_MASKINOUT", "1", V, S},
    {"tonemap", "VE_TONEMAP", "", V, S},
    {"autowhite", "VE_AUTOWHITE", "", V, S},
    {"colormanagement", "VE_COLORMANAGEMENT", "0", V, S},
    {"pqcolormanagement", "VE_COLORMANAGEMENT", "1", V, S},
    {"hdrtonemap", "VE_HDRTONEMAPX", "", V, S},
    {"trslinear", "VE_TRSLINEAR", "", V, S},
    {"trsgamma", "VE_TRSGAMMA", "", V, S},
    {"trsdiscrete", "VE_TRSDISCRETE", "", V, S},
    {"trstable", "VE_TRSTABLE", "", V, S},
    {"chroma", "VE_CHROMAKEY", "", V, S},
    {"rotate2ds", "VE_ROTATE2DS", "", V, S},
    {"rotate2d", "VE_ROTATE", "0", V, S},
    {"scale2d", "VE_SCALE", "", V, S},
    {"flip2d", "VE_FLIP", "", V, S},
    {"fit2d", "VE_FIT", "", V, S},
    {"mirror2d", "VE_MIRROR", "", V, S},
    {"skew2d", "VE_SKEW", "", V, S},
    {"skew3d", "VE_SKEW3D", "", V, S},
    {"pp3d", "VE_PP3D", "", V, S},
    {"translate2d", "VE_TRS", "0", V, S},
    {"scroll", "VE_TRS", "4", V, S},
    {"translate3d", "VE_TRANSLATE3D", "", V, S},
    {"scale3d", "VE_SCALE3D", "", V, S},
    {"rotate3d", "VE_ROTATE3D", "", V, S},
    {"pr3d", "VE_3DPR", "", V, S},
    {"transform2d", "VE_TRANSFORM2D", "", V, S},
    {"transform3d", "VE_TRANSFORM3D", "", V, S},
    {"hdr", "VE_HDR", "", V, S},
    {"border", "VE_BORDER", "", V, S},
    {"dblur", "VE_DIRECTIONALBLUR", "", V, S},
    {"edged", "VE_EDGED", "", V, S},
    {"ablur", "VE_AVERAGEBLUR", "", V, S},
    {"bblur", "VE_BOXBLUR", "", V, S},
    {"shadow", "VE_SHADOW", "", V, S},
    {"lut", "VE_LUT", "", V, S},
    {"distdiff", "VE_DISTANTDIFFUSE", "", V, S},
    {"pointdiff", "VE_POINTDIFFUSE", "", V, S},
    {"spotdiff", "VE_SPOTDIFFUSE", "", V, S},
    {"distspec", "VE_DISTANTSPECULAR", "", V, S},
    {"pointspec", "VE_POINTSPECULAR", "", V, S},
    {"spotspec", "VE_SPOTSPECULAR", "", V, S},
    {"sharpen", "VE_SHARPEN", "", V, S},
    {"cmlight", "VE_LIGHTEN", "", V, S},
    {"cplight", "VE_COMPLEXLIGHT", "", V, S},
    {"nightsky", "VE_NightSky", "", V, S},
    {"crop", "VE_CROP", "", V, S},
    {"combiner", "VE_COMBINER", "context, no member list, 0", V, S},
    {"colorchanger2", "VE_COLORCHANGER2", "", V, S},
    {"lensfun", "VE_LENSFUN", "", V, S},
    {"twist", "VE_TWIST", "", V, S},
    {"oilpaint", "VE_OILPAINT", "", V, S},
    {"ff_atadenoise", "VE_ADAPTIVEDENOISE", "", V, S},
    {"ff_deshake", "VE_DESHAKE", "", V, S},
    {"ff_normalize", "VE_NORMALIZE", "", V, S},
    {"ff_deinterlace1", "VE_DEINTERLACE1", "", V, S},
    {"ff_deflicker", "VE_DEFLICKER", "", V, S},
    {"ff_ck", "VE_COLORKEY", "", V, S},
    {"ff_custom", "VE_FFCUSTOM", "", V, S},
};

static_assert(std::size(kRows) == 203, "the id table has 203 rows");

const std::map<std::string, const Row*>& RowsById() {
  static const std::map<std::string, const Row*> rows = [] {
    std::map<std::string, const Row*> m;
    for (const Row& row : kRows) m.emplace(row.id, &row);
    return m;
  }();
  return rows;
}

// Everything a maker may need of the call.
struct Call {
  AE* project;
  HWND owner;
  int32_t sampleRate;
  XML3::XMLElement& element;
  bool loadSettings;
  const std::vector<std::shared_ptr<PART>>& targetParts;
  const std::shared_ptr<TRACK>& track;
  void* context;
  int32_t editMode;
  const std::string& id;
};

std::shared_ptr<EFFX> MakeStandIn(const std::string& className, const std::string& variant, const std::string& id,
                                  Kind kind) {
  switch (kind) {
    case Kind::Video:
      return std::make_shared<StandInVideoEffect>(className, variant, id);
    case Kind::Transition:
      return std::make_shared<StandInTransition>(className, variant, id);
    case Kind::Audio:
      break;
  }
  return std::make_shared<StandInAudioEffect>(className, variant, id);
}

// The shader transition: a TransitionFromEffect around the custom shader cross effect of row 23,
// whose shader is named "*" + `name` when a name is given.
std::shared_ptr<EFFX> ShaderTransition(const std::wstring& name) {
  auto cross = std::make_shared<VE_CROSS<23>>();
  if (!name.empty()) cross->code = L"*" + name;
  return std::make_shared<TransitionFromEffect>(cross, "trs_hlsl", nullptr, nullptr, nullptr, 0);
}

// The normalising amplifier: an AMPLIFY whose gain brings the peak of the target parts (or of the
// track's parts) to full scale. Nothing to measure without a track and without target parts.
std::shared_ptr<EFFX> NormalizingAmplify(const Call& call) {
  if (!call.track && call.targetParts.empty()) return {};
  auto effect = std::make_shared<StandInAudioEffect>("AMPLIFY", "normalizing", call.id);
  for (const auto& part : call.targetParts) effect->madeForParts.push_back(part);
  return effect;
}

std::shared_ptr<EFFX> MakeRow(const Row& row, const Call& call) {
  switch (row.make) {
    case Make::StandIn:
      return MakeStandIn(row.className, row.variant, call.id, row.kind);
    case Make::WithParts: {
      auto effect = std::make_shared<StandInAudioEffect>(row.className, row.variant, call.id);
      for (const auto& part : call.targetParts) effect->madeForParts.push_back(part);
      return effect;
    }
    case Make::Normalizing:
      return call.loadSettings ? nullptr : NormalizingAmplify(call);
    case Make::Faust:
      return MakeFaustEffect();
    case Make::BuiltIn:
      return CreateBuiltinPluginById(call.id);
    case Make::FadeTransition:
      return std::make_shared<TRS_FADE>();
    case Make::CrossTransition:
      return std::make_shared<TransitionFromEffect>(std::make_shared<VE_CROSS<0>>(), "trs_cross", nullptr, nullptr,
                                                    nullptr, 0);
    case Make::ShaderTransition:
      return ShaderTransition(L"");
    case Make::Cross0:
      return std::make_shared<VE_CROSS<0>>();
    case Make::Cross24:
      return std::make_shared<VE_CROSS<24>>();
  }
  return {};
}

// The MIDI filters and the curve effect.
std::shared_ptr<EFFX> CreateMidiFilterById(const std::string& id) {
  if (id == "midif_transpose") return std::make_shared<StandInAudioEffect>("MIDIF_TRANSPOSE", "", id);
  if (id == "midif_humanize") return std::make_shared<StandInAudioEffect>("MIDIF_HUMANIZE", "", id);
  if (id == "midif_ritaccel") return std::make_shared<MIDIF_RA>();
  if (id == "curvef_math") return std::make_shared<StandInAudioEffect>("CURVEF_MATH", "", id);
  return {};
}

// The text effects.
std::shared_ptr<EFFX> CreateTextEffectById(const std::string& id) {
  if (id == "texteff_appear") return std::make_shared<StandInVideoEffect>("m1", "", id);
  if (id == "texteff_trs") return std::make_shared<StandInVideoEffect>("m2", "", id);
  if (id == "texteff_eff") return std::make_shared<StandInVideoEffect>("m3", "", id);
  return {};
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

int ProgramMessage(HWND owner, int textId, UINT flags) {
  return AppMessageBox(owner, GetLocalizedString(textId), GetLocalizedString(1), flags);
}

// ---- Ducking ----------------------------------------------------------------------------------

// The task dialog that lists the project's tracks: the 1-based index of the chosen track, 0 for
// Cancel, -1 when it cannot be shown.
int ChooseSpeechTrack(const std::vector<std::wstring>& names) {
  if (names.empty()) return -1;
  std::vector<TASKDIALOG_BUTTON> buttons(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    buttons[i].nButtonID = static_cast<int>(101 + i);
    buttons[i].pszButtonText = names[i].c_str();
  }
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_USE_COMMAND_LINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  config.pszWindowTitle = GetLocalizedString(2821);
  config.pszMainInstruction = GetLocalizedString(2822);
  if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"ICON_1")) {
    config.dwFlags |= TDF_USE_HICON_MAIN;
    config.hMainIcon = icon;
  }
  config.pButtons = buttons.data();
  config.cButtons = static_cast<UINT>(buttons.size());
  int button = 0;
  if (FAILED(ShowTaskDialog(&config, &button, nullptr, nullptr))) return -1;
  if (button >= 101 && button < 101 + static_cast<int>(names.size())) return button - 100;
  return 0;
}

// The look-ahead ducking compressor that lowers the music track under the speech track.
std::shared_ptr<EFFX> MakeDuckingCompressor(const std::string& id) {
  return std::make_shared<StandInAudioEffect>("COMPRESSOR3", "ducking", id);
}

// "duck": the compressor, or empty (with the messages the cases call for).
std::shared_ptr<EFFX> MakeDucking(const Call& call) {
  if (!call.track) {
    if ((GetAsyncKeyState(VK_MENU) & 0x8000) == 0) ProgramMessage(nullptr, 2820, MB_OK);
    return {};
  }
  if (call.loadSettings || !call.project) return {};
  std::vector<std::wstring> names;
  for (const auto& t : call.project->tracks) names.push_back(t ? t->name : std::wstring());
  if (names.empty()) return {};
  const int chosen = ChooseSpeechTrack(names);
  if (chosen < 1 || chosen > static_cast<int>(names.size())) return {};
  if (call.project->tracks[chosen - 1] == call.track) {
    ProgramMessage(nullptr, 2823, MB_OK);
    return {};
  }
  return MakeDuckingCompressor(call.id);
}

// ---- File shaders -----------------------------------------------------------------------------

// Walks the files of `folder` whose extension is "cso" or "hlsl" (any case) and calls `match`
// with the lower-case name of the first whose "trs_" + name equals `id`. Errors end the walk.
template <typename Match>
std::shared_ptr<EFFX> WalkShaderFolder(const std::wstring& folder, const std::string& id, Match match) {
  try {
    if (folder.empty()) return {};
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return {};
    std::shared_ptr<EFFX> result;
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::wstring file = data.cFileName;
      const size_t dot = file.find_last_of(L'.');
      if (dot == std::wstring::npos) continue;
      const std::wstring extension = Lower(file.substr(dot + 1));
      if (extension != L"cso" && extension != L"hlsl") continue;
      const std::wstring name = Lower(file.substr(0, dot));
      if ("trs_" + Utf8FromWide(name) != id) continue;
      result = match(name);
      break;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return result;
  } catch (...) {
    return {};
  }
}

std::shared_ptr<EFFX> FindFileShader(const Call& call) {
  EffectDataFolderPaths& paths = EffectDataFolders();
  if (paths.generators.empty()) SetUpEffectDataFolders();
  auto effect = WalkShaderFolder(paths.generators, call.id, [](const std::wstring& name) -> std::shared_ptr<EFFX> {
    return ShaderTransition(name);
  });
  if (effect) return effect;
  if (paths.midiTexture.empty()) SetUpEffectDataFolders();
  return WalkShaderFolder(paths.midiTexture, call.id, [&](const std::wstring&) -> std::shared_ptr<EFFX> {
    return std::make_shared<StandInVideoEffect>("VE_NEWEFFECT", "MIDI texture", call.id);
  });
}

// ---- First use, settings and editor -----------------------------------------------------------

// The values read through the get callbacks become the parameters' defaults (integers, floats
// and choices only).
void CaptureDefaults(EFFX& effect) {
  using Choice = std::tuple<std::vector<std::wstring>, int32_t>;
  for (EFFXAUTOMATION& p : effect.parameters) {
    const int32_t t = p.type;
    if (!p.get || !(t == 0 || t == 5 || t == 1 || t == 6 || t == 2)) continue;
    std::any value;
    try {
      if (p.get(&p, &effect, value) < 0) continue;
    } catch (...) {
      continue;
    }
    if (t == 0 || t == 5) {
      if (const auto* i = std::any_cast<int64_t>(&value)) p.defaultValue = static_cast<double>(*i);
    } else if (t == 1 || t == 6) {
      if (const auto* f = std::any_cast<float>(&value)) p.defaultValue = *f;
    } else if (const auto* c = std::any_cast<Choice>(&value)) {
      p.defaultValue = std::get<1>(*c);
    }
  }
}

// Runs the window messages of this thread while `window` exists; a quit message ends the loop and
// is posted again for the caller's loop.
void RunEditorLoop(const EFFX& effect) {
  MSG msg{};
  for (;;) {
    HWND window = effect.GetEditorWindow();
    if (!window || !IsWindow(window)) return;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (got < 0) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The editor of a fresh effect, by edit mode: true accepts the effect.
bool AcceptFreshEffect(const std::shared_ptr<EFFX>& effect, const Call& call) {
  effect->AcceptObject(0, reinterpret_cast<uintptr_t>(call.targetParts.empty() ? nullptr : call.targetParts.data()),
                       call.targetParts.size(), call.track);
  if (call.editMode == 0 && !effect->QueryFlagD()) return true;
  if (effect->HasEditor() && call.editMode == 2) {
    if (!effect->ShowEditor(call.owner, 6, effect, call.project)) return false;
    RunEditorLoop(*effect);
    return ProgramMessage(call.owner, 2824, MB_YESNO) != IDNO;
  }
  return effect->ShowEditor(nullptr, 5, effect, call.project);
}

// The canonical form of a path for the Faust check: absolute, normalised, long names where the
// file exists, no trailing backslash; empty for forms that are not plain file paths (device and
// verbatim prefixes, streams, embedded zeros, ".." left after normalising).
std::wstring CanonicalPath(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return {};
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\") || path.starts_with(L"\\??\\")) return {};
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  const DWORD longSize = GetLongPathNameW(full.c_str(), nullptr, 0);
  if (longSize > 0) {
    std::wstring longPath(longSize, L'\0');
    const DWORD longLength = GetLongPathNameW(full.c_str(), longPath.data(), longSize);
    if (longLength > 0 && longLength < longSize) {
      longPath.resize(longLength);
      full = longPath;
    }
  }
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  // A colon is allowed only as the drive's.
  const size_t colon = full.find(L':');
  if (colon != std::wstring::npos && (colon != 1 || full.find(L':', 2) != std::wstring::npos)) return {};
  const std::wstring wrapped = L"\\" + full + L"\\";
  if (wrapped.find(L"\\..\\") != std::wstring::npos || wrapped.find(L"\\.\\") != std::wstring::npos) return {};
  return full;
}

bool EqualNoCase(const std::wstring& a, size_t length, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(length), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

struct PickedFaustSources {
  std::mutex lock;
  std::vector<std::wstring> paths;  // canonical
};

PickedFaustSources& PickedSources() {
  static PickedFaustSources picked;
  return picked;
}


// The makers of effects handed down to the libraries below the framework: the transforms of blend
// records (BlendSettings::effectMaker) and the 2-D transform of picture masks with its element
// operations (BITMAPMASK::transformOperations). They are set when the program starts, from this
// file because every program that makes or reads effects links it.
std::shared_ptr<EFFX> EffectFromElement(AE* project, const XML3::XMLElement& element) {
  return project ? project->CreateEffectFromXml(element) : nullptr;
}

void SaveMaskTransform(EFFX& transform, XML3::XMLElement& element) { transform.SaveXml(element); }
void LoadMaskTransform(EFFX& transform, XML3::XMLElement& element) { transform.LoadXml(element); }

[[maybe_unused]] const bool kMakersHandedDown = [] {
  BlendSettings::effectMaker = &EffectFromElement;
  BITMAPMASK::transformOperations = {&CreateTransform2DEffect, &SaveMaskTransform, &LoadMaskTransform};
  return true;
}();

}  // namespace

std::string RewriteEffectId(const std::string& id) {
  if (id == "custom4" || StartsWithNoCase(id, "custgen_")) return "custom1";
  return id;
}

std::vector<std::string> EffectTableIds() {
  std::vector<std::string> ids;
  ids.reserve(std::size(kRows));
  for (const Row& row : kRows) ids.emplace_back(row.id);
  return ids;
}

void AllowFaustSource(const std::wstring& path) {
  const std::wstring canonical = CanonicalPath(path);
  if (canonical.empty()) return;
  PickedFaustSources& picked = PickedSources();
  std::lock_guard<std::mutex> guard(picked.lock);
  picked.paths.push_back(canonical);
}

bool FaustSourceAllowed(const std::wstring& path) {
  const std::wstring canonical = CanonicalPath(path);
  if (canonical.empty()) return false;
  {
    PickedFaustSources& picked = PickedSources();
    std::lock_guard<std::mutex> guard(picked.lock);
    for (const auto& p : picked.paths) {
      if (p.size() == canonical.size() && EqualNoCase(canonical, canonical.size(), p)) return true;
    }
  }
  if (EffectDataFolders().faust.empty()) SetUpEffectDataFolders();
  const std::wstring folder = CanonicalPath(EffectDataFolders().faust);
  if (folder.empty() || canonical.size() <= folder.size() + 1) return false;
  return EqualNoCase(canonical, folder.size(), folder) && canonical[folder.size()] == L'\\';
}

std::shared_ptr<EFFX> CreateEffectById(AE* project, HWND owner, int32_t sampleRate, XML3::XMLElement& element,
                                       bool loadSettings, const std::vector<std::shared_ptr<PART>>& targetParts,
                                       std::shared_ptr<TRACK> track, void* context, int32_t editMode) {
  // The id, rewritten.
  const std::string id = RewriteEffectId(element.GetOrAddVariable("n")->GetValue());

  // A Faust source, returned as it is.
  if (StartsWithNoCase(id, "faustx_")) {
    const std::wstring path = WideFromUtf8(id.substr(7));
    if (!FaustSourceAllowed(path)) return {};
    return MakeFaustEffectFromFile(path);
  }

  const Call call{project, owner, sampleRate, element, loadSettings, targetParts, track, context, editMode, id};

  // The id table.
  std::shared_ptr<EFFX> effect;
  const auto& rows = RowsById();
  if (auto found = rows.find(id); found != rows.end()) effect = MakeRow(*found->second, call);

  // MIDI filters and the curve effect, text effects (the user shaders would come next).
  if (!effect) effect = CreateMidiFilterById(id);
  if (!effect) effect = CreateTextEffectById(id);

  // Ducking.
  if (!effect && id == "duck") effect = MakeDucking(call);

  // Shader files of the data folders; only "trs_" ids can name one.
  if (!effect && id.starts_with("trs_")) effect = FindFileShader(call);

  // First use: no compressor takes its starting values as defaults.
  if (!effect) return {};
  effect->AcceptItems(targetParts, track);
  effect->BuildParameterList();
  if (EffectClassName(*effect) != "COMPRESSOR3") CaptureDefaults(*effect);

  // Settings or editor.
  if (loadSettings) {
    effect->LoadXml(element);
    return effect;
  }
  if (id == "normalize" || id == "duck") return effect;
  return AcceptFreshEffect(effect, call) ? effect : nullptr;
}
