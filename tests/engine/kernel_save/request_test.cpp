// The request layer: the file format, listing, saving, loading, refusals and
// the answers.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "engine/kernel/save_internal.h"
#include "platform/os/fs.h"
#include "save_fixture.h"

namespace {

using assetkit::Bytes;

// Saves `payload` as `name` through the request layer, replacing listed file
// `slot`; the state afterwards.
int Save(const std::string &name, Bytes &payload, int slot) {
    const std::u16string wide = Wide(name);
    // A request needs two steps with an answer between them: the first step lists the files and
    // stops at the question, the yes stores the name and slot, and the second step does the
    // writing.
    zkGameSaveStartRequest(ZGAMESAVEOP_SAVE, payload.data(), wide.c_str(), static_cast<unsigned>(payload.size()), 0);
    ZGameSaveFileInfo list[16];
    int count = 0;
    // No state has the number -1, so a listing that ends anywhere but at the question cannot be
    // mistaken for the result of a save.
    if (zkGameSaveStep(list, 16, &count, 0) != ZGAMESAVE_SAVEYN) return -1;
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, wide.c_str(), slot);
    return zkGameSaveStep(list, 16, &count, 0);
}

// Loads `name` into `buffer`; the state afterwards.
int Load(const std::string &name, Bytes &buffer) {
    const std::u16string wide = Wide(name);
    zkGameSaveStartRequest(ZGAMESAVEOP_LOAD, buffer.data(), wide.c_str(), static_cast<unsigned>(buffer.size()), 0);
    ZGameSaveFileInfo list[16];
    int count = 0;
    const int listed = zkGameSaveStep(list, 16, &count, 0);
    // A load can already end at the listing, for example when no file matches. That state is
    // handed back as the result, and no answer is given.
    if (listed != ZGAMESAVE_LOADYN) return listed;
    // The slot is -1 because a load goes by the name alone.
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, wide.c_str(), -1);
    return zkGameSaveStep(list, 16, &count, 0);
}

TEST_F(SaveTest, SaveWritesTheWordTheBodyCRCAndTheBody) {
    Bytes payload = Payload(796);
    EXPECT_EQ(Save("Quellwick2", payload, -1), ZGAMESAVE_SAVEOK);
    const Bytes file = ReadSaveFixture("Quellwick2");
    // The body of 796 bytes follows a header of two 32-bit words, the constant 4 and the checksum:
    // 796 + 8 = 804.
    ASSERT_EQ(file.size(), 804u);
    EXPECT_EQ(assetkit::ReadU32(file.data()), 4u);
    // The checksum starts from 0 and covers the body alone, so the leading word has no part in it.
    EXPECT_EQ(assetkit::ReadU32(file.data() + 4), assetkit::UpdateCRC(payload.data(), payload.size(), 0));
    EXPECT_EQ(file, assetkit::SaveFile(payload));
    EXPECT_EQ(zkGameSaveGetProgress(), 100);
    EXPECT_TRUE(LogHas("zGameSaveSave: Creating current file: " + SaveFolder() + "Quellwick2\n"));
    EXPECT_TRUE(LogHas("zGameSaveSave: Writing header 8 bytes to file\n"));
    EXPECT_TRUE(LogHas("zGameSaveSave: Writing file 796 bytes to file\n"));
    // Nothing but the save is left behind.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Quellwick2"});
}

// A save folder of the game's choosing holds the saves instead of the
// program folder; an empty one gives the program folder back.
TEST_F(SaveTest, TheSaveFolderTheGameNamesHoldsTheSaves) {
    // The folder name ends in a slash because file names are appended to it directly.
    const std::string elsewhere = SaveFolder() + "user/";
    std::filesystem::create_directory(elsewhere);
    zkGameSaveSetFolder(elsewhere.c_str());
    EXPECT_EQ(std::string(zkGameSaveGetFolder()), elsewhere);
    Bytes payload = Payload(796, 5);
    ASSERT_EQ(Save("Quellwick2", payload, -1), ZGAMESAVE_SAVEOK);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"user"}) << "nothing in the program folder";
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "Quellwick2"));
    Bytes buffer(796, 0);
    EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADOK);
    EXPECT_EQ(buffer, payload);
    // With the program folder back in use, the same load finds nothing, although the save still
    // lies in the user folder.
    zkGameSaveSetFolder("");
    EXPECT_EQ(std::string(zkGameSaveGetFolder()), SaveFolder());
    EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADNOTFOUND);
    // A folder name of 5000 characters does not take hold, and the program folder stays in use.
    const std::string tooLong(5000, 'x');
    zkGameSaveSetFolder(tooLong.c_str());
    EXPECT_EQ(std::string(zkGameSaveGetFolder()), SaveFolder());
}

