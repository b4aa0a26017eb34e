// Palette sequences over planted source streams, with the heap's targets and
// the palette writers as recording doubles: creation and load, the slot form,
// frame-by-frame writes (hand-worked), force, hold, wrap and free.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace palette_sequences_test {
namespace {

using namespace fentest;
using fen::u16;
using fen::u8;

constexpr u32 kTable = 0x021C8000, kArray = 0x021C9000, kSources = 0x021CA000, kStreams = 0x021CB000;
constexpr u32 kBufA = 0x021CC000, kBufB = 0x021CC100, kModeA = 0x021CC200, kRecB = 0x021CC300, kModeB = 0x021CC400;
constexpr u32 kAllocTarget = 0x02360000, kFreeTarget = 0x02360100, kWriteA = 0x0200A29C, kWriteB = 0x0200A590;

class PaletteSequencesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Plant32(0x02001184, kAllocTarget);
        Plant32(0x02001198, kFreeTarget);
        Fake(kAllocTarget, [](u32* r) { return r[2] == 0 ? kArray : 0xBAD; });
        Spy(kFreeTarget), Spy(kWriteA), Spy(kWriteB);
        Fill(kTable, 24, 0xEE);
        Fill(kArray, 24 * 4, 0xEE);
        PlantZero(kBufA + 8, 1); // buffer A's changed flag, clear
        Plant32(kBufB, kRecB);
        Plant32(kRecB, kModeB);
        Plant32(kModeB, 2);
    }
    // Source stream i: period, then steps of four bytes 'a'.. per step.
    void Source(u32 i, s16 period, std::vector<u32> steps) {
        const u32 at = kStreams + 0x100 * i;
        Plant32(kSources + 4 * i, at);
        Put16(at, static_cast<u16>(steps.size()));
        Put16(at + 2, static_cast<u16>(period));
        for (size_t k = 0; k < steps.size(); k++) Plant32(at + 4 + 4 * static_cast<u32>(k), steps[k]);
    }
    void CreateAndLoad(u32 n) {
        Call(OvlTable24Create_routine, {kTable, kBufB, n});
        Call(OvlTable24Walk_routine, {kTable, kSources, n});
    }
    u32 Entry(u32 i) { return kArray + 24 * i; }
    // The widths of the table's and the entries' fields, where a store of a small value over a small one
    // leaves the same bytes at either width.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a >= kTable && a < kTable + 24) return a - kTable >= 0x14 ? 1 : a % 4 == 0 ? 4 : 0;
            if (a < kArray || a >= kArray + 24 * 4) return 0;
            switch ((a - kArray) % 24) {
            case 0x00:
            case 0x02:
            case 0x04: return 2;
            case 0x08:
            case 0x0C:
            case 0x10: return 4;
            default: return 0;
            }
        });
    }
    // The (buffer, slot, step word) of each write since the log was cleared.
    std::vector<std::tuple<u32, u32, u32>> Writes() {
        std::vector<std::tuple<u32, u32, u32>> out;
        for (const fentest::Call& c : callLog.calls)
            if (c.address == kWriteA || c.address == kWriteB) out.push_back({c.r0, c.r1, Peek32(c.r2)});
        return out;
    }
};

