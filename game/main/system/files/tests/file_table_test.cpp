// Directory, path and open-by-id commands over name and allocation tables built
// in guest memory for a small tree, read through the memory table procedure.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"
#include "game/main/system/files/tests/path_table.h"

namespace file_table_test {
namespace {

using namespace fentest;
using namespace fstest;

constexpr u32 kArchive = 0x02100000, kFile = 0x02100100, kEntry = 0x02100200, kOut = 0x02100300, kPath = 0x02100400,
              kFnt = 0x0210FFCC, kFat = 0x02120000; // the root's entry list crosses 0x02110000

class FileTableTest : public GameTest {
protected:
    static inline std::vector<u32> opened; // start, end, id of the last open-range command
    // The archive's flags: a table read sets its call bit and clears it again, in whole-word stores
    // (a halfword one would leave the same bytes, the upper half being kept).
    static ChangedBytes Flags(MemoryWatch& watch) {
        watch.ExpectFieldWidths(
            [](u32 address) { return address >= kArchive + 28 && address < kArchive + 32 ? 4u : 0u; });
        return watch.Kept(kArchive + 28, 4);
    }

    void SetUp() override {
        GameTest::SetUp();
        Plant32(0x0207E0DC, 0x0FFF);
        Plant32(0x0207E208, 0x0FFF);
        Plant32(0x0207DFEC, FsArchiveExecCommand_routine.address);
        const std::vector<u8> fnt = BuildNameTable(Tree());
        PlantBytes(kFnt, fnt);
        for (u32 id = 0; id < 17; id++)
            Plant32(kFat + 8 * id, 0x1000 * id), Plant32(kFat + 8 * id + 4, 0x1000 * id + id);
        for (u32 k = 0; k < 92; k += 4) Plant32(kArchive + k, 0);
        Plant32(kArchive + 28, 0x5A000000); // flag bits no command names: every table read keeps them
        Plant32(kArchive + 44, kFat);
        Plant32(kArchive + 48, 8 * 17);
        Plant32(kArchive + 52, kFnt);
        Plant32(kArchive + 56, static_cast<u32>(fnt.size()));
        Plant32(kArchive + 80, FsMemTableRead_routine.address);
        for (u32 k = 0; k < 72; k += 4) Plant32(kFile + k, 0);
        Plant32(kFile + 8, kArchive);
        // Commands executed at once, as the archive's command table would run them.
        Double(FsArchiveExecCommand_routine.address, [] {
            u32* r = recomp.regs;
            switch (r[1]) {
            case 2: return RecompJumpAddress(FsCmdSeekDir_routine.address);
            case 3: return RecompJumpAddress(FsCmdReadDir_routine.address);
            default:
                opened = {RecompRead32(r[0] + 48), RecompRead32(r[0] + 52), RecompRead32(r[0] + 56), r[1]};
                r[0] = 0;
                fen::ReturnToLr();
            }
        });
    }

    // Runs the find-path command from the root; returns the result and fills the output.
    u32 Find(const std::string& path, bool wantDir) {
        PlantFind(path, wantDir ? 1 : 0);
        const u32 result = Call(FsCmdFindPath_routine, {kFile}).r0;
        EXPECT_EQ(Reg(13), kStackTop);
        return result;
    }
    // wantDir is the flag word: any non-zero value wants a directory.
    void PlantFind(const std::string& path, u32 wantDir) {
        PlantString(kPath, path);
        Plant32(kFile + 12, 0x00A50000); // flag bits no command touches
        Plant32(kFile + 48, kArchive);
        Plant32(kFile + 52, 0);
        Plant32(kFile + 56, 0);
        Plant32(kFile + 60, kPath);
        Plant32(kFile + 64, wantDir);
        Plant32(kFile + 68, kOut);
        for (u32 k = 0; k < 12; k += 4) Plant32(kOut + k, 0xEEEEEEEE);
    }
};

TEST_F(FileTableTest, NameCompareFoldsOnlyAsciiCapitals) {
    // clang-format off
    struct Case {
        std::string a, b;
        u32 count, result;
    } cases[] = {
        {"ABC", "abc", 3, 0},
        {"abd", "abc", 3, 1},
        {"abc", "abd", 3, 0xFFFFFFFF},
        {"[", "{", 1, 0xFFFFFFE0},           // only A-Z fold
        {"@", "`", 1, 0xFFFFFFE0},           // nor the codes either side of A
        {"{", "[", 1, 0x20},                 // on either side
        {"`", "@", 1, 0x20},
        {"Za", "z`", 2, 1},
        {"z", "Z", 1, 0},                    // the top of the fold in the second name
        {"xyz", "abc", 0x80000000, 0},       // a negative count compares nothing
        {"\xC9", "\xE9", 1, 0xFFFFFFE0},     // bytes above 0x7F must be equal
        {"xyz", "abc", 0, 0},
        {std::string("ab\0x", 4), std::string("ab\0y", 4), 4, 0xFFFFFFFF}, // a 0 byte ends nothing
    };
    // clang-format on
    for (const Case& c : cases) {
        PlantBytes(kPath, std::vector<u8>(c.a.begin(), c.a.end()));
        PlantBytes(kOut, std::vector<u8>(c.b.begin(), c.b.end()));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsNameCompareN_routine, {kPath, kOut, c.count}).r0, c.result) << c.a;
        watch.ExpectUnchanged();
    }
}

