// Lip sync: LIPS data timed against the engine clock, and the node callback
// that turns the current frame into morph weights or a jaw pose.
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/sound/lipsync_internal.h"
#include "engine/sound/zsound.h"

#include <cstring>

namespace {

// Keeps a player's place in a table of 60 mouth shapes per second and applies the current one to a
// node. A player is initialised first, then attached, which stamps the start time and hooks the
// node's callback; each callback run works out the frame afresh from the clock, so no frame
// counter is stored. When the frame runs out of range the callback unhooks itself and restores the
// one it replaced, as an explicit detach does. The clock and the node link are globals shared by
// every player, and without a complete link only the timing queries work.
constexpr int kHeaderSize = static_cast<int>(sizeof(ZLipSync));
constexpr float kQuarterTurn = 1.5707964f;

ZLipSyncClock gClock = nullptr;
ZLipSyncNodeLink gLink{};
bool gHaveLink = false;

// Without a clock of its own the timeline keeps the sound's, the speech's pace.
std::int64_t Now() { return gClock ? gClock() : zsGetTicks(); }
// Ticks per second of the clock Now() reads.
std::int64_t Rate() { return gClock ? zkTicksPerSecond : zsTicksPerSecond(); }

// The shapes, one byte per frame, start right behind the header; the second table, if present,
// follows the last shape.
const std::uint8_t* Shapes(const ZLipSync* data) { return reinterpret_cast<const std::uint8_t*>(data) + kHeaderSize; }

// With extra bytes a second-table entry is its value followed by eight extras, hence 9.
int SecondStride(const ZLipSync* data) { return (data->flags & ZLIPSYNC_EXTRABYTES) ? 9 : 1; }

// The second-table value of a frame the caller has checked; 0 when the data
// has no second table, rather than reading past the mouth shapes.
int SecondValue(const ZLipSync* data, std::int64_t frame) {
  if (!(data->flags & ZLIPSYNC_SECONDTABLE)) return 0;
  return Shapes(data)[data->frameCount + frame * SecondStride(data)];
}

// The frame of the player's timeline now; -1 when not started or no clock.
std::int64_t CurrentFrame(const ZLipSyncPlayer* player) {
  // A rate of zero or less ends here, which also guards the division below.
  const std::int64_t rate = Rate();
  if (player->attachCount == 0 || rate <= 0) return -1;
  const std::int64_t now = Now();
  std::int64_t origin = player->startTime + player->pausedTime;
  // While paused the origin moves along with the clock, so the result stays at the frame where the
  // pause began.
  if (player->pauseStart) origin += now - player->pauseStart;
  const std::int64_t t = now - origin;
  // Multiplying before the integer division keeps the fraction: 24000 ticks at a rate of 48000
  // give frame 30.
  return t * 60 / rate;
}

void ResetNodePose(ZNodeInstance* node) {
  const ZQuaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
  const ZVector zero{0.0f, 0.0f, 0.0f, 1.0f};
  gLink.setOffsetRotation(node, &identity);
  gLink.setOffsetTranslation(node, &zero);
}

// Both the callback and its user pointer must match, so a node hooked by another player, or by
// other code since, is left alone.
bool DrivenBy(ZNodeInstance* node, ZLipSyncPlayer* player) {
  void* user = nullptr;
  return gLink.getCallback(node, &user) == zLipSyncNodeCallback && user == player;
}

// Any order outside 1 to 5, including 0, means XYZ.
void QuaternionFromOrder(ZQuaternion* q, int order, float x, float y, float z) {
  switch (order) {
    case 1: zQuaternionFromAnglesXZY(q, x, y, z); break;
    case 2: zQuaternionFromAnglesYXZ(q, x, y, z); break;
    case 3: zQuaternionFromAnglesYZX(q, x, y, z); break;
    case 4: zQuaternionFromAnglesZXY(q, x, y, z); break;
    case 5: zQuaternionFromAnglesZYX(q, x, y, z); break;
    default: zQuaternionFromAnglesXYZ(q, x, y, z); break;
  }
}

// A value at or below the threshold gives 0. With threshold 50 and scale 1, a value of 200 gives
// 150 / 255, about 0.59.
float Weight(int value, float threshold, float scale) {
  const float v = static_cast<float>(value);
  return v > threshold ? (v - threshold) * scale / 255.0f : 0.0f;
}

}  // namespace

// Start and pause times are stored in this clock's ticks, so switch it only while no player is
// running. A custom clock must tick at zkTicksPerSecond; null goes back to the sound clock.
void zsSetLipSyncClock(ZLipSyncClock clock) { gClock = clock; }

void zsSetLipSyncNodeLink(const ZLipSyncNodeLink* link) {
  // A link missing any of the five functions counts as none, so later code tests only gHaveLink
  // before calling through it.
  gHaveLink = link && link->getCallback && link->setCallback && link->setOffsetRotation &&
              link->setOffsetTranslation && link->updateMorph;
  gLink = gHaveLink ? *link : ZLipSyncNodeLink{};
}

