// The three-entry menu on the screens' fixture with planted highlight tables
// and touch areas, the real file loading and release over the host file
// table, the real byte copy and hardware divider, the real named resource
// load, cursor object, highlight (its calls recorded) and cache flush; the
// station identification builder (another overlay's), the single-entry
// stock's hand-out (an unnamed routine's word), the palette upload (the
// fixture console has no palette memory) and the apply routine of the game's
// data are doubles per their contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace menu_three_test {
namespace {
using namespace ov02test;

class Ov2MenuThreeTest : public ScreenTest {
protected:
    static constexpr u32 kMenu = 0x0210A000, kColumns = 0x0210A100, kAreas = 0x0210A300, kApplyTable = 0x0210A340,
                         kNames = 0x0210A360, kObject = 0x0210A400, kApply = 0x020FF400, kRegs = 0x0210B000;
    static constexpr u32 kEntryTake = 0x020FF410, kNamedTable = 0x0210A520, kNamedBlockVar = 0x0210A510,
                         kNamedRoutine = 0x020FF420;

    void SetUp() override {
        ScreenTest::SetUp();
        UseFiles();
        for (u32 pool :
             {0x0233A9B0u, 0x0233AB5Cu, 0x0233AD24u, 0x0233AFDCu, 0x0233ADC8u, 0x0233B010u, 0x0233AE4Cu, 0x0233AF4Cu})
            Plant32(pool, kMenu);
        Fill(kMenu, 12, 0);
        for (u32 c = 0; c < 4; c++) {
            for (u32 pool : {0x0233A9B8u, 0x0233AD14u, 0x0233AFE0u}) Plant32(pool + 4 * c, kColumns + 0x20 * c);
            // The right, top and bottom columns past 0x7FFF: the values are halfwords, handed on unsigned.
            for (u32 i = 0; i < 3; i++)
                Put16(kColumns + 0x20 * c + 8 * i, 0x100 * (c + 1) + i + (c >= 1 ? 0x8000 : 0));
        }
        Plant32(0x0233AD10, kAreas);
        for (u32 i = 0; i < 3; i++)
            Put16(kAreas + 8 * i, 20), Put16(kAreas + 8 * i + 2, 40 + 40 * i), Put16(kAreas + 8 * i + 4, 200),
                Put16(kAreas + 8 * i + 6, 90 + 40 * i);
        Plant32(0x0233B014, kApplyTable), PlantBytes(kApplyTable, {0x11, 0x22, 0x33});
        Plant32(0x0233B018, kApply), Spy(kApply);
        Plant32(0x0233A9B4, 0xFE00FF00);
        Plant32(0x0233AB48, kNames), PlantString(kNames, "menu3xdata.bin");
        Plant32(0x0233AB44, kNames + 0x20), PlantString(kNames + 0x20, "menu3xcolours.pal");
        files["menu3xdata.bin"] = std::vector<u8>(40, 0xD1);
        std::vector<u8> palette(512);
        for (u32 i = 0; i < 512; i++) palette[i] = static_cast<u8>(i / 32);
        files["menu3xcolours.pal"] = palette;
        Plant32(0x0233AB60, kRegs), Plant32(0x0233AB64, kRegs + 0x10);
        // SvcqStationIdBuild (20-byte record): the number in its first eight bytes.
        Fake(SvcqStationIdBuild_routine.address, [this](u32* r) {
            // The record is the caller's, above the builder's own frame; the builder fills all 20 bytes.
            EXPECT_GE(r[0], r[fen::SP]) << "a record the builder's pushes would overwrite";
            RecompWrite32(r[0], static_cast<u32>(stationId));
            RecompWrite32(r[0] + 4, static_cast<u32>(stationId >> 32));
            for (u32 i = 8; i < 20; i += 4) RecompWrite32(r[0] + i, 0x5EC0DE00 + i);
        });
        // Ov2ForwardE's target (ring of the screen's single entries): the cursor's entry.
        Plant32(0x0234F2B8, kEntryBlockGlobal), Plant32(0x0234F2BC, kEntryTake);
        Ov2Fake(kEntryTake, [this](u32* r) {
            EXPECT_EQ(r[0], Peek32(kEntryBlock + 2048)) << "the main screen's ring";
            return kObject;
        });
        // SysLoadBgPal (source, byte offset, size): the fixture console has no palette memory.
        // The palette is written back from the cache, whole, just before its upload.
        Fake(SysDCacheFlushRange_routine.address, [this](u32* r) { flushed = {r[0], r[1]}; });
        Fake(SysLoadBgPal_routine.address, [this](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[1], r[2]}), (std::vector<u32>{0, 512})) << "the whole palette";
            EXPECT_EQ(flushed, (std::vector<u32>{r[0], 512}));
            flushed.clear();
            uploaded = Bytes(r[0] + 64, 64);
        });
        // The named resource: file 3 of the step's name table, its V-blank routine (never run here).
        Plant32(kLoadNamedTablePool, kNamedTable), Plant32(kNamedTable + 12, kNames + 0x40);
        PlantString(kNames + 0x40, "menu3xcursor.bin");
        files["menu3xcursor.bin"] = std::vector<u8>(24, 0xC3);
        Plant32(kLoadNamedBlockPool, kNamedBlockVar), Plant32(kNamedBlockVar, 0);
        Plant32(kLoadNamedRoutinePool, kNamedRoutine);
        Recorded<Ov2MarkCornersShow>(Ov2MarkCornersShow_routine.address);
        PlantSuccessors({0x0233A9C8, 0x0233ABB8, 0x0233ABF4, 0x0233AC1C, 0x0233ADCC, 0x0233ADEC, 0x0233AE50,
                         0x0233AF50, 0x0233AF54, 0x0233AF58, 0x0233AF5C});
    }
    u32 Cursor() { return Peek8(kMenu + 0); }
    std::vector<std::vector<u32>> Highlights() {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(Ov2MarkCornersShow_routine.address))
            out.push_back({c.r0, c.r1, c.r2, c.r3});
        if (!out.empty()) {
            for (u32 m : Marks()) EXPECT_NE(m, 0u) << "the highlight's four marks";
        }
        return out;
    }
    static std::vector<u32> HighlightOf(u32 i) { return {0x100 + i, 0x8200 + i, 0x8300 + i, 0x8400 + i}; }
    // The menu's own bytes: the step state, its record, its cursor object, the notice flag and both
    // display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState({{kMenu, kMenu + 12},
                          {kObject, kObject + 8},
                          {kNoticeFlag, kNoticeFlag + 4},
                          {kSubDisplayControl, kSubDisplayControl + 4},
                          {0x04000000, 0x04000004}});
    }

    fen::u64 stationId = 1;
    // Colours 32 to 63 of the main engine's background palette.
    std::vector<u8> Uploaded() { return uploaded; }
    std::vector<u8> uploaded;
    std::vector<u32> flushed;
    // The named resource loaded and its routine posted on queue 1.
    bool NamedLoaded() {
        const u32 block = Peek32(kNamedBlockVar);
        bool posted = false;
        for (u32 n : Queued(1)) posted |= Peek32(n + kTaskRoutine) == kNamedRoutine;
        return block != 0 && Bytes(block, 24) == std::vector<u8>(24, 0xC3) && posted;
    }
};

