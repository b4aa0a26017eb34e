// The search's name table, candidate done flags, fixed-name classifier and
// channel mask on a work area reached through the real area lookup; the
// fixed names are texts of the test's own behind the builders' words.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_layer2_names_test {
namespace {
using namespace ov00;

constexpr u32 kTable = 0x02110000, kWork = 0x02121000, kTexts = 0x02108000;
using Names = std::vector<std::pair<u32, std::string>>;

const char* const kName6 = "FIXSIX06";
const char* const kName8 = "FIXEIGHT";
const char* const kName9 = "FIXNINE9";
const char* const kName10 = "FIXTEN-0010";

class Layer2NamesTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Plant32(kCmAreaTablePool, kTable);
        Plant32(kTable + kCmAtWork, kWork);
        Fill(kWork, 3352, 0);
        // The selected candidate's index sits after the count; the count is a byte of its own.
        Put8(kWork + kCwSelected, 7);
        const std::pair<u32, const char*> texts[] = {{kCmFixedName6Pool, kName6},
                                                     {kCmFixedName8Pool, kName8},
                                                     {kCmFixedName9Pool, kName9},
                                                     {kCmFixedName10Pool, kName10},
                                                     {kCmMatchName8Pool, kName8}};
        u32 at = kTexts;
        for (auto [pool, text] : texts) {
            PlantString(at, text);
            Plant32(pool, at);
            at += 16;
        }
    }
    void Slot(u32 i, const std::string& first, const std::string& second, u32 status) {
        const u32 b = kWork + kCmSlotBytes * i;
        Fill(b + kCssName, 64, 0);
        for (size_t p = 0; p < first.size(); p++) Put8(b + kCssName + static_cast<u32>(p), first[p]);
        for (size_t p = 0; p < second.size(); p++) Put8(b + kCssName2 + static_cast<u32>(p), second[p]);
        Put8(b + kCssStatus, status);
    }
    void Selector(u32 s) { Put8(kWork + kCwSelector, 0xC0 | s); }
    Names Table(u32 count) {
        Names out;
        for (u32 j = 0; j < count; j++) {
            const u32 e = kWork + kCwNames + kCmNameEntryBytes * j;
            const std::vector<u8> name = Bytes(e + kCneName, Peek8(e + kCneLength));
            out.push_back({Peek8(e + kCneKind), std::string(name.begin(), name.end())});
        }
        return out;
    }
    u32 Status(u32 k) { return kWork + kCwCandStatus + 4 * k; }
    void Candidate(u32 k, u32 outcome, u32 channelByte, u32 channel) {
        Put8(Status(k) + kCcsOutcome, outcome);
        Put8(Status(k) + kCcsChannel, channelByte);
        Put16(kWork + kCwCandDesc + kCmCandDescBytes * k + kCcdChannel, channel);
    }
};

