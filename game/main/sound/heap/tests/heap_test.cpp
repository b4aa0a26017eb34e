// The sound heap over a test buffer: hand-worked placements at its edges,
// the refusals, and random sequences against a host model of the block list
// (first fit from the bottom, last fit from the top, headers that never
// overlap another block's data).
#include <map>
#include <random>

#include "game/main/sound/tests/sound_fixture.h"

namespace heap_test {
namespace {

using namespace soundtest;

constexpr u32 kTag = 0x54414731, kHeadTag = 0x48454144, kWords = kData + 0xFE00;
constexpr u32 b = kHeapBuffer, e = kHeapBuffer + kHeapBytes;

class SndHeapTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        RecordErrors();
        Zero(kState, 0x800);
        Wr(0x0206C984, kHeadTag), Wr(0x0206C988, kWords);
        for (u32 i = 0; i < kHeapBytes; i += 4) Wr(b + i, 0xCCCCCCCC);
    }
    u32 Setup(u32 buffer, u32 size) {
        Wr(kData, 0x80110011), Wr(kData + 4, 0x90220022), Wr(kData + 8, 0xA0330033);
        return Run(SndHeapSetup_routine.address, {buffer, size, kData});
    }
    u32 Alloc(u32 size, u32 align, bool top = false) {
        const u32 out =
            Run(top ? SndHeapAllocTop_routine.address : SndHeapAlloc_routine.address, {size, align, kTag});
        EXPECT_EQ(Rd16(kIme), 1u) << "the master enable is restored";
        return out;
    }
    u32 Free(u32 data) {
        const u32 out = Run(SndHeapFree_routine.address, {data});
        EXPECT_EQ(Rd16(kIme), 1u) << "the master enable is restored";
        return out;
    }
    // The block list as (header, data end) pairs from the head.
    std::vector<std::pair<u32, u32>> Blocks() {
        std::vector<std::pair<u32, u32>> out;
        for (u32 h = Rd(kState + mgr::kHeapStart); h != 0 && out.size() < 1000; h = Rd(h + heap::kNext))
            out.push_back({h, Rd(h + heap::kDataEnd)});
        return out;
    }
};

TEST_F(SndHeapTest, SetupLaysTheHeadBlockAndMovesAnUnalignedBufferUp) {
    struct Case {
        u32 buffer, size, start, usable;
    } cases[] = {{b, 0x8000, b, 0x8000}, {b + 8, 0x8000, b + 16, 0x7FF0}, {b + 1, 0x100, b + 16, 0xF0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        // Stale heap words, a header over distinct bytes (its alignment byte
        // must stay) and stale copied words; the copied words are whole: every
        // store shows with its width.
        PlantDistinct(kState + mgr::kHeapStart, 12, 1);
        PlantDistinct(b, 32, 2);
        PlantDistinct(kWords, 16, 3);
        Wr(kData, 0x80110011), Wr(kData + 4, 0x90220022), Wr(kData + 8, 0xA0330033);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndHeapSetup_routine.address, {c.buffer, c.size, kData}), c.usable);
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(kState + mgr::kHeapStart, c.start),
                             At32(kState + mgr::kHeapEnd, c.start + c.usable),
                             At32(kState + mgr::kHeapSize, c.usable), At32(c.start + heap::kTag, kHeadTag),
                             At8(c.start + heap::kKind, heap::kHeadKind), At8(c.start + heap::kByte5, 0),
                             At8(c.start + heap::kByte6, 0), At32(c.start + heap::kDataEnd, c.start + 16),
                             At32(c.start + heap::kNext, 0), At32(kWords, 0x80110011), At32(kWords + 4, 0x90220022),
                             At32(kWords + 8, 0xA0330033)});
    }
    PlantDistinct(kState + mgr::kHeapStart - 4, 20, 4);
    MemoryWatch watch = WatchMemory();
    Run(SndHeapReset_routine.address, {});
    watch.ExpectChanges({watch.Kept(kIme, 2), ZerosAt(kState + mgr::kHeapStart, 12)});
}

