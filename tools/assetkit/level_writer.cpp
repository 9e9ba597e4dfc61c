// Asset kit: the level file writer (text and typed binary tokens).
#include "tools/assetkit/level_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace assetkit {

namespace {

// One row of the property table. The length of kinds gives the number of tokens, and defaults are
// matched to them by position. A 'd' row adds no tokens; ClassTokens uses it to replace the
// default of a 'p' row with the same name.
struct LevelSchemaProp {
  const char* name;
  const char* kinds;     // one letter per token
  const char* defaults;  // the tokens' defaults, separated by commas
  char role;             // 'p' read from the file, 'd' a default for a parent's property
};
struct LevelSchemaClass {
  const char* name;
  int type;
  // The type id of the parent, resolved through FindType, not an index into kSchemaClasses.
  int parent;  // -1: none
  std::uint32_t contentsCrc;
  int first;   // into kSchemaProps
  int count;
};
// One condition function or action. A nameCrc of 0 means the name is hashed when written, and a
// prototypeCrc of 0xFFFFFFFF is written as 0. The length of tokens is the exact argument count
// AppendCall demands.
struct LevelSchemaBlock {
  const char* name;
  int isAction;
  std::uint32_t nameCrc;
  std::uint32_t prototypeCrc;
  const char* tokens;
};

#include "tools/assetkit/level_schema.inc"

// The runtime's own blocks, which the game's tables do not list.
const LevelSchemaBlock kBuiltinBlocks[] = {
    {"ZarnelEvent", 1, 0, 0xFFFFFFFFu, "ss"},   {"DebugEcho", 1, 0, 0xFFFFFFFFu, "s"},
    {"PlaceNode", 1, 0, 0xC4D641D6u, "uuii"},   {"EnableNode", 1, 0, 0xFFFFFFFFu, "ui"},
    {"ResetCondition", 1, 0, 0xFFFFFFFFu, "u"}, {"ShowNode", 1, 0, 0xFFFFFFFFu, "ui"},
    {"NodeEnabled", 0, 0, 0xFFFFFFFFu, "u"},    {"NodeExists", 0, 0, 0xFFFFFFFFu, "u"},
    {"NodeVisible", 0, 0, 0xFFFFFFFFu, "u"},    {"ConditionIsExecuting", 0, 0, 0xFFFFFFFFu, "u"},
};

// Compares case-folded CRCs, so a class is found whatever the case of the name given. FindBlock,
// by contrast, needs the exact spelling.
const LevelSchemaClass* FindClass(const std::string& name) {
  for (const LevelSchemaClass& c : kSchemaClasses)
    if (StringCRCNoCase(c.name) == StringCRCNoCase(name)) return &c;
  return nullptr;
}

const LevelSchemaClass* FindType(int type) {
  for (const LevelSchemaClass& c : kSchemaClasses)
    if (c.type == type) return &c;
  return nullptr;
}

// The class and its ancestors, the root first.
std::vector<const LevelSchemaClass*> Chain(const LevelSchemaClass* c) {
  std::vector<const LevelSchemaClass*> chain;
  // Each ancestor goes in at the front, which puts the root first. A null class gives an empty
  // chain, and a parent id not in the table ends the walk without an error. The parent links must
  // not form a circle.
  for (; c; c = c->parent >= 0 ? FindType(c->parent) : nullptr) chain.insert(chain.begin(), c);
  return chain;
}

std::vector<std::string> SplitOn(const std::string& text, char separator) {
  // Starts with one empty piece, so "1,,3" gives "1", "" and "3", and empty text gives a single
  // "". Keeping empty pieces keeps the later defaults at their own token positions.
  std::vector<std::string> out(1);
  for (char ch : text) {
    if (ch == separator)
      out.emplace_back();
    else
      out.back() += ch;
  }
  return out;
}

// One property token as the class reference writes it.
struct SchemaToken {
  std::string property;
  // Position of the token within its property, which selects the matching piece of a default or a
  // given value.
  int index;
  char kind;
  std::string defaultText;
};

// Every property token of a class in file order, with the defaults its
// SetDefaults leaves (a subclass's default replaces its parent's by name).
std::vector<SchemaToken> ClassTokens(const LevelSchemaClass* c) {
  std::vector<const LevelSchemaClass*> chain = Chain(c);
  // The overrides are gathered over the whole chain before any token is made, because a subclass's
  // 'd' row comes after the parent's 'p' row it changes. As the root is visited first, the class
  // nearest to c wins.
  std::map<std::string, std::string> overrides;
  for (const LevelSchemaClass* k : chain)
    for (int i = 0; i < k->count; ++i)
      if (kSchemaProps[k->first + i].role == 'd') overrides[kSchemaProps[k->first + i].name] = kSchemaProps[k->first + i].defaults;
  std::vector<SchemaToken> tokens;
  for (const LevelSchemaClass* k : chain)
    for (int i = 0; i < k->count; ++i) {
      const LevelSchemaProp& p = kSchemaProps[k->first + i];
      if (p.role != 'p') continue;
      auto o = overrides.find(p.name);
      // An override replaces the property's whole default list, not single tokens of it.
      std::vector<std::string> defaults = SplitOn(o != overrides.end() ? o->second : p.defaults, ',');
      // Tokens beyond the end of the default list get empty text: kinds "iii" with defaults "4,5"
      // gives "4", "5" and "". ParseLevelToken turns empty text into 0 for integers and floats.
      for (int t = 0; p.kinds[t]; ++t)
        tokens.push_back({p.name, t, p.kinds[t], t < static_cast<int>(defaults.size()) ? defaults[t] : ""});
    }
  return tokens;
}

// The schema's blocks are searched first, so one of them would hide a built-in block of the same
// name.
const LevelSchemaBlock* FindBlock(const std::string& name) {
  for (const LevelSchemaBlock& b : kSchemaBlocks)
    if (name == b.name) return &b;
  for (const LevelSchemaBlock& b : kBuiltinBlocks)
    if (name == b.name) return &b;
  return nullptr;
}

LevelToken Int(std::int32_t v) {
  LevelToken t;
  t.kind = 'i';
  t.i = v;
  return t;
}
LevelToken U32(std::uint32_t v) {
  LevelToken t;
  t.kind = 'u';
  t.u = v;
  return t;
}
LevelToken Float(float v) {
  LevelToken t;
  t.kind = 'f';
  t.f = v;
  return t;
}
LevelToken Str(const std::string& v) {
  LevelToken t;
  t.kind = 's';
  t.s = v;
  return t;
}

// Unlike SplitOn, runs of blanks count as one separator: "1  2 " gives "1" and "2". Text without
// any word still gives one empty piece, so an empty value counts as given and replaces the default
// of the first token.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() || out.empty()) out.push_back(cur);
  return out;
}

