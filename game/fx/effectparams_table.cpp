// The parameter tables of the effect types that have one: the effect editor
// writes and shows the keys of these types by these rows (row i names value
// position i). Kinds: 0 float, 1 string, 2 integer, 3 flag.
#include "game/fx/effectdata.h"

namespace {
// Twenty rows: umbrella textures at positions 2 to 7, flash textures at 8 to 13, colour at 14 to
// 17. A row inserted in the middle shifts the position of each row after it, so keys written by
// the old order would be read wrongly. In all four tables a string row has its default in
// defaultString, and the other kinds have theirs in defaultNumber with a null string. The row with
// the null keyword ends the table and must stay last, because no length is handed out with the
// pointer.
const EffectParamInfo kMuzzleFlash[] = {
    {"TEXTURE RATIO", "The ratio between the two textures sizes", 0, 2.5f, nullptr, 0},
    {"UMBRELLA POS", "the z pos of the umbrella relative to the start of the flash", 0, 5.0f, nullptr, 2},
    {"UMBRELLA TEXTURE1", "umbrella texture 1", 1, 1.0f, "shotmuzz_a_01.bmp", 2},
    {"UMBRELLA TEXTURE2", "umbrella texture 2", 1, 1.0f, "shotmuzz_a_02.bmp", 2},
    {"UMBRELLA TEXTURE3", "umbrella texture 3", 1, 1.0f, "shotmuzz_a_03.bmp", 2},
    {"UMBRELLA TEXTURE4", "umbrella texture 4", 1, 1.0f, "shotmuzz_a_04.bmp", 2},
    {"UMBRELLA TEXTURE5", "umbrella texture 5", 1, 1.0f, "shotmuzz_a_05.bmp", 2},
    {"UMBRELLA TEXTURE6", "umbrella texture 6", 1, 1.0f, "shotmuzz_a_06.bmp", 2},
    {"FLASH TEXTURE1", "flash texture 1", 1, 1.0f, "shotmuzz_b_01.bmp", 2},
    {"FLASH TEXTURE2", "flash texture 2", 1, 1.0f, "shotmuzz_b_02.bmp", 2},
    {"FLASH TEXTURE3", "flash texture 3", 1, 1.0f, "shotmuzz_b_03.bmp", 2},
    {"FLASH TEXTURE4", "flash texture 4", 1, 1.0f, "shotmuzz_b_04.bmp", 2},
    {"FLASH TEXTURE5", "flash texture 5", 1, 1.0f, "shotmuzz_b_05.bmp", 2},
    {"FLASH TEXTURE6", "flash texture 6", 1, 1.0f, "shotmuzz_b_06.bmp", 2},
    {"R VALUE", "R value", 0, 1.0f, nullptr, 0},
    {"G VALUE", "G value", 0, 1.0f, nullptr, 0},
    {"B VALUE", "B value", 0, 1.0f, nullptr, 0},
    {"A VALUE", "A value", 0, 1.0f, nullptr, 0},
    {"NUM FRAMES", "Num Frames", 2, 1.0f, nullptr, 0},
    {"FRAMETIME", "Frame Time", 0, 1.0f, nullptr, 0},
    {nullptr, nullptr, 0, 0.0f, nullptr, 0},
};

// Positions 0 to 32, the longest of the four tables and the only one with flag rows, at 20 and 32.
// Integer and flag defaults are written as floats too, so code that fills a key from them has to
// convert: CEffect::ValueInt returns the stored bits as they are, and the bits of 128.0f would
// read as 1124073472 instead of 128. The two colour groups lie side by side, H at 22 to 25 and T
// at 26 to 29, so a T value is 4 positions after its H partner.
const EffectParamInfo kSparks[] = {
    {"NUMSPARKS", "Number of sparks in system", 2, 128.0f, nullptr, 2},
    {"TEXTURE", "Texture applied to sparks", 1, 1.0f, "electric01.bmp", 0},
    {"LIFE", "Standard life of each spark", 0, 0.55f, nullptr, 0},
    {"FADE LIFE", "Time to fade off", 0, 0.25f, nullptr, 0},
    {"VARLIFE", "Random variation in life", 0, 0.15f, nullptr, 0},
    {"RELEASE TIME", "Time between generating sparks", 0, 0.05f, nullptr, 0},
    {"VAR RELEASE", "random time +/- to release time", 0, 0.05f, nullptr, 0},
    {"NUM RELEASED", "Number of sparks to release at once", 2, 3.0f, nullptr, 0},
    {"VAR NO RELEASED", "variation in the no released", 2, 3.0f, nullptr, 1},
    {"SPEED", "Standard speed of sparks", 0, 2.0f, nullptr, 0},
    {"VARSPEED", "Variation in speed", 0, 0.3f, nullptr, 0},
    {"GRAVITY", "Amount of gravity applied to sparks", 0, 4.0f, nullptr, 1},
    {"HSIZE", "Initial size (width) of each spark", 0, 0.03f, nullptr, 0},
    {"TSIZE", "Initial size (width) of each spark", 0, 0.03f, nullptr, 0},
    {"LENGTH", "Velocity->length conversion factor", 0, 0.04f, nullptr, 0},
    {"DELTASIZE", "Increase in streak size over time", 0, 0.0f, nullptr, 0},
    {"VARSIZE", "Variation in size", 0, 0.8f, nullptr, 0},
    {"BASEXANG", "Base X angle for movement 0.0=sideways, -0.25=up", 0, 0.5f, nullptr, 0},
    {"VARXANG", "Variation in X angle of movement, 1.0 = full circle", 0, 0.5f, nullptr, 0},
    {"VARYANG", "Variation in X angle of movement, 1.0 = full circle", 0, 0.5f, nullptr, 0},
    {"CONSTANTSPREAD", "Flags whether angle is random or not", 3, 0.0f, nullptr, 0},
    {"SPREADDIST", "Spread on sparks", 0, 0.0f, nullptr, 1},
    {"HRED", "Amount of red in a sprite", 0, 2.0f, nullptr, 0},
    {"HGREEN", "Amount of green in a sprite", 0, 1.8f, nullptr, 0},
    {"HBLUE", "Amount of blue in a sprite", 0, 0.5f, nullptr, 0},
    {"HALPHA", "Initial alpha - fades out during life", 0, 1.0f, nullptr, 0},
    {"TRED", "Amount of red in a sprite", 0, 2.0f, nullptr, 0},
    {"TGREEN", "Amount of green in a sprite", 0, 1.8f, nullptr, 0},
    {"TBLUE", "Amount of blue in a sprite", 0, 0.5f, nullptr, 0},
    {"TALPHA", "Initial alpha - fades out during life", 0, 1.0f, nullptr, 0},
    {"ALPHAMODE", "[0] Additive,  [1] Subtractive,  [2] Alpha blend", 2, 0.0f, nullptr, 1},
    {"COEFFICENT", "[0..1] indicates bounciness of sparks", 0, 0.5f, nullptr, 0},
    {"COLLIDES", "Do the sparks hit the ground or not", 3, 0.0f, nullptr, 0},
    {nullptr, nullptr, 0, 0.0f, nullptr, 0},
};

// Seventeen rows with two colour groups, the splash at 8 to 11 and the ripple at 13 to 16. The
// fade time at 12 stands between them, so the step from a splash colour to the matching ripple
// colour is 5 positions, not 4.
const EffectParamInfo kSplash[] = {
    {"SPLASH TIME", "how long the splash takes", 0, 0.3f, nullptr, 2},
    {"RIPPLES TEXTURE", "ripple texture", 1, 1.0f, "qwripples.bmp", 2},
    {"SPLASH TEXTURE", "splash texture", 1, 1.0f, "qwsplash1.gif", 2},
    {"NO OF SPLASH FRAMES", "No splash texture frames", 2, 8.0f, nullptr, 2},
    {"SPLASH WIDTH", "Splash Width", 0, 1.0f, nullptr, 0},
    {"SPLASH HEIGHT", "Splash height", 0, 1.0f, nullptr, 0},
    {"RIPPLE HEIGHT/WIDTH", "ripple height/width(square)", 0, 0.1f, nullptr, 0},
    {"RIPPLE DELTA SIZE", "ripple delta size", 0, 1.1f, nullptr, 0},
    {"SPLASH R VALUE", "splash R value", 0, 1.0f, nullptr, 0},
    {"SPLASH G VALUE", "splash G value", 0, 1.0f, nullptr, 0},
    {"SPLASH B VALUE", "splash B value", 0, 1.0f, nullptr, 0},
    {"SPLASH A VALUE", "splash A value", 0, 1.0f, nullptr, 0},
    {"RIPPLE FADE TIME", "Time after which the ripple fades out", 0, 2.0f, nullptr, 0},
    {"RIPPLE R VALUE", "ripple R value", 0, 1.0f, nullptr, 0},
    {"RIPPLE G VALUE", "ripple G value", 0, 1.0f, nullptr, 0},
    {"RIPPLE B VALUE", "ripple B value", 0, 1.0f, nullptr, 0},
    {"RIPPLE A VALUE", "ripple A value", 0, 1.0f, nullptr, 0},
    {nullptr, nullptr, 0, 0.0f, nullptr, 0},
};

// Fourteen rows. The colour order here is red, blue, green, alpha at 10 to 13, unlike the other
// tables, so code that copies colours between types cannot take over the positions in sequence.
// The manager counts this type among those that make no object, yet its keys can still be
// described by these rows.
const EffectParamInfo kSplashes[] = {
    {"NUM SPLASHES", "The total no of Splashes", 2, 50.0f, nullptr, 2},
    {"SPLASH LIFE", "How long the splashes last for(seconds)", 0, 2.0f, nullptr, 2},
    {"SPLASH VAR LIFE", "The variation in the splashes lives (0..1)", 0, 0.2f, nullptr, 2},
    {"SPLASH RADIUS", "The radius withing which splashes will be spawned(Metres)", 0, 2.0f, nullptr, 3},
    {"NO RELEASED", "the number of splashes spawned at a time", 2, 10.0f, nullptr, 1},
    {"RELEASE TIME", "the number of splashes spawned at a time", 0, 1.5f, nullptr, 0},
    {"TEXTURE", "The texture to use for the flock (if use actors 0)", 1, 0.0f, "liquid_splat.gif", 0},
    {"NO OF STAGES", "the number of texture stages used", 2, 8.0f, nullptr, 2},
    {"SIZE", "The size of the splashes", 0, 0.1f, nullptr, 2},
    {"VAR SIZE", "The variation in the size of the splashes", 0, 0.1f, nullptr, 2},
    {"TEXTURE RED", "texture red", 0, 1.0f, nullptr, 2},
    {"TEXTURE BLUE", "texture blue", 0, 1.0f, nullptr, 2},
    {"TEXTURE GREEN", "texture green", 0, 1.0f, nullptr, 2},
    {"TEXTURE ALPHA", "texture alpha", 0, 1.0f, nullptr, 2},
    {nullptr, nullptr, 0, 0.0f, nullptr, 0},
};
}  // namespace

