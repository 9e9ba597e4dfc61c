// The built-in weapon tables, in kind (and ammunition class) order.
#include "game/characters/weapontables.h"

// Supplies the constant data that ResetWeaponTables copies into the live tables. Each row is tied
// to its weapon kind or ammunition class by position alone, so rows must not be reordered or
// removed. A missing row would still compile: later rows would move up by one and the last would
// be filled with zeros. The holster macros each stand for five initialisers of a stats row, namely
// three angles and two offset vectors, and are undefined again after that table.
const WeaponNameRecord kBuiltInWeaponNames[kWeaponKindCount] = {
    {"pistol_45c", "t_met45c", "pistol_45chi", "t_metcolt"},
    {"pistol_45s", "t_metsig_p226", "pistol_45shi", "t_metpistol_fps"},
    {"pistol_9mm", "t_met9mm", "pistol_9mmhi", "t_metberetta_high"},
    {"pistol_9mmsilenced", "t_metberetta_sil_low", "pistol_9mmsilencedhi", "t_metberetta_silenced"},
    {"pistol_enforcer", "t_metenforcer", "enforcer_hi", "t_metenforcer_high"},
    {"shotgun_12gauge", "t_metshotgun", "shotgun_12gaugehi", "t_metshotgun"},
    {"shotgun_spaz", "t_metspaz_low", "shotgun_spazhi", "t_metspaz_high"},
    {"smg_mp5", "t_metmp5", "smg_mp5hi", "t_metmp5_fps"},
    {"smg_9mm", "t_metuzi_9mm", "smg_9mmhi", "t_metuzi_9mm_high"},
    {"smg_tactical", "t_metsteyr_tmp", "tactical_smg", "t_metsteyr_tmp_high"},
    {"rifle_ak", "t_metak47", "rifle_akhi", "t_metak47_high"},
    {"rifle_m4", "t_metcommando", "rifle_m4hi", "t_metm4_carbine"},
    {"rifle_stey", "t_metaug", "aug_high", "t_metaug_high"},
    {"sniper_psg", "t_metpsg1", "", ""},
    {"knife", "t_metknife", "", ""},
    {"gold_enforcer", "t_metgold_enforcer", "", ""},
    {"flintlock", "t_metflintlock", "", ""},
    {"chaingun", "t_mettamsk_gun", "", ""},
    {"", "", "", ""},
    {"", "", "", ""},
    {"super_shotgun", "t_metprotecta", "", ""},
    {"tamsk_shotgun", "t_metspaz_low", "", ""},
};

