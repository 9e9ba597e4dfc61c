// The sound-effects manager: the generic table (cues before samples, random
// variants), lookups by CRC and the stored sounds, the delayed list and its
// limit, ambient emitters paused and resumed, and silence where nothing is.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "audio_fixture.h"
#include "engine/display/view.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamesystems.h"
#include "game/shell/listener.h"
#include "game/shell/package.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/sound_writer.h"

namespace {

// The controlled hero as a test sets him up.
class TestHero final : public HeroListener {
 public:
  bool exists = false;
  bool (*position)(ZVector* out) = nullptr;
  bool Exists() override { return exists; }
  bool Position(ZVector* out) override { return position != nullptr && position(out); }
};

class SoundFXTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    sfx = new SoundFXManager;  // its reset frees every sample and bank: make them after it
    assetkit::PackageWriter w(0x5100);
    for (const char* name : {"s_fe_menuconfirm_00.wav", "s_fe_menuconfirm_01.wav", "s_fe_menuconfirm_02.wav",
                             "s_fe_menuselect_00.wav", "s_fe_menuback_00.wav", "s_other.wav"})
      w.AddFile(name, assetkit::BuildSample16(std::vector<int16_t>(4000, 2000), 1, 22050, 0),
                {assetkit::Tag("SAMP")});
    // "s_fe_menuselect_00.wav" is also a bank cue: the cue wins.
    assetkit::BankSoundDesc cue;
    cue.nameCRC = assetkit::StringCRC("s_fe_menuselect_00.wav");
    assetkit::LayerDesc layer;
    layer.sampleCRC = assetkit::StringCRC("s_fe_menuback_00.wav");
    cue.layers.push_back(layer);
    w.AddFile("genericsound.sbk", assetkit::BuildBank({cue}), {assetkit::Tag("SBNK")});
    ASSERT_NE(Resident(w.Build()), nullptr);
    sfx->BuildGenericTable();
    // A hero is there to hear the level's emitters.
    hero.exists = true;
    SetHeroListener(&hero);
  }
  void TearDown() override {
    SetHeroListener(nullptr);
    delete sfx;
    AmbientSfxList.~CLinkList();
    new (&AmbientSfxList) CLinkList<AmbientSfxEmitter>(1);
    AudioTest::TearDown();
  }
  SoundFXManager* sfx = nullptr;
  TestHero hero;
};

TEST_F(SoundFXTest, TheGenericTableCountsVariantsAndPrefersCues) {
  const GenericSound& confirm = sfx->generic[0];
  EXPECT_EQ(confirm.variantCount, 3);
  EXPECT_EQ(confirm.variantCrcs[2], zkStringCRC("s_fe_menuconfirm_02.wav"));
  EXPECT_NE(confirm.samples[1], nullptr);
  EXPECT_EQ(confirm.cues[1], nullptr);
  const GenericSound& select = sfx->generic[2];
  ASSERT_EQ(select.variantCount, 1);
  EXPECT_NE(select.cues[0], nullptr);
  EXPECT_EQ(select.samples[0], nullptr);
  EXPECT_EQ(sfx->generic[87].variantCount, 0);
  // Plays: a cue's id, a sample's voice, nothing for a sound without variants.
  EXPECT_GE(sfx->PlaySample(2), 1);
  const int voice = sfx->PlaySample(3, 0.5f);
  ASSERT_GE(voice, 0);
  EXPECT_EQ(zVoices[voice].sample, sfx->generic[3].samples[0]) << "one variant always plays variant 00";
  EXPECT_EQ(sfx->PlaySample(87), -1);
  EXPECT_EQ(sfx->PlaySample(200), -1);
  // Variants are picked by the shared generator: value modulo the count.
  zSetRandomSeed(5);
  uint32_t seed = 5u * 214013u + 2531011u;
  const int expected = int((seed >> 16) & 0x7FFF) % 3;
  const int v = sfx->PlaySample(0);
  ASSERT_GE(v, 0);
  EXPECT_EQ(zVoices[v].sample, sfx->generic[0].samples[expected]);
}

