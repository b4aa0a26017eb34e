// The slot summary from its three sources and back, the entry operations
// (links, marks, removal, addition, selection) on hand-written entry tables,
// and the slot list window's listing of a chain.
#include <cstring>

#include "game/main/dialogs/slots/tests/slot_fixture.h"

namespace slots_test {
namespace {

using namespace slottest;

class SlotsTest : public SlotTest {
protected:
    // The byte fields of the summary's four entries: the flags, the capped and the raw count. A byte stored
    // as a halfword writes its neighbour, here often with the value it already held. (The bits and id
    // halfwords are left out: the reset's compaction copies entries byte by byte.)
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kModule + 2) return 2; // the selection, a halfword over small values before it
            if (a < kEntries || a >= kEntries + 4 * 8) return 0;
            const u32 o = (a - kEntries) % 8;
            return o == 0 || o >= 6 ? 1 : 0;
        });
    }
    // A list object built over the given entries: the allocator's block, then the
    // value, the copied entries and their count, each entry's texts and parameter
    // words (the two looked-up bytes are the doubles' id + 1000 and + 2000), the window.
    std::vector<ChangedBytes> Listed(u32 l, u32 value, const std::vector<u32>& from, u32 window) {
        std::vector<ChangedBytes> rows = {{l, std::vector<u8>(700, 0xA5)},
                                          At32(kList, l),
                                          At32(l + 4, value),
                                          At16(l + 40, static_cast<u32>(from.size())),
                                          At8(l, window)};
        for (u32 i = 0; i < from.size(); i++) {
            std::vector<u8> entry(8);
            for (u32 b = 0; b < 8; b++) entry[b] = static_cast<u8>(Peek8(from[i] + b));
            const u32 id = Peek16(from[i] + 4);
            rows = rows + std::vector<ChangedBytes>{{l + 8 + 8 * i, entry},
                                                    At16(l + 684 + 2 * i, 0x8777),
                                                    At32(l + 44 + 80 * i + 16, id),
                                                    At16(l + 692 + 2 * i, id + 10146),
                                                    At32(l + 364 + 80 * i + 16, id),
                                                    At32(l + 364 + 80 * i + 20, id + 1000),
                                                    At32(l + 364 + 80 * i + 24, id + 2000)};
        }
        return rows;
    }
};

