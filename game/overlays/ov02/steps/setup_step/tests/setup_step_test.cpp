// The application's first steps and its choice screen on the step fixture:
// real settings block, fades, screen state, input checks, mark set and corner
// marks, palette-line job, file and named loads and map rows (over the file
// system's doubles), the base's named set and release, notice and message
// box. The archive pool's creation and the archive load are doubles (they
// load the game's archives), as is the background canvas's open (the text
// module's); so are overlay 0's storage read and, where a step reaches it,
// the screen state's creation, which run in the interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace setup_step_test {
namespace {
using namespace ov02test;

class Ov2SetupStepTest : public Ov2StepTest {
protected:
    static constexpr u32 kSettingsGlobal = 0x0211D000, kDataTable = 0x0211D010, kDataGlobal = 0x0211D040;
    static constexpr u32 kFileTable = 0x0211D050, kBgControl = 0x0211D10A;
    static constexpr u32 kMarkSetVar = 0x0211C800, kNoticeFlag = 0x0211C804, kDisplayVar = 0x0211C808,
                         kDisplay = 0x0211C900, kNamedBufferVar = 0x0211C80C, kNamedTable = 0x0211C810;

    void SetUp() override {
        Ov2StepTest::SetUp();
        Plant32(kSettingsCreatePool, kSettingsGlobal), Plant32(kSettingsSizePool, 1784);
        Spy(SvcAuxSettingsReadAll_routine.address);
        Ov2Double(Ov2ArchivePoolCreate_routine.address);
        // The mark set's pointer; the notice and the message box over the display state's panels.
        Plant32(0x02334FD4, kMarkSetVar), Plant32(kMarkSetVar, 0);
        UseNotices(kNoticeFlag);
        Plant32(kStateMarkDirtyPool, kDisplayVar), Plant32(kDisplayVar, kDisplay);
        Ov2Fake(Ov2BgCanvasOpen_routine.address,
                [](u32* r) { return kDisplay + kStateBgPanels + kTextPanelBytes * r[0]; });
        Ov2Fake(Ov2ArchiveLoad_routine.address, [](u32* r) { return r[0] + 0x100; });
        // The files by name (through the name buffer): file k holds 32 bytes of 0x10 k + i.
        UseNamedLoads();
        UseMapRows();
        PlantString(0x0233F900, "setup/file_a.bin"), PlantString(0x0233FA00, "setup/file_b.bin");
        Plant32(0x023397BC, kDataTable);
        for (u32 v = 0; v < 7; v++) Plant32(kDataTable + 4 * v, 0x0233F000 + 0x10 * v);
        Plant32(0x023397B4, 0x0233F800), Plant32(0x023397B8, kDataGlobal);
        Plant32(0x023397C0, 0x0233F900), Plant32(0x023397C4, 0x0233FA00);
        Plant32(kFileTablePool, kFileTable);

        Plant32(0x02339814, kBgControl);
        PlantSuccessors({0x02339818});
    }
    // File k: 32 bytes of 0x10 k + i; the first 32 bytes of a loaded file.
    static std::vector<u8> FileOf(u32 k) {
        std::vector<u8> bytes(32);
        for (u32 i = 0; i < 32; i++) bytes[i] = static_cast<u8>(0x10 * k + i);
        return bytes;
    }
    void AddFile(const std::string& name, u32 k) { files[name] = FileOf(k); }
    std::vector<u8> File(u32 block) { return Bytes(block, 32); }
};

TEST_F(Ov2SetupStepTest, SetUpCreatesTheBaseAndLoadsTheVariantsFiles) {
    struct Case {
        u32 variant, flags, data, kindLoad;
    } cases[] = {{1, 0x20, 0x0233F800 + 0x100, 0x0233E040},
                 {1, 0x00, 0x0233F010 + 0x100, 0x0233E040},
                 {3, 0x20, 0x0233F030 + 0x100, 0x0233E040},
                 {2, 0x01, 0x0233F020 + 0x100, 0x0233E048},
                 {0, 0x12, 0x0233F000 + 0x100, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        CreateHeap();
        Put8(kStepControl + kStepMode, c.variant), Plant32(kStepControl + kStepFlags, c.flags);
        AddFile(WithLetter("setup/file_a.bin"), 0xA), AddFile(WithLetter("setup/file_b.bin"), 0xB);
        // Eight named loads (1 to 8), then the sub-kind's (9 or 10, on the same loader).
        for (u32 k = 0; k < 8; k++) PlantNamedLoad(0x023397C8 + 8 * k, 0x023397CC + 8 * k, k + 1);
        PlantNamedLoad(0x02339808, 0x0233980C, 9), PlantNamedLoad(0x02339810, 0x0233980C, 10);
        // The base's named set: its map-row buffer, its file (20) and the sub-kind's (21 or 22).
        Plant32(0x02335240, kNamedBufferVar), Plant32(kNamedBufferVar, 0);
        PlantNamedLoad(0x02335248, 0x02335244, 20);
        Plant32(0x0233524C, kNamedTable);
        PlantNamedLoad(kNamedTable, 0x02335250, 21), PlantNamedLoad(kNamedTable + 4, 0x02335250, 22);
        namedLoads.clear();
        Put16(kBgControl, 0x0100), Put16(kBgControl - 0x1000, 0x0200);
        Put8(kNoticeFlag, 1), Plant32(kMarkSetVar, 0);
        Plant32(kSubDisplayControl, 0), Plant32(kMainDisplayControl, 0x0100);
        Plant32(kDataGlobal, 0);
        {
            // The step's own words and registers: the mark set's and data's words, the notice flag,
            // both controls raised and both planes shown. The blocks, files and loads are their own
            // tests'.
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(RunStep(Ov2Step_0233963C_routine.address), Successor(0x02339818));
            watch.ExpectChangesWithin({{kStepControl, kStepControl + 32},
                                       {kMarkSetVar, kMarkSetVar + 8},
                                       {kDataGlobal, kDataGlobal + 4},
                                       {kBgControl - 2, kBgControl + 4},
                                       {kBgControl - 0x1002, kBgControl - 0xFFC},
                                       {kSubDisplayControl, kSubDisplayControl + 4},
                                       {kMainDisplayControl, kMainDisplayControl + 4}},
                                      {At32(kStepControl + kStepCurrent, Successor(0x02339818)),
                                       At32(kMarkSetVar, Peek32(kMarkSetVar)), At8(kNoticeFlag, 0),
                                       At32(kDataGlobal, c.data), At16(kBgControl, 0x0103),
                                       At16(kBgControl - 0x1000, 0x0203), At32(kSubDisplayControl, 0x0200),
                                       At32(kMainDisplayControl, 0x0300)});
        }
        // The storage read, the archive pool, the named set's loads, then the archive.
        const std::vector<u32> first = {SvcAuxSettingsReadAll_routine.address, Ov2ArchivePoolCreate_routine.address,
                                        kLoaderStandIn, Ov2ArchiveLoad_routine.address};
        std::vector<u32> order;
        for (u32 a : CallOrder())
            if (std::find(first.begin(), first.end(), a) != first.end() && (order.empty() || order.back() != a))
                order.push_back(a);
        ASSERT_GE(order.size(), first.size());
        EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + first.size()), first);
        EXPECT_NE(Peek32(kSettingsGlobal), 0u) << "the settings block";
        const u32 marks = Peek32(kMarkSetVar);
        ASSERT_NE(marks, 0u) << "the mark set";
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(marks + 4 * i), 0u) << "empty";
        ExpectCallsTo(Ov2ArchiveLoad_routine, {{c.data - 0x100}}); // the one data file by its name's address
        // The two files by their words' names, through the name buffer: a into entry 1, b into entry 0.
        EXPECT_EQ(File(Peek32(kFileTable + 4)), FileOf(0xA));
        EXPECT_EQ(File(Peek32(kFileTable)), FileOf(0xB));
        // The named set first (the sub-kind's file for sub-kinds 0 and 1), then the eight, then the kind's.
        EXPECT_NE(Peek32(kNamedBufferVar), 0u) << "the named set's map-row buffer";
        std::vector<u32> named = {20};
        if ((c.flags & 15) < 2) named.push_back(21 + (c.flags & 15));
        for (u32 k = 1; k <= 8; k++) named.push_back(k);
        if (c.kindLoad) named.push_back(c.kindLoad == 0x0233E040 ? 9 : 10);
        EXPECT_EQ(namedLoads, named);
    }
}

