// Instance groups: split and join through the group table, the group flags on
// a group's first entry, moving a group by one place, and the group count.
#include "game/main/state/tests/save_fakes.h"

namespace def_groups_test {
namespace {

using namespace state2test;

constexpr u32 kBlock = 0x02160000, kTable = 0x02161000;

struct Inst {
    u32 flags, id, count = 10, flags2 = 0;
    bool operator==(const Inst& o) const {
        return flags == o.flags && id == o.id && count == o.count && flags2 == o.flags2;
    }
};
std::ostream& operator<<(std::ostream& o, const Inst& i) {
    return o << "{0x" << std::hex << i.flags << std::dec << "," << i.id << "," << i.count << ",0x" << std::hex
             << i.flags2 << std::dec << "}";
}

class DefInstGroupTest : public State2Test {
protected:
    void Put(const std::vector<Inst>& insts, u32 at = kBlock) {
        for (u32 i = 0; i < insts.size(); i++) {
            const u32 a = at + 8 * i;
            Put8(a, insts[i].flags);
            Put8(a + 1, 0x40 + insts[i].id);
            Put16(a + 2, insts[i].flags2);
            Put16(a + 4, insts[i].id);
            Put8(a + 6, insts[i].count);
            Put8(a + 7, 0x60 + insts[i].id);
        }
    }
    // The entries from `at` as whole 8-byte runs, as Put lays them out.
    static ChangedBytes InstsAt(const std::vector<Inst>& insts, u32 at = kBlock) {
        ChangedBytes out{at, {}};
        for (const Inst& i : insts)
            out.bytes.insert(out.bytes.end(),
                             {static_cast<u8>(i.flags), static_cast<u8>(0x40 + i.id), static_cast<u8>(i.flags2),
                              static_cast<u8>(i.flags2 >> 8), static_cast<u8>(i.id), static_cast<u8>(i.id >> 8),
                              static_cast<u8>(i.count), static_cast<u8>(0x60 + i.id)});
        return out;
    }
    // Runs the routine; the block is then `after` and nothing else changed.
    u32 CallLeaving(const fen::Routine& routine, std::initializer_list<u32> args, const std::vector<Inst>& after) {
        return CallChanging(routine, args, {InstsAt(after)});
    }
    std::vector<Inst> Get(u32 n = 4, u32 at = kBlock) {
        std::vector<Inst> out;
        for (u32 i = 0; i < n; i++) {
            const u32 a = at + 8 * i;
            EXPECT_EQ(Peek8(a + 1), 0x40 + Peek16(a + 4)) << "entry " << i << " moved whole";
            out.push_back({Peek8(a), Peek16(a + 4), Peek8(a + 6), Peek16(a + 2)});
        }
        return out;
    }
};

TEST_F(DefInstGroupTest, SplitFillsOneTableRowPerGroup) {
    Put({{0x01, 1}, {0x03, 2}, {0x09, 3}, {0x82, 4}});
    Fill(kTable, 128, 0xFF);
    MemoryWatch watch = WatchMemory();
    Call(DefInstGroupsSplit4_routine, {kBlock, kTable});
    // Groups {1, 2}, {3, 4}; entry 4 is copied although unused; the other places get a cleared flags byte only.
    std::vector<ChangedBytes> want = {InstsAt({{0x01, 1}, {0x01, 2}}, kTable),
                                      InstsAt({{0x09, 3}, {0x80, 4}}, kTable + 32)};
    for (u32 g = 0; g < 4; g++)
        for (u32 s = g < 2 ? 2 : 0; s < 4; s++) want.push_back(At8(kTable + 32 * g + 8 * s, 0));
    watch.ExpectChanges(want);
    // Entry 0 starts a group even with flag 0x02.
    Put({{0x03, 1}, {0x01, 2}, {0x01, 3}, {0x01, 4}});
    Call(DefInstGroupsSplit4_routine, {kBlock, kTable});
    for (u32 g = 0; g < 4; g++) EXPECT_EQ(Get(1, kTable + 32 * g)[0], (Inst{0x01, g + 1})) << g;
}

TEST_F(DefInstGroupTest, NormaliseMovesGroupFlagsToTheFirstEntry) {
    // clang-format off
    struct Case {
        std::vector<Inst> before, after;
        const char* what;
    } cases[] = {
        {{{0x09, 1}, {0x07, 2}, {0x01, 3}, {0x0F, 4}}, {{0x0D, 1}, {0x03, 2}, {0x0D, 3}, {0x03, 4}}, "flags gathered on the first"},
        {{{0x01, 1}, {0x01, 2}, {0x09, 3}, {0x05, 4}}, {{0x01, 1}, {0x01, 2}, {0x09, 3}, {0x05, 4}}, "groups of one keep theirs"},
        {{{0x01, 1}, {0x0E, 2}, {0x03, 3}, {0x00, 4}}, {{0x01, 1}, {0x03, 3}, {0x03, 3}, {0x00, 4}},
         "unused members add nothing and the used move up; the tail keeps its bytes"},
        {{{0x00, 1}, {0x01, 2}, {0x03, 3}, {0x0B, 4}}, {{0x09, 2}, {0x03, 3}, {0x03, 4}, {0x0B, 4}},
         "unused first slot: members keep flag 0x02, one entry past the used ones is left"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Put(c.before);
        CallLeaving(DefInstGroupsNormalize4_routine, {kBlock}, c.after);
        if (HasFailure()) FAIL() << c.what;
    }
}

TEST_F(DefInstGroupTest, BlocksOfEightSplitAndJoinTheSameWay) {
    Put({{0x01, 1}, {0x0B, 2}, {0x03, 3}, {0x01, 4}, {0x07, 5}, {0x03, 6}, {0x0D, 7}, {0x00, 8}});
    // Groups {1, 2, 3}, {4, 5, 6}, {7}, {8 (unused)}.
    CallLeaving(DefInstGroupsNormalize8_routine, {kBlock},
                {{0x09, 1}, {0x03, 2}, {0x03, 3}, {0x05, 4}, {0x03, 5}, {0x03, 6}, {0x0D, 7}, {0x00, 8}});
    Fill(kTable, 512, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(DefInstGroupsSplit8_routine, {kBlock, kTable});
    watch.ExpectChanges(watch.AsLeftWithin({{kTable, kTable + 512}})); // the table's rows only, checked below
    EXPECT_EQ(Get(3, kTable + 64 * 1), (std::vector<Inst>{{0x05, 4}, {0x01, 5}, {0x01, 6}}));
    EXPECT_EQ(Peek8(kTable + 64 * 1 + 8 * 3), 0u);
    EXPECT_EQ(Get(1, kTable + 64 * 3)[0], (Inst{0x00, 8}));
    EXPECT_EQ(Peek8(kTable + 64 * 7 + 8 * 7), 0u);
}

TEST_F(DefInstGroupTest, MovesExchangeTheMarkedGroupWithItsNeighbour) {
    // clang-format off
    struct Case {
        bool later;
        u32 n;
        std::vector<Inst> before, after;
        u32 index;
        const char* what;
    } cases[] = {
        {true, 1, {{0x01, 1}, {0x03, 2}, {0x01, 3}, {0x01, 4}}, {{0x01, 3}, {0x01, 1}, {0x03, 2}, {0x01, 4}}, 2, "{A, B} after C"},
        {true, 3, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x01, 4}}, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x01, 4}}, 3, "last stays"},
        {false, 0, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x01, 4}}, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x01, 4}}, 0, "first stays"},
        {false, 2, {{0x01, 1}, {0x01, 2}, {0x03, 3}, {0x01, 4}}, {{0x01, 2}, {0x03, 3}, {0x01, 1}, {0x01, 4}}, 1, "{B, C} before A"},
        {true, 0, {{0x09, 1}, {0x03, 2}, {0x03, 3}, {0x05, 4}}, {{0x05, 4}, {0x09, 1}, {0x03, 2}, {0x03, 3}}, 1,
         "a group of three behind the last; flags travel with it"},
        {false, 3, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x00, 4}}, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x00, 4}}, 3,
         "an unused entry is never found marked"},
        {true, 2, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x01, 4}}, {{0x01, 1}, {0x01, 2}, {0x01, 4}, {0x01, 3}}, 3, "the third group moves last"},
        {false, 3, {{0x01, 1}, {0x01, 2}, {0x01, 3}, {0x01, 4}}, {{0x01, 1}, {0x01, 2}, {0x01, 4}, {0x01, 3}}, 2, "the last group moves earlier"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Put(c.before);
        const auto& routine = c.later ? DefInstGroupMoveLater_routine : DefInstGroupMoveEarlier_routine;
        EXPECT_EQ(CallLeaving(routine, {kBlock, c.n}, c.after), c.index) << c.what;
    }
}