TEST_F(SaveTest, SavedFileLoadsBack) {
    Bytes payload = Payload(796, 3);
    ASSERT_EQ(Save("Quellwick2", payload, -1), ZGAMESAVE_SAVEOK);
    // Zeroed first, so a load that reported success without filling the buffer would fail the
    // comparison.
    Bytes buffer(796, 0);
    EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADOK);
    EXPECT_EQ(buffer, payload);
    EXPECT_EQ(zkGameSaveGetProgress(), 100);
}

TEST_F(SaveTest, ListingGivesNamesSizesAndTimesOfMatchingFiles) {
    WriteSaveFixture("Quellwick2A", assetkit::SaveFile(Payload(10)));
    WriteSaveFixture("Other", assetkit::SaveFile(Payload(3)));
    Bytes payload(10);
    EXPECT_EQ(StartAndList(ZGAMESAVEOP_LOAD, "Quellwick2", payload), ZGAMESAVE_LOADYN);
    // The file named Other does not begin with the save name, so one match is left.
    ASSERT_EQ(count_, 1);
    EXPECT_EQ(std::u16string(list_[0].name), u"Quellwick2A");
    // The size is that of the whole file: 10 body bytes and the 8 of the header.
    EXPECT_EQ(list_[0].size, 18u);
    // The dates are those of the test run, so only wide bounds can be checked.
    EXPECT_GE(list_[0].written.year, 2000);
    EXPECT_GE(list_[0].written.month, 1);
    EXPECT_LE(list_[0].written.month, 12);
    EXPECT_GE(list_[0].created.year, 2000);

    // The listing gives at most the capacity, yet a save is still found by
    // the load when it lies beyond it.
    for (char c = 'B'; c <= 'F'; ++c) WriteSaveFixture(std::string("Quellwick2") + c, assetkit::SaveFile(Payload(10)));
    const std::u16string name = u"Quellwick2";
    zkGameSaveStartRequest(ZGAMESAVEOP_LOAD, payload.data(), name.c_str(), 10, 0);
    // Starts at -1 so that a step which left the count unset would be noticed.
    int count = -1;
    EXPECT_EQ(zkGameSaveStep(list_, 2, &count, 0), ZGAMESAVE_LOADYN);
    // Six files match by now, A to F. The count says how many entries were filled in, not how many
    // files exist.
    EXPECT_EQ(count, 2);
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, u"Quellwick2F", -1);
    EXPECT_EQ(zkGameSaveStep(list_, 2, &count, 0), ZGAMESAVE_LOADOK);
}

TEST_F(SaveTest, ListingWithoutFilesChoosesByOperationAndFreeSpace) {
    Bytes payload(796);
    EXPECT_EQ(StartAndList(ZGAMESAVEOP_LOAD, "Quellwick2", payload), ZGAMESAVE_LOADNOTFOUND);
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(StartAndList(ZGAMESAVEOP_SAVE, "Quellwick2", payload), ZGAMESAVE_SAVEYN);
    // A delete request goes on as a save.
    EXPECT_EQ(StartAndList(ZGAMESAVEOP_DELETE, "Quellwick2", payload), ZGAMESAVE_SAVEYN);

    // More than the disk holds: media full, but only while no save exists.
    int total = 0, available = 0;
    // Makes sure the disk reports some free space, so that the media full below comes from the
    // size asked for and not from a failed query.
    ASSERT_EQ(zGameSaveGetDiskSpace(0, &total, &available), 5);
    ASSERT_GT(available, 0);
    const std::u16string name = u"Quellwick2";
    // The buffer has only 796 bytes; the huge size is merely declared. Neither of these requests
    // is answered, so nothing is ever read from the buffer at that length.
    zkGameSaveStartRequest(ZGAMESAVEOP_SAVE, payload.data(), name.c_str(), 0x7FFFFFF8u, 0);
    EXPECT_EQ(zkGameSaveStep(list_, 16, &count_, 0), ZGAMESAVE_MEDIAFULL);
    WriteSaveFixture("Quellwick2", assetkit::SaveFile(Payload(4)));
    // The same request with a save in place reaches the question, since that save could be
    // overwritten.
    zkGameSaveStartRequest(ZGAMESAVEOP_SAVE, payload.data(), name.c_str(), 0x7FFFFFF8u, 0);
    EXPECT_EQ(zkGameSaveStep(list_, 16, &count_, 0), ZGAMESAVE_SAVEYN);
}

