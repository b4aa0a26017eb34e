// The mode loop driven by scripted mode results: which overlay groups load
// around which mode calls, in what order, and what the steps between the modes
// do to the game records and to the grid mode's block.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov29.h"
#include "game/declarations/ov34.h"
#include "game/tests/fixture/game_test.h"

namespace mode_loop_test {
namespace {
using fen::s32;
using fentest::At8;
using fentest::MemoryWatch;
using fentest::ZerosAt;
using fen::u8;
using fen::u32;

constexpr u32 kStatePtr = 0x02100000, kRosterPtr = 0x02100004, kRec68Ptr = 0x02100008;
constexpr u32 kGameState = 0x02100100, kRecs = 0x02101000, kRoster = 0x02102000, kMembers = 0x02110000,
              kRec68 = 0x02103000, kEntry = 0x02104000, kFormats = 0x02105000;
constexpr u32 kSaveState = 0x55, kOutcomeMark = 0x7777;

std::vector<fentest::CallRow> operator+(std::vector<fentest::CallRow> a, const std::vector<fentest::CallRow>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ModeLoopTest : public fentest::GameTest {
protected:
    u32 modeVar = 3;     // game variable 0x2C at entry
    u32 placeByte = 0;   // GlobalByte0Get
    u32 placeClass = 0;  // IdClassify214
    u32 saveState = 0;   // SaveStateQuery
    u32 slotWord = 0;    // GameSlotWordGet
    u32 word4 = 0;       // GlobalWord4Get
    u32 byte13 = 9;      // GlobalByte13Get
    u32 byte0B = 255;    // GlobalByte0GetB
    u32 bit7 = 1;        // Def12Bit7
    u32 exemptFlag = 0;  // GameVarFlag54
    u32 exemptPlace = 0; // IdSpecialCheck
    s32 pick = -1;       // GameVarReadPair: the pick byte, -1 for none
    std::vector<u8> outcome = std::vector<u8>(232, 0);
    std::deque<u32> gridResults; // written to +0xB0; none leaves it untouched
    std::vector<std::vector<u8>> gridBlocks;

    // Also called again inside a test, for the next row of a table.
    void SetUp() override {
        GameTest::SetUp();
        modeVar = 3;
        placeByte = placeClass = saveState = slotWord = word4 = exemptFlag = exemptPlace = 0;
        byte13 = 9;
        byte0B = 255;
        bit7 = 1;
        pick = -1;
        outcome.assign(232, 0);
        gridResults.clear();
        gridBlocks.clear();
        PlantOverlaySignature(10);
        Plant32(0x022C3118, kStatePtr);
        Plant32(kStatePtr, kGameState);
        Plant32(kGameState + 900, kRecs);
        Plant32(0x022C311C, kRosterPtr);
        Plant32(kRosterPtr, kRoster);
        Plant32(kRoster + 0x984C, kMembers);
        // No record in use, no member, no 68-byte record until a test plants them.
        PlantZero(kRecs, 50 * 6);
        PlantZero(kMembers, 4 * 104);
        PlantZero(kRec68, 68);
        Plant32(0x022C312C, kRec68Ptr);
        Plant32(kRec68Ptr, kRec68);
        Plant32(0x022C3120, kOutcomeMark);
        Plant32(0x022C3128, kSaveState);
        for (u32 i = 0; i < 3; i++) Plant32(i == 0 ? 0x022C3124 : 0x022C3130 + 4 * (i - 1), kFormats + i);

        Fake(GameVarGet_routine.address, [this](u32*) { return modeVar; });
        Fake(GlobalByte0Get_routine.address, [this](u32*) { return placeByte; });
        Fake(IdClassify214_routine.address, [this](u32*) { return placeClass; });
        Fake(SaveStateQuery_routine.address, [this](u32*) { return saveState; });
        Fake(GameSlotWordGet_routine.address, [this](u32*) { return slotWord; });
        Fake(GlobalWord4Get_routine.address, [this](u32*) { return word4; });
        Fake(GlobalByte13Get_routine.address, [this](u32*) { return byte13; });
        Fake(GlobalByte0GetB_routine.address, [this](u32*) { return byte0B; });
        Fake(Def12Bit7_routine.address, [this](u32*) { return bit7; });
        Fake(GameVarFlag54_routine.address, [this](u32*) { return exemptFlag; });
        Fake(IdSpecialCheck_routine.address, [this](u32*) { return exemptPlace; });
        Fake(GameVarReadPair_routine.address, [this](u32* r) -> u32 {
            if (pick < 0) return 0;
            Put8(r[0], static_cast<u32>(pick));
            return 1;
        });
        Fake(StateTableEntryAt_routine.address, [](u32* r) { return kEntry + 176 * r[0]; });
        Returns(StateTableFindKind_routine.address, ~0u);
        Fake(GameRecMarkedInRange_routine.address, [this](u32* r) { return Peek8(r[0]) >> 1 & 1; });
        Fake(ModeEntryAuxGet_routine.address, [this](u32* r) {
            PlantBytes(r[0], outcome);
            return 1u;
        });
        Fake(GridModeRun_routine.address, [this](u32* r) {
            if (!gridResults.empty()) {
                Plant32(r[0] + 0xB0, gridResults.front());
                gridResults.pop_front();
            }
            gridBlocks.push_back(Bytes(r[0], 429)); // the block and the frame byte just past it
        });
        for (const fen::Routine* routine :
             {&CountdownPairReset_routine,     &SndStopAllFade_routine,     &ModeEntryParamsClearAll_routine,
              &GameVarResetModeVars_routine,   &GameVarSet_routine,         &StateEntryClear_routine,
              &GlobalHalf2Get_routine,         &RosterTeamPrepare_routine,  &RosterTeamHeldBit3Clear_routine,
              &GameRecsClearBit3_routine,      &ForwardRosterA_routine,     &GameRecClear_routine,
              &GameRecMatchClearByte1_routine, &GameRecsCall_routine,       &GameSlotWordSet_routine,
              &GlobalByte0InRange2To3_routine, &Area256Settle_routine,      &GameVar27Resolve_routine,
              &ModeEntryParamsApply_routine,   &ModeEntryParamsGet_routine, &StateMemberCopyOut_routine,
              &StateMemberExtraGet_routine,    &ModeEntryParamsSet_routine, &TallyInc20_routine,
              &ModeEntryAuxSet_routine,        &DebugFormat256_routine,     &OverlayGroupLoad_routine,
              &IdDispatch37B_routine,          &Ov34Head_routine,           &SaveModeSet_routine})
            Spy(routine->address);
    }

    void Scenes(std::vector<u32> results) { Script<Ov11ModeMain_routine.address>(std::move(results), 10); }
    void Draws(std::vector<u32> draws) { Script<Rand16Below_routine.address>(std::move(draws), 99); }

    u32 Run(u32 startKind) { return Call(GameModeLoop_routine, {startKind}).r0; }

    // The overlay traffic: L13 (load group 13), S1 (scene mode 1), G (grid
    // mode), M9 (small mode 9), U13 (unload group 13).
    static std::string Trace() {
        std::string out;
        for (const fentest::Call& c : fentest::callLog.calls) {
            std::string item;
            if (c.address == OverlayGroupLoad_routine.address) item = "L" + std::to_string(c.r0);
            if (c.address == IdDispatch37B_routine.address) item = "U" + std::to_string(c.r0);
            if (c.address == Ov11ModeMain_routine.address) item = "S" + std::to_string(c.r0);
            if (c.address == Ov34Head_routine.address) item = "M" + std::to_string(c.r0);
            if (c.address == GridModeRun_routine.address) item = "G";
            if (!item.empty()) out += (out.empty() ? "" : " ") + item;
        }
        return out;
    }
    // Only the mode calls, without the group loads around them.
    static std::string Modes() {
        std::string out;
        for (const fentest::Call& c : fentest::callLog.calls) {
            std::string item;
            if (c.address == Ov11ModeMain_routine.address) item = "S" + std::to_string(c.r0);
            if (c.address == Ov34Head_routine.address) item = "M" + std::to_string(c.r0);
            if (c.address == GridModeRun_routine.address) item = "G";
            if (!item.empty()) out += (out.empty() ? "" : " ") + item;
        }
        return out;
    }
    // One step's calls: from the first call to `first` up to the first call after it that `ends` (not
    // with it).
    template <class Ends>
    static std::vector<fentest::Call> StepCalls(u32 first, Ends ends) {
        const std::vector<fentest::Call>& all = fentest::callLog.calls;
        size_t i = 0;
        while (i < all.size() && all[i].address != first) i++;
        std::vector<fentest::Call> step;
        for (; i < all.size() && !ends(all[i]); i++) step.push_back(all[i]);
        return step;
    }
    // The calls from the post-mode step's entry parameters up to the grid's
    // group load (the small mode and its diagnostics), compared whole.
    static void ExpectSmallModeStep(const std::vector<fentest::CallRow>& want) {
        const auto gridLoad = [](const fentest::Call& c) {
            return c.address == OverlayGroupLoad_routine.address && c.r0 == 14;
        };
        fentest::detail::CompareCalls(StepCalls(ModeEntryParamsApply_routine.address, gridLoad), want,
                                      "of the post-mode step");
    }
    void PlantRec(u32 index, u8 flags, u8 holder, s32 id) {
        Put8(kRecs + 6 * index, flags);
        Put8(kRecs + 6 * index + 1, holder);
        Put16(kRecs + 6 * index + 4, static_cast<u32>(id));
    }
    // The grid block's fields set over its clear, mostly to 0 or 1: only their stores' widths tell a
    // field's store from a wider one. The clears and fills are byte loops (runs of byte stores), left aside.
    static void ExpectBlockWidths(MemoryWatch& watch) {
        const u32 block = GameTest::kStackTop - 36 - 0x2A4;
        const std::pair<u32, u32> fields[] = {{0x04, 1}, {0x0D, 1}, {0x0F, 1}, {0x10, 1}, {0x11, 1}, {0x1C, 1},
                                              {0x20, 2}, {0x60, 1}, {0x64, 2}, {0xA6, 2}, {0xA8, 2}};
        const std::vector<fentest::BusStore> stack = watch.StackStores();
        for (size_t i = 0; i < stack.size(); i++) {
            const fentest::BusStore& s = stack[i];
            auto byteAt = [&](size_t j, u32 address) {
                return j < stack.size() && stack[j].width == 1 && stack[j].address == address;
            };
            const bool inLoop =
                s.width == 1 && ((i > 0 && byteAt(i - 1, s.address - 1)) || byteAt(i + 1, s.address + 1));
            if (inLoop) continue;
            for (auto [at, width] : fields)
                if (s.address < block + at + width && s.address + s.width > block + at) {
                    EXPECT_TRUE(s.address == block + at && s.width == width)
                        << "block +0x" << std::hex << at << " stored at +0x" << s.address - block << " as "
                        << s.width;
                }
        }
    }
};

TEST_F(ModeLoopTest, StartKindAndModeVariableChooseTheFirstMode) {
    struct Case {
        u32 kind, modeVar;
        const char* trace;
    };
    // clang-format off
    const Case cases[] = {
        {0, 3,  "L13 S0 U13"},
        {0, 10, "L13 S0 U13"},
        {1, 3,  "L13 S1 U13"},
        {3, 0,  "L13 S0 U13"},
        {1, 10, "L13 S10 U13"},
        {1, 6,  "L13 S10 U13"},             // mode 6: post-mode result 2, no save: mode 10
        {2, 6,  "L15 M9 U15 L13 S10 U13"},  // then mode 7: result 0, no save: mode 10
        {3, 6,  "L15 M10 U15 L13 S10 U13"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        modeVar = c.modeVar;
        Scenes({});
        EXPECT_EQ(Run(c.kind), 1u) << c.kind << "/" << c.modeVar;
        EXPECT_EQ(Trace(), c.trace) << c.kind << "/" << c.modeVar;
        ExpectCallsTo(GameVarResetModeVars_routine, std::vector<fentest::ArgList>(c.kind == 0, fentest::ArgList{}));
    }
    // The whole call list of the rows whose passes run no post-mode step: the entry (variable 0x2C of
    // context 0, the sounds stopped with 16), the start kind's handling, the clear-out before mode 10, the
    // scene mode in group 13 and, on its result 10, the sounds stopped again.
    using Rows = std::vector<fentest::CallRow>;
    const Rows entry = {{GameVarGet_routine.address, {0, 0x2C}},
                        {CountdownPairReset_routine.address, {}},
                        {SndStopAllFade_routine.address, {16}},
                        {ModeEntryParamsClearAll_routine.address, {}}};
    const Rows clearOut = {{RosterTeamPrepare_routine.address, {}}, {RosterTeamHeldBit3Clear_routine.address, {}},
                           {GameRecsClearBit3_routine.address, {}}, {GameRecsCall_routine.address, {}},
                           {GameSlotWordSet_routine.address, {0}},  {GlobalByte0InRange2To3_routine.address, {}}};
    auto scene = [](u32 mode) {
        return Rows{{OverlayGroupLoad_routine.address, {13}},
                    {Ov11ModeMain_routine.address, {mode}},
                    {IdDispatch37B_routine.address, {13}},
                    {SndStopAllFade_routine.address, {16}}};
    };
    auto join = [](std::initializer_list<Rows> parts) {
        Rows out;
        for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Whole {
        u32 kind, modeVar;
        Rows calls;
    } wholes[] = {
        {0, 3, join({entry, {{GameVarResetModeVars_routine.address, {}}}, scene(0)})},
        {0, 10, join({entry, {{GameVarResetModeVars_routine.address, {}}}, scene(0)})},
        {1, 3, join({entry, scene(1)})},
        {3, 0, join({entry, scene(0)})},
        {1, 10, join({entry, clearOut, scene(10)})},
        // Mode 6 with start kind 3: variable 0x2C set to 10, state entry 0 cleared, group 15 with 10.
        {3, 6,
         join({entry,
               {{GameVarSet_routine.address, {0, 0x2C, 10}},
                {StateEntryClear_routine.address, {0}},
                {OverlayGroupLoad_routine.address, {15}},
                {Ov34Head_routine.address, {10}},
                {IdDispatch37B_routine.address, {15}}},
               clearOut,
               scene(10)})},
    };
    for (const Whole& w : wholes) {
        SCOPED_TRACE(testing::Message() << "start kind " << w.kind << ", mode " << w.modeVar);
        SetUp();
        modeVar = w.modeVar;
        Scenes({});
        Run(w.kind);
        ExpectCallList(w.calls);
    }
}

TEST_F(ModeLoopTest, StartKindsTwoAndThreeSetTheModeVariableAndClearAStateEntry) {
    modeVar = 6;
    Scenes({});
    Returns(StateTableFindKind_routine.address, 0x1FF); // index 0xFF: -1 as a signed byte
    Run(2);
    ExpectCallsTo(StateTableFindKind_routine, {{7}});
    ExpectCallsTo(StateEntryClear_routine, {});
    // (context 0, variable, value): 10 for the scene, then back to 6.
    ExpectCallsTo(GameVarSet_routine, {{0, 0x2C, 10}, {0, 0x2C, 6}});

    SetUp();
    modeVar = 6;
    Scenes({});
    Returns(StateTableFindKind_routine.address, 4);
    Run(2);
    ExpectCallsTo(StateEntryClear_routine, {{4}});

    SetUp();
    modeVar = 6;
    Scenes({});
    Run(3);
    ExpectCallsTo(StateEntryClear_routine, {{0}});
    ExpectCallsTo(GameVarSet_routine, {{0, 0x2C, 10}});
}

TEST_F(ModeLoopTest, SceneResultsPickTheNextPass) {
    struct Case {
        std::vector<u32> scenes;
        u32 placeByte, placeClass, result;
        const char* modes;
    };
    // clang-format off
    const Case cases[] = {
        {{9, 9, 6},  0, 0, 1, "S1 S2 S2 S1"},   // repeat scene 2 while 9, then 6: same mode again
        {{11},       0, 0, 0, "S1"},
        {{4},        0, 0, 1, "S1 S15 S16"},
        {{4},        5, 0, 1, "S1 S16"},         // place byte 5 skips scene 15
        {{4},        0, 3, 1, "S1 S16"},         // so does place class 3
        {{1, 7, 8},  0, 0, 1, "S1 S1 S1 S1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        placeByte = c.placeByte;
        placeClass = c.placeClass;
        Scenes(c.scenes);
        EXPECT_EQ(Run(1), c.result) << c.modes;
        EXPECT_EQ(Modes(), c.modes);
    }
    // Each repeat of scene 2 on result 9 loads and unloads the scene group around it.
    SetUp();
    Scenes({9, 9, 6});
    Run(1);
    EXPECT_EQ(Trace(), "L13 S1 U13 L13 S2 U13 L13 S2 U13 L13 S1 U13");
    // Result 4 and 11 whole: mode 15 asks the class of the global half (a value of its own here), and runs
    // scene 15 unless the place byte is 5 or the class 3 (rows either side of each); result 11 ends the modes.
    using Rows = std::vector<fentest::CallRow>;
    auto scene = [](u32 mode) {
        return Rows{{OverlayGroupLoad_routine.address, {13}},
                    {Ov11ModeMain_routine.address, {mode}},
                    {IdDispatch37B_routine.address, {13}}};
    };
    const Rows entry = {{GameVarGet_routine.address, {0, 0x2C}},
                        {CountdownPairReset_routine.address, {}},
                        {SndStopAllFade_routine.address, {16}},
                        {ModeEntryParamsClearAll_routine.address, {}}};
    const Rows fifteen = {{GlobalByte0Get_routine.address, {}},
                          {GlobalHalf2Get_routine.address, {}},
                          {IdClassify214_routine.address, {0x8123}}};
    struct Whole {
        u32 scene, placeByte, placeClass;
        bool runs15;
    } wholes[] = {{4, 0, 0, true},  {4, 5, 0, false}, {4, 4, 0, true},    {4, 6, 2, true},
                  {4, 0, 3, false}, {4, 0, 4, true},  {4, 0x85, 0, true}, {11, 0, 0, false}};
    for (const Whole& w : wholes) {
        SCOPED_TRACE(testing::Message() << "result " << w.scene << ", byte 0x" << std::hex << w.placeByte
                                        << ", class " << w.placeClass);
        SetUp();
        placeByte = w.placeByte, placeClass = w.placeClass;
        Fake(GlobalHalf2Get_routine.address, [](u32*) { return 0x8123u; });
        Scenes({w.scene});
        Run(1);
        Rows want = entry + scene(1);
        if (w.scene == 4) {
            want = want + fifteen;
            if (w.runs15) want = want + scene(15);
            want = want + scene(16);
        } else {
            want = want + Rows{{SaveModeSet_routine.address, {1}}};
        }
        want = want + Rows{{SndStopAllFade_routine.address, {16}}};
        ExpectCallList(want);
    }
    // Scene result 11 reports the end and stops the sounds; 10 only stops them.
    SetUp();
    Scenes({11});
    Run(1);
    ExpectCallsTo(SaveModeSet_routine, {{1}});
    ExpectCallsTo(SndStopAllFade_routine, {{16}, {16}});
}

TEST_F(ModeLoopTest, GridResultsPickTheNextModeAndWhetherTheOutcomeIsKept) {
    struct Case {
        bool write;
        u32 grid, result;
        const char* modes;
        bool kept;
    };
    // clang-format off
    const Case cases[] = {
        {true, 3,            1, "S1 G",     false},
        {true, 0xFFFFFFFE,   1, "S1 G",     false},   // -2
        {true, 0xFFFFFFFF,   1, "S1 G S11", true},    // -1
        {true, 0,            1, "S1 G S10", false},
        {false, 0,           1, "S1 G S10", false},   // the block's word left as zeroed
        {true, 1,            1, "S1 G S8",  true},
        {true, 2,            1, "S1 G S9",  true},
        {true, 4,            1, "S1 G S8",  true},
        {true, 5,            1, "S1 G S10", false},
        {true, 77,           1, "S1 G S10", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Scenes({3});
        if (c.write) gridResults = {c.grid};
        outcome[92] = 185; // keeps a following loss step quiet
        EXPECT_EQ(Run(1), c.result) << c.modes;
        EXPECT_EQ(Modes(), c.modes) << c.grid;
        ExpectCallsTo(TallyInc20_routine, std::vector<fentest::ArgList>(c.grid == 4, fentest::ArgList{}));
        // The pending entry emptied (0) after the grid, and again at the end of a pass that goes on.
        const bool ends = std::string(c.modes) == "S1 G";
        ExpectCallsTo(ModeEntryParamsSet_routine,
                      ends ? std::vector<fentest::ArgList>{{0}} : std::vector<fentest::ArgList>{{0}, {0}});
        if (std::string(c.modes) == "S1 G") continue;
        auto stores = CallsTo(ModeEntryAuxSet_routine.address);
        ASSERT_EQ(stores.size(), 1u) << c.grid;
        EXPECT_EQ(stores[0].r1, c.kept ? 1u : 0u) << c.grid;
        EXPECT_EQ(stores[0].r0 != 0, c.kept) << c.grid;
        // (the block's outcome at +0xC0, 1) saves it; (0, 0) marks it absent.
        const u32 outcomeAt = GameTest::kStackTop - 36 - 0x2A4 + 0xC0;
        ExpectCallsTo(ModeEntryAuxSet_routine, {c.kept ? fentest::ArgList{outcomeAt, 1} : fentest::ArgList{0, 0}});
    }
    // Around the grid mode: group 14 loaded and unloaded, the pending entry emptied.
    SetUp();
    Scenes({3});
    gridResults = {3};
    Run(1);
    EXPECT_EQ(Trace(), "L13 S1 U13 L14 G U14");
    ExpectCallsTo(ModeEntryParamsSet_routine, {{0}});
}

TEST_F(ModeLoopTest, ClearOutBeforeModeTenDropsRemovableRecordsAndMemberItems) {
    PlantRec(0, 0x03, 0x84, 10); // in use, removable; an owner byte past 0x7F is handed on unsigned
    PlantRec(1, 0x01, 5, 11);    // in use, kept
    PlantRec(2, 0x02, 6, 12);    // not in use
    PlantRec(49, 0x03, 7, 13);
    PlantRec(50, 0x03, 8, 14); // past the 50 records: not one of them
    // Members: flags, flags of the embedded record at +62.
    const u8 members[4][2] = {{3, 1}, {1, 1}, {3, 0}, {3, 3}};
    for (u32 i = 0; i < 4; i++) {
        Put8(kMembers + 104 * i, members[i][0]);
        Put8(kMembers + 104 * i + 62, members[i][1]);
    }
    Returns(GlobalByte0InRange2To3_routine.address, 1);
    modeVar = 10;
    Scenes({});
    Run(1);
    ExpectCallsTo(ForwardRosterA_routine, {{0x84}, {7}});
    ExpectCallsTo(GameRecMatchClearByte1_routine, {{kRecs + 6}});
    ExpectCallsTo(GameRecClear_routine, {{kRecs}, {kRecs + 6 * 49}, {kMembers + 62}, {kMembers + 3 * 104 + 62}});
    ExpectCallsTo(GameSlotWordSet_routine, {{0}});
    ExpectCallsTo(Area256Settle_routine, {{}});
    ExpectCallsTo(GameRecsCall_routine, {{}});
    // The whole pass in order: each record in use asked whether it is removable, then its owner told and the
    // record cleared, or its byte reset; the members' records; the slot word, the scene entries, the scene.
    const u32 marked = GameRecMarkedInRange_routine.address, owner = ForwardRosterA_routine.address,
              clear = GameRecClear_routine.address;
    ExpectCallList({{GameVarGet_routine.address, {0, 0x2C}},
                    {CountdownPairReset_routine.address, {}},
                    {SndStopAllFade_routine.address, {16}},
                    {ModeEntryParamsClearAll_routine.address, {}},
                    {RosterTeamPrepare_routine.address, {}},
                    {RosterTeamHeldBit3Clear_routine.address, {}},
                    {GameRecsClearBit3_routine.address, {}},
                    {marked, {kRecs}},
                    {owner, {0x84}},
                    {clear, {kRecs}},
                    {marked, {kRecs + 6}},
                    {GameRecMatchClearByte1_routine.address, {kRecs + 6}},
                    {marked, {kRecs + 6 * 49}},
                    {owner, {7}},
                    {clear, {kRecs + 6 * 49}},
                    {GameRecsCall_routine.address, {}},
                    {clear, {kMembers + 62}},
                    {clear, {kMembers + 3 * 104 + 62}},
                    {GameSlotWordSet_routine.address, {0}},
                    {GlobalByte0InRange2To3_routine.address, {}},
                    {Area256Settle_routine.address, {}},
                    {OverlayGroupLoad_routine.address, {13}},
                    {Ov11ModeMain_routine.address, {10}},
                    {IdDispatch37B_routine.address, {13}},
                    {SndStopAllFade_routine.address, {16}}});
}

class LossStepTest : public ModeLoopTest {
protected:
    // Reaches mode 11 through a grid result of -1.
    void RunLoss() {
        Scenes({3});
        gridResults = {0xFFFFFFFF};
        Run(1);
    }
    // The loss step's own calls (from its outcome copy up to the scene's group load) against `want`; the
    // copy's address, a local of the frame whose contents the outcome rows prove, is taken as seen.
    static void ExpectLossCalls(std::vector<fentest::CallRow> want) {
        const std::vector<fentest::Call> loss =
            StepCalls(ModeEntryAuxGet_routine.address,
                      [](const fentest::Call& c) { return c.address == OverlayGroupLoad_routine.address; });
        if (!loss.empty() && !want.empty() && want[0].address == ModeEntryAuxGet_routine.address)
            want[0].args = {loss[0].r0};
        fentest::detail::CompareCalls(loss, want, "of the loss step");
    }
};

TEST_F(LossStepTest, RecordsGoByIdOrByDrawAndTheSlotWordIsHalved) {
    PlantRec(0, 0x01, 0x81, 183); // always removed, no draw; owners past 0x7F handed on unsigned
    PlantRec(1, 0x03, 0x82, 20);  // draw 10: removed
    PlantRec(2, 0x01, 3, 21);     // not removable: no draw
    PlantRec(3, 0x03, 4, 22);     // draw 50: kept
    PlantRec(4, 0x03, 5, 23);     // draw 49: removed
    PlantRec(5, 0x02, 6, 183);    // not in use
    PlantRec(6, 0x01, 8, 0x1B7);  // an id whose low byte alone is 183: kept
    Draws({10, 50, 49});
    slotWord = 7;
    Returns(GlobalByte0InRange2To3_routine.address, 0);
    RunLoss();
    ExpectCallsTo(Rand16Below_routine, {{100}, {100}, {100}});
    ExpectCallsTo(ForwardRosterA_routine, {{0x81}, {0x82}, {5}});
    ExpectCallsTo(GameRecClear_routine, {{kRecs}, {kRecs + 6}, {kRecs + 24}});
    ExpectCallsTo(GameSlotWordSet_routine, {{3}});
    // The whole step in order: id 183 removed without a draw; each other record in use asked whether it is
    // removable, drawn for when it is, its owner told and the record cleared below 50; the slot word halved.
    const u32 marked = GameRecMarkedInRange_routine.address, owner = ForwardRosterA_routine.address,
              clear = GameRecClear_routine.address, draw = Rand16Below_routine.address;
    ExpectLossCalls({{ModeEntryAuxGet_routine.address, {}},
                     {GlobalByte0Get_routine.address, {}},
                     {owner, {0x81}},
                     {clear, {kRecs}},
                     {marked, {kRecs + 6}},
                     {draw, {100}},
                     {owner, {0x82}},
                     {clear, {kRecs + 6}},
                     {marked, {kRecs + 12}},
                     {marked, {kRecs + 18}},
                     {draw, {100}},
                     {marked, {kRecs + 24}},
                     {draw, {100}},
                     {owner, {5}},
                     {clear, {kRecs + 24}},
                     {marked, {kRecs + 36}},
                     {GameRecsCall_routine.address, {}},
                     {GameSlotWordGet_routine.address, {}},
                     {GameSlotWordSet_routine.address, {3}},
                     {GlobalByte0InRange2To3_routine.address, {}}});

    for (auto [before, after] :
         {std::pair<u32, u32>{100, 50}, {0xFFFFFFF9, 0xFFFFFFFD}, {1, 0}, {0x80000001, 0xC0000001}}) {
        SetUp();
        slotWord = before;
        RunLoss();
        SCOPED_TRACE(before);
        ExpectCallsTo(GameSlotWordSet_routine, {{after}});
    }
    // No record in use, and a place in range 2 to 3: the area settled after the range query.
    SetUp();
    Returns(GlobalByte0InRange2To3_routine.address, 1);
    RunLoss();
    ExpectLossCalls({{ModeEntryAuxGet_routine.address, {}},
                     {GlobalByte0Get_routine.address, {}},
                     {GameRecsCall_routine.address, {}},
                     {GameSlotWordGet_routine.address, {}},
                     {GameSlotWordSet_routine.address, {0}},
                     {GlobalByte0InRange2To3_routine.address, {}},
                     {Area256Settle_routine.address, {}}});
}

TEST_F(LossStepTest, OutcomeAndExemptPlacesSuppressIt) {
    constexpr u32 kPlace = 0x1234;
    struct Case {
        u8 place;
        s32 mark;
        u32 placeByte, exemptPlace, exemptFlag;
        bool walked;
        u32 markWord = kOutcomeMark;
    };
    // clang-format off
    const Case cases[] = {
        {179, 0, 0, 0, 0, true},
        {180, 0, 0, 0, 0, false},
        {190, 0, 0, 0, 0, false},
        {191, 0, 0, 0, 0, true},
        {0, static_cast<s32>(kOutcomeMark), 0, 0, 0, false},
        {0, -1, 0, 0, 0, true},
        {0, 0, 2, 1, 0, false},   // exempt place
        {0, 0, 3, 1, 1, false},
        {0, 0, 2, 1, 2, true},    // flag 2 or 3 lifts the exemption
        {0, 0, 3, 1, 3, true},
        {0, 0, 1, 1, 0, true},    // exemption only asked for place bytes 2 and 3
        {0, 0, 2, 0, 0, true},
        // The mark is a signed halfword, compared with the whole literal word.
        {0, -0x7FFF, 0, 0, 0, false, 0xFFFF8001},
        {0, -0x7FFF, 0, 0, 0, true, 0x8001},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        PlantRec(0, 0x01, 1, 183);
        outcome[92] = c.place;
        outcome[93] = 0xA5; // the byte past the place: read alone, the place stays in 180..190
        outcome[90] = static_cast<u8>(c.mark);
        outcome[91] = static_cast<u8>(c.mark >> 8);
        placeByte = c.placeByte;
        exemptPlace = c.exemptPlace;
        exemptFlag = c.exemptFlag;
        slotWord = 8;
        Plant32(0x022C3120, c.markWord);
        Returns(GlobalByte0InRange2To3_routine.address, 0);
        Fake(GameVar27Resolve_routine.address, [](u32*) { return kPlace; }); // the current place, its own value
        RunLoss();
        EXPECT_EQ(CallsTo(GameRecClear_routine.address).size(), c.walked ? 1u : 0u)
            << int(c.place) << " " << c.placeByte;
        EXPECT_EQ(CallsTo(GameSlotWordSet_routine.address).size(), c.walked ? 1u : 0u);
        EXPECT_EQ(CallsTo(IdSpecialCheck_routine.address).size(), c.placeByte == 2 || c.placeByte == 3 ? 1u : 0u);
        // The step's calls whole: the exemption asked of the current place only for place bytes 2 and 3, the
        // walk (the one record, id 183) and the halving only when nothing suppresses them.
        std::vector<fentest::CallRow> want = {{ModeEntryAuxGet_routine.address, {}},
                                              {GlobalByte0Get_routine.address, {}}};
        if (c.placeByte == 2 || c.placeByte == 3)
            want.insert(want.end(), {{GameVar27Resolve_routine.address, {}},
                                     {GameVarFlag54_routine.address, {}},
                                     {IdSpecialCheck_routine.address, {kPlace}}});
        if (c.walked)
            want.insert(want.end(), {{ForwardRosterA_routine.address, {1}},
                                     {GameRecClear_routine.address, {kRecs}},
                                     {GameRecsCall_routine.address, {}},
                                     {GameSlotWordGet_routine.address, {}},
                                     {GameSlotWordSet_routine.address, {4}}});
        want.push_back({GlobalByte0InRange2To3_routine.address, {}});
        ExpectLossCalls(want);
    }
}

TEST_F(ModeLoopTest, SceneResultZeroFillsTheBlockFromTheSavedRecords) {
    saveState = kSaveState;
    Fake(StateMemberExtraGet_routine.address, [this](u32* r) {
        Put16(r[0], 0x1234);
        Put16(r[0] + 2, 0x8305);
        Put16(r[0] + 4, 0x0100); // its low byte 0: the whole halfword says there is a slot record
        Put8(r[0], 1);
    });
    // The scene leaves garbage where the block is built, and just past it.
    u32 scenes = 0;
    Fake(Ov11ModeMain_routine.address, [this, &scenes](u32* r) {
        Fill(r[fen::SP] + 0, 429, 0xEE);
        return scenes++ == 0 ? 0u : 10u;
    });
    gridResults = {3};
    Fill(kRec68, 68, 0xAA);
    Put16(kRec68 + 4, 0x0900); // the id's low byte 0: the whole halfword says there is a record
    {
        // Outside its own frame only the 68-byte record is cleared.
        MemoryWatch watch = WatchMemory();
        Run(1);
        watch.ExpectChanges({ZerosAt(kRec68, 68)});
        ExpectBlockWidths(watch);
        // The 68-byte record's id: its halfword stored whole over the fill.
        std::vector<u32> id;
        for (const auto& st : watch.Stores())
            if (st.address == kRec68 + ov10::kRec68Id) id = {st.width, st.value};
        EXPECT_EQ(id, (std::vector<u32>{2, 0}));
    }
    ASSERT_EQ(gridBlocks.size(), 1u);
    std::vector<u8> expected(429, 0);
    expected[0x04] = expected[0x0F] = expected[0x10] = expected[0x11] = 1;
    const u8 slot[] = {1, 0x12, 0x05, 0x83, 0x00, 0x01};
    std::copy(std::begin(slot), std::end(slot), expected.begin() + 0xA4);
    expected[428] = 0xEE;
    expected[0xB0] = 3; // the grid mode's result, as its double wrote it
    EXPECT_EQ(gridBlocks[0], expected) << "the whole block cleared, then its fields; the frame past it untouched";
    ExpectCallsTo(StateMemberCopyOut_routine, {{GameTest::kStackTop - 36 - 0x2A4 + 0x1C}});
    EXPECT_EQ(Bytes(kRec68, 68), std::vector<u8>(68, 0));
    // The pass after the scene, whole: the save state asked, the 68-byte record copied into the block, the
    // slot record read (into the frame's own record, its words checked in the block above), the grid's
    // diagnostic with the block's signed byte +0x0E, the grid mode on the block with 1 in group 14, the
    // pending entry emptied, the result word's diagnostic; grid result 3 ends the modes.
    {
        const u32 block = GameTest::kStackTop - 36 - 0x2A4;
        const std::vector<fentest::Call> all = fentest::callLog.calls;
        std::vector<fentest::Call> after;
        size_t i = 0;
        while (i < all.size() && all[i].address != IdDispatch37B_routine.address) i++;
        after.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, all.size())), all.end());
        const u32 slotRecord = CallsTo(StateMemberExtraGet_routine.address).at(0).r0;
        // The slot record is the frame's own: between the call's SP and the block above it.
        EXPECT_GE(slotRecord, CallsTo(StateMemberExtraGet_routine.address).at(0).sp);
        EXPECT_LT(slotRecord, GameTest::kStackTop);
        fentest::callLog.calls = after;
        ExpectCallList({{SaveStateQuery_routine.address, {}},
                        {StateMemberCopyOut_routine.address, {block + 0x1C}},
                        {StateMemberExtraGet_routine.address, {slotRecord}},
                        {DebugFormat256_routine.address, {kFormats + 1, 0}},
                        {OverlayGroupLoad_routine.address, {14}},
                        {GridModeRun_routine.address, {block, 1}},
                        {IdDispatch37B_routine.address, {14}},
                        {ModeEntryParamsSet_routine.address, {0}},
                        {DebugFormat256_routine.address, {kFormats + 2, 3}}});
        fentest::callLog.calls = all;
    }

    // No saved slot record, no 68-byte record.
    SetUp();
    saveState = kSaveState;
    Fake(StateMemberExtraGet_routine.address, [this](u32* r) { // an empty slot: {1, 0, 0, 0, 0, 0}
        PlantZero(r[0], 6);
        Put8(r[0], 1);
    });
    Scenes({0});
    gridResults = {3};
    {
        MemoryWatch watch = WatchMemory();
        Run(1);
        ExpectBlockWidths(watch);
    }
    ASSERT_EQ(gridBlocks.size(), 1u);
    EXPECT_EQ(gridBlocks[0][0x0F], 0);
    EXPECT_EQ(gridBlocks[0][0x10], 0);
    ExpectCallsTo(StateMemberCopyOut_routine, {});
    ExpectCallsTo(GameRecClear_routine, {{GameTest::kStackTop - 36 - 0x2A4 + 0xA4}});

    // Without the save state the grid mode is skipped for mode 10.
    SetUp();
    Scenes({0});
    Run(1);
    EXPECT_EQ(Modes(), "S1 S10");
}

TEST_F(ModeLoopTest, SceneResultTwoAsksTheGameStateWhetherToRunTheGrid) {
    struct Case {
        std::vector<u32> word4;
        u32 save, byte13, byte0B, bit7;
        const char* modes;
    };
    // clang-format off
    const Case cases[] = {
        {{2},    kSaveState, 9, 255, 1, "S1 G S10"},
        {{2},    0,          9, 255, 1, "S1 S10"},
        {{0},    0,          0, 5,   0, "S1 S9"},
        {{0, 2}, 0,          1, 5,   1, "S1 G S10"},   // result 3, mode 6, then the grid
        {{0, 0}, 0,          1, 5,   1, "S1 S10"},
        {{0},    0,          2, 5,   0, "S1 S10"},
        {{0},    0,          0, 255, 0, "S1 S10"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Script<GlobalWord4Get_routine.address>(c.word4, 0);
        saveState = c.save;
        byte13 = c.byte13;
        byte0B = c.byte0B;
        bit7 = c.bit7;
        Scenes({2});
        {
            MemoryWatch watch = WatchMemory();
            Run(1);
            ExpectBlockWidths(watch);
        }
        EXPECT_EQ(Modes(), c.modes) << c.modes;
        if (!gridBlocks.empty() && c.word4[0] == 2) {
            EXPECT_EQ(gridBlocks[0][0x04], 1);
            EXPECT_EQ(gridBlocks[0][0x11], 0);
        }
        // The post-mode step's calls whole, up to the grid's group load or the pending entry's clearing: the
        // save state asked only for word 2, the entry flag asked of the global byte, the grid's diagnostic
        // with the block's signed byte +0x0E (0 here).
        SCOPED_TRACE(c.modes);
        std::vector<fentest::CallRow> want = {{GlobalWord4Get_routine.address, {}}};
        bool grid = false;
        if (c.word4[0] == 2) {
            want.push_back({SaveStateQuery_routine.address, {}});
            grid = c.save == kSaveState;
        } else {
            want.push_back({GlobalByte13Get_routine.address, {}});
            if (c.byte13 <= 1) {
                want.push_back({GlobalByte0GetB_routine.address, {}});
                if (c.byte0B != 255) {
                    want.push_back({Def12Bit7_routine.address, {c.byte0B}});
                    if (c.bit7 != 0) {
                        want.push_back({GlobalWord4Get_routine.address, {}});
                        grid = c.word4.size() > 1 && c.word4[1] == 2;
                    }
                }
            }
        }
        if (grid) want.push_back({DebugFormat256_routine.address, {kFormats + 1, 0}});
        const std::vector<fentest::Call> all = fentest::callLog.calls;
        std::vector<fentest::Call> step;
        size_t i = 0;
        while (i < all.size() && all[i].address != IdDispatch37B_routine.address) i++;
        for (i++; i < all.size() && all[i].address != OverlayGroupLoad_routine.address &&
                  all[i].address != ModeEntryParamsSet_routine.address;
             i++)
            step.push_back(all[i]);
        fentest::callLog.calls = step;
        ExpectCallList(want);
        fentest::callLog.calls = all;
    }
}

TEST_F(ModeLoopTest, SceneResultFiveRunsTheSmallModeFirst) {
    Put8(kEntry + 176 * 3 + 0xAC, 2);
    pick = 3;
    // The pending entry's level, shown byte and id, all with their sign bits set.
    Fake(ModeEntryParamsGet_routine.address, [this](u32* r) {
        Put16(r[0] + 0x02, 0x8123);
        Put8(r[0] + 0x0D, 0xF5);
        Put8(r[0] + 0x0E, 0xFA);
    });
    Scenes({5});
    gridResults = {3};
    {
        // The picked entry's count, a byte, is all it changes outside its frame.
        MemoryWatch watch = WatchMemory();
        Run(1);
        watch.ExpectChanges({At8(kEntry + 176 * 3 + 0xAC, 1)});
    }
    EXPECT_EQ(Modes(), "S1 M8 G");
    // The diagnostics: (format, signed level, signed id), (format, signed shown byte), (format, the grid's result).
    ExpectCallsTo(DebugFormat256_routine,
                  {{kFormats, 0xFFFFFFF5, 0xFFFF8123}, {kFormats + 1, 0xFFFFFFFA}, {kFormats + 2, 3}});
    ExpectCallsTo(ModeEntryParamsGet_routine, {{GameTest::kStackTop - 36 - 0x2A4}});
    // The pick read into the frame's pick byte, its entry asked for by index, and the small mode 8 run between
    // its group's load and unload.
    const u32 frame = GameTest::kStackTop - 36 - 0x2A4;
    ExpectSmallModeStep({{ModeEntryParamsApply_routine.address, {}},
                         {ModeEntryParamsGet_routine.address, {frame}},
                         {DebugFormat256_routine.address, {kFormats, 0xFFFFFFF5, 0xFFFF8123}},
                         {GameVarReadPair_routine.address, {frame + 0x29C}},
                         {StateTableEntryAt_routine.address, {3}},
                         {OverlayGroupLoad_routine.address, {15}},
                         {Ov34Head_routine.address, {8}},
                         {IdDispatch37B_routine.address, {15}},
                         {DebugFormat256_routine.address, {kFormats + 1, 0xFFFFFFFA}}});

    SetUp();
    Put8(kEntry + 0xAC, 0);
    pick = 0;
    Scenes({5});
    gridResults = {3};
    Run(1);
    EXPECT_EQ(Peek8(kEntry + 0xAC), 0);

    // The pick and the count are signed bytes: 0xF3 picks entry -13, and a
    // count of 0x80 (-128) is left at 0.
    SetUp();
    const u32 below = kEntry - 176 * 13;
    Put8(below + 0xAC, 0x80);
    pick = 0xF3;
    Scenes({5});
    gridResults = {3};
    {
        MemoryWatch watch = WatchMemory();
        Run(1);
        watch.ExpectChanges({At8(below + 0xAC, 0)});
    }
    ExpectCallsTo(StateTableEntryAt_routine, {{0xFFFFFFF3}});

    // No pick: the global byte's definition asked whether bit 7 is set; clear, the small mode 7 runs.
    SetUp();
    bit7 = 0;
    byte0B = 0x85;
    Scenes({5});
    gridResults = {3};
    Run(1);
    EXPECT_EQ(Modes(), "S1 M7 G");
    ExpectSmallModeStep({{ModeEntryParamsApply_routine.address, {}},
                         {ModeEntryParamsGet_routine.address, {frame}},
                         {DebugFormat256_routine.address, {kFormats, 0, 0}},
                         {GameVarReadPair_routine.address, {frame + 0x29C}},
                         {GlobalByte0GetB_routine.address, {}},
                         {Def12Bit7_routine.address, {0x85}},
                         {OverlayGroupLoad_routine.address, {15}},
                         {Ov34Head_routine.address, {7}},
                         {IdDispatch37B_routine.address, {15}},
                         {DebugFormat256_routine.address, {kFormats + 1, 0}}});

    SetUp();
    Scenes({5});
    gridResults = {3};
    Run(1);
    EXPECT_EQ(Modes(), "S1 G");
    ExpectSmallModeStep({{ModeEntryParamsApply_routine.address, {}},
                         {ModeEntryParamsGet_routine.address, {frame}},
                         {DebugFormat256_routine.address, {kFormats, 0, 0}},
                         {GameVarReadPair_routine.address, {frame + 0x29C}},
                         {GlobalByte0GetB_routine.address, {}},
                         {Def12Bit7_routine.address, {255}},
                         {DebugFormat256_routine.address, {kFormats + 1, 0}}});
}

TEST_F(ModeLoopTest, RunsInTheInterpreterWhileKeepItemsIsOn) {
    FEN_REQUIRE_INTERPRETER();
    static const u32 flags[6] = {0, 0, 0, 1, 0, 0};
    recomp.enhancements = flags;
    Scenes({});
    Plant32(GameModeLoop_routine.address, 0xE12FFF1E); // the patched code: bx lr
    Call(GameModeLoop_routine, {1});
    recomp.enhancements = nullptr;
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

} // namespace
} // namespace mode_loop_test