// The 13 labels belong to kinds 0 to 12 and the remaining 9 entries are null, so a reader of this
// array has to test the pointer before using it.
const char* const WeaponLabels[kWeaponKindCount] = {
    "Colt", "Sig", "9mm", "9mm Silenced", "Enforcer", "12 gauge", "Spaz", "MP5", "Uzi", "Tac Sub", "AK 47",
    "M4", "Steyr", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Holster poses (angles Z, Y, X in word order; offsets x, y, z, 0).
#define PISTOL_HOLSTER 180, 0, 180, {10, 10, 0, 0}, {2, 11, -10, 0}
// FollowOwner applies the angles in the order X, Y, Z, so this pose turns 90 degrees about X first
// and then 35 about Z. Both characters share one offset.
#define SHOTGUN_HOLSTER 35, 0, 90, {30, 10, -8, 0}, {30, 10, -8, 0}
// The two offsets differ only in z: -8 for character kind 3 and -12 otherwise.
#define LONG_HOLSTER 35, 0, 90, {10, 0, -8, 0}, {10, 0, -12, 0}
// Matches the long pose except for the second offset, whose z is -11 instead of -12.
#define SNIPER_HOLSTER 35, 0, 90, {10, 0, -8, 0}, {10, 0, -11, 0}
// With both offsets at zero the weapon sits at the bone's origin, turned 90 degrees about X. The
// last two stats rows write their own poses instead of using a macro.
#define PLAIN_HOLSTER 0, 0, 90, {0, 0, 0, 0}, {0, 0, 0, 0}

// clip, damage, fire rate, kick, kick (action mode), range, surrender range,
// holster pose, strength, inaccuracy growth, its cap, its reduction.
const WeaponStats kBuiltInWeaponStats[kWeaponKindCount] = {
    {12, 10, 0.0f, 0.06f, 0.01f, 8000, 2000, PISTOL_HOLSTER, 1, 0.2f, 3.2f, 0.2f},
    {12, 10, 0.0f, 0.06f, 0.01f, 4000, 2000, PISTOL_HOLSTER, 1, 0.2f, 3.2f, 0.2f},
    {12, 10, 0.0f, 0.06f, 0.01f, 4000, 2000, PISTOL_HOLSTER, 1, 0.2f, 3.2f, 0.2f},
    {12, 15, 0.0f, 0.06f, 0.01f, 4000, 2000, PISTOL_HOLSTER, 1, 0.2f, 3.2f, 0.2f},
    {6, 40, 0.5f, 0.06f, 0.01f, 4000, 2000, PISTOL_HOLSTER, 1, 0.2f, 3.2f, 0.2f},
    {6, 6, 1.0f, 0.06f, 0.01f, 2200, -1, SHOTGUN_HOLSTER, 8, 0.0f, 3.2f, 0.2f},
    {8, 10, 0.75f, 0.06f, 0.01f, 2500, -1, SHOTGUN_HOLSTER, 12, 0.0f, 3.2f, 0.2f},
    {25, 10, 0.0f, 0.02f, 0.01f, 4000, 2000, LONG_HOLSTER, 2, 0.4f, 2.5f, 0.2f},
    {40, 10, 0.0f, 0.06f, 0.01f, 4000, 2000, LONG_HOLSTER, 2, 0.45f, 2.9f, 0.2f},
    {30, 10, 0.0f, 0.06f, 0.01f, 4000, 2000, LONG_HOLSTER, 2, 0.4f, 2.4f, 0.2f},
    {32, 25, 0.0f, 0.06f, 0.01f, 4000, 2000, LONG_HOLSTER, 2, 0.35f, 2.8f, 0.2f},
    {28, 20, 0.0f, 0.06f, 0.01f, 4000, 2000, LONG_HOLSTER, 2, 0.35f, 2.4f, 0.2f},
    {30, 20, 0.0f, 0.06f, 0.01f, 4000, 2000, LONG_HOLSTER, 2, 0.35f, 2.2f, 0.2f},
    {6, 200, 1.4f, 0.0f, 0.0f, 250000, 250000, SNIPER_HOLSTER, 1, 0.0f, 3.2f, 0.2f},
    {0, 30, 0.0f, 0.06f, 0.01f, 4000, 2000, PLAIN_HOLSTER, 1, 0.0f, 3.2f, 0.2f},
    {15, 10, 0.0f, 0.06f, 0.01f, 4000, 2000, PLAIN_HOLSTER, 1, 0.0f, 3.2f, 0.2f},
    {1, 50, 0.0f, 0.06f, 0.01f, 4000, 2000, PLAIN_HOLSTER, 1, 0.0f, 3.2f, 0.2f},
    {8, 8, 0.0f, 0.06f, 0.01f, 4000, 2000, PLAIN_HOLSTER, 3, 0.0f, 3.2f, 0.2f},
    {15, 30, 0.0f, 0.06f, 0.01f, 4000, 2000, PLAIN_HOLSTER, 3, 0.0f, 3.2f, 0.2f},
    {1, 70, 0.0f, 0.06f, 0.01f, 4000, 2000, PLAIN_HOLSTER, 4, 0.0f, 3.2f, 0.2f},
    {10, 15, 0.0f, 0.06f, 0.01f, 2000, 2000, 90, 90, 0, {20, 0, 0, 0}, {0, 0, 0, 0}, 3, 0.0f, 3.2f, 0.2f},
    {8, 30, 0.0f, 0.06f, 0.01f, 2000, 2000, 0, 180, 90, {20, 0, 0, 0}, {0, 0, 0, 0}, 3, 0.0f, 3.2f, 0.2f},
};

#undef PISTOL_HOLSTER
#undef SHOTGUN_HOLSTER
#undef LONG_HOLSTER
#undef SNIPER_HOLSTER
#undef PLAIN_HOLSTER

// Indexed by ammunition class, in the order pistol, shells, SMG, rifle. Class 0 also serves as the
// fallback when DrawClipInHand meets a class outside the table.
const AmmoPickupRecord kBuiltInAmmoPickups[kAmmoClassCount] = {
    {"pistol_clip", "t_met_pclip_front"},
    {"shotgun_shell", "shellbox"},
    {"smg_clip", "t_metuzi_9mm"},
    {"m4_clip", "clip_fps"},
};
