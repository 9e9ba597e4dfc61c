// Command-line front end of the asset kit, for making files by hand.
//
//   assetkit_cli pack OUT.pc [--id N] [--align N] [--flags N] [--no-names]
//                PATH [--name NAME] [--tag TAG]... PATH ...
//       Packs files. A file is stored under NAME (default: PATH as given);
//       each --tag adds a four-character type tag to the file before it.
//   assetkit_cli stab OUT INPUT.txt
//       Writes a string table from lines "identifier<TAB>text[<TAB>sample]"
//       (UTF-8; "\n", "\t" and "\\" escapes in the text; '#' starts a comment
//       line).
//   assetkit_cli crc TEXT...
//       Prints the name hash of each text.
//   assetkit_cli config OUT [--width N] [--height N] [--depth N] [--zdepth N]
//                [--language N]
//       Writes a configuration file with the launcher's defaults and the
//       values given.
#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/config_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/stringtable_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace assetkit;

namespace {

// Returns 2 so that a command can end with "return Usage()"; failures while working return 1
// instead.
int Usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  assetkit_cli pack OUT.pc [--id N] [--align N] [--flags N] [--no-names]\n"
                 "               PATH [--name NAME] [--tag TAG]... PATH ...\n"
                 "  assetkit_cli stab OUT INPUT.txt\n"
                 "  assetkit_cli crc TEXT...\n"
                 "  assetkit_cli config OUT [--width N] [--height N] [--depth N] [--zdepth N]\n"
                 "               [--language N]\n");
    return 2;
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, and "010" gives 8. Empty
// text or trailing characters are refused, and out is then left alone. A minus sign is accepted
// and wraps, so "-1" gives 0xFFFFFFFF.
bool ParseNumber(const char *text, std::uint32_t &out) {
    char *end = nullptr;
    unsigned long v = std::strtoul(text, &end, 0);
    if (!end || *end || end == text) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// One file to pack: path is where it is read from, name is what it is stored under.
struct Item {
    std::string path;
    std::string name;
    std::vector<std::uint32_t> tags;
};

// Works in two stages: the whole command line is parsed into items first, then the files are read
// and added in the order given. OUT is written only after every file was added, so an unreadable
// input or a clashing name leaves an existing OUT as it was.
int Pack(int argc, char **argv) {
    if (argc < 1) return Usage();
    const std::string out = argv[0];
    // The default id is the hash of OUT as typed with the top bit cleared, so the same file
    // reached by another path spelling gets another id.
    std::uint32_t id = StringCRC(out) & 0x7FFFFFFFu, align = 64, flags = 0;
    bool names = true;
    std::vector<Item> items;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as a number. It moves i itself, so the loop does not see the
        // value again as a path; it returns false if the argument is missing or not a number.
        auto value = [&](std::uint32_t &dst) {
            return i + 1 < argc && ParseNumber(argv[++i], dst);
        };
        if (a == "--id") { if (!value(id)) return Usage(); }
        else if (a == "--align") { if (!value(align)) return Usage(); }
        else if (a == "--flags") { if (!value(flags)) return Usage(); }
        else if (a == "--no-names") names = false;
        else if (a == "--name") {
            // The name belongs to the last path before it, so it is an error before the first
            // path. A repeated --name replaces the earlier one.
            if (items.empty() || i + 1 >= argc) return Usage();
            items.back().name = argv[++i];
        } else if (a == "--tag") {
            // Tag() would drop anything after the fourth character, so longer text is refused
            // here. Shorter text is fine, as Tag() pads it with blanks.
            if (items.empty() || i + 1 >= argc || std::strlen(argv[i + 1]) > 4) return Usage();
            items.back().tags.push_back(Tag(argv[++i]));
        } else {
            items.push_back(Item{a, a, {}});
        }
    }
    PackageWriter writer(id, align);
    writer.SetFlags(flags);
    writer.SetFilenameTable(names);
    for (Item &item : items) {
        Bytes data;
        if (!ReadWholeFile(item.path, data)) {
            std::fprintf(stderr, "assetkit_cli: cannot read '%s'\n", item.path.c_str());
            return 1;
        }
        if (!writer.AddFile(item.name, std::move(data), item.tags)) {
            std::fprintf(stderr, "assetkit_cli: '%s' has the name hash of another file\n", item.name.c_str());
            return 1;
        }
    }
    if (!writer.Write(out)) {
        std::fprintf(stderr, "assetkit_cli: cannot write '%s'\n", out.c_str());
        return 1;
    }
    std::printf("%s: %zu files, id 0x%08x\n", out.c_str(), writer.FileCount(), writer.Id());
    return 0;
}