TEST_F(SaveTest, DiskSpaceIsCappedAndSkipsNullPointers) {
    int total = 0, available = 0;
    EXPECT_EQ(zGameSaveGetDiskSpace(0, &total, &available), 5);
    EXPECT_GT(total, 0);
    EXPECT_LE(available, total);
    // Either pointer may be null when the caller does not need the figure; the result is the same
    // 5.
    EXPECT_EQ(zGameSaveGetDiskSpace(0, nullptr, nullptr), 5);
}

TEST_F(SaveTest, ReplacingTheListedSaveKeepsOneFileWithTheNewData) {
    WriteSaveFixture("Quellwick2", assetkit::SaveFile(Payload(796, 1)));
    Bytes payload = Payload(796, 2);
    // The slot is the file's number in the listing of the first step. Here number 0 is the file of
    // the same name, so the save may replace it.
    EXPECT_EQ(Save("Quellwick2", payload, 0), ZGAMESAVE_SAVEOK);
    EXPECT_TRUE(LogHas("zGameSaveSave: Deleting file 0: Quellwick2\n"));
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), assetkit::SaveFile(payload));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Quellwick2"});
}

TEST_F(SaveTest, AListedFileOfAnotherNameIsNotReplaced) {
    // Listed as file 0 because its name begins with the save name: another save.
    const Bytes other = assetkit::SaveFile(Payload(5));
    WriteSaveFixture("Quellwick2A", other);
    Bytes payload = Payload(796);
    // Number 0 is another save this time, so it is kept and logged. No file has the exact name
    // yet, so the new one is simply added and the save succeeds.
    EXPECT_EQ(Save("Quellwick2", payload, 0), ZGAMESAVE_SAVEOK);
    EXPECT_TRUE(LogHas("zGameSaveSave: Keeping file 0: Quellwick2A\n"));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Quellwick2", "Quellwick2A"}));
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), assetkit::SaveFile(payload));
    EXPECT_EQ(ReadSaveFixture("Quellwick2A"), other);
}

TEST_F(SaveTest, ASaveReplacesTheFileOfItsOwnNameWhereverTheListingPutsIt) {
    // Directory order is arbitrary: the save's own file may be listed after
    // another whose name merely begins with it, and the game without slots
    // always asks for number 0, whichever file that is.
    const Bytes other = assetkit::SaveFile(Payload(5));
    WriteSaveFixture("Quellwick2A", other);
    WriteSaveFixture("Quellwick2", assetkit::SaveFile(Payload(796, 1)));
    // One round answers with the other save's number and one with the save's own. Both must
    // replace the file of the exact name and leave the other untouched.
    for (const std::string first : {"Quellwick2A", "Quellwick2"}) {
        SCOPED_TRACE(first);
        // The length of the name, 11 or 10, varies the contents, so the second round cannot pass
        // on what the first one wrote.
        Bytes payload = Payload(796, first.size());
        ASSERT_EQ(StartAndList(ZGAMESAVEOP_SAVE, "Quellwick2", payload), ZGAMESAVE_SAVEYN);
        // The slot is worked out by elimination: if the first entry is not the wanted file, it
        // must be number 1. That holds only for exactly two files.
        ASSERT_EQ(count_, 2);
        // The answer names `first`'s number, as if the directory had listed it first.
        const int slot = std::u16string(list_[0].name) == Wide(first) ? 0 : 1;
        const std::u16string wide = Wide("Quellwick2");
        zkGameSaveAnswer(ZGAMESAVEANSWER_YES, wide.c_str(), slot);
        EXPECT_EQ(zkGameSaveStep(list_, 16, &count_, 0), ZGAMESAVE_SAVEOK) << LogText();
        EXPECT_EQ(ReadSaveFixture("Quellwick2"), assetkit::SaveFile(payload));
        EXPECT_EQ(ReadSaveFixture("Quellwick2A"), other);
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Quellwick2", "Quellwick2A"}));
    }
}