TEST_F(Ov2MenuThreeTest, LoadUploadsThePaletteGreyedWithoutAnIdentificationNumber) {
    struct Case {
        fen::u64 id;
        bool greyed;
    };
    // Numbers whose only bits lie in a word's upper half are numbers too.
    for (const Case& c : {Case{0, true}, Case{5, false}, Case{0x100000000ull, false}, Case{0x10000, false},
                          Case{1ull << 48, false}}) {
        SCOPED_TRACE(c.id);
        ForgetCalls();
        stationId = c.id;
        Put8(kMenu, 2), Put8(kMenu + 1, 1);
        const size_t before = Used().size();
        {
            // The record's fields and the cursor object; the files, the palette and the highlight
            // are their own tests'.
            MemoryWatch watch = WatchMemory();
            Run(0x0233A904);
            watch.ExpectChangesWithin(
                StepState({{kMenu, kMenu + 12}, {kObject, kObject + 8}}),
                std::vector<ChangedBytes>{At8(kMenu + 1, 0), At32(kMenu + 4, Peek32(kMenu + 4)),
                                          At32(kMenu + 8, kObject),
                                          At32(kObject, (0x12345678u & 0xFE00FF00u) | 0x00E00084u),
                                          At16(kObject + 4, 0x0C11), At32(kStepCurrentAddress, Marker(0x0233A9C8))} +
                    watch.AsLeftWithin({{kObject + 6, kObject + 8}})); // the new sprite's own
        }
        std::vector<u8> expect(64);
        for (u32 i = 0; i < 64; i++) expect[i] = static_cast<u8>((64 + i + (c.greyed ? 128 : 0)) / 32);
        EXPECT_EQ(Uploaded(), expect) << "colours 32 to 63 as uploaded";
        EXPECT_EQ(Used().size(), before + 2) << "the first file and the named resource stay, the palette is released";
        EXPECT_EQ(Bytes(Peek32(kMenu + 4), 40), std::vector<u8>(40, 0xD1));
        EXPECT_EQ(Highlights(), (std::vector<std::vector<u32>>{HighlightOf(2)}));
        EXPECT_TRUE(NamedLoaded());
        ExpectCallsTo(Ov2CopyNamed_routine, {{16}});
        ExpectCallsTo(Ov2NoticeShow_routine, {{0x39, 0xFFFFFFFF, 0}}); // (message, no digit, digit value)
        GuestCall(Ov2FileRelease_routine.address, {Peek32(kMenu + 4)});
    }
}