// Goes through the text once from left to right, so an escaped backslash cannot start another
// escape: two backslashes and an n give one backslash and an n. A backslash before any other
// character is dropped and the character kept; one at the very end stays.
std::string Unescape(const std::string &s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Reads the table line by line and writes OUT only after the last line, so a malformed line leaves
// OUT untouched.
int Stab(int argc, char **argv) {
    if (argc != 2) return Usage();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "assetkit_cli: cannot read '%s'\n", argv[1]);
        return 1;
    }
    StringTableWriter table;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in the message matches the one a
        // text editor shows.
        ++number;
        // The file is opened in binary mode, so lines ending in CR LF still carry the CR, which
        // would otherwise end up in the text or the sample.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            std::fprintf(stderr, "assetkit_cli: %s(%d): no tab after the identifier\n", argv[1], number);
            return 1;
        }
        const std::string id = line.substr(0, tab);
        std::string rest = line.substr(tab + 1), sample;
        const auto tab2 = rest.find('\t');
        if (tab2 != std::string::npos) {
            // The sample must be copied before rest is cut at the same tab. Further tabs stay in
            // the sample.
            sample = rest.substr(tab2 + 1);
            rest.resize(tab2);
        }
        // Unescaping comes after the split, so a "\t" escape in the text becomes a tab without
        // being taken for a separator. The identifier and the sample are passed on without
        // unescaping.
        table.AddUtf8(id, Unescape(rest), sample);
    }
    if (!WriteWholeFile(argv[0], table.Build())) {
        std::fprintf(stderr, "assetkit_cli: cannot write '%s'\n", argv[0]);
        return 1;
    }
    std::printf("%s: %zu strings\n", argv[0], table.Count());
    return 0;
}

// Case counts in these hashes, since StringCRC does not fold it. With no texts it prints nothing
// and still succeeds.
int Crc(int argc, char **argv) {
    for (int i = 0; i < argc; ++i) std::printf("0x%08x %s\n", StringCRC(argv[i]), argv[i]);
    return 0;
}

} // namespace

// Options come in pairs of name and number; those not given keep the defaults of ConfigValues, and
// a repeated one takes its last value. OUT is opened only after all pairs were accepted.
int Config(int argc, char **argv) {
    if (argc < 1) return Usage();
    ConfigValues v;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::uint32_t n = 0;
        // The number is checked before the option's name, so an option at the end without a value
        // leads to the usage text.
        if (i + 1 >= argc || !ParseNumber(argv[i + 1], n)) return Usage();
        ++i;
        // Turns the wrapped form of a negative number back, so "-1" arrives as -1.
        const std::int32_t value = static_cast<std::int32_t>(n);
        if (a == "--width") v.width = value;
        else if (a == "--height") v.height = value;
        else if (a == "--depth") v.colourDepth = value;
        else if (a == "--zdepth") v.zDepth = value;
        else if (a == "--language") v.languageIndex = value;
        else return Usage();
    }
    const Bytes file = ConfigFile(v);
    std::ofstream out(argv[0], std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    // If the file could not be opened, the stream is already in a failed state and the write does
    // nothing, so this test catches that case as well.
    if (!out) {
        std::fprintf(stderr, "assetkit_cli: cannot write %s\n", argv[0]);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    // Each command gets the arguments after its own name, so its argv[0] is its first real
    // argument, not the program. Its result becomes the exit status.
    if (command == "pack") return Pack(argc - 2, argv + 2);
    if (command == "stab") return Stab(argc - 2, argv + 2);
    if (command == "crc") return Crc(argc - 2, argv + 2);
    if (command == "config") return Config(argc - 2, argv + 2);
    return Usage();
}
