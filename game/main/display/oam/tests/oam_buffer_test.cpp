// OAM buffers: ordering by level and submission, the capacity drop, level
// clamps, and the upload read back from the console's OAM.
#include <algorithm>

#include "game/main/display/tests/video_memory_test.h"

namespace oam_buffer_test {
namespace {

using namespace d2test;

constexpr u32 kOamBuf = 0x02100000, kAttrs = 0x02100040;

class OamBufferTest : public DisplayTest {
protected:
    void Make(u32 n, u32 m) { Call(OamBufferInit_routine, {kOamBuf, n, m, kOam + 0x10}, {6}); }
    // Queues an entry and checks its whole effect: the next entry filled and chained in front of its level
    // (clamped to 0 .. levels - 1), the level's head and the count; nothing at all once the buffer is full.
    void Add(u16 a0, u16 a1, u16 a2, u32 level) {
        Put16(kAttrs, a0), Put16(kAttrs + 2, a1), Put16(kAttrs + 4, a2);
        const u32 used = Used(), slots = Peek32(kOamBuf + 0), levels = Peek32(kOamBuf + 4);
        const s32 wanted = static_cast<s32>(level);
        const u32 clamped = wanted < 0                           ? 0
                            : wanted >= static_cast<s32>(levels) ? levels - 1
                                                                 : static_cast<u32>(wanted);
        const u32 heads = Peek32(kOamBuf + 12), entry = Peek32(kOamBuf + 16) + 8 * used;
        std::vector<ChangedBytes> rows;
        if (used < slots)
            rows = {At16(entry, a0),
                    At16(entry + 2, a1),
                    At16(entry + 4, a2),
                    At16(entry + 6, Peek16(heads + 2 * clamped)),
                    At16(heads + 2 * clamped, used),
                    At32(kOamBuf + 8, used + 1)};
        CallChanging(OamBufferAdd_routine, {kOamBuf, kAttrs, level}, rows);
    }
    std::vector<u16> Slot(u32 i) { return Halves(Peek32(kOamBuf + 28) + 8 * i, 4); }
    u32 Used() { return Peek32(kOamBuf + 8); }
    // The buffer's words and dirty byte, and the halfwords of its heads, entries and shadow: a count stored
    // in a halfword over a small one, or a zero stored a word wide over a slot, leaves the same bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        // A count below 0 has no blocks.
        const u32 slots = std::max(static_cast<s32>(Peek32(kOamBuf + 0)), 0);
        const u32 levels = std::max(static_cast<s32>(Peek32(kOamBuf + 4)), 0);
        const u32 heads = Peek32(kOamBuf + 12), entries = Peek32(kOamBuf + 16), shadow = Peek32(kOamBuf + 28);
        watch.ExpectFieldWidths([=](u32 a) -> u32 {
            if (a >= kOamBuf && a < kOamBuf + 32) return a == kOamBuf + 20 ? 1 : (a - kOamBuf) % 4 == 0 ? 4 : 0;
            const bool inHeads = a >= heads && a < heads + 2 * levels;
            const bool inSlots = (a >= entries && a < entries + 8 * slots) || (a >= shadow && a < shadow + 8 * slots);
            return (inHeads || inSlots) && a % 2 == 0 ? 2 : 0;
        });
    }
};

TEST_F(OamBufferTest, InitTakesItsBlocksAndHidesEverySlot) {
    MemoryWatch watch = WatchMemory();
    Make(3, 5);
    // The heads (2 bytes a level), the entries and the shadow (8 bytes a slot), all of the caller's kind.
    ExpectCallsTo(MemAlloc_routine, {{10, 6}, {24, 6}, {24, 6}});
    // The double's blocks, each with 0x20 bytes of 0xA5 after it; the entries are left as they came.
    const u32 heads = kHeapBase, entries = kHeapBase + 0x2C, shadow = kHeapBase + 0x64;
    const std::vector<u8> hidden{0x00, 0x02, 0, 0, 0, 0, 0, 0};
    watch.ExpectChanges({{kHeapBase, std::vector<u8>(0x64 + 0x18 + 0x20, 0xA5)},
                         At32(kOamBuf + 0, 3),
                         At32(kOamBuf + 4, 5),
                         At32(kOamBuf + 8, 0),
                         At32(kOamBuf + 12, heads),
                         At32(kOamBuf + 16, entries),
                         At8(kOamBuf + 20, 0),
                         At32(kOamBuf + 24, kOam + 0x10),
                         At32(kOamBuf + 28, shadow),
                         {heads, std::vector<u8>(10, 0xFF)},
                         {shadow, hidden},
                         {shadow + 8, hidden},
                         {shadow + 16, hidden}});

    // Without levels there are no heads and no entries.
    heapNext = kHeapBase;
    calls.clear();
    Make(2, 0);
    ExpectCallsTo(MemAlloc_routine, {{16, 6}}); // the shadow alone
    EXPECT_EQ(Peek32(kOamBuf + 12), 0u);
    EXPECT_EQ(Peek32(kOamBuf + 16), 0u);
    EXPECT_EQ(Slot(1), (std::vector<u16>{0x200, 0, 0, 0}));

    // A level count is signed: one below 0 whose low halfword is 1 has no levels either. Clearing and
    // ordering such a buffer leave a heads area planted behind it alone.
    heapNext = kHeapBase;
    calls.clear();
    Make(2, 0xFFFF0001);
    ExpectCallsTo(MemAlloc_routine, {{16, 6}});
    EXPECT_EQ(Peek32(kOamBuf + 12), 0u);
    constexpr u32 kHeads = 0x02100080;
    const u32 slots = Peek32(kOamBuf + 28);
    Plant32(kOamBuf + 12, kHeads);
    PlantDistinct(kHeads, 8, 1);
    PlantDistinct(slots, 16, 1);
    Plant32(kOamBuf + 8, 0x5A);
    MemoryWatch clear = WatchMemory();
    Call(OamBufferClear_routine, {kOamBuf});
    clear.ExpectChanges({At32(kOamBuf + 8, 0), {slots, hidden}, {slots + 8, hidden}});
    PlantDistinct(slots, 16, 1);
    Plant32(kOamBuf + 8, 1);
    MemoryWatch order = WatchMemory();
    Call(OamBufferOrder_routine, {kOamBuf});
    // The one slot not in use hidden in its first three halfwords (the last slot), the count emptied.
    order.ExpectChanges({At32(kOamBuf + 8, 0), {slots + 8, {0x00, 0x02, 0, 0, 0, 0}}});
}

TEST_F(OamBufferTest, OrderPutsHigherLevelsFirstAndEachLevelInSubmissionOrder) {
    Make(4, 3);
    for (u32 i = 0; i < 4; i++) Put16(Peek32(kOamBuf + 28) + 8 * i + 6, static_cast<u16>(0x7770 + i));
    // Attributes with both bytes set: a byte copy of one shows.
    Add(0xA0FA, 0xA1FA, 0xA2FA, 1);
    Add(0xB0FB, 0xB1FB, 0xB2FB, 0);
    Add(0xC0FC, 0xC1FC, 0xC2FC, 1);
    EXPECT_EQ(Used(), 3u);
    const u32 shadow = Peek32(kOamBuf + 28), heads = Peek32(kOamBuf + 12);
    const auto slot = [&](u32 i, u16 a0, u16 a1, u16 a2) {
        return std::vector<ChangedBytes>{At16(shadow + 8 * i, a0), At16(shadow + 8 * i + 2, a1),
                                         At16(shadow + 8 * i + 4, a2)};
    };
    CallChanging(OamBufferOrder_routine, {kOamBuf},
                 slot(0, 0xA0FA, 0xA1FA, 0xA2FA) + slot(1, 0xC0FC, 0xC1FC, 0xC2FC) + slot(2, 0xB0FB, 0xB1FB, 0xB2FB) +
                     slot(3, 0x200, 0, 0) +
                     std::vector<ChangedBytes>{At32(kOamBuf + 8, 0), {heads, std::vector<u8>(6, 0xFF)}});
    // The fourth halfword (the affine word) is never written by ordering.
    EXPECT_EQ(Slot(0), (std::vector<u16>{0xA0FA, 0xA1FA, 0xA2FA, 0x7770}));
    EXPECT_EQ(Slot(1), (std::vector<u16>{0xC0FC, 0xC1FC, 0xC2FC, 0x7771}));
    EXPECT_EQ(Slot(2), (std::vector<u16>{0xB0FB, 0xB1FB, 0xB2FB, 0x7772}));
    EXPECT_EQ(Slot(3), (std::vector<u16>{0x200, 0, 0, 0x7773}));
    EXPECT_EQ(Used(), 0u);
    EXPECT_EQ(Halves(Peek32(kOamBuf + 12), 3), std::vector<u16>(3, 0xFFFF));
    EXPECT_EQ(Peek8(kOamBuf + 20), 0u) << "ordering does not mark the buffer dirty";

    // With nothing queued the shadow keeps what it holds (the count and heads are reset as ever).
    CallChanging(OamBufferOrder_routine, {kOamBuf}, {At32(kOamBuf + 8, 0), {heads, std::vector<u8>(6, 0xFF)}});
    EXPECT_EQ(Slot(0), (std::vector<u16>{0xA0FA, 0xA1FA, 0xA2FA, 0x7770}));
    // After a clear every slot is hidden.
    // ... and the queue is emptied: a count and a head left from before show it.
    Plant32(kOamBuf + 8, 2), Put16(heads + 2, 1);
    std::vector<ChangedBytes> hidden = {At32(kOamBuf + 8, 0), {heads, std::vector<u8>(6, 0xFF)}};
    for (u32 i = 0; i < 4; i++) hidden.push_back({shadow + 8 * i, {0x00, 0x02, 0, 0, 0, 0, 0, 0}});
    CallChanging(OamBufferClear_routine, {kOamBuf}, hidden);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Slot(i), (std::vector<u16>{0x200, 0, 0, 0})) << i;
}

