// A scene holding every kind of element the project document stores, built in code through the
// program's own factories: tracks with versions, subtracks, linked tracks, speed tracks, mixer
// strip and mask effects; parts with fades, takes, versions, attached parts, freeze entries and
// inside transitions; payloads of the MIDI, lyric, script, image (with segmentation masks) and
// visualisation kinds; audio and video effects; markers with tempo, time signature, jumps and
// marker effects; routing links. It must save, reopen and save again to the same text, and a
// track element read twice into one track must not double anything.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "TrackRecords.h"
#include "addons/SAM_MASK.h"
#include "midi/MIDIDATA.h"
#include "mixer/MIXER3.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/LYRICDATA.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "shell/SCRIPTDATA.h"
#include "text/GuidText.h"
#include "transitions/TRANSITION.h"
#include "xml3/XML.h"

namespace {

using XML3::XMLElement;

constexpr const wchar_t* kFolder = L"C:\\no-such-project-folder";

// An effect of the catalogue, made the way a reader makes one.
std::shared_ptr<EFFX> Effect(AE& scene, const char* id) {
  const std::string text = std::string("<e n=\"") + id + "\"/>";
  auto effect = scene.CreateEffectFromXml(XMLElement(text.c_str()));
  EXPECT_TRUE(effect) << id;
  return effect;
}

// A part as the program makes one: with its automation holder.
std::shared_ptr<PART> NamedPart(const wchar_t* name) {
  auto part = std::make_shared<PART>();
  part->name = name;
  part->EnsureAutomationHolder(part);
  return part;
}

std::string Written(AE& scene) {
  XMLElement element("ae");
  scene.SaveXml(element);
  return element.ToString();
}

struct EveryElementScene {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);

  EveryElementScene() {
    AE& s = *scene;
    s.name = L"Every element";
    // What reading a scene always gives it.
    s.toolswidth = 32.0f;
    s.mixers3.push_back(MakeMixer3());
    const auto lead = AddTrackTo(scene);
    lead->name = L"Lead";
    const auto follower = AddTrackTo(scene);
    follower->name = L"Automation of Lead";

    // Track records and owned objects.
    lead->dmxParams = TRACK_DMX_PARAMS{2, {1, 7}};
    LayerBlend blend;
    blend.blendMode = 2;
    blend.opacity = 0.75f;
    lead->bld = blend;
    lead->panType = 0;
    lead->rtf1 = 0.5f;
    lead->mixerStrip.fader = 0.5f;
    lead->mixerStrip.effects = {Effect(s, "echo")};
    lead->AddEffect(lead, Effect(s, "compressor"));
    lead->AddEffect(lead, Effect(s, "crop"));
    lead->mask = Effect(s, "crop");
    auto version = std::make_shared<TRACK>();
    version->name = L"Lead, first try";
    auto subtrack = std::make_shared<TRACK>();
    subtrack->name = L"Lead, doubled";
    lead->versions = {version};
    lead->subTracks = {subtrack};
    follower->mat = lead;
    follower->subt = lead;
    SPEEDTRACKINFO speed;
    speed.tracks = {lead};
    follower->speedTrack = std::make_shared<SPEEDTRACKINFO>(speed);

    // A part with every nested list and a MIDI payload.
    auto part = NamedPart(L"Verse");
    part->pos = 48000;
    part->fades.fin = 100;
    part->fades.fout = 250;
    part->volume = 0.5f;
    part->takes.push_back(NamedPart(L"Take 2"));
    auto shown = std::make_shared<PARTVERSION>();
    shown->part = NamedPart(L"Version 2");
    part->versions.push_back(shown);
    part->attachedparts.push_back(NamedPart(L"Attached"));
    part->FreezePositions = MakeFreezePositions({{10, 0, 0, nullptr}, {20, 1, 2, nullptr}});
    part->AddEffect(part, Effect(s, "echo"));
    if (auto fade = std::dynamic_pointer_cast<TRANSITION>(Effect(s, "trs_fade"))) {
      part->AddTransition(part, fade, 1);
    }
    auto midiChannel = std::make_shared<CHANNEL>(part);
    midiChannel->midi = std::make_shared<MIDIDATA>();
    midiChannel->midi->rawguido = "[ c d e ]";
    part->channels.push_back(midiChannel);
    lead->AddPart(lead, part, false);

    // Lyric and script payloads.
    auto words = NamedPart(L"Words");
    auto wordsChannel = std::make_shared<CHANNEL>(words);
    wordsChannel->lyric = std::make_shared<LYRICDATA>();
    wordsChannel->lyric->LyricAt(0);
    wordsChannel->lyric->LyricAt(1);
    wordsChannel->script = std::make_shared<SCRIPTDATA>();
    wordsChannel->script->source = "play();";
    words->channels.push_back(wordsChannel);
    words->pos = 96000;
    follower->AddPart(follower, words, false);

    // Video payloads: a still image with segmentation masks and a visualisation.
    auto still = NamedPart(L"Still");
    auto stillChannel = std::make_shared<CHANNEL>(still);
    auto image = std::make_shared<IMAGEVIDEODATA>();
    image->size = 240000;
    auto mask = std::make_shared<SAM_MASK>();
    mask->data = {1, 2, 3, 250};
    mask->name = L"sky";
    image->samMasks = {mask};
    stillChannel->video = image;
    still->channels.push_back(stillChannel);
    still->pos = 192000;
    lead->AddPart(lead, still, false);
    auto visual = NamedPart(L"Visual");
    auto visualChannel = std::make_shared<CHANNEL>(visual);
    auto visualization = std::make_shared<VISUALIZATIONVIDEODATA>();
    visualization->size = 48000;
    visualChannel->video = visualization;
    visual->channels.push_back(visualChannel);
    visual->pos = 480000;
    lead->AddPart(lead, visual, false);

    // Markers: tempo and time signature, a jump, a marker effect.
    auto tempo = MakeMarker();
    tempo->pos.m = 4;
    tempo->Tempo = 96;
    tempo->beat = FRACTION{3, 4};
    auto jump = MakeMarker();
    jump->pos.m = 8;
    jump->GoValid = true;
    jump->NumGoLoops = 2;
    jump->gopos.m = 4;
    MarkerEffectSetting setting;
    setting.t = lead->g;
    setting.e = lead->effects[0]->clsid;
    setting.m = 1;
    setting.x = {'<', 'e', '/', '>'};
    jump->eff.push_back(setting);
    s.markers = {tempo, jump};

    // A routing link from one track to the other.
    s.ModifyLinks([&](std::vector<LINK>& links) {
      LINK link = MakeLink();
      link.from.track = lead;
      link.to.track = follower;
      link.wet = 0.5f;
      links.push_back(link);
    });
  }