TEST_F(SaveTest, TheFolderIsSyncedOnceTheNewNameIsInPlace) {
    // The hook is a plain function pointer, so its lambda cannot capture; what it sees has to go
    // into statics, which are emptied first in case the test runs twice.
    static std::vector<std::string> synced;
    static std::vector<bool> saveThere;
    synced.clear();
    saveThere.clear();
    auto* old = zGameSaveSyncFolder;
    zGameSaveSyncFolder = [](const char* folder) {
        synced.push_back(folder);
        // Looks at the folder at the moment of the sync. The final name must exist and the scratch
        // name must be gone, since a sync before the rename would not make the new name last
        // through a power loss.
        saveThere.push_back(SaveFixtureExists("Quellwick2") && !SaveFixtureExists("~Quellwick2.tmp"));
        return 1;
    };
    Bytes payload = Payload(100);
    EXPECT_EQ(Save("Quellwick2", payload, -1), ZGAMESAVE_SAVEOK);
    // Put back before the assertion below, which would leave the test at once and keep the hook in
    // place for later ones.
    zGameSaveSyncFolder = old;
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0], SaveFolder());
    EXPECT_TRUE(saveThere[0]);
    // The real one syncs a folder that exists and refuses one that does not.
    EXPECT_EQ(osSyncFolder(SaveFolder().c_str()), 1);
    EXPECT_EQ(osSyncFolder((SaveFolder() + "missing").c_str()), 0);
}

TEST_F(SaveTest, AScratchFileLeftByAKilledSaveIsRemovedByTheNextRequest) {
    WriteSaveFixture("Quellwick2", assetkit::SaveFile(Payload(10)));
    WriteSaveFixture("~Quellwick2.tmp", Payload(3));   // killed while saving
    WriteSaveFixture("~Quellwick2B.tmp", Payload(3));  // a slot's
    WriteSaveFixture("~Other.tmp", Payload(3));        // not a save of this name
    Bytes buffer(10);
    // The cleaning happens while listing, so even a load does it. It takes the scratch files of
    // this save name and its slots and leaves those of other names.
    EXPECT_EQ(StartAndList(ZGAMESAVEOP_LOAD, "Quellwick2", buffer), ZGAMESAVE_LOADYN);
    // The removed scratch files are not counted as saves.
    EXPECT_EQ(count_, 1);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Quellwick2", "~Other.tmp"}));
    EXPECT_TRUE(LogHas("Removed the scratch file of an unfinished save: ~Quellwick2.tmp\n"));
}

TEST_F(SaveTest, AnExistingFileIsOnlyReplacedAsTheChosenSlot) {
    const Bytes old = assetkit::SaveFile(Payload(796, 1));
    WriteSaveFixture("Quellwick2", old);
    Bytes payload = Payload(796, 2);
    // Slot -1 means that nothing may be replaced, so a file already holding the name makes the
    // save fail.
    EXPECT_EQ(Save("Quellwick2", payload, -1), ZGAMESAVE_SAVEFAILED);
    EXPECT_TRUE(LogHas("zGameSaveSave: File exists\n"));
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), old);
    // A slot number with no listed file replaces nothing.
    ClearLog();
    // One file is listed, as number 0, so number 5 points at nothing. It gives no leave to
    // overwrite, and the existing file stays.
    EXPECT_EQ(Save("Quellwick2", payload, 5), ZGAMESAVE_SAVEFAILED);
    EXPECT_TRUE(LogHas("zGameSaveSave: No file no 5 found\n"));
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), old);
}