// One table of paths checks the grammar: separators, '.', '..', case, lengths,
// trailing separators and file/directory kinds.
TEST_F(FileTableTest, PathGrammar) {
    std::vector<std::pair<PathCase, u32>> rows; // each case, and its directory-wanted rows again with the
                                                // flag set in its upper half only
    for (const PathCase& c : PathCases()) {
        rows.push_back({c, c.wantDir ? 1u : 0u});
        if (c.wantDir) rows.push_back({c, 0x00010000u});
    }
    for (const auto& [c, flag] : rows) {
        SCOPED_TRACE(c.path + (flag > 1 ? " (flag 0x10000)" : ""));
        PlantFind(c.path, flag);
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(FsCmdFindPath_routine, {kFile}).r0, c.result);
        EXPECT_EQ(Peek32(kFile + 12) & ~0x04u, 0x00A50000u) << "a parent seek sets the sync bit alone";
        // The walk's directory state in the file record is the seek's and read's (their test's, with
        // the flags word the parent seek sets), and its base position words become the sub-commands'
        // arguments (an entry on its stack, a directory's position) as the walk left them; the output
        // is written only on success.
        std::vector<ChangedBytes> rows = watch.AsLeftWithin({{kFile + 12, kFile + 16}, {kFile + 32, kFile + 60}});
        rows.push_back(Flags(watch));
        std::vector<u8> out = Bytes(kOut, 12);
        std::vector<u8> want(12, 0xEE); // nothing written on failure
        if (c.result == 0 && c.wantDir) {
            want = Bytes(kFile + 32, 12); // the directory's whole position, as the last seek left it
            EXPECT_EQ(Peek32(kOut), kArchive);
            EXPECT_EQ(Peek16(kOut + 4), c.value);
        } else if (c.result == 0) {
            for (u32 k = 0; k < 4; k++) want[k] = static_cast<u8>(kArchive >> 8 * k), want[4 + k] = c.value >> 8 * k;
        }
        EXPECT_EQ(out, want);
        rows.push_back({kOut, want});
        watch.ExpectChanges(rows);
        // The file record's flags and directory words whole, its next id and the seek's entry halfword as
        // halfwords (+52 is the seek's index halfword and the read's word both: no one width).
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a < kFile + 12 || a >= kFile + 60 || (a >= kFile + 16 && a < kFile + 32) || a == kFile + 52) return 0;
            return a == kFile + 38 || a == kFile + 54 ? 2 : 4;
        });
    }
}

