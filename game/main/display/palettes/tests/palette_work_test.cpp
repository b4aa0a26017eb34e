// Palette work records: the six step routines against hand-computed colours
// and a host model of the effect formulas, the extended-palette block rule,
// the apply gate, the setters and the record lists.
#include <array>
#include <functional>

#include "game/main/display/tests/video_memory_test.h"

namespace palette_work_test {
namespace {

using namespace d2test;

constexpr u32 kBuf = 0x02100000, kWork = 0x02100040, kColour = 0x02100100, kHead = 0x02100200;
constexpr u32 kStepDouble = 0x02310000;

using Rgb = std::array<u32, 3>;

u16 Rgb15(const Rgb& c) { return static_cast<u16>((c[0] >> 3) | ((c[1] & 0xF8) << 2) | ((c[2] & 0xF8) << 7)); }

enum Effect { kPlain, kDarken, kBlend, kFill, kTint, kMultiply };

// The effect formulas, written from their definitions: the 8-bit channels
// of one entry at a level, or nothing when the entry shows its own colour.
Rgb Model(Effect e, u32 level, const Rgb& k, const Rgb& c) {
    Rgb out{};
    for (int i = 0; i < 3; i++) {
        switch (e) {
        case kPlain: out[i] = c[i]; break;
        case kDarken: out[i] = level >= 256 ? c[i] : c[i] * level / 256; break;
        case kBlend: out[i] = level >= 256 ? c[i] : (c[i] * level + k[i] * (256 - level)) / 256; break;
        case kFill: out[i] = level >= 256 ? k[i] : k[i] * level / 256; break;
        case kTint: out[i] = level >= 256 ? c[i] : c[i] * (k[i] + (255 - k[i]) * level / 256) / 255; break;
        case kMultiply: out[i] = c[i] * (k[i] * std::min(level, 256u) / 256) / 255; break;
        }
    }
    return out;
}

struct Setter {
    Effect effect;
    const fen::Routine* setter;
    const fen::Routine* list;
    u32 step;
    u32 pool;
};
// clang-format off
const Setter kSetters[] = {
    {kDarken, &PaletteWorkSetDarken_routine, &PaletteListSetDarken_routine, PaletteStepDarken_routine.address, 0x0200A648},
    {kBlend, &PaletteWorkSetBlend_routine, &PaletteListSetBlend_routine, PaletteStepBlend_routine.address, 0x0200A684},
    {kFill, &PaletteWorkSetFill_routine, &PaletteListSetFill_routine, PaletteStepFill_routine.address, 0x0200A6C0},
    {kTint, &PaletteWorkSetTint_routine, &PaletteListSetTint_routine, PaletteStepTint_routine.address, 0x0200A6FC},
    {kMultiply, &PaletteWorkSetMultiply_routine, &PaletteListSetMultiply_routine,
     PaletteStepMultiply_routine.address, 0x0200A738},
};
// clang-format on

class PaletteWorkTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Plant32(0x0200A58C, PaletteStepPlain_routine.address);
        for (const Setter& s : kSetters) Plant32(s.pool, s.step);
    }
    // A buffer of `count` colours of target kind `kind` with a work record over
    // all of it whose sources come from `source`.
    void Make(u32 kind, u32 count, const std::function<Rgb(u32)>& source) {
        Call(PaletteBufInit_routine, {kBuf, kind, count, kPalette}, {0});
        Call(PaletteWorkInit_routine, {kWork, kBuf, 0, count}, {0});
        const u32 array = Peek32(kWork + 24);
        for (u32 i = 0; i < count; i++) {
            const Rgb c = source(i);
            PlantBytes(array + 4 * i, {static_cast<u8>(c[0]), static_cast<u8>(c[1]), static_cast<u8>(c[2]), 0x5A});
        }
    }
    void PlantColour(u32 at, const Rgb& c) {
        PlantBytes(at, {static_cast<u8>(c[0]), static_cast<u8>(c[1]), static_cast<u8>(c[2]), 0x77});
    }
    // Installs an effect and runs the prepare phase.
    void Apply(const Setter& s, u32 level, const Rgb& k) {
        PlantColour(kColour, k);
        Call(*s.setter, {kWork, level, kColour});
        Call(PaletteWorkApply_routine, {kWork});
    }
    std::vector<u16> Data(u32 count) { return Halves(Peek32(kBuf + 16), count); }
};

