// Definition instances and slots: counts with their adjustments, the
// conversions between the two forms, the block searches and the random merge
// and removal, with the definition records behind a fake accessor.
#include "game/main/state/tests/save_fakes.h"

namespace def_instances_test {
namespace {

using namespace state2test;

constexpr u32 kAdjust = 0x02140000, kInst = 0x02141000, kSlots = 0x02142000, kIds = 0x02143000, kEight = 0x02144000;
constexpr u32 kBits = 0x02145000;
// The definition descriptor DefInstCount names by its own word, and its records.
constexpr u32 kDesc = 0x02146000, kRecs = 0x02147000;

struct Slot {
    u32 flags, id, extra;
    bool operator==(const Slot&) const = default;
};
[[maybe_unused]] std::ostream& operator<<(std::ostream& o, const Slot& s) {
    return o << "{" << s.flags << "," << s.id << "," << s.extra << "}";
}

class DefInstanceBlockTest : public State2Test {
protected:
    void SetUp() override {
        State2Test::SetUp();
        for (u32 i = 0; i < 3; i++) Plant32(0x02013AC4 + 4 * i, kAdjust + 2 * i);
        Adjust(0, 0, 0);
        Fake<DefInstByte8_routine.address>([this](u32* r) { return base[Peek16(r[0] + 4)]; });
        Plant32(0x02013AC0, kDesc);
        Plant32(kDesc + 8, kRecs);
    }
    // The base count of a definition: byte +8 of its 26-byte record.
    void Base(u32 id, u32 count) {
        base[id] = count;
        Put8(kRecs + 26 * id + 8, count);
    }
    void Adjust(s16 a, s16 b, s16 c) {
        Put16(kAdjust, static_cast<u16>(a));
        Put16(kAdjust + 2, static_cast<u16>(b));
        Put16(kAdjust + 4, static_cast<u16>(c));
    }
    void PutSlots(const std::vector<Slot>& slots, u32 at = kSlots) {
        for (u32 i = 0; i < slots.size(); i++) {
            const u32 a = at + 6 * i;
            Put8(a, slots[i].flags);
            Put8(a + 1, 0xA0 + i);
            Put16(a + 2, slots[i].id);
            Put8(a + 4, slots[i].extra);
            Put8(a + 5, 0xB0 + i);
        }
    }
    std::vector<Slot> Slots(u32 n = 4, u32 at = kSlots) {
        std::vector<Slot> out;
        for (u32 i = 0; i < n; i++) out.push_back({Peek8(at + 6 * i), Peek16(at + 6 * i + 2), Peek8(at + 6 * i + 4)});
        return out;
    }
    // Runs the routine; the slots' flags, ids and extra bytes are then `after`, and nothing else changed.
    u32 SlotsLeaving(const fen::Routine& routine, std::initializer_list<u32> args, const std::vector<Slot>& after) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < after.size(); i++)
            want.insert(want.end(), {At8(kSlots + 6 * i, after[i].flags), At16(kSlots + 6 * i + 2, after[i].id),
                                     At8(kSlots + 6 * i + 4, after[i].extra)});
        watch.ExpectChanges(want);
        return result;
    }
    // Runs the routine; then the bytes from `at` are `bytes` and nothing else changed.
    u32 BytesLeaving(const fen::Routine& routine, std::initializer_list<u32> args, u32 at,
                     const std::vector<u8>& bytes) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChanges({{at, bytes}});
        // Flags2 (+2 of each 8-byte entry) is a halfword in every store to it.
        const u32 end = at + static_cast<u32>(bytes.size());
        watch.ExpectFieldWidths([at, end](u32 a) { return a >= at && a < end && (a - at) % 8 == 2 ? 2u : 0u; });
        return result;
    }
    void PutInst(u32 at, u32 flags, u32 flags2, u32 id, u32 count, u32 extra) {
        Put8(at, flags);
        Put8(at + 1, 0x77);
        Put16(at + 2, flags2);
        Put16(at + 4, id);
        Put8(at + 6, count);
        Put8(at + 7, extra);
    }
    std::map<u32, u32> base;
};