TEST_F(OamBufferTest, AFullBufferDropsFurtherEntries) {
    Make(4, 2);
    for (u16 i = 0; i < 5; i++) Add(static_cast<u16>(i + 1), 0, 0, i & 1);
    EXPECT_EQ(Used(), 4u);
    Call(OamBufferOrder_routine, {kOamBuf});
    // Level 1 (entries 2, 4) then level 0 (1, 3); entry 5 never got in.
    const u16 want[] = {2, 4, 1, 3};
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Slot(i)[0], want[i]) << i;
}

TEST_F(OamBufferTest, OrderFollowsIndicesPastASignedByte) {
    // More entries than a signed byte counts: the level's head (0x81) and the links below it (0x80) are
    // whole halfwords.
    constexpr u32 kEntries = 0x82;
    Make(kEntries, 1);
    for (u32 i = 0; i < kEntries; i++) Add(static_cast<u16>(0x100 + i), static_cast<u16>(i), 0, 0);
    const u32 shadow = Peek32(kOamBuf + 28), heads = Peek32(kOamBuf + 12);
    std::vector<ChangedBytes> rows = {At32(kOamBuf + 8, 0), {heads, {0xFF, 0xFF}}};
    for (u32 i = 0; i < kEntries; i++)
        rows = rows +
               std::vector{At16(shadow + 8 * i, 0x100 + i), At16(shadow + 8 * i + 2, i), At16(shadow + 8 * i + 4, 0)};
    CallChanging(OamBufferOrder_routine, {kOamBuf}, rows);
    for (u32 i = 0; i < kEntries; i++)
        EXPECT_EQ((std::vector<u16>{Slot(i)[0], Slot(i)[1]}),
                  (std::vector<u16>{static_cast<u16>(0x100 + i), static_cast<u16>(i)}))
            << "slot " << i << ": the first submitted lowest";
    EXPECT_EQ(Used(), 0u);
}

