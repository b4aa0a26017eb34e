// The state table: reset, accessors, searches and counts, pruning, the
// identity ring and member slot, entry creation and mode bytes, the save
// section and the compact form.
#include <cstring>
#include <random>

#include "game/main/roster/state_table/state_layout.h"
#include "game/main/roster/tests/block_fixture.h"
#include "game/main/state/tests/save_fakes.h"

namespace state_table_test {
namespace {
using namespace rostertest;
using state2test::BitPacker;
using state2test::StreamRead;
using state2test::StreamWrite;

class StateTableTest : public state2test::SaveFakes<BlockTest> {
protected:
    static constexpr u32 kHead = 0x02110000, kTable = 0x02120000, kRing = 0x02128000, kSlot = 0x02129000;
    static constexpr u32 kOwnWord = 0x02110100, kSectionWord = 0x02110104, kIdWord = 0x02110108;
    static constexpr u32 kByteOne = 0x02110110, kByteZero = 0x02110111, kTemplate = 0x02110200;
    static constexpr u32 kBuffer = 0x02130000, kStreamRec = 0x02138000, kSrc = 0x02139000;

    void SetUp() override {
        SaveFakes::SetUp();
        Plant32(kHead + kHeadTable, kTable), Plant32(kHead + kHeadRing, kRing), Plant32(kHead + kHeadSlot, kSlot);
        for (u32 pool : {0x0205B54Cu, 0x0205B790u, 0x0205B7C4u, 0x0205B808u, 0x0205BBA0u, 0x0205B6C8u, 0x0205B734u,
                         0x0205B778u, 0x0205BBF8u, 0x0205B9C4u, 0x0205BA08u, 0x0205BAACu, 0x0205B978u, 0x0205BA6Cu,
                         0x0205B88Cu, 0x0205B8C8u, 0x0205B914u, 0x0205BC2Cu, 0x0205BC90u, 0x0205BCC0u, 0x0205BD10u,
                         0x0205BB74u, 0x0205BD3Cu, 0x0205C198u, 0x0205BFACu})
            Plant32(pool, kHead);
        Plant32(0x0205B550, kOwnWord);
        Plant32(0x0205C194, kSectionWord), Plant32(0x0205BFA8, kSectionWord);
        Plant32(0x0205BB78, kIdWord);
        Put8(kByteOne, 1), Put8(kByteZero, 0);
        Plant32(0x0205C540, kByteOne), Plant32(0x0205C544, kByteZero);
        Plant32(0x0205C684, kByteOne), Plant32(0x0205C680, kByteZero);
        Plant32(0x0205B688, kTemplate);
        Fill(kTable, kStateTableBytes, 0);
        // The stream routines the sections use besides the plain bit moves: the game's own, recorded; the
        // 7-bit forwarders continue in the plain moves.
        Through(BitStreamWritePair_routine.address, &BitStreamWritePair);
        Through(BitStreamReadPair_routine.address, &BitStreamReadPair);
        Through(BitStreamWritePair7_routine.address, &BitStreamWritePair7);
        Through(BitStreamReadPair7_routine.address, &BitStreamReadPair7);
        Through(RosterForwardR2SevenB_routine.address, &RosterForwardR2SevenB);
        Through(RosterForwardR2Seven_routine.address, &RosterForwardR2Seven);
        Plant32(0x02059B04, BitStreamWriteBits_routine.address),
            Plant32(0x02059AF4, BitStreamReadBits_routine.address);
        Fake<Def12SByte_routine.address>([](u32* r) { return (r[0] * 3) & 0xFF; });
    }
    u32 Entry(u32 i) const { return kTable + kStateEntrySize * i; }
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args = {}) { return Call(routine, args).r0; }
    void PutEntry(u32 i, u32 kind, u32 countLo = 0, u32 countHi = 0, u32 flag = 0) {
        Put8(Entry(i) + kStKind, kind);
        Plant32(Entry(i) + kStCountLo, countLo), Plant32(Entry(i) + kStCountHi, countHi);
        Put8(Entry(i) + kStFlag173, flag);
    }
    void PutId(u32 address, u32 a, u32 b) { Plant32(address, a), Plant32(address + 4, b); }
    // A 32-byte stream over the buffer.
    void OpenStream() {
        Plant32(kStreamRec, kBuffer), Plant32(kStreamRec + 4, kBuffer + 32);
        Plant32(kStreamRec + 8, 0), Plant32(kStreamRec + 12, 0);
    }
};

TEST_F(StateTableTest, ResetEmptiesEverything) {
    Fill(kTable, kStateTableBytes, 0x5A);
    Fill(kSlot, 80, 0x5A);
    Fill(kRing, 260, 0x5A);
    Fake<ForwardLit4a1a0_routine.address>([](u32* r) {
        for (u32 i = 0; i < 8; i++) fen::St8(r[0] + i, 0x90 + i);
        return 0u;
    });
    MemoryWatch watch = WatchMemory();
    Call(StateTableReset_routine, {});
    // The own word from bytes 2..5 of the local, the table and the 76-byte slot cleared (not the slot's
    // byte 76), the ring's index and every identity to its last emptied.
    std::vector<ChangedBytes> effect = {At32(kOwnWord, 0x92939495), ZerosAt(kTable, kStateTableBytes),
                                        ZerosAt(kSlot, 76), At32(kRing, 0)};
    for (u32 i = 0; i < 32; i++)
        effect.push_back(At32(kRing + 4 + 8 * i, 0)), effect.push_back(At32(kRing + 8 + 8 * i, ~0u));
    watch.ExpectChanges(effect);
    const u32 unseen = 0x02110300, blank = 0x02110308;
    PutId(unseen, 0, 0xFFFFFFFF), PutId(blank, 0, 0);
    EXPECT_EQ(CallChanging(StateIdRingContains_routine, {unseen}, {}), 1u);
    EXPECT_EQ(CallChanging(StateIdRingContains_routine, {blank}, {}), 0u);
}

TEST_F(StateTableTest, SearchesAndCounts) {
    // The byte after every kind byte is one this module never sets: the kind is read as a byte.
    for (u32 i = 0; i < 32; i++) Put8(Entry(i) + kStKind + 1, 0xA5);
    PutEntry(0, 1), PutEntry(3, 4), PutEntry(5, 4), PutEntry(9, 6), PutEntry(31, 4);
    // Ids that match (7, 9) in the low halves of one of their words only: the words are compared whole.
    PutId(Entry(3) + kStId, 7, 0x40009), PutId(Entry(5) + kStId, 0x20007, 9), PutId(Entry(31) + kStId, 7, 9);
    const u32 id = 0x02110300;
    PutId(id, 7, 9);
    // Past the last of the 32 entries, a record each search must not reach: first of kind 8.
    PutEntry(32, 8);
    EXPECT_EQ(CallChanging(StateTableEntryAt_routine, {3}, {}), Entry(3));
    EXPECT_EQ(CallChanging(StateEntryFindFree_routine, {}, {}), 2u);
    EXPECT_EQ(CallChanging(StateTableFindKind_routine, {4}, {}), 3u);
    EXPECT_EQ(CallChanging(StateTableFindKind_routine, {0}, {}), 1u);
    EXPECT_EQ(CallChanging(StateTableFindKind_routine, {4 + 0x100}, {}), kNone) << "the whole register is compared";
    EXPECT_EQ(CallChanging(StateTableFindKind_routine, {8}, {}), kNone);
    EXPECT_EQ(CallChanging(StateTableFindKindId_routine, {4, id}, {}), 31u);
    EXPECT_EQ(CallChanging(StateTableHasKindId_routine, {4, id}, {}), 1u);
    PutEntry(32, 6), PutId(Entry(32) + kStId, 7, 9); // then of kind 6 with the id
    EXPECT_EQ(CallChanging(StateTableHasKindId_routine, {6, id}, {}), 0u);
    PutId(id, 7, 10);
    PutEntry(32, 4), PutId(Entry(32) + kStId, 7, 10); // then of kind 4 with the new id, in use
    EXPECT_EQ(CallChanging(StateTableFindKindId_routine, {4, id}, {}), kNone);
    EXPECT_EQ(CallChanging(StateTableCountKind_routine, {4, 0}, {}), 3u);
    EXPECT_EQ(CallChanging(StateTableCountKind_routine, {0, 1}, {}), 26u) << "free entries among 2..31";
    EXPECT_EQ(CallChanging(StateTableCountKind_routine, {0, 0}, {}), 27u);
    EXPECT_EQ(CallChanging(StateTableCountUsed_routine, {0}, {}), 5u);
    EXPECT_EQ(CallChanging(StateTableCountUsed_routine, {2}, {}), 4u);
    EXPECT_EQ(CallChanging(StateIdEqual_routine, {Entry(5) + kStId, Entry(5) + kStId}, {}), 1u);
    EXPECT_EQ(CallChanging(StateIdEqual_routine, {Entry(5) + kStId, Entry(31) + kStId}, {}), 0u);
    // A kind byte with its top bit set is kind 0x84, not -124.
    PutEntry(7, 0x84), PutId(Entry(7) + kStId, 7, 10);
    EXPECT_EQ(CallChanging(StateTableFindKind_routine, {0x84}, {}), 7u);
    EXPECT_EQ(CallChanging(StateTableFindKindId_routine, {0x84, id}, {}), 7u);
    EXPECT_EQ(CallChanging(StateTableHasKindId_routine, {0x84, id}, {}), 1u);
    EXPECT_EQ(CallChanging(StateTableCountKind_routine, {0x84, 0}, {}), 1u);

    const u32 words = 0x02110320;
    Plant32(Entry(9) + 4, 0xAABBCCDD), Plant32(Entry(9) + 8, 0x11223344);
    CallChanging(StateEntryWordsGet_routine, {words, 9}, {At32(words, 0xAABBCCDD), At32(words + 4, 0x11223344)});

    // On an empty table kind 0 is found at entry 0.
    Fill(kTable, kStateTableBytes, 0);
    EXPECT_EQ(CallChanging(StateTableFindKind_routine, {0}, {}), 0u);
}

TEST_F(StateTableTest, PuttingCopyingAndClearing) {
    std::vector<u8> src(176);
    for (u32 i = 0; i < 176; i++) src[i] = static_cast<u8>(i + 1);
    PlantBytes(kSrc, src);
    for (u32 i = 2; i < 32; i++) PutEntry(i, 3);
    PutEntry(31, 0); // the search reaches the last entry
    // Each copy or clear is its 176 bytes alone.
    auto effectOf = [this](auto&& call, std::vector<ChangedBytes> want) {
        MemoryWatch watch = WatchMemory();
        call();
        watch.ExpectChanges(want);
    };
    effectOf([&] { EXPECT_EQ(R0(StateEntryPutFree_routine, {kSrc}), 1u); }, {{Entry(31), src}});
    EXPECT_EQ(CallChanging(StateEntryFindFree_routine, {}, {}), kNone);
    effectOf([&] { EXPECT_EQ(R0(StateEntryPutFree_routine, {kSrc}), 0u); }, {});

    effectOf([&] { EXPECT_EQ(R0(StateEntryPutSlot1_routine, {kSrc}), 0u); }, {{Entry(1), src}});
    PlantDistinct(Entry(1), 176, 5); // in use, and other bytes than the copy's
    effectOf([&] { EXPECT_EQ(R0(StateEntryPutSlot1_routine, {kSrc}), 1u); }, {{Entry(1), src}});

    effectOf([&] { Call(StateEntryCopyOut_routine, {0x02110400, 31}); }, {{0x02110400, src}});
    effectOf([&] { Call(StateEntryClear_routine, {31}); }, {ZerosAt(Entry(31), 176)});
}

TEST_F(StateTableTest, CountsAndPruning) {
    struct Case {
        u32 kind, lo, hi, flag;
        bool reached, pruned;
    };
    const Case cases[] = {
        {3, 1, 0, 1, false, false},         {3, 2, 0, 1, true, true},  {3, 0, 1, 1, true, true},
        {3, 0xFFFFFFFF, 0, 0, true, false}, {7, 9, 0, 1, true, false}, {1, 9, 0, 1, true, false},
        {2, 0, 0, 1, false, false},         {4, 5, 0, 2, true, true},
    };
    for (u32 i = 0; i < 32; i++) Put8(Entry(i) + kStKind + 1, 0xA5); // beside the kind: kinds 1 and 7 stay
    for (u32 i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        PutEntry(i, c.kind, c.lo, c.hi, c.flag);
        EXPECT_EQ(CallChanging(StateEntryCountReached_routine, {Entry(i)}, {}), c.reached ? 1u : 0u) << i;
    }
    PutEntry(31, 3, 5, 0, 1); // the last entry is pruned too
    MemoryWatch watch = WatchMemory();
    Call(StateTablePrune_routine, {});
    std::vector<ChangedBytes> effect = {ZerosAt(Entry(31), 176)};
    for (u32 i = 0; i < std::size(cases); i++)
        if (cases[i].pruned) effect.push_back(ZerosAt(Entry(i), 176)); // a pruned entry is cleared whole
    watch.ExpectChanges(effect);
}

TEST_F(StateTableTest, OwnCount) {
    const u32 out = 0x02110400;
    struct Case {
        u32 kind, lo, hi, want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {1, 1, 0, 0}, {1, 2, 0, 1}, {1, 0, 3, 1}, {2, 5, 0, 0}, {1, 0x10002, 0x20003, 1}}) {
        PutEntry(0, c.kind, c.lo, c.hi);
        Put8(Entry(0) + 1, 0x5A); // the kind's neighbour, from the template: the kind is its byte alone
        Plant32(out, 0xEEEEEEEE), Plant32(out + 4, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(StateOwnCountGet_routine, {out}), c.want);
        EXPECT_EQ(R0(StateOwnCountGet_routine, {0}), c.want);
        if (c.want)
            watch.ExpectChanges({At32(out, c.lo), At32(out + 4, c.hi)});
        else
            watch.ExpectUnchanged();
    }
}