TEST_F(SlotsTest, SummaryFromARosterRecordAndBack) {
    const u32 rec = kRoster + 68 * 3;
    Fill(rec, 68, 0);
    Put8(rec, 1);
    Put16(rec + 4, 0xFECE); // kind -306: a signed halfword, its high byte not its low byte's sign
    Stub(KindIdInPoolQuad_routine, [](u32* r) { return r[0] == 0xFFFFFECE ? 1u : 0u; });
    for (u32 i = 0; i < 12; i++) Put8(rec + 20 + i, 0x40 + i);
    // Slot ids past a byte: a byte-wide copy of one shows.
    const u32 slots[4][3] = {{1, 0x1A4, 7}, {3, 0x2B5, 2}, {0, 0, 0}, {5, 0x3C6, 9}};
    for (u32 i = 0; i < 4; i++) {
        Put8(rec + 34 + 6 * i, slots[i][0]), Put16(rec + 36 + 6 * i, slots[i][1]);
        Put8(rec + 38 + 6 * i, slots[i][2]), Put8(rec + 39 + 6 * i, 0xEE);
    }
    PlantBytes(rec + 58, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'});
    Put8(rec + 68, 0x77); // the next record's first byte: no terminator in the field
    struct Case {
        u32 slot, team, join;
        char code;
    };
    const Case cases[] = {{1, 1, 0, 'Y'}, {1, 0, 1, 'F'}, {0, 1, 1, 'D'}, {0, 0, 0, 'W'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        inSlot = c.slot, selected = c.team, canJoin = c.join;
        PlantDistinct(kSummary, 96, 0xAA), Fill(kName, 16, 0x5C), Fill(kBits, 12, 0x5C);
        ClearCalls();
        // The summary: no entity, the team flag, four entries (byte +1 untouched; the flag bits of the
        // kind; the capped count from the raw one), the kind flag and the kind; the formatted name and
        // the member's bits beside it.
        std::vector<ChangedBytes> changes = {At32(kSummary, 0),
                                             At8(kSummary + 44, c.team),
                                             At8(kSummary + 88, 1),
                                             At16(kSummary + 90, 0xFECE),
                                             {kBits, Bytes(rec + 20, 12)}};
        const std::string name = std::string(1, c.code) + ":ABCDEFGHIJ";
        changes.push_back({kName, std::vector<u8>(name.begin(), name.end() + 1)});
        std::vector<ArgList> counted;
        for (u32 i = 0; i < 4; i++) {
            const u32 s = kEntries + 8 * i;
            changes.push_back(At8(s, slots[i][0]));
            changes.push_back(At16(s + 2, 0x300));
            changes.push_back(At16(s + 4, slots[i][1]));
            changes.push_back(At8(s + 6, (slots[i][1] + slots[i][2]) & 0xFF));
            changes.push_back(At8(s + 7, slots[i][2]));
            counted.insert(counted.end(), {{s}, {s}}); // the instance's set-up counts it too
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Rec68SlotsStore_routine, {3}), 1u);
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
        // Every roster query is about member 3; the team flag asks once more.
        ExpectCallsTo(RosterSlotContains_routine, {{3}});
        ExpectCallsTo(RosterMemberCanJoin_routine, c.slot ? std::vector<ArgList>{} : std::vector<ArgList>{{3}});
        ExpectCallsTo(DefInstFlagsFor_routine, {{0xFFFFFECE, rec + 20}});
        ExpectCallsTo(DefInstCount_routine, counted);
        ExpectCallsTo(RosterMemberIsSelected_routine,
                      c.slot ? std::vector<ArgList>{{3}, {3}} : std::vector<ArgList>{{3}});
    }
    // Back: flags, id and raw count only.
    Put8(kEntries, 0x0B), Put16(kEntries + 4, 0x4C8), Put8(kEntries + 7, 4), Put8(kEntries + 6, 55);
    Put16(kModule + 2, 0xFFFE); // the selected index is signed
    std::vector<ChangedBytes> back;
    const u32 loaded[4][3] = {{0x0B, 0x4C8, 4}, {3, 0x2B5, 2}, {0, 0, 0}, {5, 0x3C6, 9}};
    for (u32 i = 0; i < 4; i++) {
        const u32 e = rec + 34 + 6 * i;
        Put8(e, 0x70 + i), Put16(e + 2, 0x7170), Put8(e + 4, 0x77); // stale: every field written shows
        back.insert(back.end(), {At8(e, loaded[i][0]), At16(e + 2, loaded[i][1]), At8(e + 4, loaded[i][2])});
    }
    EXPECT_EQ(CallChanging(Rec68SlotsLoad_routine, {3}, back), 0xFFFFFFFEu);
    // A record not in use: 0 and nothing written.
    Put8(rec, 0);
    ClearCalls();
    EXPECT_EQ(CallChanging(Rec68SlotsStore_routine, {3}, {}), 0u);
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(SlotsTest, SummaryFromATeamRecordAndAGridEntity) {
    const u32 q = kTeamRecords + 104 * 2;
    Fill(q, 104, 0);
    Put16(q + 8, 0xFFFF);
    Put16(q + 12, 0xFECD); // kind -307: a signed halfword, its high byte not its low byte's sign
    Stub(KindIdInPoolQuad_routine, [](u32* r) { return r[0] == 0xFFFFFECD ? 1u : 0u; });
    PlantString(q + 94, "Tm");
    for (u32 i = 0; i < 4; i++)
        PlantBytes(q + 28 + 8 * i, {static_cast<u8>(i), 0, 9, 9, static_cast<u8>(10 + i), 5, 3, 4}); // ids 0x50A + i
    PlantDistinct(q + 76, 12, 7); // the record's bits, copied whole to the summary's
    selected = 1;
    // Member -1: team flag 0 and code 'F' with no lookup; a member with the top bit set is asked about
    // as a signed index.
    struct Case {
        u32 member, team;
        const char* name;
        std::vector<ArgList> asked;
    } cases[] = {{0xFFFF, 0, "F:Tm", {}}, {0x8006, 1, "Y:Tm", {{0xFFFF8006}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put16(q + 8, c.member);
        PlantDistinct(kSummary, 96, 0xAA), Fill(kName, 16, 0x5C), Fill(kBits, 12, 0x5C);
        ClearCalls();
        // The entries take flags, id, capped and raw counts from the record, the kind's flag bits;
        // byte +1 stays.
        std::vector<ChangedBytes> changes = {
            At32(kSummary, 0),          At8(kSummary + 44, c.team),
            At8(kSummary + 88, 1),      At16(kSummary + 90, 0xFECD),
            {kBits, Bytes(q + 76, 12)}, {kName, std::vector<u8>(c.name, c.name + std::strlen(c.name) + 1)}};
        std::vector<ArgList> counted;
        for (u32 i = 0; i < 4; i++) {
            const u32 e = kEntries + 8 * i;
            changes.insert(changes.end(), {At8(e, i), At16(e + 2, 0x300), At16(e + 4, 0x50A + i), At8(e + 6, 14 + i),
                                           At8(e + 7, 4)});
            counted.insert(counted.end(), {{e}, {e}});
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(StateRecord104SlotsStore_routine, {2}), 1u);
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
        ExpectCallsTo(RosterMemberIsSelected_routine, c.asked);
        ExpectCallsTo(DefInstFlagsFor_routine, {{0xFFFFFECD, q + 76}});
        ExpectCallsTo(DefInstCount_routine, counted);
    }
    // Back: every field of the entries but byte +1 to the record the module names.
    Answer(StateRecord104At_routine, 0x02140000);
    Put16(kModule + 2, 1);
    Fill(0x02140000, 104, 0xAA); // what the destination held: the bytes not loaded keep it
    std::vector<ChangedBytes> back;
    for (u32 i = 0; i < 4; i++) {
        const u32 d = 0x02140000 + 28 + 8 * i;
        back.insert(back.end(),
                    {At8(d, i), At16(d + 2, 0x300), At16(d + 4, 0x50A + i), At8(d + 6, 14 + i), At8(d + 7, 4)});
    }
    ClearCalls();
    EXPECT_EQ(CallChanging(StateRecord104SlotsLoad_routine, {2}, back), 1u);
    ExpectCallsTo(StateRecord104At_routine, {{2}});
    // A grid entity: name through overlay 29, 34 bytes saved, the leader byte, no entries written.
    Plant32(kEntity + 0xB4, kEntityData);
    Plant32(0x0203FA54, kName);
    Put16(kEntityData + 2, 0x2A4D), Put16(kEntityData + 4, 0xFFF9), Put8(kEntityData + 7, 1);
    for (u32 i = 0; i < 34; i++) Put8(kEntityData + 292 + i, i + 1);
    PlantDistinct(kEntityData + 156, 12, 3);
    Stub(FormatKind1NameAlt_routine);
    PlantDistinct(kSummary, 96, 0xAA), Fill(kSave, 34, 0x5C), Fill(kBits, 12, 0x5C);
    ClearCalls();
    EXPECT_EQ(CallChanging(EntitySlotsStore_routine, {kEntity},
                           {At32(kSummary, kEntity),
                            At8(kSummary + 44, 1),
                            At8(kSummary + 88, 1),
                            At16(kSummary + 90, 0x2A4D),
                            {kSave, Bytes(kEntityData + 292, 34)},
                            {kBits, Bytes(kEntityData + 156, 12)}}),
              1u);
    ExpectCallsTo(FormatKind1NameAlt_routine, {{kName, kEntityData}});
    // The kind flag compares the signed kind with -7: a kind whose low byte alone reads -7 is another.
    Put16(kEntityData + 4, 0x01F9);
    Run(EntitySlotsStore_routine, {kEntity});
    EXPECT_EQ(Peek8(kSummary + 88), 0u);
    Fill(kEntityData + 292, 34, 0), Put8(kEntityData + 7, 0);
    EXPECT_EQ(CallChanging(EntitySlotsLoad_routine, {kEntity},
                           {{kEntityData + 292, Bytes(kSave, 34)}, At8(kEntityData + 7, 1)}),
              1u);
}

TEST_F(SlotsTest, LinksAndChains) {
    struct Case {
        std::initializer_list<std::pair<u32, u32>> entries;
        u32 n, possible;
        std::vector<ArgList> asked; // the ids asked whether they are linkable
    };
    // clang-format off
    const Case cases[] = {
        {{{1, 10}, {1, 11}, {1, 12}, {1, 13}}, 0, 1, {{10}, {11}}},
        {{{1, 10}, {1, 11}, {1, 12}, {1, 13}}, 3, 0, {{13}}},                   // no next chain
        {{{1, 10}, {0, 11}, {1, 12}, {1, 13}}, 0, 0, {{10}}},                   // the next entry is absent
        {{{1, 10}, {3, 11}, {1, 12}, {3, 13}}, 0, 1, {{10}, {11}, {12}}},       // chains 0-1 and 2-3
        {{{1, 10}, {3, 11}, {1, 10}, {3, 13}}, 0, 0, {{10}, {11}, {10}}},       // a shared id
        {{{1, 0x10A}, {3, 11}, {1, 10}, {3, 13}}, 0, 1, {{0x10A}, {11}, {10}}}, // ids alike in their low byte only
        {{{1, 10}, {1, 11}, {3, 10}, {1, 13}}, 0, 0, {{10}, {11}}},             // the shared id in the next chain's tail
        {{{1, 138}, {1, 11}, {1, 12}, {1, 13}}, 0, 0, {{138}}},                 // n not linkable
        {{{1, 10}, {1, 950}, {1, 12}, {1, 13}}, 0, 0, {{10}, {950}}},           // the next start not linkable
        {{{1, 10}, {1, 11}, {3, 950}, {1, 13}}, 0, 1, {{10}, {11}}},            // its tail is not tested
        {{{1, 0x800A}, {1, 11}, {1, 12}, {1, 13}}, 0, 0, {{0x800A}}},           // an id is unsigned
        {{{1, 10}, {1, 0x8123}, {1, 12}, {1, 13}}, 0, 0, {{10}, {0x8123}}},     // the next start's too
        {{{1, 10}, {1, 11}, {3, 0x8010}, {3, 0x8010}}, 0, 0, {{10}, {11}}},     // a shared id past the sign bit
        // The next chain ends at the fourth entry: the bytes behind the table, linked and with n's id, are none.
        {{{1, 10}, {1, 11}, {3, 12}, {3, 13}, {3, 10}}, 0, 1, {{10}, {11}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Entries(c.entries);
        // The bytes beside each id are not its own: an id read wider shows.
        for (u32 i = 0; i < 4; i++) {
            Put8(kEntries + 8 * i + 1, 0xA1 + i), Put16(kEntries + 8 * i + 2, 0x8102 + 0x1000 * i);
            Put16(kEntries + 8 * i + 6, 0x9306 + 0x1000 * i);
        }
        ClearCalls();
        EXPECT_EQ(CallChanging(SlotLinkPossible_routine, {c.n}, {}), c.possible);
        ExpectCallsTo(DefIdOutsideSetA_routine, c.asked);
    }
    // Linking: bit 1 set on the next start, its mark A cleared, mark B too with the team flag; the
    // link noted and a rebuild asked for.
    Entries({{1, 10}, {0x0D, 11}, {1, 12}, {1, 13}});
    Put8(kSummary + 44, 1);
    Put8(kMade, 0);
    Plant32(kModule + 8, kMenu);
    Put8(kMenu + 997, 0);
    CallChanging(SlotLink_routine, {0}, {At8(kEntries + 8, 3), At8(kMade, 1), At8(kMenu + 997, 1)});
    EXPECT_EQ(CallChanging(SlotLinkMadeGet_routine, {}, {}), 1u);
    CallChanging(SlotLinkMadeClear_routine, {}, {At8(kMade, 0)});
    EXPECT_EQ(CallChanging(SlotLinkMadeGet_routine, {}, {}), 0u);
    Put8(kMenu + 997, 0);
    CallChanging(SlotLink_routine, {0}, {At8(kEntries + 16, 3), At8(kMade, 1), At8(kMenu + 997, 1)}); // 0-1 and 2
    std::vector<u32> bit1;
    for (u32 n = 0; n < 4; n++) bit1.push_back(CallChanging(Rec8FlagBit1_routine, {n}, {}));
    EXPECT_EQ(bit1, (std::vector<u32>{1, 1, 0, 0})) << "entry 3 has no successor";
    Put8(kMenu + 997, 0);
    CallChanging(SlotUnlink_routine, {0}, {At8(kEntries + 8, 1), At8(kEntries + 16, 1), At8(kMenu + 997, 1)});
    // Nothing linked after n: nothing cut, no rebuild.
    Put8(kMenu + 997, 0);
    CallChanging(SlotUnlink_routine, {0}, {});
    // A chain to the last entry is cut there, the bytes behind the table as they were.
    Entries({{1, 10}, {3, 11}, {3, 12}, {3, 13}});
    Put8(kMenu + 997, 0);
    CallChanging(SlotUnlink_routine, {0},
                 {At8(kEntries + 8, 1), At8(kEntries + 16, 1), At8(kEntries + 24, 1), At8(kMenu + 997, 1)});
    // A link that is not possible (a shared id) changes nothing and asks for no rebuild.
    Entries({{1, 10}, {1, 10}, {1, 12}, {1, 13}});
    Put8(kMade, 0), Put8(kMenu + 997, 0);
    CallChanging(SlotLink_routine, {0}, {});
    // Moves keep chains together (the routines of the definitions layer run for real; they rewrite
    // the entry behind the moved chains as it was).
    // Every byte of an entry other than its flags and id is its own, so an entry moves whole.
    Entries({{1, 10}, {3, 11}, {1, 12}, {1, 13}});
    for (u32 i = 0; i < 4; i++) {
        Put8(kEntries + 8 * i + 1, 0xA1 + i), Put16(kEntries + 8 * i + 2, 0x8102 + 0x1000 * i);
        Put16(kEntries + 8 * i + 6, 0x9306 + 0x1000 * i);
    }
    std::vector<u8> entry[4];
    for (u32 i = 0; i < 4; i++) entry[i] = Bytes(kEntries + 8 * i, 8);
    const auto order = [&entry](std::initializer_list<u32> list) {
        std::vector<u8> out;
        for (u32 i : list) out.insert(out.end(), entry[i].begin(), entry[i].end());
        return out;
    };
    MemoryWatch down = WatchMemory();
    EXPECT_EQ(static_cast<s32>(Run(SlotChainMoveDown_routine, {0})), 1);
    down.ExpectChanges({{kEntries, order({2, 0, 1})}, down.Kept(kEntries + 24, 8)});
    MemoryWatch up = WatchMemory();
    EXPECT_EQ(static_cast<s32>(Run(SlotChainMoveUp_routine, {1})), 0);
    up.ExpectChanges({{kEntries, order({0, 1, 2})}, up.Kept(kEntries + 24, 8)});
    // Reorder possible: n > 0, or a second chain.
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {2}, {}), 1u);
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {1}, {}), 1u);
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {0}, {}), 1u);
    Entries({{1, 10}, {3, 11}, {3, 12}, {3, 13}});
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {0}, {}), 0u) << "one chain, the last entry linked too";
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {2}, {}), 1u) << "n past 0 moves within the one chain";
    Put8(kEntries + 32, 1);
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {0}, {}), 0u) << "a start behind the table is none";
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {0xFFFFFFFF}, {}), 0u) << "n is signed";
    Entries({{1, 10}, {3, 11}, {0, 12}, {1, 13}});
    EXPECT_EQ(CallChanging(SlotReorderPossible_routine, {0}, {}), 0u) << "an absent entry ends the scan";
}