// Source (200, 100, 50), effect colour (40, 80, 255), channels worked out by
// hand from the effect definitions.
TEST_F(PaletteWorkTest, EffectsAtAMiddleLevelMatchHandComputedColours) {
    struct Case {
        Effect effect;
        u32 level;
        Rgb channels;
    };
    const Case cases[] = {
        {kDarken, 128, {100, 50, 25}},  // c / 2
        {kBlend, 64, {80, 85, 203}},    // (c * 64 + K * 192) / 256
        {kFill, 128, {20, 40, 127}},    // K / 2
        {kTint, 128, {115, 65, 50}},    // c * (K + (255 - K) / 2) / 255: factors 147, 167, 255
        {kMultiply, 128, {15, 15, 24}}, // c * (K / 2) / 255: factors 20, 40, 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        heapNext = kHeapBase;
        Make(0, 2, [](u32) { return Rgb{200, 100, 50}; });
        divisions = 0;
        Apply(kSetters[c.effect - 1], c.level, {40, 80, 255});
        EXPECT_EQ(Data(2), std::vector<u16>(2, Rgb15(c.channels)));
        // Tint and multiply divide by 255 through the game's division routine.
        EXPECT_EQ(divisions, c.effect == kTint || c.effect == kMultiply ? 6u : 0u);
    }
    EXPECT_EQ(Rgb15({100, 50, 25}), 12 | (6 << 5) | (3 << 10));
    // The step run again by itself writes the run's entries and nothing else (and keeps the
    // caller's r4 to r11, the fixture's check of every call).
    const u32 data = Peek32(kBuf + 16);
    Put16(data, 0x5A5A), Put16(data + 2, 0x5A5A);
    divisions = 0;
    CallChanging(PaletteStepMultiply_routine, {kWork},
                 {At16(data, Rgb15({15, 15, 24})), At16(data + 2, Rgb15({15, 15, 24}))});
    EXPECT_EQ(divisions, 6u);
}

// Every effect at the levels where its formula turns over, on a plain
// palette: the host model gives each entry.
TEST_F(PaletteWorkTest, EffectsFollowTheirFormulasAcrossTheLevelRange) {
    const Rgb k{0x90, 0xC8, 0x18};
    auto source = [](u32 i) { return Rgb{(i * 37) & 0xFF, (i * 91 + 5) & 0xFF, 255 - ((i * 53) & 0xFF)}; };
    for (const Setter& s : kSetters)
        for (u32 level : {0u, 1u, 128u, 255u, 256u, 300u, 0xFFFFu}) {
            SCOPED_TRACE(testing::Message() << "effect " << s.effect << " level " << level);
            heapNext = kHeapBase;
            Make(0, 12, source);
            Apply(s, level, k);
            std::vector<u16> want;
            for (u32 i = 0; i < 12; i++) want.push_back(Rgb15(Model(s.effect, level, k, source(i))));
            EXPECT_EQ(Data(12), want);
        }
}

// The main engine's OBJ extended palettes keep each slot's last row plain.
TEST_F(PaletteWorkTest, ExtendedObjPalettesKeepTheLastSixteenOfEachBlockPlain) {
    const Rgb k{0x10, 0x80, 0xF0};
    auto source = [](u32 i) { return Rgb{i & 0xFF, (i * 3) & 0xFF, (i >> 1) & 0xFF}; };
    for (const Setter& s : kSetters)
        for (u32 level : {0u, 100u, 256u}) {
            SCOPED_TRACE(testing::Message() << "effect " << s.effect << " level " << level);
            heapNext = kHeapBase;
            Make(2, 512, source);
            Apply(s, level, k);
            const std::vector<u16> got = Data(512);
            for (u32 i = 0; i < 512; i++) {
                u16 want = (i & 0xFF) >= 240 ? Rgb15(source(i)) : Rgb15(Model(s.effect, level, k, source(i)));
                if (s.effect == kDarken && level == 0 && (i & 0xFF) >= 240)
                    want = Rgb15(source(16 * (i >> 8) + (i & 0xFF) - 240)); // see the next test
                ASSERT_EQ(got[i], want) << "entry " << i;
            }
        }
}