TEST_F(Ov2MenuThreeTest, FadeInStartsBothEnginesAndShowsTheirPlanes) {
    SetBusy(1, false), SetBusy(0, false);
    // Both engines' planes hidden, with other control bits set that the showing keeps.
    Plant32(kSubDisplayControl, 0x00010002), nds->ARM9Write32(0x04000000, 0x00020001);
    ExpectRun(0x0233AB68, Marker(0x0233ABB8), {At32(kSubDisplayControl, 0x00010102), At32(0x04000000, 0x00021401)},
              Own());
    EXPECT_EQ(Started(1), (std::vector<u32>{2, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x14}));
}

TEST_F(Ov2MenuThreeTest, InputTouchThenKeysAndTheCursorWraps) {
    struct Case {
        const char* what;
        bool touch;
        u32 y, pressed, repeat, cursorBefore;
        s32 choice;
        u32 cursor;
        bool moved;
    };
    const Case cases[] = {
        {"touch on two areas picks the lower", true, 85, 2, 0, 0, 1, 0, false},
        {"touch entry 2", true, 150, 0, 0, 0, 1, 2, false},
        {"A", false, 0, 1, 0, 1, 1, 1, false},
        {"B", false, 0, 2, 0x40, 1, 0, 1, false},
        {"up from 0 wraps to 2", false, 0, 0, 0x40, 0, -1, 2, true},
        {"up wins over down", false, 0, 0, 0xC0, 1, -1, 0, true},
        {"down from 2 wraps to 0", false, 0, 0, 0x80, 2, -1, 0, true},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Choose(-1), NoInput();
        Put8(kMenu, c.cursorBefore), Put8(kMenu + 1, 0x5A); // the byte after the cursor is not the input's
        if (c.touch) Touch(100, c.y);
        Put16(kInput + kInputPressed, c.pressed), Put16(kInput + kInputRepeat, c.repeat);
        SCOPED_TRACE(c.what);
        std::vector<ChangedBytes> rows;
        if (c.choice != -1) rows.push_back(At8(kBar + kBarChoice, c.choice));
        if (c.touch || c.moved) rows.push_back(At8(kMenu, c.cursor)); // a touch stores it even where it stays
        ExpectRun(0x0233AC34, kNoStep, rows, Own());                  // the highlight belongs to the marks
        EXPECT_EQ(Cues(), (c.moved ? std::vector<u32>{8} : std::vector<u32>{})) << c.what;
        ASSERT_EQ(Highlights().size(), c.touch || c.moved ? 1u : 0u) << c.what;
        if (c.touch || c.moved) {
            EXPECT_EQ(Highlights()[0], HighlightOf(c.cursor)) << c.what;
        }
    }
}

