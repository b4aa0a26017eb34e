// The random drop of a working-list entry, and an entry added by id to the
// four-entry list (at once, dropped again by the player, cancelled, or not
// committed for a non-player entity). The packing, the draws, the boxes, the
// log, the names, the sound path and the entry set-up veneer are real; the
// routine behind the veneer's word and the overlay-31 screen are doubled to
// their contracts, the message box's untranslated steps and its windows as
// the box fixture has them.
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/level_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace list_entries_test {
namespace {
using namespace level_fixture;

constexpr u32 kSetup = 0x023D5000, kScreen = 0x0238647C, kLoadedTest = CallWithConst34B_routine.address,
              kNameLine = DefInstNameFormat_routine.address, kShowLine = ShowEntityLineById_routine.address;
constexpr u32 kKind = 7, kLevel = 5;
constexpr u32 kAddSound = 0x0E03, kAddText = 0x0E04, kAddAskText = 0x0E05, kKeptText = 0x0E06;
constexpr u32 kStyle = 0x0220A800;

class ListEntriesTest : public LevelFixture, public ov29generator::WithGenerator<ListEntriesTest> {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        UseGenerator();
        UseBoxDoubles();
        Ov29Through(OpenMessageBoxB_routine.address, &OpenMessageBoxB); // recorded
        e = PutActor(1);
        d = Data(e);
        Put16(d + kDataId, kKind);
        Put8(d + kDataLevel, kLevel);
        Put16(d + kDataValue0E, 3);
        Put8(e + kEntActive, 1);
        Put8(d + kDataLeader, 1); // the party's leader: its side byte alone says the side
        shown.insert(e);
        SetMs8(kMsDisplay1A23E, 0); // the display shows every entity, not the followed one alone
        Plant32(0x02303B08, kAddSound);
        Plant32(0x02303B0C, kAddText);
        Plant32(0x02303B10, kAddAskText);
        Plant32(0x02303B14, kKeptText);
        // The name line's style: a layout with no line, so that it writes nothing.
        Plant32(0x02013738, kStyle);
        Plant32(kStyle, 6);
        Put8(kStyle + 8, 1);
        OverlayThrough(kMainProgram, kNameLine, &DefInstNameFormat);
        // The set-up routine behind the veneer's word (action slot, value):
        // the entry in use with the id.
        Plant32(0x0231EA14, kSetup);
        Fake(kSetup, [this](u32* r) {
            EXPECT_TRUE(r[0] >= r[3] && r[0] < r[3] + 64 && (r[0] - r[3]) % 8 == 0) << "an entry of the list r3";
            work = r[3];
            RecompWrite16(r[0], 0x6605);
            RecompWrite16(r[0] + 2, 0);
            RecompWrite16(r[0] + 4, r[1]);
            RecompWrite16(r[0] + 6, 9);
        });
        Fake(kLoadedTest, [](u32*) { return 1u; });
        // The entity's line runs for real, recorded: whose line it is shows in its call.
        Ov29Through(kShowLine, &ShowEntityLineById);
        // The list-edit screen: the player removes entry `removeAt` (or cancels).
        Fake(kScreen, [this](u32* r) {
            EXPECT_EQ(r[0], e);
            EXPECT_EQ(r[2], 1u);
            screenFlags.push_back(r[3]);
            if (removeAt < 0) return 0u;
            for (u32 i = static_cast<u32>(removeAt); i < 7; i++)
                for (u32 b = 0; b < 8; b += 2) RecompWrite16(r[1] + 8 * i + b, RecompRead16(r[1] + 8 * (i + 1) + b));
            RecompWrite8(r[1] + 56, 0);
            return 1u;
        });
    }
    // The entries after the ids free (bit 0 clear) but not zero, so that the
    // write-back's clear of their first byte shows.
    void List(std::vector<u32> ids) {
        PlantDistinct(d + kDataObjects, 32, 0x47);
        for (u32 i = ids.size(); i < 4; i++) Put8(d + kDataObjects + 8 * i, 0xA2);
        for (u32 i = 0; i < ids.size(); i++) {
            Put16(d + kDataObjects + 8 * i + 2, 0);
            Put8(d + kDataObjects + 8 * i, 5);
            Put16(d + kDataObjects + 8 * i + 4, ids[i]);
            Put16(d + kDataObjects + 8 * i + 6, 9);
        }
    }
    std::vector<u32> Ids() {
        std::vector<u32> out;
        for (u32 i = 0; i < 4; i++) {
            const u32 at = d + kDataObjects + 8 * i;
            if (Peek8(at) & 1) out.push_back(Peek16(at + 4));
            EXPECT_EQ(Peek16(at + 2) & 4, 0u) << "the added mark cleared in the block";
        }
        return out;
    }
    // Where the real message, name and log routines keep their state: their
    // own tests check it.
    static std::vector<std::pair<u32, u32>> Theirs() {
        std::vector<std::pair<u32, u32>> ranges = {{kHolder, kSecond + 0x1000},
                                                   {ov29planted::kNameRecords, ov29planted::kNameRecords + 0x100},
                                                   {kModeStateBlock + kMsHalf1D8, kModeStateBlock + kMsHalf1D8 + 4}};
        for (const auto& range : ov29services::TextScratchRanges()) ranges.push_back(range);
        return ranges;
    }
    // The entity and its data block: the routine's own records.
    std::vector<std::pair<u32, u32>> Own() const { return {{e, e + kGridEntityBytes}, {d, d + kDataBytes}}; }
    std::vector<u32> screenFlags;
    int removeAt = -1;
    u32 work = 0; // the working list in the routine's frame, as the set-up saw it
    u32 e = 0, d = 0;
};

TEST_F(ListEntriesTest, RandomDropClosesTheGap) {
    const u32 list = 0x0220A000;
    Fill(list, 64, 0);
    for (u32 i = 0; i < 5; i++) {
        Put8(list + 8 * i, 5 | 2);           // in use, marked
        Put8(list + 8 * i + 1, 0x40 + i);    // the byte after the flags, not theirs
        Put16(list + 8 * i + 4, 0x8164 + i); // whole halfwords, the sign bit set
        Put16(list + 8 * i + 6, 0x0300 + i);
    }
    Put16(list + 64, 0x5B5A);     // past the list
    Put8(list + 8 * 5, 0x82);     // a free entry with a mark: neither counted nor unmarked
    Put8(list + 8 * 7 + 1, 0x33); // the last entry's second byte, moved up and kept
    PlantDraws({{5, 1}});
    const ov29watch::RecordWatch watch(*nds, {{list, 66}});
    EXPECT_EQ(Call(DropRandomListEntry_routine, {0, list}).r0, 0x8165u);
    // The four left closed up with their marks cleared, every entry after them free.
    std::vector<u8> closed(64, 0);
    for (u32 i = 0; i < 4; i++) {
        const u32 from = i < 1 ? i : i + 1;
        closed[8 * i] = 5;
        closed[8 * i + 1] = static_cast<u8>(0x40 + from);
        closed[8 * i + 4] = static_cast<u8>(0x64 + from);
        closed[8 * i + 5] = 0x81;
        closed[8 * i + 6] = static_cast<u8>(from);
        closed[8 * i + 7] = 0x03;
    }
    closed[8 * 4] = 0x82;
    closed[8 * 6 + 1] = closed[8 * 7 + 1] = 0x33;
    watch.ExpectChanges({{list, closed}});
}

TEST_F(ListEntriesTest, AddByIdAtOnceOrDroppedAgain) {
    List({10, 20});
    constexpr u32 kId = 0x8177; // a whole halfword, its sign bit set
    {
        // The two entries written back as they were, the new one after them
        // with its mark cleared, the free entry's flags cleared.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddListEntryById_routine, {e, kId}).r0, 1u);
        const std::vector<fentest::ChangedBytes> rows = {watch.Kept(d + kDataObjects, 16),
                                                         {d + kDataObjects + 16, {5, 0x66, 0, 0, 0x77, 0x81, 9, 0}},
                                                         fentest::At8(d + kDataObjects + 24, 0)};
        watch.ExpectChanges(rows + watch.AsLeftWithin(Theirs()));
    }
    ExpectCallsTo(kSetup, {{work + 16, kId}});
    ExpectCallsTo(kNameLine, {{work + 0x40, d + kDataObjects + 16, 0}});
    ExpectCallsTo(kName, {{0, e, 0}});
    ExpectCallsTo(kArgCAC, {{0, kId}});
    EXPECT_EQ(Named(), (std::vector<std::pair<u32, u32>>{{0, e}}));
    EXPECT_EQ(ArgWord(kSsWordsCAC, 0), kId);
    EXPECT_EQ(sounds, (std::vector<u32>{kAddSound}));
    EXPECT_EQ(lines, (std::vector<std::string>{"T" + std::to_string(kAddText)}));
    ExpectCallsTo(kShowLine, {{e, kAddText}});
    EXPECT_TRUE(screenFlags.empty());

    // A full list: the box, then the screen, where the player drops the new
    // entry: the four written back as they were.
    List({10, 20, 30, 40});
    ForgetCalls();
    lines.clear();
    sounds.clear();
    removeAt = 4;
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddListEntryById_routine, {e, 77}).r0, 1u);
        watch.ExpectChangesWithin(Own(), {watch.Kept(d + kDataObjects, 32)});
    }
    ExpectCallsTo(kSetup, {{work + 32, 77}});
    ExpectCallsTo(kScreen, {{e, work, 1, 1}});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "T" + std::to_string(kAddAskText));
    ExpectCallsTo(OpenMessageBoxB_routine, {{0, kAddAskText, 1}});
    EXPECT_TRUE(CallsTo(kNameLine).empty());
    ExpectCallsTo(kName, {{0, e, 0}});
    EXPECT_TRUE(CallsTo(kArgCAC).empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"T" + std::to_string(kKeptText)}));
    ExpectCallsTo(kShowLine, {{e, kKeptText}});

    // A free entry ahead of two in use ends the copied list: the new entry
    // takes it, is written back first, and the entries after it are freed.
    List({10, 20, 30});
    Put8(d + kDataObjects, 0xA2);
    ForgetCalls();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddListEntryById_routine, {e, kId}).r0, 1u);
        const std::vector<fentest::ChangedBytes> rows = {{d + kDataObjects, {5, 0x66, 0, 0, 0x77, 0x81, 9, 0}},
                                                         fentest::At8(d + kDataObjects + 8, 0),
                                                         fentest::At8(d + kDataObjects + 16, 0),
                                                         fentest::At8(d + kDataObjects + 24, 0)};
        watch.ExpectChanges(rows + watch.AsLeftWithin(Theirs()));
    }
    ExpectCallsTo(kSetup, {{work, kId}});
}

TEST_F(ListEntriesTest, AddByIdCancelledOrNotCommitted) {
    List({10, 20, 30, 40});
    Put16(d + kDataObjects + 2, 0x8000);
    removeAt = -1;
    {
        // Cancelled: nothing of the entity or its block stored, no line.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddListEntryById_routine, {e, 77}).r0, 0u);
        watch.ExpectChangesWithin(Own(), {});
    }
    ExpectCallsTo(kScreen, {{e, work, 1, 1}});
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(CallsTo(kName).empty());

    // A non-player entity is never asked: thirty passes, then nothing at all.
    Put8(d + kDataSide, 1);
    ForgetCalls();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddListEntryById_routine, {e, 77}).r0, 1u);
        watch.ExpectUnchanged();
    }
    ExpectCallsTo(kSetup, {{work + 32, 77}});
    EXPECT_TRUE(CallsTo(kScreen).empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(CallsTo(kName).empty());
}

} // namespace
} // namespace list_entries_test