// Darkening to black does not move the source pointer over the black entries,
// so block k's plain row shows sources 16k to 16k + 15.
TEST_F(PaletteWorkTest, DarkenAtLevelZeroOnExtendedPalettesShowsTheFirstSourcesInThePlainRows) {
    auto source = [](u32 i) { return Rgb{(i * 8) & 0xFF, 0x40, 0x80}; };
    Make(2, 512, source);
    Apply(kSetters[0], 0, {0, 0, 0});
    const std::vector<u16> got = Data(512);
    for (u32 i : {0u, 239u, 256u, 495u}) EXPECT_EQ(got[i], 0) << i;
    for (u32 j = 0; j < 16; j++) {
        EXPECT_EQ(got[240 + j], Rgb15(source(j))) << j;
        EXPECT_EQ(got[496 + j], Rgb15(source(16 + j))) << j;
    }
}

TEST_F(PaletteWorkTest, InitAndResetGiveBlackSourcesThePlainStepAndAPendingRecord) {
    Call(PaletteBufInit_routine, {kBuf, 0, 64, kPalette}, {0});
    const u32 data = Peek32(kBuf + 16);
    Plant32(kWork + 10, 0x01230000);
    PlantDistinct(kWork, 40, 7);
    const u32 array = heapNext;
    {
        // Every field the set-up and its reset store, the colours cleared to the run's end; the level, colour
        // and unused words (+10 to +19) stay.
        MemoryWatch watch = WatchMemory();
        Call(PaletteWorkInit_routine, {kWork, kBuf, 16, 8}, {5});
        watch.ExpectChanges({At32(kWork + 0, kBuf),
                             At32(kWork + 4, 8),
                             At8(kWork + 8, 1),
                             At32(kWork + 20, PaletteStepPlain_routine.address),
                             At32(kWork + 24, array),
                             At32(kWork + 28, data + 32),
                             At32(kWork + 32, 0),
                             At32(kWork + 36, 0),
                             ZerosAt(array, 32),
                             {array + 32, std::vector<u8>(0x20, 0xA5)}}); // the stand-in heap's fill
        ExpectCallsTo(MemAlloc_routine, {{128, 0}, {32, 5}}); // (size, kind): the buffer's, then 8 x 4 bytes
    }
    EXPECT_EQ(Peek32(kWork + 0), kBuf);
    EXPECT_EQ(Peek32(kWork + 4), 8u);
    EXPECT_EQ(Peek8(kWork + 8), 1u);
    EXPECT_EQ(Peek32(kWork + 20), PaletteStepPlain_routine.address);
    EXPECT_EQ(Peek32(kWork + 28), data + 32);
    EXPECT_EQ(Peek32(kWork + 32), 0u);
    EXPECT_EQ(Peek32(kWork + 36), 0u);
    EXPECT_EQ(Peek32(kWork + 24), array);
    EXPECT_EQ(Bytes(array, 32), std::vector<u8>(32, 0));
    EXPECT_EQ(Peek8(array + 32), 0xA5u) << "cleared past the run";

    // The plain step writes only the run, from entry 16 of the buffer on.
    PlantColour(kColour, {0xFF, 0x08, 0x80});
    const std::vector<u8> colour = Bytes(kColour, 4);
    CallChanging(PaletteWorkSetColour_routine, {kWork, 2, kColour}, {{array + 8, colour}}); // entry 2 only
    Call(PaletteWorkApply_routine, {kWork});
    EXPECT_EQ(Peek16(data + 2 * 18), Rgb15({0xFF, 0x08, 0x80}));
    EXPECT_EQ(Peek16(data + 2 * 24), 0u);
    EXPECT_EQ(Peek8(kBuf + 8), 1u);

    Call(PaletteWorkSetDarken_routine, {kWork, 10});
    Put8(kWork + 8, 0);
    for (u32 i = 0; i < 32; i++) Put8(array + i, static_cast<u8>(0x11 + i));
    CallChanging(PaletteWorkReset_routine, {kWork},
                 {ZerosAt(array, 32), At32(kWork + 20, PaletteStepPlain_routine.address), At8(kWork + 8, 1)});
    EXPECT_EQ(Peek32(kWork + 20), PaletteStepPlain_routine.address);
    EXPECT_EQ(Peek8(kWork + 8), 1u);
    EXPECT_EQ(Bytes(array, 32), std::vector<u8>(32, 0));

    // The count is compared signed: a negative one clears no entry, yet still resets the step.
    Call(PaletteWorkSetDarken_routine, {kWork, 10});
    Put8(kWork + 8, 0);
    for (u32 i = 0; i < 32; i++) Put8(array + i, static_cast<u8>(0x11 + i));
    Plant32(kWork + 4, 0xFFFFFFFF);
    CallChanging(PaletteWorkReset_routine, {kWork},
                 {At32(kWork + 20, PaletteStepPlain_routine.address), At8(kWork + 8, 1)});
}