// Seek then read the root entry by entry: names, kinds, ids, and the end of the list;
// with the skip-name flag the names are not written.
TEST_F(FileTableTest, ReadDirectoryWalksTheEntryList) {
    PlantDistinct(kFile + 12, 60, 1);
    Plant32(kFile + 48, kArchive);
    Plant32(kFile + 52, 0);
    Plant32(kFile + 56, 0);
    u32 offset = kFnt + Peek32(kFnt); // the root's entry list
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(FsCmdSeekDir_routine, {kFile}).r0, 0u);
        // The position becomes the directory state; the root's parent slot holds the directory count.
        watch.ExpectChanges({Flags(watch), At32(kFile + 32, kArchive), At16(kFile + 36, 0), At16(kFile + 38, 10),
                             At32(kFile + 40, offset), At32(kFile + 44, 4)});
    }
    const std::vector<Node> root = Tree()[0].entries;
    u32 nextId = 10;
    for (size_t k = 0; k < root.size(); k++) {
        const Node& e = root[k];
        SCOPED_TRACE(e.name);
        Plant32(kFile + 48, kEntry);
        Plant32(kFile + 52, 0);
        PlantDistinct(kEntry, 20 + 129, static_cast<u32>(k));
        offset += 1 + static_cast<u32>(e.name.size()) + (e.dir ? 2 : 0);
        std::vector<u8> name(e.name.begin(), e.name.end());
        name.push_back(0);
        std::vector<ChangedBytes> changes = {At32(kEntry, kArchive),
                                             At32(kEntry + 12, e.dir ? 1 : 0),
                                             At32(kEntry + 16, static_cast<u32>(e.name.size())),
                                             {kEntry + 20, name},
                                             At32(kFile + 40, offset)};
        if (e.dir) {
            // The directory id bits are masked off.
            changes.push_back(At16(kEntry + 4, e.index)), changes.push_back(At16(kEntry + 6, 0));
            changes.push_back(At32(kEntry + 8, 0));
        } else {
            changes.push_back(At32(kEntry + 4, nextId)), changes.push_back(At16(kFile + 38, ++nextId));
        }
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(FsCmdReadDir_routine, {kFile}).r0, 0u);
        changes.push_back(Flags(watch));
        watch.ExpectChanges(changes);
    }
    {
        PlantDistinct(kEntry, 20, 9);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsCmdReadDir_routine, {kFile}).r0, 1u);
        watch.ExpectChanges(
            {Flags(watch), At32(kEntry + 12, 0), At32(kEntry + 16, 0)}); // the end: the kind and length only
    }

    // Seek into directory 2 (not its start: the entry state comes from the position) and skip names.
    Plant32(kFile + 48, kArchive);
    Plant32(kFile + 52, 0x00050002);
    Plant32(kFile + 56, kFnt + 0x60);
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(FsCmdSeekDir_routine, {kFile}).r0, 0u);
        watch.ExpectChanges({Flags(watch), At32(kFile + 32, kArchive), At32(kFile + 36, 0x00050002),
                             At32(kFile + 40, kFnt + 0x60), At32(kFile + 44, 0)});
    }
    Plant32(kFile + 52, 2), Plant32(kFile + 56, 0);
    ASSERT_EQ(Call(FsCmdSeekDir_routine, {kFile}).r0, 0u);
    PlantString(kEntry + 20, "untouched");
    Plant32(kFile + 48, kEntry);
    Plant32(kFile + 52, 1);
    {
        const u32 next = Peek32(kFile + 40) + 10; // past the length byte and the name
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(FsCmdReadDir_routine, {kFile}).r0, 0u);
        watch.ExpectChanges({Flags(watch), At32(kEntry, kArchive), At32(kEntry + 4, 14), At32(kEntry + 12, 0),
                             At32(kEntry + 16, 9), At16(kFile + 38, 15), At32(kFile + 40, next)});
    }
    Plant32(kFile + 52, 0x00010000); // a skip-name flag set only in its upper half still skips
    EXPECT_EQ(Call(FsCmdReadDir_routine, {kFile}).r0, 0u);
    EXPECT_EQ(Peek32(kEntry + 4), 15u);
    EXPECT_EQ(Bytes(kEntry + 20, 10), (std::vector<u8>{'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd', 0}));
    // A file id past the sign bit is handed out as the unsigned halfword it is.
    Plant32(kFile + 48, kArchive), Plant32(kFile + 52, 2), Plant32(kFile + 56, 0);
    ASSERT_EQ(Call(FsCmdSeekDir_routine, {kFile}).r0, 0u);
    Put16(kFile + 38, 0x8FFF);
    Plant32(kFile + 48, kEntry), Plant32(kFile + 52, 1);
    ASSERT_EQ(Call(FsCmdReadDir_routine, {kFile}).r0, 0u);
    EXPECT_EQ(Peek32(kEntry + 4), 0x8FFFu);
    EXPECT_EQ(Peek16(kFile + 38), 0x9000u);

    // A position not at its directory's start by the entry halfword's upper byte alone, or by the
    // offset word's upper half alone, keeps its own entry state: the table's is not taken.
    struct Position {
        u32 indexEntry, offset;
    } positions[] = {{0x01000002, 0}, {0x00000002, 0x00010000}};
    for (const Position& p : positions) {
        SCOPED_TRACE(p.indexEntry);
        PlantDistinct(kFile + 32, 16, 5);
        Plant32(kFile + 48, kArchive), Plant32(kFile + 52, p.indexEntry), Plant32(kFile + 56, p.offset);
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(FsCmdSeekDir_routine, {kFile}).r0, 0u);
        watch.ExpectChanges({Flags(watch), At32(kFile + 32, kArchive), At32(kFile + 36, p.indexEntry),
                             At32(kFile + 40, p.offset), At32(kFile + 44, 0)});
    }
    // A directory record whose list offset passes 16 bits, whose first file id passes 15 and whose
    // parent halfword carries bits above the mask: from its start the seek takes them whole, the
    // parent masked.
    Plant32(kFnt + 8 * 3, 0x00012345), Put16(kFnt + 8 * 3 + 4, 0x8123), Put16(kFnt + 8 * 3 + 6, 0x9001);
    {
        PlantDistinct(kFile + 32, 16, 6);
        Plant32(kFile + 48, kArchive), Plant32(kFile + 52, 3), Plant32(kFile + 56, 0);
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(FsCmdSeekDir_routine, {kFile}).r0, 0u);
        watch.ExpectChanges({Flags(watch), At32(kFile + 32, kArchive), At16(kFile + 36, 3), At16(kFile + 38, 0x8123),
                             At32(kFile + 40, kFnt + 0x12345), At32(kFile + 44, 0x001)});
    }

    // A failed read of the directory entry is returned, the directory state left as it was.
    constexpr u32 kFailingReader = 0x02190400;
    static std::vector<u32> read;
    read.clear();
    Fake(kFailingReader, [](u32* r) {
        read = {r[0], r[2], r[3]};
        return 1u;
    });
    Plant32(kArchive + 80, kFailingReader);
    // The directory index is an unsigned halfword: one past the sign bit reads far up the table.
    for (u32 index : {3u, 0x8003u}) {
        SCOPED_TRACE(index);
        Plant32(kFile + 48, kArchive);
        Plant32(kFile + 52, 0x00070000 | index); // an entry halfword that is no part of the index
        Plant32(kFile + 56, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsCmdSeekDir_routine, {kFile}).r0, 1u);
        watch.ExpectChanges({Flags(watch)});
        EXPECT_EQ(read, (std::vector<u32>{kArchive, kFnt + 8 * index, 8}))
            << "the archive, the directory's entry, its length";
        EXPECT_EQ(Reg(13), kStackTop);
    }
}