TEST_F(SndHeapTest, PlacementsAtTheEdgesOfAFreshHeap) {
    Setup(b, kHeapBytes);
    // The new header over distinct bytes and a stale byte 6 in the head: the
    // header's every field, the link and the zero fill of exactly the size show.
    PlantDistinct(b + 16, 16, 5);
    Wr8(b + heap::kByte6, 0x5A);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(40, 0), b + 32);
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(b + heap::kNext, b + 16), At8(b + heap::kByte6, 0),
                             At32(b + 16 + heap::kTag, kTag), At8(b + 16 + heap::kKind, heap::kBottomKind),
                             At8(b + 16 + heap::kByte5, 0), At8(b + 16 + heap::kByte6, 0),
                             At32(b + 16 + heap::kDataEnd, b + 72), At32(b + 16 + heap::kNext, 0),
                             ZerosAt(b + 32, 40)});
    }

    const u32 top = e - 0x810;
    PlantDistinct(top, 16, 6);
    Wr8(b + 16 + heap::kByte6, 0x5B);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(0x800, 16, true), e - 0x800);
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(b + 16 + heap::kNext, top), At8(b + 16 + heap::kByte6, 0),
                             At32(top + heap::kTag, kTag), At8(top + heap::kKind, heap::kTopKind),
                             At8(top + heap::kByte5, 0), At8(top + heap::kByte6, 0), At8(top + heap::kAlign, 16),
                             At32(top + heap::kDataEnd, e), At32(top + heap::kNext, 0), ZerosAt(e - 0x800, 0x800)});
    }
    EXPECT_EQ(Alloc(0x40, 0x100, true), e - 0x900) << "the top block's alignment";
    EXPECT_EQ(Rd8(e - 0x910 + heap::kAlign), 0u) << "the alignment's low byte";

    // The gap between the bottom block (data end b + 72) and the top blocks:
    // a block needing exactly all of it fits, one byte more does not.
    const u32 gap = (e - 0x910) - (b + 80);
    EXPECT_EQ(Alloc(gap - 16 + 1, 0), 0u);
    EXPECT_EQ(Blocks().size(), 4u);
    EXPECT_EQ(Run(SndHeapFree_routine.address, {b + 32}), 0u);
    // With the first block gone the head's data end is aligned: the full gap.
    const u32 full = (e - 0x910) - (b + 16);
    // From the top the same gap fits exactly: the new header starts right at the head's data end.
    EXPECT_EQ(Alloc(full - 16, 0, true), b + 32);
    EXPECT_EQ(Run(SndHeapFree_routine.address, {b + 32}), 0u);
    EXPECT_EQ(Alloc(full - 16 + 1, 0), 0u);
    EXPECT_EQ(Alloc(full - 16, 0), b + 32);
    EXPECT_EQ(Rd(b + 16 + heap::kNext), e - 0x910);
}