TEST_F(Layer2NamesTest, NameTableFollowsTheSelectorAndThePass) {
    struct Case {
        u32 selector, mode;
        bool slotsUsed;
        Names names;
    } cases[] = {
        {0, 0, true, {{0, "alpha"}, {1, "bravo"}, {4, "bravo-2"}, {8, kName8}}},
        {0, 2, true, {{0, "alpha"}, {1, "bravo"}, {4, "bravo-2"}, {6, kName6}, {9, kName9}, {10, kName10}}},
        {0, 0, false, {{8, kName8}}},
        {0, 2, false, {{6, kName6}, {9, kName9}, {10, kName10}}},
        {2, 0, true, {{1, "bravo"}, {4, "bravo-2"}}},
        {2, 2, true, {{1, "bravo"}, {4, "bravo-2"}}},
        {1, 2, true, {{0, "alpha"}}},
        {3, 2, true, {}}, // slot 2 is unused
        {6, 0, true, {{8, kName8}}},
        {6, 2, true, {}},
        {4, 2, true, {{6, kName6}}},
        {4, 0, true, {}},
        {7, 2, true, {{9, kName9}}},
        {8, 2, true, {{10, kName10}}},
        {5, 2, true, {}}, // coded names never enter the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector) + " mode " + std::to_string(c.mode));
        Slot(0, "alpha", "ignored", c.slotsUsed ? 0 : 255);
        Slot(1, "bravo", "bravo-2", c.slotsUsed ? 1 : 255);
        Slot(2, "charlie", "charlie-2", 255);
        Selector(c.selector);
        Fill(kWork + kCwNames, kCmNameTableBytes, 0xEE);
        Put8(kWork + kCwIndex, 5);
        Put8(kWork + kCwNameCount, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 n = Call(ConnMgrBuildCandidates_routine, {c.mode}).r0;
        // Outside the table (checked entry by entry below) only its count and, in the second pass, the index.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(kWork + kCwNameCount, c.names.size())};
        if (c.mode == 2) rows.push_back(fentest::At8(kWork + kCwIndex, 0));
        watch.ExpectChangesWithin(
            {{kWork - 0x100, kWork + kCwNames}, {kWork + kCwNames + kCmNameTableBytes, kWork + 3352 + 0x100}}, rows);
        EXPECT_EQ(n, c.names.size());
        EXPECT_EQ(Peek8(kWork + kCwNameCount), c.names.size());
        EXPECT_EQ(Table(n), c.names);
        EXPECT_EQ(Peek8(kWork + kCwIndex), c.mode == 2 ? 0 : 5);
        for (u32 j = n; j < kCmNameEntries; j++)
            EXPECT_EQ(Bytes(kWork + kCwNames + kCmNameEntryBytes * j, 36), std::vector<u8>(36, 0)) << j;
        // The pass's builder on its own, the work area in r0 alone: the same names from entry 0.
        Fill(kWork + kCwNames, kCmNameTableBytes, 0);
        const fen::Routine& builder = c.mode == 0 ? ConnMgrBuildNamesFirst_routine : ConnMgrBuildNamesSecond_routine;
        EXPECT_EQ(Call(builder, {kWork}).r0, c.names.size());
        EXPECT_EQ(Table(n), c.names);
    }
}

TEST_F(Layer2NamesTest, SlotNamesKeepTheirLengthsAndSkipEmptyNames) {
    const std::string longName(32, 'L');
    Slot(0, longName, "", 1);      // second name in use but empty
    Slot(1, "", "only-second", 1); // empty first name
    Slot(2, "c", "not-used", 2);   // any status but 1 keeps to the first name
    Selector(0);
    Put8(kWork + kCwNames + 36, 0xEE); // a 32-byte name runs to its entry's end, no zero after it
    fentest::MemoryWatch watch = WatchMemory();
    const u32 n = Call(ConnMgrAddSlotNames_routine, {kWork}).r0;
    // Nothing outside the name table (read back below) changes.
    watch.ExpectChangesWithin(std::vector<std::pair<u32, u32>>{{kWork, kWork + kCwNames},
                                                               {kWork + kCwNames + kCmNameTableBytes, kWork + 3352}},
                              {});
    EXPECT_EQ(Table(n), (Names{{0, longName}, {4, "only-second"}, {2, "c"}}));
    EXPECT_EQ(Peek8(kWork + kCwNames + kCneLength), 32);
    EXPECT_EQ(Peek8(kWork + kCwNames + 36), 0xEE);
}

TEST_F(Layer2NamesTest, CandidatesTriedOrHeardOnTheirChannelAreDone) {
    struct Cand {
        u32 outcome, channelByte, channel;
        bool done;
    };
    struct Case {
        std::vector<Cand> cands;
        u32 open, first;
    } cases[] = {
        // The last one's channel matches its byte only in its low half.
        {{{0, 5, 6, true}, {0, 0x85, 3, false}, {2, 0, 9, true}, {0, 3, 3, false}, {0, 3, 0x0104, false}}, 3, 1},
        {{{0, 0x80, 9, false}, {1, 0, 1, true}}, 1, 0},
        {{{1, 0, 1, true}, {3, 0, 1, true}}, 0, 0},
        {{{0, 0x7F, 0, false}}, 1, 0}, // channel 0 is no channel
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cands.size());
        Fill(kWork + kCwCandStatus, 44, 0);
        for (u32 k = 0; k < c.cands.size(); k++)
            Candidate(k, c.cands[k].outcome, c.cands[k].channelByte, c.cands[k].channel);
        Candidate(static_cast<u32>(c.cands.size()), 0, 0x80, 0); // past the count: untouched
        Put8(kWork + kCwCandCount, static_cast<u32>(c.cands.size()));
        Put8(kWork + kCwIndex, 9);
        Put8(kWork + kCwNameCount, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ConnMgrBuildCandidates_routine, {1}).r0, c.open);
        // The open count, the first open one, each candidate's channel byte with its done mark; the one
        // past the count untouched.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(kWork + kCwNameCount, c.open),
                                                fentest::At8(kWork + kCwIndex, c.first)};
        for (u32 k = 0; k < c.cands.size(); k++)
            rows.push_back(fentest::At8(Status(k) + kCcsChannel,
                                        (c.cands[k].channelByte & 0x7F) | (c.cands[k].done ? 0x80 : 0)));
        watch.ExpectChanges(rows);
    }
}