// Open by id: the allocation entry's range goes to the open-range command; ids at or
// past the end of the table fail, and id 0 of an empty table too.
TEST_F(FileTableTest, OpenByIdReadsTheAllocationTable) {
    struct Case {
        u32 id, tableSize, result;
    } cases[] = {{5, 8 * 17, 0},      {16, 8 * 17, 0},         {17, 8 * 17, 1},
                 {0, 0, 1},           {0x20000000, 8 * 17, 0}, {0x2000, 0x10008, 0}, // a table past 64 KiB
                 {0x2001, 0x10008, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        opened.clear();
        Plant32(kArchive + 48, c.tableSize);
        const u32 entry = c.id & 0x1FFFFFFF; // 8 x id wraps the way the console's shift does
        if (entry >= 17)
            Plant32(kFat + 8 * entry, 0x1000 * entry), Plant32(kFat + 8 * entry + 4, 0x1000 * entry + entry);
        PlantDistinct(kFile + 48, 12, c.id);
        Plant32(kFile + 52, c.id);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsCmdOpenById_routine, {kFile}).r0, c.result);
        if (c.result == 0) {
            const u32 id = c.id & 0x1FFFFFFF; // 8 x id wraps the way the console's shift does
            EXPECT_EQ(opened, (std::vector<u32>{0x1000 * id, 0x1000 * id + id, c.id, 7}));
            watch.ExpectChanges({Flags(watch), At32(kFile + 48, 0x1000 * id), At32(kFile + 52, 0x1000 * id + id),
                                 At32(kFile + 56, c.id)});
        } else {
            EXPECT_TRUE(opened.empty());
            watch.ExpectUnchanged();
        }
    }
}

} // namespace