TEST_F(Ov2SetupStepTest, FirstFadeInAndItsBranchOnTheSubKind) {
    PlantSuccessors({0x02339854, 0x023398C4, 0x023398C8});
    ExpectStep(Ov2Step_0233981C_routine.address, Successor(0x02339854), {}, {{kStepControl, kStepControl + 32}});
    for (u32 engine : {1u, 0u}) EXPECT_EQ(Peek16(FadeRecordOf(engine) + kFadeFrames), 20u);
    ExpectStep(Ov2Step_02339858_routine.address, kStayed);
    struct Case {
        u32 subKind, next, a;
    } cases[] = {{0, Successor(0x023398C4), 0}, {1, Successor(0x023398C8), 1}, {2, kStayed, 9}};
    for (const Case& c : cases) {
        SetBusy(1, false), SetBusy(0, false);
        Plant32(kStepControl + kStepFlags, c.subKind);
        Plant32(kStepControl + kStepPairA, 0xC3B2A191), Plant32(kStepControl + kStepPairA + 4, 0xC4B3A292);
        SCOPED_TRACE(c.subKind);
        ExpectStep(Ov2Step_02339858_routine.address, c.next,
                   c.subKind < 2 ? std::vector<ChangedBytes>{At32(kStepControl + kStepPairA, c.a),
                                                             At32(kStepControl + kStepPairA + 4, 1)}
                                 : std::vector<ChangedBytes>{});
    }
}