TEST_F(PaletteSequencesTest, CreateAndLoad) {
    Source(0, 3, {0x11111111, 0x22222222});
    Source(1, 5, {});
    // The header cleared whole: no buffer A, buffer B, the array, the count, 31, the slot form (mode 2
    // behind buffer B); the array of 2 x 24 bytes cleared.
    std::vector<u8> header(24, 0);
    for (auto [at, v] : {std::pair<u32, u32>{4, kBufB}, {8, kArray}, {0x0C, 2}, {0x10, 31}})
        for (u32 k = 0; k < 4; k++) header[at + k] = static_cast<u8>(v >> (8 * k));
    header[0x14] = 1;
    {
        MemoryWatch watch = WatchMemory();
        Call(OvlTable24Create_routine, {kTable, kBufB, 2});
        watch.ExpectChanges({{kTable, header}, ZerosAt(kArray, 48)});
        // The count and the 31 are words over the cleared header: stored whole.
        const std::vector<BusStore> stores = watch.Stores();
        for (const BusStore& want : {BusStore{kTable + 0x0C, 4, 2}, BusStore{kTable + 0x10, 4, 31}})
            EXPECT_NE(std::find(stores.begin(), stores.end(), want), stores.end()) << std::hex << want.address;
    }
    ExpectCallsTo(kAllocTarget, {{0, 48, 0}}); // the heap's (heap, size, kind)
    // Entry 0 active with its period twice, first step, cursor, end and the first step's bytes; entry 1
    // (no steps) only marked inactive. The bytes not loaded keep what they held.
    Fill(kArray, 48, 0x5A);
    CallChanging(OvlTable24Walk_routine, {kTable, kSources, 2},
                 {At16(Entry(0), 0x8000), At16(Entry(0) + 2, 3), At16(Entry(0) + 4, 3),
                  At32(Entry(0) + 8, kStreams + 4), At32(Entry(0) + 0x0C, kStreams + 4),
                  At32(Entry(0) + 0x10, kStreams + 12), At32(Entry(0) + 0x14, 0x11111111), At16(Entry(1), 0)});
    // A count of 0 or less loads nothing.
    CallChanging(OvlTable24Walk_routine, {kTable, kSources, 0}, {});
    CallChanging(OvlTable24Walk_routine, {kTable, kSources, 0xFFFFFFFF}, {});
    // Count and period are whole halfwords: a count of 0x100 is a sequence, a
    // count past 0x7FFF puts the end before the steps.
    struct Case {
        u16 count, period;
        u32 end;
    } cases[] = {{0x100, 0x0180, kStreams + 4 + 0x400}, {0xFFFE, 0xFF10, kStreams + 4 - 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Put16(kStreams, c.count), Put16(kStreams + 2, c.period);
        Fill(kArray, 24, 0x5A);
        CallChanging(PalSeqEntryInit_routine, {kArray, kStreams},
                     {At16(kArray, 0x8000), At16(kArray + 2, c.period), At16(kArray + 4, c.period),
                      At32(kArray + 8, kStreams + 4), At32(kArray + 0x0C, kStreams + 4), At32(kArray + 0x10, c.end),
                      At32(kArray + 0x14, 0x11111111)});
    }
}

TEST_F(PaletteSequencesTest, SlotFormFromTheModeWord) {
    struct Case {
        u32 bufA, mode, before, form;
    } cases[] = {{0, 0, 1, 0},     {0, 3, 0, 1},     {0, 5, 0, 0},       {0, 5, 1, 1},
                 {kBufA, 4, 0, 1}, {kBufA, 0, 1, 0}, {0, 0x10000, 1, 1}, {kBufA, 0x10001, 0, 0}}; // whole words
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufA + c.mode * 10 + c.before);
        Plant32(kTable, c.bufA);
        Plant32(kTable + 4, kBufB);
        Plant32(c.bufA ? kBufA : kModeB, c.mode);
        Plant32(kBufA == c.bufA ? kModeB : kBufA, 1); // the other source says 1
        Put8(kTable + 0x14, c.before);
        MemoryWatch watch = WatchMemory();
        Call(PalSeqFlagUpdate_routine, {kTable});
        watch.ExpectChanges({At8(kTable + 0x14, c.form)});
    }
}