TEST_F(SoundFXTest, LookupsByCrcStoreLoadedSoundsOnce) {
  const uint32_t other = zkStringCRC("s_other.wav");
  EXPECT_GE(sfx->PlaySampleByCrc(other), 0);
  EXPECT_EQ(sfx->storedCount, 1);
  EXPECT_GE(sfx->PlaySampleByCrc(other), 0);
  EXPECT_EQ(sfx->storedCount, 1);
  EXPECT_EQ(sfx->PlaySampleByCrc(zkStringCRC("nowhere.wav")), -1);
  EXPECT_EQ(sfx->storedCount, 1);
  // Generic variants are found by their full file name, never the bare name.
  EXPECT_GE(sfx->PlaySampleByCrc(zkStringCRC("s_fe_menuconfirm_01.wav")), 0);
  EXPECT_EQ(sfx->PlaySampleByCrc(zkStringCRC("s_fe_menuconfirm")), -1);
  // A full table still plays; it only stops remembering.
  sfx->storedCount = kStoredSounds;
  EXPECT_GE(sfx->PlaySampleByCrc(zkStringCRC("s_fe_menuback_00.wav")), 0);
  EXPECT_EQ(sfx->storedCount, kStoredSounds);
  // Positioned plays set the position's fourth component.
  ZVector at{0, 0, 100, 0};
  sfx->PlaySample3D(0, &at, 1.0f, 0.0f, 0, 0, 5000.0f);
  EXPECT_EQ(at.w, 1.0f);
  // With sound disabled nothing plays.
  TheGameConfig.soundDisabled = 1;
  EXPECT_EQ(sfx->PlaySample(0), -1);
  TheGameConfig.soundDisabled = 0;
}

TEST_F(SoundFXTest, TheDelayedListHoldsTwentyAndPlaysInTheNextUpdate) {
  ZSample* s = sfx->generic[0].samples[0];
  const ZVector at{0, 0, 10, 0};
  EXPECT_EQ(sfx->QueueDelayedSpeechSample3D(0.0f, s, &at, 5000.0f, 0.0f), 0);
  EXPECT_EQ(sfx->delayed[0].position.w, 1.0f);
  for (int i = 1; i < kDelayedSamples; ++i) EXPECT_EQ(sfx->QueueDelayedSpeechSample3D(1.0f, s, &at, 5000.0f, 0.0f), 0);
  EXPECT_EQ(sfx->QueueDelayedSpeechSample3D(1.0f, s, &at, 5000.0f, 0.0f), -1);
  EXPECT_NE(Log().find("Unable to find free slot in the delayed sample list"), std::string::npos);
  EXPECT_EQ(zsCountActiveVoices(), 0);
  sfx->Update();
  EXPECT_EQ(sfx->delayed[0].inUse, 0);
  EXPECT_EQ(sfx->delayed[1].inUse, 1);
  EXPECT_EQ(zsCountActiveVoices(), 1);
}

// The stage's camera stands 1000 units behind the origin and looks along +Z.
struct StageCamera : GameSystems {
  bool CurrentCameraView(ZVector* position, ZVector* target) override {
    *position = ZVector{0, 0, -1000, 1};
    *target = ZVector{0, 0, 0, 1};
    return true;
  }
};
ZVector gHero{0, 0, 5000, 1};
bool gHeroListens = false;
bool HeroListening(ZVector* out) {
  if (!gHeroListens) return false;
  *out = gHero;
  return true;
}
// The 3D voices hear from where the engine's view stands, as in the game.
void ViewListener(ZSoundListener* out) {
  out->position = zdViewState.cameraPosition;
  out->view = zdViewState.view;
}

TEST_F(SoundFXTest, DelayedLinesAreHeardFromTheHeroWhileHeListensFromWhereHeStands) {
  StageCamera camera;
  InstallGameSystems(&camera);
  hero.position = HeroListening;
  zsSetListenerSource(ViewListener);
  ZVector eye{0, 0, -1000, 1}, target{0, 0, 0, 1};
  zdSetCameraLookAt(&eye, &target, 0.0f);
  zdApplyCamera();
  // A line 500 units from the hero and 6500 from the camera, audible to 1000.
  ZSample* s = sfx->generic[0].samples[0];
  const ZVector at{0, 0, 5500, 1};
  for (bool listens : {false, true}) {
    gHeroListens = listens;
    ASSERT_EQ(sfx->QueueDelayedSpeechSample3D(0.0f, s, &at, 1000.0f, 0.0f), 0);
    sfx->Update();
    EXPECT_EQ(zsCountActiveVoices(), listens ? 1 : 0) << (listens ? "heard from the hero" : "too far from the camera");
    EXPECT_EQ(zdViewState.cameraPosition.z, -1000.0f) << "the camera's view is put back";
    zsStopAllSamples();
  }
  gHeroListens = false;
  zsSetListenerSource(nullptr);
  InstallGameSystems(nullptr);
}