TEST_F(DefInstanceBlockTest, CountAddsTheSelectedAdjustmentsAndCapsAt99) {
    // clang-format off
    struct Case {
        u32 base, flags2;
        s16 a, b, c;
        s32 want;
    } cases[] = {
        {95, 0x0300, 3, 4, 50, 99},          {95, 0x0300, -100, 3, 50, -2},
        {40, 0x0000, 9, 9, 9, 40},           {40, 0x0400, 9, 9, 9, 49},
        {40, 0x0700, 1, 2, 4, 47},           {150, 0x0000, 0, 0, 0, 99},
        {99, 0x0100, 0, 0, 0, 99},           {200, 0x0100, 32767, 0, 0, -32569},
        {40, 0x00FF, 9, 9, 9, 40},           {0, 0x0200, -1, -5, 0, -5},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " flags " << std::hex << c.flags2);
        Base(300, c.base); // an id past a byte
        Adjust(c.a, c.b, c.c);
        PutInst(kInst, 1, c.flags2, 300, 0, 0);
        EXPECT_EQ(static_cast<s32>(CallChanging(DefInstCount_routine, {kInst}, {})), c.want);
    }
    // The id indexes the records unsigned.
    Base(0x8001, 33);
    Adjust(0, 0, 0);
    PutInst(kInst, 1, 0, 0x8001, 0, 0);
    EXPECT_EQ(CallChanging(DefInstCount_routine, {kInst}, {}), 33u);
}

TEST_F(DefInstanceBlockTest, InitCountsFromTheRecordWithoutAdjustments) {
    Base(30, 150);
    Base(31, 12);
    Adjust(5, 5, 5);
    PutInst(kInst, 0xFF, 0xFFFF, 0xABCD, 0xEE, 0xEE); // the old id is stored over whole
    BytesLeaving(DefInstInit_routine, {kInst, 30}, kInst, {5, 0x77, 0, 0, 30, 0, 99, 0});
    PutInst(kInst, 0xFF, 0xFFFF, 0xABCD, 0xEE, 0xEE);
    BytesLeaving(DefInstInitB_routine, {kInst, 31}, kInst, {5, 0x77, 0, 0, 31, 0, 12, 0});
    // Id 0 only clears the flags byte.
    PutInst(kInst, 0xFF, 0x1234, 44, 0xEE, 0xDD);
    BytesLeaving(DefInstInitB_routine, {kInst, 0}, kInst, {0});
}

TEST_F(DefInstanceBlockTest, FlagsForCombineTheBitAndTheTwoGroups) {
    bool bit = false, group74 = false, group75 = false;
    Fake<BitArrayTest_routine.address>([&](u32* r) { return r[1] == 57 && bit ? 1u : 0u; });
    Fake<KindDefByte24At_routine.address>([](u32* r) { return r[0] + 10 * (r[1] + 1); });
    Fake<GameRecsFindKind15Id_routine.address>(
        [&](u32* r) { return (r[0] == 74 && group74) || (r[0] == 75 && group75) ? 555u : 0u; });
    for (u32 m = 0; m < 8; m++) {
        bit = m & 1, group74 = m & 2, group75 = m & 4;
        calls.clear();
        EXPECT_EQ(CallChanging(DefInstFlagsFor_routine, {7, kBits}, {}),
                  (bit ? 0x100u : 0) | (group74 ? 0x200u : 0) | (group75 ? 0x400u : 0));
        // (group, kind, a, b): groups 74 and 75 with the kind's two type bytes.
        ExpectCallsTo(GameRecsFindKind15Id_routine, {{74, 7, 17, 27}, {75, 7, 17, 27}});
        ExpectCallsTo(BitArrayTest_routine, {{kBits, 57}});                       // (array, bit number)
        ExpectCallsTo(KindDefByte24At_routine, {{7, 0}, {7, 1}, {7, 0}, {7, 1}}); // (kind, which), per group
    }
}

