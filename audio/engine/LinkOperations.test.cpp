// The engine's link and track-buffer operations, run the way the engine runs them: through the
// scene's link locks on a scene of a registered window.
#include "engine/LinkOperations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/TrackChannels.h"
#include "engine/TrackJobs.h"
#include "fxfilters/REBUFFER.h"
#include "hosting/VSTEFF.h"
#include "hosting/VV.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "shell/W.h"

namespace {

std::shared_ptr<LINKDEVICE> DeviceOf(int32_t kind, const GUID& g) {
  auto device = MakeLinkDevice();
  device->kind = kind;
  device->g = g;
  return device;
}

GUID NewGuid() {
  GUID g;
  CoCreateGuid(&g);
  return g;
}

// A link labelled by its `sml` value, so that a test can tell which links are left.
LINK Labelled(int32_t label) {
  LINK link = MakeLink();
  link.sml = label;
  return link;
}

std::vector<int32_t> Labels(const std::vector<LINK>& links) {
  std::vector<int32_t> labels;
  for (const LINK& link : links) labels.push_back(link.sml);
  return labels;
}

struct SceneFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> app = RegisterWindowWith(scene);

  void SetLinks(const std::vector<LINK>& links) {
    scene->ModifyLinksNoResult([&](std::vector<LINK>& list) { list = links; });
  }
  std::vector<LINK> Links() const {
    std::vector<LINK> copy;
    scene->ReadLinks([&](const std::vector<LINK>& list) { copy = list; });
    return copy;
  }
};