TEST_F(StateTableTest, IdentityRing) {
    Plant32(kRing, 0);
    const u32 id = 0x02110300;
    // Identity words past a halfword (no range of their own), copied whole.
    constexpr u32 kHighA = 0x12340000, kHighB = 0xABCD0000;
    for (u32 n = 0; n < 33; n++) {
        PutId(id, kHighA + 100 + n, kHighB + 200 + n);
        MemoryWatch watch = WatchMemory();
        Call(StateIdRingAdd_routine, {id});
        // The identity at the index and the index moved on, past the last back to 0.
        const u32 at = kRing + 4 + 8 * (n % 32);
        watch.ExpectChanges({At32(at, kHighA + 100 + n), At32(at + 4, kHighB + 200 + n), At32(kRing, (n + 1) % 32)});
    }
    EXPECT_EQ(Peek32(kRing), 1u);
    EXPECT_EQ(Peek32(kRing + 4), kHighA + 132u) << "the 33rd overwrote identity 0";
    EXPECT_EQ(Peek32(kRing + 8), kHighB + 232u);
    EXPECT_EQ(Peek32(kRing + 4 + 8 * 31), kHighA + 131u);
    PutId(id, kHighA + 131, kHighB + 231);
    EXPECT_EQ(CallChanging(StateIdRingContains_routine, {id}, {}), 1u);
    PutId(id, kHighA + 100, kHighB + 200);
    EXPECT_EQ(CallChanging(StateIdRingContains_routine, {id}, {}), 0u);
    PutId(id, 131, 231); // the low halfwords of a held identity
    EXPECT_EQ(CallChanging(StateIdRingContains_routine, {id}, {}), 0u);

    // An index from a damaged save stays inside the ring.
    Plant32(kRing, 0x40000000);
    Plant32(kRing + 4 + 8 * 32, 0x77);
    PutId(id, 5, 6);
    Call(StateIdRingAdd_routine, {id});
    EXPECT_EQ(Peek32(kRing + 4 + 8 * 32), 0x77u);
    EXPECT_EQ(Peek32(kRing + 4), 5u);
    EXPECT_EQ(Peek32(kRing), 0u);
    // The index is compared signed: a negative one counts on instead of restarting at 0.
    Plant32(kRing, 0xFFFFFFFB);
    Call(StateIdRingAdd_routine, {id});
    EXPECT_EQ(Peek32(kRing), 0xFFFFFFFCu);
}

