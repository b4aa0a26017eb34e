// The save image end to end over the card-library double: the header fields,
// the section areas and check words at their offsets, the two copies and the
// order they are written in, the checks of the reader and what it restores;
// and this library's own sections against a host bit packer.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "core/cart/nds_cart.h"
#include "core/platform.h"
#include "game/main/prompts/tests/save_fixture.h"

namespace save_image_test {
namespace {

using namespace promptstest;

constexpr u32 kSize = 46684, kCopy1 = 51200;
constexpr u32 kVars = 0x02110000, kVarDesc = 0x02110400, kRandom = 0x02110480, kPrinterRec = 0x02110490;
constexpr u32 kForward = 0x02180100, kOptions = 0x02111000, kLink = 0x02111100, kLinkPtr = 0x02111300;
constexpr u32 kMiscBlock = 0x02111400, kMiscWord = 0x02111410, kMiscRecord = 0x02111420, kOne = 0x02111440,
              kZero = 0x02111441, kModeFormat = 0x02111450, kTimeFormat = 0x02111460, kTotalFormat = 0x02111470,
              kReadFormat = 0x02111480, kReadModeFormat = 0x02111490;
constexpr u32 kHeaderCode = 0x8C1A0044, kStartValue = 0x1234; // the code a whole word
constexpr u32 kHeapTop = 0x02300000;

// A section of another module: the image offset of its area, the size it is
// handed and the bitIndex it returns.
struct Foreign {
    u32 writer, reader, offset, size, bitIndex, checkWord;
};
const Foreign kForeign[] = {
    {RosterMembersSave_routine.address, RosterMembersLoad_routine.address, 1124, 32619, 5, 1080},
    {RosterTeamsSave_routine.address, RosterTeamsLoad_routine.address, 33743, 1500, 3, 1084},
    {GameStateSave_routine.address, GameStateLoad_routine.address, 35746, 3500, 6, 1092},
    {StateTableSave_routine.address, StateTableLoad_routine.address, 40126, 5504, 1, 1108},
    {Entry32BlockSave_routine.address, Entry32BlockLoad_routine.address, 45630, 567, 7, 1112},
    {RollListWrite_routine.address, RollListRead_routine.address, 46197, 11, 0, 1116},
};

u8 Marker(u32 section, u32 i) { return static_cast<u8>(section * 37 + i * 13 + 1); }

class SaveDataTest : public SaveTest {
protected:
    // The header block as the save image writes its template: cleared, the
    // signature text, the version, the header code and the two check bytes.
    static std::vector<ChangedBytes> HeaderTemplate() {
        const std::string text = kSignatureText;
        return {ZerosAt(kHeaderBlock, 48),         {kHeaderBlock + 4, std::vector<u8>(text.begin(), text.end())},
                At32(kHeaderBlock + 36, kVersion), At32(kHeaderBlock + 40, kHeaderCode),
                At8(kHeaderBlock + 44, 0x5A),      At8(kHeaderBlock + 45, 0xA5)};
    }
    void SetUp() override {
        SaveTest::SetUp();
        const u32 writerPools[] = {0x02049224, 0x02049228, 0x0204922C, 0x02049230, 0x02049234, 0x02049238};
        const u32 readerPools[] = {0x02049610, 0x02049614, 0x02049618, 0x0204961C, 0x02049620, 0x02049624};
        const u32 sizes[] = {32619, 1500, 503, 3500, 5504, 567};
        for (u32 i = 0; i < 6; i++) Plant32(writerPools[i], sizes[i]), Plant32(readerPools[i], sizes[i]);
        Plant32(0x02049218, kSize), Plant32(0x020495FC, kSize);
        Plant32(0x02049220, kVersion), Plant32(0x02049608, kVersion), Plant32(0x02049240, kHeaderCode);
        Plant32(0x0204921C, kModeFormat), Plant32(0x02049600, kReadFormat), Plant32(0x0204960C, kReadModeFormat);
        Plant32(0x0204923C, kTimeFormat), Plant32(0x02049244, kTotalFormat);
        for (u32 pool : {0x0204935Cu, 0x0204936Cu, 0x02049604u}) Plant32(pool, kProbeRecord);
        Plant32(kProbeRecord + 8, 0xFFFFFFFF);
        Plant32(0x02048760, kForward);
        Spy(kForward);
        Spy(StoreByteArg_routine.address);
        Returns<FrameTimeGet_routine.address>(0);
        // Random state, printer byte, game-variable area and its variable 0.
        Plant32(0x02002238, kRandom), Plant32(0x02002248, kRandom);
        Put16(kRandom, 0xBEEF);
        Plant32(0x020205AC, kPrinterRec);
        Put8(kPrinterRec + 1, 0xF3);
        Spy(TextTableByte9_routine.address);
        Spy(TextNoOpA_routine.address);
        Spy(ModeVarsApplyB_routine.address);
        Plant32(0x0204C42C, kVars), Plant32(0x0204C484, kVars);
        Put16(kVarDesc + 10, kStartValue);
        Fake<GameVarRef_routine.address>([this](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 0u);
            RecompWrite32(r[0], kVarDesc), RecompWrite32(r[0] + 4, kVars);
        });
        // Options, link record and the small records of section 5.
        for (u32 pool : {0x0204ACC0u, 0x0204AE5Cu}) Plant32(pool, kOptions);
        Plant32(0x0204ACC4, kOptions + 2), Plant32(0x0204ACC8, kOptions + 1), Plant32(0x0204ACCC, kOptions + 3);
        Plant32(0x0204ACD8, kOptions + 9);
        for (u32 pool : {0x0204A3E0u, 0x0204A5CCu}) Plant32(pool, kLinkPtr);
        Plant32(kLinkPtr, kLink);
        Plant32(0x02050D70, kMiscBlock), Plant32(0x02050DFC, kMiscBlock);
        Plant32(0x02050D74, kMiscWord), Plant32(0x02050E00, kMiscWord);
        Plant32(0x02050D78, kMiscRecord), Plant32(0x02050E04, kMiscRecord);
        Plant32(0x02050D7C, kOne), Plant32(0x02050D80, kZero);
        Put8(kOne, 0xFF), Put8(kZero, 0xFE);
        Returns<GameVarQuery8_routine.address>(1);
        // Section 3 and the middle and last parts of section 6: a few bits each.
        Fake<KindFlagSectionWrite_routine.address>([](u32* r) { PutBits(r[0], 0x15, 5); });
        Fake<KindFlagSectionRead_routine.address>([](u32* r) { SkipBits(r[0], 5); });
        Fake<ForwardLitArgCallA_routine.address>([](u32* r) { PutBits(r[0], 0x2, 2); });
        Fake<ForwardLitArgCallB_routine.address>([](u32* r) { SkipBits(r[0], 2); });
        Fake<TallySectionWrite_routine.address>([](u32* r) { PutBits(r[0], 0x1, 1); });
        Fake<TallySectionRead_routine.address>([](u32* r) { SkipBits(r[0], 1); });
        for (u32 s = 0; s < 6; s++) {
            const Foreign fs = kForeign[s];
            Fake(fs.writer, [this, s, fs](u32* r) {
                imageAt = r[0] - fs.offset;
                EXPECT_EQ(r[1], fs.size);
                for (u32 i = 0; i < r[1]; i++) RecompWrite8(r[0] + i, Marker(s, i));
                return fs.bitIndex;
            });
            Fake(fs.reader, [this, s, fs](u32* r) {
                readers.push_back(s);
                EXPECT_EQ(r[1], fs.size);
                for (u32 i = 0; i < r[1]; i++)
                    if (RecompRead8(r[0] + i) != Marker(s, i)) {
                        ADD_FAILURE() << "section " << s << " byte " << i;
                        break;
                    }
                return fs.bitIndex ^ (s == wrongReader ? 1u : 0u);
            });
        }
        Fill(kHeapTop, 0x10000, 0xA5); // heap blocks are not cleared
        FillRecords();
    }
    static void SkipBits(u32 stream, u32 bits) {
        for (u32 i = 0; i < bits; i++) state2test::StreamStep(stream);
    }
    static void PutBits(u32 stream, u32 value, u32 bits) {
        const u32 scratch = 0x021FFF00;
        RecompWrite32(scratch, value);
        state2test::StreamWrite(stream, scratch, bits);
    }
    void FillRecords() {
        std::mt19937 rng(3);
        for (u32 i = 0; i < 1024; i++) Put8(kVars + i, rng());
        Plant32(kVars, kStartValue);
        PlantBytes(kOptions, {2, 1, 0, 1, 0, 1, 1, 0, 0, 0});
        for (u32 i = 0; i < 496; i++) Put8(kLink + i, rng() & 1);
        for (u32 i = 0; i < 10; i++) Put8(kMiscBlock + i, rng());
        Plant32(kMiscWord, 0xCAFEF00D);
        Plant32(kIdent, 0x600DF00D);
        Plant32(kIdent + 4, 1);
    }
    u32 ImageWord(u32 copy, u32 offset) { return BackupWord(copy + offset); }
    // The copies that the writes went to, in order.
    std::vector<u32> CopyOrder() {
        std::vector<u32> out;
        for (const BackupRequest& q : requests)
            if (q.kind == 8 && q.length == kSize) out.push_back(q.second);
        return out;
    }