TEST_F(Ov2MenuThreeTest, DecisionRefusesEntriesOneAndTwoWithoutAnIdentificationNumber) {
    struct Case {
        fen::u64 id;
        u32 cursor;
        bool accepted;
    };
    for (const Case& c :
         {Case{0, 0, true}, Case{0, 1, false}, Case{0, 2, false}, Case{9, 2, true}, Case{1ull << 52, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.id << " entry " << c.cursor);
        ForgetCalls(), ResetNamed();
        stationId = c.id;
        Put8(kMenu, c.cursor), Put8(kMenu + 1, 0);
        Plant32(kMenu + 4, 0x0210C000);
        Choose(1);
        // A refusal reopens the input; an acceptance is kept.
        ExpectRun(0x0233AD2C, c.accepted ? Marker(0x0233ADCC) : kNoStep,
                  {c.accepted ? At8(kMenu + 1, 1) : At8(kBar + kBarChoice, 0xFF)}, Own());
        EXPECT_EQ(Cues(), (c.accepted ? std::vector<u32>{6} : std::vector<u32>{9}));
        const auto apply = CallsTo(kApply);
        ASSERT_EQ(apply.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            const u32 entryByte = 0x11 * (c.cursor + 1);
            EXPECT_EQ((std::vector<u32>{apply[0].r0, apply[0].r1, apply[0].r2}),
                      (std::vector<u32>{0x0210C000, entryByte, entryByte}));
        }
    }
    ForgetCalls(), ResetNamed();
    Choose(0);
    ExpectRun(0x0233AD2C, Marker(0x0233ADCC), {}, Own());
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));
}

TEST_F(Ov2MenuThreeTest, FadeOutAndCloseByTheConfirmedEntry) {
    struct Case {
        u32 confirmed, cursor;
        std::vector<u32> pairA;
        u32 successor;
    };
    const Case cases[] = {{0, 2, {0, 0}, 0x0233AF50},
                          {1, 0, {0, 1}, 0x0233AF54},
                          {1, 1, {0, 1}, 0x0233AF58},
                          {1, 2, {0, 1}, 0x0233AF5C},
                          {1, 3, {0, 1}, 0}}; // no entry of the three: no successor
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.confirmed << " " << c.cursor);
        ForgetCalls(), ResetNamed(), PlantPanels();
        Call(Ov2MarkCornersShow_routine, {1, 2, 3, 4});
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        {
            // The first file, loaded as the screen loads it: its word in the record and the four
            // priority registers at 3; the files and the palette are their own tests'.
            for (u32 reg : {kRegs, kRegs + 2, kRegs + 0x10, kRegs + 0x12}) Put16(reg, 0x1230 | reg % 4);
            std::vector<std::pair<u32, u32>> within = Own();
            within.push_back({kRegs, kRegs + 0x14});
            MemoryWatch watch = WatchMemory();
            Run(0x0233A9CC);
            // The two names into the frame byte by byte, 22 bytes at its base and 23 from +24: the
            // bytes between and past them are not written.
            std::vector<u32> copied;
            for (const auto& st : watch.StackStores())
                if (st.width == 1 && copied.size() < 45) copied.push_back(st.address);
            ASSERT_EQ(copied.size(), 45u);
            std::vector<u32> names;
            for (u32 i = 0; i < 22; i++) names.push_back(copied[0] + i);
            for (u32 i = 0; i < 23; i++) names.push_back(copied[0] + 24 + i);
            EXPECT_EQ(copied, names);
            for (const auto& st : watch.StackStores())
                for (u32 gap : {22u, 23u, 47u})
                    EXPECT_FALSE(st.address <= copied[0] + gap && copied[0] + gap < st.address + st.width)
                        << "a store over frame byte " << gap;
            std::vector<ChangedBytes> rows = {At32(kMenu + 4, Peek32(kMenu + 4))};
            for (u32 reg : {kRegs, kRegs + 2, kRegs + 0x10, kRegs + 0x12}) rows.push_back(At16(reg, 0x1233));
            watch.ExpectChangesWithin(within, rows);
            EXPECT_NE(Peek32(kMenu + 4), 0u);
        }
        Put8(kMenu, c.cursor), Put8(kMenu + 1, c.confirmed), Plant32(kMenu + 8, kObject);
        // The closing work after a confirmed entry only; the fades are the fades' own.
        ExpectRun(0x0233ADF0, Marker(0x0233AE50),
                  c.confirmed ? std::vector<ChangedBytes>{At8(kBar + kBarClosing, 1),
                                                          At32(kBarNode + kTaskRoutine, 0x0233ABCD)}
                              : std::vector<ChangedBytes>{},
                  Own());
        EXPECT_EQ(Started(1), (std::vector<u32>{3, 8, 0x01}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x14}));
        // While either fade runs or the bar still closes, the close step waits: nothing released or stored.
        for (u32 wait = 0; wait < 3; wait++) {
            SCOPED_TRACE(wait);
            SetBusy(1, wait == 0), SetBusy(0, wait == 1), SetClosing(wait == 2);
            ExpectRun(0x0233AE54, kNoStep);
        }
        SetBusy(1, false), SetBusy(0, false), SetClosing(false), SetPairA(kPairPlanted, kPairPlanted);
        const size_t used = Used().size();
        {
            // The pair, the notice and both planes hidden, the cursor object hidden; the files, the
            // entry's ring and the marks are their own tests'.
            const u32 sub = Peek32(kSubDisplayControl), main = nds->ARM9Read32(0x04000000);
            const u32 object = Peek32(kObject);
            MemoryWatch watch = WatchMemory();
            Run(0x0233AE54);
            std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, c.pairA[0]),
                                           At32(kStepControl + kStepPairA + 4, c.pairA[1]),
                                           At8(kNoticeFlag, 0),
                                           At32(kSubDisplayControl, sub & ~0x100u),
                                           At32(0x04000000, main & ~0x1400u),
                                           At32(kObject, (object & 0xFFFFFCFF) | 0x200)};
            if (c.successor != 0) rows.push_back(At32(kStepCurrentAddress, Marker(c.successor)));
            watch.ExpectChangesWithin(Own(), rows);
        }
        EXPECT_EQ(Used().size(), used - 2) << "the first file and the notice's tile buffer released";
        EXPECT_TRUE(NoticeHidden());
        const u32 ring = Peek32(kEntryBlock + 2048);
        EXPECT_EQ(Peek32(ring + kRingSlots + 4 * ((Peek8(ring + kRingTop) + 8) % 9)), kObject)
            << "the cursor's entry back on the main screen's ring";
        EXPECT_NE(Peek32(kObject) & 0x200, 0u) << "and hidden";
        EXPECT_TRUE(NoMarks()) << "the highlight cleared";
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x14}}));
    }
}

