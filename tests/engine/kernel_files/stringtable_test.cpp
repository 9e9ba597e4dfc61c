// String tables: per-language tables, lookups by identifier CRC and name,
// sample names, reloading in place; the UTF-16 helpers and formatter.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <cstring>
#include <map>

#include "files_fixture.h"

using assetkit::PackageWriter;
using assetkit::StringTableWriter;
using assetkit::Tag;

namespace {

// Builds small packages in code, writes them through the fixture and loads the string tables back,
// so the lookups run on tables that have gone through the real loader. The order is fixed: write
// the package, open it, set the language where one matters, load, look up, and close the package
// last. Text turns a found entry into a comparable string, with "<null>" for a missing text, so a
// failed lookup shows up as a plain mismatch. The WideText tests need no package; they call the
// UTF-16 helpers and the formatter directly on local buffers.
std::u16string Text(ZStringTable *t, const ZStringEntry *e) {
    const char16_t *s = zkGetStringText(t, e);
    return s ? std::u16string(s) : std::u16string(u"<null>");
}

// The three tables differ on purpose: only table 0 has STR_MORE, and table 2 gives STR_START no
// sample. Counts and entry positions in the tests rest on the order of the Add calls, so a new
// string belongs at the end.
PackageWriter LanguagePackage() {
    std::map<int, StringTableWriter> tables;
    tables[0].AddUtf8("STR_START", "Start game", "vo_start");
    tables[0].AddUtf8("STR_QUIT", "Quit");
    tables[0].AddUtf8("STR_MORE", "More");
    tables[1].AddUtf8("STR_START", "Commencer", "vo_start_f");
    tables[1].AddUtf8("STR_QUIT", "Quitter");
    tables[2].AddUtf8("STR_START", "Spiel starten");
    tables[2].AddUtf8("STR_QUIT", "Beenden \u00fc");
    PackageWriter w(0x21);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and does not compile in a
    // function that returns a value.
    EXPECT_TRUE(assetkit::AddStringTables(w, "general\\stringtable_", tables));
    // Only vo_start is packed as a sample; vo_start_f is merely a name held by table 1.
    w.AddFile("vo_start", ResourceImage(16, 0), {Tag("SAMP")});
    return w;
}

} // namespace

class StringTableTest : public FilesTest {};

TEST_F(StringTableTest, EachLanguageLoadsItsOwnTable) {
    WritePackage("lang", LanguagePackage());
    ZPackage *p = zkOpenPackage("lang");
    ASSERT_NE(p, nullptr);
    struct Case {
        int language;
        const char16_t *start;
        const char16_t *quit;
    };
    const Case cases[] = {{0, u"Start game", u"Quit"}, {1, u"Commencer", u"Quitter"}, {2, u"Spiel starten", u"Beenden \u00fc"}};
    for (const Case &c : cases) {
        // The language must be set before the load: the name asked for is the same in each round,
        // and the current language alone decides which table comes back.
        zkSetLanguage(c.language);
        auto *t = reinterpret_cast<ZStringTable *>(zLoadResource(p, "general\\stringtable_", ZRESOURCETYPE_STAB, 0));
        ASSERT_NE(t, nullptr) << c.language << LogText();
        // The stored CRC is that of the base name with the language mixed in. The expected value
        // is computed while the same language is still set, otherwise the two would differ.
        EXPECT_EQ(t->header.nameCRC, zkAddLanguageToCRC(zkStringCRC("general\\stringtable_")));
        EXPECT_EQ(Text(t, zkFindStringEntryByName(t, "STR_START", 0)), c.start);
        EXPECT_EQ(Text(t, zkFindStringEntry(t, zkStringCRC("STR_QUIT"), 0)), c.quit);
        EXPECT_EQ(zkFindStringEntryByName(t, "STR_NONE", 0), nullptr);
        // The loader hands out the address of the header, so that is also what gets freed.
        zFreeResource(&t->header);
    }
    zkSetLanguage(3); // no Spanish table in the package
    EXPECT_EQ(zLoadResource(p, "general\\stringtable_", ZRESOURCETYPE_STAB, 0), nullptr);
    EXPECT_TRUE(LogHas("zLoadResource: Could not load 'general\\stringtable_' from 'lang'\n"));
    zkClosePackage(p, 0);
}

