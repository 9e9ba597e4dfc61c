// UTF-16 text: conversions, comparisons and the engine's own formatter.
//
// The formatter works in single precision and truncates its digits, so the
// numbers it prints are the same on every machine.
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "engine/kernel/zresource.h"

// Converts, measures, compares and searches zero-terminated UTF-16 text one unit at a time, so a
// surrogate pair counts as two, and prints formatted text into UTF-16 buffers. The print functions
// pass format and arguments to Format, which parses each conversion and sends numbers to
// PutInteger or PutFloat; all output goes through one Out cursor. Only zkWideSnprintf gives that
// cursor a limit, so every other destination must already be large enough. Narrowing keeps the low
// byte of each unit, so only units up to 0xFF survive a round trip.
char *zkWideToNarrow(char *dest, const char16_t *source) {
    char *d = dest;
    while (*source) *d++ = static_cast<char>(*source++ & 0xFF);
    *d = 0;
    return dest;
}

// The step through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
char16_t *zkNarrowToWide(char16_t *dest, const char *source) {
    char16_t *d = dest;
    while (*source) *d++ = static_cast<char16_t>(static_cast<unsigned char>(*source++));
    *d = 0;
    return dest;
}

int zkWideLength(const char16_t *text) {
    int n = 0;
    while (text[n]) ++n;
    return n;
}

char16_t *zkWideCopy(char16_t *dest, const char16_t *source) {
    char16_t *d = dest;
    while ((*d++ = *source++) != 0) {
    }
    return dest;
}

// Orders by unsigned unit value, not by language rules. A limit of 0 or less means no limit; with
// limit 3, "abcd" and "abcx" compare equal.
int zkWideCompare(const char16_t *a, const char16_t *b, int limit) {
    for (int i = 0; limit <= 0 || i < limit; ++i) {
        const auto ua = static_cast<std::uint16_t>(a[i]), ub = static_cast<std::uint16_t>(b[i]);
        if (ua != ub) return ua < ub ? -1 : 1;
        // Both units are equal here, so a zero ends both texts and the loop must not read on.
        if (ua == 0) break;
    }
    return 0;
}

// The terminator is not searched, so looking for unit 0 gives null.
char16_t *zkWideFindChar(const char16_t *text, char16_t unit) {
    for (; *text; ++text)
        if (*text == unit) return const_cast<char16_t *>(text);
    return nullptr;
}

char16_t *zkWideFindLastChar(const char16_t *text, char16_t unit) {
    const char16_t *last = nullptr;
    for (; *text; ++text)
        if (*text == unit) last = text;
    return const_cast<char16_t *>(last);
}

// ---------------------------------------------------------------------------
// The formatter
// ---------------------------------------------------------------------------