int zsCheckLipSyncImage(const void* image, int size) {
  if (!image || size < kHeaderSize) {
    zkPrintf("zLoadLipSync: Lip-sync file is too short (%d bytes)\n", size);
    return 0;
  }
  ZLipSync h;
  std::memcpy(&h, image, sizeof(h));
  // Counted in 64 bits: a damaged frame count must not wrap into a small size.
  std::int64_t needed = kHeaderSize + static_cast<std::int64_t>(h.frameCount);
  // 100 frames with extra bytes need the header plus 100 shapes plus 900 second-table bytes.
  if (h.flags & ZLIPSYNC_SECONDTABLE) needed += static_cast<std::int64_t>(h.frameCount) * SecondStride(&h);
  if (h.frameCount > 0x7FFFFFFFu || needed > size) {
    zkPrintf("zLoadLipSync: %u frames do not fit in %d bytes\n", static_cast<unsigned>(h.frameCount), size);
    return 0;
  }
  return 1;
}

ZResource* zLoadLipSync(ZPackage* package, std::uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  if (!zsCheckLipSyncImage(image, size)) {
    // Only an image outside a resident package is freed here; a resident package keeps its memory.
    if (!(package && zkIsPackageResident(package))) zkHeapFree(image);
    return nullptr;
  }
  return static_cast<ZResource*>(image);
}

// Players keep the bare pointer to this data, so detach them before freeing it.
void zFreeLipSync(ZResource* data) {
  if (data && !(data->packageId & ZRESOURCE_RESIDENT)) zkHeapFree(data);
}

// The memset also wipes the attach count and the saved callback, so a player still hooked to a
// node must be detached first. The channel words are kept as given: morph mode reads them as
// slots, pose mode as angle scales.
void zInitLipSyncPlayer(ZLipSyncPlayer* player, std::uint32_t flags, int order, std::uint32_t channel1,
                        std::uint32_t channel2, std::uint32_t channel3, float scale1, float scale2, float scale3,
                        float threshold1, float threshold2, float threshold3) {
  if (!player) return;
  std::memset(player, 0, sizeof(*player));
  player->flags = flags;
  player->order = order;
  player->channel[0].slot = channel1;
  player->channel[1].slot = channel2;
  player->channel[2].slot = channel3;
  player->scale[0] = scale1;
  player->scale[1] = scale2;
  player->scale[2] = scale3;
  player->threshold[0] = threshold1;
  player->threshold[1] = threshold2;
  player->threshold[2] = threshold3;
}

void zInitLipSyncPlayerSimple(ZLipSyncPlayer* player, std::uint32_t flags, int firstSlot, float firstScale,
                              float firstThreshold, int secondSlot, float secondScale, float secondThreshold) {
  // The third channel stays zero because morph mode uses two at most, and the rotation order plays
  // no part there.
  zInitLipSyncPlayer(player, flags | ZLIPSYNCPLAYER_MORPH, 0, static_cast<std::uint32_t>(firstSlot),
                     static_cast<std::uint32_t>(secondSlot), 0, firstScale, secondScale, 0.0f, firstThreshold,
                     secondThreshold, 0.0f);
}

void zAttachLipSync(ZLipSync* data, ZNodeInstance* node, ZLipSyncPlayer* player) {
  if (!player) return;
  player->data = data;
  player->startTime = Now();
  player->pausedTime = 0;
  player->pauseStart = 0;
  // With no node to hook, the count alone marks the player as started, so its position can still
  // be queried.
  if (!node || !gHaveLink) {
    ++player->attachCount;
    return;
  }
  // Attaching again to a node the player already drives restarts it; keeping
  // our own callback as the "saved" one would make the callback call itself.
  if (DrivenBy(node, player)) return;
  void* user = nullptr;
  player->savedCallback = gLink.getCallback(node, &user);
  player->savedUser = user;
  ++player->attachCount;
  gLink.setCallback(node, zLipSyncNodeCallback, player);
}

int zDetachLipSync(ZNodeInstance* node, ZLipSyncPlayer* player) {
  if (!node || !player || !gHaveLink || !DrivenBy(node, player)) return 0;
  // The offsets must be cleared here, since the restored callback need not touch them.
  ResetNodePose(node);
  gLink.setCallback(node, player->savedCallback, player->savedUser);
  --player->attachCount;
  return 1;
}

int zPauseLipSync(ZLipSyncPlayer* player, int pause) {
  if (!player) return 1;
  const std::int64_t now = Now();
  if (pause) {
    // A repeated pause keeps the first start time, so no paused time is lost. Pausing at tick 1000
    // and resuming at 1600 adds 600 to pausedTime.
    if (!player->pauseStart) player->pauseStart = now;
  } else if (player->pauseStart) {
    player->pausedTime += now - player->pauseStart;
    player->pauseStart = 0;
  }
  return 1;
}