TEST_F(PaletteSequencesTest, FramesWriteChangedEntriesAndTheRestAfterThem) {
    Source(0, 2, {0xA, 0xB, 0xC});
    Source(1, 1, {0xD});
    Source(2, 3, {0xE, 0xF});
    CreateAndLoad(3);
    Plant32(kTable, kBufA);
    Put16(Entry(1), 0xA000); // held
    using W = std::vector<std::tuple<u32, u32, u32>>;
    // Slots h x 256 + s + i with h = 1, s = 0x10 (form 1).
    auto both = [](u32 i, u32 step) { return W{{kBufA, 0x110 + i, step}, {kBufB, 0x110 + i, step}}; };
    auto cat = [](W a, const W& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const W frames[] = {
        {},                              // 1
        cat(both(0, 0xA), both(2, 0xE)), // 2: entry 0 changes; entry 2 follows with its step
        both(2, 0xE),                    // 3: entry 2 changes alone
        cat(both(0, 0xB), both(2, 0xE)), // 4
        {},                              // 5
        cat(both(0, 0xC), both(2, 0xF)), // 6
        {},                              // 7
        cat(both(0, 0xA), both(2, 0xF)), // 8: entry 0 wraps
    };
    for (u32 frame = 0; frame < 8; frame++) {
        SCOPED_TRACE(frame + 1);
        callLog.calls.clear();
        Call(PalSeqStep_routine, {kTable, 1, 0x10, 3}, {0});
        EXPECT_EQ(Writes(), frames[frame]);
        EXPECT_EQ(Peek8(kBufA + 8), frames[frame].empty() && frame == 0 ? 0u : 1u);
    }
    EXPECT_EQ(Peek16(Entry(1) + 4), 1u); // the held entry never counted
    // Only entry 0 stepped: the wrap flag is its own.
    for (u32 frame = 0; frame < 2; frame++) Call(PalSeqStep_routine, {kTable, 1, 0x10, 1}, {0});
    EXPECT_EQ(Peek8(kTable + 0x15), 0u);
    for (u32 frame = 0; frame < 4; frame++) Call(PalSeqStep_routine, {kTable, 1, 0x10, 1}, {0});
    EXPECT_EQ(Peek8(kTable + 0x15), 1u);
    // Force writes every active entry that is not held, in the low-part form.
    Put8(kTable + 0x14, 0);
    Plant32(kTable + 4, 0);
    callLog.calls.clear();
    Call(PalSeqStep_routine, {kTable, 1, 0x10, 3}, {1});
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(std::get<1>(Writes()[0]), 0x10u);
    EXPECT_EQ(std::get<1>(Writes()[1]), 0x12u);
    // An inactive entry is passed over even when forced: no write, its countdown untouched.
    Put16(Entry(1), 0);
    const u32 countdown = Peek16(Entry(1) + 4);
    callLog.calls.clear();
    Call(PalSeqStep_routine, {kTable, 1, 0x10, 3}, {1});
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(std::get<1>(Writes()[0]), 0x10u);
    EXPECT_EQ(std::get<1>(Writes()[1]), 0x12u);
    EXPECT_EQ(Peek16(Entry(1) + 4), countdown);
}

TEST_F(PaletteSequencesTest, ZeroPeriodExpiresEveryFrame) {
    Source(0, 0, {1, 2, 3});
    CreateAndLoad(1);
    // Each frame: the wrap flag cleared (set on the fourth, the cursor back at the first step), the
    // countdown at 0 again, the next step copied and the cursor past it; buffer B written and marked.
    const u32 first = kStreams + 4;
    struct Frame {
        u32 wrapped, cursor, step;
    } frames[] = {{0, first + 4, 1}, {0, first + 8, 2}, {0, first + 12, 3}, {1, first + 4, 1}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.cursor);
        Put8(kTable + 0x15, 0x5A), Put8(kBufB + 8, 0);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(PalSeqStep_routine, {kTable, 0, 0, 1}, {0});
        watch.ExpectChanges({At8(kTable + 0x15, f.wrapped), At16(Entry(0) + 4, 0), At32(Entry(0) + 0x0C, f.cursor),
                             At32(Entry(0) + 0x14, f.step), At8(kBufB + 8, 1)});
        CheckStoreWidths(watch);
        ExpectCallsTo(kWriteB, {{kBufB, 0, Entry(0) + 0x14}});
    } // A period past a byte: the countdown runs down as a halfword (0x100 to 0xFF, no step) and is set back to
    // the whole period when it runs out.
    Put16(Entry(0) + 2, 0x100), Put16(Entry(0) + 4, 0x100);
    Put8(kTable + 0x15, 0x5A), Put8(kBufB + 8, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(PalSeqStep_routine, {kTable, 0, 0, 1}, {0});
        watch.ExpectChanges({At8(kTable + 0x15, 0), At16(Entry(0) + 4, 0xFF)});
        CheckStoreWidths(watch);
    }
    Put16(Entry(0) + 4, 1);
    Put8(kTable + 0x15, 0x5A);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(PalSeqStep_routine, {kTable, 0, 0, 1}, {0});
    watch.ExpectChanges({At8(kTable + 0x15, 0), At16(Entry(0) + 4, 0x100), At32(Entry(0) + 0x0C, first + 8),
                         At32(Entry(0) + 0x14, 2), At8(kBufB + 8, 1)});
    CheckStoreWidths(watch);
    ExpectCallsTo(kWriteB, {{kBufB, 0, Entry(0) + 0x14}});
}

