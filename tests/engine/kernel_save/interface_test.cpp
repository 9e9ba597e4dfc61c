// The interface layer: whole runs of saving, loading and the check, driven
// frame by frame with the player's inputs, and what the callbacks are told.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kernel/save_internal.h"
#include "engine/kernel/zresource.h"
#include "save_fixture.h"
#include "tools/assetkit/stringtable_writer.h"

namespace {

using assetkit::Bytes;

// One message as the text callback received it. The kind picks the part of the screen: 0 is the
// main message, 1 the confirm prompt and 2 the back prompt, the order Shown() prints them in. The
// text is copied, so it outlives the call; the layout is kept as a bare address, for comparing
// with the descriptor's own layouts.
struct TextCall {
    int kind;
    std::u16string text;
    const ZTextFormat *layout;
};
// The tests expect phase 0 on the frame that opens the list, 1 on a later frame while it is open,
// and 2 when it closes.
struct SlotCall {
    int phase, slot;
};

// What the callbacks were told during one frame (text, slots) or the run (outcomes).
struct Recorder {
    std::vector<TextCall> texts;
    std::vector<SlotCall> slots;
    // Frame() leaves this alone, so it grows over several runs in one test unless the test clears
    // it.
    std::vector<int> outcomes;
};

// The user pointer must be the Recorder that SetUp stored beside the callback. The text must end
// in a zero, because it is copied into a string by its terminator.
int RecordText(int kind, const char16_t *text, const ZTextFormat *layout, int, int, void *user) {
    static_cast<Recorder *>(user)->texts.push_back({kind, text, layout});
    return 0;
}
// Keeps the phase and the highlighted index but not the slot records; a test that needs those asks
// zkGameSaveGetSlots().
int RecordSlots(int phase, ZGameSaveSlot *, int slot, void *user) {
    static_cast<Recorder *>(user)->slots.push_back({phase, slot});
    return 1;
}
void RecordOutcome(int code, void *user) { static_cast<Recorder *>(user)->outcomes.push_back(code); }

// Field order matters: the constants below fill it by position, and each sets exactly one button.
struct Input {
    int confirm = 0, back = 0, next = 0, previous = 0;
};
constexpr Input kNone{};
constexpr Input kConfirm{1, 0, 0, 0};
constexpr Input kBack{0, 1, 0, 0};
constexpr Input kNext{0, 0, 1, 0};
constexpr Input kPrevious{0, 0, 0, 1};

// Prepares a descriptor full of raw pointers into the fixture's own members. None of those members
// may be reallocated after SetUp, or the run would read freed memory; a test that wants other data
// refills payload_ at the same size.
class InterfaceTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        assetkit::StringTableWriter writer;
        // Each message's text is its own number behind an M, so the screen can be checked by
        // number: message 22 reads "M22".
        for (int i = 0; i < 36; ++i) writer.AddUtf8("M" + std::to_string(i), "M" + std::to_string(i));
        const Bytes image = writer.Build();
        // Held in 32-bit words so that the image is aligned for the cast to a string table. The
        // size is rounded up, so 10 bytes take (10 + 3) / 4 = 3 words and the spare bytes stay
        // zero.
        table_.assign((image.size() + 3) / 4, 0);
        std::memcpy(table_.data(), image.data(), image.size());
        // The map has five entries for each message, and just the first of each five is filled
        // here: message 22 sits at index 110. The other four stay 0.
        for (int i = 0; i < 36; ++i) map_[i * 5] = static_cast<std::uint16_t>(i);