TEST_F(SndHeapTest, ABlockNeverOverrunsTheNextHeader) {
    // Alignment padding in front of the header is not in the gap test: a
    // 48-byte gap passes for a 32-byte block aligned to 32, whose header
    // would then sit 16 bytes in and whose data would run over the next
    // header. That gap is passed by.
    Setup(b, 0x200);
    ASSERT_EQ(Alloc(32, 0), b + 32);  // data end b+64
    const u32 middle = Alloc(32, 0);  // header b+64
    ASSERT_EQ(Alloc(16, 0), b + 128); // header b+112
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Free(middle), 0u); // the gap b+64..b+112
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(b + 16 + heap::kNext, b + 112)});
    }
    EXPECT_EQ(Alloc(32, 32), b + 160) << "placed in the next gap that holds it";
    EXPECT_EQ(Rd(b + 112 + heap::kTag), kTag) << "the third block's header is whole";
    EXPECT_EQ(Rd(b + 112 + heap::kNext), b + 144);

    // From the top: rounded up to 32 under a top 16 bytes past a multiple
    // of 32, the data would end over the top; it goes one step lower.
    Setup(b, 0x1F0);
    EXPECT_EQ(Alloc(32, 32, true), b + 0x1C0);
    EXPECT_EQ(Rd(b + heap::kNext), b + 0x1B0);
    // A gap of exactly the need (32 + 16) over a head whose data ends on a multiple of 32: one
    // step lower the new header would sit on the head's own. Refused, the list as it was.
    Setup(b + 16, 64);
    ASSERT_EQ(Rd(b + 16 + heap::kDataEnd), b + 32);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(32, 32, true), 0u);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
    }

    // A size just past a multiple of the alignment is rounded up whole: 33 at
    // 32 needs 64 + 16, more than a 64-byte gap holds, though its data would
    // fit in it once placed; so 70 at 32 (96 + 16) in a 96-byte gap, a size
    // whose own low bits are not the alignment's.
    struct Rounded {
        u32 gap, size, placed, fromTop;
    } rounded[] = {{64, 33, b + 160, b + 0x1C0}, {96, 70, b + 192, b + 0x1A0}};
    for (const Rounded& c : rounded) {
        SCOPED_TRACE(c.size);
        Setup(b, 0x200);
        ASSERT_EQ(Alloc(16, 0), b + 32);              // data end b+48, 16 below a multiple of 32
        const u32 spacer = Alloc(c.gap - 16, 0);      // header b+48
        ASSERT_EQ(Alloc(16, 0), b + 48 + c.gap + 16); // header at the gap's end
        ASSERT_EQ(Free(spacer), 0u);                  // the gap b+48..b+48+gap
        EXPECT_EQ(Alloc(c.size, 32), c.placed) << "placed past the third block";
        EXPECT_EQ(Rd(b + 16 + heap::kNext), b + 48 + c.gap);
        // From the top of a fresh heap the rounded need places the data that far below it.
        Setup(b, 0x200);
        EXPECT_EQ(Alloc(c.size, 32, true), c.fromTop);
    }
}

TEST_F(SndHeapTest, RefusalsAndReports) {
    // Before the heap exists: the bottom allocation quietly fails, the others report.
    {
        // Before the heap check nothing is locked: not one store, the master enable's neither.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(16, 0), 0u);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(Alloc(16, 8, true), 0u);
        EXPECT_EQ(Free(b + 32), err::kNoHeap);
        watch.ExpectStores({});
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Errors(), (std::vector<std::vector<u32>>{{err::kNoHeap, 16, 8}, {err::kNoHeap, b + 32, 0}}));
    callLog.calls.clear();

    Setup(b, 0x200);
    const u32 block = Alloc(16, 0);
    // An address that is no block's data ends the walk at the list's end.
    Wr(0xC, 0), Wr(0x18, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Free(b + 16), err::kFreeHead);
        EXPECT_EQ(Free(block + 4), err::kBadArgument);
        watch.ExpectChanges({watch.Kept(kIme, 2)}); // refused frees leave the list
    }
    EXPECT_EQ(Errors(),
              (std::vector<std::vector<u32>>{{err::kFreeHead, b + 16, 0}, {err::kBadArgument, block + 4, 0}}));
    // No gap left: both placements give 0 without a report.
    callLog.calls.clear();
    Wr(block, 0x600DF00D);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Alloc(0x200, 0), 0u);
    EXPECT_EQ(Alloc(0x200, 0, true), 0u);
    EXPECT_TRUE(Errors().empty());
    watch.ExpectChanges({watch.Kept(kIme, 2)});
    // Freeing only links the block's predecessor past it; the block itself is untouched.
    EXPECT_EQ(Free(block), 0u);
    watch.ExpectChanges({watch.Kept(kIme, 2), At32(b + heap::kNext, 0)});
}

