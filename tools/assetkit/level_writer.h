// Asset kit: the level file writer. One level description is written as a
// flat list of typed tokens, which becomes either the text form (beginning
// with '#') or the typed binary form; both carry the same tokens.
//
// Class references and parameter blocks are written from the same tables the
// runtime and the game are generated from (level_schema.inc): a class's
// properties come out in file order with their defaults unless a value is
// given by property name, so a class can only be written with the token count
// its table gives. Values are text: integers, floats, "0x%08x" CRCs, strings,
// and for CRC tokens also a plain name, which is hashed (case-folded).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/assetkit.h"

namespace assetkit {

struct LevelToken {
  char kind = 'i';  // 'i' integer, 'u' u32, 'f' float, 's' string
  std::int32_t i = 0;
  std::uint32_t u = 0;
  float f = 0.0f;
  std::string s;
};

// A token of the given kind from text ('u' accepts "0x..." or a name to hash).
LevelToken ParseLevelToken(char kind, const std::string& text);

// A class reference: name, mode (1 own object, 2 shared), property values by
// name (several tokens separated by blanks, e.g. a colour "1 2 3 4").
struct LevelClass {
  std::string name;
  int mode = 1;
  std::vector<std::pair<std::string, std::string>> values;
  bool wrongContentsCrc = false;  // writes a CRC that does not match (for tests)
  bool withProperties = true;     // false: a template reference (no property tokens)
};

// A condition function or action with its parameter tokens in file order.
struct LevelCall {
  std::string name;
  std::vector<std::string> args;
  int negate = 0;            // operands only
  bool wrongPrototype = false;
  bool unknown = false;      // writes the name's CRC although no block has it
};

struct LevelExpression {
  int op = 0;
  int n = 0;
  int negate = 0;
  struct Operand {
    int kind = 0;  // 0 simple, 1 compound, 2 nested
    LevelCall call;
    std::shared_ptr<LevelExpression> nested;
    int negate = 0;
  };
  std::vector<Operand> operands;
};

struct LevelCondition {
  int tick = 1;
  int delayMode = 0;  // 1 frames, 2 milliseconds
  int delay = 0;
  int repeatMode = 0;
  int repeatCount = 0;
  int repeatDelayMode = 1;
  int repeatDelay = 0;
  int loop = 0;
  int deleteWhenDone = 0;
  LevelExpression expression;
  std::vector<LevelCall> actions;
  std::vector<std::pair<std::string, int>> prerequisites;  // node name, required enabled state
};

struct LevelNode {
  std::string kind = "refpoint";
  std::string name;
  bool hasClass = false;
  LevelClass cls;
  std::string factory;
  float position[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float rotation[4] = {0, 0, 0, 1};
  int enabled = 1, visible = 1, flag3 = 0, alwaysLoaded = 0;
  std::vector<LevelToken> record;  // the kind's own record (see the helpers below)
  bool hasCondition = false;
  LevelCondition condition;        // kind "condition": written as its record
  std::vector<LevelNode> children;
};

struct LevelSprite {
  float position[3] = {0, 0, 0};
  float size[3] = {1, 1, 1};
  int values[2] = {0, 0};
  int colour[4] = {255, 255, 255, 255};
  float depthOffset = 0.0f;
  std::string identifier;
};
struct LevelSpriteSet {
  std::string texture;  // empty: untextured
  int blendMode = 4;
  std::vector<LevelSprite> sprites;
};

struct LevelSector {
  std::string name;
  bool hasClass = true;
  LevelClass cls{"GameSector", 1, {}};
  int colour1[3] = {0, 0, 0}, colour2[3] = {0, 0, 0};
  int flags[5] = {0, 0, 0, 0, 0};  // flag bits 1, 2, 0, 4, 5 in file order
  float values[2] = {0, 0};
  std::vector<LevelSpriteSet> spriteSets;
  std::vector<LevelNode> nodes;
};

struct Level {
  int version = 28;
  int ownPackages = 0;
  int pools[3] = {-1, -1, -1};  // -1: sized from the sectors' sprites
  std::vector<LevelClass> globalClasses;
  std::vector<LevelSector> sectors;
  int announcedSectors = -1;    // -1: the number of sectors
  bool end = true;
};

// The token list of a whole level.
std::vector<LevelToken> LevelTokens(const Level& level);
// Tokens in each form.
Bytes LevelText(const std::vector<LevelToken>& tokens);
Bytes LevelBinary(const std::vector<LevelToken>& tokens);
inline Bytes WriteLevelText(const Level& level) { return LevelText(LevelTokens(level)); }
inline Bytes WriteLevelBinary(const Level& level) { return LevelBinary(LevelTokens(level)); }

// Appends one class reference (also usable for raw records such as spline templates).
void AppendClassRef(std::vector<LevelToken>& out, const LevelClass& cls);
// The property-token count of a class as its table gives it; -1 when unknown.
int LevelClassTokenCount(const std::string& className);
// What the level schema knows, in table order: the classes (name and type
// id), and the condition functions and actions (name and the kinds of their
// argument tokens, one letter each as ParseLevelToken takes them).
struct LevelSchemaEntry {
  std::string name;
  int type = -1;          // classes only
  bool isAction = false;  // calls only
  std::string tokens;     // calls only
};
std::vector<LevelSchemaEntry> LevelSchemaClassList();
std::vector<LevelSchemaEntry> LevelSchemaCallList();

// Helpers for the kinds' own records.
std::vector<LevelToken> TriggerBoxRecord(const float minimum[3], const float maximum[3]);
std::vector<LevelToken> TriggerSphereRecord(float radius);
std::vector<LevelToken> TriggerPlaneRecord(float halfWidth, float halfHeight, int axis);
std::vector<LevelToken> SkyboxRecord(const int times[4], const std::vector<std::string>& faces);  // 12 names ("" none)
std::vector<LevelToken> CameraRecord(float fieldOfView);
std::vector<LevelToken> PropRecord(const std::vector<std::string>& stateActors, const std::string& mesh);

}  // namespace assetkit