TEST_F(SlotsTest, MarksSelectionRemovalAndAddition) {
    // Mark A toggles without the team flag; mark B is a single choice with it. Each toggle asks the
    // menu to rebuild its rows.
    Entries({{1, 10}, {1, 11}, {1, 12}, {1, 13}});
    Plant32(kModule + 8, kMenu);
    struct Toggle {
        u32 team, n;
        std::vector<u32> flags;
    } toggles[] = {
        {0, 2, {1, 1, 5, 1}}, {0, 0, {5, 1, 5, 1}}, {0, 0, {1, 1, 5, 1}}, // A on, on, off
        {1, 1, {1, 9, 5, 1}}, {1, 3, {1, 1, 5, 9}}, {1, 3, {1, 1, 5, 1}}, // B to 1, moved to 3, off
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(std::to_string(t.team) + " " + std::to_string(t.n));
        Put8(kSummary + 44, t.team), Put8(kMenu + 997, 0);
        std::vector<ChangedBytes> changes = {At8(kMenu + 997, 1)};
        for (u32 i = 0; i < 4; i++) changes.push_back(At8(kEntries + 8 * i, t.flags[i]));
        MemoryWatch watch = WatchMemory();
        Call(SlotMarkToggle_routine, {t.n});
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
    }
    // No menu open: no rebuild asked for.
    Plant32(kModule + 8, 0);
    CallChanging(Rec68ModuleFlagSet_routine, {}, {});
    Plant32(kModule + 8, kMenu);
    // Selection: held to 0..3 (4 too in the extra-row modes 2, 3 and 6), then back to its chain's start.
    struct Case {
        u32 mode;
        s32 value, selected;
    };
    Entries({{1, 10}, {3, 11}, {3, 12}, {1, 13}});
    const Case cases[] = {{1, -5, 0}, {1, -1, 0}, {1, 0, 0}, {1, 9, 3}, {1, 4, 3}, {1, 3, 3}, {1, 2, 0}, {1, 1, 0},
                          {2, 9, 0},  {2, 4, 4},  {6, 4, 4}, {6, 5, 0}, {3, 3, 3}, {3, 4, 4}, {7, 4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.value));
        Plant32(kModule + 12, c.mode);
        Put16(kModule + 2, 0x7777);
        CallChanging(Rec68SelectedSet_routine, {static_cast<u32>(c.value)},
                     {At16(kModule + 2, static_cast<u32>(c.selected))});
        EXPECT_EQ(static_cast<s32>(CallChanging(Rec68CountGet_routine, {}, {})), c.selected);
    }
    // The selected chain running to the last entry: removed up to there, nothing behind the table.
    Entries({{1, 10}, {1, 11}, {3, 12}, {3, 13}});
    Put16(kModule + 2, 1), Put8(kMenu + 997, 0);
    CallChanging(Rec8TableReset_routine, {},
                 {At8(kEntries + 8, 0), At8(kEntries + 16, 0), At8(kEntries + 24, 0), At8(kMenu + 997, 1)});
    // Removal of the chain at the selection (entries 1 and 2), then packing: entry 3 moves to 1,
    // the free entries 2 and 3 are cleared; the selection stays.
    Entries({{1, 10}, {1, 11}, {3, 12}, {1, 13}});
    Put16(kModule + 2, 1), Put8(kMenu + 997, 0);
    CallChanging(Rec8TableReset_routine, {},
                 {{kEntries + 8,
                   {1, static_cast<u8>(PadByte(3)), static_cast<u8>(FlagBits(3)), static_cast<u8>(FlagBits(3) >> 8),
                    13, 0, 0, 0}},
                  At8(kEntries + 16, 0),
                  At8(kEntries + 24, 0),
                  At8(kMenu + 997, 1)});
    // Addition into the first free entry: flags, id, a raw count of 0 (the capped count, taken after,
    // counts it), the bits for the member's kind.
    Put16(kSummary + 90, 0xFECE); // kind -306: a signed halfword, its high byte not its low byte's sign
    Put8(kEntries + 16 + 7, 0x66);
    Put8(kMenu + 997, 0);
    ClearCalls();
    const u32 e = kEntries + 16;
    EXPECT_EQ(CallChanging(Rec8TableFill_routine, {321},
                           {At8(e, 5), At16(e + 2, 0x300), At16(e + 4, 321), At8(e + 6, 0x41), At8(e + 7, 0)}),
              2u);
    ExpectCallsTo(DefInstFlagsFor_routine, {{0xFFFFFECE, kBits}});
    ExpectCallsTo(DefInstCount_routine, {{e}});
    EXPECT_EQ(CallChanging(SlotTableFull_routine, {}, {}), 0u);
    Run(Rec8TableFill_routine, {322});
    const u32 past = Peek8(kEntries + 32);
    Put8(kEntries + 32, 0x80); // flags past the four entries, not present: no entry of the table
    EXPECT_EQ(CallChanging(SlotTableFull_routine, {}, {}), 1u);
    Put8(kEntries + 32, past);
    EXPECT_EQ(static_cast<s32>(CallChanging(Rec8TableFill_routine, {323}, {})), -1) << "full: nothing written";
    // Small accessors.
    Put8(kSummary + 88, 0);
    EXPECT_EQ(CallChanging(SlotKindFlagIsClear_routine, {}, {}), 1u);
    Put8(kSummary + 88, 0x80);
    EXPECT_EQ(CallChanging(SlotKindFlagIsClear_routine, {}, {}), 0u);
    Plant32(0x02041174, kEntries + 4), Plant32(0x02041170, kExtra);
    Put16(kExtra + 84, 0x83E7), Put16(kEntries + 8 * 3 + 4, 0x800D); // u16 ids with the top bit set
    EXPECT_EQ(CallChanging(Rec68ModuleValue_routine, {1}, {}), 13u);
    EXPECT_EQ(CallChanging(Rec68ModuleValue_routine, {3}, {}), 0x800Du);
    EXPECT_EQ(CallChanging(Rec68ModuleValue_routine, {4}, {}), 0x83E7u);
    Plant32(0x0203FD40, 0x02101234), Plant32(0x0203FD34, 0x02105678);
    EXPECT_EQ(CallChanging(Rec68TableAddr_routine, {}, {}), 0x02101234u);
    EXPECT_EQ(CallChanging(Rec68TableAddrB_routine, {}, {}), 0x02105678u);
}