TEST_F(SaveTest, AFailedSaveLeavesThePreviousSaveAsItWas) {
    const Bytes old = assetkit::SaveFile(Payload(796, 1));
    WriteSaveFixture("Quellwick2", old);
    // The new file cannot be written: its scratch name is taken by a folder.
    std::filesystem::create_directory(SaveFolder() + "~Quellwick2.tmp");
    Bytes payload = Payload(796, 2);
    // Slot 0 would permit the replacement, but the new data goes to a scratch file first. When
    // that cannot be created the old save must still be there, so it may not be removed any
    // earlier.
    EXPECT_EQ(Save("Quellwick2", payload, 0), ZGAMESAVE_SAVEFAILED);
    EXPECT_TRUE(LogHas("zGameSaveSave: Unable to create file\n"));
    EXPECT_EQ(ReadSaveFixture("Quellwick2"), old);
    // After a failure a yes lists again.
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, nullptr, -1);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_CHECKINGMEDIA);
}

TEST_F(SaveTest, NamesThatLeaveTheProgramFolderAreRefused) {
    // The folder exists, so inner/x would be a name that can really be written if it were not
    // refused.
    std::filesystem::create_directory(SaveFolder() + "inner");
    const std::string escapes[] = {"../escaped", "/tmp/zsave-absolute", "..\\escaped", "inner/x", "C:\\x", "..", "."};
    for (const std::string &name : escapes) {
        SCOPED_TRACE(name);
        ClearLog();
        Bytes payload = Payload(16);
        const std::u16string wide = Wide(name);
        // Fills the request by hand and calls the writing function directly. Going through the
        // listing would not reach it, because the listing refuses such names by itself, as the end
        // of this test shows.
        gGameSaveRequest.payload = payload.data();
        gGameSaveRequest.size = 16;
        gGameSaveRequest.state = ZGAMESAVE_SAVEINPROGRESS;
        zGameSaveSave(payload.data(), wide.c_str(), 16, -1);
        EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_SAVEFAILED);
        EXPECT_TRUE(LogHas("zGameSaveSave: Refused file name outside the save folder"));
    }
    // The folder ends in a slash, so the first parent_path only strips that and the second goes up
    // one level: /a/b/ becomes /a/b and then /a, where ../escaped would have landed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(SaveFolder()).parent_path().parent_path() / "escaped"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/zsave-absolute"));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"inner"});
    // The folder listing does not show what lies inside inner, so that is checked separately.
    EXPECT_TRUE(std::filesystem::is_empty(SaveFolder() + "inner"));

    // A listing prefix that reaches into another folder lists nothing.
    WriteSaveFixture("inner/Quellwick2", assetkit::SaveFile(Payload(4)));
    Bytes payload(4);
    // A file of this very name was just written, so finding nothing comes from the refusal and not
    // from a missing file.
    EXPECT_EQ(StartAndList(ZGAMESAVEOP_LOAD, "inner/Quellwick2", payload), ZGAMESAVE_LOADNOTFOUND);
    EXPECT_TRUE(LogHas("zGameSaveEnumerate: Refused save name outside the save folder"));
}

TEST_F(SaveTest, StateNames) {
    const struct {
        int state;
        const char *name;
    } cases[] = {{0, "ZGAMESAVE_NOSTATE"},      {8, "ZGAMESAVE_FORMATMEDIAYN"}, {9, "<unknown#9>"},
                 {10, "ZGAMESAVE_FORMATINPROGRESS"}, {25, "ZGAMESAVE_LOADFAILEDCRC"}, {34, "ZGAMESAVE_DELETECANCELED"},
                 {35, "<unknown#35>"},          {-1, "<unknown#-1>"}};
    // Numbers without a name, whether a gap such as 9, one past the end such as 35 or a negative
    // one, come back as text holding the number.
    for (const auto &c : cases) EXPECT_STREQ(zGameSaveStateName(c.state), c.name) << c.state;
}