class Ov2ChoiceScreenTest : public Ov2SetupStepTest {
protected:
    static constexpr u32 kRecord = 0x0211F000, kRects = 0x0211F010, kTables = 0x0211F100, kLines = 0x0211F200;
    static constexpr u32 kMarkGlobal = 0x0211F210, kMarks = 0x0211F220, kJob = 0x0211F240, kJobRoutine = 0x0234B800;

    void SetUp() override {
        Ov2SetupStepTest::SetUp();
        for (u32 pool : {0x02339A28u, 0x02339C28u, 0x02339D88u, 0x02339DF0u, 0x02339E40u}) Plant32(pool, kRecord);
        Fill(kRecord, 8, 0);
        Plant32(0x02339C14, kRects);
        // Option 0's area (10, 100)-(60, 120), option 1's (70, 100)-(120, 120).
        for (u32 i = 0; i < 2; i++) {
            Put16(kRects + 8 * i, 10 + 60 * i), Put16(kRects + 8 * i + 2, 100);
            Put16(kRects + 8 * i + 4, 60 + 60 * i), Put16(kRects + 8 * i + 6, 120);
        }
        // Display records: touch tables give corners 100 + 10 i + k, key tables 200 + 10 i + k (k-th value),
        // their left and right past a byte (x's ninth bit: the halfwords are read whole).
        for (u32 k = 0; k < 4; k++) {
            Plant32(0x02339C18 + 4 * k, kTables + 0x20 * k);
            Plant32(0x02339DF4 + 4 * k, kTables + 0x80 + 0x20 * k);
            for (u32 i = 0; i < 2; i++) {
                Put16(kTables + 0x20 * k + 8 * i, 100 + 10 * i + k);
                Put16(kTables + 0x80 + 0x20 * k + 8 * i, 200 + 10 * i + k + (k < 2 ? kKeyX : 0));
            }
        }
        Plant32(0x02339E3C, kLines), PlantBytes(kLines, {4, 9});
        Plant32(0x02335198, kMarkGlobal), Plant32(0x023351D8, kMarkGlobal), Plant32(kMarkGlobal, kMarks);
        Fill(kMarks, 16, 0);
        Plant32(kPaletteJobPool, kJob), Plant32(kPaletteJobTaskPool, kJobRoutine);
        PlantSuccessors({0x02339C78, 0x02339C7C});
    }
    u32 Option() { return Peek8(kRecord + kChoiceOptionOffset); }
    static constexpr u32 kChoiceOptionOffset = 0;
    // The corner marks' positions: (x, y) of the four corners' first sprites.
    std::vector<u32> Corners() {
        std::vector<u32> out;
        for (u32 k = 0; k < 4; k++) {
            const u32 group = Peek32(kMarks + 4 * k);
            if (group == 0) return {};
            const u32 word = Peek32(Peek32(group + kGroupEntries));
            out.push_back(word >> 16 & 0x1FF), out.push_back(word & 0xFF);
        }
        return out;
    }
    // The corners of a display record whose four values are v, v + 1, v + 2, v + 3.
    static std::vector<u32> CornersOf(u32 v, u32 x = 0) {
        return {v + x, v + 2, v + 1 + x, v + 2, v + x, v + 3, v + 1 + x, v + 3};
    }
    static constexpr u32 kKeyX = 0x100; // added to the key tables' left and right
};