TEST_F(StateTableTest, LocalIdentityAndForwarders) {
    Plant32(0x0205B5A4, 0x02110500);
    Plant32(0x02110500, 0xCAFE0001);
    Returns(GlobalWordGet_routine.address, 0x5555AAAA);
    CallChanging(StateIdLocal_routine, {0x02110300}, {At32(0x02110300, 0xCAFE0001), At32(0x02110304, 0x5555AAAA)});
    ExpectCallsTo(GlobalWordGet_routine, {{}});

    const u32 target = 0x02380000, record = 0x02110600;
    Plant32(0x0205B55C, target), Returns(target, 9);
    EXPECT_EQ(CallChanging(StateVeneer_routine, {1, 2, 3, 4}, {}), 9u);
    ExpectCallsTo(target, {{1, 2, 3, 4}});
    Plant32(0x0205C750, 0x00011234), Plant32(0x0205C754, record), Plant32(0x0205C758, target + 0x10);
    Returns(target + 0x10, 4);
    EXPECT_EQ(CallChanging(StatePoolStoreJump_routine, {}, {At32(record + 24, 0x00011234)}), 4u);
    ExpectCallsTo(target + 0x10, {{record, 0x00011234}});
}

TEST_F(StateTableTest, MemberSlot) {
    Fake<PairTableFirst_routine.address>([](u32* r) { return r[0] + 0x40; });
    std::vector<u8> xfer(76, 0);
    xfer[0] = 1, xfer[5] = 0xA1, xfer[8] = 0x34, xfer[9] = 0x02; // byte 2 past the sign bit: read unsigned
    xfer[6] = 0x5C; // the member's byte 3, beside the byte the pair table rewrites
    std::memcpy(&xfer[66], "Slotname", 8);
    PlantBytes(kSrc, xfer);
    // The member as the transfer reader makes it over the slot's bytes (its own tests check the fields); the
    // slot's extra halfwords stay.
    const u32 ref = 0x02110700;
    auto fromTransfer = [&] {
        PlantBytes(ref, Bytes(kSlot, 68));
        Call(RosterMemberFromTransfer_routine, {ref, kSrc});
        return Bytes(ref, 68);
    };
    PlantDistinct(kSlot, 76, 1);
    std::vector<u8> member = fromTransfer();
    member[kMemByte2] = 0xE1; // through the pair table
    CallChanging(StateMemberSet_routine, {kSrc, 0}, {{kSlot, member}});
    ExpectCallsTo(PairTableFirst_routine, {{0xA1}});
    EXPECT_EQ(Peek8(kSlot + kMemFlags), 1u);
    EXPECT_EQ(Peek16(kSlot + kMemKind), 0x234u);
    PlantDistinct(kSlot, 76, 2);
    CallChanging(StateMemberSet_routine, {kSrc, 1}, {{kSlot, fromTransfer()}});
    EXPECT_EQ(Peek8(kSlot + kMemByte2), 0xA1u) << "kept";
    ExpectCallsTo(PairTableFirst_routine, {{0xA1}});
    CallChanging(StateMemberCopyOut_routine, {0x02110400}, {{0x02110400, Bytes(kSlot, 68)}});
    EXPECT_EQ(String(0x02110400 + 58, 10), "Slotname");
    PlantDistinct(kSlot, 76, 3);
    CallChanging(StateMemberSet_routine, {0, 0}, {ZerosAt(kSlot, 68)}); // the extra halfwords stay

    const u32 six = 0x02110500;
    CallChanging(StateMemberExtraSet_routine, {0}, {ZerosAt(kSlot + 68, 6)});
    PlantDistinct(six, 6, 4);
    CallChanging(StateMemberExtraGet_routine, {six}, {{six, {1, 0, 0, 0, 0, 0}}});
    PlantBytes(six, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A});
    CallChanging(StateMemberExtraSet_routine, {six}, {{kSlot + 68, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}}});
    PlantBytes(six, {0x34, 0x12, 0x11, 0x22, 0x33, 0x44});
    CallChanging(StateMemberExtraGet_routine, {six}, {{six, {1, 0x12, 0x78, 0x56, 0xBC, 0x9A}}});
}