TEST_F(PaletteWorkTest, ApplyRunsTheStepOnlyWhenPending) {
    Make(0, 4, [](u32) { return Rgb{8, 8, 8}; });
    Plant32(kWork + 20, kStepDouble);
    Spy(kStepDouble);
    for (u32 pending : {0u, 1u}) {
        SCOPED_TRACE(pending);
        calls.clear();
        Put8(kWork + 8, static_cast<u8>(pending));
        Put8(kBuf + 8, 0);
        MemoryWatch watch = WatchMemory();
        Call(PaletteWorkApply_routine, {kWork});
        ExpectCallsTo(kStepDouble, pending ? std::vector<ArgList>{{kWork}} : std::vector<ArgList>{}); // (work)
        if (pending)
            watch.ExpectChanges({At8(kWork + 8, 0), At8(kBuf + 8, 1)});
        else
            watch.ExpectUnchanged();
    }
}

TEST_F(PaletteWorkTest, SettersStoreColourLevelAndStepAndMarkPending) {
    Make(0, 4, [](u32) { return Rgb{0, 0, 0}; });
    for (const Setter& s : kSetters) {
        SCOPED_TRACE(s.effect);
        PlantDistinct(kWork + 8, 16, s.effect); // pending to +23: every field shows
        PlantBytes(kColour, {1, 2, 3, 4});
        MemoryWatch watch = WatchMemory();
        Call(*s.setter, {kWork, 0x12345, kColour});
        watch.ExpectChanges({At8(kWork + 8, 1), At16(kWork + 10, 0x2345),
                             At32(kWork + 12, s.effect == kDarken ? 0u : 0x04030201u), At32(kWork + 16, 0),
                             At32(kWork + 20, s.step)});
    }
}

