// The payload records as a caller sees them: the accessors answer for their own slot of the first
// record only, the tests built on the slots, the classification (sound, notes, visual) with its
// walks through combos and referred scenes, and the release of payloads with their part.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "addons/PDFDATA.h"
#include "addons/SWFDATA.h"
#include "assistant/SCENEPARTDATA.h"
#include "automation/CURVE.h"
#include "devices/DMXDATA.h"
#include "imagefx/COMBODATA.h"
#include "imagefx/MAPXDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "media/HTMLDATA.h"
#include "media/LOTTIEDATA.h"
#include "midi/MIDIDATA.h"
#include "model/AE.h"
#include "model/CHORDDATA.h"
#include "model/LYRICDATA.h"
#include "model/PartTestSupport.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "modules/HANDWRITINGDATA.h"
#include "scene3d/P3DATA.h"
#include "scene3d/PLOTDATA.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "shell/SCRIPTDATA.h"
#include "text/ANIMATIONDATA.h"
#include "vector/INKDATA.h"
#include "vector/PRIMANIMDATA.h"

namespace {

struct Probe {
  const char* name;
  std::function<bool(const PART&)> answers;
};

const std::vector<Probe>& Probes() {
  static const std::vector<Probe> probes = {
      {"Animation", [](const PART& p) { return p.GetAnimationData() != nullptr; }},
      {"Chord", [](const PART& p) { return p.GetChordData() != nullptr; }},
      {"Combo", [](const PART& p) { return p.GetComboData() != nullptr; }},
      {"Curve", [](const PART& p) { return p.GetCurveData() != nullptr; }},
      {"Dmx", [](const PART& p) { return p.GetDmxData() != nullptr; }},
      {"Html", [](const PART& p) { return p.GetHtmlData() != nullptr; }},
      {"Handwriting", [](const PART& p) { return p.GetHandwritingData() != nullptr; }},
      {"Hlsl", [](const PART& p) { return p.GetHlslVisualization() != nullptr; }},
      {"Ink", [](const PART& p) { return p.GetInkData() != nullptr; }},
      {"Lottie", [](const PART& p) { return p.GetLottieData() != nullptr; }},
      {"Lyric", [](const PART& p) { return p.GetLyricData() != nullptr; }},
      {"Mapx", [](const PART& p) { return p.GetMapxData() != nullptr; }},
      {"ModPlayer", [](const PART& p) { return p.GetModPlayerData() != nullptr; }},
      {"P3", [](const PART& p) { return p.GetP3Data() != nullptr; }},
      {"Pdf", [](const PART& p) { return p.GetPdfData() != nullptr; }},
      {"Plot", [](const PART& p) { return p.GetPlotData() != nullptr; }},
      {"PrimAnim", [](const PART& p) { return p.GetPrimAnimData() != nullptr; }},
      {"Scale", [](const PART& p) { return p.GetScaleData() != nullptr; }},
      {"ScenePart", [](const PART& p) { return p.GetScenePartData() != nullptr; }},
      {"Script", [](const PART& p) { return p.GetScriptData() != nullptr; }},
      {"Swf", [](const PART& p) { return p.GetSwfData() != nullptr; }},
      {"Video", [](const PART& p) { return p.GetVideoData() != nullptr; }},
      {"FileVideo", [](const PART& p) { return p.GetFileVideoData() != nullptr; }},
      {"ImageVideo", [](const PART& p) { return p.GetImageVideoData() != nullptr; }},
      {"VisualizationVideo", [](const PART& p) { return p.GetVisualizationVideoData() != nullptr; }},
      {"Midi", [](const PART& p) { return p.GetMidiData() != nullptr; }},
      {"RawGuido", [](const PART& p) { return p.GetRawGuidoData() != nullptr; }},
      {"Guido", [](const PART& p) { return p.GetGuidoData() != nullptr; }},
      {"Byzantine", [](const PART& p) { return p.GetByzantineData() != nullptr; }},
      {"ScoreEditor", [](const PART& p) { return p.GetScoreEditorData() != nullptr; }},
      {"DrumLoop", [](const PART& p) { return p.GetDrumLoopData() != nullptr; }},
      {"StylePlayer", [](const PART& p) { return p.GetStylePlayerData() != nullptr; }},
      {"PlainMidi", [](const PART& p) { return p.GetPlainMidiData() != nullptr; }},
      {"MarkupLyric", [](const PART& p) { return p.GetMarkupLyricData() != nullptr; }},
  };
  return probes;
}

std::shared_ptr<MIDIDATA> Midi(bool MIDIDATA::*flag = nullptr) {
  auto m = std::make_shared<MIDIDATA>();
  if (flag) (*m).*flag = true;
  return m;
}

std::shared_ptr<LYRICDATA> Lyric(const wchar_t* firstLine) {
  auto l = MakeLyricData();
  l->LyricAt(0)->text = firstLine;
  return l;
}

struct Kind {
  const char* label;
  std::function<void(CHANNEL&)> fill;
  std::set<std::string> answering;
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"animation", [](CHANNEL& c) { c.animation = std::make_shared<ANIMATIONDATA>(); }, {"Animation"}},
      {"chord", [](CHANNEL& c) { c.chord = std::make_shared<CHORDDATA>(); }, {"Chord"}},
      {"combo", [](CHANNEL& c) { c.combo = std::make_shared<COMBODATA>(); }, {"Combo"}},
      {"curve", [](CHANNEL& c) { c.curve = std::make_shared<CURVEDATA>(); }, {"Curve"}},
      {"dmx", [](CHANNEL& c) { c.dmx = std::make_shared<DMXDATA>(); }, {"Dmx"}},
      {"html", [](CHANNEL& c) { c.html = std::make_shared<HTMLDATA>(); }, {"Html"}},
      {"handwriting", [](CHANNEL& c) { c.handwriting = std::make_shared<HANDWRITINGDATA>(); }, {"Handwriting"}},
      {"hlsl", [](CHANNEL& c) { c.hv = std::make_shared<HLSLVISUALIZATION>(); }, {"Hlsl"}},
      {"ink", [](CHANNEL& c) { c.ink = std::make_shared<INKDATA>(); }, {"Ink"}},
      {"lottie", [](CHANNEL& c) { c.lottie = std::make_shared<LOTTIEDATA>(); }, {"Lottie"}},
      {"lyric", [](CHANNEL& c) { c.lyric = Lyric(L"words"); }, {"Lyric"}},
      {"markup lyric", [](CHANNEL& c) { c.lyric = Lyric(L"<svg width='1'/>"); }, {"Lyric", "MarkupLyric"}},
      {"map", [](CHANNEL& c) { c.mapx = std::make_shared<MAPXDATA>(); }, {"Mapx"}},
      {"mod player", [](CHANNEL& c) { c.modp = std::make_shared<MODPLAYERDATA>(); }, {"ModPlayer"}},
      {"3d scene", [](CHANNEL& c) { c.p3 = std::make_shared<P3DATA>(); }, {"P3"}},
      {"pdf", [](CHANNEL& c) { c.pdf = std::make_shared<PDFDATA>(); }, {"Pdf"}},
      {"plot", [](CHANNEL& c) { c.plot = std::make_shared<PLOTDATA>(); }, {"Plot"}},
      {"primitive animation", [](CHANNEL& c) { c.primanim = std::make_shared<PRIMANIMDATA>(); }, {"PrimAnim"}},
      {"scale", [](CHANNEL& c) { c.scale = std::make_shared<SCALEDATA>(); }, {"Scale"}},
      {"scene part", [](CHANNEL& c) { c.scenepart = std::make_shared<SCENEPARTDATA>(); }, {"ScenePart"}},
      {"script", [](CHANNEL& c) { c.script = std::make_shared<SCRIPTDATA>(); }, {"Script"}},
      {"flash", [](CHANNEL& c) { c.swf = std::make_shared<SWFDATA>(); }, {"Swf"}},
      {"file video", [](CHANNEL& c) { c.video = std::make_shared<FILEVIDEODATA>(); }, {"Video", "FileVideo"}},
      {"image", [](CHANNEL& c) { c.video = std::make_shared<IMAGEVIDEODATA>(); }, {"Video", "ImageVideo"}},
      {"visualisation", [](CHANNEL& c) { c.video = std::make_shared<VISUALIZATIONVIDEODATA>(); },
       {"Video", "VisualizationVideo"}},
      {"plain midi", [](CHANNEL& c) { c.midi = Midi(); }, {"Midi", "PlainMidi"}},
      {"guido", [](CHANNEL& c) { c.midi = Midi(&MIDIDATA::guido); }, {"Midi", "Guido"}},
      {"byzantine", [](CHANNEL& c) { c.midi = Midi(&MIDIDATA::byz); }, {"Midi", "Byzantine"}},
      {"score editor", [](CHANNEL& c) { c.midi = Midi(&MIDIDATA::moxl); }, {"Midi", "ScoreEditor", "PlainMidi"}},
      {"drum loop", [](CHANNEL& c) { c.midi = Midi(&MIDIDATA::drumloop); }, {"Midi", "DrumLoop"}},
      {"style player", [](CHANNEL& c) { c.midi = Midi(&MIDIDATA::styleplayer); }, {"Midi", "StylePlayer"}},
      {"raw guido text (flagged guido too)",
       [](CHANNEL& c) {
         c.midi = Midi(&MIDIDATA::guido);
         c.midi->rawguido = "[ c d e ]";
       },
       {"RawGuido"}},
  };
  return kinds;
}