TEST_F(StateTableTest, ModeBytes) {
    for (u32 m = 0; m < 8; m++) {
        const u32 flags = (m & 2) ? 0 : (m & 1) ? 2 : 1;
        EXPECT_EQ(CallChanging(ModeToFlagsMap_routine, {m}, {}), flags) << m;
        EXPECT_EQ(CallChanging(ModeFlagsSet_routine, {m}, {}), flags == 0 ? 1u : 0u) << m;
    }
    EXPECT_EQ(CallChanging(ModeBitsNormalize_routine, {0xFF}, {}), 3u);
    EXPECT_EQ(CallChanging(ModeBitsNormalize_routine, {4}, {}), 2u);
    Script<Rand16Below_routine.address>({1, 0});
    EXPECT_EQ(CallChanging(RandomBitPick_routine, {}, {}), 3u);
    EXPECT_EQ(CallChanging(RandomBitPick_routine, {}, {}), 2u);
    ExpectCallsTo(Rand16Below_routine, {{2}, {2}});

    // The last entry's mode byte, into the whole word.
    Put8(Entry(31) + kStMode, 3);
    Plant32(0x02110400, 0x99999999);
    CallChanging(StateEntryModeFlags_routine, {0x02110400, 31}, {At32(0x02110400, 0)});
    Put8(Entry(31) + kStMode, 1);
    CallChanging(StateEntryModeFlags_routine, {0x02110400, 31}, {At32(0x02110400, 2)});

    Fake<KindIdIs534To536_routine.address>([](u32* r) { return r[0] >= 534 && r[0] <= 536 ? 1u : 0u; });
    Returns(DefSlotsAllValidA_routine.address, 0xA);
    Returns(DefSlotsAllValidB_routine.address, 0);
    struct Case {
        u32 mode, kind, kindCheck, cellCheck, check;
    };
    const Case cases[] = {
        {2, 535, 1, 0xA, 1}, {0, 535, 0, 0, 0}, {0, 533, 1, 0, 0}, {1, 537, 1, 0, 0}, {3, 1, 1, 0xA, 1}};
    // The cell test runs for real, its (mode, slots) seen.
    Through(StateModeCellCheck_routine.address, &StateModeCellCheck);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 1000 + c.kind);
        const size_t from = callLog.calls.size();
        EXPECT_EQ(CallChanging(StateModeKindCheck_routine, {c.mode, c.kind}, {}), c.kindCheck);
        EXPECT_EQ(CallChanging(StateModeCellCheck_routine, {c.mode, 0x02110500}, {}), c.cellCheck);
        EXPECT_EQ(CallChanging(StateModeCheck_routine, {c.mode, c.kind, 0x02110500}, {}), c.check);
        // Modes 2 and 3 map to flags 0: no kind test, the first cell test; the others the kind test and the
        // second cell test. The whole check asks the cell test only after a kind test that passed.
        const bool flagsZero = (c.mode & 2) != 0;
        const std::vector<ArgList> kindTests(flagsZero ? 0 : 2, ArgList{c.kind});
        const std::vector<ArgList> cellTests(c.kindCheck != 0 ? 2 : 1, ArgList{0x02110500});
        ExpectCallsTo(KindIdIs534To536_routine, kindTests, from);
        ExpectCallsTo(DefSlotsAllValidA_routine, flagsZero ? cellTests : std::vector<ArgList>{}, from);
        ExpectCallsTo(DefSlotsAllValidB_routine, flagsZero ? std::vector<ArgList>{} : cellTests, from);
        ExpectCallsTo(StateModeCellCheck_routine, std::vector<ArgList>(cellTests.size(), {c.mode, 0x02110500}), from);
    }
    // Both cell tests are asked about the caller's slots.
    for (const u32 test : {DefSlotsAllValidA_routine.address, DefSlotsAllValidB_routine.address}) {
        ASSERT_FALSE(CallsTo(test).empty());
        for (const auto& call : CallsTo(test)) EXPECT_EQ(call.r0, 0x02110500u);
    }
    const u32 cellCalls = static_cast<u32>(CallsTo(DefSlotsAllValidB_routine.address).size());
    EXPECT_EQ(CallChanging(StateModeCheck_routine, {0, 535, 0x02110500}, {}), 0u);
    EXPECT_EQ(CallsTo(DefSlotsAllValidB_routine.address).size(), cellCalls)
        << "no cell test after a failed kind test";
}

class StateCreateTest : public StateTableTest {
protected:
    void SetUp() override {
        StateTableTest::SetUp();
        for (u32 i = 0; i < 176; i++) Put8(kTemplate + i, 0xC0 + (i & 0x1F));
        Returns(TextGlobalByte1_routine.address, 0x0B);
        Returns(Rand16Below_routine.address, 1);
        Returns(Rand16Next_routine.address, 0x4321);
        Returns(GlobalHalf0Get_routine.address, 0x8765);
        Spy(Mt19937Seed_routine.address);
        Script<Mt19937Next_routine.address>({0x11111111, 0x22222222, 0x33333333, 0x44444444});
        Spy(StoreWordArg_routine.address);
        Plant32(0x0205B68C, 0x777);
        Fake<TextCopyByIdVeneer_routine.address>([](u32* r) {
            const char text[] = "Visitor";
            for (u32 i = 0; i < sizeof text; i++) fen::St8(r[0] + i, static_cast<u8>(text[i]));
            return 0u;
        });
        Fake<TextNameOrDefaultCopy_routine.address>([](u32* r) {
            const char text[] = "Me";
            for (u32 i = 0; i < sizeof text; i++) fen::St8(r[0] + i, static_cast<u8>(text[i]));
            return 0u;
        });
    }
};

