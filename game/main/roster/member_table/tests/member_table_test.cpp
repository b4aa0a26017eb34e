// The member table's searches, adding, creating, clearing and compaction,
// and the transfer form with the member cell test.
#include <cstring>

#include "game/main/roster/tests/block_fixture.h"

namespace member_table_test {
namespace {
using namespace rostertest;

class MemberTableTest : public BlockTest {
protected:
    static constexpr u32 kBoundWord = 0x02100010, kKind532Word = 0x02100020, kFormat = 0x02100100;
    static constexpr u32 kSource = 0x02300000, kMap = 0x02300400, kName = 0x02300800;
    void SetUp() override {
        BlockTest::SetUp();
        Plant32(0x020559D0, 300);        // the bound for kind 532
        Plant32(0x020559D4, kBoundWord); // the other kinds' bound
        Plant32(kBoundWord, 8);
        Plant32(0x02055D44, 0x0001C0DE);
        Plant32(0x02055D48, kKind532Word);
        Plant32(0x02055CC8, kFormat);
        Spy(SeenBitSet_routine.address);
        Spy(DebugFormat256_routine.address);
    }
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args = {}) { return Call(routine, args).r0; }
    void Source(u32 kind, u8 fill) {
        Fill(kSource, 68, fill);
        Put8(kSource, 1);
        Put16(kSource + kMemKind, kind);
    }
};

TEST_F(MemberTableTest, SearchesByKind) {
    PutMember(2, 40);       // a special entry does not count
    PutMember(5, 40 + 256); // the kind halfword differs only above its low byte
    PutMember(6, 40);
    PutMember(7, 41);
    PutMember(8, 40, 0); // not in use
    PutMember(9, 40);
    PutMember(554, 40);
    EXPECT_EQ(CallChanging(RosterFindKind_routine, {40}, {}), 6u);
    EXPECT_EQ(CallChanging(RosterFindKind_routine, {42}, {}), kNone);
    EXPECT_EQ(CallChanging(RosterFindKind_routine, {40 + 0x10000}, {}), kNone) << "the whole word is compared";
    EXPECT_EQ(CallChanging(RosterFindNthOfKind_routine, {40, 0}, {}), 6u);
    EXPECT_EQ(CallChanging(RosterFindNthOfKind_routine, {40, 1}, {}), 9u);
    EXPECT_EQ(CallChanging(RosterFindNthOfKind_routine, {40, 2}, {}), 554u);
    EXPECT_EQ(CallChanging(RosterFindNthOfKind_routine, {40, 3}, {}), kNone);
    // Kinds below 0 are whole signed halfwords: -0x102 is no -2, though its low byte is -2's.
    PutMember(10, 0xFEFE), PutMember(11, 0xFFFE);
    EXPECT_EQ(CallChanging(RosterFindKind_routine, {0xFFFFFEFE}, {}), 10u);
    EXPECT_EQ(CallChanging(RosterFindKind_routine, {0xFFFFFFFE}, {}), 11u);
    EXPECT_EQ(CallChanging(RosterFindKind_routine, {0xFFFE}, {}), kNone);

    PutMember(3, 1);
    EXPECT_EQ(CallChanging(RosterMemberIndexOf_routine, {Member(3)}, {}), 3u);
    EXPECT_EQ(CallChanging(RosterMemberIndexOf_routine, {Member(8)}, {}), kNone);
    EXPECT_EQ(CallChanging(RosterMemberIndexOf_routine, {Member(3) + 4}, {}), kNone);
    EXPECT_EQ(CallChanging(RosterMemberIndexOf_routine, {Member(555)}, {}), kNone);
}

TEST_F(MemberTableTest, FreeEntriesAndAdding) {
    EXPECT_EQ(CallChanging(RosterFreeIndexFind_routine, {7}, {}), 5u);
    for (u32 i = 5; i < 8; i++) PutMember(i, 7);
    EXPECT_EQ(CallChanging(RosterFreeIndexFind_routine, {7}, {}), kNone) << "the bound word stops the search at 8";
    EXPECT_EQ(CallChanging(RosterFreeIndexFind_routine, {532}, {}), 8u);

    Source(7, 0x3C);
    EXPECT_EQ(CallChanging(RosterMemberAdd_routine, {kSource}, {}), kNone); // nothing written
    EXPECT_EQ(CallChanging(RosterMemberAddPtr_routine, {kSource}, {}), 0u);
    EXPECT_EQ(CallsTo(SeenBitSet_routine.address).size(), 0u);

    Source(532, 0x3C);
    MemoryWatch add = WatchMemory();
    EXPECT_EQ(R0(RosterMemberAdd_routine, {kSource}), 8u);
    add.ExpectChanges({{Member(8), Bytes(kSource, 68)}, At32(kKind532Word, 0x0001C0DE)});
    ExpectCallsTo(SeenBitSet_routine, {{532}});

    Plant32(kBoundWord, 20);
    Plant32(kKind532Word, 0);
    Source(0xFFFE, 0x11); // a negative kind id, sign-extended
    EXPECT_EQ(CallChanging(RosterMemberAddPtr_routine, {kSource}, {{Member(9), Bytes(kSource, 68)}}), Member(9));
    ExpectCallsTo(SeenBitSet_routine, {{532}, {0xFFFFFFFE}});

    Source(33, 0x22);
    callLog.calls.clear();
    MemoryWatch none = WatchMemory();
    Call(RosterMemberPut_routine, {kNone, kSource});
    none.ExpectUnchanged();
    MemoryWatch put = WatchMemory();
    Call(RosterMemberPut_routine, {6, kSource});
    put.ExpectChanges({{Member(6), Bytes(kSource, 68)}}); // an entry in use is overwritten
    ExpectCallsTo(SeenBitSet_routine, {{33}});
    // The kind marked seen is the member's signed halfword, below 0 and past a byte.
    Source(0xFE21, 0x23);
    MemoryWatch negative = WatchMemory();
    Call(RosterMemberPut_routine, {7, kSource});
    negative.ExpectChanges({{Member(7), Bytes(kSource, 68)}});
    ExpectCallsTo(SeenBitSet_routine, {{33}, {0xFFFFFE21}});
}

TEST_F(MemberTableTest, BuildAddPassesItsArgumentsToTheInit) {
    Plant32(kBoundWord, 20);
    Fake<RosterMemberInit_routine.address>([](u32* r) {
        fen::St8(r[0], 1);
        fen::St16(r[0] + kMemKind, r[1]);
        return 0u;
    });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(RosterMemberBuildAdd_routine, {77, kName, 0x02300900, 0x02300A00}, {0x1F0}).r0, Member(5));
    // The record on its stack (entered below the 8-aligned stack argument; 4 pushed, then 80; the record 12
    // up), built and added whole.
    const u32 record = kStackTop - 8 - 84 + 12;
    watch.ExpectChanges({{Member(5), Bytes(record, 68)}});
    // (member, kind, name, two bytes, [sp] cell ids, [sp+4] the flag byte)
    ExpectCallsTo(RosterMemberInit_routine, {{record, 77, kName, 0x02300900, 0x02300A00, 0xF0}});
    ExpectCallsTo(SeenBitSet_routine, {{77}});
    EXPECT_EQ(Peek16(Member(5) + kMemKind), 77u);
}