TEST_F(Layer2NamesTest, OtherModesOnlyReportTheCount) {
    Put8(kWork + kCwNameCount, 4);
    Put8(kWork + kCwNames, 0x33);
    EXPECT_EQ(CallChanging(ConnMgrBuildCandidates_routine, {3}, {}), 4u);
}

TEST_F(Layer2NamesTest, FixedNameMatchesOnlyWhenTheSearchAdmitsIt) {
    constexpr u32 kDesc = kWork + kCwCandDesc;
    struct Case {
        u32 selector;
        std::string name;
        u32 kind;
    } cases[] = {
        {0, kName8, 8}, {6, kName8, 8},   {0, std::string(kName8) + "-more", 8}, {0, "FIXEIGHX", 0}, {2, kName8, 0},
        {7, kName8, 0}, {0, "FIXEIG", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selector(c.selector);
        Fill(kDesc + kCcdName, 32, 0);
        PlantString(kDesc + kCcdName, c.name);
        EXPECT_EQ(CallChanging(ConnMgrMatchFixedName_routine, {kDesc}, {}), c.kind);
    }
}

TEST_F(Layer2NamesTest, ChannelMaskMarksAndFindsChannels) {
    const std::pair<u32, u32> notes[] = {{1, 0x0001},          {13, 0x1000}, {14, 0x1000},
                                         {0xFFFFFFFF, 0x1000}, {0, 0x0000},  {7, 0x0040}};
    for (auto [channel, bit] : notes) {
        SCOPED_TRACE(channel);
        Put16(kWork + kCwChannelMask, 0x8000);
        CallChanging(ConnMgrNoteChannel_routine, {channel}, {fentest::At16(kWork + kCwChannelMask, 0x8000 | bit)});
    }
    struct Find {
        u32 mask, n;
        s32 index;
    } finds[] = {
        {0x0006, 0, 1},  {0x0006, 1, 2},  {0x0006, 2, -1},  {0x0000, 0, -1},
        {0x1001, 1, 12}, {0xE000, 0, -1}, {0x1FFF, 12, 12}, {0x1FFF, 13, -1},
    };
    for (const Find& c : finds) {
        Put16(kWork + kCwChannelMask, c.mask);
        EXPECT_EQ(static_cast<s32>(CallChanging(ConnMgrActiveChannel_routine, {c.n}, {})), c.index)
            << std::hex << c.mask << " n " << c.n;
    }
}

} // namespace
} // namespace ov0_layer2_names_test