namespace {

// The whole file system on a memory archive: register, set tables, open by path, read,
// seek and close, every routine the real one.
class FileSystemTest : public GameTest {
protected:
    static constexpr u32 kState = 0x02130000, kArchive = 0x02130100, kCommandTable = 0x02130200, kFile = 0x02130300,
                         kPath = 0x02130400, kBuffer = 0x02130500, kBase = 0x02140000;
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x0207EDF0u, 0x0207EEA4u, 0x0207EF28u}) Plant32(pool, kState);
        Plant32(0x0207F54C, kState + 4);
        Plant32(0x0207EF94, FsMemArchiveRead_routine.address);
        Plant32(0x0207EF98, FsMemArchiveWrite_routine.address);
        Plant32(0x0207E0DC, 0x0FFF);
        Plant32(0x0207E208, 0x0FFF);
        Plant32(0x0207DFEC, FsArchiveExecCommand_routine.address);
        Plant32(0x0207F824, FsFileReadBody_routine.address);
        Plant32(0x0207DEA8, kCommandTable);
        const fen::Routine* commands[9] = {&FsCmdRead_routine,     &FsCmdWrite_routine,     &FsCmdSeekDir_routine,
                                           &FsCmdReadDir_routine,  &FsCmdFindPath_routine,  &FsCmdGetPath_routine,
                                           &FsCmdOpenById_routine, &FsCmdOpenRange_routine, &FsCmdClose_routine};
        for (u32 k = 0; k < 9; k++) Plant32(kCommandTable + 4 * k, commands[k]->address);
        for (u32 k = 0; k < 16; k += 4) Plant32(kState + k, 0);
        // Allocation table at 0, name table at 0x400, file data from 0x1000 on.
        for (u32 id = 0; id < 17; id++)
            Plant32(kBase + 8 * id, 0x1000 + 0x100 * id), Plant32(kBase + 8 * id + 4, 0x1000 + 0x100 * id + 0x40);
        const std::vector<u8> fnt = BuildNameTable(Dirs());
        PlantBytes(kBase + 0x400, fnt);
        for (u32 k = 0; k < 0x40; k++) nds->ARM9Write8(kBase + 0x1000 + 0x100 * 13 + k, static_cast<u8>(0x80 + k));
        Call(FsArchiveInit_routine, {kArchive});
        PlantString(kPath, "mem");
        EXPECT_EQ(Call(FsArchiveRegister_routine, {kArchive, kPath, 3}).r0, 1u);
        Call(FsArchiveSetTables_routine, {kArchive, kBase, 0, 8 * 17}, {0x400, static_cast<u32>(fnt.size()), 0, 0});
    }
    virtual std::vector<Dir> Dirs() { return Tree(); }
};

// The same tree with /a/ and /a/deep/ moved to directory indexes 0x120 and 0x121 (empty directories
// before them) and both names of /a/deep/x at the longest, so that the path runs past 255 bytes.
class BigTreeFileSystemTest : public FileSystemTest {
protected:
    static constexpr u32 kAIndex = 0x120, kDeepIndex = 0x121;
    static inline const std::string kDeep = std::string(127, 'd'), kX = std::string(127, 'x');
    std::vector<Dir> Dirs() override {
        std::vector<Dir> dirs = Tree();
        Dir a = dirs[1], deep = dirs[3];
        a.entries[1] = {kDeep, true, kDeepIndex};
        deep.parent = kAIndex;
        deep.entries[0].name = kX;
        dirs[1] = dirs[3] = Dir{0, 0, {}};
        dirs.resize(kAIndex, Dir{0, 0, {}});
        dirs.push_back(a);
        dirs.push_back(deep);
        dirs[0].entries[3].index = kAIndex;
        dirs[0].parent = static_cast<u16>(dirs.size()); // the root's parent slot holds the directory count
        return dirs;
    }
};