TEST_F(MemberTableTest, ClearingOrdinaryMembers) {
    // The byte beside each flag byte live, so only a byte-wide clear passes.
    for (u32 i = 0; i < 12; i++) PutMember(i, 9, 0x83), Put8(Member(i) + kMemByte1, 0x60 + i);
    SetSlots(0, {10, 11, kNone, kNone}, 0);
    for (u32 refused : {4u, kNone, 10u}) { // special members and the selected one stay
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(RosterMemberClear_routine, {refused}), 0u) << refused;
        watch.ExpectUnchanged();
    }
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(R0(RosterMemberClear_routine, {11}), 1u);
    watch.ExpectChanges({At8(Member(11), 0)}); // the whole flag byte; slots are not touched
    EXPECT_EQ(R0(RosterMemberClear_routine, {11}), 0u);
    EXPECT_EQ(R0(RosterMemberClear_routine, {12}), 0u);
    EXPECT_EQ(CallChanging(RosterMemberClear_routine, {5}, {At8(Member(5), 0)}), 1u) << "the first ordinary member";
}

TEST_F(MemberTableTest, Compaction) {
    PutMember(0, 1), PutMember(3, 2);
    PutMember(6, 60), PutMember(8, 80), PutMember(9, 90), PutMember(554, 99);
    Put8(Member(9) + 40, 0x99);
    Put8(Member(10) + kMemFlags, 0);
    // A live byte beside every flag byte, so a halfword flag clear shows.
    for (u32 i = 0; i < 555; i++) Put8(Member(i) + kMemByte1, 0x40 | (i & 0x3F));
    Fill(kMap, 1110, 0x77);
    // A host model: the map of every entry, the entries after the first gap from 5 moved down whole, and the
    // in-use byte of every entry behind them cleared.
    auto compacted = [this]() {
        const std::vector<u8> before = Bytes(kBlock, 68 * 555);
        std::vector<u8> after = before, map(2 * 555);
        auto inUse = [&](u32 i) { return (before[68 * i] & 1) != 0; };
        auto put = [&](u32 i, s32 v) { map[2 * i] = static_cast<u8>(v), map[2 * i + 1] = static_cast<u8>(v >> 8); };
        for (u32 i = 0; i < 5; i++) put(i, inUse(i) ? static_cast<s32>(i) : -1);
        for (u32 i = 5; i < 555; i++) {
            if (inUse(i)) {
                put(i, static_cast<s32>(i));
                continue;
            }
            put(i, -1);
            u32 to = i;
            for (u32 j = i + 1; j < 555; j++) {
                if (!inUse(j)) {
                    put(j, -1);
                    continue;
                }
                std::copy(before.begin() + 68 * j, before.begin() + 68 * (j + 1), after.begin() + 68 * to);
                put(j, static_cast<s32>(to++));
            }
            for (; to < 555; to++) after[68 * to] = 0;
            break;
        }
        return std::vector<ChangedBytes>{{kMap, map}, {kBlock, after}};
    };
    CallChanging(RosterMemberCompact_routine, {kMap}, compacted());
    std::vector<s32> map(555);
    for (u32 i = 0; i < 555; i++) map[i] = static_cast<s16>(Peek16(kMap + 2 * i));
    EXPECT_EQ(std::vector<s32>(map.begin(), map.begin() + 11),
              (std::vector<s32>{0, -1, -1, 3, -1, -1, 5, -1, 6, 7, -1}));
    EXPECT_EQ(map[554], 8) << "the last entry moves too";
    EXPECT_EQ(static_cast<s16>(Peek16(Member(5) + kMemKind)), 60);
    EXPECT_EQ(static_cast<s16>(Peek16(Member(6) + kMemKind)), 80);
    EXPECT_EQ(static_cast<s16>(Peek16(Member(7) + kMemKind)), 90);
    EXPECT_EQ(static_cast<s16>(Peek16(Member(8) + kMemKind)), 99);
    EXPECT_EQ(Peek8(Member(7) + 40), 0x99u);
    for (u32 i = 9; i < 555; i++) EXPECT_EQ(Peek8(Member(i)) & 1, 0u) << i;
    EXPECT_EQ(static_cast<s16>(Peek16(Member(9) + kMemKind)), 90) << "only the flag byte is cleared";

    // A table without gaps from 5 up moves nothing.
    Fill(kBlock, 68 * 555, 0);
    for (u32 i = 0; i < 555; i++) PutMember(i, i, 0x41);
    CallChanging(RosterMemberCompact_routine, {kMap}, compacted());
    for (u32 i = 0; i < 555; i += 50) EXPECT_EQ(Peek16(kMap + 2 * i), i);
    EXPECT_EQ(Peek8(Member(554)), 0x41u);
    // Entry 5, the first ordinary one, is mapped once, by the ordinary walk.
    MemoryWatch again = WatchMemory();
    Call(RosterMemberCompact_routine, {kMap});
    std::vector<BusStore> fifth;
    for (const BusStore& st : again.Stores())
        if (st.address == kMap + 2 * 5) fifth.push_back(st);
    EXPECT_EQ(fifth, (std::vector<BusStore>{{kMap + 2 * 5, 2, 5}}));
}