    u32 imageAt = 0;
    std::vector<u32> readers;
    u32 wrongReader = 99;
};

TEST_F(SaveDataTest, WriteLaysOutTheHeaderSectionsAndBothCopies) {
    Script<FrameTimeGet_routine.address>({0x3F800000, 0x40600000, 0x40C00000}); // 1.0, 3.5, 6.0
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveDataWrite_routine, {1}).r0, 0u);
        // The save mode (1 again), the copy written first, the query's byte of the misc record and the
        // header template as written; the image is a heap block, the scratch word the section doubles'.
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kIdent + 4, 1)} + HeaderTemplate() +
                            std::vector<ChangedBytes>{At32(kProbeRecord + 8, 1), At8(kMiscRecord + 16, 1)} +
                            watch.AsLeftWithin({{kHeapBase, heapTop}, {0x021FFF00, 0x021FFF04}}));
    }
    ASSERT_EQ(allocs[0].size, kSize);
    EXPECT_EQ(allocs[0].kind, 5u);
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back(), allocs[0].address);
    EXPECT_EQ(imageAt, allocs[0].address);
    // Copy 1 first (no copy read yet), then copy 0; each whole and stamped.
    EXPECT_EQ(CopyOrder(), (std::vector<u32>{kCopy1, 0}));
    EXPECT_EQ(Peek32(kProbeRecord + 8), 1u);
    for (u32 copy : {0u, kCopy1}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(ImageWord(copy, 0), WordSum(backup, copy, kSize));
        EXPECT_EQ(std::string(backup.begin() + copy + 4, backup.begin() + copy + 36), kSignatureText);
        EXPECT_EQ(ImageWord(copy, 36), kVersion);
        EXPECT_EQ(ImageWord(copy, 40), 0x600DF00Du);
        EXPECT_EQ(ImageWord(copy, 44), 1u);
        EXPECT_EQ(ImageWord(copy, 48), 0xBEEFu);
        EXPECT_EQ(backup[copy + 52], 0xF3);
        EXPECT_EQ(backup[copy + 53], 0xA5) << "bytes +53 to +55 are not written";
        EXPECT_EQ(std::vector<u8>(backup.begin() + copy + 56, backup.begin() + copy + 1080), Bytes(kVars, 1024));
        for (u32 s = 0; s < 6; s++) {
            const Foreign& fs = kForeign[s];
            EXPECT_EQ(ImageWord(copy, fs.checkWord), fs.bitIndex) << s;
            for (u32 i : {0u, fs.size - 1}) EXPECT_EQ(backup[copy + fs.offset + i], Marker(s, i)) << s;
        }
        EXPECT_EQ(ImageWord(copy, 1088), 5u) << "section 3";
        EXPECT_EQ(ImageWord(copy, 1096), 1u) << "section 5: 113 bits";
        EXPECT_EQ(ImageWord(copy, 1100), 0xA5A5A5A5u) << "belongs to no section";
        EXPECT_EQ(ImageWord(copy, 1104), 3u) << "section 6: 16 + 2 + 1 bits";
        EXPECT_EQ(ImageWord(copy, 1120), 0u) << "section 10 fills its 476 bytes";
        // Section 6 starts with the options' 16 bits.
        EXPECT_EQ(backup[copy + 39262], 0x02 | 0 << 2 | 1 << 5 | 1 << 7);
    }
    // The header area carries the game's state code.
    EXPECT_EQ(BackupWord(kHeaderPage * 256 + 40), kHeaderCode);
    EXPECT_EQ(CallsTo(ModeVarsApplyB_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(kForward).size(), 1u);
    ASSERT_FALSE(CallsTo(StoreByteArg_routine.address).empty());
    EXPECT_EQ(CallsTo(StoreByteArg_routine.address)[0].r0, 0u);
    // The debug lines: the times since the start, as doubles in r2:r3 (2.5, then 5.0).
    std::vector<std::vector<u32>> times;
    for (const fentest::Call& c : CallsTo(DebugFormat256_routine.address))
        if (c.r0 == kTimeFormat || c.r0 == kTotalFormat) times.push_back({c.r0, c.r2, c.r3});
    EXPECT_EQ(times, (std::vector<std::vector<u32>>{{kTimeFormat, 0, 0x40040000}, {kTotalFormat, 0, 0x40140000}}));
}