TEST_F(FileSystemTest, OpenReadSeekClose) {
    // Flag bits of the file and the archive that no command touches: every step keeps them.
    constexpr u32 kFileHigh = 0x00A50000, kArchiveHigh = 0x5A000000;
    Plant32(kArchive + 28, Peek32(kArchive + 28) | kArchiveHigh);
    Call(FsFileInit_routine, {kFile});
    Plant32(kFile + 12, kFileHigh);
    PlantString(kPath, "MEM:/a/b");
    ASSERT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u);
    EXPECT_EQ(Peek32(kFile + 32), 13u);
    EXPECT_EQ(Peek32(kFile + 36), 0x1000u + 0x100 * 13);
    EXPECT_EQ(Peek32(kFile + 12), kFileHigh | 0x10);
    EXPECT_EQ(Call(FsFileRead_routine, {kFile, kBuffer, 4}).r0, 4u);
    EXPECT_EQ(Bytes(kBuffer, 4), (std::vector<u8>{0x80, 0x81, 0x82, 0x83}));
    EXPECT_EQ(Call(FsFileSeek_routine, {kFile, 0xFFFFFFFE, 2}).r0, 1u);
    EXPECT_EQ(Call(FsFileRead_routine, {kFile, kBuffer, 16}).r0, 2u) << "only two bytes are left";
    EXPECT_EQ(Bytes(kBuffer, 2), (std::vector<u8>{0xBE, 0xBF}));
    EXPECT_EQ(Call(FsFileClose_routine, {kFile}).r0, 1u);
    EXPECT_EQ(Peek32(kFile + 8), 0u);
    EXPECT_EQ(Peek32(kFile + 12), kFileHigh);
    EXPECT_EQ(Peek32(kArchive + 28) & 0x310, 0u) << "the archive is idle again";
    EXPECT_EQ(Peek32(kArchive + 28) & 0xFF000000, kArchiveHigh);
    EXPECT_EQ(Peek32(kArchive + 36), 0u);

    PlantString(kPath, "a/deep/x");
    ASSERT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u) << "relative to the current directory";
    EXPECT_EQ(Peek32(kFile + 32), 16u);
    PlantString(kPath, "mem:a");
    EXPECT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 0u) << "a directory is no file";
}