TEST_F(PaletteWorkTest, SourceColoursAreCopiedAsFourByteRecords) {
    Make(0, 8, [](u32) { return Rgb{0, 0, 0}; });
    const u32 array = Peek32(kWork + 24);
    PlantBytes(kColour, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    CallChanging(PaletteWorkSetRange_routine, {kWork, 2, kColour, 3},
                 {{array + 8, std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}});
    EXPECT_EQ(Bytes(array, 24),
              (std::vector<u8>{0, 0, 0, 0x5A, 0, 0, 0, 0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0x5A}));
    for (u32 n : {0u, 0xFFFFFFFFu}) {
        // A count of 0 or below (signed) copies nothing.
        CallChanging(PaletteWorkSetRange_routine, {kWork, 0, kColour, n}, {});
    }
    CallChanging(PaletteWorkGet_routine, {kWork, kColour + 1, 3}, // an odd destination
                 {{kColour + 1, std::vector<u8>{5, 6, 7, 8}}});
    EXPECT_EQ(Bytes(kColour, 6), (std::vector<u8>{1, 5, 6, 7, 8, 6}));
    EXPECT_EQ(Peek8(kWork + 8), 1u) << "only the init's pending mark";
}

// scale / 32 per channel, kept to a byte; a table remaps each channel first.
TEST_F(PaletteWorkTest, ScaledColourMultipliesByScaleOverThirtyTwo) {
    Make(0, 4, [](u32) { return Rgb{0, 0, 0}; });
    const u32 array = Peek32(kWork + 24), table = 0x02140000;
    for (u32 v = 0; v < 256; v++) PlantBytes(table + 4 * v, {static_cast<u8>(v / 2), static_cast<u8>(255 - v), 7, 0});
    struct Case {
        std::vector<u8> source;
        u32 scale, table;
        std::vector<u8> want;
    };
    const Case cases[] = {
        {{200, 100, 51}, 16, 0, {100, 50, 25, 0xFF}},
        {{200, 100, 51}, 32, 0, {200, 100, 51, 0xFF}},
        {{200, 100, 51}, 40, 0, {250, 125, 63, 0xFF}},
        {{200, 100, 10}, 64, 0, {144, 200, 20, 0xFF}}, // 400 and 200: the low byte stays
        {{200, 100, 51}, 32, table, {100, 155, 7, 0xFF}},
        {{200, 100, 51}, 16, table, {50, 77, 3, 0xFF}},
    };
    for (const Case& c : cases) {
        PlantBytes(kColour, c.source);
        // Entry 2 only (the index a halfword); the record is not marked pending here.
        MemoryWatch watch = WatchMemory();
        Call(PaletteWorkSetScaled_routine, {kWork, kColour, 0x10002, c.scale}, {c.table});
        watch.ExpectChanges({{array + 8, c.want}});
        EXPECT_EQ(Bytes(array + 8, 4), c.want) << c.scale << " " << c.table;
    }
}

class PaletteListTest : public PaletteWorkTest {
protected:
    // head -> a -> b -> c, each in its own 64 KiB: a link stored at half its width shows.
    static constexpr u32 kA = 0x02100300, kB = 0x02110340, kC = 0x02120380;
    void Link() {
        Call(PaletteListInit_routine, {kHead});
        const u32 chain[] = {kHead, kA, kB, kC};
        for (u32 i = 1; i < 4; i++) {
            Plant32(chain[i] + 32, chain[i - 1]);
            Plant32(chain[i - 1] + 36, chain[i]);
        }
        Plant32(kC + 36, 0);
    }
};

TEST_F(PaletteListTest, InitClearsTheHeadsFields) {
    PlantDistinct(kHead, 44, 2);
    MemoryWatch watch = WatchMemory();
    Call(PaletteListInit_routine, {kHead});
    // +8 is the pending byte alone; +12 and +16 stay.
    watch.ExpectChanges({At32(kHead + 0, 0), At32(kHead + 4, 0), At8(kHead + 8, 0), At32(kHead + 20, 0),
                         At32(kHead + 24, 0), At32(kHead + 28, 0), At32(kHead + 32, 0), At32(kHead + 36, 0)});
}

TEST_F(PaletteListTest, ListSettersReachEveryRecordAfterTheHead) {
    for (const Setter& s : kSetters) {
        SCOPED_TRACE(s.effect);
        Link();
        for (u32 rec : {kHead, kA, kB, kC}) PlantDistinct(rec + 8, 16, rec);
        PlantBytes(kColour, {9, 8, 7, 6});
        {
            MemoryWatch watch = WatchMemory();
            Call(*s.list, {kHead, 0x1F04D, kColour});
            // The head is no record: the last record is reached, the head left; each level the low halfword.
            std::vector<ChangedBytes> rows;
            for (u32 rec : {kA, kB, kC})
                for (const auto& row :
                     {At8(rec + 8, 1), At16(rec + 10, 0xF04D), At32(rec + 12, s.effect == kDarken ? 0u : 0x06070809u),
                      At32(rec + 16, 0), At32(rec + 20, s.step)})
                    rows.push_back(row);
            watch.ExpectChanges(rows);
        }
        // An empty list changes nothing.
        Call(PaletteListInit_routine, {kHead});
        MemoryWatch watch = WatchMemory();
        Call(*s.list, {kHead, 5, kColour});
        watch.ExpectUnchanged();
    }
}

TEST_F(PaletteListTest, DissolveCutsEveryLinkAndFreeUnlinksOneRecord) {
    Link();
    Plant32(kB + 24, 0x02150000);
    calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(PaletteWorkFree_routine, {kB});
        watch.ExpectChanges(
            {At32(kA + 36, kC), At32(kC + 32, kA), At32(kB + 32, 0), At32(kB + 36, 0), At32(kB + 24, 0)});
        ExpectCallsTo(MemFree_routine, {{0x02150000}}); // (block)
    }
    // The first record out of a list: the head's next moves on.
    {
        Link();
        MemoryWatch watch = WatchMemory();
        Call(PaletteWorkFree_routine, {kA});
        watch.ExpectChanges(
            {At32(kHead + 36, kB), At32(kB + 32, kHead), At32(kA + 32, 0), At32(kA + 36, 0), At32(kA + 24, 0)});
    }
    // The last: nothing after it to mend.
    {
        Link();
        MemoryWatch watch = WatchMemory();
        Call(PaletteWorkFree_routine, {kC});
        watch.ExpectChanges({At32(kB + 36, 0), At32(kC + 32, 0), At32(kC + 36, 0), At32(kC + 24, 0)});
    }

    Link();
    Plant32(kA + 20, 0x1234);
    MemoryWatch watch = WatchMemory();
    Call(PaletteListDissolve_routine, {kHead});
    std::vector<ChangedBytes> rows;
    for (u32 rec : {kHead, kA, kB, kC}) rows.push_back(At32(rec + 32, 0)), rows.push_back(At32(rec + 36, 0));
    watch.ExpectChanges(rows);
}

} // namespace
} // namespace palette_work_test