TEST_F(OamBufferTest, LevelsOutOfRangeAreClamped) {
    Make(4, 320);
    Add(1, 0, 0, static_cast<u32>(-5));
    Add(2, 0, 0, 400);
    Add(3, 0, 0, 319);
    const u32 heads = Peek32(kOamBuf + 12), entries = Peek32(kOamBuf + 16);
    EXPECT_EQ(Peek16(heads + 0), 0u);
    EXPECT_EQ(Peek16(heads + 2 * 319), 2u);
    EXPECT_EQ(Peek16(entries + 8 * 2 + 6), 1u) << "entry 3 chains to entry 2 at the same level";
    EXPECT_EQ(Peek16(entries + 8 * 1 + 6), 0xFFFFu);
    Call(OamBufferOrder_routine, {kOamBuf});
    EXPECT_EQ(Slot(0)[0], 2u);
    EXPECT_EQ(Slot(1)[0], 3u);
    EXPECT_EQ(Slot(2)[0], 1u);
    Add(4, 0, 0, 320); // the level count itself is one past the last level
}

TEST_F(OamBufferTest, UploadCopiesADirtyShadowToOam) {
    Make(3, 2);
    Add(0x1111, 0x2222, 0x3333, 0);
    Call(OamBufferOrder_routine, {kOamBuf});
    for (u32 i = 0; i < 32; i++) Put16(kOam + 2 * i, 0x4444);
    calls.clear();
    CallChanging(OamBufferUpload_routine, {kOamBuf}, {});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Peek16(kOam + 0x10), 0x4444u);

    MemoryWatch mark = WatchMemory();
    Call(OamBufferMarkDirty_routine, {kOamBuf});
    mark.ExpectChanges({At8(kOamBuf + 20, 1)});
    {
        // OAM is the console's own: read back below.
        MemoryWatch watch = WatchMemory();
        Call(OamBufferUpload_routine, {kOamBuf});
        watch.ExpectChangesWithin(kFlatMemory, {At8(kOamBuf + 20, 0)});
    }
    ExpectCallList({{SysDCacheFlushRange_routine.address, {Peek32(kOamBuf + 28), 24}}}); // the shadow, 3 slots
    EXPECT_EQ(Halves(kOam + 0x10, 12), (std::vector<u16>{0x1111, 0x2222, 0x3333, 0, 0x200, 0, 0, 0, 0x200, 0, 0, 0}));
    EXPECT_EQ(Peek16(kOam + 0x0E), 0x4444u);
    EXPECT_EQ(Peek16(kOam + 0x28), 0x4444u);
    EXPECT_EQ(Peek8(kOamBuf + 20), 0u);
}

} // namespace
} // namespace oam_buffer_test