TEST_F(SlotsTest, ListWindowListsAChain) {
    static std::vector<u32> pages;
    // Window ids are signed bytes; these have the top bit set.
    constexpr u32 kOneId = 0xFFFFFFA8, kPagesId = 0xFFFFFFA9;
    Stub(WinKindECreate_routine, [](u32*) { return kOneId; });
    Stub(WinKindECreatePages_routine, [](u32* r) {
        pages.assign(
            {r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), fen::StackArg(3)});
        return kPagesId;
    });
    Stub(DefInstByte21_routine, [](u32* r) { return fen::Ld16(r[0] + 4) + 1000; });
    Stub(DefByteAt2_routine, [](u32* r) { return fen::Ld16(r[0] + 4) + 2000; });
    Answer(WinKindEIsOpen_routine, 1);
    Plant32(0x020419F0, 0x8777);                                      // the title text: a halfword past the sign bit
    Plant32(0x020419F8, 0x02340000), Plant32(0x020419FC, 0x5EC0DD01); // the template and its second word
    Plant32(kList, 0x02109999);
    // Start 1: entry 2 absent (skipped), entry 3 linked: listed 1 and 3.
    Entries({{1, 10}, {1, 11}, {0, 12}, {3, 13}});
    for (u32 i = 0; i < 4; i++)
        Put8(kEntries + 8 * i + 6, 0x60 + i), Put8(kEntries + 8 * i + 7, 0x70 + i); // beside the ids
    MemoryWatch chain = WatchMemory();
    EXPECT_EQ(Run(Rec68ListBuild_routine, {kEntries, 4, 1, 0xBEEF}), kPagesId);
    const u32 l = Peek32(kList);
    chain.ExpectChanges(Listed(l, 0xBEEF, {kEntries + 8, kEntries + 24}, kPagesId));
    ExpectCallsTo(MemAlloc_routine, {{700, 8}});
    ExpectCallsTo(DefInstByte21_routine, {{l + 8}, {l + 16}});
    ExpectCallsTo(DefByteAt2_routine, {{l + 8}, {l + 16}});
    EXPECT_EQ(Peek32(l + 4), 0xBEEFu);
    EXPECT_EQ(Peek16(l + 40), 2u);
    EXPECT_EQ(Bytes(l + 8, 8), Bytes(kEntries + 8, 8));
    EXPECT_EQ(Bytes(l + 16, 8), Bytes(kEntries + 24, 8));
    EXPECT_EQ(pages, (std::vector<u32>{0x02340000, 0x5EC0DD01, 0, 2, l + 684, l + 44, l + 692, l + 364}));
    EXPECT_EQ((std::vector<u32>{Peek16(l + 684), Peek16(l + 686), Peek16(l + 692), Peek16(l + 694)}),
              (std::vector<u32>{0x8777, 0x8777, 11 + 10146, 13 + 10146}));
    EXPECT_EQ((std::vector<u32>{Peek32(l + 44 + 16), Peek32(l + 364 + 80 + 16), Peek32(l + 364 + 80 + 20),
                                Peek32(l + 364 + 80 + 24)}),
              (std::vector<u32>{11, 13, 1013, 2013}));
    ClearCalls();
    EXPECT_EQ(CallChanging(Rec68ListDone_routine, {}, {}), 0u);
    ExpectCallsTo(WinKindEIsOpen_routine, {{kPagesId}}); // the list window built above
    Answer(WinKindEIsOpen_routine, 0);
    EXPECT_EQ(CallChanging(Rec68ListDone_routine, {}, {}), 1u);
    // Nothing listed: start at the end, or an absent start.
    EXPECT_EQ(static_cast<s32>(CallChanging(Rec68ListBuild_routine, {kEntries, 2, 2, 0}, {})), -2);
    EXPECT_EQ(static_cast<s32>(CallChanging(Rec68ListBuild_routine, {kEntries, 1, 1, 0}, {})), -2)
        << "a present entry at the count is past the end";
    EXPECT_EQ(static_cast<s32>(CallChanging(Rec68ListBuild_routine, {kEntries, 4, 2, 0}, {})), -2);
    // One entry: the one-page window; the name id in 16 bits.
    Put16(kEntries + 4, 60000);
    ClearCalls();
    MemoryWatch single = WatchMemory();
    EXPECT_EQ(Run(Rec68ListBuild_routine, {kEntries, 4, 0, 0xC0DEC0DE}), kOneId);
    const u32 l2 = Peek32(kList);
    single.ExpectChanges(Listed(l2, 0xC0DEC0DE, {kEntries}, kOneId));
    ExpectCallsTo(WinKindECreate_routine,
                  {{0x02340000, 0x5EC0DD01, 0, 0x8777, l2 + 44, (60000 + 10146) & 0xFFFF, l2 + 364}});
    // A name id past the sign bit is handed on unsigned.
    Put16(kEntries + 4, 25000);
    ClearCalls();
    EXPECT_EQ(Run(Rec68ListBuild_routine, {kEntries, 4, 0, 0}), kOneId);
    ExpectCallsTo(WinKindECreate_routine,
                  {{0x02340000, 0x5EC0DD01, 0, 0x8777, Peek32(kList) + 44, 25000 + 10146, Peek32(kList) + 364}});
    MemoryWatch alone = WatchMemory();
    EXPECT_EQ(Run(Rec68ListBuildOne_routine, {kEntries + 24, 0xFFFFFFFB}), kOneId);
    alone.ExpectChanges(Listed(Peek32(kList), 0xFFFFFFFB, {kEntries + 24}, kOneId));
    // Created alone: the allocator's block with the value and no window yet, handed back.
    Plant32(kList, 0x02109999);
    ClearCalls();
    MemoryWatch created = WatchMemory();
    const u32 l3 = Run(Rec68ListCreate_routine, {0x8000BEEF});
    created.ExpectChanges(
        {{l3, std::vector<u8>(700, 0xA5)}, At32(kList, l3), At32(l3 + 4, 0x8000BEEF), At8(l3, 0xFE)});
    ExpectCallsTo(MemAlloc_routine, {{700, 8}});
    // Shown alone over a planted object: the count's entries and no further (the fourth keeps its bytes),
    // ids past the sign bit handed on as unsigned halfwords.
    PlantDistinct(l3, 700, 0x68);
    Put16(l3 + 40, 3);
    const u32 ids[3] = {0x8123, 7, 0xFFFF};
    for (u32 i = 0; i < 3; i++) Put16(l3 + 8 + 8 * i + 4, ids[i]);
    ClearCalls();
    MemoryWatch shown = WatchMemory();
    EXPECT_EQ(Run(Rec68ListShow_routine), kPagesId);
    std::vector<ChangedBytes> rows = {At8(l3, kPagesId & 0xFF)};
    std::vector<fentest::ArgList> byte21, byteAt2;
    for (u32 i = 0; i < 3; i++) {
        rows = rows + std::vector<ChangedBytes>{At16(l3 + 684 + 2 * i, 0x8777),
                                                At32(l3 + 44 + 80 * i + 16, ids[i]),
                                                At16(l3 + 692 + 2 * i, (ids[i] + 10146) & 0xFFFF),
                                                At32(l3 + 364 + 80 * i + 16, ids[i]),
                                                At32(l3 + 364 + 80 * i + 20, ids[i] + 1000),
                                                At32(l3 + 364 + 80 * i + 24, ids[i] + 2000)};
        byte21.push_back({l3 + 8 + 8 * i});
    }
    shown.ExpectChanges(rows);
    ExpectCallsTo(DefInstByte21_routine, byte21);
    ExpectCallsTo(DefByteAt2_routine, byte21);
    EXPECT_EQ(pages, (std::vector<u32>{0x02340000, 0x5EC0DD01, 0, 3, l3 + 684, l3 + 44, l3 + 692, l3 + 364}));
    // The screens' continuation gets the object's word from the global the pool names.
    Plant32(0x02041A10, 0x02108000), Plant32(0x02108000, 0x0210C0DE);
    Plant32(0x02041A14, 0x02300000);
    Fake(0x02300000, [](u32* r) { return r[0] ^ r[1] ^ 0x5A5A0000; });
    EXPECT_EQ(CallChanging(ForwardWorkPtr_routine, {0, 0x12345678}, {}), 0x0210C0DEu ^ 0x12345678u ^ 0x5A5A0000u);
}