namespace {

// One parsed '%' conversion. Width and pad take effect only in PutInteger; floats, texts and
// characters ignore them.
struct Conversion {
    int width = 0;
    char16_t pad = u' ';
    // Keeps "not given" apart from 0, because the default differs: 1 digit for integers, 6
    // decimals for floats, no limit for texts.
    int precision = -1; // -1: not given
    bool longFlag = false;
    char16_t letter = 0;
};

class Out {
public:
    // capacity: units of dest, the terminator's included; 0 means unbounded.
    explicit Out(char16_t *dest, std::size_t capacity = 0)
        : begin_(dest), p_(dest), last_(capacity ? dest + (capacity - 1) : nullptr) {}
    // Past a bounded destination's room the text is cut.
    void Put(char16_t c) {
        // last_ is the slot kept for the terminator, so Finish and Stop can write it without a
        // check. A capacity of 4 stores 3 units.
        if (last_ && p_ >= last_) return;
        *p_++ = c;
    }
    void PutAscii(const char *s) {
        while (*s) Put(static_cast<char16_t>(*s++));
    }
    int Finish() {
        *p_ = 0;
        // Counts the units stored, not those the full text would have needed.
        return static_cast<int>(p_ - begin_);
    }
    // Ends the text but reports 0: "a%xb" leaves "a" in the destination and returns 0.
    int Stop() {
        *p_ = 0;
        return 0;
    }
    char16_t *Here() const { return p_; }
    void Truncate(char16_t *at) { p_ = at; }

private:
    char16_t *begin_;
    char16_t *p_;
    char16_t *last_;
};

// The sign goes out before the padding and is not counted in the width: -42 under "%05d" gives
// "-00042".
void PutInteger(Out &out, const Conversion &conv, bool negative, std::uint32_t magnitude) {
    char digits[16];
    int n = 0;
    for (std::uint32_t v = magnitude; v; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    // Zero produces no digits in the loop above, so the default precision of 1 supplies its '0';
    // "%.0d" of 0 prints nothing.
    const int precision = conv.precision < 0 ? 1 : conv.precision;
    const int body = n > precision ? n : precision;
    if (negative) out.Put(u'-');
    for (int i = body; i < conv.width; ++i) out.Put(conv.pad);
    for (int i = n; i < precision; ++i) out.Put(u'0');
    while (n) out.Put(static_cast<char16_t>(digits[--n]));
}

// Overflows to infinity from k = 39, which the callers test for with isfinite.
float Pow10(int k) {
    float p = 1.0f;
    for (int i = 0; i < k; ++i) p *= 10.0f;
    return p;
}

// Writes `value` (not negative, finite) with `precision` decimals, digits
// made from the right and truncated.
void PutFixed(Out &out, float value, int precision) {
    // Scaling first lets whole-number steps yield the decimals. For 2.75 with precision 1, scaled
    // is 27.5: the fraction digit is 27 mod 10 = 7, the integer digit floor(27.5 / 10) = 2, and
    // the text is "2.7". The '.' is written even with precision 0.
    const float scale = Pow10(precision);
    float scaled = value * scale;
    char integer[64];
    int n = 0;
    if (std::isfinite(scaled)) {
        char fraction[64];
        const int shown = precision < 64 ? precision : 64;
        for (int k = 0; k < shown; ++k)
            fraction[k] = static_cast<char>('0' + static_cast<int>(std::fmod(std::floor(scaled / Pow10(k)), 10.0f)));
        for (int k = precision; n < 64; ++k) {
            const float q = std::floor(scaled / Pow10(k));
            // The n > 0 test lets the first digit through even when it is zero, so 0.5 prints with
            // its leading "0".
            if (n > 0 && !(q >= 1.0f)) break;
            integer[n++] = static_cast<char>('0' + static_cast<int>(std::fmod(q, 10.0f)));
            if (!std::isfinite(Pow10(k + 1))) break;
        }
        while (n) out.Put(static_cast<char16_t>(integer[--n]));
        out.Put(u'.');
        for (int k = precision; k-- > 0;) out.Put(k < shown ? static_cast<char16_t>(fraction[k]) : u'0');
        return;
    }
    // Too large to scale: a float this large has no fraction left.
    for (int k = 0; n < 64; ++k) {
        // With six decimals this path is reached above roughly 3.4e32, where value * 1e6 no longer
        // fits a float.
        const float q = std::floor(value / Pow10(k));
        if (n > 0 && !(q >= 1.0f)) break;
        integer[n++] = static_cast<char>('0' + static_cast<int>(std::fmod(q, 10.0f)));
        if (!std::isfinite(Pow10(k + 1))) break;
    }
    while (n) out.Put(static_cast<char16_t>(integer[--n]));
    out.Put(u'.');
    for (int k = 0; k < precision; ++k) out.Put(u'0');
}

// Brings a positive finite value into [1, 10); returns the exponent.
int Normalise(float &value) {
    int exponent = 0;
    // Zero would never leave the second loop. Infinity would never leave the first, so PutFloat
    // handles it before calling.
    if (value == 0.0f) return 0;
    while (value >= 10.0f) {
        value /= 10.0f;
        ++exponent;
    }
    while (value < 1.0f) {
        value *= 10.0f;
        --exponent;
    }
    return exponent;
}

// Writes at least three exponent digits, such as "e+005"; an exponent of 0 comes out as "000".
void PutExponent(Out &out, char16_t letter, int exponent) {
    out.Put(letter);
    out.Put(exponent < 0 ? u'-' : u'+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    char digits[8];
    int n = 0;
    for (int v = magnitude; v; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    for (int i = n; i < 3; ++i) out.Put(u'0');
    while (n) out.Put(static_cast<char16_t>(digits[--n]));
}

// Removes trailing zero decimals, and the '.' when none remain.
void TrimDecimals(Out &out, char16_t *start) {
    char16_t *end = out.Here();
    char16_t *dot = nullptr;
    for (char16_t *p = start; p < end; ++p)
        if (*p == u'.') dot = p;
    // A bounded destination may have cut the number before its '.'; the zeros at the end are then
    // integer digits and must stay.
    if (!dot) return;
    while (end > dot + 1 && end[-1] == u'0') --end;
    if (end == dot + 1) --end;
    out.Truncate(end);
}

void PutFloat(Out &out, const Conversion &conv, double argument) {
    // Narrowing comes first, so 16777217 is already 16777216 before any digit is made.
    float value = static_cast<float>(argument);
    const int precision = conv.precision < 0 ? 6 : conv.precision;
    const char16_t letter = conv.letter;
    // Tested before the rest because NaN fails every comparison below and would reach the digit
    // code.
    if (std::isnan(value)) {
        out.PutAscii("nan");
        return;
    }
    if (value < 0.0f) {
        out.Put(u'-');
        value = -value;
    }
    if (std::isinf(value)) {
        out.PutAscii("inf");
        return;
    }
    if (letter == u'f') {
        PutFixed(out, value, precision);
    } else if (letter == u'e' || letter == u'E') {
        const int exponent = Normalise(value);
        PutFixed(out, value, precision);
        PutExponent(out, letter, exponent);
    } else { // g, G
        char16_t *start = out.Here();
        // Precision counts decimals here, not significant digits. Zero and 1 up to 10^precision
        // print plainly; smaller values take an exponent, so 0.5 becomes "5e-001".
        if (value == 0.0f || (value >= 1.0f && value <= Pow10(precision))) {
            PutFixed(out, value, precision);
            TrimDecimals(out, start);
        } else {
            const int exponent = Normalise(value);
            PutFixed(out, value, precision);
            // Has to run before the exponent is added, since it only strips zeros at the very end
            // of the text.
            TrimDecimals(out, start);
            PutExponent(out, letter == u'g' ? u'e' : u'E', exponent);
        }
    }
}

template <typename Char> int Format(char16_t *dest, const Char *format, std::va_list args, std::size_t capacity = 0) {
    Out out(dest, capacity);
    auto unit = [](Char c) { return static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c)); };
    for (const Char *f = format; *f; ++f) {
        if (unit(*f) != u'%') {
            out.Put(unit(*f));
            continue;
        }
        // When '%' ends the format, f now rests on the terminator; the default case returns before
        // the loop can step past it.
        ++f;
        Conversion conv;
        // f is not advanced: the width loop reads this 0 again as a digit that adds nothing, so
        // "%05d" gives pad '0' and width 5.
        if (unit(*f) == u'0') conv.pad = u'0';
        while (unit(*f) >= u'0' && unit(*f) <= u'9') conv.width = conv.width * 10 + (unit(*f++) - u'0');
        if (unit(*f) == u'.') {
            ++f;
            conv.precision = 0;
            while (unit(*f) >= u'0' && unit(*f) <= u'9') conv.precision = conv.precision * 10 + (unit(*f++) - u'0');
        }
        // Only 's' looks at this flag. "%ld" still takes a 32-bit argument, so callers must not
        // pass a 64-bit one.
        if (unit(*f) == u'l') {
            conv.longFlag = true;
            ++f;
        }
        conv.letter = unit(*f);
        switch (conv.letter) {
        case u'%':
            out.Put(u'%');
            break;
        case u'd':
        case u'i': {
            const std::int32_t v = va_arg(args, std::int32_t);
            // Negating as unsigned keeps the lowest value valid: -2147483648 gives 2147483648,
            // which a signed negation could not hold.
            const std::uint32_t magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
            PutInteger(out, conv, v < 0, magnitude);
            break;
        }
        case u'u':
            PutInteger(out, conv, false, va_arg(args, std::uint32_t));
            break;
        case u'f':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            PutFloat(out, conv, va_arg(args, double));
            break;
        case u's':
            if (!conv.longFlag) {
                const char *s = va_arg(args, const char *);
                for (int i = 0; s && s[i] && (conv.precision < 0 || i < conv.precision); ++i)
                    out.Put(static_cast<char16_t>(static_cast<unsigned char>(s[i])));
                break;
            }
            // No argument has been taken yet, so "%ls" reads its pointer once, as wide text.
            [[fallthrough]];
        case u'S': {
            const char16_t *s = va_arg(args, const char16_t *);
            for (int i = 0; s && s[i] && (conv.precision < 0 || i < conv.precision); ++i) out.Put(s[i]);
            break;
        }
        case u'c':
        case u'C':
            out.Put(static_cast<char16_t>(va_arg(args, std::uint32_t) & 0xFFFF));
            break;
        default:
            // Anything else (x, o, p, flags, '*', 'h', a cut-off format)
            // ends the text here.
            return out.Stop();
        }
    }
    return out.Finish();
}

} // namespace

int zkWideVSprintf(char16_t *dest, const char *format, std::va_list args) {
    std::va_list copy;
    // Format uses up the list it is given; the copy leaves the caller's own list unread.
    va_copy(copy, args);
    const int n = Format(dest, format, copy);
    va_end(copy);
    return n;
}

int zkWideVSprintfW(char16_t *dest, const char16_t *format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    const int n = Format(dest, format, copy);
    va_end(copy);
    return n;
}

int zkWideSprintf(char16_t *dest, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = Format(dest, format, args);
    va_end(args);
    return n;
}

int zkWideSnprintf(char16_t *dest, int capacity, const char *format, ...) {
    // A capacity of 0 has to stop here because Out takes 0 as unbounded, and a negative one would
    // turn into a huge size.
    if (!dest || capacity <= 0) return 0;
    std::va_list args;
    va_start(args, format);
    const int n = Format(dest, format, args, static_cast<std::size_t>(capacity));
    va_end(args);
    return n;
}

int zkWideSprintfW(char16_t *dest, const char16_t *format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = Format(dest, format, args);
    va_end(args);
    return n;
}
