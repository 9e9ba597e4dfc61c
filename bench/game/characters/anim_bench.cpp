// Animation updates a second of a crowd of 50 characters, each a skinned
// model (the asset kit's bent tube, its upper bone "bip01 spine" with a
// neck, head, arms and legs keyed on every bone) driven by its own animation
// controller: a looping whole-body idle, upper-body fire and reload bursts
// and leg steps coming and going out of step between the characters, then
// the model's frame (controller decision, channel advance, end callbacks,
// node matrices). A second case has every character hold a static pose,
// which the controller lets the model skip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/animcontroller.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "tools/assetkit/actr_shapes.h"

namespace {

constexpr int kCharacters = 50;

assetkit::ActrNode Bone(const char* name, uint32_t index, float height, float swing) {
  assetkit::ActrNode n;
  n.name = name;
  n.type = 1;
  n.boneIndex = index;
  n.position = assetkit::ActrKeyTrack::Keys({{0, {0, height, 0}}, {60, {swing, height, 0}}, {120, {0, height, 0}}});
  const float a = swing * 0.01f;
  n.orientation = assetkit::ActrOrientationTrack::Keys(
      {{0, {0, 0, 0, 1}}, {60, {std::sin(a), 0, 0, std::cos(a)}}, {120, {0, 0, 0, 1}}});
  return n;
}

// The tube's two skin bones become the root and the spine; the rest of a
// character's skeleton hangs off them, keyed like them.
assetkit::Bytes CharacterModel() {
  assetkit::TubeShape shape;  // 2,000 triangles
  assetkit::ActrWriter w = assetkit::SkinnedTube(shape);
  assetkit::ActrNode& root = w.Node(0);
  root.name = "bip01";
  root.position = Bone("", 0, 0, 5).position;
  root.orientation = Bone("", 0, 0, 5).orientation;
  assetkit::ActrNode& spine = w.Node(1);
  spine.name = "bip01 spine";
  spine.position = Bone("", 1, shape.height / 2, 4).position;
  uint32_t next = 2;
  const int neck = w.AddNode(Bone("bip01 neck", next++, 30, 3), 1);
  w.AddNode(Bone("bip01 head", next++, 10, 6), neck);
  for (const char* side : {"l", "r"}) {
    const std::string s(side);
    const int clavicle = w.AddNode(Bone(("bip01 " + s + " clavicle").c_str(), next++, 25, 4), 1);
    const int arm = w.AddNode(Bone(("bip01 " + s + " upperarm").c_str(), next++, -15, 8), clavicle);
    w.AddNode(Bone(("bip01 " + s + " hand").c_str(), next++, -20, 9), arm);
    const int thigh = w.AddNode(Bone(("bip01 " + s + " thigh").c_str(), next++, -5, 10), 0);
    const int calf = w.AddNode(Bone(("bip01 " + s + " calf").c_str(), next++, -40, 12), thigh);
    w.AddNode(Bone(("bip01 " + s + " foot").c_str(), next++, -40, 6), calf);
  }
  w.SetBoneCount(uint8_t(next));
  for (const assetkit::ActrSegment& s : std::vector<assetkit::ActrSegment>{{"breathe", 0, 30 * 1024, 0},
                                                                         {"walk", 30 * 1024, 60 * 1024, 0},
                                                                         {"fire", 60 * 1024, 66 * 1024, 0},
                                                                         {"reload", 70 * 1024, 100 * 1024, 0},
                                                                         {"aim", 100 * 1024, 101 * 1024, 0}})
    w.AddSegment(s);
  return w.Build();
}

class CrowdActor : public ResourceActor {
 public:
  explicit CrowdActor(ZActor* model) : ResourceActor(0, "crowd.actr", nullptr, RAF_ANIMATED | RAF_DRAWABLE, nullptr) {
    if (zaCreateActorInstance(&instanceStorage, model, 3, __FILE__, __LINE__) == nullptr) return;
    instanceStorage.owner = this;
    loaded = 1;
    rootNode = zaFindNode(instanceStorage.nodes, "bip01");
  }
};

struct Character {
  std::unique_ptr<CrowdActor> actor;
  std::unique_ptr<CAnimController> controller;
  int phase = 0;
};

struct Crowd {
  void* image = nullptr;
  std::vector<Character> characters;
  const ZAnimSegment *breathe = nullptr, *walk = nullptr, *fire = nullptr, *reload = nullptr, *aim = nullptr;
  int frame = 0;
  bool ready = false;