// Writes the name CRC, a count, the prototype CRC and the arguments. AppendActions relies on the
// name CRC being the first token.
void AppendCall(std::vector<LevelToken>& out, const LevelCall& call) {
  const LevelSchemaBlock* block = FindBlock(call.name);
  std::uint32_t crc = StringCRCNoCase(call.name);
  // A CRC in the table takes precedence over the hash of the name.
  if (block && block->nameCrc) crc = block->nameCrc;
  if (!block || call.unknown) {
    // A name the runtime does not know: its arguments are written as given.
    out.push_back(U32(crc));
    // The count includes the prototype word that follows it, so two arguments give 3.
    out.push_back(Int(static_cast<std::int32_t>(call.args.size()) + 1));
    out.push_back(U32(0));
    // No argument kinds are known here, so each argument becomes a string token; "12" stays the
    // string "12".
    for (const std::string& a : call.args) out.push_back(ParseLevelToken('s', a));
    return;
  }
  std::string kinds = block->tokens;
  // Checked before anything is appended, so a wrong argument count leaves out unchanged.
  if (call.args.size() != kinds.size())
    throw std::runtime_error("LevelCall " + call.name + ": " + std::to_string(kinds.size()) + " tokens expected");
  out.push_back(U32(crc));
  out.push_back(Int(static_cast<std::int32_t>(kinds.size()) + 1));
  std::uint32_t proto = block->prototypeCrc == 0xFFFFFFFFu ? 0u : block->prototypeCrc;
  // XOR with a non-zero mask is certain to give a different value; a prototype of 0 becomes
  // 0x5A5A5A5A.
  out.push_back(U32(call.wrongPrototype ? proto ^ 0x5A5A5A5Au : proto));
  for (size_t i = 0; i < kinds.size(); ++i) out.push_back(ParseLevelToken(kinds[i], call.args[i]));
}