int zGetLipSyncPosition(ZLipSyncPlayer* player) {
  if (!player || !player->data) return -1;
  const std::int64_t frame = CurrentFrame(player);
  if (frame < 0 || frame >= player->data->frameCount) return -1;
  // Positions count 1024 to the second, so frame 30 gives 512.
  return static_cast<int>(frame * 1024 / 60);
}

// Looks a frame up by time alone, with no player, in the units zGetLipSyncPosition returns. The
// outputs get their defaults before any early return; outValue is -1 when there is no second
// table, and outExtra needs room for eight ints.
int zGetLipSyncFrame(ZLipSync* data, float time, int* outShape, int* outValue, int* outExtra) {
  if (outExtra) std::memset(outExtra, 0, 8 * sizeof(int));
  const bool second = data && (data->flags & ZLIPSYNC_SECONDTABLE);
  if (outShape) *outShape = 0;
  if (outValue) *outValue = second ? 0 : -1;
  if (!data) return 0;
  const float f = time * 60.0f / 1024.0f;
  // Written as a negated test so that a NaN time is refused along with negative ones.
  if (!(f >= 0.0f) || f >= static_cast<float>(data->frameCount)) return 0;
  const std::int64_t frame = static_cast<std::int64_t>(f);
  // Checked again as an integer, because a large frame count can round up when turned into a
  // float.
  if (frame >= data->frameCount) return 0;
  if (outShape) *outShape = Shapes(data)[frame];
  if (second) {
    if (outValue) *outValue = SecondValue(data, frame) * 43;
    if (outExtra && (data->flags & ZLIPSYNC_EXTRABYTES)) {
      // The + 1 steps over the entry's value: with 100 frames, frame 2 has its value at offset 118
      // and its extras at 119 to 126.
      const std::uint8_t* extra = Shapes(data) + data->frameCount + frame * 9 + 1;
      for (int i = 0; i < 8; ++i) outExtra[i] = extra[i];
    }
  }
  return 1;
}

void zLipSyncNodeCallback(ZActorInstance* instance, ZNodeInstance* node, void* user) {
  ZLipSyncPlayer* player = static_cast<ZLipSyncPlayer*>(user);
  if (!player) return;
  // The replaced callback runs first, even during a pause, so its work goes on and the lip sync is
  // applied on top.
  if (player->savedCallback) player->savedCallback(instance, node, player->savedUser);
  if (player->pauseStart) return;  // the node keeps its last pose
  if (!gHaveLink) return;

  const ZLipSync* data = player->data;
  const std::int64_t frame = data ? CurrentFrame(player) : -1;
  if (frame >= 0 && frame < data->frameCount) {
    const int shape = Shapes(data)[frame];
    if (player->flags & ZLIPSYNCPLAYER_MORPH) {
      std::uint8_t targets[2] = {static_cast<std::uint8_t>(player->channel[0].slot & 0xFF),
                                 static_cast<std::uint8_t>(player->channel[1].slot & 0xFF)};
      float weights[2] = {Weight(shape, player->threshold[0], player->scale[0]), 0.0f};
      int count = 1;
      // Slot 0 means no second target, so just one weight is sent.
      if (targets[1]) {
        weights[1] = Weight(SecondValue(data, frame), player->threshold[1], player->scale[1]);
        count = 2;
      }
      gLink.updateMorph(instance, node, count, targets, weights, (player->flags & ZLIPSYNCPLAYER_MORPHNORMALS) >> 1);
    } else {
      const float v =
          static_cast<float>((player->flags & ZLIPSYNCPLAYER_SECONDVALUE) ? SecondValue(data, frame) : shape);
      float angle[3], offset[3];
      for (int a = 0; a < 3; ++a) {
        if (v > player->threshold[a]) {
          const float d = v - player->threshold[a];
          // A value 255 above the threshold with an angle scale of 1 turns a full 90 degrees; the
          // offset below is not divided by 255, so its scale is distance per unit.
          angle[a] = d * player->channel[a].angleScale * kQuarterTurn / 255.0f;
          offset[a] = d * player->scale[a];
        } else {
          angle[a] = offset[a] = 0.0f;
        }
      }
      ZQuaternion q;
      QuaternionFromOrder(&q, player->order, angle[0], angle[1], angle[2]);
      const ZVector t{offset[0], offset[1], offset[2], 1.0f};
      gLink.setOffsetRotation(node, &q);
      gLink.setOffsetTranslation(node, &t);
    }
    return;
  }
  // Not started, or the speech ran past its data: the player lets go of the node.
  if (DrivenBy(node, player)) {
    ResetNodePose(node);
    gLink.setCallback(node, player->savedCallback, player->savedUser);
    --player->attachCount;
  }
}
