// Part length and timing as the engine, the renderer and the editing window see them: the content
// length that RecalcLength stores for each payload kind, the length GetLength derives and caches,
// the transition half-length, and the end and middle positions.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "addons/PDFDATA.h"
#include "addons/SWFDATA.h"
#include "assistant/SCENEPARTDATA.h"
#include "automation/CURVE.h"
#include "devices/DMXDATA.h"
#include "fxfilters/MIDIF_RA.h"
#include "imagefx/COMBODATA.h"
#include "imagefx/MAPXDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "media/HTMLDATA.h"
#include "media/LOTTIEDATA.h"
#include "midi/MIDIDATA.h"
#include "model/AE.h"
#include "model/CHORDDATA.h"
#include "model/EFFX.h"
#include "model/LYRICDATA.h"
#include "model/PartTestSupport.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "modules/HANDWRITINGDATA.h"
#include "scene3d/P3DATA.h"
#include "scene3d/PLOTDATA.h"
#include "score/ScoreBridge.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "shell/SCRIPTDATA.h"
#include "shell/W.h"
#include "text/ANIMATIONDATA.h"
#include "transitions/TRANSITION.h"
#include "vector/INKDATA.h"
#include "vector/PRIMANIMDATA.h"

namespace {

constexpr uint64_t kRate = 48000;

class FixedStretcher : public AUDIOSTRETCHER {
 public:
  explicit FixedStretcher(double r) : ratio(r) {}
  double getTimeRatio() const override { return ratio; }
  double ratio;
};

// Puts an application object with the transport flag in the window list for the test's lifetime.
class PartLength : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_shared<W>();
    W::Windows().insert(W::Windows().begin(), app);
    scene = std::make_shared<AE>();
  }
  void TearDown() override {
    W::Windows().erase(W::Windows().begin());
    scene->tracks.clear();
  }
  // A part on a track of the test scene.
  std::shared_ptr<PART> PartInScene(uint64_t pos = 0) {
    if (scene->tracks.empty()) scene->tracks.push_back(std::make_shared<TRACK>());
    auto part = MakePartWithChannel();
    part->pos = pos;
    part->ownerScene = scene;
    scene->tracks.front()->AddPart(scene->tracks.front(), part, false);
    return part;
  }
  std::shared_ptr<W> app;
  std::shared_ptr<AE> scene;
};

std::shared_ptr<MIDIDATA> NoteEndingAtHalfSecond() {
  auto midi = std::make_shared<MIDIDATA>();
  PR::NOTE note;
  note.m = 64;
  note.dur = {1, 4};  // one beat at 120 BPM
  midi->notes.push_back(note);
  return midi;
}

struct ContentCase {
  const char* label;
  std::function<void(CHANNEL&)> fill;
  uint64_t content;
  uint64_t minimum;
};