// Answer 1 is yes and 2 is no. In these rows a no leads to the canceled state of the operation, 19
// for a save, 26 for a load and 34 for a delete, except in state 23, which stays as it is. A yes
// either starts the work, as 20 to 22 for a load, or goes back to 1 to look again, as from 21.
TEST_F(SaveTest, AnswersMoveTheStateAsTheTableSays) {
    const struct {
        int operation, state, answer, next;
    } cases[] = {
        {ZGAMESAVEOP_SAVE, 2, 1, 2},   {ZGAMESAVEOP_SAVE, 3, 2, 19},  {ZGAMESAVEOP_LOAD, 4, 1, 5},
        {ZGAMESAVEOP_LOAD, 28, 2, 26}, {ZGAMESAVEOP_SAVE, 6, 1, 1},   {ZGAMESAVEOP_SAVE, 13, 2, 19},
        {ZGAMESAVEOP_SAVE, 18, 1, 1},  {ZGAMESAVEOP_DELETE, 7, 1, 10}, {ZGAMESAVEOP_DELETE, 9, 2, 34},
        {ZGAMESAVEOP_SAVE, 15, 1, 16}, {ZGAMESAVEOP_SAVE, 27, 2, 19}, {ZGAMESAVEOP_LOAD, 20, 1, 22},
        {ZGAMESAVEOP_LOAD, 20, 2, 26}, {ZGAMESAVEOP_LOAD, 21, 1, 1},  {ZGAMESAVEOP_LOAD, 24, 2, 26},
        {ZGAMESAVEOP_DELETE, 29, 1, 31}, {ZGAMESAVEOP_DELETE, 29, 2, 34}, {ZGAMESAVEOP_DELETE, 33, 1, 1},
        {ZGAMESAVEOP_LOAD, 35, 1, 26}, {ZGAMESAVEOP_SAVE, 36, 2, 19}, {ZGAMESAVEOP_SAVE, 17, 1, 17},
        {ZGAMESAVEOP_LOAD, 23, 2, 23}, {ZGAMESAVEOP_LOAD, 22, 0, 22},
    };
    for (const auto &c : cases) {
        // Operation and state are set by hand, so each row stands alone and does not depend on
        // where the one before it ended.
        gGameSaveRequest.operation = c.operation;
        gGameSaveRequest.state = c.state;
        zkGameSaveAnswer(c.answer, u"name", 1);
        EXPECT_EQ(zkGameSaveGetState(), c.next) << "state " << c.state << " answer " << c.answer;
    }
}

TEST_F(SaveTest, AYesThatStartsTheWorkTakesTheNameAndSlot) {
    Bytes payload(8);
    zkGameSaveStartRequest(ZGAMESAVEOP_SAVE, payload.data(), u"Quellwick2", 8, 0);
    // Starting a request wipes the slot and the name of any earlier answer, so an old choice
    // cannot carry over into a new save.
    EXPECT_EQ(gGameSaveRequest.slotToReplace, -1);
    EXPECT_EQ(gGameSaveRequest.answerName[0], 0);
    // Jumps straight to the question, as no files are needed to see what an answer stores.
    gGameSaveRequest.state = ZGAMESAVE_SAVEYN;
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, u"Quellwick2B", 2);
    EXPECT_EQ(std::u16string(gGameSaveRequest.answerName), u"Quellwick2B");
    EXPECT_EQ(gGameSaveRequest.slotToReplace, 2);
    // A load takes the name only; any answer first forgets the slot.
    gGameSaveRequest.state = ZGAMESAVE_LOADYN;
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, u"Quellwick2C", 1);
    EXPECT_EQ(std::u16string(gGameSaveRequest.answerName), u"Quellwick2C");
    // The 2 of the previous answer is gone and the 1 given here was not taken, which leaves -1.
    EXPECT_EQ(gGameSaveRequest.slotToReplace, -1);
    // Answer 0 does nothing.
    zkGameSaveAnswer(ZGAMESAVEANSWER_NONE, nullptr, 0);
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_LOADINPROGRESS);
    // Clears both the state and the operation, whatever the request was doing; here it was in the
    // middle of a load.
    zkGameSaveReset();
    EXPECT_EQ(zkGameSaveGetState(), ZGAMESAVE_NOSTATE);
    EXPECT_EQ(zkGameSaveGetOperation(), ZGAMESAVEOP_NONE);
}

TEST_F(SaveTest, AnswerNamesAreCutToTheirRecord) {
    const std::u16string longName(300, u'x');
    Bytes payload(8);
    zkGameSaveStartRequest(ZGAMESAVEOP_SAVE, payload.data(), longName.c_str(), 8, 0);
    // Of 300 characters 127 are kept, and a terminating zero follows, since the record is read
    // back here as a string. Both the save name and the answered name are cut this way.
    EXPECT_EQ(std::u16string(gGameSaveRequest.name).size(), 127u);
    gGameSaveRequest.state = ZGAMESAVE_SAVEYN;
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, longName.c_str(), -1);
    EXPECT_EQ(std::u16string(gGameSaveRequest.answerName).size(), 127u);
}