// Sets no language itself, so it needs language 0 to be current at the start: the count of 3 and
// the text "More" fit only that table.
TEST_F(StringTableTest, OffsetsSamplesAndNames) {
    WritePackage("lang", LanguagePackage());
    ZPackage *p = zkLoadPackage(nullptr, "lang", nullptr);
    ASSERT_NE(p, nullptr);
    auto *t = reinterpret_cast<ZStringTable *>(zLoadResource(p, "general\\stringtable_", ZRESOURCETYPE_STAB, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 3);
    // The last argument is a step from the entry found, in table order. STR_START is entry 0, so 2
    // gives entry 2, "More", and 3 falls off the end; STR_MORE is entry 2, so -1 gives entry 1,
    // "Quit".
    EXPECT_EQ(Text(t, zkFindStringEntryByName(t, "STR_START", 2)), u"More");
    EXPECT_EQ(zkFindStringEntryByName(t, "STR_START", 3), nullptr) << "past the last entry";
    EXPECT_EQ(Text(t, zkFindStringEntryByName(t, "STR_MORE", -1)), u"Quit");

    char name[16];
    // Yields the name of the entry's sample, not its identifier. The limit leaves out the
    // terminator: 4 gives "vo_s" plus a zero, so a buffer of 16 allows at most 15.
    zkGetStringName(t, 0, name, 4);
    EXPECT_STREQ(name, "vo_s");
    zkGetStringName(t, 1, name, 15);
    EXPECT_STREQ(name, "") << "an entry without a sample";

    // The lookup finds only samples already in memory and does not load one itself; a miss returns
    // null and leaves a log line.
    EXPECT_EQ(zkGetStringSample(t, 0), nullptr) << "the sample is not loaded yet";
    EXPECT_TRUE(LogHas("zLoadResource: Could not find 'vo_start' in memory\n"));
    zkRegisterResourceHandlers(ZRESOURCETYPE_SAMP, TestLoadHandler, TestFreeHandler);
    ZResource *sample = zLoadResource(p, "vo_start", ZRESOURCETYPE_SAMP, 0);
    ASSERT_NE(sample, nullptr);
    // Once the sample is loaded, the same call returns the very pointer the loader gave out.
    EXPECT_EQ(zkGetStringSample(t, 0), sample);
    EXPECT_EQ(zkGetStringSample(t, 1), nullptr);

    // Freed and loaded again from the same resident image: the hash is
    // rebuilt and the offsets still point at the texts.
    zFreeResource(&t->header);
    auto *again = reinterpret_cast<ZStringTable *>(zLoadResource(p, "general\\stringtable_", ZRESOURCETYPE_STAB, 0));
    ASSERT_EQ(again, t);
    EXPECT_EQ(Text(again, zkFindStringEntryByName(again, "STR_QUIT", 0)), u"Quit");
    // A second load while it is loaded hands back the same, still linked once.
    EXPECT_EQ(zLoadResource(p, "general\\stringtable_", ZRESOURCETYPE_STAB, 0), &again->header);
    // The count takes a bit mask of resource types, hence the shift. One table is counted although
    // it was handed out twice.
    EXPECT_EQ(zkCountResources(1u << ZRESOURCETYPE_STAB), 1);
    zkClosePackage(p, 0);
}

// CRCs are given directly instead of through names, which makes collisions easy to arrange. 7 is
// added twice with different texts, and the lookup must return the first, "seven".
TEST_F(StringTableTest, HashProbesPastTakenSlotsAndFirstEntryWins) {
    StringTableWriter w;
    w.AddByCRC(7, u"seven");
    w.AddByCRC(13, u"thirteen"); // 13 % 6 = 1, taken by 7: slot 2
    w.AddByCRC(1, u"one");       // slot 1, 2 taken: slot 3
    w.AddByCRC(7, u"duplicate");
    PackageWriter pkg(0x22);
    // The files are added with an extension and asked for without it.
    pkg.AddFile("t.uk", w.Build(), {Tag("STAB")});
    StringTableWriter none;
    pkg.AddFile("empty.uk", none.Build(), {Tag("STAB")});
    WritePackage("hash", pkg);
    ZPackage *p = zkOpenPackage("hash");
    auto *t = reinterpret_cast<ZStringTable *>(zLoadResource(p, "t", ZRESOURCETYPE_STAB, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Text(t, zkFindStringEntry(t, 7, 0)), u"seven");
    EXPECT_EQ(Text(t, zkFindStringEntry(t, 13, 0)), u"thirteen");
    EXPECT_EQ(Text(t, zkFindStringEntry(t, 1, 0)), u"one");
    EXPECT_EQ(zkFindStringEntry(t, 19, 0), nullptr) << "19 % 8 probes to an empty slot";
    auto *e = reinterpret_cast<ZStringTable *>(zLoadResource(p, "empty", ZRESOURCETYPE_STAB, 0));
    ASSERT_NE(e, nullptr);
    // Zero is the awkward key: in a table without entries it must not match an empty slot.
    EXPECT_EQ(zkFindStringEntry(e, 0, 0), nullptr);
    zkClosePackage(p, 0);
}

TEST(WideText, ConversionsAndComparisons) {
    char16_t wide[32];
    char narrow[32];
    // A byte widens to the code unit of the same value, so 0xE9 becomes U+00E9.
    EXPECT_EQ(std::u16string(zkNarrowToWide(wide, "Caf\xe9")), u"Caf\u00e9");
    // Narrowing keeps the low byte only: 0x0142 becomes 0x42, which is 'B'.
    const char16_t mixed[] = {u'A', 0x0142, u'z', 0};
    EXPECT_STREQ(zkWideToNarrow(narrow, mixed), "ABz");
    EXPECT_EQ(zkWideLength(u"hello"), 5);
    EXPECT_EQ(zkWideLength(u""), 0);
    EXPECT_EQ(std::u16string(zkWideCopy(wide, u"copy")), u"copy");

    struct Case {
        const char16_t *a, *b;
        int limit, result;
    };
    // A limit of 3 stops before the differing X and Y; zero or a negative limit compares whole
    // strings. A limit past the end stops at the terminator, a shorter string sorts first, and
    // units compare as unsigned, so 0xFFFF is above 'a'.
    const Case cases[] = {
        {u"abcX", u"abcY", 3, 0},   {u"abcX", u"abcY", 0, -1}, {u"abcY", u"abcX", -5, 1},
        {u"abc", u"abc", 10, 0},    {u"ab", u"abc", 0, -1},    {u"\xFFFF", u"a", 0, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(zkWideCompare(c.a, c.b, c.limit), c.result);

    const char16_t *path = u"a\\b\\c";
    EXPECT_EQ(zkWideFindChar(path, u'\\'), path + 1);
    EXPECT_EQ(zkWideFindLastChar(path, u'\\'), path + 3);
    EXPECT_EQ(zkWideFindChar(path, u'x'), nullptr);
    // Unlike strchr, which would return the address of the terminator.
    EXPECT_EQ(zkWideFindChar(path, 0), nullptr) << "the terminator is not found";
}

namespace {

std::u16string Format(int *count, const char *format, ...) {
    char16_t buffer[256];
    // Filled with a non-zero unit, so the terminator has to come from the formatter and not from a
    // buffer that happened to hold zeros.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    va_list args;
    va_start(args, format);
    *count = zkWideVSprintf(buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

TEST(WideText, FormatterTableOfCases) {
    struct Case {
        std::u16string got;
        const char16_t *want;
    };
    int n = 0;
    // Several results differ from the standard printf. The sign goes before the padding ("-
    // 42"), "%.0f" keeps its point, "%.2f" cuts 0.999 to 0.99 instead of rounding, exponents have
    // three digits, "%g" turns to an exponent below 1, and "%8s" ignores the width. The calls all
    // overwrite n, so counts are checked further down.
    const Case cases[] = {
        {Format(&n, "%5d", -42), u"-   42"},
        {Format(&n, "%05d", 42), u"00042"},
        {Format(&n, "%.3d", 7), u"007"},
        {Format(&n, "%.0d", 0), u""},
        {Format(&n, "%d|%i|%ld", 0, -2147483647 - 1, 123), u"0|-2147483648|123"},
        {Format(&n, "%u %lu", 4294967295u, 5u), u"4294967295 5"},
        {Format(&n, "%f", 1.5), u"1.500000"},
        {Format(&n, "%.0f", 2.0), u"2."},
        {Format(&n, "%.2f", 0.999), u"0.99"},
        {Format(&n, "%.1f", -3.25), u"-3.2"},
        {Format(&n, "%e", 0.0), u"0.000000e+000"},
        {Format(&n, "%e", 1.5), u"1.500000e+000"},
        {Format(&n, "%E", 0.25), u"2.500000E-001"},
        {Format(&n, "%g", 12.5), u"12.5"},
        {Format(&n, "%g", 100.0), u"100"},
        {Format(&n, "%g", 1234567.0), u"1.234567e+006"},
        {Format(&n, "%g", 0.5), u"5e-001"},
        {Format(&n, "%G", 0.5), u"5E-001"},
        {Format(&n, "%g", 0.0), u"0"},
        {Format(&n, "%.3s|%s", "abcdef", "xyz"), u"abc|xyz"},
        {Format(&n, "%S|%.2ls", u"wide", u"wide"), u"wide|wi"},
        {Format(&n, "%c%C%lc", 'A', 0x263A, 'z'), u"A\u263Az"},
        {Format(&n, "100%%"), u"100%"},
        {Format(&n, "%8s", "ab"), u"ab"},
        {Format(&n, "%f", static_cast<double>(INFINITY)), u"inf"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want);

    EXPECT_EQ(Format(&n, "%d apples", 12), u"12 apples");
    // Two digits, a space and six letters: the terminator is not counted.
    EXPECT_EQ(n, 9);
    // The text before the unsupported conversion stays in the buffer, but the count drops to 0, so
    // callers can tell it from a finished text.
    EXPECT_EQ(Format(&n, "value %x here", 255), u"value ");
    EXPECT_EQ(n, 0) << "an unsupported conversion stops the text";
    for (const char *format : {"%-5d", "%+d", "%*d", "%hd", "%p", "%o", "%"}) {
        Format(&n, format, 1);
        EXPECT_EQ(n, 0) << format;
    }

    char16_t out[64];
    // "%s" takes a narrow string even when the format itself is wide; "%S" takes the wide one.
    EXPECT_EQ(zkWideSprintfW(out, u"%s=%d", "key", 5), 5);
    EXPECT_EQ(std::u16string(out), u"key=5");
    EXPECT_EQ(zkWideSprintf(out, "%S!", u"\u00e9t\u00e9"), 4);
    EXPECT_EQ(std::u16string(out), u"\u00e9t\u00e9!");
}

// The bounded form cuts what does not fit and never writes past its room.
TEST(WideText, BoundedFormatterCutsAtItsCapacity) {
    struct Case {
        // In code units with the terminator included: 16 leaves room for 15, which is "Sensitivity
        // : " (14) and the digit 5.
        int capacity;
        const char *format;
        std::u16string expected;
    };
    const std::u16string longText(200, u'x');
    const Case cases[] = {
        {16, "%S : %d%%", u"Sensitivity : 5"},  // cut inside the number's tail
        {64, "%S : %d%%", u"Sensitivity : 50%"},
        {5, "%d", u"1234"},
        {1, "%S", u""},
        {8, "%g", u"3.33333"},  // 3.33333e-001 cut before its exponent
    };
    for (const Case &c : cases) {
        // Larger than the biggest capacity, 64, so the guard unit at out[capacity] is still inside
        // the array.
        char16_t out[80];
        std::fill(std::begin(out), std::end(out), u'#');
        int n;
        // A variadic call must pass the types its format names, so the format picks the arguments.
        if (std::string(c.format) == "%d")
            n = zkWideSnprintf(out, c.capacity, c.format, 1234567);
        else if (std::string(c.format) == "%g")
            n = zkWideSnprintf(out, c.capacity, c.format, 1.0 / 3.0);
        else
            n = zkWideSnprintf(out, c.capacity, c.format, u"Sensitivity", 50);
        EXPECT_EQ(std::u16string(out), c.expected) << c.format << " " << c.capacity;
        // The count is what was kept after the cut, not the length the full text would have had,
        // as snprintf would report.
        EXPECT_EQ(n, int(c.expected.size())) << c.format;
        EXPECT_EQ(out[c.capacity], u'#') << "nothing written past the room";
    }
    char16_t small[10];
    EXPECT_EQ(zkWideSnprintf(small, 10, "%S", longText.c_str()), 9);
    EXPECT_EQ(std::u16string(small), std::u16string(9, u'x'));
    small[0] = u'#';
    // With no room at all not even a terminator is written.
    EXPECT_EQ(zkWideSnprintf(small, 0, "%S", u"a"), 0);
    EXPECT_EQ(small[0], u'#');
}
