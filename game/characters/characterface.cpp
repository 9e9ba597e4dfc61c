/*
 * The face keeps three weights, for blink, expression and mouth, and hands them together to the
 * head node's morph. Update advances the blink and applies all three; the mouth weight is worked
 * out separately by LipSyncStep, which the head node's callback runs once StartLipSync has
 * installed it. A morph count of zero stops Update and keeps new speech from starting. Detach
 * needs the head node still alive, because it writes to the node before forgetting it.
 */
#include "game/characters/characterface.h"

#include "engine/actor/zactor.h"
#include "engine/actor/zactor_draw.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/sound/zsound.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"

namespace {

constexpr uint16_t kMorphNodeFlag = 0x200;
constexpr float kFaceRangeSquared = 9000000.0f;  // 3000 units

// Seconds to the next blink: a draw of 0 gives 0.8, a draw of 32767 gives 4.0.
float NextBlinkWait() { return 0.8f + 3.2f * (float(zRandom()) / 32767.0f); }

void LipSyncCallback(ZActorInstance* /*instance*/, ZNodeInstance* /*node*/, void* user) {
  static_cast<CCharacterFace*>(user)->LipSyncStep();
}

}  // namespace

CCharacterFace::CCharacterFace(ResourceActor* actor) : model(actor) {
  if (model != nullptr && model->loaded && model->instance->model != nullptr) {
    headNode = zaFindNode(model->instance->nodes, "bip01 head");
    if (headNode != nullptr) {
      const uint32_t* data = zaGetNodeMorphData(model->instance, headNode);
      morphCount = data != nullptr ? int32_t(*data) : 0;
    }
  }
  blinkTimer = NextBlinkWait();
}

CCharacterFace::~CCharacterFace() {
  StopLipSync();
  // The node would otherwise call back into a deleted face.
  if (headNode != nullptr && model != nullptr && model->loaded) zaSetNodeCallback(headNode, nullptr, nullptr);
}

void CCharacterFace::UpdateBlink(float t, float f) {
  switch (blinkState) {
    case kWaiting:
      blinkWeight = 0.0f;
      blinkTimer -= t;
      if (blinkTimer <= 0.0f) blinkState = kClosing;
      break;
    case kClosing:
      // Three sixtieths close the lid: with f at 1 the weight climbs by a third per call, and
      // opening falls at the same rate.
      blinkWeight += f / 3.0f;
      if (blinkWeight >= 1.0f) {
        blinkWeight = 1.0f;
        blinkState = kClosed;
        blinkTimer = 0.05f;
      }
      break;
    case kClosed:
      blinkTimer -= t;
      if (blinkTimer <= 0.0f) blinkState = kOpening;
      break;
    default:
      blinkWeight -= f / 3.0f;
      if (blinkWeight <= 0.0f) {
        blinkWeight = 0.0f;
        blinkState = kWaiting;
        blinkTimer = NextBlinkWait();
      }
      break;
  }
}

void CCharacterFace::ApplyMorphs(float blink, float expr, float mouth) {
  zaSetNodeFlags(model->instance, nullptr, kMorphNodeFlag, 0, 1);
  // A part without weight passes morph index 0 in place of its own.
  zaApplyNodeMorph(model->instance, headNode, blink > 0.0f ? blinkMorph : 0, blink, expr > 0.0f ? expressionMorph : 0,
                   expr, mouth > 0.0f ? mouthMorph : 0, mouth, 0);
}

void CCharacterFace::Update() {
  if (morphCount == 0 || headNode == nullptr || model == nullptr || !(model->flags & RAF_DRAWABLE)) return;
  // The blink runs before the range and facing tests, so its timing goes on while the face is out
  // of view.
  UpdateBlink(FrameTime, FrameFactor);
  // Morph work only for a face near the camera and turned towards it.
  ZMatrix head{};
  zaNodeMatrixToWorld(model->instance, headNode, &head);
  const ZVector& eye = zdViewState.cameraPosition;
  const float dx = eye.x - head.m[3][0], dy = eye.y - head.m[3][1], dz = eye.z - head.m[3][2];
  if (dx * dx + dy * dy + dz * dz >= kFaceRangeSquared) return;
  // Row 2 of the head matrix serves as the facing direction; a dot product of zero or less puts
  // the camera beside or behind the face.
  if (dx * head.m[2][0] + dy * head.m[2][1] + dz * head.m[2][2] <= 0.0f) return;
  if (blinkWeight > 0.0f || expressionWeight > 0.0f || mouthWeight > 0.0f) {
    ApplyMorphs(blinkWeight, expressionWeight, mouthWeight);
    applied = 1;
  } else if (applied) {
    // One last call with zeros clears the morph after the weights have dropped, and later idle
    // frames return early.
    ApplyMorphs(0.0f, 0.0f, 0.0f);
    applied = 0;
  } else {
    return;
  }
  // The new weights reach the pose at the model's next update.
  model->stateBits |= RAS_PLAYING | RAS_POSECHANGED | RAS_FIRSTUPDATE;
}