void AppendActions(std::vector<LevelToken>& out, const std::vector<LevelCall>& actions) {
  out.push_back(Int(static_cast<std::int32_t>(actions.size())));
  for (const LevelCall& a : actions) {
    out.push_back(Int(0));
    // The call is built in a list of its own because an action has two more integers between the
    // name CRC and the count.
    std::vector<LevelToken> call;
    AppendCall(call, a);
    out.push_back(call[0]);  // name CRC
    out.push_back(Int(0));   // two integers the runtime ignores
    out.push_back(Int(0));
    // The rest of the call: its count, the prototype CRC and the arguments.
    out.insert(out.end(), call.begin() + 1, call.end());
  }
}

void AppendExpression(std::vector<LevelToken>& out, const LevelExpression& e) {
  out.push_back(Int(e.op));
  // The presence of n depends on op, so a reader must know op to stay in step with the tokens. For
  // other operators n is left out.
  if (e.op >= 4 && e.op <= 6) out.push_back(Int(e.n));
  out.push_back(Int(e.negate));
  out.push_back(Int(static_cast<std::int32_t>(e.operands.size())));
  for (const LevelExpression::Operand& op : e.operands) {
    out.push_back(Int(op.kind));
    // Kind 2 recurses, while 0 and 1 are both written as a call. A nested operand without an
    // expression is written as a default one: op 0, negate 0 and no operands, which is three
    // zeros.
    if (op.kind == 2)
      AppendExpression(out, op.nested ? *op.nested : LevelExpression{});
    else
      AppendCall(out, op.call);
    // The operand's own negation comes after its content, in addition to the negate a nested
    // expression has already written for itself.
    out.push_back(Int(op.negate));
  }
}

// Several fields are present only in certain modes, so the token count varies with the mode
// written just before them.
void AppendCondition(std::vector<LevelToken>& out, const LevelCondition& c) {
  out.push_back(Int(c.tick));
  out.push_back(Int(c.delayMode));
  // Mode 0 has no delay token at all, even if delay is set.
  if (c.delayMode == 1 || c.delayMode == 2) out.push_back(Int(c.delay));
  out.push_back(Int(c.repeatMode));
  // The four repeat settings are written for mode 2 alone; in other modes their values are
  // dropped.
  if (c.repeatMode == 2) {
    out.push_back(Int(c.repeatCount));
    out.push_back(Int(c.repeatDelayMode));
    out.push_back(Int(c.repeatDelay));
    out.push_back(Int(c.loop));
  }
  out.push_back(Int(c.deleteWhenDone));
  AppendExpression(out, c.expression);
  AppendActions(out, c.actions);
  out.push_back(Int(static_cast<std::int32_t>(c.prerequisites.size())));
  for (const auto& p : c.prerequisites) {
    // A prerequisite names its node by the case-folded hash of the name, followed by the required
    // state.
    out.push_back(U32(StringCRCNoCase(p.first)));
    out.push_back(Int(p.second));
  }
}

void AppendNodes(std::vector<LevelToken>& out, const std::vector<LevelNode>& nodes) {
  // Counts the siblings of this list alone. The number including all descendants is written once
  // per sector by LevelTokens.
  out.push_back(Int(static_cast<std::int32_t>(nodes.size())));
  for (const LevelNode& n : nodes) {
    out.push_back(Str(n.kind));
    out.push_back(Str(n.name));
    // A "dummy" node has no class slot; other kinds without a class must fill theirs with the
    // "<noentclass>" marker.
    if (n.kind != "dummy") {
      if (n.hasClass)
        AppendClassRef(out, n.cls);
      else
        out.push_back(Str("<noentclass>"));
    }
    out.push_back(Str(n.factory));
    for (float f : n.position) out.push_back(Float(f));
    for (float f : n.scale) out.push_back(Float(f));
    for (float f : n.rotation) out.push_back(Float(f));
    // Tool data the runtime skips: one entry in the first list, none in the others, six floats.
    out.push_back(Int(1));
    // The single entry is this integer and the three floats after it; the two zeros that follow
    // are the empty lists.
    out.push_back(Int(7));
    for (int i = 0; i < 3; ++i) out.push_back(Float(0.5f));
    out.push_back(Int(0));
    out.push_back(Int(0));
    for (int i = 0; i < 6; ++i) out.push_back(Float(0.0f));
    out.push_back(Int(n.enabled));
    out.push_back(Int(n.visible));
    out.push_back(Int(n.flag3));
    out.push_back(Int(n.alwaysLoaded));
    // The hasCondition flag decides this, not the node's kind. The tokens in record follow as they
    // are, without a count, so they must match what the kind expects.
    if (n.hasCondition) AppendCondition(out, n.condition);
    out.insert(out.end(), n.record.begin(), n.record.end());
    // A flag tells whether a child list follows. A leaf writes 0 and no list; a node with two
    // children writes 1, then the list starting with its count 2.
    out.push_back(Int(n.children.empty() ? 0 : 1));
    if (!n.children.empty()) AppendNodes(out, n.children);
  }
}