TEST_F(SaveDataTest, KindChoosesModeHeaderAreaAndPrinterByte) {
    struct Case {
        u32 kind, modeBefore, modeSaved;
        bool headerArea;
        u8 printerByte;
    } cases[] = {
        {3, 6, 6, true, 0xF3}, // keep the mode
        {2, 1, 2, false, 0xF3},
        {0, 1, 0, true, 0xFF}, // mode 0: -1, the byte is not looked up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Plant32(kIdent + 4, c.modeBefore);
        requests.clear();
        EXPECT_EQ(Call(SaveDataWrite_routine, {c.kind}).r0, 0u);
        EXPECT_EQ(Peek32(kIdent + 4), c.modeSaved);
        EXPECT_EQ(ImageWord(0, 44), c.modeSaved);
        EXPECT_EQ(backup[52], c.printerByte);
        bool header = false;
        for (const BackupRequest& q : requests) header |= q.kind == 8 && q.second == kHeaderPage * 256;
        EXPECT_EQ(header, c.headerArea);
    }
}

TEST_F(SaveDataTest, CopiesAlternateAndFailuresAreReported) {
    // After copy 1 was read, copy 0 goes first.
    Plant32(kProbeRecord + 8, 1);
    EXPECT_EQ(Call(SaveDataWrite_routine, {1}).r0, 0u);
    EXPECT_EQ(CopyOrder(), (std::vector<u32>{0, kCopy1}));
    EXPECT_EQ(Peek32(kProbeRecord + 8), 0u);

    struct Case {
        const char* name;
        std::function<bool(const BackupRequest&)> fail;
        u32 result;
        size_t copiesWritten;
        u32 indexAfter;
    } cases[] = {
        {"header write fails", [](const BackupRequest& q) { return q.kind == 8 && q.length == 256; }, 2, 0,
         0xFFFFFFFF},
        {"probe read fails", [](const BackupRequest& q) { return q.kind == 6; }, 1, 0, 0xFFFFFFFF},
        {"first copy fails", [](const BackupRequest& q) { return q.kind == 8 && q.second == kCopy1; }, 2, 1,
         0xFFFFFFFF},
        {"second copy fails",
         [](const BackupRequest& q) { return q.kind == 8 && q.second == 0 && q.length == kSize; }, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(kProbeRecord + 8, 0xFFFFFFFF);
        requests.clear();
        fail = c.fail;
        EXPECT_EQ(Call(SaveDataWrite_routine, {1}).r0, c.result);
        size_t written = 0;
        for (const BackupRequest& q : requests) written += q.kind == 8 && q.length == kSize && !(c.fail && c.fail(q));
        EXPECT_EQ(written, c.copiesWritten);
        EXPECT_EQ(Peek32(kProbeRecord + 8), c.indexAfter);
        ASSERT_FALSE(frees.empty());
        EXPECT_EQ(frees.back(), allocs[allocs.size() - 2].address) << "the image is freed on every path";
    }
}

TEST_F(SaveDataTest, ReadRestoresEveryModuleFromAGoodCopy) {
    EXPECT_EQ(Call(SaveDataWrite_routine, {1}).r0, 0u);
    const std::vector<u8> vars = Bytes(kVars, 1024), link = Bytes(kLink, 494), misc = Bytes(kMiscBlock, 10);
    Fill(kVars + 4, 1020, 0), Fill(kLink, 496, 9), Fill(kMiscBlock, 10, 0), Fill(kOptions, 10, 7);
    Plant32(kMiscWord, 0), Put8(kMiscRecord + 16, 5);
    Plant32(kIdent, 0), Plant32(kIdent + 4, 6), Put16(kRandom, 0);
    Fill(kHeaderBlock, 48, 0);
    {
        MemoryWatch watch = WatchMemory();
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Call(SaveDataRead_routine, {}).r0, 0u);
        // The image's block first, of the image's size and the save kind (a section reader's follows).
        const auto blocks = CallsTo(MemAlloc_routine.address, from);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ((std::vector<u32>{blocks[0].r0, blocks[0].r1}), (std::vector<u32>{kSize, 5}));
        // Every module's record restored, copy 0 noted, the header template read back; the image and
        // the streams live in heap blocks.
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kIdent, 0x600DF00D), At32(kIdent + 4, 1)} +
                            HeaderTemplate() +
                            std::vector<ChangedBytes>{ZerosAt(kProbeRecord + 8, 4),
                                                      {kVars, vars},
                                                      At16(kRandom, 0xBEEF),
                                                      {kOptions, {2, 1, 0, 1, 0, 1, 1, 0, 0, 0}},
                                                      {kLink, link},
                                                      {kMiscBlock, misc},
                                                      At32(kMiscWord, 0xCAFEF00D),
                                                      At8(kMiscRecord + 16, 1)} +
                            watch.AsLeftWithin({{kHeapBase, heapTop}}));
    }
    EXPECT_EQ(readers, (std::vector<u32>{0, 1, 2, 3, 4, 5}));
    // The read's own debug lines: the current mode before, the stored mode of the good copy after.
    std::vector<std::vector<u32>> lines;
    for (const fentest::Call& c : CallsTo(DebugFormat256_routine.address))
        if (c.r0 == kReadFormat || c.r0 == kReadModeFormat) lines.push_back({c.r0, c.r1});
    EXPECT_EQ(lines, (std::vector<std::vector<u32>>{{kReadFormat, 6}, {kReadModeFormat, 1}}));
    ASSERT_FALSE(CallsTo(TextTableByte9_routine.address).empty());
    EXPECT_EQ(CallsTo(TextTableByte9_routine.address)[0].r0, 0xFFFFFFF3u) << "only looked up";
    EXPECT_EQ(Peek32(kHeaderBlock + 40), kHeaderCode) << "the header area was read back";
    // Every buffer is freed by the address its allocation gave.
    std::vector<u32> allocated;
    for (const auto& a : allocs) allocated.push_back(a.address);
    std::vector<u32> freed = frees;
    std::sort(allocated.begin(), allocated.end()), std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, allocated);
    // The printer byte is looked up only for a saved mode other than 0 with a game id drawn.
    const struct {
        u32 kind, id;
        bool looked;
    } cases[] = {{0, 0x600DF00D, false}, {1, 0xFFFFFFFF, false}, {1, 0xFFFFFFFE, true}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.id);
        Plant32(kIdent, c.id);
        EXPECT_EQ(Call(SaveDataWrite_routine, {c.kind}).r0, 0u);
        callLog.calls.clear();
        EXPECT_EQ(Call(SaveDataRead_routine, {}).r0, 0u);
        EXPECT_EQ(Peek32(kIdent), c.id);
        EXPECT_EQ(CallsTo(TextTableByte9_routine.address).size(), c.looked ? 1u : 0u);
    }
}