// The tables are static, so the pointer stays valid for the whole run and is not the caller's to
// free. A caller walks the rows until the keyword is null, counting as it goes: the count is the
// position in EffectKey::values.
const EffectParamInfo* GetEffectParamTable(int32_t type) {
  // The numbers are EffectType values, written out because that enum is declared in
  // effectmanager.h, which is not included here. A change to the order of the enum has to be
  // repeated in these cases.
  switch (type) {
    case 10: return kMuzzleFlash;
    case 7: return kSparks;
    case 18: return kSplash;
    case 19: return kSplashes;
    // Null is the ordinary answer for the other twenty types as well as for numbers outside the
    // enum, so it has to be tested before the first row is read.
    default: return nullptr;
  }
}

// The values have to agree with EffectType, EffectTimeType and EffectEndTask: SPLASH is 18 in both
// places, YOYO is 2. Names from different groups share numbers, for example SMOKE, SMOOTH, TIME
// and END are all 0, so a value has meaning only for the field it is read into, and a number
// cannot be turned back into one name. There is no closing row; readers rely on the count of 38,
// which the header repeats and which must change with the table.
const CTokenConstant EffectScriptConstants[38] = {
    {"NONE", 0},        {"NULL", 0},          {"TRUE", 1},           {"FALSE", 0},
    {"SMOKE", 0},       {"SPRAY", 4},         {"LIGHTSOURCE", 5},    {"SKY", 6},
    {"SPARKS", 7},      {"MODEL", 1},         {"RUMBLE", 2},         {"LIPSYNC", 3},
    {"FLOCK", 8},       {"ACTORSMOKE", 9},    {"MUZZLEFLASH", 10},   {"BLOODSTAIN", 11},
    {"EXPLOSION", 12},  {"ELECEXPLOSION", 13}, {"WEAPONPISTOL", 14}, {"WEAPONSHOTGUN", 15},
    {"WEAPONMACHINEGUN", 16}, {"BLOODSPRAY", 17}, {"SPLASH", 18},    {"SPLASHES", 19},
    {"BULLETTRAIL", 20}, {"COLLSMOKE", 21},   {"GLINT", 22},         {"FEATHERS", 23},
    {"SMOOTH", 0},      {"ABSSIN", 1},        {"SQUARE", 2},         {"SAWTOOTH", 3},
    {"RANDOM", 4},      {"TIME", 0},          {"PERCENTAGE", 1},     {"END", 0},
    {"LOOP", 1},        {"YOYO", 2},
};