// The get-path command writes archive name, separator, directories and file name; it
// measures with no buffer and refuses a buffer too small.
TEST_F(FileSystemTest, GetPathWritesTheFullPath) {
    PlantString(0x02130600, ":/");
    Plant32(0x0207E798, 0x02130600);
    struct Case {
        std::string open, path;
    } cases[] = {{"mem:/a/deep/x", "mem:/a/deep/x"},
                 {"README.TXT", "mem:/readme.txt"},
                 {"levels/map01.dat", "mem:/levels/map01.dat"},
                 {"data.bin", "mem:/Data.bin"}}; // not its directory's first file: found by its id
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        Call(FsFileInit_routine, {kFile});
        PlantString(kPath, c.open);
        ASSERT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u);
        const u32 length = static_cast<u32>(c.path.size()) + 1;
        Plant32(kFile + 48, 0);
        Plant32(kFile + 56, 0);
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
        EXPECT_EQ(Peek16(kFile + 56), length);
        Plant32(kFile + 48, kBuffer);
        Plant32(kFile + 52, length - 1);
        Fill(kBuffer, 64, 0xEE);
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 0u) << "buffer too small";
        EXPECT_EQ(Bytes(kBuffer, 64), std::vector<fen::u8>(64, 0xEE)) << "nothing written";
        Plant32(kFile + 52, length);
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
        std::vector<fen::u8> text(c.path.begin(), c.path.end());
        text.push_back(0);
        text.resize(64, 0xEE); // the path and its terminator, nothing past them
        EXPECT_EQ(Bytes(kBuffer, 64), text);
        Plant32(kFile + 52, 0x80000000); // a buffer size is unsigned: this one is large, not negative
        Fill(kBuffer, 64, 0xEE);
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
        EXPECT_EQ(Bytes(kBuffer, 64), text);
    }
    // The archive name's length goes by its word: at most 0xFF one byte, at most 0xFF00 two, else three.
    const u32 name = Peek32(kArchive);
    const std::pair<u32, std::vector<fen::u8>> words[] = {
        {0xFF, {0xFF}}, {0x100, {0x00, 0x01}}, {0xFF00, {0x00, 0xFF}}, {0xFF01, {0x01, 0xFF, 0x00}}};
    for (const auto& [word, bytes] : words) {
        SCOPED_TRACE(word);
        Call(FsFileInit_routine, {kFile});
        PlantString(kPath, "README.TXT");
        ASSERT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u);
        Plant32(kArchive, word);
        std::vector<fen::u8> text = bytes;
        for (char ch : std::string(":/readme.txt")) text.push_back(static_cast<fen::u8>(ch));
        text.push_back(0);
        Plant32(kFile + 48, 0);
        Plant32(kFile + 56, 0);
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
        EXPECT_EQ(Peek16(kFile + 56), text.size());
        Plant32(kFile + 48, kBuffer);
        Plant32(kFile + 52, static_cast<u32>(text.size()));
        Fill(kBuffer, 64, 0xEE);
        EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
        text.resize(64, 0xEE);
        EXPECT_EQ(Bytes(kBuffer, 64), text);
        Plant32(kArchive, name);
    }
    const auto openDeep = [&] {
        Call(FsFileInit_routine, {kFile});
        PlantString(kPath, "mem:/a/deep/x");
        ASSERT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u);
    };
    // A directory handle names its directory alone, ending in the separator.
    ASSERT_NO_FATAL_FAILURE(openDeep());
    Plant32(kFile + 48, 0);
    Plant32(kFile + 56, 0);
    ASSERT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
    const u32 deep = Peek16(kFile + 58); // the file's directory
    Plant32(kFile + 12, Peek32(kFile + 12) | 0x20);
    Put16(kFile + 36, deep);
    Put16(kFile + 38, 0x0009);       // the halfword after the index: the first file's id, no part of it
    Plant32(kFile + 56, 0x77770000); // no cached length; the directory index poisoned
    Plant32(kFile + 48, kBuffer);
    Plant32(kFile + 52, 64);
    Fill(kBuffer, 64, 0xEE);
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
    const std::string dir = "mem:/a/deep/";
    std::vector<fen::u8> text(dir.begin(), dir.end());
    text.push_back(0);
    text.resize(64, 0xEE);
    EXPECT_EQ(Bytes(kBuffer, 64), text);
    EXPECT_EQ(Peek16(kFile + 56), dir.size() + 1);
    EXPECT_EQ(Peek16(kFile + 58), deep);
    // An id listed in no directory.
    ASSERT_NO_FATAL_FAILURE(openDeep());
    Plant32(kFile + 32, 3);
    Plant32(kFile + 56, 0x55550000); // no cached length; the cached index halfword beside it must stay
    MemoryWatch unlisted = WatchMemory();
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 0u);
    EXPECT_EQ(Peek32(kFile + 56), 0x55550000u);
    // The length cleared as the halfword it is, though it was 0 already.
    unlisted.ExpectFieldWidths([](u32 a) { return a >= kFile + 56 && a < kFile + 60 ? 2u : 0u; });
}

// A directory index and a path length past a byte: measured, cached and written whole.
TEST_F(BigTreeFileSystemTest, GetPathOfALongPathInADirectoryPastAByte) {
    PlantString(0x02131000, ":/"); // past the long path's buffer
    Plant32(0x0207E798, 0x02131000);
    const std::string path = "mem:/a/" + kDeep + "/" + kX;
    Call(FsFileInit_routine, {kFile});
    PlantString(kPath, path);
    ASSERT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 1u);
    EXPECT_EQ(Peek32(kFile + 32), 16u);
    const u32 length = static_cast<u32>(path.size()) + 1;
    Plant32(kFile + 48, 0);
    Plant32(kFile + 56, 0);
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
    EXPECT_EQ(Peek16(kFile + 56), length);
    EXPECT_EQ(Peek16(kFile + 58), kDeepIndex);
    Plant32(kFile + 48, kBuffer);
    Plant32(kFile + 52, length - 1);
    Fill(kBuffer, 300, 0xEE);
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 0u) << "buffer too small";
    EXPECT_EQ(Bytes(kBuffer, 300), std::vector<fen::u8>(300, 0xEE));
    Plant32(kFile + 52, length);
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
    std::vector<fen::u8> text(path.begin(), path.end());
    text.push_back(0);
    text.resize(300, 0xEE);
    EXPECT_EQ(Bytes(kBuffer, 300), text);
    // The directory handle of /a/<deep>/ names it from its index alone.
    Plant32(kFile + 12, Peek32(kFile + 12) | 0x20);
    Put16(kFile + 36, kDeepIndex);
    Plant32(kFile + 56, 0x77770000);
    Fill(kBuffer, 300, 0xEE);
    EXPECT_EQ(Call(FsFileRunCommand_routine, {kFile, 5}).r0, 1u);
    const std::string dir = "mem:/a/" + kDeep + "/";
    text.assign(dir.begin(), dir.end());
    text.push_back(0);
    text.resize(300, 0xEE);
    EXPECT_EQ(Bytes(kBuffer, 300), text);
    EXPECT_EQ(Peek16(kFile + 56), dir.size() + 1);
}