TEST_F(PartLength, ContentLengthOfEachKind) {
  auto sized = [](auto payload, uint64_t n) {
    payload->length = n;
    return payload;
  };
  const ContentCase cases[] = {
      {"scene part", [&](CHANNEL& c) { c.scenepart = sized(std::make_shared<SCENEPARTDATA>(), 1001); }, 1001, 48000},
      {"hlsl with a length", [&](CHANNEL& c) {
         c.hv = std::make_shared<HLSLVISUALIZATION>();
         c.hv->s = 1002;
       },
       1002, 48000},
      {"hlsl not yet sized (0, then one second)", [&](CHANNEL& c) { c.hv = std::make_shared<HLSLVISUALIZATION>(); },
       0, 48000},
      {"plot", [&](CHANNEL& c) {
         c.plot = std::make_shared<PLOTDATA>();
         c.plot->sz = 1003;
       },
       1003, 48000},
      {"handwriting", [&](CHANNEL& c) { c.handwriting = sized(std::make_shared<HANDWRITINGDATA>(), 1004); }, 1004,
       48000},
      {"lottie", [&](CHANNEL& c) { c.lottie = sized(std::make_shared<LOTTIEDATA>(), 1005); }, 1005, 48000},
      {"combo", [&](CHANNEL& c) { c.combo = sized(std::make_shared<COMBODATA>(), 1006); }, 1006, 48000},
      {"pdf", [&](CHANNEL& c) { c.pdf = sized(std::make_shared<PDFDATA>(), 1007); }, 1007, 48000},
      {"map", [&](CHANNEL& c) { c.mapx = sized(std::make_shared<MAPXDATA>(), 1008); }, 1008, 48000},
      {"flash", [&](CHANNEL& c) { c.swf = sized(std::make_shared<SWFDATA>(), 1009); }, 1009, 48000},
      {"mod player", [&](CHANNEL& c) { c.modp = sized(std::make_shared<MODPLAYERDATA>(), 1010); }, 1010, 48000},
      {"3d scene", [&](CHANNEL& c) { c.p3 = sized(std::make_shared<P3DATA>(), 1011); }, 1011, 48000},
      {"html", [&](CHANNEL& c) { c.html = sized(std::make_shared<HTMLDATA>(), 1012); }, 1012, 48000},
      {"primitive animation", [&](CHANNEL& c) { c.primanim = sized(std::make_shared<PRIMANIMDATA>(), 1013); }, 1013,
       48000},
      {"ink", [&](CHANNEL& c) { c.ink = sized(std::make_shared<INKDATA>(), 1014); }, 1014, 48000},
      {"animation", [&](CHANNEL& c) {
         c.animation = std::make_shared<ANIMATIONDATA>();
         c.animation->sz = 1015;
       },
       1015, 48000},
      {"scene part comes first", [&](CHANNEL& c) {
         c.pdf = sized(std::make_shared<PDFDATA>(), 7);
         c.scenepart = sized(std::make_shared<SCENEPARTDATA>(), 8);
       },
       8, 48000},
      {"curve: minimum from its last point", [&](CHANNEL& c) {
         c.curve = std::make_shared<CURVEDATA>();
         c.curve->points = {{100, 0}, {70000, 1}};
       },
       48000, 70000},
      {"curve without points: one second", [&](CHANNEL& c) { c.curve = std::make_shared<CURVEDATA>(); }, 48000,
       kRate},
      {"dmx: minimum from its last point", [&](CHANNEL& c) {
         c.dmx = std::make_shared<DMXDATA>();
         c.dmx->points = {{96000, 0}};
       },
       48000, 96000},
      {"midi note ending at 0.5 s: two-second floor", [&](CHANNEL& c) { c.midi = NoteEndingAtHalfSecond(); },
       2 * kRate, 48000},
      {"midi note ending at 3 s", [&](CHANNEL& c) {
         c.midi = NoteEndingAtHalfSecond();
         c.midi->notes[0].dur = {3, 2};  // six beats
       },
       3 * kRate, 48000},
      {"guido score (events not built yet): floor", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->guido = true;
       },
       2 * kRate, 48000},
      {"chord with midi (events not built yet): floor", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.chord = std::make_shared<CHORDDATA>();
       },
       2 * kRate, 48000},
      {"raw guido keeps its saved length", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->rawguido = "[c]";
       },
       48000, 48000},
      {"style player", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->styleplayer = true;
         c.midi->stylePlayerLength = 123456;
       },
       123456, 48000},
      {"style player of unknown length: one second", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->styleplayer = true;
       },
       kRate, 48000},
      {"score editor: end of its last entry", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->moxl = true;
         EnsureScoreEditorData(*c.midi).events = {{1000, 500}, {2000, 30000}};
       },
       32000, 48000},
      {"drum loop 120 BPM, 1/16, 16 steps, 2 repeats", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->drumloop = true;
         c.midi->drumKit.instruments.resize(1);
         c.midi->drumKit.instruments[0].beats.resize(16);
         c.midi->drumKit.num = 2;
         c.midi->drumKit.bs = 16;
       },
       192000, 48000},
      {"drum loop without rows: one second", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->drumloop = true;
       },
       kRate, 48000},
      {"drum loop of resolution 0: one second, no division", [&](CHANNEL& c) {
         c.midi = std::make_shared<MIDIDATA>();
         c.midi->drumloop = true;
         c.midi->drumKit.instruments.resize(1);
         c.midi->drumKit.instruments[0].beats.resize(16);
         c.midi->drumKit.bs = 0;
       },
       kRate, 48000},
  };
  for (const auto& c : cases) {
    auto part = PartInScene();
    c.fill(*part->channels.front());
    part->RecalcLength(scene.get());
    EXPECT_EQ(part->contentLength, c.content) << c.label;
    EXPECT_EQ(part->minimumLength, c.minimum) << c.label;
  }
}