// ---------------------------------------------------------------------------
// Damaged and truncated files
// ---------------------------------------------------------------------------

struct Damaged {
    const char *what;
    Bytes file;
    int state;
    const char *message;
};

TEST_F(SaveTest, MalformedSavesAreRefusedWithTheirMessage) {
    const Bytes body = Payload(796);
    Bytes changed = assetkit::SaveFile(body);
    // Flips one bit of body byte 100, counted from behind the 8-byte header.
    changed[8 + 100] ^= 0x20;
    Bytes crcOfOther = assetkit::SaveFile(body);
    // Bytes 4 to 7 hold the checksum, so here the body is intact and the header is wrong.
    crcOfOther[4] ^= 1;
    const Bytes whole = assetkit::SaveFile(body);
    Bytes longer = body;
    // The body grows to 797 bytes with a correct checksum, so the size is the sole reason to
    // refuse it.
    longer.push_back(0);
    // The size checks come first: under 8 bytes there is no header, and a body may not exceed the
    // buffer. A body that is too short passes them, so the file cut to 300 bytes, with 292 of
    // body, is caught by its checksum.
    const Damaged cases[] = {
        {"five bytes", Bytes(5, 4), ZGAMESAVE_LOADFAILED, "zGameSaveLoad: file size smaller than header size 5 < 8\n"},
        {"empty", Bytes(), ZGAMESAVE_LOADFAILED, "zGameSaveLoad: file size smaller than header size 0 < 8\n"},
        {"body one byte too long", assetkit::SaveFile(longer), ZGAMESAVE_LOADFAILED,
         "zGameSaveLoad: File size 797 > 796 buffer size\n"},
        {"one body byte changed", changed, ZGAMESAVE_LOADFAILEDCRC, "zGameSaveCommon: CRC check failed\n"},
        {"header CRC changed", crcOfOther, ZGAMESAVE_LOADFAILEDCRC, "zGameSaveCommon: CRC check failed\n"},
        {"cut inside the body", Bytes(whole.begin(), whole.begin() + 300),
         ZGAMESAVE_LOADFAILEDCRC, "zGameSaveCommon: CRC check failed\n"},
    };
    for (const Damaged &c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        WriteSaveFixture("Quellwick2", c.file);
        Bytes buffer(796, 0xEE);
        EXPECT_EQ(Load("Quellwick2", buffer), c.state);
        EXPECT_TRUE(LogHas(c.message)) << LogText();
        // A failed load puts the progress back to 0, whereas a finished one leaves it at 100.
        EXPECT_EQ(zkGameSaveGetProgress(), 0);
    }
}

TEST_F(SaveTest, MalformedSizeFailuresLeaveTheBufferAlone) {
    // Seven bytes are less than a header, and a body of 20 does not fit the buffer of 16. Both are
    // known from the file's size, so the load must fail before it writes into the buffer.
    for (const Bytes &file : {Bytes(7, 1), assetkit::SaveFile(Payload(20))}) {
        WriteSaveFixture("Quellwick2", file);
        Bytes buffer(16, 0xEE);
        EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADFAILED);
        EXPECT_EQ(buffer, Bytes(16, 0xEE));
    }
}

TEST_F(SaveTest, MalformedHeaderWordIsNotChecked) {
    // Only the CRC guards the body; the leading word is written, never read.
    const Bytes body = Payload(40);
    // The word is 99 where a save writes 4, while the checksum is right for the body.
    WriteSaveFixture("Quellwick2", assetkit::SaveFileWithHeader(99, assetkit::UpdateCRC(body.data(), 40, 0), body));
    Bytes buffer(40);
    EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADOK);
    EXPECT_EQ(buffer, body);
    // A header alone is an empty save.
    WriteSaveFixture("Quellwick2", assetkit::SaveFile(Bytes()));
    // The file is 8 bytes long, exactly the smallest size accepted. Its body of 0 bytes is shorter
    // than the buffer of 40, which is allowed.
    EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADOK);
}