TEST_F(StateCreateTest, CreatedEntryFromTheTemplate) {
    PutEntry(2, 9);
    // The template whole (its count among it), then the created fields over it; the name is the copier's.
    std::vector<u8> want = Bytes(kTemplate, 176);
    auto put32 = [&want](u32 at, u32 v) {
        for (u32 b = 0; b < 4; b++) want[at + b] = static_cast<u8>(v >> 8 * b);
    };
    want[0] = 3, want[4] = 0xAA, want[5] = 0xBB, want[28] = 0x0B, want[172] = 0xCC, want[174] = 3;
    put32(8, 0x333333), put32(24, 0x11111111), put32(168, 0x22222222);
    for (u32 i = 0; i < 8; i++) want[29 + i] = static_cast<u8>("Visitor"[i]);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(StateEntryCreate_routine, {0x103, 0x1AA, 0x2BB, 0x3CC}), 1u);
        watch.ExpectChanges({{Entry(3), want}});
        // Built in the frame, the name's buffer after it: the printer byte is a byte there (the name
        // copied over its neighbour would hide a wider store).
        const u32 built = CallsTo(TextCopyByIdVeneer_routine.address).at(0).r0 - 176;
        std::vector<BusStore> printer;
        for (const BusStore& st : watch.StackStores())
            if (st.address == built + 28 && st.value == 0x0B) printer.push_back(st);
        EXPECT_EQ(printer, (std::vector<BusStore>{{built + 28, 1, 0x0B}}));
    }
    // The seed from the 16-bit draw and the global halfword above it; the second output kept as the seed
    // word; the name's text into the frame's 20-byte buffer.
    const auto copy = CallsTo(TextCopyByIdVeneer_routine.address);
    ASSERT_EQ(copy.size(), 1u);
    const u32 sp = CallChecks().outerSp;
    EXPECT_LE(copy[0].r0 + 20, sp);
    EXPECT_GT(copy[0].r0, sp - 0x100);
    ExpectCallList({{TextGlobalByte1_routine.address, {}},
                    {Rand16Below_routine.address, {2}}, // the mode's random bit
                    {Rand16Next_routine.address, {}},
                    {GlobalHalf0Get_routine.address, {}},
                    {Mt19937Seed_routine.address, {0x87654321}},
                    {Mt19937Next_routine.address, {}},
                    {Mt19937Next_routine.address, {}},
                    {Mt19937Next_routine.address, {}},
                    {StoreWordArg_routine.address, {0x22222222}},
                    {TextCopyByIdVeneer_routine.address, {copy[0].r0, 0x777}}});

    // Kind 5 replaces entry 1; no free entry: nothing placed, the generators still moved.
    EXPECT_EQ(R0(StateEntryCreate_routine, {5, 1, 2, 3}), 0u);
    EXPECT_EQ(Peek8(Entry(1)), 5u);
    for (u32 i = 2; i < 32; i++) PutEntry(i, 9);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(R0(StateEntryCreate_routine, {2, 1, 2, 3}), 0u);
    watch.ExpectUnchanged();
    EXPECT_EQ(CallsTo(StoreWordArg_routine.address).size(), 3u);

    // Kind 1 (of the low byte) fills the own entry from the created entry's bytes A, B, +6, +7 and its
    // random word, though no entry is free.
    Script<Mt19937Next_routine.address>({0x55555555, 0x66666666, 0x77777777, 0x88888888});
    Plant32(kIdWord, 0xD00DF00D);
    const size_t ownFrom = callLog.calls.size();
    Call(StateEntryCreate_routine, {0x201, 0xA1, 0xB2, 0xC3});
    // The own entry's name and byte +172 from its byte A, as the own set-up takes them.
    ExpectCallsTo(TextNameOrDefaultCopy_routine, {{Entry(0) + 29}}, ownFrom);
    ExpectCallsTo(Def12SByte_routine, {{0xA1}}, ownFrom);
    EXPECT_EQ(Peek8(Entry(0) + kStKind), 1u);
    EXPECT_EQ(Peek32(Entry(0) + kStByteA), 0xC7C6B2A1u);
    EXPECT_EQ(Peek32(Entry(0) + kStRandom24), 0x777777u);
    EXPECT_EQ(Peek32(Entry(0) + kStId), 0xD00DF00Du);
    EXPECT_EQ(Peek32(Entry(0) + kStId + 4), 0x88888888u);
}

TEST_F(StateCreateTest, OwnEntry) {
    Fill(Entry(0), 176, 0x5E);
    Plant32(kIdWord, 0xD00DF00D);
    // Byte A past the sign bit, under a word whose other bytes differ.
    Plant32(0x02110400, 0x123456C2), Plant32(0x02110404, 0x12345678);
    MemoryWatch watch = WatchMemory();
    Call(StateEntryOwnSet_routine, {0x02110400});
    const u32 e = Entry(0);
    // Fields not named keep their bytes (+173 among them); the name is the copier's.
    watch.ExpectChanges({At8(e, 1),
                         At32(e + 4, 0x123456C2),
                         At32(e + 8, 0x12345678),
                         At32(e + 12, 0),
                         At32(e + 16, 0),
                         At32(e + 20, 0xD00DF00D),
                         At32(e + 24, 0x11111111),
                         At8(e + 28, 0x0B),
                         {e + 29, {'M', 'e', 0}},
                         At8(e + 172, (0xC2u * 3) & 0xFF),
                         At8(e + 174, 3)});
    ExpectCallList({{Rand16Next_routine.address, {}},
                    {GlobalHalf0Get_routine.address, {}},
                    {Mt19937Seed_routine.address, {0x87654321}},
                    {Mt19937Next_routine.address, {}},
                    {StoreWordArg_routine.address, {0x11111111}},
                    {TextGlobalByte1_routine.address, {}},
                    {TextNameOrDefaultCopy_routine.address, {e + 29}},
                    {Def12SByte_routine.address, {0xC2}},
                    {Rand16Below_routine.address, {2}}});
}