        desc_ = {};
        desc_.saveName = "Quellwick2";
        desc_.payload = payload_.data();
        desc_.payloadSize = static_cast<std::uint32_t>(payload_.size());
        desc_.strings = reinterpret_cast<ZStringTable *>(table_.data());
        desc_.messageMap = map_;
        // Seven separate blocks give seven different addresses, which is how a test tells which
        // layout a message was drawn with.
        for (int i = 0; i < 7; ++i) desc_.layouts[i] = reinterpret_cast<const ZTextFormat *>(&layouts_[i]);
        desc_.slotCallback = RecordSlots;
        desc_.slotUser = &rec_;
        desc_.textCallback = RecordText;
        desc_.textUser = &rec_;
        desc_.outcomeCallback = RecordOutcome;
        desc_.outcomeUser = &rec_;
    }

    // One frame: the result; the frame's texts and slot calls are in rec_.
    int Frame(const Input &in = kNone) {
        // Emptied before the update, so what a test reads afterwards belongs to this frame alone.
        // Anything needed from an earlier frame has to be copied out first.
        rec_.texts.clear();
        rec_.slots.clear();
        // The result is 0 while the run goes on, 1 when it ended well and 2 when it was canceled
        // or failed.
        return zkGameSaveUpdate(in.confirm, in.back, 0, in.next, in.previous);
    }
    // The frame's messages as "main/confirm/back" numbers ("-" when none).
    std::string Shown() const {
        std::string m[3] = {"-", "-", "-"};
        // Drops the leading M, so "M22" becomes "22". If a kind is told twice in a frame the later
        // text wins. Kinds must be 0 to 2 and texts must not be empty.
        for (const TextCall &t : rec_.texts) m[t.kind] = std::string(t.text.begin() + 1, t.text.end());
        return m[0] + "/" + m[1] + "/" + m[2];
    }
    // Sets the write time outright, so which save is newest does not depend on how fast the test
    // wrote the files.
    void Touch(const std::string &name, int secondsAgo) {
        const auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(SaveFolder() + name, now - std::chrono::seconds(secondsAgo));
    }

    Bytes payload_ = Payload(796, 5);
    std::vector<std::uint32_t> table_;
    std::uint16_t map_[36 * 5] = {};
    float layouts_[7][8] = {};
    ZGameSaveDescriptor desc_ = {};
    Recorder rec_;
};

TEST_F(InterfaceTest, SavingWithoutSlotsAsksWritesAndConfirms) {
    EXPECT_EQ(zkGameSaveOpen(1, &desc_, 0), 1);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVEYN);
    EXPECT_EQ(Shown(), "8/22/24");  // no save yet
    EXPECT_EQ(rec_.texts[0].layout, desc_.layouts[0]);
    EXPECT_EQ(rec_.texts[2].layout, desc_.layouts[2]);
    EXPECT_TRUE(LogHas("\nSTATUS CHANGE: ZGAMESAVE_NOSTATE -> ZGAMESAVE_SAVEYN\n"));
    // The confirm only moves the state on. The file is written by the next frame, which also shows
    // the success message, and a further confirm closes that message and ends the run.
    EXPECT_EQ(Frame(kConfirm), 0);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVEINPROGRESS);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(Shown(), "11/23/-");
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVEOK);
    EXPECT_EQ(Frame(kConfirm), 1);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_NOSTATE);
    EXPECT_EQ(zkGameSaveGetOperation(), ZGAMESAVEOP_NONE);
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), assetkit::SaveFile(payload_));
    // busy, accepted (save), busy again is not repeated, success, accepted (ok)
    EXPECT_EQ(rec_.outcomes, (std::vector<int>{3, 4, 1, 4}));

    // A second save asks to overwrite and replaces the file.
    payload_.assign(796, 9);  // in place: the descriptor points at it
    // The first run has ended and cleared its operation, so a new one must be opened. It finds the
    // file now, which turns message 8 into message 9.
    zkGameSaveOpen(1, &desc_, 0);
    Frame();
    EXPECT_EQ(Shown(), "9/22/24");
    Frame(kConfirm);
    Frame();
    EXPECT_EQ(Frame(kConfirm), 1);
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), assetkit::SaveFile(payload_));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Quellwick2"});
}

// Leaving takes two frames: the back press enters the canceled state and still returns 0, and the
// following frame returns 2. The outcomes follow the same path: 3 while busy, 5 for the back
// press, 2 at the end.
TEST_F(InterfaceTest, BackingOutOfTheSaveQuestionEndsTheRun) {
    zkGameSaveOpen(1, &desc_, 0);
    Frame();
    EXPECT_EQ(Frame(kBack), 0);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVECANCELED);
    EXPECT_EQ(Frame(), 2);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_NOSTATE);
    EXPECT_EQ(rec_.outcomes, (std::vector<int>{3, 5, 2}));
    EXPECT_TRUE(FolderNames().empty());
}

TEST_F(InterfaceTest, LoadingWithoutSlotsStartsAtOnce) {
    const Bytes saved = Payload(796, 1);
    WriteSaveFixture("Quellwick2", assetkit::SaveFile(saved));
    zkGameSaveOpen(0, &desc_, 0);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_LOADINPROGRESS);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(Shown(), "16/23/-");
    EXPECT_EQ(Frame(kConfirm), 1);
    // The buffer started with different contents, so equality shows that the load filled the
    // caller's own memory.
    EXPECT_EQ(payload_, saved);
}