TEST_F(SaveTest, MalformedSaveThatIsAFolderFailsToLoad) {
    std::filesystem::create_directory(SaveFolder() + "Quellwick2");
    Bytes buffer(796);
    // The folder is listed like a file of that name, so the load gets past the question and fails
    // at reading, not as a save that was never found.
    EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADFAILED);
}

// A save is the player's own: readable by nobody else whatever the umask,
// also when it replaces a file that others could read.
TEST_F(SaveTest, SavesAreReadableByTheirOwnerOnly) {
    // With no mask the system takes nothing away from the mode the save asks for, so the 0600
    // checked below must come from the save itself.
    const mode_t old = umask(0);
    Bytes payload = Payload(796);
    EXPECT_EQ(Save("Quellwick2", payload, -1), ZGAMESAVE_SAVEOK);
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(stat((SaveFolder() + "Quellwick2").c_str(), &st), 0);
    // The mask drops the bits for the file type and keeps the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Opens the existing save to everybody. The save that replaces it must have 0600 again and not
    // take over this mode.
    chmod((SaveFolder() + "Quellwick2").c_str(), 0666);
    int count = 0;
    ASSERT_EQ(StartAndList(ZGAMESAVEOP_SAVE, "Quellwick2", payload), ZGAMESAVE_SAVEYN);
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, u"Quellwick2", 0);
    EXPECT_EQ(zkGameSaveStep(list_, 16, &count, 0), ZGAMESAVE_SAVEOK);
    ASSERT_EQ(stat((SaveFolder() + "Quellwick2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The mask belongs to the whole process, so it is restored for the tests that follow.
    umask(old);
}

// A pipe where the save should be is never opened: reading it would wait for
// a writer for ever. Loading fails, and so does saving over it.
TEST_F(SaveTest, AMalformedSaveThatIsAPipeIsNeverOpened) {
    ASSERT_EQ(mkfifo((SaveFolder() + "Quellwick2").c_str(), 0600), 0);
    Bytes buffer(796);
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a load that tried would hang the test instead of failing it.
    EXPECT_EQ(Load("Quellwick2", buffer), ZGAMESAVE_LOADFAILED);
    EXPECT_TRUE(LogHas("zGameSaveLoad: Unable to open file Quellwick2\n"));
    Bytes payload = Payload(796);
    // No slot is offered for replacement, and the pipe counts as a file that holds the name, so
    // the save stops before opening anything.
    EXPECT_EQ(Save("Quellwick2", payload, -1), ZGAMESAVE_SAVEFAILED);
    EXPECT_TRUE(LogHas("zGameSaveSave: File exists\n"));
}

TEST_F(SaveTest, LoadingANameThatWasNotListedFindsNothing) {
    WriteSaveFixture("Quellwick2A", assetkit::SaveFile(Payload(10)));
    Bytes buffer(10);
    const std::u16string name = u"Quellwick2";
    zkGameSaveStartRequest(ZGAMESAVEOP_LOAD, buffer.data(), name.c_str(), 10, 0);
    int count = 0;
    // The listing matches by prefix, so Quellwick2A is enough to reach the question although no
    // file has the exact name.
    ASSERT_EQ(zkGameSaveStep(list_, 16, &count, 0), ZGAMESAVE_LOADYN);
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, u"Quellwick2B", -1);
    // No file name begins with Quellwick2B, so the answer finds nothing even though the listing
    // was not empty.
    EXPECT_EQ(zkGameSaveStep(list_, 16, &count, 0), ZGAMESAVE_LOADNOTFOUND);
    // A listed prefix names a file that is opened by the name as given.
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, nullptr, -1);
    // The yes after a load that found nothing starts over, and this step lists the files again.
    ASSERT_EQ(zkGameSaveStep(list_, 16, &count, 0), ZGAMESAVE_LOADYN);
    zkGameSaveAnswer(ZGAMESAVEANSWER_YES, u"Quellwick2", -1);
    // Here the prefix does match Quellwick2A, so the name passes as listed. Opening Quellwick2
    // itself then fails, which gives a failed load where the name before gave not found.
    EXPECT_EQ(zkGameSaveStep(list_, 16, &count, 0), ZGAMESAVE_LOADFAILED);
}

} // namespace