// Counts the nodes at all depths: one root with two leaf children gives 3.
int CountNodes(const std::vector<LevelNode>& nodes) {
  int n = 0;
  for (const LevelNode& node : nodes) n += 1 + CountNodes(node.children);
  return n;
}

}  // namespace

LevelToken ParseLevelToken(char kind, const std::string& text) {
  switch (kind) {
    // Base 0 accepts "0x10" as 16 and also reads "010" as octal 8. Parsing in 64 bits before
    // narrowing lets "0xFFFFFFFF" come out as -1. Text that is no number gives 0.
    case 'i': return Int(static_cast<std::int32_t>(std::strtoll(text.c_str(), nullptr, 0)));
    case 'f': return Float(std::strtof(text.c_str(), nullptr));
    case 'u':
      if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return U32(static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16)));
      // Text made of digits alone is a number, so such a name cannot be hashed here. std::stoul
      // throws if the number does not fit an unsigned long.
      if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return U32(std::stoul(text));
      // Everything else is hashed, including signed text such as "-1".
      return U32(StringCRCNoCase(text));
    default: return Str(text);
  }
}

// The count covers inherited tokens as well, and equals the count AppendClassRef writes for the
// class.
int LevelClassTokenCount(const std::string& className) {
  const LevelSchemaClass* c = FindClass(className);
  return c ? static_cast<int>(ClassTokens(c).size()) : -1;
}

std::vector<LevelSchemaEntry> LevelSchemaClassList() {
  std::vector<LevelSchemaEntry> out;
  for (const LevelSchemaClass& c : kSchemaClasses) out.push_back({c.name, c.type, false, ""});
  return out;
}

std::vector<LevelSchemaEntry> LevelSchemaCallList() {
  std::vector<LevelSchemaEntry> out;
  // Lists kSchemaBlocks alone; the names in kBuiltinBlocks are not reported, though AppendCall
  // accepts them.
  for (const LevelSchemaBlock& b : kSchemaBlocks) out.push_back({b.name, -1, b.isAction != 0, b.tokens});
  return out;
}

// Writes the name, mode, contents CRC and token count, then the property values if there are any.
// An unknown class throws before anything is appended, but an unknown property throws after these
// first four tokens are already in out.
void AppendClassRef(std::vector<LevelToken>& out, const LevelClass& cls) {
  const LevelSchemaClass* c = FindClass(cls.name);
  if (!c) throw std::runtime_error("LevelClass: unknown class " + cls.name);
  const std::vector<SchemaToken> tokens = ClassTokens(c);
  // The table's spelling is written, not the caller's, which may differ in case.
  out.push_back(Str(c->name));
  out.push_back(Int(cls.mode));
  out.push_back(U32(cls.wrongContentsCrc ? c->contentsCrc ^ 0xA5A5A5A5u : c->contentsCrc));
  // The full count is written even when the property tokens themselves are left out below.
  out.push_back(Int(static_cast<std::int32_t>(tokens.size())));
  if (!cls.withProperties || (cls.mode != 1 && cls.mode != 2)) return;
  // Values given by name replace the defaults; a repeated property takes the
  // value at each place it is read.
  std::map<std::string, std::vector<std::string>> values;
  for (const auto& v : cls.values) {
    bool known = false;
    for (const SchemaToken& t : tokens) known |= v.first == t.property;
    if (!known) throw std::runtime_error("LevelClass " + cls.name + ": no property " + v.first);
    // If a property is given twice, the later value replaces the earlier one as a whole.
    values[v.first] = Split(v.second);
  }
  for (const SchemaToken& t : tokens) {
    auto found = values.find(t.property);
    std::string text = t.defaultText;
    // Replacement is per token: "9 8" for a property with defaults 1,2,3,4 gives 9, 8, 3, 4.
    // Surplus pieces are ignored.
    if (found != values.end() && t.index < static_cast<int>(found->second.size())) text = found->second[t.index];
    out.push_back(ParseLevelToken(t.kind, text));
  }
}