TEST_F(PartLength, RecalcSizesUnsetPayloads) {
  auto hlsl = PartInScene();
  hlsl->channels[0]->hv = std::make_shared<HLSLVISUALIZATION>();
  hlsl->RecalcLength(scene.get());
  EXPECT_EQ(hlsl->channels[0]->hv->s, kRate);
  EXPECT_EQ(hlsl->GetLength(false, false, false, false), kRate);

  struct Case {
    const char* label;
    std::shared_ptr<VIDEODATA> video;
    uint64_t before, after;
  } cases[] = {
      {"image: five seconds", std::make_shared<IMAGEVIDEODATA>(), 0, 240000},
      {"file: one second", std::make_shared<FILEVIDEODATA>(), 0, 48000},
      {"visualisation: one second", std::make_shared<VISUALIZATIONVIDEODATA>(), 0, 48000},
      {"image already sized", std::make_shared<IMAGEVIDEODATA>(), 1000, 1000},
      {"file already sized", std::make_shared<FILEVIDEODATA>(), 1000, 1000},
  };
  for (const auto& c : cases) {
    auto part = PartInScene();
    c.video->size = c.before;
    part->channels[0]->video = c.video;
    part->RecalcLength(scene.get());
    EXPECT_EQ(c.video->size, c.after) << c.label;
  }
  auto image = PartInScene();
  image->channels[0]->video = std::make_shared<IMAGEVIDEODATA>();
  image->RecalcLength(scene.get());
  EXPECT_EQ(image->GetLength(false, false, false, false), 240000u);
}

TEST_F(PartLength, RecalcWithoutSceneOrChannelsChangesNothing) {
  auto part = PartInScene();
  part->channels[0]->pdf = std::make_shared<PDFDATA>();
  part->channels[0]->pdf->length = 5;
  part->RecalcLength(nullptr);
  EXPECT_EQ(part->contentLength, 48000u);
  auto empty = std::make_shared<PART>();
  empty->contentLength = 777;
  empty->RecalcLength(scene.get());
  EXPECT_EQ(empty->contentLength, 777u);
  EXPECT_EQ(empty->GetLength(false, false, false, false), 0u);
}