TEST_F(DefInstanceBlockTest, ConversionsBetweenInstancesAndSlots) {
    // One instance to a slot: an unused one only clears the slot's flags.
    PutSlots({{0xFF, 999, 99}});
    PutInst(kInst, 0x2D, 0x0701, 321, 45, 6);
    SlotsLeaving(DefSlotFromInst_routine, {kSlots, kInst}, {{0x2D, 321, 6}});
    PutInst(kInst, 0x2C, 0x0701, 123, 45, 7);
    SlotsLeaving(DefSlotFromInst_routine, {kSlots, kInst}, {{0x00, 321, 6}});
    // A block of four stores unused instances whole; ids past a byte.
    for (u32 i = 0; i < 4; i++) PutInst(kInst + 8 * i, i == 2 ? 0x0C : 0x01 | i << 1, 0xFFFF, 0x164 + i, 50, 60 + i);
    SlotsLeaving(DefSlotsFromInsts_routine, {kSlots, kInst},
                 {{0x01, 0x164, 60}, {0x03, 0x165, 61}, {0x0C, 0x166, 62}, {0x07, 0x167, 63}});
    // And back: the counts come from the records, +2 is cleared, unused ones keep their bytes.
    Base(0x164, 120), Base(0x165, 5), Base(0x167, 0);
    for (u32 i = 0; i < 4; i++) PutInst(kInst + 8 * i, 0xFF, 0xFFFF, 0xFFFF, 0xEE, 0xEE);
    Put8(kInst + 32, 0x99);
    BytesLeaving(DefInstsFromSlots_routine, {kInst, kSlots}, kInst,
                 {0x01, 0x77, 0,    0,    100,  1,    120,  60,   0x03, 0x77, 0, 0,   101, 1, 5,  61, 0x00,
                  0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0x07, 0x77, 0,    0, 103, 1,   0, 63, 0});
    // The count is asked of each used instance itself, after its id is in place.
    ExpectCallsTo(DefInstByte8_routine, {{kInst}, {kInst + 8}, {kInst + 24}});
    // Slots from ids: 0 empties a slot and leaves its other bytes.
    const u16 ids[] = {17, 0, 1023, 0xFFFF};
    for (u32 i = 0; i < 4; i++) Put16(kIds + 2 * i, ids[i]);
    SlotsLeaving(DefSlotsFromIds_routine, {kSlots, kIds}, {{5, 17, 0}, {0, 0x165, 61}, {5, 1023, 0}, {5, 0xFFFF, 0}});
}

TEST_F(DefInstanceBlockTest, CopyUsedStopsAtTheFirstUnusedEntry) {
    struct Case {
        u32 used[4];
        u32 want;
    } cases[] = {{{1, 0, 1, 1}, 1}, {{1, 1, 1, 1}, 4}, {{0, 1, 1, 1}, 0}, {{1, 1, 1, 0}, 3}};
    for (const Case& c : cases) {
        for (u32 i = 0; i < 8; i++) PutInst(kEight + 8 * i, 0xF3, 0xAAAA, 900 + i, 9, 9);
        for (u32 i = 0; i < 4; i++) PutInst(kInst + 8 * i, c.used[i] ? 0x0B : 0x0A, 0x0707, 10 + i, 20 + i, 30 + i);
        // The copies, then every other entry of the eight emptied (its flags byte only).
        std::vector<u8> want;
        for (u32 i = 0; i < 8; i++) {
            const std::vector<u8> entry =
                i < c.want ? std::vector<u8>{0x0B,
                                             0x77,
                                             0x03,
                                             0x07,
                                             static_cast<u8>(10 + i),
                                             0,
                                             static_cast<u8>(20 + i),
                                             static_cast<u8>(30 + i)}
                           : std::vector<u8>{0, 0x77, 0xAA, 0xAA, static_cast<u8>(900 + i), 3, 9, 9};
            want.insert(want.end(), entry.begin(), entry.end());
        }
        EXPECT_EQ(BytesLeaving(DefInstsCopyUsed_routine, {kEight, kInst}, kEight, want), c.want);
    }
}

