// The biped bone names and the body-part volumes of the hit volumes.
#include "game/world/hitvolume.h"

// The order is fixed: the Bone values below and the rows of HitVolumeTable refer to these names by
// position, and Build looks up the skeleton's nodes by the strings themselves. A name inserted in
// the middle would shift the later volumes to wrong bones.
const char* const BipedBoneNames[23] = {
    "bip01 l toe0",     "bip01 l foot",    "bip01 l calf",  "bip01 l thigh",  "bip01 l clavicle",
    "bip01 l upperarm", "bip01 l forearm", "bip01 l hand",  "bip01 l finger0", "bip01 r toe0",
    "bip01 r foot",     "bip01 r calf",    "bip01 r thigh", "bip01 r clavicle", "bip01 r upperarm",
    "bip01 r forearm",  "bip01 r hand",    "bip01 r finger0", "bip01 pelvis",  "bip01 spine",
    "bip01 spine1",     "bip01 spine2",    "bip01 neck",
};

namespace {
// Positions in BipedBoneNames. The gaps (4, 8, 13, 17, 19, 21) are the clavicles, fingers, spine
// and spine2, which no volume uses.
enum Bone : int8_t {
  L_TOE0 = 0, L_FOOT = 1, L_CALF = 2, L_THIGH = 3, L_UPPERARM = 5, L_FOREARM = 6, L_HAND = 7,
  R_TOE0 = 9, R_FOOT = 10, R_CALF = 11, R_THIGH = 12, R_UPPERARM = 14, R_FOREARM = 15, R_HAND = 16,
  // NONE as end bone makes Build add a one-bone box. The head is one on the neck bone: offset 16
  // and half length 10 cover 6 to 26 along the bone's x axis.
  PELVIS = 18, SPINE1 = 20, NECK = 22, NONE = -1,
};
}  // namespace

// Two-bone rows carry a half length of 0: it is measured between the bones.
const HitVolumeRow HitVolumeTable[16] = {
    {BODY_LEFT_THIGH, L_THIGH, L_CALF, 0.0f, 8.0f, 8.0f, 0.0f},
    {BODY_LEFT_CALF, L_CALF, L_FOOT, 0.0f, 6.0f, 6.0f, 0.0f},
    {BODY_LEFT_FOOT, L_FOOT, L_TOE0, 0.0f, 6.0f, 14.0f, 0.0f},
    {BODY_RIGHT_THIGH, R_THIGH, R_CALF, 0.0f, 8.0f, 8.0f, 0.0f},
    {BODY_RIGHT_CALF, R_CALF, R_FOOT, 0.0f, 6.0f, 6.0f, 0.0f},
    {BODY_RIGHT_FOOT, R_FOOT, R_TOE0, 0.0f, 6.0f, 14.0f, 0.0f},
    {BODY_LEFT_UPPERARM, L_UPPERARM, L_FOREARM, 0.0f, 6.0f, 6.0f, 0.0f},
    {BODY_LEFT_FOREARM, L_FOREARM, L_HAND, 0.0f, 5.0f, 5.0f, 0.0f},
    {BODY_LEFT_HAND, L_HAND, NONE, 8.0f, 5.0f, 5.0f, 6.0f},
    {BODY_RIGHT_UPPERARM, R_UPPERARM, R_FOREARM, 0.0f, 6.0f, 6.0f, 0.0f},
    {BODY_RIGHT_FOREARM, R_FOREARM, R_HAND, 0.0f, 5.0f, 5.0f, 0.0f},
    {BODY_RIGHT_HAND, R_HAND, NONE, 8.0f, 5.0f, 5.0f, 6.0f},
    {BODY_PELVIS, PELVIS, SPINE1, 0.0f, 12.0f, 9.0f, 0.0f},
    {BODY_CHEST, SPINE1, NECK, 0.0f, 18.0f, 9.0f, 0.0f},
    {BODY_NECK, NECK, NONE, 4.0f, 5.0f, 5.0f, 5.0f},
    {BODY_HEAD, NECK, NONE, 10.0f, 10.0f, 9.0f, 16.0f},
};