TEST_F(MemberTableTest, CreateBuildsAndSlotsTheMember) {
    Fake<KindDefHalf32_routine.address>([](u32* r) { return r[0] + 0x100; });
    Fake<KindDefByte36At_routine.address>([](u32* r) { return 0x30 + r[1]; });
    Fake<KindDefByte38At_routine.address>([](u32* r) { return 0x40 + r[1]; });
    Fake<BitSetBuildAll_routine.address>([](u32* r) {
        fen::St32(r[0], 0xA0A0A0A0u + r[1]);
        return 0u;
    });
    Fake<MemberSlotsFill_routine.address>([](u32* r) {
        fen::St8(r[0], 1);
        fen::St16(r[0] + 2, 0x1234);
        return 0u;
    });
    Fake<KindNameCopy_routine.address>([](u32* r) {
        const char* name = "Kindname&long";
        for (u32 i = 0; i < 14; i++) fen::St8(r[0] + i, static_cast<u8>(name[i]));
        return 0u;
    });
    Fill(Member(7), 68, 0xEE);
    SetSlots(0, {kNone, 30, kNone, kNone}, 1);
    PlantString(kName, "Ann");
    // Built on its stack (6 pushed, then 88) and copied whole, then added to the current team's slots.
    const u32 record = kStackTop - 24 - 88;
    callLog.calls.clear();
    MemoryWatch first = WatchMemory();
    Call(RosterMemberCreate_routine, {7, 55, 0x1AB, kName});
    first.ExpectChanges({{Member(7), Bytes(record, 68)}, At16(Slot(0, 0), 7)});
    ExpectCallsTo(DebugFormat256_routine, {{kFormat, 7}});
    ExpectCallsTo(KindDefHalf32_routine, {{55}});
    ExpectCallsTo(KindDefByte36At_routine, {{55, 0}, {55, 1}});
    ExpectCallsTo(KindDefByte38At_routine, {{55, 0}, {55, 1}});
    ExpectCallsTo(BitSetBuildAll_routine, {{record + kMemIdSet, 55, 1}});
    ExpectCallsTo(MemberSlotsFill_routine, {{record + kMemCells, 55, 0}});
    // Each field is built at its own width: +13 is stored after +12, so a halfword at +12 would
    // leave the same bytes.
    std::vector<BusStore> fields;
    for (const BusStore& st : first.StackStores())
        if (st.address >= record && st.address < record + kMemCells) fields.push_back(st);
    EXPECT_EQ(fields, (std::vector<BusStore>{{record + kMemFlags, 1, 1},
                                             {record + kMemByte1, 1, 1},
                                             {record + kMemByte2, 1, 0xAB},
                                             {record + kMemByte3, 1, 0},
                                             {record + kMemHalf10, 2, 55 + 0x100},
                                             {record + kMemBytes12, 1, 0x30},
                                             {record + kMemBytes12 + 1, 1, 0x31},
                                             {record + kMemBytes14, 1, 0x40},
                                             {record + kMemBytes14 + 1, 1, 0x41},
                                             {record + kMemByte6, 1, 0},
                                             {record + kMemByte7, 1, 0},
                                             {record + kMemHalf8, 2, 1},
                                             {record + kMemKind, 2, 55},
                                             {record + kMemWord16, 4, 0},
                                             {record + kMemByte32, 1, 0}}));
    const u32 e = Member(7);
    EXPECT_EQ(Peek8(e + 0), 1u);
    EXPECT_EQ(Peek8(e + 1), 1u);
    EXPECT_EQ(Peek8(e + 2), 0xABu);
    EXPECT_EQ(Peek8(e + 3), 0u);
    EXPECT_EQ(Peek16(e + 4), 55u);
    EXPECT_EQ(Peek8(e + 6), 0u);
    EXPECT_EQ(Peek8(e + 7), 0u);
    EXPECT_EQ(Peek16(e + 8), 1u);
    EXPECT_EQ(Peek16(e + 10), 55u + 0x100);
    EXPECT_EQ(Bytes(e + 12, 4), (std::vector<u8>{0x30, 0x31, 0x40, 0x41}));
    EXPECT_EQ(Peek32(e + 16), 0u);
    EXPECT_EQ(Peek32(e + 20), 0xA0A0A0A0u + 55);
    EXPECT_EQ(Peek8(e + 32), 0u);
    EXPECT_EQ(Peek16(e + 36), 0x1234u);
    EXPECT_EQ(Bytes(e + 58, 10), (std::vector<u8>{'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{7, 30, -1, -1}));
    EXPECT_EQ(SelectedOf(0), 1) << "an ordinary member is added, not selected";
    EXPECT_EQ(CallsTo(KindNameCopy_routine.address).size(), 0u);

    // Member 0 with the kind's name (copied into the buffer behind the record): selected.
    callLog.calls.clear();
    MemoryWatch second = WatchMemory();
    Call(RosterMemberCreate_routine, {0, 56, 2, 0});
    second.ExpectChanges({{Member(0), Bytes(record, 68)}, At16(Slot(0, 2), 0), At16(Selected(0), 2)});
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{7, 30, 0, -1}));
    EXPECT_EQ(SelectedOf(0), 2);
    ExpectCallsTo(KindNameCopy_routine, {{record + 68, 56}});
    ExpectCallsTo(DebugFormat256_routine, {{kFormat, 0}});
    ExpectCallsTo(KindDefHalf32_routine, {{56}});
    EXPECT_EQ(String(Member(0) + 58, 10), "Kindname&l");

    // Member 2 is selected as member 0 is; member 1 only added.
    MemoryWatch third = WatchMemory();
    Call(RosterMemberCreate_routine, {2, 57, 2, kName});
    third.ExpectChanges({{Member(2), Bytes(record, 68)}, At16(Slot(0, 3), 2), At16(Selected(0), 3)});
    SetSlots(0, {kNone, 30, 0, 2}, 3);
    MemoryWatch fourth = WatchMemory();
    Call(RosterMemberCreate_routine, {1, 58, 2, kName});
    fourth.ExpectChanges({{Member(1), Bytes(record, 68)}, At16(Slot(0, 0), 1)});
}

// A host model of the transfer form.
std::vector<u8> TransferOf(const std::vector<u8>& m, u8 seven) {
    std::vector<u8> t(76, 0);
    t[0] = m[0] & 1;
    t[4] = m[1], t[5] = m[2], t[6] = m[3], t[7] = seven;
    std::memcpy(&t[8], &m[4], 2);
    t[10] = m[6], t[11] = m[7];
    std::memcpy(&t[12], &m[8], 4);
    std::memcpy(&t[16], &m[12], 4);
    std::memcpy(&t[20], &m[16], 4);
    std::memcpy(&t[24], &m[20], 12);
    t[36] = m[32];
    std::memcpy(&t[42], &m[34], 24);
    std::memcpy(&t[66], &m[58], 10);
    return t;
}

TEST_F(MemberTableTest, TransferFormBothWays) {
    const u32 xfer = 0x02300000, back = 0x02300100;
    std::vector<u8> m(68);
    for (u32 i = 0; i < 68; i++) m[i] = static_cast<u8>(0x10 + 3 * i);
    m[0] = 0x03;
    const char name[] = "Tenletters";
    std::memcpy(&m[58], name, 10);
    PlantBytes(Member(9), m);
    Fill(xfer, 76, 0xCC);
    {
        MemoryWatch watch = WatchMemory();
        Call(RosterMemberToTransfer_routine, {xfer, Member(9)});
        watch.ExpectChanges({{xfer, TransferOf(m, 0xCC)}});
        // The zero fields at their widths (bytes at +2, +3 and +37, halfwords at +38 and +40): a zero beside a
        // zero shows its width only here; the four bytes from +16 end where the word at +20 begins, which a
        // byte store there would leave as it shows.
        watch.ExpectFieldWidths([xfer](u32 a) -> u32 {
            if (a == xfer + 2 || a == xfer + 3 || a == xfer + 37) return 1;
            if (a >= xfer + 20 && a < xfer + 36) return 4;
            return a == xfer + 38 || a == xfer + 40 ? 2 : 0;
        });
    }

    Fill(back, 68, 0xDD);
    std::vector<u8> expect = m;
    expect[0] = 0x01;
    expect[33] = 0xDD; // not written
    CallChanging(RosterMemberFromTransfer_routine, {back, xfer}, {{back, expect}});

    // A short name arrives zero-padded, and goes back so.
    PlantString(Member(9) + 58, "Bo");
    const std::vector<u8> padded = {'B', 'o', 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<u8> shortName = m;
    std::copy(padded.begin(), padded.end(), shortName.begin() + 58);
    Fill(xfer, 76, 0xCC);
    CallChanging(RosterMemberToTransfer_routine, {xfer, Member(9)}, {{xfer, TransferOf(shortName, 0xCC)}});
    Put16(xfer, 0xFFFE);
    expect[0] = 0; // bit 0 of the halfword only
    std::copy(padded.begin(), padded.end(), expect.begin() + 58);
    Fill(back, 68, 0xDD), Put8(back + 33, 0x5D);
    expect[33] = 0x5D;
    CallChanging(RosterMemberFromTransfer_routine, {back, xfer}, {{back, expect}});
}

TEST_F(MemberTableTest, CellTest) {
    // The id is an unsigned halfword; a cell's id is compared as a signed one, so a cell of -1000 never holds
    // the id 0xFC18.
    Fake<Rec16Half8CurU_routine.address>([](u32* r) { return (r[0] - 1000) & 0xFFFF; });
    Fake<KindListsHaveId_routine.address>(
        [](u32* r) { return r[0] == 20 || r[0] == 21 || r[0] == 0xFC18 ? 5u : 0u; });
    PutMember(7, 300);
    Put8(Member(7) + 34, 1), Put16(Member(7) + 36, 20);                           // in-use cell with id 20
    Put8(Member(7) + 40, 2), Put16(Member(7) + 42, 21);                           // id 21 in a cell not in use
    PutMember(9, 300), Put8(Member(9) + 52, 0x81), Put16(Member(9) + 54, 21);     // the last cell
    PutMember(10, 300), Put8(Member(10) + 34, 1), Put16(Member(10) + 36, 0xFC18); // id -1000
    PutMember(0, 300);
    PutMember(11, 0xFEF0); // a kind below 0 and past a byte, no cells
    mode = 3;
    struct Case {
        u32 member, value, want;
    };
    const Case cases[] = {{7, 1020, 0}, {7, 1021, 1}, {7, 1022, 0}, {8, 1021, 0},
                          {0, 1021, 0}, {9, 1021, 0}, {10, 0, 1},   {11, 1021, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member * 10000 + c.value);
        EXPECT_EQ(CallChanging(RosterMemberCellTest_routine, {c.member, c.value}, {}), c.want);
    }
    // The id is derived from the value for a usable member only (not member 8, not in use, nor member 0 outside
    // its mode); (id, kind) asked only where no cell in use holds the id.
    ExpectCallsTo(Rec16Half8CurU_routine, {{1020}, {1021}, {1022}, {1021}, {0}, {1021}});
    ExpectCallsTo(KindListsHaveId_routine, {{21, 300}, {22, 300}, {0xFC18, 300}, {21, 0xFFFFFEF0}});
}

TEST_F(MemberTableTest, NameForwarders) {
    const u32 target = 0x02380000;
    Plant32(0x02056080, target), Plant32(0x02056090, target + 0x10), Plant32(0x020560A0, target + 0x20);
    Returns(target, 5), Returns(target + 0x10, 6), Returns(target + 0x20, 7);
    Put16(Member(3) + kMemKind, 0xFEF0);
    EXPECT_EQ(CallChanging(RosterMemberNameForward_routine, {Member(3)}, {}), 5u);
    ExpectCallsTo(target, {{Member(3) + 58, 0xFFFFFEF0}}); // the kind sign-extended, whole
    EXPECT_EQ(CallChanging(RosterNameForwardA_routine, {0x02300000, Member(3), 78, 79}, {}), 6u);
    ExpectCallsTo(target + 0x10, {{0x02300000, Member(3) + 58, 78, 79}});
    EXPECT_EQ(CallChanging(RosterNameForwardB_routine, {0x02300000, Member(4), 78, 79}, {}), 7u);
    ExpectCallsTo(target + 0x20, {{0x02300000, Member(4) + 58, 78, 79}});
}

} // namespace
} // namespace member_table_test