TEST_F(PartLength, LengthOfEachPayloadKind) {
  struct Case {
    const char* label;
    std::function<void(CHANNEL&)> fill;
    uint64_t length;
  } cases[] = {
      {"lyric", [](CHANNEL& c) {
         c.lyric = MakeLyricData();
         c.lyric->s = 2001;
       },
       2001},
      {"animation", [](CHANNEL& c) {
         c.animation = std::make_shared<ANIMATIONDATA>();
         c.animation->sz = 2002;
       },
       2002},
      {"chord", [](CHANNEL& c) {
         c.chord = std::make_shared<CHORDDATA>();
         c.chord->length = 2003;
       },
       2003},
      {"scale", [](CHANNEL& c) {
         c.scale = std::make_shared<SCALEDATA>();
         c.scale->length = 2004;
       },
       2004},
      {"script", [](CHANNEL& c) {
         c.script = std::make_shared<SCRIPTDATA>();
         c.script->length = 2005;
       },
       2005},
      {"the larger of lyric and pdf", [](CHANNEL& c) {
         c.lyric = MakeLyricData();
         c.lyric->s = 10;
         c.pdf = std::make_shared<PDFDATA>();
         c.pdf->length = 20;
       },
       20},
      {"plot replaces a larger lyric length", [](CHANNEL& c) {
         c.lyric = MakeLyricData();
         c.lyric->s = 90000;
         c.plot = std::make_shared<PLOTDATA>();
         c.plot->sz = 30;
       },
       30},
      {"plot comes after handwriting", [](CHANNEL& c) {
         c.handwriting = std::make_shared<HANDWRITINGDATA>();
         c.handwriting->length = 40;
         c.plot = std::make_shared<PLOTDATA>();
         c.plot->sz = 50;
       },
       50},
      {"curve below its minimum", [](CHANNEL& c) { c.curve = std::make_shared<CURVEDATA>(); }, 48000},
      {"image", [](CHANNEL& c) {
         c.video = std::make_shared<IMAGEVIDEODATA>();
         c.video->size = 3000;
       },
       3000},
      {"file: ten seconds when its range is empty", [](CHANNEL& c) {
         auto f = std::make_shared<FILEVIDEODATA>();
         f->sampleRate = 48000;
         f->br = {0, 0};
         c.video = f;
       },
       480000},
      {"file at double speed", [](CHANNEL& c) {
         auto f = std::make_shared<FILEVIDEODATA>();
         f->sampleRate = 48000;
         f->br = {0, 100000000};
         f->speed = 2.0f;
         c.video = f;
       },
       240000},
      {"file to the end of its source", [](CHANNEL& c) {
         auto f = std::make_shared<FILEVIDEODATA>();
         f->sampleRate = 48000;
         f->br = {20000000, -1};
         f->sourceDuration = 50000000;
         c.video = f;
       },
       144000},
      {"video ignores the audio payloads", [](CHANNEL& c) {
         c.video = std::make_shared<IMAGEVIDEODATA>();
         c.video->size = 10;
         c.audio->samples.resize(400000);
       },
       10},
  };
  for (const auto& c : cases) {
    auto part = MakePartWithChannel();
    c.fill(*part->channels.front());
    EXPECT_EQ(part->GetLength(false, false, false, false), c.length) << c.label;
  }
}

TEST_F(PartLength, MidiTrail) {
  struct Case {
    const char* label;
    int64_t trail;
    bool noTrail;
    uint64_t length;
  } cases[] = {
      {"no trail", 0, false, 96000},
      {"trail added", 48000, false, 144000},
      {"negative trail is a least length", -200000, false, 200000},
      {"negative trail below the content", -1000, false, 96000},
      {"noTrail", 48000, true, 96000},
  };
  for (const auto& c : cases) {
    auto part = MakePartWithChannel();
    part->channels[0]->midi = std::make_shared<MIDIDATA>();
    part->channels[0]->midi->trail = c.trail;
    part->contentLength = 96000;
    EXPECT_EQ(part->GetLength(false, c.noTrail, false, false), c.length) << c.label;
  }
}

TEST_F(PartLength, AudioSamplesAndStretch) {
  auto part = MakePartWithChannel();
  part->channels[0]->audio->samples.resize(192000);  // 48000 32-bit samples
  EXPECT_EQ(part->GetLength(false, false, false, false), 48000u);
  part->channels[0]->audio->stretcher = std::make_shared<FixedStretcher>(2.0);
  EXPECT_EQ(part->GetLength(false, false, false, false), 96000u);
  auto wide = MakePartWithChannel();
  wide->channels[0]->audio->samples.resize(192000);
  wide->channels[0]->audio->ss = 8;
  AddChannel(wide)->audio->samples.resize(4 * 30000);
  EXPECT_EQ(wide->GetLength(false, false, false, false), 30000u);  // each channel by its own width
}