// Unloading cancels and refuses commands and forgets the tables.
TEST_F(FileSystemTest, UnloadRefusesCommands) {
    // Two reads still pending, the tables held in memory, a cancel request.
    constexpr u32 kSecond = kFile + 0x80;
    Plant32(kArchive + 28, 0x5A000027), Plant32(kArchive + 36, kFile); // high bits that must stay
    for (u32 file : {kFile, kSecond}) {
        Plant32(file + 0, file == kFile ? kArchive + 32 : kFile), Plant32(file + 4, file == kFile ? kSecond : 0);
        Plant32(file + 12, 0x11), Plant32(file + 20, 2);
        PlantZero(file + 24, 8);
    }
    PlantDistinct(kArchive + 44, 24, 3); // the tables' words, each past a halfword: each is cleared whole
    nds->arm9.CPSR |= 0x80;              // IRQs masked by the caller: the unload's restore hands that state back
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsArchiveUnload_routine, {kArchive}).r0, 1u);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
    nds->arm9.CPSR &= ~0x80u;
    // Both files completed as cancelled and unlinked (the last one's next link was 0 already); base and
    // tables gone, the procedures and the loaded flag kept.
    std::vector<ChangedBytes> rows = {At32(kArchive + 28, 0x5A000005), At32(kArchive + 36, 0),
                                      ZerosAt(kArchive + 40, 28)};
    for (u32 file : {kFile, kSecond})
        rows.insert(rows.end(), {ZerosAt(file + 0, 8), At32(file + 12, 0x10), At32(file + 20, 3)});
    watch.ExpectChanges(rows);
    // The archive record is all words: the unload clears and flags them whole.
    watch.ExpectFieldWidths([](u32 a) { return a >= kArchive && a < kArchive + 92 ? 4u : 0u; });
    Call(FsFileInit_routine, {kFile});
    PlantString(kPath, "mem:/a/b");
    EXPECT_EQ(Call(FsFileOpen_routine, {kFile, kPath}).r0, 0u);
}

// Without tables there is nothing to unload; an archive suspended already stays suspended (no resume).
TEST_F(FileSystemTest, UnloadWithoutTablesOrWhileSuspended) {
    Plant32(kArchive + 36, kFile);
    Plant32(kFile + 0, kArchive + 32), Plant32(kFile + 4, 0), Plant32(kFile + 12, 0x11), Plant32(kFile + 20, 2);
    PlantZero(kFile + 24, 8);
    Plant32(kArchive + 28, 0x021); // registered, a cancel request, no tables
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FsArchiveUnload_routine, {kArchive}).r0, 1u);
        watch.ExpectUnchanged();
        // The archive record is all words: the unload clears and flags them whole.
        watch.ExpectFieldWidths([](u32 a) { return a >= kArchive && a < kArchive + 92 ? 4u : 0u; });
    }
    Plant32(kArchive + 28, 0x02B); // registered, tables set, suspended, a cancel request
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FsArchiveUnload_routine, {kArchive}).r0, 1u);
    watch.ExpectChanges({At32(kArchive + 28, 0x009), At32(kArchive + 36, 0), ZerosAt(kArchive + 40, 28),
                         ZerosAt(kFile, 8), At32(kFile + 12, 0x10), At32(kFile + 20, 3)});
    // The archive record is all words: the unload clears and flags them whole.
    watch.ExpectFieldWidths([](u32 a) { return a >= kArchive && a < kArchive + 92 ? 4u : 0u; });
}

} // namespace
} // namespace file_table_test