TEST_F(SoundFXTest, TheLevelsEmittersWaitWhileNoHeroIsThere) {
  auto* e = new AmbientSfxEmitter;
  e->active = 1;
  e->sampleCrc = zkStringCRC("s_other.wav");
  e->minDelay = e->maxDelay = 1.0f;
  e->delayCountdown = 0.5f;
  AmbientSfxList.Add(e);
  const float savedFrameTime = FrameTime;
  FrameTime = 0.1f;
  hero.exists = false;
  for (int i = 0; i < 10; ++i) sfx->UpdateAmbientSfx(0.1f);
  EXPECT_EQ(e->voice, -1) << "no hero: the countdown holds";
  EXPECT_FLOAT_EQ(e->delayCountdown, 0.5f);
  hero.exists = true;
  for (int i = 0; i < 10 && e->voice == -1; ++i) sfx->UpdateAmbientSfx(0.1f);
  EXPECT_GE(e->voice, 0) << "with a hero the sound starts when its countdown runs out";
  FrameTime = savedFrameTime;
}

TEST_F(SoundFXTest, WithoutAHeroListenerThereIsNoHeroAndTheCameraListens) {
  SetHeroListener(nullptr);
  EXPECT_FALSE(PlayerExists());
  ZVector at{1, 2, 3, 1};
  EXPECT_FALSE(PlayerListeningPosition(&at));
  EXPECT_EQ(at.x, 1.0f) << "left as it was";
}

TEST_F(SoundFXTest, AmbientEmittersPauseAndResumeExactlyTheActiveOnes) {
  auto* a = new AmbientSfxEmitter;
  auto* b = new AmbientSfxEmitter;
  auto* never = new AmbientSfxEmitter;
  a->active = 1;
  a->voice = sfx->PlaySample(3);
  b->active = 0;
  never->active = 1;
  never->sampleCrc = zkStringCRC("s_other.wav");
  never->maxDelay = 0.0f;
  AmbientSfxList.Add(a);
  AmbientSfxList.Add(b);
  AmbientSfxList.Add(never);
  sfx->PauseAmbientSfx(true);
  EXPECT_EQ(a->pausedByManager, 1);
  EXPECT_EQ(a->active, 0);
  EXPECT_EQ(zsGetVoiceState(a->voice), ZVOICE_PAUSED);
  sfx->ResumeAmbientSfx();
  EXPECT_EQ(a->active, 1);
  EXPECT_EQ(a->pausedByManager, 0);
  EXPECT_EQ(zsGetVoiceState(a->voice), ZVOICE_PLAYING);
  EXPECT_EQ(b->active, 0) << "an emitter that was not active stays off";
  // A second pause in a row finds the record inactive and drops its mark, so
  // the resume after it restarts nothing.
  sfx->PauseAmbientSfx(true);
  sfx->PauseAmbientSfx(true);
  EXPECT_EQ(a->pausedByManager, 0);
  sfx->ResumeAmbientSfx();
  EXPECT_EQ(a->active, 0);
  for (int i = 0; i < 10; ++i) sfx->UpdateAmbientSfx(0.5f);
  EXPECT_EQ(never->voice, -1) << "an emitter without a maximum delay never starts by itself";
}