TEST_F(Ov2ChoiceScreenTest, TouchesAndKeysAnswerByPriorityAndTheFirstAnswerStands) {
    struct Case {
        const char* what;
        u32 touchX, pressed, repeating;
        s32 choice;
        u32 option, next;
        std::vector<u32> cues, corners;
    } cases[] = {
        {"touch option 1", 90, 0x002, 0, 1, 1, Successor(0x02339C7C), {6}, CornersOf(110)},
        {"touch option 1 over Right", 90, 0, 0x010, 1, 1, Successor(0x02339C7C), {6}, CornersOf(110)},
        {"touch option 0 over A", 20, 0x001, 0, 1, 0, Successor(0x02339C7C), {6}, CornersOf(100)},
        {"A", 0, 0x003, 0x010, 1, 0, Successor(0x02339C7C), {6}, {}},
        {"B", 0, 0x002, 0x010, 0, 0, Successor(0x02339C78), {7}, {}},
        {"Right", 0, 0, 0x010, -1, 1, kStayed, {8}, CornersOf(210, kKeyX)},
        {"Left beats Right", 0, 0, 0x030, -1, 1, kStayed, {8}, CornersOf(210, kKeyX)},
        {"Up", 0, 0, 0x040, -1, 0, kStayed, {}, {}},
        {"Down", 0, 0, 0x080, -1, 0, kStayed, {}, {}},
        {"only the four directions repeat", 0, 0, 0xFF0F, -1, 0, kStayed, {}, {}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetChoice(kChoiceUnset);
        Put8(kRecord, 0);
        Fill(kMarks, 16, 0);
        Fill(kInput, kInputRecordBytes, 0);
        if (c.touchX) Touch(c.touchX, 110);
        Put16(kInput + kInputPressed, c.pressed), Put16(kInput + kInputRepeat, c.repeating);
        SCOPED_TRACE(c.what);
        // The choice and the option; the corner marks and a palette job are their own tests'.
        std::vector<ChangedBytes> rows;
        if (c.choice != -1) rows.push_back(At8(kBar + kBarChoice, c.choice));
        if (c.option != 0 || c.touchX != 0) rows.push_back(At8(kRecord, c.option)); // a touch stores it always
        ExpectStep(Ov2Step_02339AEC_routine.address, c.next, rows,
                   {{kStepControl, kStepControl + 32}, {kBar, kBar + kBarBytes}, {kRecord, kRecord + 8}});
        EXPECT_EQ(Cues(), c.cues) << c.what;
        EXPECT_EQ(Corners(), c.corners) << c.what;
    }
}

TEST_F(Ov2ChoiceScreenTest, AnAnswerGivenStaysWhateverIsPressedLater) {
    Touch(90, 110);
    RunStep(Ov2Step_02339AEC_routine.address);
    Fill(kInput, kInputRecordBytes, 0);
    Put16(kInput + kInputPressed, 0x002);
    EXPECT_EQ(RunStep(Ov2Step_02339AEC_routine.address), Successor(0x02339C7C));
    EXPECT_EQ(Choice(), 1);
    EXPECT_EQ(Option(), 1u);
}

TEST_F(Ov2ChoiceScreenTest, RightTwiceComesBackWithACueEachTime) {
    Put16(kInput + kInputRepeat, 0x010);
    RunStep(Ov2Step_02339AEC_routine.address);
    EXPECT_EQ(Option(), 1u);
    RunStep(Ov2Step_02339AEC_routine.address);
    EXPECT_EQ(Option(), 0u);
    EXPECT_EQ(Cues(), (std::vector<u32>{8, 8}));
    EXPECT_EQ(Corners(), CornersOf(200, kKeyX));
    // The option byte indexes the key tables unsigned: 0x81 toggles to 0x80, record 0x80.
    for (u32 k = 0; k < 4; k++) Put16(kTables + 0x80 + 0x20 * k + 8 * 0x80, 150 + k);
    Put8(kRecord, 0x81);
    RunStep(Ov2Step_02339AEC_routine.address);
    EXPECT_EQ(Option(), 0x80u);
    EXPECT_EQ(Corners(), CornersOf(150));
}

TEST_F(Ov2ChoiceScreenTest, TheToggleSwitchesOnLeftAndRightAlone) {
    // Directions 0 (Left) and 2 (Right) flip the option with the cue and show option 1's key
    // record; 1 and 3 (Up, Down) leave everything as it was.
    for (u32 direction : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(direction);
        const bool toggles = direction % 2 == 0;
        ForgetCalls();
        Put8(kRecord, 0), Put8(kRecord + 1, 0x3C); // a neighbour a halfword store would show
        Fill(kMarks, 16, 0);
        MemoryWatch watch = WatchMemory();
        CallAt(Ov2Sub_02339D94_routine.address, {direction});
        if (toggles) {
            watch.ExpectChangesWithin({{kRecord, kRecord + 8}}, {At8(kRecord, 1)});
        } else {
            watch.ExpectUnchanged();
        }
        EXPECT_EQ(Cues(), toggles ? std::vector<u32>{8} : std::vector<u32>{});
        EXPECT_EQ(Corners(), toggles ? CornersOf(210, kKeyX) : std::vector<u32>{});
    }
}

TEST_F(Ov2ChoiceScreenTest, TheAnswerRoutineCuesAndNamesTheNextStepOfEachAnswer) {
    // Called by itself: 0 cancels, 1 confirms (the palette job queued), no answer yet or any
    // other stays.
    Plant32(kRecord + 4, 0x02120000);
    const struct {
        u32 choice, next;
        std::vector<u32> cues;
    } cases[] = {{0, Successor(0x02339C78), {7}},
                 {1, Successor(0x02339C7C), {6}},
                 {kChoiceUnset, kStayed, {}},
                 {2, kStayed, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        ForgetCalls();
        SetChoice(c.choice);
        const size_t queued = Queued(1).size();
        ExpectStep(Ov2Sub_02339C30_routine.address, c.next, {},
                   {{kStepControl, kStepControl + 32}, {kBar, kBar + kBarBytes}});
        EXPECT_EQ(Cues(), c.cues);
        EXPECT_EQ(Queued(1).size(), queued + (c.choice == 1 ? 1 : 0)) << "the highlight's palette job";
    }
}

TEST_F(Ov2ChoiceScreenTest, AConfirmedOptionGetsItsPaletteLineHighlighted) {
    Plant32(kRecord + 4, 0x02120000);
    Put8(kRecord, 1), Put8(kRecord + 1, 0x3C); // its neighbour shows a halfword read of the option
    Put16(kInput + kInputPressed, 0x001);
    RunStep(Ov2Step_02339AEC_routine.address);
    EXPECT_EQ(Peek32(kJob + kPaletteJobSource), 0x02120000u + 9 * 32);
    EXPECT_EQ(Peek32(kJob + kPaletteJobDestination), 0x05000000u + 9 * 32);
    ASSERT_EQ(Queued(1).size(), 1u);
    EXPECT_EQ(Peek32(Queued(1)[0] + kTaskRoutine), kJobRoutine);
    // The option byte indexes the line table unsigned.
    Put8(kLines + 0x80, 5);
    Put8(kRecord, 0x80);
    RunStep(Ov2Step_02339AEC_routine.address);
    EXPECT_EQ(Peek32(kJob + kPaletteJobSource), 0x02120000u + 5 * 32);
}

TEST_F(Ov2ChoiceScreenTest, CloseReleasesTheScreenAndHandsTheOptionOnThroughPairA) {
    constexpr u32 kArchiveGlobal = 0x02120100, kArchiveBlock = 0x02120200, kCountRing = 0x02120300;
    Plant32(0x0234CF70, kArchiveGlobal), Plant32(0x0234CFA8, kArchiveGlobal);
    Plant32(kArchiveGlobal, kArchiveBlock), Plant32(kArchiveBlock + 132, kCountRing);
    PlantRing(kCountRing, 33, {});
    Plant32(0x02334D44, 0x02120400), Put8(0x02120400, 0);
    PlantSuccessors({0x02339D8C, 0x02339D90});
    struct Case {
        u32 option, next, a;
    } cases[] = {{0, Successor(0x02339D8C), 1}, {1, Successor(0x02339D90), 0}};
    for (const Case& c : cases) {
        Put8(kRecord, c.option);
        Plant32(kRecord + 4, Call(Ov2AllocZero_routine, {64, 4}).r0);
        Call(Ov2MarkCornersShow_routine, {1, 2, 3, 4});
        Plant32(kSubDisplayControl, 0x1F00), Plant32(kMainDisplayControl, 0x1F00);
        SetBusy(0, true);
        ExpectStep(Ov2Step_02339CEC_routine.address, kStayed); // nothing released while a fade runs
        SetBusy(0, false);
        // Pair A (option's, 0) and both planes hidden; the marks and the file are their own tests'.
        ExpectStep(Ov2Step_02339CEC_routine.address, c.next,
                   {At32(kStepControl + kStepPairA, c.a), At32(kStepControl + kStepPairA + 4, 0),
                    At32(kSubDisplayControl, 0x1E00), At32(kMainDisplayControl, 0x0B00)},
                   {{kStepControl, kStepControl + 32},
                    {kRecord, kRecord + 8},
                    {kSubDisplayControl, kSubDisplayControl + 4},
                    {kMainDisplayControl, kMainDisplayControl + 4}});
        EXPECT_EQ(Corners(), std::vector<u32>{}) << "the marks are released";
        EXPECT_TRUE(Blocks(Peek32(kHeapHandle) + kHeapUsedList).empty()) << "the palette file is released";
    }
}

TEST_F(Ov2ChoiceScreenTest, LoadStepsHandTheirLoadersTheScreensNumbers) {
    PlantSuccessors({0x02339944, 0x02339E88});
    for (u32 k = 0; k < 3; k++) PlantNamedLoad(0x02339A10 + 8 * k, 0x02339A14 + 8 * k, k + 1);
    namedLoads.clear();
    Plant32(0x02339A0C, 0x0211F300), PlantString(0x0211F300, "choice_x.pal_and_more");
    Plant32(0x02339A2C, 0x02121020), Plant32(0x02339A30, 0x02121040);
    Plant32(kLoadNamedTablePool, 0x0211F400), Plant32(0x0211F410, 0x0211F500);
    PlantString(0x0211F500, "choice/names.bin");
    AddFile(WithLetter("choice_x.pal_and_more"), 0xC), AddFile(WithLetter("choice/names.bin"), 0xD);
    Plant32(kLoadNamedBlockPool, 0x0211F420), Plant32(kLoadNamedRoutinePool, 0x0234B900);
    Plant32(0x02339930, 0x0211F430), Put8(0x0211F430, 1);
    for (u32 k = 0; k < 4; k++) Plant32(0x02339934 + 4 * k, kTables + 0x80 + 0x20 * k);
    {
        // Within the step control and the screen's record: the file's word and the next step (the
        // loads, the notice and the marks are their own tests').
        Plant32(kStepControl + kStepCurrent, kStayed);
        MemoryWatch watch = WatchMemory();
        CallAt(Ov2Step_023398CC_routine.address, {});
        watch.ExpectChangesWithin(
            {{kStepControl, kStepControl + 32}, {kRecord, kRecord + 8}},
            {At32(kRecord + 4, Peek32(kRecord + 4)), At32(kStepControl + kStepCurrent, Successor(0x02339944))});
    }
    EXPECT_EQ(namedLoads, (std::vector<u32>{1, 2, 3, 0})) << "the screen's three, then the notice's graphics";
    EXPECT_EQ(File(Peek32(kRecord + 4)), FileOf(0xC)) << "the file under its first 22 bytes, copied";
    EXPECT_EQ(File(Peek32(0x0211F420)), FileOf(0xD)) << "entry 4 of the named-load table, into its block word";
    EXPECT_EQ(MapRows(), 0u) << "map rows 0";
    ResetMapRows();
    EXPECT_EQ(notices, (std::vector<Shown>{{46, ~0u, 0}}));
    EXPECT_EQ(Corners(), CornersOf(210, kKeyX));

    ForgetCalls(), notices.clear(), namedLoads.clear();
    Put8(kNoticeFlag, 0);
    Plant32(0x02339E84, 0x0211F440), Put8(0x0211F440, 5);
    PlantNamedLoad(0x02339EFC, 0x02339F00, 11);
    Plant32(0x02339F04, 0x02122060), Plant32(0x02339F08, 0x02122080);
    Put16(0x02121060, 0x10);
    // The byte cleared (the loads, the notice and the box are their own tests').
    ExpectStep(Ov2Step_02339E44_routine.address, Successor(0x02339E88), {At8(0x0211F440, 0)},
               {{kStepControl, kStepControl + 32}, {0x0211F440, 0x0211F444}});
    EXPECT_EQ(namedLoads, (std::vector<u32>{11, 0}));
    EXPECT_EQ(MapRows(), 18u) << "map rows 18";
    EXPECT_EQ(notices, (std::vector<Shown>{{59, ~0u, 0}}));
    EXPECT_EQ(boxes, (std::vector<Shown>{{23, ~0u, 0}}));
    for (u32 reg :
         {0x02121020u, 0x02121022u, 0x02121040u, 0x02121042u, 0x02122060u, 0x02122062u, 0x02122080u, 0x02122082u})
        EXPECT_EQ(Peek16(reg) & 3, 3u) << std::hex << reg;
    EXPECT_EQ(Peek16(0x02121060), 0x13u) << "and 0x1000 below the first";
}

} // namespace
} // namespace setup_step_test