TEST_F(InterfaceTest, LoadFailuresEndTheRunAsFailures) {
    const struct {
        const char *what;
        bool write;
        Bytes file;
        int state;
        const char *shown;
    } cases[] = {
        {"nothing saved", false, {}, ZGAMESAVE_LOADNOTFOUND, "18/-/26"},
        {"truncated", true, Bytes(5, 0), ZGAMESAVE_LOADFAILED, "17/-/26"},
        {"damaged", true, [] {
             Bytes b = assetkit::SaveFile(Payload(796));
             // Byte 20 lies behind the 8-byte header, at body byte 12. The size stays right, so
             // the checksum is what catches it.
             b[20] ^= 1;
             return b;
         }(), ZGAMESAVE_LOADFAILEDCRC, "14/-/26"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away the previous case's file; removing a file that is not there is no error.
        std::filesystem::remove(SaveFolder() + "Quellwick2");
        if (c.write) WriteSaveFixture("Quellwick2", c.file);
        rec_.outcomes.clear();
        zkGameSaveOpen(0, &desc_, 0);
        int result = 0;
        // The cases need different numbers of frames, since a missing save is known from the
        // listing while a bad one must first be read. The bound of four stops a run that never
        // gets there.
        for (int i = 0; i < 4 && zkGameSaveGetState() != c.state; ++i) result = Frame();
        ASSERT_EQ(result, 0);
        // A frame without input leaves the failure on screen: it waits for the player, and these
        // are the texts checked below.
        Frame();
        EXPECT_EQ(zkGameSaveGetState(), c.state);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(rec_.outcomes.back(), 2);
        result = Frame(kBack);
        if (result == 0) result = Frame();  // the cancel state ends the run
        EXPECT_EQ(result, 2);
        EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_NOSTATE);
    }
}

TEST_F(InterfaceTest, SlotListOpensOnTheNewestSaveAndLoadingSkipsEmptySlots) {
    const Bytes a = Payload(796, 1), c = Payload(796, 3);
    WriteSaveFixture("Quellwick2A", assetkit::SaveFile(a));
    WriteSaveFixture("Quellwick2C", assetkit::SaveFile(c));
    // C is made nine minutes younger than A, so the list must open on index 2 although A comes
    // first.
    Touch("Quellwick2A", 600);
    Touch("Quellwick2C", 60);
    zkGameSaveOpen(0, &desc_, ZGAMESAVEFLAG_SLOTS);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_LOADYN);
    ASSERT_EQ(rec_.slots.size(), 1u);
    EXPECT_EQ(rec_.slots[0].phase, 0);
    EXPECT_EQ(rec_.slots[0].slot, 2);
    const ZGameSaveSlot *slots = zkGameSaveGetSlots();
    EXPECT_EQ(slots[0].status, ZGAMESAVESLOT_VALID);
    EXPECT_EQ(slots[1].status, ZGAMESAVESLOT_EMPTY);
    EXPECT_EQ(slots[2].status, ZGAMESAVESLOT_VALID);
    EXPECT_EQ(std::u16string(slots[2].file.name), u"Quellwick2C");

    Frame(kPrevious);  // over the empty slot 1
    EXPECT_EQ(rec_.slots[0].phase, 1);
    // The test reads the new index one frame after the press.
    Frame();
    EXPECT_EQ(rec_.slots[0].slot, 0);
    Frame(kPrevious);  // no wrap: stays
    // Ending on 2 also proves the previous press did not wrap: a wrap would have gone from 0 to 2,
    // and this press would then not have stayed there.
    Frame(kNext);
    Frame();
    EXPECT_EQ(rec_.slots[0].slot, 2);
    Frame(kConfirm);
    // The confirming frame calls back twice, the second time to close the list.
    ASSERT_EQ(rec_.slots.size(), 2u);
    EXPECT_EQ(rec_.slots[1].phase, 2);
    char name[128] = "";
    // The chosen file is the save name with the slot's letter added: index 2 gives C.
    zkGameSaveGetName(name);
    EXPECT_STREQ(name, "Quellwick2C");
    Frame();  // the load starts
    Frame();
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_LOADOK);
    EXPECT_EQ(Frame(kConfirm), 1);
    EXPECT_EQ(payload_, c);
}