std::vector<LevelToken> LevelTokens(const Level& level) {
  std::vector<LevelToken> out;
  out.push_back(Int(level.version));
  // The totals come before the sectors in the token list, so they are summed in a pass of their
  // own.
  int sprites = 0, sets = 0;
  for (const LevelSector& s : level.sectors) {
    sets += static_cast<int>(s.spriteSets.size());
    for (const LevelSpriteSet& set : s.spriteSets) sprites += static_cast<int>(set.sprites.size());
  }
  out.push_back(Str("world"));
  out.push_back(Int(level.ownPackages));
  for (int i = 0; i < 3; ++i) out.push_back(Int(0));
  // A negative pool size is replaced by the total. Two sets with 3 and 5 sprites give 8, 8 and 2
  // for the three pools.
  out.push_back(Int(level.pools[0] >= 0 ? level.pools[0] : sprites));
  out.push_back(Int(level.pools[1] >= 0 ? level.pools[1] : sprites));
  out.push_back(Int(level.pools[2] >= 0 ? level.pools[2] : sets));
  out.push_back(Float(0.0f));
  out.push_back(Int(1));  // one ignored pair
  out.push_back(U32(0x12345678u));
  out.push_back(Str("tool data"));
  // An explicit number changes this token alone; the sectors written below stay the same.
  out.push_back(Int(level.announcedSectors >= 0 ? level.announcedSectors : static_cast<int>(level.sectors.size())));
  // This section has no count, so the closing "<noentclass>" marks its end. Without global classes
  // the whole section is absent.
  if (!level.globalClasses.empty()) {
    out.push_back(Str("globalclasses"));
    for (const LevelClass& c : level.globalClasses) AppendClassRef(out, c);
    out.push_back(Str("<noentclass>"));
  }
  for (const LevelSector& s : level.sectors) {
    out.push_back(Str("sector"));
    out.push_back(Str(s.name));
    if (s.hasClass)
      AppendClassRef(out, s.cls);
    else
      out.push_back(Str("<noentclass>"));
    for (int c : s.colour1) out.push_back(Int(c));
    // The five flags are not contiguous in the file: two come before the second colour, three
    // after the float values.
    out.push_back(Int(s.flags[0]));
    out.push_back(Int(s.flags[1]));
    for (int c : s.colour2) out.push_back(Int(c));
    out.push_back(Float(s.values[0]));
    out.push_back(Float(s.values[1]));
    out.push_back(Int(s.flags[2]));
    out.push_back(Int(s.flags[3]));
    out.push_back(Int(s.flags[4]));
    out.push_back(Int(static_cast<std::int32_t>(s.spriteSets.size())));
    for (const LevelSpriteSet& set : s.spriteSets) {
      out.push_back(Int(static_cast<std::int32_t>(set.sprites.size())));
      // Textures are hashed with StringCRC, sprite identifiers with the case-folded variant. An
      // empty name is written as 0 without hashing.
      out.push_back(U32(set.texture.empty() ? 0u : StringCRC(set.texture)));
      out.push_back(Int(set.blendMode));
      for (const LevelSprite& sp : set.sprites) {
        for (float f : sp.position) out.push_back(Float(f));
        for (float f : sp.size) out.push_back(Float(f));
        for (int v : sp.values) out.push_back(Int(v));
        for (int v : sp.colour) out.push_back(Int(v));
        out.push_back(Float(sp.depthOffset));
        out.push_back(U32(sp.identifier.empty() ? 0u : StringCRCNoCase(sp.identifier)));
      }
    }
    int total = CountNodes(s.nodes);
    out.push_back(Int(total));
    // A sector without nodes ends with the total 0, with no list count after it. One root with two
    // children gives the total 3, then the list count 1.
    if (total) AppendNodes(out, s.nodes);
  }
  if (level.end) out.push_back(Str("end"));
  return out;
}