// Host model of one entry's save record and of the member fields.
void PackEntry(BitPacker& p, const std::vector<u8>& e) {
    auto bytes = [&](u32 off, u32 bits) {
        for (u32 b = 0; b < bits; b += 8) p.Put(e[off + b / 8], std::min(8u, bits - b));
    };
    bytes(0, 4), bytes(4, 8), bytes(5, 8), bytes(8, 24), bytes(12, 64), bytes(20, 64), bytes(28, 4), bytes(29, 80);
    bytes(50, 288), bytes(86, 576), bytes(160, 11), bytes(162, 11), bytes(164, 64), bytes(172, 8);
    p.Put(e[173] == 1 ? 1 : 0, 1);
    bytes(174, 2);
}

TEST_F(StateTableTest, SaveSectionImageAndRoundTrip) {
    std::mt19937 gen(54);
    for (u32 i = 0; i < kStateTableBytes; i++) Put8(kTable + i, gen());
    for (u32 i = 0; i < 76; i++) Put8(kSlot + i, gen());
    for (u32 i = 0; i < 260; i++) Put8(kRing + i, gen());
    Put8(Entry(0) + kStFlag173, 1), Put8(Entry(1) + kStFlag173, 2), Put8(Entry(2) + kStFlag173, 0);
    Plant32(kRing, 31);
    Plant32(kSectionWord, 0xFEEDBEEF);
    const auto table = Bytes(kTable, kStateTableBytes), slot = Bytes(kSlot, 76), ring = Bytes(kRing, 260);

    Fill(kBuffer, 6000, 0xFF);
    callLog.calls.clear();
    MemoryWatch save = WatchMemory();
    EXPECT_EQ(R0(StateTableSave_routine, {kBuffer, 5200}), 41443u % 8);
    // The section's own stream, at the foot of its frame (four saved words, then 16 bytes), over
    // the buffer, and ended once.
    const u32 stream = kStackTop - 16 - 16;
    ExpectCallsTo(BitStreamInitClear_routine, {{stream, kBuffer, 5200}});
    ExpectCallsTo(BitStreamEnd_routine, {{stream}});
    save.ExpectChanges(save.AsLeftWithin({{kBuffer, kBuffer + 5200}})); // the buffer alone (its bytes below)
    BitPacker p;
    p.Put(0xFEEDBEEF, 32);
    for (u32 i = 0; i < 32; i++)
        PackEntry(p, std::vector<u8>(table.begin() + 176 * i, table.begin() + 176 * (i + 1)));
    const size_t entriesEnd = p.Size();
    EXPECT_EQ(entriesEnd, 32u + 32 * 1217);
    EXPECT_EQ(Bytes(kBuffer, entriesEnd / 8), p.Bytes(entriesEnd / 8));
    EXPECT_EQ(Peek8(kBuffer + 5200), 0xFFu) << "the buffer's end";
    EXPECT_EQ(Peek8(kBuffer + 5199), 0u) << "cleared first";

    // Load over other bytes and compare field by field.
    Plant32(kSectionWord, 0);
    for (u32 i = 0; i < kStateTableBytes; i++) Put8(kTable + i, 0xA5);
    Fill(kSlot, 76, 0xA5);
    Fill(kRing, 260, 0xA5);
    Returns(Rand16Next_routine.address, 0x3131);
    Spy(StoreWordArg_routine.address);
    callLog.calls.clear();
    MemoryWatch load = WatchMemory();
    EXPECT_EQ(R0(StateTableLoad_routine, {kBuffer, 5200}), 41443u % 8);
    ExpectCallsTo(BitStreamInit_routine, {{stream, kBuffer, 5200}});
    ExpectCallsTo(BitStreamEnd_routine, {{stream}});
    // The table, the slot, the ring and the section word alone (field by field below); the buffer is read.
    load.ExpectChanges(load.AsLeftWithin({{kTable, kTable + kStateTableBytes},
                                          {kSlot, kSlot + 76},
                                          {kRing, kRing + 260},
                                          {kSectionWord, kSectionWord + 4}}));
    EXPECT_EQ(CallsTo(StoreWordArg_routine.address)[0].r0, 0x3131u);
    EXPECT_EQ(Peek32(kSectionWord), 0xFEEDBEEFu);
    for (u32 i = 0; i < 32; i++) {
        SCOPED_TRACE(i);
        const u32 e = Entry(i), t = 176 * i;
        auto kept = [&](u32 off, u32 bits) {
            u64 want = 0, got = 0;
            for (u32 b = 0; b < (bits + 7) / 8; b++) want |= u64{table[t + off + b]} << 8 * b;
            for (u32 b = 0; b < (bits + 7) / 8; b++) got |= u64{Peek8(e + off + b)} << 8 * b;
            const u64 mask = bits >= 64 ? ~u64{0} : (u64{1} << bits) - 1;
            return (want & mask) == got;
        };
        EXPECT_TRUE(kept(0, 4) && kept(4, 8) && kept(5, 8) && kept(8, 24) && kept(12, 64) && kept(20, 64));
        EXPECT_TRUE(kept(28, 4) && kept(160, 11) && kept(162, 11) && kept(164, 64) && kept(172, 8) && kept(174, 2));
        EXPECT_EQ(Bytes(e + 29, 10), std::vector<u8>(table.begin() + t + 29, table.begin() + t + 39));
        EXPECT_EQ(Bytes(e + 50, 108), std::vector<u8>(table.begin() + t + 50, table.begin() + t + 158));
        EXPECT_EQ(Peek8(e + 173), table[t + 173] == 1 ? 1u : 0u) << "from the constant bytes";
        for (u32 off : {1u, 2u, 3u, 6u, 7u, 39u, 49u, 158u, 159u, 175u}) EXPECT_EQ(Peek8(e + off), 0xA5u) << off;
    }
    // The member slot: fields at their widths, halfword A back as 0.
    EXPECT_EQ(Peek8(kSlot + 0), slot[0] & 0xF);
    EXPECT_EQ(Peek8(kSlot + 1), slot[1] & 0x7F);
    EXPECT_EQ(Bytes(kSlot + 2, 2), std::vector<u8>(slot.begin() + 2, slot.begin() + 4));
    EXPECT_EQ(Peek16(kSlot + 4), (slot[4] | slot[5] << 8) & 0x7FF);
    EXPECT_EQ(Peek8(kSlot + 6), slot[6] & 0x7F);
    EXPECT_EQ(Peek8(kSlot + 7), slot[7] & 0x7F);
    EXPECT_EQ(Peek16(kSlot + 10), (slot[10] | slot[11] << 8) & 0x3FF);
    EXPECT_EQ(Bytes(kSlot + 12, 4), std::vector<u8>(slot.begin() + 12, slot.begin() + 16));
    EXPECT_EQ(Peek32(kSlot + 16), (slot[16] | slot[17] << 8 | slot[18] << 16));
    EXPECT_EQ(Peek32(kSlot + 28), (slot[28] | slot[29] << 8 | slot[30] << 16 | u32{slot[31]} << 24) & 0x1F);
    EXPECT_EQ(Peek8(kSlot + 33), 0u);
    EXPECT_EQ(Peek16(kSlot + 36), (slot[36] | slot[37] << 8) & 0x3FF);
    EXPECT_EQ(Bytes(kSlot + 58, 10), std::vector<u8>(slot.begin() + 58, slot.begin() + 68));
    EXPECT_EQ(Peek16(kSlot + 68), 0u);
    EXPECT_EQ(Peek16(kSlot + 70), (slot[70] | slot[71] << 8) & 0x7FF);
    EXPECT_EQ(Peek16(kSlot + 72), (slot[72] | slot[73] << 8) & 0x7FF);
    EXPECT_EQ(Peek32(kRing), 31u);
    EXPECT_EQ(Bytes(kRing + 4, 256), std::vector<u8>(ring.begin() + 4, ring.end()));
}