TEST_F(PaletteSequencesTest, FlagsAndFree) {
    Source(0, 1, {1});
    CreateAndLoad(1);
    struct Case {
        u16 flags;
        u32 active, held;
    } cases[] = {{0x8000, 1, 0}, {0xA000, 1, 1}, {0x2000, 0, 0}, {0, 0, 0}, {0x7FFF, 0, 0}, {0xDFFF, 1, 0}};
    for (const Case& c : cases) {
        Put16(Entry(0), c.flags);
        EXPECT_EQ(CallChanging(PalSeqEntryActive_routine, {kTable, 0}, {}), c.active);
        EXPECT_EQ(CallChanging(PalSeqEntryHeld_routine, {kTable, 0}, {}), c.held);
    }
    {
        MemoryWatch watch = WatchMemory();
        Call(PalSeqTableFree_routine, {kTable});
        ExpectCallsTo(kFreeTarget, {{0, kArray}});  // the heap's (heap, block)
        watch.ExpectChanges({ZerosAt(kTable, 24)}); // the table whole, the freed array left to the heap
    }
    Fill(kTable, 24, 0x33);
    Plant32(kTable + 8, 0);
    MemoryWatch watch = WatchMemory();
    Call(PalSeqTableFree_routine, {kTable});
    EXPECT_EQ(CallsTo(kFreeTarget).size(), 1u);
    watch.ExpectUnchanged(); // no array: nothing freed, nothing cleared
}

// The writers called directly: (buffer, slot, step bytes) to the palette
// routine, the slot taken to 16 bits, the form the byte of its stack word;
// then the buffer's changed byte alone.
TEST_F(PaletteSequencesTest, WritersPassTheSlotByTheFormAndMarkTheBuffer) {
    constexpr u32 kSteps = 0x021CD000;
    struct Case {
        const char* name;
        u32 form, h, low, slot;
    } cases[] = {
        {"high and low", 1, 0x1FF, 0x1234, (0x1FF * 256 + 0x1234) & 0xFFFF},
        {"low part only", 0, 0x1FF, 0x1234, 0x1234},
        {"low part taken to 16 bits", 0, 3, 0x1ABCD, 0xABCD},
        {"a form byte of 0 in a word that is not", 0x5A00, 2, 0x34, 0x34},
        {"a form byte past the sign bit", 0x80, 2, 0x34, 0x234},
    };
    for (const auto& [routine, writer] :
         {std::pair{&PalSeqWriteA_routine, kWriteA}, {&PalSeqWriteB_routine, kWriteB}})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            callLog.calls.clear();
            PlantDistinct(kBufA, 16, 0x71);
            MemoryWatch watch = WatchMemory();
            Call(*routine, {kBufA, kSteps, c.h, c.low}, {c.form});
            watch.ExpectChanges({At8(kBufA + 8, 1)});
            ExpectCallList({{writer, {kBufA, c.slot, kSteps}}});
        }
}

TEST_F(PaletteSequencesTest, AllocatedByTheWholeArrayWord) {
    for (auto [array, allocated] : {std::pair<u32, u32>{0, 0}, {0x00010000, 1}, {kArray, 1}, {0x80000000, 1}}) {
        SCOPED_TRACE(array);
        Plant32(kTable + 8, array);
        EXPECT_EQ(CallChanging(PalSeqAllocated_routine, {kTable}, {}), allocated);
    }
}

} // namespace
} // namespace palette_sequences_test