// The module's two continuations hand their arguments on: Rec68Forward the
// value as r1 after its pool's object word, ForwardPlainA all four as they came.
TEST_F(SlotsTest, ContinuationsHandTheirArgumentsOn) {
    Plant32(0x0203FD28, 0x0210A5C3);
    Plant32(0x0203FD24, 0x02300000);
    Fake(0x02300000, [](u32* r) { return r[0] ^ r[1] ^ 0x5A5A0000; });
    EXPECT_EQ(CallChanging(Rec68Forward_routine, {0x87654321}, {}), 0x0210A5C3u ^ 0x87654321u ^ 0x5A5A0000u);
    ExpectCallsTo(0x02300000, {{0x0210A5C3, 0x87654321}});
    ClearCalls();
    Plant32(0x020401A4, 0x02300100);
    Fake(0x02300100, [](u32* r) { return r[0] + r[1] + r[2] + r[3]; });
    EXPECT_EQ(CallChanging(ForwardPlainA_routine, {0x11, 0x2200, 0x330000, 0x44000000}, {}), 0x44332211u);
    ExpectCallsTo(0x02300100, {{0x11, 0x2200, 0x330000, 0x44000000}});
    // The screens' entry without an id list: r3 cleared, the rest as they came, a tail jump (the callee
    // returns to the caller).
    ClearCalls();
    Plant32(0x02040198, 0x02300200);
    Fake(0x02300200, [](u32* r) { return r[0] ^ r[1] ^ r[2] ^ r[3]; });
    EXPECT_EQ(CallChanging(ForwardR3ZeroA_routine, {0x11, 0x2200, 0x330000, 0x44000000}, {}), 0x00332211u);
    ExpectCallsTo(0x02300200, {{0x11, 0x2200, 0x330000, 0}});
    EXPECT_EQ(CallsTo(0x02300200).at(0).lr, fentest::kTestReturn);
}

// The summary's kind flag: 1 for a kind of the group of four, else 0, over a byte that held the other.
TEST_F(SlotsTest, KindFlagFollowsTheGroupOfFour) {
    for (auto [kind, flag] : {std::pair{50u, 1u}, {51u, 0u}, {0x80000032u, 0u}}) {
        SCOPED_TRACE(kind);
        Put8(kSummary + 88, flag ? 0 : 0xC3);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        Call(Rec68KindFlagSet_routine, {kind, 0x0BAD0001});
        watch.ExpectChanges({At8(kSummary + 88, flag)});
        ExpectCallList({{KindIdInPoolQuad_routine.address, {kind}}});
    }
}

} // namespace
} // namespace slots_test