// With three slots, previous from 0 must give 2 and next from 2 must give 0. The run is a save, so
// the empty slots can be stopped at.
TEST_F(InterfaceTest, SlotSelectionWrapsWhenAsked) {
    zkGameSaveOpen(1, &desc_, ZGAMESAVEFLAG_SLOTS | ZGAMESAVEFLAG_WRAP);
    Frame();
    EXPECT_EQ(rec_.slots.at(0).slot, 0);  // nothing saved: the first slot
    Frame(kPrevious);
    Frame();
    EXPECT_EQ(rec_.slots.at(0).slot, 2);
    Frame(kNext);
    Frame();
    EXPECT_EQ(rec_.slots.at(0).slot, 0);
}

TEST_F(InterfaceTest, SavingIntoSlotsWritesTheChosenSlotsFile) {
    const Bytes old = assetkit::SaveFile(Payload(796, 1));
    WriteSaveFixture("Quellwick2A", old);
    zkGameSaveOpen(1, &desc_, ZGAMESAVEFLAG_SLOTS);
    Frame();
    EXPECT_EQ(rec_.slots.at(0).slot, 0);
    Frame(kNext);  // saving may choose an empty slot
    Frame(kConfirm);
    EXPECT_EQ(rec_.outcomes.back(), 4);
    Frame();
    EXPECT_EQ(Shown(), "8/22/24");  // slot B holds no file
    Frame(kConfirm);
    Frame();
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVEOK);
    EXPECT_EQ(Frame(kConfirm), 1);
    EXPECT_EQ(ReadSaveFixture("Quellwick2B"), assetkit::SaveFile(payload_));
    EXPECT_EQ(ReadSaveFixture("Quellwick2A"), old);

    // Over slot A: the question names an existing save, which is replaced.
    payload_.assign(796, 8);  // in place: the descriptor points at it
    zkGameSaveOpen(1, &desc_, ZGAMESAVEFLAG_SLOTS);
    Frame();
    Frame(kConfirm);  // the highlighted slot: the newest save
    // Both files were written moments ago, so either may count as the newest; the test follows
    // whichever slot was highlighted. It must be read here, because the next frame clears the
    // recorder.
    const int chosen = rec_.slots.at(0).slot;
    Frame();
    EXPECT_EQ(Shown(), "9/22/24");
    Frame(kConfirm);
    Frame();
    EXPECT_EQ(Frame(kConfirm), 1);
    const std::string file = chosen == 0 ? "Quellwick2A" : "Quellwick2B";
    EXPECT_EQ(ReadSaveFixture(file), assetkit::SaveFile(payload_));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Quellwick2A", "Quellwick2B"}));
}

// The file begins with the save name, so the listing is not empty, yet the three slots stand for A
// to C. With nothing to choose, the run cancels itself and ends one frame later.
TEST_F(InterfaceTest, LoadingWithEverySlotEmptyEnds) {
    WriteSaveFixture("Quellwick2Z", assetkit::SaveFile(Payload(4)));  // listed, but no slot's file
    zkGameSaveOpen(0, &desc_, ZGAMESAVEFLAG_SLOTS);
    Frame();
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_LOADCANCELED);
    EXPECT_EQ(Frame(), 2);
    ASSERT_FALSE(rec_.slots.empty());
    EXPECT_EQ(rec_.slots[0].phase, 2);  // the list closes with the state change
}

TEST_F(InterfaceTest, NoQuestionsSavesAtOnceAndEndsFailuresAtOnce) {
    zkGameSaveOpen(1, &desc_, ZGAMESAVEFLAG_NOQUESTIONS);
    Frame();
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVEINPROGRESS);
    Frame();
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVEOK);
    EXPECT_EQ(Frame(kConfirm), 1);
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), assetkit::SaveFile(payload_));

    // A save that fails ends the run without asking.
    std::filesystem::create_directory(SaveFolder() + "~Quellwick2.tmp");
    // A folder now holds the scratch file's name, so the new file cannot be created. The failing
    // frame itself returns 2, with no message to dismiss first.
    zkGameSaveOpen(1, &desc_, ZGAMESAVEFLAG_NOQUESTIONS);
    Frame();
    EXPECT_EQ(Frame(), 2);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_NOSTATE);
}