TEST_F(PartLength, OpenFileSourceDurationWhenNothingElseGivesALength) {
  CountingSourceReader reader;
  auto part = PartInScene();
  auto file = std::make_shared<FILEVIDEODATA>();
  file->sourceDuration = 30000000;  // 3 s
  reader.AddRef();
  file->SetAudioReader(&reader);
  part->channels[0]->video = file;
  EXPECT_EQ(part->GetLength(true, false, false, false), 144000u);
  part->ownerScene.reset();
  EXPECT_EQ(part->GetLength(true, false, false, false), 0u);  // no scene, no fallback
  part->channels.clear();
  file.reset();
  EXPECT_EQ(reader.refs, 1u);
}

TEST_F(PartLength, CacheIsTrustedWhilePlayingAndWhenAsked) {
  auto part = MakePartWithChannel();
  part->channels[0]->pdf = std::make_shared<PDFDATA>();
  EXPECT_EQ(part->cachedLength, kUnsetLength);
  EXPECT_EQ(part->GetLength(false, false, false, false), 48000u);
  EXPECT_EQ(part->cachedLength, 48000u);

  part->channels[0]->pdf->length = 5000;
  EXPECT_EQ(part->GetLength(false, false, false, true), 48000u);   // useCache
  app->playing = true;
  EXPECT_EQ(part->GetLength(false, false, false, false), 48000u);  // the transport runs
  part->cachedLength = kUnsetLength;                                // an editing operation
  EXPECT_EQ(part->GetLength(false, false, false, false), 5000u);
  app->playing = false;
  part->channels[0]->pdf->length = 6000;
  EXPECT_EQ(part->GetLength(false, false, false, false), 6000u);
}

TEST_F(PartLength, RecalcDropsALengthCachedFromTheOldContent) {
  auto part = PartInScene();
  part->channels[0]->midi = NoteEndingAtHalfSecond();
  part->RecalcLength(scene.get());
  EXPECT_EQ(part->GetLength(false, false, false, false), 96000u);
  part->channels[0]->midi->notes[0].dur = {3, 2};
  part->RecalcLength(scene.get());
  EXPECT_EQ(part->GetLength(false, false, false, true), 144000u);
  // Nothing changed: the cache stays as it was.
  part->cachedLength = 1234;
  part->RecalcLength(scene.get());
  EXPECT_EQ(part->cachedLength, 1234u);
}

TEST_F(PartLength, EndAndMiddlePositions) {
  auto midi = MakePartWithChannel();
  midi->channels[0]->midi = std::make_shared<MIDIDATA>();
  midi->pos = 1000;
  midi->contentLength = 96000;
  struct Case {
    const char* label;
    int32_t fadeoff;
    int64_t fout;
    uint64_t limit;
    uint64_t end;
  } cases[] = {
      {"limit beyond the end", 1, 0, 500000, 500000},
      {"limit inside the part", 1, 0, 50000, 97000},
      {"no limit", 1, 0, 0, 97000},
      {"with a fade-out", 1, 100, 500000, 97000},
      {"fade-off mode 0", 0, 0, 500000, 97000},
  };
  for (const auto& c : cases) {
    midi->fadeoff = c.fadeoff;
    midi->fades.fout = c.fout;
    EXPECT_EQ(midi->GetEndPosition(false, c.limit), c.end) << c.label;
  }
  EXPECT_EQ(midi->GetMidPosition(), 1000u + 48000u);

  auto raw = MakePartWithChannel();
  raw->channels[0]->midi = std::make_shared<MIDIDATA>();
  raw->channels[0]->midi->rawguido = "[c]";
  EXPECT_EQ(raw->GetEndPosition(false, 500000), 48000u);  // raw Guido text does not run on

  auto pdf = MakePartWithChannel();
  pdf->channels[0]->pdf = std::make_shared<PDFDATA>();
  pdf->channels[0]->pdf->length = 101;
  EXPECT_EQ(pdf->GetEndPosition(false, 500000), 101u);
  EXPECT_EQ(pdf->GetMidPosition(), 50u);
}