// One entry's record on its own, written after three bits already in the stream (every field lands
// across byte boundaries) and read back over another entry's bytes.
TEST_F(StateTableTest, EntryRecordWriteAndReadOnTheirOwn) {
    std::mt19937 gen(77);
    // Each field from its own offset at its own width; the pair moves bytes +4 and +5.
    auto fields = [](u32 bits, u32 pair, u32 e) {
        std::vector<CallRow> calls;
        const std::pair<u32, u32> plain[] = {{kStKind, 4},      {kStRandom24, 24},   {kStCountLo, 64},
                                             {kStId, 64},       {kStPrinterByte, 4}, {kStName, 80},
                                             {kStData50, 288},  {kStData86, 576},    {kStValue160, 11},
                                             {kStValue162, 11}, {kStData164, 64},    {kStByte172, 8}};
        for (auto [off, n] : plain) {
            calls.push_back({bits, {kStreamRec, e + off, n}});
            if (off == kStKind)
                calls.push_back({pair, {kStreamRec, e + kStByteA}}),
                    calls.push_back({bits, {kStreamRec, e + kStByteA, 8}}),
                    calls.push_back({bits, {kStreamRec, e + kStByteA + 1, 8}});
        }
        return calls;
    };
    for (u32 flag : {1u, 2u}) {
        SCOPED_TRACE(flag);
        std::vector<u8> entry(176);
        for (u8& b : entry) b = static_cast<u8>(gen() | 0x81); // no field of zeros, every byte past 0x7F
        entry[173] = static_cast<u8>(flag);
        PlantBytes(Entry(5), entry);
        Fill(kBuffer, 200, 0);
        Plant32(kStreamRec, kBuffer), Plant32(kStreamRec + 4, kBuffer + 200);
        Plant32(kStreamRec + 8, 3), Plant32(kStreamRec + 12, 0);
        callLog.calls.clear();
        MemoryWatch save = WatchMemory();
        Call(StateEntryWrite_routine, {kStreamRec, Entry(5)});
        const u32 wbits = BitStreamWriteBits_routine.address, rbits = BitStreamReadBits_routine.address;
        std::vector<CallRow> writes = fields(wbits, BitStreamWritePair_routine.address, Entry(5));
        writes.push_back({wbits, {kStreamRec, flag == 1 ? kByteOne : kByteZero, 1}});
        writes.push_back({wbits, {kStreamRec, Entry(5) + kStMode, 2}});
        ExpectCallList(writes);
        BitPacker p;
        p.Put(0, 3);
        PackEntry(p, entry);
        const u32 bytes = static_cast<u32>((p.Size() + 7) / 8);
        // The record's bytes and the stream's position alone; the entry is only read.
        save.ExpectChanges(save.AsLeftWithin({{kStreamRec, kStreamRec + 16}}) +
                           std::vector{ChangedBytes{kBuffer, p.Bytes(bytes)}});
        EXPECT_EQ(Bytes(kBuffer, bytes), p.Bytes(bytes));

        Fill(Entry(6), 176, 0xA5);
        Plant32(kStreamRec, kBuffer), Plant32(kStreamRec + 4, kBuffer + 200);
        Plant32(kStreamRec + 8, 3), Plant32(kStreamRec + 12, 0);
        callLog.calls.clear();
        MemoryWatch load = WatchMemory();
        Call(StateEntryRead_routine, {kStreamRec, Entry(6)});
        // The flag bit comes through a scratch byte of the reader's frame.
        std::vector<CallRow> reads = fields(rbits, BitStreamReadPair_routine.address, Entry(6));
        reads.push_back({rbits, {kStreamRec, kStackTop - 24, 1}});
        reads.push_back({rbits, {kStreamRec, Entry(6) + kStMode, 2}});
        ExpectCallList(reads);
        load.ExpectChanges(load.AsLeftWithin({{kStreamRec, kStreamRec + 16}, {Entry(6), Entry(6) + 176}}));
        std::vector<u8> want(176, 0xA5);
        auto field = [&](u32 off, u32 bits) {
            for (u32 b = 0; b < bits; b += 8) {
                const u32 n = std::min(8u, bits - b);
                want[off + b / 8] = static_cast<u8>(entry[off + b / 8] & ((1u << n) - 1));
            }
        };
        field(0, 4), field(4, 16), field(8, 24), field(12, 64), field(20, 64), field(28, 4), field(29, 80);
        field(50, 288), field(86, 576), field(164, 64), field(172, 8), field(174, 2);
        // The 11-bit halfwords come back whole, their top 5 bits 0.
        for (u32 off : {160u, 162u}) {
            const u32 v = (entry[off] | entry[off + 1] << 8) & 0x7FF;
            want[off] = static_cast<u8>(v), want[off + 1] = static_cast<u8>(v >> 8);
        }
        want[8 + 3] = 0xA5; // the random value is 24 bits: its top byte stays
        want[173] = flag == 1 ? 1 : 0;
        EXPECT_EQ(Bytes(Entry(6), 176), want);
    }
}