TEST(PartPayloads, EveryAccessorAnswersForItsSlotOnly) {
  for (const auto& kind : Kinds()) {
    auto part = MakePartWithChannel();
    kind.fill(*part->channels.front());
    for (const auto& probe : Probes())
      EXPECT_EQ(probe.answers(*part), kind.answering.count(probe.name) == 1) << kind.label << ": " << probe.name;
  }
}

TEST(PartPayloads, OnlyTheFirstRecordIsConsulted) {
  for (const auto& kind : Kinds()) {
    auto part = MakePartWithChannel();
    kind.fill(*AddChannel(part));
    for (const auto& probe : Probes()) EXPECT_FALSE(probe.answers(*part)) << kind.label << ": " << probe.name;
  }
}

TEST(PartPayloads, PartWithoutRecordsAnswersEmptyAndFalse) {
  auto part = std::make_shared<PART>();
  for (const auto& probe : Probes()) EXPECT_FALSE(probe.answers(*part)) << probe.name;
  EXPECT_FALSE(part->HasAudioData());
  EXPECT_FALSE(part->IsVoaVideoFile());
  EXPECT_FALSE(part->IsFileWithoutVideo());
  EXPECT_FALSE(part->HasVideoAndAudio());
  EXPECT_FALSE(part->IsAudible());
  EXPECT_FALSE(part->HasNotes());
  EXPECT_FALSE(part->HasSoundOrNotes());
  EXPECT_FALSE(part->IsVisual(true));
  EXPECT_EQ(part->GetChannelCount(), 0u);
}