// The heap as the routines should leave it: blocks by header address with
// their data end; placement written from the rules, independently.
struct HeapModel {
    u32 start, end;
    std::map<u32, u32> blocks; // header -> data end
    static u32 Up(u32 x, u32 a) { return (x + a - 1) & ~(a - 1); }
    u32 Limit(std::map<u32, u32>::iterator it) {
        auto next = std::next(it);
        return next == blocks.end() ? end : next->first;
    }
    u32 Alloc(u32 size, u32 align, bool top) {
        const u32 need = Up(size, align) + 16;
        u32 chosen = 0;
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            const u32 limit = Limit(it);
            if (static_cast<fen::s64>(limit) - it->second < need) continue;
            u32 data = top ? Up(limit - need + 16, align) : Up(it->second + 16, align);
            if (top && data + size > limit) data -= align;
            if (data + size > limit || data - 16 < it->second) continue;
            chosen = data;
            if (!top) break;
        }
        if (chosen != 0) blocks[chosen - 16] = chosen + size;
        return chosen;
    }
};

TEST_F(SndHeapTest, RandomSequencesMatchTheModelAndKeepTheInvariants) {
    std::mt19937 rng(49);
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        const u32 size = 0x2000;
        Setup(b, size);
        HeapModel model{b, b + size, {{b, b + 16}}};
        std::vector<u32> live;
        for (int step = 0; step < 120; step++) {
            const u32 op = rng() % 10;
            if (op < 3 && !live.empty()) {
                const size_t pick = rng() % live.size();
                ASSERT_EQ(Free(live[pick]), 0u);
                model.blocks.erase(live[pick] - 16);
                live.erase(live.begin() + static_cast<long>(pick));
            } else {
                const u32 n = 1 + rng() % 300, align = (rng() % 3 == 0) ? 4u << (rng() % 5) : 0u;
                const bool top = rng() % 4 == 0;
                const u32 want = model.Alloc(n, align == 0 ? 16 : align, top);
                const u32 got = Alloc(n, align, top);
                ASSERT_EQ(got, want) << "size " << n << " align " << align << (top ? " top" : " bottom");
                if (got == 0) continue;
                live.push_back(got);
                for (u32 i = 0; i < n; i++) ASSERT_EQ(Rd8(got + i), 0u) << "zero-filled";
                const u32 a = align == 0 ? 16 : align;
                EXPECT_EQ(got % a, 0u);
                EXPECT_EQ(Rd8(got - 16 + heap::kKind), top ? heap::kTopKind : heap::kBottomKind);
                // A test's own marks in the data, to see that no later block writes over it.
                Wr8(got, 0xA5);
            }
            // The list as walked equals the model, in address order.
            std::vector<std::pair<u32, u32>> expect(model.blocks.begin(), model.blocks.end());
            ASSERT_EQ(Blocks(), expect);
        }
        for (u32 data : live) EXPECT_EQ(Rd8(data), 0xA5u) << "a block's data was overwritten";
        Fresh();
    }
}

TEST_F(SndHeapTest, MemClearClearsWholeWordsThenBytes) {
    for (s32 n : {0, 3, 4, 17, 35, -5}) {
        SCOPED_TRACE(n);
        for (u32 i = 0; i < 64; i += 4) Wr(kData + i, 0xFFFFFFFF);
        const u32 at = kData + 4;
        // The first n bytes (none for a negative count), the last one too, and nothing past them.
        EXPECT_EQ(RunChanging(SndMemClear_routine.address, {at, static_cast<u32>(n)},
                              {ZerosAt(at, static_cast<u32>(std::max(n, 0)))}),
                  at + static_cast<u32>(std::max(n, 0)));
        for (u32 i = 0; i < 60; i++) ASSERT_EQ(Rd8(at + i), static_cast<s32>(i) < n ? 0u : 0xFFu) << i;
        EXPECT_EQ(Rd8(kData + 3), 0xFFu);
    }
}

} // namespace
} // namespace heap_test