TEST_F(Ov2MenuThreeTest, FadeWaitModeCheckAndDelayAreTheCommonShapes) {
    ExpectFadeWaitStep(0x0233ABBC, 0x0233ABF4, 0);
    ExpectModeCheckStep(0x0233ABF8, 0x0233AC1C);
    ExpectDelayStep(0x0233ADD0, 0x0233ADEC);
}

TEST_F(Ov2MenuThreeTest, FrameStepDecidesOnTheInputOfTheSameFrame) {
    Choose(-1), NoInput();
    Put8(kMenu, 2), Put8(kMenu + 1, 0), Plant32(kMenu + 4, 0x0210C000);
    ExpectRun(0x0233AC20, kNoStep, {}, Own());
    EXPECT_TRUE(Cues().empty());
    EXPECT_EQ(Count(kApply), 0u);
    // A touch on entry 0 only: chosen, answered yes and accepted before the step returns.
    Touch(100, 50);
    ExpectRun(0x0233AC20, Marker(0x0233ADCC), {At8(kBar + kBarChoice, 1), At8(kMenu, 0), At8(kMenu + 1, 1)}, Own());
    EXPECT_EQ(Cues(), (std::vector<u32>{6}));
    EXPECT_EQ(Highlights(), (std::vector<std::vector<u32>>{HighlightOf(0)}));
    const auto apply = CallsTo(kApply);
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_EQ((std::vector<u32>{apply[0].r0, apply[0].r1, apply[0].r2}), (std::vector<u32>{0x0210C000, 0x11, 0x11}));
}

} // namespace
} // namespace menu_three_test