TEST(PartPayloads, AccessorsShareThePayload) {
  auto part = MakePartWithChannel();
  part->channels.front()->pdf = std::make_shared<PDFDATA>();
  auto pdf = part->GetPdfData();
  EXPECT_EQ(pdf, part->channels.front()->pdf);
  part->channels.clear();
  EXPECT_EQ(pdf->length, 48000u);  // still alive in the caller's hands
}

TEST(PartPayloads, MarkupLyricNeedsTheMarkerAtTheVeryStart) {
  struct Case {
    const wchar_t* text;
    bool markup;
  } cases[] = {
      {L"<svg viewBox='0 0 1 1'/>", true}, {L"<xml/>", true}, {L"<?svg", true},  {L"<?xml version='1.0'?>", true},
      {L"<qr>text</qr>", true},             {L"<?qr", true},   {L"<SVG/>", false}, {L"see <svg/>", false},
      {L" <svg/>", false},                  {L"", false},
  };
  for (const auto& c : cases) {
    auto part = MakePartWithChannel();
    part->channels.front()->lyric = Lyric(c.text);
    EXPECT_EQ(part->GetMarkupLyricData() != nullptr, c.markup) << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(PartPayloads, MarkupTestOfAnEmptyLyricListMakesAnEmptyFirstLine) {
  auto part = MakePartWithChannel();
  part->channels.front()->lyric = MakeLyricData();
  EXPECT_EQ(part->GetMarkupLyricData(), nullptr);
  ASSERT_EQ(part->channels.front()->lyric->lyrics.size(), 1u);
  EXPECT_TRUE(part->channels.front()->lyric->lyrics[0]->text.empty());
}

TEST(PartPayloads, AudioTestsLookAtEveryRecord) {
  auto part = MakePartWithChannel();
  part->channels.front()->midi = Midi();
  EXPECT_FALSE(part->HasAudioData());  // a new record's audio payload holds no samples
  AddChannel(part)->audio->samples.resize(8);
  EXPECT_TRUE(part->HasAudioData());
  EXPECT_FALSE(part->HasVideoAndAudio());
  part->channels.front()->video = std::make_shared<IMAGEVIDEODATA>();
  EXPECT_TRUE(part->HasVideoAndAudio());
}

TEST(PartPayloads, FileVideoTests) {
  CountingSourceReader reader;
  struct Case {
    const char* label;
    bool readerOpen;
    int32_t voa;
    uint8_t noVideo;
    bool voaFile, withoutVideo;
  } cases[] = {
      {"audio used, reader open", true, 1, 0, true, false},
      {"audio used, reader closed", false, 1, 0, false, false},
      {"reader open, audio not used", true, 0, 0, false, false},
      {"no video stream", false, 0, 1, false, true},
  };
  for (const auto& c : cases) {
    auto part = MakePartWithChannel();
    auto file = std::make_shared<FILEVIDEODATA>();
    file->voa = c.voa;
    file->noVideo = c.noVideo;
    if (c.readerOpen) {
      reader.AddRef();
      file->SetAudioReader(&reader);
    }
    part->channels.front()->video = file;
    EXPECT_EQ(part->IsVoaVideoFile(), c.voaFile) << c.label;
    EXPECT_EQ(part->IsFileWithoutVideo(), c.withoutVideo) << c.label;
  }
  EXPECT_EQ(reader.refs, 1u);  // every payload released its reference
}

TEST(PartPayloads, FileVideoCopyHoldsItsOwnReaderReference) {
  CountingSourceReader reader;
  {
    auto file = std::make_shared<FILEVIDEODATA>();
    reader.AddRef();
    file->SetAudioReader(&reader);
    auto copy = std::make_shared<FILEVIDEODATA>(*file);
    EXPECT_EQ(copy->AudioReader(), &reader);
    EXPECT_EQ(reader.refs, 3u);
    file.reset();
    EXPECT_EQ(reader.refs, 2u);
  }
  EXPECT_EQ(reader.refs, 1u);
}

TEST(PartPayloads, ChannelCount) {
  auto part = MakePartWithChannel();
  AddChannel(part);
  EXPECT_EQ(part->GetChannelCount(), 2u);
  part->channels.front()->modp = std::make_shared<MODPLAYERDATA>();
  EXPECT_EQ(part->GetChannelCount(), 1u);
  part->channels.front()->modp->fourChannels = true;
  EXPECT_EQ(part->GetChannelCount(), 4u);
}

TEST(ChannelRecord, NewRecordHasAnEmptyAudioPayloadAndItsOwnGuid) {
  auto part = std::make_shared<PART>();
  std::shared_ptr<CHANNEL> a, b;
  MakeChannel(a, part);
  MakeChannel(b, part);
  ASSERT_NE(a->audio, nullptr);
  EXPECT_FALSE(a->audio->HasSamples());
  EXPECT_EQ(a->audio->ss, 4u);
  EXPECT_EQ(a->owner.lock(), part);
  EXPECT_NE(memcmp(&a->g, &b->g, sizeof(GUID)), 0);
  EXPECT_EQ(a->midi, nullptr);
  EXPECT_EQ(a->video, nullptr);
}

// ---- Classification ----

struct ClassCase {
  const char* label;
  std::function<void(PART&)> make;
  bool audible, notes, visual, visualWithLyrics;
};

TEST(PartClassification, Table) {
  const ClassCase cases[] = {
      {"mod player only", [](PART& p) { p.channels[0]->modp = std::make_shared<MODPLAYERDATA>(); }, true, false,
       false, false},
      {"chord only", [](PART& p) { p.channels[0]->chord = std::make_shared<CHORDDATA>(); }, false, true, false,
       false},
      {"scale only", [](PART& p) { p.channels[0]->scale = std::make_shared<SCALEDATA>(); }, false, true, false,
       false},
      {"plain midi", [](PART& p) { p.channels[0]->midi = Midi(); }, false, true, false, false},
      {"raw guido", [](PART& p) {
         p.channels[0]->midi = Midi();
         p.channels[0]->midi->rawguido = "[c]";
       },
       false, true, false, false},
      {"audio samples", [](PART& p) { p.channels[0]->audio->samples.resize(4); }, true, false, false, false},
      {"file video using its audio", [](PART& p) {
         auto f = std::make_shared<FILEVIDEODATA>();
         f->voa = 1;
         p.channels[0]->video = f;
       },
       true, false, true, true},
      {"file without video stream", [](PART& p) {
         auto f = std::make_shared<FILEVIDEODATA>();
         f->noVideo = 1;
         p.channels[0]->video = f;
       },
       false, false, false, false},
      {"file without video stream but forced visual", [](PART& p) {
         auto f = std::make_shared<FILEVIDEODATA>();
         f->noVideo = 1;
         p.channels[0]->video = f;
         p.visual = 1;
       },
       false, false, true, true},
      {"file without video stream wins over a plot", [](PART& p) {
         auto f = std::make_shared<FILEVIDEODATA>();
         f->noVideo = 1;
         p.channels[0]->video = f;
         p.channels[0]->plot = std::make_shared<PLOTDATA>();
       },
       false, false, false, false},
      {"lyric", [](PART& p) { p.channels[0]->lyric = Lyric(L"la"); }, false, false, false, true},
      {"milk preset", [](PART& p) { p.milk = {1, 2, 3}; }, false, false, true, true},
      {"image", [](PART& p) { p.channels[0]->video = std::make_shared<IMAGEVIDEODATA>(); }, false, false, true, true},
      {"handwriting", [](PART& p) { p.channels[0]->handwriting = std::make_shared<HANDWRITINGDATA>(); }, false,
       false, true, true},
      {"hlsl", [](PART& p) { p.channels[0]->hv = std::make_shared<HLSLVISUALIZATION>(); }, false, false, true, true},
      {"lottie", [](PART& p) { p.channels[0]->lottie = std::make_shared<LOTTIEDATA>(); }, false, false, true, true},
      {"ink", [](PART& p) { p.channels[0]->ink = std::make_shared<INKDATA>(); }, false, false, true, true},
      {"animation", [](PART& p) { p.channels[0]->animation = std::make_shared<ANIMATIONDATA>(); }, false, false, true,
       true},
      {"curve", [](PART& p) { p.channels[0]->curve = std::make_shared<CURVEDATA>(); }, false, false, false, false},
      {"empty combo", [](PART& p) { p.channels[0]->combo = std::make_shared<COMBODATA>(); }, false, false, false,
       false},
      {"combo of a lyric", [](PART& p) {
         auto child = MakePartWithChannel();
         child->channels[0]->lyric = Lyric(L"la");
         p.channels[0]->combo = std::make_shared<COMBODATA>();
         p.channels[0]->combo->parts = {nullptr, child};
       },
       false, false, false, true},
      {"scene part without a scene", [](PART& p) { p.channels[0]->scenepart = std::make_shared<SCENEPARTDATA>(); },
       false, false, false, false},
  };
  for (const auto& c : cases) {
    auto part = MakePartWithChannel();
    c.make(*part);
    EXPECT_EQ(part->IsAudible(), c.audible) << c.label;
    EXPECT_EQ(part->HasNotes(), c.notes) << c.label;
    EXPECT_EQ(part->HasSoundOrNotes(), c.audible || c.notes) << c.label;
    EXPECT_EQ(part->IsVisual(false), c.visual) << c.label;
    EXPECT_EQ(part->IsVisual(true), c.visualWithLyrics) << c.label;
  }
}

// A scene with one track holding `parts`.
std::shared_ptr<AE> SceneWith(const std::vector<std::shared_ptr<PART>>& parts) {
  auto scene = std::make_shared<AE>();
  auto track = std::make_shared<TRACK>();
  for (const auto& p : parts) track->AddPart(track, p, true);
  scene->tracks.push_back(track);
  return scene;
}

std::shared_ptr<PART> ScenePart(const std::shared_ptr<AE>& scene) {
  auto part = MakePartWithChannel();
  part->channels[0]->scenepart = std::make_shared<SCENEPARTDATA>();
  part->channels[0]->scenepart->scene = scene;
  return part;
}

TEST(PartClassification, ScenePartAnswersFromTheReferredScene) {
  auto lyric = MakePartWithChannel();
  lyric->channels[0]->lyric = Lyric(L"la");
  auto chord = MakePartWithChannel();
  chord->channels[0]->chord = std::make_shared<CHORDDATA>();
  auto inner = SceneWith({lyric, chord});
  auto part = ScenePart(inner);
  EXPECT_FALSE(part->IsAudible());
  EXPECT_TRUE(part->HasNotes());
  EXPECT_FALSE(part->IsVisual(false));
  EXPECT_TRUE(part->IsVisual(true));

  // Through a second scene part.
  auto outer = ScenePart(SceneWith({part}));
  EXPECT_TRUE(outer->HasNotes());
  EXPECT_TRUE(outer->IsVisual(true));
  inner->tracks.clear();
  outer->channels[0]->scenepart->scene->tracks.clear();
}

TEST(PartClassification, SceneHoldingItsOwnScenePartEnds) {
  auto scene = std::make_shared<AE>();
  auto track = std::make_shared<TRACK>();
  scene->tracks.push_back(track);
  auto self = ScenePart(scene);
  track->AddPart(track, self, true);
  EXPECT_FALSE(self->IsAudible());
  EXPECT_FALSE(self->HasNotes());
  EXPECT_FALSE(self->IsVisual(false));
  EXPECT_FALSE(self->IsVisual(true));

  // Something reachable still counts, also when the cycle runs through two scenes.
  auto other = std::make_shared<AE>();
  auto otherTrack = std::make_shared<TRACK>();
  other->tracks.push_back(otherTrack);
  otherTrack->AddPart(otherTrack, ScenePart(scene), true);
  auto sound = MakePartWithChannel();
  sound->channels[0]->modp = std::make_shared<MODPLAYERDATA>();
  otherTrack->AddPart(otherTrack, sound, true);
  track->AddPart(track, ScenePart(other), true);
  EXPECT_TRUE(self->IsAudible());
  EXPECT_FALSE(self->HasNotes());
  EXPECT_FALSE(self->IsVisual(false));

  // The scenes hold each other: cut the references so the test leaves nothing behind.
  track->parts.clear();
  otherTrack->parts.clear();
}

TEST(PartClassification, ComboHoldingItselfEnds) {
  auto part = MakePartWithChannel();
  part->channels[0]->combo = std::make_shared<COMBODATA>();
  part->channels[0]->combo->parts.push_back(part);
  EXPECT_FALSE(part->IsVisual(true));
  auto image = MakePartWithChannel();
  image->channels[0]->video = std::make_shared<IMAGEVIDEODATA>();
  part->channels[0]->combo->parts.push_back(image);
  EXPECT_TRUE(part->IsVisual(false));
  part->channels[0]->combo->parts.clear();
}

// ---- Lifetime ----

TEST(PartPayloads, PayloadsAndRecordsAreFreedWithTheirPart) {
  const int parts = PART::LiveCount();
  const int channels = CHANNEL::LiveCount();
  std::weak_ptr<MIDIDATA> midi;
  std::weak_ptr<AUDIODATA> audio;
  std::weak_ptr<VIDEODATA> video;
  std::weak_ptr<COMBODATA> combo;
  std::weak_ptr<LYRICDATA> lyric;
  {
    auto part = MakePartWithChannel();
    for (const auto& kind : Kinds()) kind.fill(*AddChannel(part));
    part->channels[0]->midi = Midi();
    part->channels[0]->video = std::make_shared<FILEVIDEODATA>();
    part->channels[0]->combo = std::make_shared<COMBODATA>();
    part->channels[0]->combo->parts.push_back(MakePartWithChannel());
    part->channels[0]->lyric = Lyric(L"x");
    midi = part->channels[0]->midi;
    audio = part->channels[0]->audio;
    video = part->channels[0]->video;
    combo = part->channels[0]->combo;
    lyric = part->channels[0]->lyric;
    EXPECT_GT(CHANNEL::LiveCount(), channels);
  }
  EXPECT_TRUE(midi.expired());
  EXPECT_TRUE(audio.expired());
  EXPECT_TRUE(video.expired());
  EXPECT_TRUE(combo.expired());
  EXPECT_TRUE(lyric.expired());
  EXPECT_EQ(PART::LiveCount(), parts);
  EXPECT_EQ(CHANNEL::LiveCount(), channels);
}

TEST(PartPayloads, ScenePartKeepsItsSceneOnlyWhileItLives) {
  const int scenes = AE::LiveCount();
  {
    auto part = ScenePart(SceneWith({MakePartWithChannel()}));
    EXPECT_EQ(AE::LiveCount(), scenes + 1);
  }
  EXPECT_EQ(AE::LiveCount(), scenes);
}

}  // namespace