TEST_F(PartLength, FirstPartAndDraggedPartHaveNoTransition) {
  auto first = PartInScene(0);
  first->channels[0]->audio->samples.resize(4 * 48000);
  EXPECT_EQ(first->GetTransitionHalfLength(), 0u);
  EXPECT_EQ(first->cachedTransitionHalfLength, 0u);

  auto second = PartInScene(1000);
  second->channels[0]->audio->samples.resize(4 * 48000);
  scene->draggedPart = second;
  EXPECT_EQ(second->GetTransitionHalfLength(), 0u);
  EXPECT_EQ(second->cachedTransitionHalfLength, kUnsetLength);  // not touched
  scene->draggedPart.reset();

  auto silent = PartInScene(2000);  // no audio, no file: 0 without touching the cache
  EXPECT_EQ(silent->GetTransitionHalfLength(), 0u);
  EXPECT_EQ(silent->cachedTransitionHalfLength, kUnsetLength);
}

TEST_F(PartLength, TransitionHalfLengthShortensAudioAndVideo) {
  // While the transport runs, a computed half-length is taken from its cache.
  app->playing = true;
  auto audio = PartInScene(1000);
  audio->channels[0]->audio->samples.resize(4 * 48000);
  audio->cachedTransitionHalfLength = 12000;
  EXPECT_EQ(audio->GetTransitionHalfLength(), 12000u);
  EXPECT_EQ(audio->GetLength(false, false, false, false), 36000u);
  audio->cachedLength = kUnsetLength;
  EXPECT_EQ(audio->GetLength(false, false, true, false), 48000u);  // keepTransition

  auto file = std::make_shared<FILEVIDEODATA>();
  file->sampleRate = 48000;
  file->br = {0, 20000000};  // 2 s
  auto video = PartInScene(5000);
  video->channels[0]->video = file;
  video->cachedTransitionHalfLength = 24000;
  EXPECT_EQ(video->GetLength(false, false, false, false), 72000u);

  auto detached = MakePartWithChannel();  // no scene: no subtraction
  detached->channels[0]->audio->samples.resize(4 * 48000);
  detached->cachedTransitionHalfLength = 12000;
  EXPECT_EQ(detached->GetLength(false, false, false, false), 48000u);
  app->playing = false;
}

TEST_F(PartLength, PartListedTwiceOnItsTrackEnds) {
  auto part = PartInScene(0);
  part->channels[0]->audio->samples.resize(4 * 48000);
  part->effects.push_back(std::make_shared<EFFX>());
  auto track = scene->tracks.front();
  track->parts.push_back(part);  // the same part at index 0 and 1
  EXPECT_EQ(part->GetTransitionHalfLength(), 0u);
  EXPECT_EQ(part->GetLength(false, false, false, false), 48000u);
}

std::shared_ptr<TRANSITION> TransitionOf(uint64_t length, bool fade) {
  std::shared_ptr<TRANSITION> t = fade ? std::make_shared<TRS_FADE>() : std::make_shared<TRANSITION>();
  t->length = length;
  return t;
}