TEST_F(SoundFXTest, TheDeveloperPageNamesTheLargestSampleAndItsPackage) {
  struct Pack {
    const char* name;
    std::vector<std::pair<std::string, size_t>> files;  // name, samples
  } packs[] = {
      {"general\\genericsound", {{"s_a.wav", 300}, {"s_big.wav", 9000}, {"s_c.wav", 1200}}},
      // More and larger files in all, but no single file as large.
      {"general\\lv1stg1sound", {{"s_d.wav", 8000}, {"s_e.wav", 8000}, {"s_f.wav", 8000}, {"s_g.wav", 100}}},
  };
  uint32_t bigSize = 0;
  for (const Pack& pack : packs) {
    assetkit::PackageWriter w(0x5200 + uint32_t(&pack - packs));
    for (const auto& [file, samples] : pack.files)
      w.AddFile(file, assetkit::BuildSample16(std::vector<int16_t>(samples, 100), 1, 22050, 0), {assetkit::Tag("SAMP")});
    const std::vector<uint8_t> bytes = w.Build();
    CPackage record;
    std::snprintf(record.name, sizeof record.name, "%s", pack.name);
    record.size = uint32_t(bytes.size());
    record.handle = Resident(bytes);
    ASSERT_NE(record.handle, nullptr);
    if (bigSize == 0) bigSize = zkFindPackageEntry(record.handle, zkStringCRC("s_big.wav"))->size;
    sfx->pending[0] = &record;
    sfx->OnPackageLoaded(&record);
    sfx->pending[0] = nullptr;
    record.handle = nullptr;  // the fixture closes it
  }
  EXPECT_EQ(sfx->statFiles, 7);
  EXPECT_EQ(sfx->statLargestBytes, int32_t(bigSize)) << "the largest file, not the largest package";
  EXPECT_STREQ(sfx->statLargestPackage, "general\\genericsound");
  EXPECT_STREQ(sfx->statLargestFile, "s_big.wav");
}

TEST_F(SoundFXTest, TheLevelsActionsFadeEmittersInAndOutByTheirId) {
  auto emitter = [](int32_t id, int32_t positional) {
    auto* e = new AmbientSfxEmitter;
    e->emitterId = id;
    e->positional = positional;
    e->sampleCrc = zkStringCRC("s_other.wav");
    e->range = 4000.0f;
    e->loop = 1;
    AmbientSfxList.Add(e);
    return e;
  };
  AmbientSfxEmitter* flat1 = emitter(7, 0);
  AmbientSfxEmitter* flat2 = emitter(7, 0);
  AmbientSfxEmitter* placed = emitter(8, 1);
  AmbientSfxEmitter* other = emitter(9, 0);
  // Enable starts only the first emitter of the id, silent, fading in.
  sfx->EnableAmbientSfx(7, 2.0f);
  EXPECT_EQ(flat1->active, 1);
  ASSERT_GE(flat1->voice, 0);
  EXPECT_EQ(flat1->fadeMode, 2);
  EXPECT_EQ(flat1->fadeInStarted, 1);
  EXPECT_FLOAT_EQ(flat1->fadeTime, 2.0f);
  EXPECT_FLOAT_EQ(flat1->fadeTimer, 0.0f);
  EXPECT_EQ(zVoices[flat1->voice].volume, 0);
  EXPECT_EQ(flat2->active, 0) << "only the first emitter of the id";
  EXPECT_EQ(other->active, 0);
  // A positional emitter plays at once at full volume.
  sfx->EnableAmbientSfx(8, 2.0f);
  EXPECT_EQ(placed->active, 1);
  EXPECT_GE(placed->voice, 0);
  EXPECT_EQ(placed->fadeMode, 0);
  // Disable fades every emitter of the id.
  sfx->DisableAmbientSfx(7, 1.5f);
  for (AmbientSfxEmitter* e : {flat1, flat2}) {
    EXPECT_EQ(e->fadeMode, 1);
    EXPECT_FLOAT_EQ(e->fadeTime, 1.5f);
    EXPECT_FLOAT_EQ(e->fadeTimer, 1.5f);
  }
  EXPECT_EQ(other->fadeMode, 0);
  // Enabled again while voiced: it fades back in from where its volume stands.
  flat1->volume = 127.5f;
  const int32_t voice = flat1->voice;
  sfx->EnableAmbientSfx(7, 2.0f);
  EXPECT_EQ(flat1->voice, voice) << "no second voice";
  EXPECT_EQ(flat1->fadeMode, 2);
  EXPECT_FLOAT_EQ(flat1->fadeTimer, 1.0f);
  // An id no emitter has changes nothing.
  sfx->EnableAmbientSfx(42, 1.0f);
  EXPECT_EQ(other->active, 0);
}