Bytes LevelText(const std::vector<LevelToken>& tokens) {
  std::string text = "# Tovenar level, text form\n";
  char number[64];
  int column = 0;
  for (const LevelToken& t : tokens) {
    std::string word;
    switch (t.kind) {
      case 'i': std::snprintf(number, sizeof number, "%d", t.i), word = number; break;
      case 'u': std::snprintf(number, sizeof number, "0x%08x", t.u), word = number; break;
      // Nine significant digits are enough to read back the same float. A whole value such as 1.0
      // is printed as "1", so the text does not tell it from an integer.
      case 'f': std::snprintf(number, sizeof number, "%.9g", static_cast<double>(t.f)), word = number; break;
      default:
        word = "\"";
        // A quote inside the string gets a backslash in front, so that it does not end the word.
        for (char c : t.s) word += c == '"' ? std::string("\\\"") : std::string(1, c);
        word += "\"";
        break;
    }
    if (t.kind == 's' && (t.s == "sector" || t.s == "world" || t.s == "end")) {
      text += "\n";
      column = 0;
    }
    text += word;
    column += static_cast<int>(word.size()) + 1;
    // The limit is tested after the word is added, so a line may run past 100 characters but a
    // word is never split.
    if (column > 100) {
      text += "\n";
      column = 0;
    } else {
      text += " ";
    }
  }
  text += "\n";
  return Bytes(text.begin(), text.end());
}

// Each token is a type byte followed by its payload: 0, 2 or 4 for integers by size, 5 for u32, 6
// for float and 7 for string.
Bytes LevelBinary(const std::vector<LevelToken>& tokens) {
  Bytes out;
  auto put = [&](std::uint32_t v, int bytes) {
    // Lowest byte first, whatever the host's byte order: 0x12345678 gives 78 56 34 12.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  for (const LevelToken& t : tokens) {
    switch (t.kind) {
      case 'i':
        // The smallest integer type that holds the value.
        if (t.i >= -128 && t.i <= 127) {
          out.push_back(0);
          put(static_cast<std::uint32_t>(t.i), 1);
        } else if (t.i >= -32768 && t.i <= 32767) {
          // The ranges are signed, so 200 does not fit one byte and is written as 02 C8 00, while
          // -2 is 00 FE.
          out.push_back(2);
          put(static_cast<std::uint32_t>(t.i), 2);
        } else {
          out.push_back(4);
          put(static_cast<std::uint32_t>(t.i), 4);
        }
        break;
      case 'u':
        out.push_back(5);
        put(t.u, 4);
        break;
      case 'f': {
        std::uint32_t bits;
        // Copies the bit pattern without converting the value; 1.0 is written as 06 00 00 80 3F.
        std::memcpy(&bits, &t.f, 4);
        out.push_back(6);
        put(bits, 4);
        break;
      }
      default:
        out.push_back(7);
        out.insert(out.end(), t.s.begin(), t.s.end());
        // No length is written, so the zero byte is what ends the string.
        out.push_back(0);
        break;
    }
  }
  return out;
}

std::vector<LevelToken> TriggerBoxRecord(const float minimum[3], const float maximum[3]) {
  std::vector<LevelToken> r;
  for (int i = 0; i < 3; ++i) r.push_back(Float(minimum[i]));
  for (int i = 0; i < 3; ++i) r.push_back(Float(maximum[i]));
  return r;
}

std::vector<LevelToken> TriggerSphereRecord(float radius) { return {Float(radius)}; }

std::vector<LevelToken> TriggerPlaneRecord(float halfWidth, float halfHeight, int axis) {
  return {Float(halfWidth), Float(halfHeight), Int(axis)};
}

std::vector<LevelToken> SkyboxRecord(const int times[4], const std::vector<std::string>& faces) {
  std::vector<LevelToken> r;
  for (int i = 0; i < 4; ++i) r.push_back(Int(times[i]));
  for (int i = 0; i < 12; ++i) {
    // Twelve faces are always written: missing or empty names give 0, and names past the twelfth
    // are ignored.
    std::string face = i < static_cast<int>(faces.size()) ? faces[i] : "";
    r.push_back(U32(face.empty() ? 0u : StringCRC(face)));
  }
  return r;
}

std::vector<LevelToken> CameraRecord(float fieldOfView) { return {Float(fieldOfView), Float(0.0f), Float(0.0f)}; }

std::vector<LevelToken> PropRecord(const std::vector<std::string>& stateActors, const std::string& mesh) {
  std::vector<LevelToken> r = {Int(0), Int(static_cast<std::int32_t>(stateActors.size()))};
  for (size_t i = 0; i < stateActors.size(); ++i) {
    r.push_back(Str(stateActors[i]));
    // Each actor is paired with its position in the list as a float, so the third one gets 2.0.
    r.push_back(Float(static_cast<float>(i)));
  }
  r.push_back(U32(0));
  r.push_back(Int(0));
  r.push_back(Str(mesh));
  return r;
}

}  // namespace assetkit