TEST_F(SaveDataTest, ReadStatuses) {
    EXPECT_EQ(Call(SaveDataWrite_routine, {1}).r0, 0u);
    const std::vector<u8> good = backup;
    struct Case {
        const char* name;
        std::function<void()> damage;
        u32 status, copyIndex;
        size_t readersRun;
        bool identityRestored;
    } cases[] = {
        {"blank memory", [this] { std::fill(this->backup.begin(), this->backup.end(), 0xFF); }, 5, 0xFFFFFFFF, 0,
         false},
        {"copy 0 unreadable", [this] { this->fail = [](const BackupRequest& q) { return q.first == 0; }; }, 0, 1, 6,
         true},
        {"copy 0 bad sum, copy 1 good", [this] { this->backup[3000] ^= 1; }, 0, 1, 6, true},
        {"copy 0 bad sum, copy 1 unreadable",
         [this] {
             this->backup[3000] ^= 1;
             this->fail = [](const BackupRequest& q) { return q.first == kCopy1; };
         },
         1, 0xFFFFFFFF, 0, false},
        {"both bad sums",
         [this] {
             this->backup[3000] ^= 1;
             this->backup[kCopy1 + 3000] ^= 1;
         },
         2, 0xFFFFFFFF, 0, false},
        {"other version", [this] { this->Plant32(0x02049608, kVersion + 1); }, 4, 0, 0, false},
        {"variable 0 differs", [this] { this->Put16(kVarDesc + 10, kStartValue + 1); }, 4, 0, 0, true},
        {"a section's check word differs", [this] { this->wrongReader = 2; }, 3, 0, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backup = good;
        fail = {};
        wrongReader = 99;
        readers.clear();
        Plant32(0x02049608, kVersion), Put16(kVarDesc + 10, kStartValue);
        c.damage();
        Plant32(kIdent, 0), Plant32(kIdent + 4, 0);
        Fill(kHeaderBlock, 48, 0);
        EXPECT_EQ(Call(SaveDataRead_routine, {}).r0, c.status);
        EXPECT_EQ(Peek32(kProbeRecord + 8), c.copyIndex);
        EXPECT_EQ(readers.size(), c.readersRun);
        EXPECT_EQ(Peek32(kIdent), c.identityRestored ? 0x600DF00Du : 0u);
        // A failed read leaves the reset template; a good one the header area's code.
        EXPECT_EQ(Peek32(kHeaderBlock + 40), c.status == 0 ? kHeaderCode : kDefaultCode);
    }
}

TEST_F(SaveDataTest, MiscSectionPacks113Bits) {
    constexpr u32 kSec = 0x02120000;
    struct Case {
        u32 query;
        u32 flag;
    } cases[] = {{1, 1}, {0, 0}, {0x100, 0}}; // the query's result is a byte
    for (const Case& c : cases) {
        Returns<GameVarQuery8_routine.address>(c.query);
        Fill(kSec, 20, 0xEE);
        Put8(kMiscRecord + 16, 0x80);
        const std::vector<u8> block = Bytes(kMiscBlock, 10);
        BitPacker want;
        for (u8 b : block) want.Put(b, 8);
        want.Put(0xCAFEF00D, 32);
        want.Put(c.flag, 1);
        {
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SaveSecMiscWrite_routine, {kSec, 16}).r0, 1u);
            ExpectCallsTo(GameVarQuery8_routine, {{1}});
            // The query's byte kept in the record, the 16 section bytes; +16 on stays.
            watch.ExpectChanges({At8(kMiscRecord + 16, c.query & 0xFF), {kSec, want.Bytes(16)}});
        }
        // Other values in the block and word, so the read shows it restores them.
        Put8(kMiscRecord + 16, 0x80);
        Fill(kMiscBlock, 10, 0x3C), Plant32(kMiscWord, 0x12345678);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveSecMiscRead_routine, {kSec, 16}).r0, 1u);
        // The block and word come back as they were written; the flag byte too.
        watch.ExpectChanges({{kMiscBlock, block}, At32(kMiscWord, 0xCAFEF00D), At8(kMiscRecord + 16, c.flag)});
    }
}

