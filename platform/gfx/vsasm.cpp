// The vs.1.1 assembler. One line holds one instruction; a fault on a line is
// reported with its number and assembly goes on, so one pass lists every
// faulty line of a generated shader.
#include "platform/gfx/vsasm.h"

#include <cctype>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/gfx/vsasm_tokens.h"

namespace gfx {

using namespace vs;

namespace {

struct Mnemonic {
    const char* name;
    uint32_t op;
};

// Names are kept in lower case because assembleStatement lowers the mnemonic before comparing. An
// entry added here also needs a case in sourceCount, which gives -1 for opcodes it does not know;
// def is the exception, as it is handled before that call.
constexpr Mnemonic kMnemonics[] = {
    {"nop", OP_NOP},   {"mov", OP_MOV},   {"add", OP_ADD},   {"sub", OP_SUB},   {"mad", OP_MAD},
    {"mul", OP_MUL},   {"rcp", OP_RCP},   {"rsq", OP_RSQ},   {"dp3", OP_DP3},   {"dp4", OP_DP4},
    {"min", OP_MIN},   {"max", OP_MAX},   {"slt", OP_SLT},   {"sge", OP_SGE},   {"exp", OP_EXP},
    {"log", OP_LOG},   {"lit", OP_LIT},   {"dst", OP_DST},   {"frc", OP_FRC},   {"m4x4", OP_M4X4},
    {"m4x3", OP_M4X3}, {"m3x4", OP_M3X4}, {"m3x3", OP_M3X3}, {"m3x2", OP_M3X2}, {"expp", OP_EXPP},
    {"logp", OP_LOGP}, {"def", OP_DEF},
};

// The cast to unsigned char matters: std::tolower is undefined for a negative char other than EOF.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A decimal number that is the whole of s, within [0, limit).
std::optional<uint32_t> number(std::string_view s, uint32_t limit)
{
    s = trim(s);
    // Six digits at most keep n below 1,000,000, so the sum cannot overflow. A sign, an inner
    // space or an empty string gives nullopt too.
    if (s.empty() || s.size() > 6) return std::nullopt;
    uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + uint32_t(c - '0');
    }
    if (n >= limit) return std::nullopt;
    return n;
}

// Colour letters name the same components as x, y, z, w. The result doubles as the bit number in a
// write mask and the two-bit value in a swizzle; -1 means no component.
int component(char c)
{
    switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

// For a relative register, index holds the constant offset added to a0.x, not a register number:
// c[a0.x + 5] gives file RF_CONST, index 5, relative true.
struct Register {
    uint32_t file = 0, index = 0;
    bool relative = false;
};

// Parses the operands of one statement into parameter tokens. It holds only a reference to the
// caller's error string, which must outlive it and start empty, since fail keeps the first message
// it is given.
class LineAssembler {
public:
    explicit LineAssembler(std::string& error) : error_(error) {}

    // Parses a register name (no modifier, no swizzle); false with error_ set.
    bool parseRegister(std::string_view text, Register& reg)
    {
        std::string s = lower(trim(text));
        if (s.empty()) return fail("missing register");
        if (s[0] == 'c' && s.size() > 1 && s[1] == '[') {
            if (s.back() != ']') return fail("'" + s + "': missing ']'");
            // The text starts with "c[" and ends in "]", so it has at least three characters and
            // the subtraction cannot wrap. An empty "c[]" yields an empty string, which number
            // refuses.
            std::string inner = s.substr(2, s.size() - 3);
            std::string packed;
            for (char c : inner)
                if (!std::isspace(static_cast<unsigned char>(c))) packed += c;
            reg.file = RF_CONST;
            size_t at = packed.find("a0.x");
            // Brackets without a0.x are a plain constant: c[5] parses the same as c5.
            if (at == std::string::npos) {
                auto n = number(packed, kRegisterCount[RF_CONST]);
                if (!n) return fail("'" + s + "': constant register out of range (c0-c95)");
                reg.index = *n;
                return true;
            }
            // Replacing a0.x by '#' lets the accepted forms be told apart by where the mark
            // stands: "a0.x+5" becomes "#+5", "5+a0.x" becomes "5+#", and a lone "a0.x" becomes
            // "#" with offset 0.
            std::string rest = packed.substr(0, at) + "#" + packed.substr(at + 4);
            uint32_t offset = 0;
            if (rest != "#") {
                std::string digits;
                if (rest.size() > 2 && rest.compare(0, 2, "#+") == 0) {
                    digits = rest.substr(2);
                } else if (rest.size() > 2 && rest.compare(rest.size() - 2, 2, "+#") == 0) {
                    digits = rest.substr(0, rest.size() - 2);
                } else {
                    return fail("'" + s + "': relative address must read c[a0.x + n]");
                }
                auto n = number(digits, kRegisterCount[RF_CONST]);
                if (!n) return fail("'" + s + "': relative offset out of range (0-95)");
                offset = *n;
            }
            reg.index = offset;
            reg.relative = true;
            return true;
        }
        struct Named {
            const char* prefix;
            uint32_t file, fixedIndex;
        };
        // Names with a fixed index first, then those followed by a number.
        static constexpr Named kFixed[] = {{"opos", RF_RASTOUT, 0}, {"ofog", RF_RASTOUT, 1}, {"opts", RF_RASTOUT, 2}};
        for (const Named& n : kFixed)
            if (s == n.prefix) {
                reg.file = n.file;
                reg.index = n.fixedIndex;
                return true;
            }
        static constexpr Named kNumbered[] = {{"od", RF_ATTROUT, 0}, {"ot", RF_TEXCRDOUT, 0}, {"r", RF_TEMP, 0},
                                              {"v", RF_INPUT, 0},     {"c", RF_CONST, 0},      {"a", RF_ADDR, 0}};
        // A prefix whose tail is not a number falls through to the next entry and at last to
        // "unknown register". The wide limit passed to number lets r12 parse first, so that it is
        // reported as out of range rather than unknown.
        for (const Named& n : kNumbered) {
            size_t len = std::strlen(n.prefix);
            if (s.compare(0, len, n.prefix) != 0 || s.size() == len) continue;
            auto idx = number(std::string_view(s).substr(len), 0x10000);
            if (!idx) continue;
            if (*idx >= kRegisterCount[n.file]) return fail("'" + s + "': register number out of range");
            reg.file = n.file;
            reg.index = *idx;
            return true;
        }
        return fail("'" + s + "': unknown register");
    }

    // "reg[.mask]"; the mask's components in order x, y, z, w.
    bool parseDest(std::string_view text, uint32_t& token)
    {
        text = trim(text);
        std::string_view name = text, mask;
        size_t dot = text.rfind('.'), close = text.rfind(']');
        // A dot inside brackets belongs to a0.x, so only a dot after the last ']' starts a mask.
        bool masked = dot != std::string_view::npos && (close == std::string_view::npos || dot > close);
        if (masked) {
            name = text.substr(0, dot);
            mask = text.substr(dot + 1);
        }
        Register reg;
        if (!parseRegister(name, reg)) return false;
        // Constants are refused here whether relative or not; def does not come through this
        // method but calls parseRegister itself.
        if (reg.relative || reg.file == RF_CONST) return fail("a constant register cannot be written");
        if (reg.file == RF_INPUT) return fail("an input register cannot be written");
        uint32_t bits = 0xF;
        if (masked) {
            std::string m = lower(mask);
            if (m.empty() || m.size() > 4) return fail("'" + std::string(text) + "': bad write mask");
            bits = 0;
            int last = -1;
            for (char c : m) {
                int k = component(c);
                // With last starting at -1, this one test refuses an unknown letter (-1), a repeat
                // and a wrong order. For example .xz gives bits 1 | 4 = 5, while .zx fails because
                // 0 <= 2.
                if (k <= last) return fail("'" + std::string(text) + "': bad write mask");
                last = k;
                bits |= 1u << k;
            }
        }
        // A bare a0 is refused as well, since without a mask bits stays 0xF; the text must say
        // a0.x.
        if (reg.file == RF_ADDR && bits != 1) return fail("only a0.x can be written");
        token = destToken(reg.file, reg.index, bits);
        return true;
    }

    // "[-]reg[.swizzle]"; a short swizzle repeats its last component.
    bool parseSource(std::string_view text, uint32_t& token)
    {
        text = trim(text);
        bool negate = false;
        if (!text.empty() && text.front() == '-') {
            negate = true;
            text = trim(text.substr(1));
        }
        std::string_view name = text, swizzleText;
        size_t close = text.rfind(']');
        size_t dot = text.rfind('.');
        if (dot != std::string_view::npos && (close == std::string_view::npos || dot > close)) {
            name = text.substr(0, dot);
            swizzleText = text.substr(dot + 1);
            if (swizzleText.empty()) return fail("'" + std::string(text) + "': bad swizzle");
        }
        // Without a ']' the dot of a0.x has been taken for a swizzle above, leaving name cut
        // short. Testing here lets the message quote the whole operand.
        if (text.find('[') != std::string_view::npos && close == std::string_view::npos)
            return fail("'" + std::string(text) + "': missing ']'");
        Register reg;
        if (!parseRegister(name, reg)) return false;
        if (reg.file == RF_ADDR) return fail("a0 can only be read as a constant's relative address");
        // Relies on the output files (RF_RASTOUT, RF_ATTROUT, RF_TEXCRDOUT) being numbered above
        // the files a source may name.
        if (reg.file >= RF_RASTOUT) return fail("an output register cannot be read");
        uint32_t swizzle = kIdentitySwizzle;
        if (!swizzleText.empty()) {
            std::string sw = lower(swizzleText);
            if (sw.size() > 4) return fail("'" + std::string(text) + "': bad swizzle");
            swizzle = 0;
            // k lives outside the loop so that the last component given carries on into the rest:
            // .xy becomes x y y y, 0 | 1 << 2 | 1 << 4 | 1 << 6 = 0x54.
            int k = 0;
            for (int i = 0; i < 4; ++i) {
                if (i < int(sw.size())) {
                    k = component(sw[size_t(i)]);
                    if (k < 0) return fail("'" + std::string(text) + "': bad swizzle");
                }
                swizzle |= uint32_t(k) << (2 * i);
            }
        }
        token = sourceToken(reg.file, reg.index, swizzle, negate, reg.relative);
        return true;
    }

    // Keeps the first message only, so the innermost cause survives. It returns false in every
    // case, which lets callers write "return fail(...)".
    bool fail(std::string message)
    {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

private:
    std::string& error_;
};

std::vector<std::string_view> splitOperands(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    // i runs one past the end so that the last operand is closed like the others. Empty pieces are
    // kept: "r0,,r1" gives three operands, which the operand count or the register parser then
    // refuses.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ',') {
            out.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

// Whether destination token d shares a register with source token s (or, for
// a matrix macro, with any of the rows s starts).
bool overlaps(uint32_t d, uint32_t s, uint32_t rows)
{
    // The register a relative source reads depends on a0.x at run time, so it cannot be compared
    // here.
    if (tokenFile(d) != tokenFile(s) || (s & kRelativeBit)) return false;
    return tokenIndex(d) >= tokenIndex(s) && tokenIndex(d) < tokenIndex(s) + rows;
}

// Assembles one line's statement into tokens; false with error set.
bool assembleStatement(std::string_view stmt, std::vector<uint32_t>& out, std::string& error)
{
    LineAssembler la(error);
    size_t space = 0;
    while (space < stmt.size() && !std::isspace(static_cast<unsigned char>(stmt[space]))) ++space;
    std::string name = lower(stmt.substr(0, space));
    std::string_view rest = trim(stmt.substr(space));
    const Mnemonic* m = nullptr;
    for (const Mnemonic& k : kMnemonics)
        if (name == k.name) m = &k;
    if (!m) return la.fail("unknown instruction '" + name + "'");
    // splitOperands would return one empty piece for empty text, so a nop without operands needs
    // this case to count zero.
    std::vector<std::string_view> ops = rest.empty() ? std::vector<std::string_view>() : splitOperands(rest);

    if (m->op == OP_DEF) {
        if (ops.size() != 5) return la.fail("def takes a constant register and four values");
        Register reg;
        if (!la.parseRegister(ops[0], reg)) return false;
        if (reg.file != RF_CONST || reg.relative) return la.fail("def needs a constant register");
        // These tokens go straight into out, so a bad value further on leaves a partial def
        // behind. assembleVertexShader clears the whole stream after a fault, which a new caller
        // would have to do too.
        out.push_back(OP_DEF);
        out.push_back(destToken(RF_CONST, reg.index, 0xF));
        for (int i = 1; i <= 4; ++i) {
            // strtof needs a nul-terminated string, which a view does not promise. One trailing f
            // is dropped, so 1.0f is read as 1.0 and stored as its bits, 0x3F800000.
            std::string v(ops[size_t(i)]);
            if (!v.empty() && (v.back() == 'f' || v.back() == 'F')) v.pop_back();
            char* end = nullptr;
            float f = v.empty() ? 0.0f : std::strtof(v.c_str(), &end);
            // The empty test must come first: end is still null when strtof was not called.
            if (v.empty() || *end != '\0') return la.fail("'" + std::string(ops[size_t(i)]) + "': not a number");
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            out.push_back(bits);
        }
        return true;
    }

    int sources = sourceCount(m->op);
    // The destination adds one operand to the sources, so mad wants four; nop has neither.
    size_t wanted = m->op == OP_NOP ? 0 : size_t(sources) + 1;
    if (ops.size() != wanted)
        return la.fail(name + " takes " + std::to_string(wanted) + " operand" + (wanted == 1 ? "" : "s"));
    // Collected apart from out, so that a statement failing below appends nothing.
    std::vector<uint32_t> tokens{m->op};
    if (wanted) {
        uint32_t d = 0;
        if (!la.parseDest(ops[0], d)) return false;
        if (tokenFile(d) == RF_ADDR && m->op != OP_MOV) return la.fail("only mov can write a0.x");
        tokens.push_back(d);
        for (int i = 1; i <= sources; ++i) {
            uint32_t s = 0;
            if (!la.parseSource(ops[size_t(i)], s)) return false;
            tokens.push_back(s);
        }
        // Each macro takes two sources, so tokens[2] is the vector and tokens[3] the first matrix
        // row. With m4x4 r2, r0, r1 the rows are r1 to r4, which include r2, and the line is
        // refused.
        if (int rows = macroRows(m->op)) {
            // The macro's rows are written one by one: a destination that is
            // also read would be overwritten half way.
            if (overlaps(d, tokens[2], 1) || overlaps(d, tokens[3], uint32_t(rows)))
                return la.fail(name + ": the destination must differ from the sources");
            // For m4x4, c92 is the last start that fits (92 + 4 = 96); c93 is refused. A relative
            // start is known only at run time and passes unchecked.
            if (!(tokens[3] & kRelativeBit) &&
                tokenIndex(tokens[3]) + uint32_t(rows) > kRegisterCount[tokenFile(tokens[3])])
                return la.fail(name + ": the matrix runs past the last register");
        }
    }
    out.insert(out.end(), tokens.begin(), tokens.end());
    return true;
}

}  // namespace

// Walks the text line by line, adding tokens for good statements and report lines for bad ones;
// the report alone decides the result. "vs.1.1" then "mov oPos, v0" gives the version token, 1,
// 0xC00F0000, 0x90E40000 and the end token.
Result assembleVertexShader(const char* text, size_t length, std::vector<uint32_t>* tokens, std::string* errors)
{
    // The only failure that leaves *errors untouched.
    if (!tokens) return ERR_INVALIDCALL;
    tokens->clear();
    std::string report;
    auto fault = [&](int line, const std::string& what) {
        report += "line " + std::to_string(line) + ": " + what + "\n";
    };
    if (!text) {
        fault(1, "no shader text");
    } else {
        std::string_view all(text, length);
        bool versionSeen = false;
        int line = 0;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string_view::npos) end = all.size();
            std::string_view raw = all.substr(pos, end - pos);
            pos = end + 1;
            // Counted before blank and comment lines are skipped, so reported numbers match the
            // source text.
            ++line;
            // Either marker may be absent: find then gives npos, the largest value, so min picks
            // the other, and substr(0, npos) keeps the whole line. Cutting before the character
            // check lets comments hold any bytes.
            size_t cut = std::min(raw.find(';'), raw.find("//"));
            std::string_view stmt = trim(raw.substr(0, cut));
            if (stmt.empty()) continue;
            bool printable = true;
            for (char c : stmt) {
                auto u = static_cast<unsigned char>(c);
                if ((u < 0x20 && c != '\t' && c != '\r') || u >= 0x7F) printable = false;
            }
            if (!printable) {
                fault(line, "unexpected character");
            } else if (!versionSeen) {
                // Set even when the version is wrong, so the fault is reported once and the lines
                // after it are still checked as instructions.
                versionSeen = true;
                if (lower(stmt) != "vs.1.1") fault(line, "the first statement must be the version 'vs.1.1'");
                else tokens->push_back(kVersionToken);
            } else {
                std::string error;
                if (!assembleStatement(stmt, *tokens, error)) fault(line, error);
            }
        }
        if (!versionSeen) fault(std::max(line, 1), "no version statement 'vs.1.1'");
    }
    if (!report.empty()) {
        tokens->clear();
        if (errors) *errors = report;
        return ERR_INVALIDCALL;
    }
    tokens->push_back(kEndToken);
    if (errors) errors->clear();
    return OK;
}

}  // namespace gfx