void CCharacterFace::SetExpression(int32_t value) {
  if (value == expression) return;
  expression = value;
  // Values 1, 2 and 4 to 15 select the morph one above them, so 4 gives morph 5; anything else
  // clears the expression.
  if (value <= 0 || value == 3 || value > 15) {
    expressionMorph = 0;
    expressionWeight = 0.0f;
  } else {
    expressionMorph = value + 1;
    expressionWeight = 1.0f;
  }
}

void CCharacterFace::StartLipSync(ZLipSync* data, ZLipSyncPlayer* lipPlayer) {
  if (morphCount == 0 || data == nullptr || lipPlayer == nullptr) return;
  // The old line must end before player is overwritten, or its player would keep a raised
  // attachCount.
  if (speaking) StopLipSync();
  player = lipPlayer;
  lipSync = data;
  player->data = data;
  player->startTime = zsGetTicks();  // the lip timeline reads the sound's clock
  ++player->attachCount;
  player->pausedTime = 0;
  player->pauseStart = 0;
  if (headNode != nullptr) zaSetNodeCallback(headNode, LipSyncCallback, this);
  speaking = 1;
}

void CCharacterFace::StopLipSync() {
  // The callback stays installed after a stop; the speaking flag is what makes later calls do
  // nothing.
  if (!speaking) return;
  if (headNode != nullptr) {
    const ZVector zero{0, 0, 0, 1};
    zaSetNodeOffsetTranslation(headNode, &zero);
  }
  if (player != nullptr && player->attachCount > 0) --player->attachCount;
  lipSync = nullptr;
  speaking = 0;
  mouthWeight = 0.0f;
}

void CCharacterFace::LipSyncStep() {
  // Cleared first, so a pause, a missing track or a quiet frame leaves the mouth shut.
  mouthWeight = 0.0f;
  if (!speaking || player == nullptr || player->pauseStart != 0 || lipSync == nullptr) return;
  const int position = zGetLipSyncPosition(player);
  if (position < 0) {
    StopLipSync();
    return;
  }
  if (!(player->flags & ZLIPSYNCPLAYER_MORPH)) return;
  // The position is a whole frame's start rounded down to 1/1024 s; rounding
  // back to the nearest frame finds that frame again (truncating would read
  // the frame before it).
  const uint32_t frame = (uint32_t(position) * 60u + 512u) / 1024u;
  // A position past the track's frames reads nothing (the mouth stays shut).
  if (frame >= lipSync->frameCount) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(lipSync) + sizeof(ZLipSync);
  const float amplitude = float(bytes[frame]);
  // Only loudness above the threshold opens the mouth: amplitude 155, threshold 50 and scale 1
  // give 105 / 255, about 0.41.
  const float threshold = player->threshold[0];
  if (amplitude > threshold) mouthWeight = (amplitude - threshold) * player->scale[0] / 255.0f;
}

void CCharacterFace::EnableMorphs(bool on) {
  if (model == nullptr || !model->loaded) return;
  if (on) {
    zaSetNodeFlags(model->instance, nullptr, kMorphNodeFlag, 0, 1);
    const uint32_t* data = headNode != nullptr ? zaGetNodeMorphData(model->instance, headNode) : nullptr;
    morphCount = data != nullptr ? int32_t(*data) : 0;
  } else {
    zaSetNodeFlags(model->instance, nullptr, 0, kMorphNodeFlag, 1);
    // With no morphs counted, Update returns at once until enabling reads the count from the node
    // again.
    morphCount = 0;
  }
}

void CCharacterFace::Detach() {
  StopLipSync();
  if (headNode != nullptr) zaSetNodeCallback(headNode, nullptr, nullptr);
  headNode = nullptr;
  morphCount = 0;
}
