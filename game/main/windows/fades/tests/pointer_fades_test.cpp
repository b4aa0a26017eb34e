// The shared pointer sprite (show, hide, blink, ticks) and the fading
// rectangles (round robin, the fade per frame, the snapshot that is drawn).
#include "game/main/windows/tests/window_fixture.h"

namespace pointer_fades_test {
namespace {

using namespace wintest;
using fentest::MemoryWatch;

constexpr u32 kBytes = kScratch + 0x100;

class PointerFadeTest : public WindowTest {
protected:
    u32 Table() { return Peek32(kFadePointer); }
    u32 Entry(u32 i) { return Table() + 72 * i; }
    // The fields of the fade table, each stored at its width: an entry's live byte, its rectangle,
    // priority and step halfwords, colour and mode bytes; the index and count halfwords; the snapshot
    // copied in words. A halfword stored as a byte keeps an old high byte, a byte as a halfword clears
    // its neighbour.
    void ExpectTableWidths(MemoryWatch& watch) {
        const u32 table = Table();
        watch.ExpectFieldWidths([table](u32 a) -> u32 {
            if (a < table || a >= table + 1158) return 0;
            const u32 o = a - table;
            if (o == 576 || o == 577 || o >= 1156) return 2;
            if (o >= 580) return 4;
            const u32 e = o % 72;
            if (e == 0) return 1;
            if (e >= 68) return 2;
            const u32 g = e - 4;
            if (g < 8 || g == kGfxPriority || g == kGfxPriority + 1) return 2;
            return (g >= kGfxColour && g < kGfxColour + 4) || g == kGfxMode ? 1 : 0;
        });
    }
    // Intensities of the snapshot entries drawn this frame.
    std::vector<u32> Drawn() {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(FadeBoxTableDraw_routine, {});
        watch.ExpectUnchanged();
        // Each snapshot slot's parameter record, in order.
        std::vector<fentest::ArgList> slots;
        for (u32 k = 0; k < Peek16(Table() + 1156); k++) slots.push_back({Table() + 580 + 72 * k + 4});
        ExpectCallsTo(ObjRecVeneer1f2a0_routine, slots);
        std::vector<u32> out;
        for (const auto& c : CallsTo(ObjRecVeneer1f2a0_routine.address)) out.push_back(Peek8(c.r0 + 47));
        return out;
    }
    void Add(u32 intensity, u32 step, u32 x = 10) {
        Put8(kBytes, 1), Put8(kBytes + 1, 2), Put8(kBytes + 2, 3), Put8(kBytes + 3, intensity);
        Call(FadeBoxAdd_routine, {x, 20, 144, 16}, {kBytes, step});
    }
    // The same, whole: the round robin's index, the entry live with fresh parameters (the initialiser's
    // defaults, checked by its own tests and by the table's reset) and the rectangle's fields.
    void AddChanging(u32 intensity, u32 step, u32 x, u32 entry, u32 width = 144, u32 y = 20, u32 height = 16) {
        std::vector<u8> params(kGfxSize, 0); // the initialiser's record: scales 4096, priority 64, colour white
        params[17] = params[19] = 0x10;
        params[kGfxPriority] = 64;
        for (u32 i = 0; i < 4; i++) params[kGfxColour + i] = 255;
        params[kGfxMode] = 2;
        for (u32 i = 0; i < 4; i++) params[kGfxColour + i] = i < 3 ? i + 1 : intensity;
        for (auto [off, v] :
             {std::pair<u32, u32>{kGfxX, x}, {kGfxY, y}, {kGfxWidth, width}, {kGfxHeight, height}, {kGfxPriority, 8}})
            params[off] = v & 0xFF, params[off + 1] = v >> 8;
        Put8(kBytes, 1), Put8(kBytes + 1, 2), Put8(kBytes + 2, 3), Put8(kBytes + 3, intensity);
        MemoryWatch watch = WatchMemory();
        Call(FadeBoxAdd_routine, {x, y, width, height}, {kBytes, step});
        watch.ExpectChanges({fentest::At16(Table() + 576, entry), fentest::At8(Entry(entry), 1),
                             fentest::ChangedBytes{Entry(entry) + 4, params},
                             fentest::At16(Entry(entry) + 68, step & 0xFFFF)});
        ExpectTableWidths(watch);
    }
    // One frame of the table, whole: the live entries copied in order into the snapshot before they
    // fade, the count, each intensity dropped by its step or the entry dead.
    void StepChanging(const std::vector<std::pair<u32, s32>>& live) { // (entry, intensity after; <= 0 dies)
        std::vector<fentest::ChangedBytes> rows = {fentest::At16(Table() + 1156, live.size())};
        for (u32 k = 0; k < live.size(); k++) {
            const u32 e = Entry(live[k].first);
            rows.push_back(fentest::ChangedBytes{Table() + 580 + 72 * k, Bytes(e, 72)});
            rows.push_back(live[k].second <= 0 ? fentest::At8(e, 0)
                                               : fentest::At8(e + 51, static_cast<u32>(live[k].second)));
        }
        MemoryWatch watch = WatchMemory();
        Call(FadeBoxTableStep_routine, {});
        watch.ExpectChanges(rows);
        ExpectTableWidths(watch);
    }
};

TEST_F(PointerFadeTest, InitLoadsTheGraphicsSetsUpTheObjectAndHidesIt) {
    Plant32(kPointerIndex + 4, 0x02345600); // the word the name pool points at
    PlantDistinct(kPointerIndex, 2, 43);
    PlantDistinct(kPointerObj, 0x40, 44);
    PlantDistinct(kPointerBlink, 8, 45);
    const u32 flags = Peek16(kPointerObj + kObjRecFlags) & ~kObjRecHidden;
    Put16(kPointerObj + kObjRecFlags, flags);
    // A resource index with its top bit set is read back signed for the sequence call.
    Spy(Res56Load_routine.address, [](u32* r) { r[0] = 0x8021; });
    // The object routines leave r1-r3 as a real callee may, zeros included: the set-up's arguments are its own.
    for (u32 a : {AnimObjActivate_routine.address, AnimObjSetSequence_routine.address})
        Spy(a, [](u32* r) { r[1] = r[2] = r[3] = 0x5A5A5A5A; });
    Spy(ObjRecSetup_routine.address);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(PointerSpriteInit_routine, {});
    watch.ExpectChanges({fentest::At16(kPointerIndex, 0x8021), fentest::At16(kPointerObj + 56, 0),
                         fentest::At16(kPointerObj + kObjRecFlags, flags | kObjRecHidden),
                         fentest::At32(kPointerBlink + 4, 0), fentest::At8(kPointerBlink, 0)});
    // The hide clears the blink pair first; the init clears it again, the counter as the word the tick reads.
    watch.ExpectStores({{kPointerIndex, 2, 0x8021},
                        {kPointerObj + 56, 2, 0},
                        {kPointerBlink + 4, 4, 0},
                        {kPointerObj + kObjRecFlags, 2, flags | kObjRecHidden},
                        {kPointerBlink, 1, 0},
                        {kPointerBlink, 1, 0},
                        {kPointerBlink + 4, 4, 0}});
    // (object, 0, 0, 996; stack 13, 0, 1, 0)
    ExpectCallList({{Res56Load_routine.address, {0x02345600, 0x5A5A, 0}},
                    {AnimObjActivate_routine.address, {kPointerObj}},
                    {AnimObjSetSequence_routine.address, {kPointerObj, 0xFFFF8021}},
                    {ObjRecSetup_routine.address, {kPointerObj, 0, 0, 996, 13, 0, 1, 0}}});
}

TEST_F(PointerFadeTest, ThePointerShowsSteadyOrBlinkingAndIsNotTickedWhileHidden) {
    Call(PointerSpriteHide_routine, {});
    const auto ticks = [this](int frames) {
        std::vector<int> shown;
        for (int frame = 1; frame <= frames; frame++) {
            callLog.calls.clear();
            // A shown blinking pointer counts its frames; the tick is the object's, or none.
            const bool hidden = Peek16(kPointerObj + kObjRecFlags) & kObjRecHidden, blinks = Peek8(kPointerBlink);
            const u32 count = Peek32(kPointerBlink + 4) + 1;
            MemoryWatch watch = WatchMemory();
            Call(PointerSpriteTick_routine, {});
            watch.ExpectChanges(!hidden && blinks ? std::vector{fentest::At32(kPointerBlink + 4, count)}
                                                  : std::vector<fentest::ChangedBytes>{});
            const bool ticked = !hidden && !(blinks && (count & 16));
            ExpectCallsTo(ObjRecTick_routine,
                          ticked ? std::vector<fentest::ArgList>{{kPointerObj}} : std::vector<fentest::ArgList>{});
            if (ticked) shown.push_back(frame);
        }
        return shown;
    };
    EXPECT_TRUE(ticks(4).empty());
    // Over distinct bytes: the position as halfwords, the hidden bit alone, the blink pair.
    PlantDistinct(kPointerObj, 0x40, 41);
    PlantDistinct(kPointerBlink, 8, 42);
    const u32 flags = Peek16(kPointerObj + kObjRecFlags) | kObjRecHidden;
    Put16(kPointerObj + kObjRecFlags, flags);
    MemoryWatch show = WatchMemory();
    Call(PointerSpriteShow_routine, {0x1234, 0x20056, 1});
    show.ExpectChanges({fentest::At16(kPointerObj + kObjRecX, 0x1234), fentest::At16(kPointerObj + kObjRecY, 0x56),
                        fentest::At16(kPointerObj + kObjRecFlags, flags & ~kObjRecHidden),
                        fentest::At32(kPointerBlink + 4, 0), fentest::At8(kPointerBlink, 1)});
    Plant32(kPointerBlink + 4, 7); // mid-blink: the count is cleared too
    MemoryWatch hide = WatchMemory();
    Call(PointerSpriteHide_routine, {});
    hide.ExpectChanges({fentest::At16(kPointerObj + kObjRecFlags, flags), fentest::At8(kPointerBlink, 0),
                        fentest::At32(kPointerBlink + 4, 0)});
    Call(PointerSpriteShow_routine, {0x1234, 0x20056, 1});
    std::vector<int> blink;
    for (int frame = 1; frame <= 40; frame++)
        if ((frame & 16) == 0) blink.push_back(frame);
    EXPECT_EQ(ticks(40), blink);
    // The count is a whole word: past 0xFFFF it goes on counting, bit 4 of it still the blink.
    Plant32(kPointerBlink + 4, 0x0001FFFF);
    EXPECT_EQ(ticks(1), (std::vector<int>{1}));
    Plant32(kPointerBlink + 4, 0x0002000F);
    EXPECT_TRUE(ticks(1).empty());
    // Shown again mid-blink: visible at once; the blink byte is any non-zero byte.
    Call(PointerSpriteShow_routine, {5, 6, 0x180});
    EXPECT_EQ(Peek8(kPointerBlink), 0x80u);
    EXPECT_EQ(ticks(3), (std::vector<int>{1, 2, 3}));
    // Hiding clears the blink; a later show with blink 0 is steady.
    Call(PointerSpriteHide_routine, {});
    EXPECT_EQ(Peek8(kPointerBlink), 0u);
    EXPECT_TRUE(ticks(20).empty());
    Call(PointerSpriteShow_routine, {5, 6, 0});
    EXPECT_EQ(ticks(40).size(), 40u);
}

TEST_F(PointerFadeTest, RectanglesFadeByTheirStepAndAreDrawnOnceMoreAsTheyDie) {
    callLog.calls.clear();
    MemoryWatch create = WatchMemory();
    Call(FadeBoxTableCreate_routine, {});
    ASSERT_NE(Table(), 0u);
    // The table's pointer and the table set up over the allocator's fill: the live bytes, the snapshot
    // count and last index 0 (the entries' parameter blocks are the init's).
    create.ExpectChanges(create.AsLeftWithin({{Table(), Table() + 1160}}) +
                         std::vector{fentest::At32(kFadePointer, Table())});
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(Peek8(Entry(i)), 0u) << i;
    EXPECT_EQ(Peek16(Table() + 576), 0u);
    EXPECT_EQ(Peek16(Table() + 1156), 0u);
    EXPECT_EQ(Peek16(Table() + 1158), 0xA5A5u) << "past the snapshot count";
    ExpectCallsTo(MemAlloc_routine, {{1160, 0}});
    AddChanging(255, 64, 10, 1); // the first goes to entry 1
    AddChanging(64, 64, 11, 2);  // at its step (0 left): one frame
    // Step 0: stays; the screen's whole width, an x left of it, a y above it and a height past it, each a
    // whole halfword.
    AddChanging(90, 0, static_cast<u32>(-12), 3, 256, static_cast<u32>(-20), 0x120);
    std::vector<std::vector<u32>> frames;
    StepChanging({{1, 191}, {2, 0}, {3, 90}});
    frames.push_back(Drawn());
    for (int frame = 1; frame < 5; frame++) {
        Call(FadeBoxTableStep_routine, {});
        frames.push_back(Drawn());
    }
    // clang-format off
    EXPECT_EQ(frames, (std::vector<std::vector<u32>>{
        {255, 64, 90}, {191, 90}, {127, 90}, {63, 90}, {90}}));
    // clang-format on
    EXPECT_EQ(Peek8(Entry(1)), 0u);
    EXPECT_EQ(Peek8(Entry(1) + 51), 63u) << "keeps its last value";
    // Eight more wrap round and overwrite the live step-0 rectangle.
    for (u32 i = 0; i < 8; i++) Add(200, 1, 100 + i);
    // A full snapshot: the last entry goes in too.
    std::vector<std::pair<u32, s32>> all;
    for (u32 i = 0; i < 8; i++) all.push_back({i, 199});
    StepChanging(all);
    EXPECT_EQ(Drawn(), std::vector<u32>(8, 200));
    EXPECT_EQ(Peek16(Entry(4) + 4), 100u);
    EXPECT_EQ(Peek16(Entry(3) + 4), 107u) << "the step-0 rectangle's entry went last";
}

// The step is the low halfword of its stack word, signed, and the faded value a signed halfword.
TEST_F(PointerFadeTest, StepsAreSignedHalfwords) {
    Call(FadeBoxTableCreate_routine, {});
    struct Case {
        u32 intensity, step;
        s32 after; // <= 0: the entry dies
    } cases[] = {
        {10, 0x10005, 5},      // the high halfword takes no part
        {100, 0x1FFF0, 116},   // -16 brightens
        {200, 0xFFFFFF9C, 44}, // 300 kept in the byte
        {100, 0x8000, 0},      // 32868 is negative as a halfword
        {255, 0x7FFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.step);
        Call(FadeBoxTableInit_routine, {});
        AddChanging(c.intensity, c.step, 10, 1);
        StepChanging({{1, c.after}});
    }
    // The worker is handed the step already widened from its signed halfword.
    Spy(FadeBoxAddWorker_routine.address);
    callLog.calls.clear();
    Call(FadeBoxAdd_routine, {3, 5, 7, 9}, {kBytes, 0x1FFF0});
    ExpectCallsTo(FadeBoxAddWorker_routine, {{3, 5, 7, 9, kBytes, 0xFFFFFFF0}});
}

TEST_F(PointerFadeTest, ResettingTheTableWritesItsEntriesSnapshotAndCountsOnly) {
    constexpr u32 kTable = kScratch + 0x1000, kEnd = 1158; // the snapshot count halfword ends it
    Fill(kTable, kEnd + 80, 0xAA);
    Plant32(kFadePointer, kTable);
    MemoryWatch watch = WatchMemory();
    Call(FadeBoxTableInit_routine, {});
    // Each entry free with the init defaults (the bytes around them kept), copied to its snapshot slot;
    // the last index and the snapshot count; nothing past the table.
    std::vector<u8> entry(72, 0xAA);
    entry[0] = 0;
    for (u32 i = 4; i < 68; i++) entry[i] = 0;
    for (u32 i = 4 + 44; i < 4 + 48; i++) entry[i] = 255;
    entry[4 + 17] = entry[4 + 19] = 0x10; // 4096
    entry[4 + 42] = 64;
    std::vector<u8> image(kEnd, 0xAA);
    for (u32 i = 0; i < 8; i++) {
        std::copy(entry.begin(), entry.end(), image.begin() + 72 * i);
        std::copy(entry.begin(), entry.end(), image.begin() + 580 + 72 * i);
    }
    image[576] = image[577] = image[1156] = image[1157] = 0;
    watch.ExpectChanges({{kTable, image}});
    for (u32 i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Peek8(kTable + 72 * i), 0u);
        EXPECT_EQ(Peek16(kTable + 72 * i + 4 + 16), 4096u) << "fresh parameters";
        EXPECT_EQ(Bytes(kTable + 580 + 72 * i, 72), Bytes(kTable + 72 * i, 72)) << "snapshot slot i";
    }
    EXPECT_EQ(Peek16(kTable + 576), 0u);
    EXPECT_EQ(Peek16(kTable + 1156), 0u);
    EXPECT_EQ(Bytes(kTable + kEnd, 80), std::vector<u8>(80, 0xAA));
}

} // namespace
} // namespace pointer_fades_test