TEST(LinkOperations, DropTransientLinksErasesEveryTransientLinkAndKeepsTheOrder) {
  struct Case {
    const char* label;
    std::vector<bool> transient;  // link i is labelled i
    std::vector<int32_t> left;
  } cases[] = {
      {"empty list", {}, {}},
      {"three consecutive transient links", {true, true, true}, {}},
      {"transient links between saved ones", {false, true, true, false, true}, {0, 3}},
      {"no transient link", {false, false}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SceneFixture f;
    std::vector<LINK> links;
    for (size_t i = 0; i < c.transient.size(); ++i) {
      links.push_back(Labelled(static_cast<int32_t>(i)));
      links.back().unsaved = c.transient[i] ? 1 : 0;
    }
    f.SetLinks(links);
    f.scene->ModifyLinks(DropTransientLinks{});
    EXPECT_EQ(Labels(f.Links()), c.left);
  }
}

TEST(LinkOperations, DropPluginDeviceLinksErasesOnlyTheLinksFromThePluginsDevice) {
  SceneFixture f;
  auto plugin = std::make_shared<VV>();
  const GUID id = W::WithThirdGroup(plugin->g, 0);
  const auto device = DeviceOf(kLinkDevicePlugin, id);
  std::vector<LINK> links;
  const auto add = [&](int32_t label, std::shared_ptr<LINKDEVICE> from, std::shared_ptr<LINKDEVICE> to) {
    links.push_back(Labelled(label));
    links.back().from.device = std::move(from);
    links.back().to.device = std::move(to);
  };
  add(0, device, nullptr);                                 // from the plug-in: erased
  add(1, device, nullptr);                                 // consecutive: erased
  add(2, nullptr, device);                                 // to the plug-in: stays
  add(3, DeviceOf(kLinkDevicePlugin, NewGuid()), nullptr);  // another plug-in: stays
  add(4, DeviceOf(kLinkDeviceAux, id), nullptr);           // same identifier, not a plug-in: stays
  add(5, DeviceOf(kLinkDevicePlugin, id), device);         // a record of its own with the id: erased
  f.SetLinks(links);

  f.scene->ModifyLinks(DropPluginDeviceLinks{plugin.get()});
  EXPECT_EQ(Labels(f.Links()), (std::vector<int32_t>{2, 3, 4}));
  f.scene->ModifyLinks(DropPluginDeviceLinks{plugin.get()});
  EXPECT_EQ(Labels(f.Links()), (std::vector<int32_t>{2, 3, 4})) << "a plug-in without links changes nothing";
  f.scene->ModifyLinks(DropPluginDeviceLinks{nullptr});
  EXPECT_EQ(f.Links().size(), 3u);

  SceneFixture empty;
  empty.scene->ModifyLinks(DropPluginDeviceLinks{plugin.get()});
  EXPECT_TRUE(empty.Links().empty());
}

TEST(LinkOperations, CollectTrackOutputLinksCopiesTheTracksLinksToDeviceOutputs) {
  SceneFixture f;
  auto track = AddTrackTo(f.scene);
  auto other = AddTrackTo(f.scene);
  const auto audio = DeviceOf(kLinkDeviceAudio, NewGuid());
  const auto port = MakeLinkPort();
  port->output = 1;
  struct Row {
    int32_t label;
    std::shared_ptr<TRACK> from;
    std::shared_ptr<LINKDEVICE> device;
    std::shared_ptr<LINKPORT> port;
  } rows[] = {
      {0, track, audio, port},                                       // collected
      {1, track, DeviceOf(kLinkDeviceAux, NewGuid()), port},         // to a bus
      {2, track, DeviceOf(kLinkDeviceMidiOut, NewGuid()), port},     // to a MIDI output
      {3, track, audio, nullptr},                                    // no port
      {4, other, audio, port},                                       // another track
      {5, track, audio, port},                                       // collected
  };
  std::vector<LINK> links;
  for (const Row& row : rows) {
    links.push_back(Labelled(row.label));
    links.back().from.track = row.from;
    links.back().to.device = row.device;
    links.back().to.port = row.port;
  }
  f.SetLinks(links);

  std::vector<LINK> collected;
  f.scene->ReadLinks(CollectTrackOutputLinks{track.get(), &collected});
  EXPECT_EQ(Labels(collected), (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(collected[0].to.port, port);

  std::vector<LINK> none;
  SceneFixture empty;
  empty.scene->ReadLinks(CollectTrackOutputLinks{track.get(), &none});
  EXPECT_TRUE(none.empty());
}

TEST(LinkOperations, PrepareTrackBuffersLeavesAnArmedTrackAloneWhileRecording) {
  struct Case {
    const char* label;
    bool recording;
    bool armed;
    bool dropped;
  } cases[] = {
      {"armed while recording", true, true, false},
      {"unarmed while recording", true, false, true},
      {"armed while not recording", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SceneFixture f;
    SetUpEngineDevice(*f.app, 64, 2, 2);
    auto track = AddEngineTrack(f.scene, 1, 64);
    track->armed = c.armed ? 1 : 0;
    f.app->recording.store(c.recording ? 1 : 0);
    REBUFFER& fifo = *track->engineState->channels.at(0).fifo;
    const float samples[16] = {};
    fifo.Append(samples, sizeof(samples), nullptr, 1.0f);
    ASSERT_GT(fifo.Size(), 0u);

    f.scene->links->ReadLocked(PrepareTrackBuffers{f.app.get()});
    EXPECT_EQ(fifo.Size() == 0, c.dropped);
    f.app->recording.store(0);
  }
}

TEST(LinkOperations, ResizeTrackBuffersSizesTheRecordsToTheChannelsAndBlock) {
  SceneFixture f;
  SetUpEngineDevice(*f.app, 64, 2, 2);
  auto track = AddTrackTo(f.scene);
  track->forcedChannelCount = 3;
  ResizeTrackBuffers(*track, 128);
  ASSERT_TRUE(track->engineState);
  ASSERT_EQ(track->engineState->channels.size(), 3u);
  for (const TRACKCHANNEL& channel : track->engineState->channels) {
    EXPECT_GE(channel.render.capacity(), 128u * 4u);
  }
}

std::atomic<int> finishedItems{0};

void CALLBACK SlowItem(PTP_CALLBACK_INSTANCE, PVOID, PTP_WORK) {
  Sleep(100);
  finishedItems.fetch_add(1);
}

TEST(LinkOperations, TheTrackPoolTeardownWaitsForItsOutstandingItems) {
  finishedItems.store(0);
  auto pool = MakeTrackEffectsPool(2);
  ASSERT_TRUE(pool);
  TrackJobBlock jobs[3];
  for (TrackJobBlock& job : jobs) ASSERT_TRUE(pool->Submit(job, &SlowItem));
  pool.reset();
  EXPECT_EQ(finishedItems.load(), 3) << "no item is cancelled or left running";
}

TEST(LinkOperations, ATracksOwnInstrumentIsNoRoutingDevice) {
  SceneFixture f;
  f.app->audioDevice.outputChannels = 2;
  auto effect = std::make_shared<VV>();
  auto instrument = std::make_shared<VV>();
  AddTrackTo(f.scene)->defaultInstrument = std::make_shared<VSTEFF>(f.app.get(), instrument);
  f.app->vsts = {effect, instrument};
  f.app->BuildRoutingDevices();
  std::vector<GUID> plugins;
  for (const auto& device : f.app->routingDevices) {
    if (device->kind == kLinkDevicePlugin) plugins.push_back(device->g);
  }
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(plugins[0], W::WithThirdGroup(effect->g, 0)));
}

}  // namespace