TEST_F(SaveDataTest, GameVarsReadChecksVariableZeroAgainstItsSignedStartValue) {
    constexpr u32 kSec = 0x02120000;
    struct Case {
        u32 start, variable, match;
    } cases[] = {
        {0x1234, 0x1234, 1},     {0x1234, 0x1235, 0}, {0x1234, 0x11234, 0}, // the whole word compared
        {0xFFF0, 0xFFFFFFF0, 1}, {0xFFF0, 0xFFF0, 0},                       // the start value sign-extended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        Put16(kVarDesc + 10, c.start);
        Put16(kVarDesc + 8, 0x5A5A), Put16(kVarDesc + 12, 0x6B6B);
        for (u32 i = 0; i < 1024; i++) Put8(kSec + i, i * 7 + 1);
        Plant32(kSec, c.variable);
        Fill(kVars, 1024, 0xEE);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveSecGameVarsRead_routine, {kSec, 1024}).r0, c.match);
        watch.ExpectChanges({{kVars, Bytes(kSec, 1024)}}); // the whole area, nothing past it
    }
}

// The stream sections keep their stream on their own frame, below the two saved words, and hand every
// worker its address; section 0 back asks for variable 0's reference into its 8-byte local.
TEST_F(SaveDataTest, SectionWorkersGetTheSectionsOwnLocals) {
    constexpr u32 kSec = 0x02120000;
    // The bits each section puts in its stream (the options' 16, then the doubles'), and its result: the
    // stream's bit count at its end, modulo 8.
    BitPacker idFlags, progress;
    idFlags.Put(0x15, 5);
    progress.Put(2, 2), progress.Put(0, 3), progress.Put(1, 2); // options bytes 0, 2 and 1
    for (u32 flag : {1, 0, 1, 1, 0, 0}) progress.Put(flag, 1);
    progress.Put(0, 3), progress.Put(0x2, 2), progress.Put(0x1, 1);
    struct Case {
        const fen::Routine* section;
        std::vector<const fen::Routine*> workers;
        const BitPacker* written; // null for a read
        u32 bits;
    } cases[] = {
        {&SaveSecIdFlagsWrite_routine, {&KindFlagSectionWrite_routine}, &idFlags, 5},
        {&SaveSecIdFlagsRead_routine, {&KindFlagSectionRead_routine}, nullptr, 5},
        {&SaveSecProgressWrite_routine, {&ForwardLitArgCallA_routine, &TallySectionWrite_routine}, &progress, 3},
        {&SaveSecProgressRead_routine, {&ForwardLitArgCallB_routine, &TallySectionRead_routine}, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RoutineNameAt(c.section->address));
        // A stale buffer: the write clears it whole before its bits go in; the read leaves it. The bytes
        // past the section's size are no section's.
        Fill(kSec, 72, 0xEE);
        // The read's options come back as they were saved, over stale ones: the write's stream read again.
        const std::vector<u8> options = {2, 1, 0, 1, 0, 1, 1, 0, 0, 0};
        PlantBytes(kOptions, options);
        if (!c.written) PlantBytes(kSec, progress.Bytes(64)), PlantBytes(kOptions, {3, 3, 7, 0, 1, 0, 0, 1, 1, 7});
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.section, {kSec, 64}).r0, c.bits);
        const u32 stream = fentest::CallChecks().outerSp - 8 - 16; // a 16-byte stream record
        for (const fen::Routine* w : c.workers) ExpectCallsTo(*w, {{stream}});
        // The doubles' bits go through a scratch word of their own.
        std::vector<ChangedBytes> rows = watch.AsLeftWithin({{0x021FFF00, 0x021FFF04}});
        if (c.written) rows.push_back({kSec, c.written->Bytes(64)});
        if (c.section == &SaveSecProgressRead_routine) rows.push_back({kOptions, options});
        watch.ExpectChanges(rows);
    }
    callLog.calls.clear();
    Call(SaveSecGameVarsRead_routine, {kSec, 1024});
    ExpectCallsTo(GameVarRef_routine, {{fentest::CallChecks().outerSp - 8 - 8, 0, 0}});
}

