// The kind entry table: folded kinds, the bound and the default words.
#include "game/main/state/tests/state_fixture.h"

namespace kinds_test {
namespace {
using namespace statetest;

class KindsTest : public StateTest {
protected:
    static constexpr u32 kCell = 0x02160000, kTable = 0x02160100, kBound = 40, kHigh = 0x5A3C0000;
    void SetUp() override {
        StateTest::SetUp();
        // Each routine's own pool word names a table of its own (table t tags its words t << 12).
        const u32 pools[] = {0x020138C8u, 0x0201393Cu, 0x02013988u};
        for (u32 t = 0; t < 3; t++) Plant32(kCell + 4 * t, kTable + 0x400 * t), Plant32(pools[t], kCell + 4 * t);
        Plant32(0x020138F0, kBound);
        // Every word with its upper half set: the entries and defaults are read whole.
        Plant32(0x020138C4, kHigh | 0xD0), Plant32(0x02013938, kHigh | 0xD4), Plant32(0x02013984, kHigh | 0xD8);
        for (u32 t = 0; t < 3; t++)
            for (u32 k = 0; k < kBound; k++)
                for (u32 w = 0; w < 3; w++)
                    Plant32(kTable + 0x400 * t + 12 * k + 4 * w, kHigh | t << 12 | (k * 16 + w));
    }
};

TEST_F(KindsTest, FoldedKindsAndDefaults) {
    struct Case {
        s32 kind;
        bool valid;
        u32 entry;
    } cases[] = {{1, true, 1},
                 {601, true, 1},
                 {39, true, 39},
                 {639, true, 39},
                 {40, false, 0},
                 {640, false, 0},
                 {600, false, 0},
                 {0, false, 0},
                 {-1, false, 0},
                 {599, false, 0},
                 {600 + 65536 + 5, true, 5},   // the fold keeps 16 bits
                 {600 - 65536 + 5, false, 0}}; // negative: compared signed, never folded
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const u32 k = static_cast<u32>(c.kind);
        EXPECT_EQ(Call(KindEntryWord0_routine, {k}).r0, kHigh | (c.valid ? 0x0000 | (c.entry * 16 + 0) : 0xD0u));
        EXPECT_EQ(Call(KindEntryWord4_routine, {k}).r0, kHigh | (c.valid ? 0x1000 | (c.entry * 16 + 1) : 0xD4u));
        EXPECT_EQ(Call(KindEntryWord8_routine, {k}).r0, kHigh | (c.valid ? 0x2000 | (c.entry * 16 + 2) : 0xD8u));
    }
    struct Valid {
        s32 k;
        u32 invalid;
    } ids[] = {{0, 1}, {1, 0}, {39, 0}, {40, 1}, {-5, 1}, {601, 1}};
    for (const Valid& v : ids) EXPECT_EQ(Call(KindIdInvalid_routine, {static_cast<u32>(v.k)}).r0, v.invalid) << v.k;
    watch.ExpectUnchanged();
}

} // namespace
} // namespace kinds_test