TEST_F(InterfaceTest, CheckTellsWhetherSavingIsPossible) {
    zkGameSaveOpen(2, &desc_, 0);
    EXPECT_EQ(Frame(), 1);
    // Too big for the disk: media full is shown until the player backs out.
    desc_.payloadSize = 0x7FFFFFF8u;
    // The payload still holds 796 bytes; just the declared size has grown, which is enough for a
    // check that writes no data.
    zkGameSaveOpen(2, &desc_, 0);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(Shown(), "20/-/24");
    EXPECT_EQ(Frame(kBack), 0);
    EXPECT_EQ(Frame(), 2);
}

// Opening returns 1 here just as it does for a valid kind, so the state and the operation are what
// show that nothing began.
TEST_F(InterfaceTest, AnUnknownKindStartsNothing) {
    EXPECT_EQ(zkGameSaveOpen(3, &desc_, 0), 1);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_NOSTATE);
    EXPECT_EQ(zkGameSaveGetOperation(), ZGAMESAVEOP_NONE);
}

TEST_F(InterfaceTest, StatusLogNamesUnnamedStates) {
    zkGameSaveOpen(1, &desc_, 0);
    Frame();
    // Written straight into the shared request to reach a number without a name. The next frame
    // notices the change and logs it.
    gGameSaveRequest.state = 9;
    Frame();
    EXPECT_TRUE(LogHas("\nSTATUS CHANGE: ZGAMESAVE_SAVEYN -> <unknown#9>\n"));
    EXPECT_EQ(Shown(), "4/30/31");
    gGameSaveRequest.state = 36;
    Frame();
    EXPECT_TRUE(LogHas("\nSTATUS CHANGE: <unknown#9> -> <unknown#36>\n"));
    EXPECT_EQ(rec_.outcomes.back(), 0);  // beyond the named states: no operation
}

// The default callbacks draw through the display's text printer.
struct Printed {
    std::u16string text;
    int r, g, b, a;
    float x, y;
};
// Global because the printer is given no user pointer to carry a recorder.
std::vector<Printed> gPrinted;
void Printer(ZFont *, const char16_t *text, const ZTextFormat *layout, int r, int g, int b, int a) {
    // Reads the layout as plain floats, the first two being the position, and copies them so that
    // the layout need not outlive the call.
    const float *f = reinterpret_cast<const float *>(layout);
    gPrinted.push_back({text, r, g, b, a, f[0], f[1]});
}

TEST_F(InterfaceTest, DefaultCallbacksPrintMessagesAndSlots) {
    // Slot B counts as valid although its body has 4 bytes, not the 796 of the payload: the list
    // does not compare sizes.
    WriteSaveFixture("Quellwick2B", assetkit::SaveFile(Payload(4)));
    // Null callbacks select the built-in ones, which draw through the printer set below.
    desc_.textCallback = nullptr;
    desc_.slotCallback = nullptr;
    zkSetGameSaveTextPrinter(Printer);
    gPrinted.clear();
    zkGameSaveOpen(1, &desc_, ZGAMESAVEFLAG_SLOTS);
    Frame();
    ASSERT_EQ(gPrinted.size(), 3u);
    EXPECT_EQ(gPrinted[0].text, u"Game A, empty");
    EXPECT_EQ(gPrinted[1].text, u"Game B, valid");
    EXPECT_EQ(gPrinted[2].text, u"Game C, empty");
    // The highlighted slot in green, the others grey; one line 50 below the other.
    EXPECT_EQ((std::vector<int>{gPrinted[1].r, gPrinted[1].g, gPrinted[1].b, gPrinted[1].a}),
              (std::vector<int>{0, 127, 0, 127}));
    EXPECT_EQ((std::vector<int>{gPrinted[0].r, gPrinted[0].g, gPrinted[0].b, gPrinted[0].a}),
              (std::vector<int>{127, 127, 127, 127}));
    EXPECT_EQ(gPrinted[0].x, -200.0f);
    EXPECT_EQ(gPrinted[2].y, -50.0f);

    Frame(kConfirm);
    // Drops what the closing list printed, leaving the three texts of the question: main, confirm
    // and back. Slot B has a file, so the main one is message 9.
    gPrinted.clear();
    Frame();
    ASSERT_EQ(gPrinted.size(), 3u);
    EXPECT_EQ(gPrinted[0].text, u"M9");
    EXPECT_EQ(gPrinted[0].a, 127);
    // The printer is set for the whole program, so it is taken out before another test can draw
    // through it.
    zkSetGameSaveTextPrinter(nullptr);
    Frame(kBack);
}

} // namespace