TEST_F(SaveDataTest, TheThirdAreaIsReachedFromPage400) {
    constexpr u32 kBuffer = 0x02120000;
    for (const auto& [routine, callee] : {std::pair{&SaveArea400Write_routine, BackupWriteChecked_routine.address},
                                          std::pair{&SaveArea400Read_routine, BackupReadChecked_routine.address}}) {
        SCOPED_TRACE(routine->address);
        u32 page = 0;
        Fake(callee, [&page](u32* r) {
            page = RecompRead32(r[0]);
            return 2u;
        });
        callLog.calls.clear();
        // The callee's result handed back; the page word is on the routine's own stack.
        EXPECT_EQ(CallChanging(*routine, {kBuffer, 0x1235}, {}), 2u);
        EXPECT_EQ(page, 400u);
        const u32 pageWord = CallsTo(callee).at(0).r0;
        ExpectCallsTo(callee, {{pageWord, kBuffer, 0x1235}});
    }
}

// One save through the game's card library onto the core's retail cartridge: a
// scripted ARM7 carries out each backup command on the cartridge's save chip
// (a 128 KiB EEPROM) over its serial interface, and the save file that the
// cartridge hands to the front end is read back.
class SaveToCartTest : public SaveDataTest {
protected:
    static constexpr u32 kState = 0x02160000, kBlock = 0x02160400, kAccess = 0x02160500, kThreadInfo = 0x02160C00,
                         kCurrentThread = 0x02165000;
    static constexpr u32 kEepromType = 4; // the core's save type: 128 KiB EEPROM