  std::shared_ptr<AE> Reopen(const std::string& text) {
    auto read = std::make_shared<AE>();
    read->owner = window.get();
    XMLElement element(text.c_str());
    read->LoadXml(read.get(), kFolder, element);
    return read;
  }
};

}  // namespace

TEST(ProjectRoundTrip, EveryElementKindSavesReopensAndSavesTheSameText) {
  EveryElementScene f;
  const std::string first = Written(*f.scene);
  for (const char* child : {"<bld", "<live", "<effects", "<mask", "<versions", "<subtracks", "<speedtracks",
                            "<takes", "<attachedparts", "<midi", "<lyric", "<script", "subtype=\"image\"",
                            "subtype=\"visualization\"", "<markers", "<links"}) {
    EXPECT_NE(first.find(child), std::string::npos) << child << " is written";
  }

  const auto read = f.Reopen(first);
  EXPECT_EQ(Written(*read), first);

  ASSERT_EQ(read->tracks.size(), 2u);
  const auto& lead = read->tracks[0];
  const auto& follower = read->tracks[1];
  EXPECT_EQ(lead->parts.size(), 3u);
  EXPECT_EQ(lead->effects.size(), 2u) << "effects made again through the factory";
  EXPECT_EQ(lead->mixerStrip.effects.size(), 1u);
  EXPECT_TRUE(lead->mask);
  EXPECT_EQ(follower->mat, lead) << "linked tracks resolved after all tracks are read";
  EXPECT_EQ(follower->subt, lead);
  EXPECT_EQ(read->markers.size(), 2u);
  ASSERT_FALSE(lead->parts.empty());
  EXPECT_EQ(lead->parts[0]->TransitionsInside.size(), 1u) << "the inside transition is made again";
}

TEST(ProjectRoundTrip, ReadingATrackElementTwiceDoublesNothing) {
  EveryElementScene f;
  const auto& lead = f.scene->tracks[0];
  XMLElement element("e");
  lead->SaveXml(element);
  const std::string once = element.ToString();

  auto track = std::make_shared<TRACK>();
  for (int i = 0; i < 2; ++i) {
    XMLElement copy(once.c_str());
    track->LoadXml(track, f.scene.get(), kFolder, copy);
  }
  EXPECT_EQ(track->parts.size(), lead->parts.size());
  EXPECT_EQ(track->effects.size(), lead->effects.size());
  EXPECT_EQ(track->mixerStrip.effects.size(), 1u);
  EXPECT_EQ(track->versions.size(), 1u);
  EXPECT_EQ(track->subTracks.size(), 1u);
  XMLElement again("e");
  track->SaveXml(again);
  EXPECT_EQ(again.ToString(), once);
}