TEST_F(SoundFXTest, SoundsRememberedByNameGoWithTheirPackageAndComeBackWithIt) {
  // A sector's package holds a sound the level plays by name, a generic
  // variant and a line said after a delay; then the sector streams out.
  const char* const names[] = {"s_sector.wav", "s_ge_steam_00.wav", "s_line.wav"};
  auto load = [&] {
    ZPackage* p = Package({}, {names[0], names[1], names[2]});
    sfx->BuildGenericTable();
    return p;
  };
  auto unload = [&](ZPackage* p) {
    zFreePackageResources(zkGetPackageID(p), 0xFFFFFFFFu);
    packages_.erase(std::find(packages_.begin(), packages_.end(), p));
    zkClosePackage(p, 1);
  };
  const uint32_t sector = zkStringCRC(names[0]);
  ZVector at{0, 0, 100, 1};
  ZPackage* p = load();
  ASSERT_GE(sfx->PlaySampleByCrc(sector), 0);
  ASSERT_GE(sfx->PlaySample(87), 0);
  ZSample* line = reinterpret_cast<ZSample*>(zFindResource(ZRESOURCETYPE_SAMP, zkStringCRC(names[2]), 0, 0xFFFF, 0));
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(sfx->QueueDelayedSpeechSample3D(0.0f, line, &at, 5000.0f, 0.0f), 0);
  unload(p);
  // Gone: nothing plays, and nothing reads what the package held, neither at
  // once nor once another sector's sounds have taken that memory.
  EXPECT_EQ(sfx->PlaySampleByCrc(sector), -1);
  Package({}, {"s_elsewhere_1.wav", "s_elsewhere_2.wav", "s_elsewhere_3.wav"});
  EXPECT_EQ(sfx->PlaySampleByCrc(sector), -1);
  EXPECT_EQ(sfx->PlaySample3DByCrc(sector, &at, 1.0f, 0.0f, 0, 0, 5000.0f), -1);
  EXPECT_EQ(sfx->PlaySample3DRangeByCrc(sector, &at, nullptr, nullptr, 1.0f, 0.0f, 0, 0, 5000.0f), -1);
  EXPECT_EQ(sfx->PlaySample(87), -1);
  EXPECT_EQ(sfx->PlaySampleByCrc(zkStringCRC(names[1])), -1);
  for (int32_t v = 0; v < zsGetVoiceCount(); ++v) EXPECT_EQ(zsGetVoiceState(v), 0) << "voice " << v;
  sfx->Update();
  for (int32_t v = 0; v < zsGetVoiceCount(); ++v) EXPECT_EQ(zsGetVoiceState(v), 0) << "the delayed line is dropped";
  EXPECT_FALSE(sfx->delayed[0].inUse);
  // The sector streams back in: the same names play what it holds now.
  load();
  const int32_t voice = sfx->PlaySampleByCrc(sector);
  ASSERT_GE(voice, 0);
  EXPECT_EQ(zVoices[voice].sample,
            reinterpret_cast<ZSample*>(zFindResource(ZRESOURCETYPE_SAMP, sector, 0, 0xFFFF, 0)));
  EXPECT_GE(sfx->PlaySample(87), 0);
  EXPECT_EQ(sfx->storedCount, 1) << "the name is remembered once";
}

TEST_F(SoundFXTest, AFadeInEndsAtFullVolumeWhateverItsLength) {
  struct Case {
    float fadeTime;
    int frames;  // updates of 1/60 s until full volume
  } cases[] = {{0.0f, 1}, {0.5f, 30}, {2.0f, 120}, {-1.0f, 1}};
  for (const Case& c : cases) {
    auto* e = new AmbientSfxEmitter;
    e->emitterId = 5;
    e->sampleCrc = zkStringCRC("s_other.wav");
    e->loop = 1;
    AmbientSfxList.Add(e);
    sfx->EnableAmbientSfx(5, c.fadeTime);
    ASSERT_GE(e->voice, 0) << c.fadeTime;
    int frames = 0;
    for (; frames < 1000 && e->fadeMode == 2; ++frames) sfx->UpdateAmbientSfx(1.0f / 60.0f);
    EXPECT_NEAR(frames, c.frames, 1) << c.fadeTime;
    EXPECT_EQ(zVoices[e->voice].volume, 255) << "fade time " << c.fadeTime;
    // Faded out over the same time (none: at once), it ends in silence.
    sfx->DisableAmbientSfx(5, c.fadeTime);
    for (frames = 0; frames < 1000 && e->active; ++frames) sfx->UpdateAmbientSfx(1.0f / 60.0f);
    EXPECT_NEAR(frames, c.frames, 1) << c.fadeTime;
    EXPECT_EQ(zsGetVoiceState(e->voice), 0) << c.fadeTime;
    AmbientSfxList.Remove(AmbientSfxList.head->id);
  }
}

}  // namespace