TEST_F(StateTableTest, CompactFormRoundTrip) {
    struct Case {
        u32 kind, mode, v160, v162, bits;
    };
    const Case cases[] = {
        {1, 3, 0x123, 0x456, 256}, {2, 3, 0x5A5, 0x7FF, 254}, {2, 2, 0x1A5, 0x400, 254}, {4, 1, 0x5A5, 0x3FF, 252}};
    std::mt19937 gen(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.mode);
        for (u32 i = 0; i < 176; i++) Put8(kSrc + i, gen());
        Put8(kSrc + kStKind, c.kind), Put8(kSrc + kStMode, c.mode);
        Put8(kSrc + 4, 0xF3), Put8(kSrc + 5, 0x81);
        Put16(kSrc + kStValue160, c.v160), Put16(kSrc + kStValue162, c.v162);
        const auto src = Bytes(kSrc, 176);
        Fill(kBuffer, 32, 0);
        OpenStream();
        // Every field goes to the stream at its width, the entry untouched; the two high bits pass
        // through the frame's scratch byte.
        const bool own = c.kind == kStKindOwn, high = !own && (c.mode & 2) != 0;
        const u32 scratch = kStackTop - 24;
        auto fields = [&](u32 bits, u32 pair7, u32 e) {
            std::vector<CallRow> calls = {{bits, {kStreamRec, e + kStKind, 4}},
                                          {pair7, {kStreamRec, e + kStByteA}},
                                          {bits, {kStreamRec, e + kStByteA, 7}},
                                          {bits, {kStreamRec, e + kStByteA + 1, 7}}};
            if (own) calls.push_back({bits, {kStreamRec, e + kStRandom24, 24}});
            for (auto [off, n] : {std::pair{kStId, 64u}, {kStPrinterByte, 4}, {kStName, 80}})
                calls.push_back({bits, {kStreamRec, e + off, n}});
            if (!own)
                calls.push_back({bits, {kStreamRec, e + kStValue160, 10}}),
                    calls.push_back({bits, {kStreamRec, e + kStValue162, 10}});
            calls.push_back({bits, {kStreamRec, e + kStData164, 64}});
            return calls;
        };
        callLog.calls.clear();
        {
            MemoryWatch watch = WatchMemory();
            Call(StateEntryWriteCompact_routine, {kStreamRec, kSrc});
            watch.ExpectChangesWithin({{kSrc, kSrc + 176}}, {});
        }
        const u32 wbits = BitStreamWriteBits_routine.address;
        std::vector<CallRow> writes = fields(wbits, BitStreamWritePair7_routine.address, kSrc);
        writes.push_back({wbits, {kStreamRec, (c.mode & 1) ? kByteOne : kByteZero, 1}});
        writes.push_back({wbits, {kStreamRec, kByteOne, 1}});
        if (high)
            writes.push_back({wbits, {kStreamRec, scratch, 1}}), writes.push_back({wbits, {kStreamRec, scratch, 1}});
        ExpectCallList(writes);
        EXPECT_EQ(Peek32(kStreamRec + 12), c.bits);

        const u32 dst = kSrc + 0x200;
        Fill(dst, 176, 0x6B);
        OpenStream();
        callLog.calls.clear();
        MemoryWatch read = WatchMemory();
        Call(StateEntryReadCompact_routine, {kStreamRec, dst});
        // The fields the stream carries and the stream's record as its reads leave them; over them, what the
        // reader sets itself: the counts, the derived byte, the flag, the mode, and what the kind leaves out.
        std::vector<ChangedBytes> rebuilt = read.AsLeftWithin({{dst, dst + 176}, {kStreamRec, kStreamRec + 16}});
        rebuilt.push_back(At32(dst + kStCountLo, 0)), rebuilt.push_back(At32(dst + kStCountHi, 0));
        rebuilt.push_back(At8(dst + kStByte172, (0x73u * 3) & 0xFF)), rebuilt.push_back(At8(dst + kStFlag173, 1));
        rebuilt.push_back(At8(dst + kStMode, (c.mode & 1) | kModeCreated));
        if (own)
            rebuilt.push_back(At16(dst + kStValue160, 0)), rebuilt.push_back(At16(dst + kStValue162, 0));
        else
            rebuilt.push_back(At32(dst + kStRandom24, 0));
        read.ExpectChanges(rebuilt);
        EXPECT_EQ(Peek32(kStreamRec + 12), c.kind == 1 ? 256u : 254u) << "the reader takes bit B as set";
        const u32 rbits = BitStreamReadBits_routine.address;
        std::vector<CallRow> reads = fields(rbits, BitStreamReadPair7_routine.address, dst);
        reads.push_back({Def12SByte_routine.address, {0x73}});
        reads.push_back({rbits, {kStreamRec, scratch, 1}}), reads.push_back({rbits, {kStreamRec, scratch, 1}});
        if (!own)
            reads.push_back({rbits, {kStreamRec, scratch, 1}}), reads.push_back({rbits, {kStreamRec, scratch, 1}});
        ExpectCallList(reads);
        if (c.mode & 2) {
            EXPECT_EQ(Peek8(dst + 0), c.kind);
            EXPECT_EQ(Peek8(dst + 4), 0x73u);
            EXPECT_EQ(Peek8(dst + 5), 0x01u);
            EXPECT_EQ(Peek32(dst + 8), c.kind == 1 ? (src[8] | src[9] << 8 | src[10] << 16 | 0x6Bu << 24) : 0u)
                << "24 bits for the own kind, else 0";
            EXPECT_EQ(Peek32(dst + 12), 0u);
            EXPECT_EQ(Peek32(dst + 16), 0u);
            EXPECT_EQ(Bytes(dst + 20, 8), std::vector<u8>(src.begin() + 20, src.begin() + 28));
            EXPECT_EQ(Peek8(dst + 28), src[28] & 0xF);
            EXPECT_EQ(Bytes(dst + 29, 10), std::vector<u8>(src.begin() + 29, src.begin() + 39));
            EXPECT_EQ(Peek16(dst + 160), c.kind == 1 ? 0u : c.v160 & 0x7FF);
            EXPECT_EQ(Peek16(dst + 162), c.kind == 1 ? 0u : c.v162 & 0x7FF);
            EXPECT_EQ(Bytes(dst + 164, 8), std::vector<u8>(src.begin() + 164, src.begin() + 172));
            EXPECT_EQ(Peek8(dst + 172), (0x73u * 3) & 0xFF);
            EXPECT_EQ(Peek8(dst + 173), 1u);
            EXPECT_EQ(Peek8(dst + 174), c.mode);
            EXPECT_EQ(Peek8(dst + 40), 0x6Bu);
            EXPECT_EQ(Peek8(dst + 100), 0x6Bu);
        }
    }
}

} // namespace
} // namespace state_table_test