TEST_F(DefInstGroupTest, FindMarkedNeedsAUsedMarkedSlot) {
    const struct {
        u32 g, s, flags, want;
    } cases[] = {
        {0, 0, 0x81, 0}, {2, 3, 0x83, 2}, {3, 1, 0x81, 3}, {1, 1, 0x80, 0xFFFFFFFF}, {1, 1, 0x01, 0xFFFFFFFF}};
    for (auto c : cases) {
        Fill(kTable, 128, 0x01);
        Put8(kTable + 32 * c.g + 8 * c.s, c.flags);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DefInstGroupsFindMarked_routine, {kTable}).r0, c.want) << c.g << "," << c.s;
        watch.ExpectUnchanged();
    }
}

TEST_F(DefInstGroupTest, MinCountOfAGroup) {
    // clang-format off
    struct Case {
        std::vector<Inst> before;
        u32 n, want;
        std::vector<Inst> after;
        const char* what;
        u32 countBelow = 0; // non-zero: a used entry with this count just below the block
    } cases[] = {
        {{{0x01, 1, 5}, {0x01, 2, 3}, {0x01, 3}, {0x01, 4}}, 1, 99, {}, "a single entry"},
        {{{0x01, 1, 5}, {0x03, 2, 3}, {0x01, 3}, {0x01, 4}}, 0, 3, {}, "{5, 3} from its first"},
        {{{0x01, 1, 5}, {0x03, 2, 3}, {0x01, 3, 1}, {0x01, 4}}, 1, 3, {}, "from its second"},
        {{{0x01, 1, 150}, {0x03, 2, 120}, {0x01, 3}, {0x01, 4}}, 1, 99, {}, "counts above 99"},
        {{{0x01, 1, 5}, {0x03, 2, 0}, {0x03, 3, 7}, {0x01, 4}}, 2, 0,
         {{0x01, 1, 5}, {0x01, 2, 0}, {0x01, 3, 7}, {0x01, 4}}, "count 0 breaks the group up"},
        {{{0x01, 1, 5}, {0x03, 2, 0}, {0x03, 3, 7}, {0x02, 4}}, 2, 0,
         {{0x01, 1, 5}, {0x01, 2, 0}, {0x01, 3, 7}, {0x02, 4}}, "an unused entry past it keeps its join flag"},
        {{{0x01, 1}, {0x01, 2, 4, 0x0721}, {0x03, 3, 6}, {0x01, 4}}, 2, 0,
         {{0x01, 1}, {0x01, 2, 4, 0x0701}, {0x01, 3, 6}, {0x01, 4}},
         "the pending flag is cleared, the count bits above it kept, and breaks it up"},
        {{{0x01, 1}, {0x00, 2}, {0x03, 3, 6}, {0x03, 4, 2}}, 3, 2, {}, "an unused entry bounds the walk back"},
        {{{0x03, 1, 8}, {0x03, 2, 6}, {0x01, 3}, {0x01, 4}}, 1, 6, {}, "the walk back stops at entry 0"},
        {{{0x03, 1, 8}, {0x03, 2, 6}, {0x01, 3}, {0x01, 4}}, 1, 6, {}, "nor reaches the entry below the block", 2},
        {{{0x01, 1, 9}, {0x03, 2, 6, 0x0520}, {0x01, 3}, {0x01, 4}}, 1, 0,
         {{0x01, 1, 9}, {0x01, 2, 6, 0x0500}, {0x01, 3}, {0x01, 4}}, "breaking up a pair"},
        // Indexes step as words: 2^31 entries on from the block wrap back onto entry 0.
        {{{0x01, 1, 5}, {0x03, 2, 3}, {0x01, 3}, {0x01, 4}}, 0x80000000, 3, {}, "index 2^31 reaches entries 0 and 1"},
        {{{0x03, 1, 5}, {0x03, 2, 3}, {0x01, 3}, {0x01, 4}}, 0x7FFFFFFF, 99, {}, "the largest index: no entry lies below it"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        const std::vector<u8> below = Bytes(kBlock - 8, 8);
        if (c.countBelow) Put({{0x03, 9, c.countBelow}}, kBlock - 8);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DefInstGroupMinCount_routine, {kBlock, c.n}).r0, c.want);
        watch.ExpectChanges({InstsAt(c.after.empty() ? c.before : c.after)});
        // The pending flag is cleared with a halfword store of flags2 (+2), its high byte stored back.
        watch.ExpectFieldWidths([](u32 a) { return (a - kBlock) % 8 == 2 ? 2u : 0u; });
        for (u32 i = 0; i < 8; i++) Put8(kBlock - 8 + i, below[i]);
    }
}

} // namespace
} // namespace def_groups_test