TEST_F(DefInstanceBlockTest, SearchesOfABlock) {
    // Slots: used 40, unused 41, used 42, used 40.
    PutSlots({{1, 40, 0}, {0, 41, 0}, {3, 42, 0}, {1, 40, 0}});
    const struct {
        u32 id, want;
    } finds[] = {{40, 0}, {41, 0xFFFFFFFF}, {42, 2}, {43, 0xFFFFFFFF}, {0x10028, 0xFFFFFFFF}};
    for (auto c : finds) {
        EXPECT_EQ(CallChanging(DefSlotFindId_routine, {kSlots, c.id}, {}), c.want) << c.id;
        EXPECT_EQ(CallChanging(DefSlotFindId_at_02014804_routine, {kSlots, c.id}, {}), c.want) << c.id;
    }
    // Ids are whole unsigned halfwords: past a byte, and past the sign bit.
    PutSlots({{1, 0x128, 0}, {0, 41, 0}, {1, 0x8129, 0}, {1, 43, 0}});
    for (auto [id, want] : {std::pair{0x128u, 0u}, {0x28u, 0xFFFFFFFFu}, {0x8129u, 2u}}) {
        EXPECT_EQ(CallChanging(DefSlotFindId_routine, {kSlots, id}, {}), want) << id;
    }
    PutSlots({{1, 40, 0}, {0, 41, 0}, {3, 42, 0}, {1, 43, 0}}); // the last slot is searched too
    EXPECT_EQ(CallChanging(DefSlotFindId_routine, {kSlots, 43}, {}), 3u);
    EXPECT_EQ(CallChanging(DefSlotFindFree_routine, {kSlots}, {}), 1u);
    EXPECT_EQ(CallChanging(DefSlotsCountUsed_routine, {kSlots}, {}), 3u);
    PutSlots({{1, 40, 0}, {1, 41, 0}, {1, 42, 0}, {1, 40, 0}});
    EXPECT_EQ(CallChanging(DefSlotFindFree_routine, {kSlots}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(DefSlotsCountUsed_routine, {kSlots}, {}), 4u);
    PutSlots({{0, 40, 0}, {0, 41, 0}, {0, 42, 0}, {2, 40, 0}});
    EXPECT_EQ(CallChanging(DefSlotsCountUsed_routine, {kSlots}, {}), 0u);

    // Instances: the scan stops at the first unused entry; an unused probe never matches.
    // Count and extra bytes beside the ids differ between the block and the probe: only the ids compare.
    PutInst(kInst + 0, 1, 0, 50, 0x12, 0x34);
    PutInst(kInst + 8, 1, 0, 51, 0x12, 0x34);
    PutInst(kInst + 16, 0, 0, 52, 0x12, 0x34);
    PutInst(kInst + 24, 1, 0, 53, 0x12, 0x34);
    const struct {
        u32 flags, id, want;
    } has[] = {{1, 50, 1}, {1, 51, 1}, {1, 52, 0}, {1, 53, 0}, {0, 50, 0}, {0xFE, 50, 0}};
    for (auto c : has) {
        PutInst(kEight, c.flags, 0, c.id, 0x21, 0x43);
        EXPECT_EQ(CallChanging(DefInstsHasId_routine, {kInst, kEight}, {}), c.want) << c.id << " flags " << c.flags;
    }
    // With all four used, the last is compared.
    PutInst(kInst + 16, 1, 0, 52, 0, 0);
    PutInst(kEight, 1, 0, 53, 0, 0);
    EXPECT_EQ(CallChanging(DefInstsHasId_routine, {kInst, kEight}, {}), 1u);
    // The block holds four: a used entry just past them is none of it.
    PutInst(kInst + 32, 1, 0, 54, 0, 0);
    PutInst(kInst + 40, 1, 0, 54, 0, 0);
    PutInst(kEight, 1, 0, 54, 0, 0);
    EXPECT_EQ(CallChanging(DefInstsHasId_routine, {kInst, kEight}, {}), 0u);
    // The probe's id is a whole unsigned halfword.
    PutInst(kInst + 0, 1, 0, 0x8150, 0, 0);
    PutInst(kInst + 8, 1, 0, 0x151, 0, 0);
    for (u32 id : {0x8150u, 0x151u}) {
        PutInst(kEight, 1, 0, id, 0, 0);
        EXPECT_EQ(CallChanging(DefInstsHasId_routine, {kInst, kEight}, {}), 1u) << id;
    }
}

TEST_F(DefInstanceBlockTest, MergeKeepsFillsThenReplacesAnUnclaimedSlotAtRandom) {
    // clang-format off
    struct Case {
        std::vector<Slot> before;
        std::vector<u16> ids;
        std::vector<u32> random;
        std::vector<Slot> after;
        const char* what;
    } cases[] = {
        {{{1, 10, 1}, {0, 11, 1}, {1, 12, 1}, {0, 13, 1}}, {12, 20, 10, 21}, {},
         {{1, 10, 1}, {5, 20, 0}, {1, 12, 1}, {5, 21, 0}}, "present ones kept, new ones into free slots"},
        {{{1, 10, 1}, {0, 11, 1}, {1, 12, 1}, {0, 13, 1}}, {20, 0, 21, 22}, {}, {{1, 10, 1}, {5, 20, 0}, {1, 12, 1}, {0, 13, 1}},
         "the list ends at id 0"},
        // Full block: 10 and 11 claimed, 30 replaces one of slots 2, 3 (draw 7: 7 mod 2 = 1: slot 3).
        {{{1, 10, 1}, {1, 11, 1}, {1, 12, 1}, {1, 13, 1}}, {11, 10, 30, 0}, {7},
         {{1, 10, 1}, {1, 11, 1}, {1, 12, 1}, {5, 30, 0}}, "random unclaimed slot"},
        // 11 kept in slot 1, 20 into free slot 0 (its claim a byte: slot 1's stays), 30 over slot 2 or 3 (draw 3:
        // 3 mod 2 = 1: slot 3).
        {{{0, 10, 1}, {1, 11, 1}, {1, 12, 1}, {1, 13, 1}}, {11, 20, 30, 0}, {3},
         {{5, 20, 0}, {1, 11, 1}, {1, 12, 1}, {5, 30, 0}}, "a free slot's claim leaves the next slot's"},
        // 30 takes slot 2 (draw 4 mod 2 = 0), then 31 must take slot 3, the only unclaimed one.
        {{{1, 10, 1}, {1, 11, 1}, {1, 12, 1}, {1, 13, 1}}, {11, 10, 30, 31}, {4, 9},
         {{1, 10, 1}, {1, 11, 1}, {5, 30, 0}, {5, 31, 0}}, "claimed slots are not drawn again"},
        // Draws of 5 over 4, 3, 2 and 1 unclaimed slots: slots 1, 3, 2, 0.
        {{{1, 10, 1}, {1, 11, 1}, {1, 12, 1}, {1, 13, 1}}, {40, 41, 42, 43}, {5, 5, 5, 5},
         {{5, 43, 0}, {5, 40, 0}, {5, 42, 0}, {5, 41, 0}}, "four draws over a shrinking set"},
        {{{1, 0x8114, 1}, {0, 11, 1}, {1, 12, 1}, {0, 13, 1}}, {0x8114, 0x115, 0, 0}, {},
         {{1, 0x8114, 1}, {5, 0x115, 0}, {1, 12, 1}, {0, 13, 1}}, "ids past a byte and past the sign bit"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutSlots(c.before);
        for (u32 i = 0; i < 4; i++) Put16(kIds + 2 * i, c.ids[i]);
        Script<Rand16Next_routine.address>(c.random);
        calls.clear();
        SlotsLeaving(DefSlotsMerge_routine, {kSlots, kIds}, c.after);
        ExpectCallsTo(Rand16Next_routine, std::vector<ArgList>(c.random.size(), ArgList{}));
    }
}

TEST_F(DefInstanceBlockTest, RemoveRandomDrawsAmongTheUsedSlots) {
    // clang-format off
    struct Case {
        std::vector<Slot> before;
        u32 n, random, removed, at;
        std::vector<Slot> after;
    } cases[] = {
        {{{3, 10, 1}, {1, 11, 2}, {3, 12, 3}, {1, 13, 4}}, 4, 6, 12, 2, {{1, 10, 1}, {1, 11, 2}, {1, 13, 4}, {0, 13, 4}}},
        {{{3, 10, 1}, {1, 11, 2}, {3, 12, 3}, {1, 13, 4}}, 4, 65535, 13, 3, {{1, 10, 1}, {1, 11, 2}, {1, 12, 3}, {0, 13, 4}}},
        {{{1, 10, 1}, {1, 11, 2}, {1, 12, 3}, {1, 13, 4}}, 4, 4, 10, 0, {{1, 11, 2}, {1, 12, 3}, {1, 13, 4}, {0, 13, 4}}},
        {{{1, 10, 1}, {1, 0x8112, 2}, {1, 12, 3}, {1, 13, 4}}, 4, 5, 0x8112, 1, {{1, 10, 1}, {1, 12, 3}, {1, 13, 4}, {0, 13, 4}}},
        // Two used among three: the draw picks index 1 of the block, not the second used slot.
        {{{1, 10, 1}, {0, 11, 2}, {3, 12, 3}, {1, 13, 4}}, 3, 3, 11, 1, {{1, 10, 1}, {1, 12, 3}, {0, 12, 3}, {1, 13, 4}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        PutSlots(c.before);
        Script<Rand16Next_routine.address>({c.random});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DefSlotsRemoveRandom_routine, {kSlots, c.n}).r0, c.removed);
        // The slots after the removed one move down whole; the last of the n is emptied where it stands, and
        // a slot past n is left.
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < 4; i++) {
            const u32 from = i >= c.at && i + 1 < c.n ? i + 1 : i, a = kSlots + 6 * i;
            want.insert(want.end(), {At8(a, c.after[i].flags), At8(a + 1, 0xA0 + from), At16(a + 2, c.after[i].id),
                                     At8(a + 4, c.after[i].extra), At8(a + 5, 0xB0 + from)});
        }
        watch.ExpectChanges(want);
    }
}

TEST_F(DefInstanceBlockTest, RemoveRandomWithNoUsedSlotChangesNothing) {
    PutSlots({{0, 10, 1}, {2, 11, 2}, {0, 12, 3}, {1, 13, 4}});
    Script<Rand16Next_routine.address>({5});
    calls.clear();
    EXPECT_EQ(SlotsLeaving(DefSlotsRemoveRandom_routine, {kSlots, 3}, {}), 0u);
    ExpectCallsTo(Rand16Next_routine, {});
    EXPECT_EQ(SlotsLeaving(DefSlotsRemoveRandom_routine, {kSlots, 0}, {}), 0u);
}

} // namespace
} // namespace def_instances_test