TEST_F(PartLength, TransitionOfThePreviousPartGivesTheHalfLength) {
  struct Case {
    const char* label;
    std::vector<std::shared_ptr<EFFX>> chain;  // of the previous part
    uint64_t secondPos;
    uint64_t half;
  };
  const std::vector<Case> cases = {
      {"24000-sample transition", {TransitionOf(24000, false)}, 40000, 12000},
      {"after a plain effect", {std::make_shared<EFFX>(), TransitionOf(24000, false)}, 40000, 12000},
      {"odd length rounds down", {TransitionOf(24001, false)}, 40000, 12000},
      {"plain fade only", {TransitionOf(24000, true)}, 40000, 0},
      {"plain fade, then a transition", {TransitionOf(24000, true), TransitionOf(8000, false)}, 40000, 4000},
      {"first transition wins", {TransitionOf(8000, false), TransitionOf(24000, false)}, 40000, 4000},
      {"no transition", {std::make_shared<EFFX>()}, 40000, 0},
      {"previous part ends exactly at the start", {TransitionOf(24000, false)}, 48000, 12000},
      {"previous part ends before the start", {TransitionOf(24000, false)}, 48001, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    scene->tracks.clear();
    auto first = PartInScene(0);
    first->channels[0]->audio->samples.resize(4 * 48000);
    first->effects = c.chain;
    auto second = PartInScene(c.secondPos);
    second->channels[0]->audio->samples.resize(4 * 48000);
    EXPECT_EQ(first->GetTransitionHalfLength(), 0u);  // the first part on its track
    EXPECT_EQ(second->GetTransitionHalfLength(), c.half);
    EXPECT_EQ(second->cachedTransitionHalfLength, c.half);
    EXPECT_EQ(second->GetLength(false, false, false, false), 48000u - c.half);
    second->cachedLength = kUnsetLength;
    EXPECT_EQ(second->GetLength(false, false, true, false), 48000u);  // keepTransition
  }
}

TEST_F(PartLength, TransitionShortensAFollowingVideoPart) {
  auto first = PartInScene(0);
  first->channels[0]->audio->samples.resize(4 * 48000);
  first->effects = {TransitionOf(24000, false)};
  auto file = std::make_shared<FILEVIDEODATA>();
  file->sampleRate = 48000;
  file->br = {0, 20000000};  // 2 s
  auto video = PartInScene(30000);
  video->channels[0]->video = file;
  EXPECT_EQ(video->GetLength(false, false, false, false), 96000u - 12000u);
}

TEST_F(PartLength, TempoRampStretchesMidiContent) {
  struct Case {
    const char* label;
    std::vector<std::pair<int32_t, int32_t>> ramps;  // start and end tempo of each ramp in the chain
    uint64_t length;
    float ratio;
  };
  const std::vector<Case> cases = {
      {"no ramp", {}, 96000, 1.0f},
      {"equal tempos", {{120, 120}}, 96000, 1.0f},
      {"100 to 140", {{100, 140}}, 80000, 100.0f / 120.0f},
      {"140 to 100", {{140, 100}}, 112000, 140.0f / 120.0f},
      {"first differing ramp wins", {{90, 90}, {60, 180}, {100, 140}}, 48000, 0.5f},
      {"zero tempo is no tempo", {{0, 120}}, 96000, 1.0f},
      {"negative tempos are no tempo", {{-100, 60}}, 96000, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto part = MakePartWithChannel();
    part->channels[0]->midi = std::make_shared<MIDIDATA>();
    part->contentLength = 96000;
    part->effects.push_back(std::make_shared<EFFX>());
    for (const auto& [a, b] : c.ramps) {
      auto ramp = std::make_shared<MIDIF_RA>();
      ramp->startTempo = a;
      ramp->endTempo = b;
      part->effects.push_back(ramp);
    }
    float ratio = -1.0f;
    EXPECT_EQ(GetRampedMidiLength(*part, ratio), c.length);
    EXPECT_FLOAT_EQ(ratio, c.ratio);
    EXPECT_EQ(part->GetLength(false, false, false, false), c.length);
  }
  auto noMidi = MakePartWithChannel();
  noMidi->effects.push_back(std::make_shared<MIDIF_RA>());
  float ratio = -1.0f;
  EXPECT_EQ(GetRampedMidiLength(*noMidi, ratio), 0u);
  EXPECT_FLOAT_EQ(ratio, 1.0f);
}

}  // namespace