    void SetUp() override {
        SaveDataTest::SetUp();
        RemoveRow(CardBackupRequest_routine.address);
        RemoveRow(CardBackupTypeGet_routine.address);
        for (u32 pool :
             {0x02083808u, 0x02083A14u, 0x02083AF0u, 0x02083B10u, 0x02083B24u, 0x02083B38u, 0x02083C6Cu, 0x020843B0u})
            Plant32(pool, kState);
        Plant32(0x0208380C, 3);
        Plant32(0x02083AF8, CardBackupExecute_routine.address);
        Plant32(0x02083AFC, kThreadInfo), Plant32(0x02083C70, kThreadInfo);
        Plant32(0x02083364, kAccess), Plant32(kAccess, 1), Plant32(kThreadInfo + 4, kCurrentThread);
        Plant32(kState, kBlock), Plant32(kState + 276, 0x3); // channel open
        // The block as the device parameters of type 0x1101 describe it.
        Plant32(kBlock + 4, 0x1101), Plant32(kBlock + 24, 0x20000), Plant32(kBlock + 28, 256);
        Plant32(kBlock + 36, 256), Plant32(kBlock + 40, 3);
        Fake<SysByteCopy_routine.address>([](u32* r) {
            for (u32 i = 0; i < r[2]; i++) RecompWrite8(r[1] + i, RecompRead8(r[0] + i));
        });
        Fake<SysByteFill_routine.address>([](u32* r) {
            for (u32 i = 0; i < r[2]; i++) RecompWrite8(r[0] + i, r[1]);
        });
        for (u32 a : {SysDCacheFlushRange_routine.address, SysDCacheInvalidateRange_routine.address,
                      SysWriteBufferDrain_routine.address, SysThreadWakeupQueue_routine.address,
                      SysThreadWakeupDirect_routine.address, SysSpinWait_routine.address})
            Spy(a);
        Returns<SysFifoIsRemoteTagReady_routine.address>(1);
        Returns<SysFifoSend_routine.address>(0);
        // The request thread sleeps until the ARM7 has done the command and
        // answered on tag 11.
        Fake<SysThreadSleepOn_routine.address>([this](u32* r) {
            Serve();
            u32 saved[16];
            std::copy(r, r + 16, saved);
            r[0] = 11, r[1] = 0, r[2] = 1;
            r[fen::LR] = fentest::kTestReturn;
            RecompCallAddress(CardFifoCallback_routine.address);
            std::copy(saved, saved + 16, r);
        });
        std::vector<u8> rom(0x200, 0);
        Tessarin::NDSCart::RomListEntry entry{0, 0x200, kEepromType};
        cart =
            std::make_unique<Tessarin::NDSCart::CartRetail>(rom.data(), 0x200, 0, false, entry, nullptr, nullptr, 0);
        cart->Reset();
        // Its own name per process: test runs of other builds share the folder.
        path = testing::TempDir() + "fen_save_to_cart_" + std::to_string(getpid()) + ".sav";
        std::remove(path.c_str());
        Tessarin::SavePath = path;
    }
    void TearDown() override {
        Tessarin::SavePath.clear();
        std::remove(path.c_str());
        SaveDataTest::TearDown();
    }
    // The ARM7: one command of the block on the chip's serial interface.
    void Serve() {
        const u32 command = Peek32(kState + 4), src = Peek32(kBlock + 12), dst = Peek32(kBlock + 16),
                  len = Peek32(kBlock + 20);
        u32 result = 0;
        auto address = [&](u32 a) {
            cart->SpiTransfer(static_cast<u8>(a >> 16));
            cart->SpiTransfer(static_cast<u8>(a >> 8));
            cart->SpiTransfer(static_cast<u8>(a));
        };
        if (command == 6 || command == 9) {
            cart->SpiSelect();
            cart->SpiTransfer(0x03);
            address(command == 6 ? src : dst);
            for (u32 i = 0; i < len; i++) {
                const u8 v = cart->SpiTransfer(0);
                if (command == 6)
                    Put8(dst + i, v);
                else if (v != Peek8(src + i))
                    result = 6;
            }
            cart->SpiRelease();
        } else if (command == 8) {
            cart->SpiSelect();
            cart->SpiTransfer(0x06); // write enable
            cart->SpiRelease();
            cart->SpiSelect();
            cart->SpiTransfer(0x02);
            address(dst);
            for (u32 i = 0; i < len; i++) cart->SpiTransfer(Peek8(src + i));
            cart->SpiRelease();
        }
        Plant32(kBlock, result);
    }
    std::vector<u8> SaveFile() {
        std::ifstream in(path, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<Tessarin::NDSCart::CartRetail> cart;
    std::string path;
};

TEST_F(SaveToCartTest, SaveFileHoldsTwoCheckedCopiesAndTheHeaderArea) {
    EXPECT_EQ(Call(SaveDataWrite_routine, {1}).r0, 0u);
    const std::vector<u8> file = SaveFile();
    ASSERT_EQ(file.size(), 0x20000u);
    const u8* mem = cart->GetSaveMemory();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), mem)) << "the file is the chip's memory";
    // Both copies are the same stamped image.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + kSize, file.begin() + kCopy1));
    u32 sum = 0;
    for (u32 i = 4; i + 4 <= kSize; i += 4)
        sum += file[i] | file[i + 1] << 8 | file[i + 2] << 16 | static_cast<u32>(file[i + 3]) << 24;
    EXPECT_EQ(file[0] | file[1] << 8 | file[2] << 16 | static_cast<u32>(file[3]) << 24, sum);
    EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 36), kSignatureText);
    EXPECT_EQ(file[44], 1);
    EXPECT_EQ(file[52], 0xF3);
    for (u32 s = 0; s < 6; s++) EXPECT_EQ(file[kForeign[s].offset], Marker(s, 0)) << s;
    // The header area at its page; untouched bytes stay erased.
    EXPECT_EQ(std::string(file.begin() + kHeaderPage * 256 + 4, file.begin() + kHeaderPage * 256 + 36),
              kSignatureText);
    const u32 code = kHeaderPage * 256 + 40;
    EXPECT_EQ(file[code] | file[code + 1] << 8 | file[code + 2] << 16 | static_cast<u32>(file[code + 3]) << 24,
              kHeaderCode);
    for (u32 i : {kSize, kCopy1 - 1, kCopy1 + kSize, kHeaderPage * 256 - 1, kHeaderPage * 256 + 256, 0x1FFFFu})
        EXPECT_EQ(file[i], 0xFF) << i;

    // The same save comes back through the card library.
    Fill(kVars + 4, 1020, 0);
    Plant32(kIdent, 0), Plant32(kIdent + 4, 0);
    EXPECT_EQ(Call(SaveDataRead_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kIdent), 0x600DF00Du);
    EXPECT_EQ(Peek32(kProbeRecord + 8), 0u);
    EXPECT_EQ(Peek32(kHeaderBlock + 40), kHeaderCode);
}

} // namespace
} // namespace save_image_test