  explicit Crowd(bool settled) {
    zMakeCRCTable();
    if (zkHeapGetSize() == 0 && !zInitHeap(nullptr, 128u << 20)) return;
    zInitEvents();
    zInitResourceTypes();
    zInitResources();
    if (!zaInitActorModule()) return;
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    const assetkit::Bytes bytes = CharacterModel();
    image = zkHeapAlloc(unsigned(bytes.size()), "bench", __LINE__, 0);
    std::memcpy(image, bytes.data(), bytes.size());
    if (zaCheckActorImage(image, uint32_t(bytes.size())) != nullptr) return;
    auto* model = static_cast<ZActor*>(image);
    for (int i = 0; i < kCharacters; ++i) {
      Character c;
      c.actor.reset(new CrowdActor(model));
      if (!c.actor->IsLoaded() || c.actor->rootNode == nullptr) return;
      c.controller.reset(new CAnimController(c.actor->FindNodeByName("bip01 spine"), c.actor.get()));
      c.phase = i * 7;
      characters.push_back(std::move(c));
    }
    const ZActorInstance* inst = characters[0].actor->instance;
    breathe = zaFindAnimSegmentByName(inst, "breathe");
    walk = zaFindAnimSegmentByName(inst, "walk");
    fire = zaFindAnimSegmentByName(inst, "fire");
    reload = zaFindAnimSegmentByName(inst, "reload");
    aim = zaFindAnimSegmentByName(inst, "aim");
    for (Character& c : characters) {
      if (settled)
        c.controller->Queue(ANIMCHANNEL_BODY_CALLBACK, aim, false, false, 1.0f, kAnimDefaultBlend, true);
      else
        c.controller->SetIdleAnim(ANIMCHANNEL_BODY, breathe, true, kAnimDefaultBlend);
    }
    // The settled poses reach their last frame before the measurement.
    for (int i = 0; i < 8; ++i) Frame(false);
    ready = true;
  }

  ~Crowd() {
    characters.clear();
    if (image) zkHeapFree(image);
    zaShutdownActorModule();
    zShutdownEvents();
  }

  // What the characters ask of their controllers this frame.
  void Requests(Character& c) {
    CAnimController& ctl = *c.controller;
    const int t = (frame + c.phase) % 120;
    if (t == 0) {
      ctl.StopChannel(ANIMCHANNEL_UPPER);
      ctl.Queue(ANIMCHANNEL_UPPER, fire, false, true, 1.0f, kAnimDefaultBlend, true);
      ctl.Queue(ANIMCHANNEL_UPPER, fire, false, false, 1.0f, kAnimDefaultBlend, true);
      ctl.Queue(ANIMCHANNEL_UPPER, reload, false, false, 1.0f, kAnimDefaultBlend, true);
    } else if (t == 60) {
      ctl.StopChannel(ANIMCHANNEL_LEGS);
      ctl.Queue(ANIMCHANNEL_LEGS, walk, false, true, 1.0f, kAnimDefaultBlend, true);
      ctl.Queue(ANIMCHANNEL_LEGS, walk, false, false, -1.0f, kAnimDefaultBlend, true);
    }
  }

  void Frame(bool requests) {
    ++frame;
    for (Character& c : characters) {
      if (requests) Requests(c);
      c.controller->UpdateSegments();
      c.actor->Update();
    }
  }
};

// Argument: 0 characters on the move, 1 characters holding a static pose.
void BM_CrowdAnimation(benchmark::State& state) {
  const bool settled = state.range(0) != 0;
  Crowd crowd(settled);
  if (!crowd.ready) {
    state.SkipWithError("the crowd could not be set up");
    return;
  }
  for (auto _ : state) crowd.Frame(!settled);
  state.counters["updates/s"] =
      benchmark::Counter(double(state.iterations()) * kCharacters, benchmark::Counter::kIsRate);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(settled ? "50 characters, static poses" : "50 characters, moving");
}
BENCHMARK(BM_CrowdAnimation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
