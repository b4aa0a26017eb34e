// The reset, module-clear and set-selection sequences: call orders against the
// tables, with the identity words and the header template checked after each
// reset, and the set selection and window flag by mode byte.
#include "game/main/prompts/tests/save_fixture.h"

namespace resets_test {
namespace {

using namespace promptstest;

constexpr u32 kOptions = 0x02111000, kForward = 0x02180200;

#define ADDR(name) name##_routine.address

class ResetsTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        Plant32(0x0204AB74, kOptions);
        for (u32 a : {ADDR(SidePairCall3),
                      ADDR(ForwardLitCall4f9b8),
                      ADDR(GameVarsStartInit),
                      ADDR(RosterReset),
                      ADDR(GameStateResetAll),
                      ADDR(NameDefault50acc),
                      ADDR(BlockClear4d130),
                      ADDR(StateTableReset),
                      ADDR(Entry32BlockReset),
                      ADDR(RollListClear),
                      ADDR(StateWordsClear4fa70),
                      ADDR(GlobalRec36Forward),
                      ADDR(KindModuleForward),
                      ADDR(GameStateVeneerI),
                      ADDR(RosterTeam2CopyTeam0),
                      ADDR(RosterTeam2Reset),
                      ADDR(GameRecsSelect),
                      ADDR(GamePickSetSelect),
                      ADDR(RosterTeamSetup),
                      ADDR(ModeVarsApplyA),
                      ADDR(ModeVarsApplyB),
                      ADDR(WindowScreenFlagSetBoth),
                      kForward})
            Spy(a);
        Plant32(0x02048760, kForward);
    }
    // The calls of the sequences, without debug lines and the signature copy.
    std::vector<u32> Order() {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (a != ADDR(DebugFormat256) && a != kCopyRoutine) out.push_back(a);
        return out;
    }
    std::vector<u32> ClearOrder() {
        return {ADDR(GameVarsStartInit), ADDR(RosterReset),     ADDR(GameStateResetAll), ADDR(NameDefault50acc),
                ADDR(BlockClear4d130),   ADDR(StateTableReset), ADDR(Entry32BlockReset), ADDR(RollListClear)};
    }
};

TEST_F(ResetsTest, ResetsClearIdentityAndModulesInOrder) {
    struct Case {
        const fen::Routine& routine;
        bool progressFirst, headerReset;
    } cases[] = {
        {GameResetA_routine, false, false},
        {GameResetB_routine, true, true},
        {GameResetC_routine, false, true},
        {GameResetC_at_020485EC_routine, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine.address);
        callLog.calls.clear();
        Plant32(kIdent, 77), Plant32(kIdent + 4, 0x80010002); // every byte of the mode cleared
        Fill(kHeaderBlock, 48, 0x3C);
        Fill(kOptions, 12, 9);
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {});
        // No game id, save mode 0, the option defaults (ten bytes), and the header template reset.
        std::vector<ChangedBytes> rows = {
            At32(kIdent, 0xFFFFFFFF), ZerosAt(kIdent + 4, 4), {kOptions, {2, 1, 0, 1, 0, 1, 1, 0, 0, 0}}};
        if (c.headerReset) {
            const std::string text = kSignatureText;
            rows = rows + std::vector<ChangedBytes>{ZerosAt(kHeaderBlock, 48),
                                                    {kHeaderBlock + 4, std::vector<u8>(text.begin(), text.end())},
                                                    At32(kHeaderBlock + 36, kVersion),
                                                    At32(kHeaderBlock + 40, kDefaultCode),
                                                    At8(kHeaderBlock + 44, 0xFF)};
        }
        watch.ExpectChanges(rows);
        std::vector<u32> want;
        if (c.progressFirst) want.push_back(ADDR(StateWordsClear4fa70));
        want.push_back(ADDR(SidePairCall3));
        want.push_back(ADDR(ForwardLitCall4f9b8));
        for (u32 a : ClearOrder()) want.push_back(a);
        EXPECT_EQ(Order(), want);
        EXPECT_EQ(CallChanging(GameIdIsSet_routine, {}, {}), 0u);
    }
}

TEST_F(ResetsTest, BootEntriesAndForwarder) {
    Plant32(kIdent, 5), Plant32(kIdent + 4, 0x80010002);
    CallChanging(SaveIdentBoot_routine, {}, {At32(kIdent, 0xFFFFFFFF), ZerosAt(kIdent + 4, 4)});
    EXPECT_EQ(Order(), std::vector<u32>{ADDR(GlobalRec36Forward)});
    for (const auto& [routine, last] : {std::pair{&ModeEnterA_routine, ADDR(RosterTeam2CopyTeam0)},
                                        std::pair{&ModeEnterB_routine, ADDR(RosterTeam2Reset)}}) {
        callLog.calls.clear();
        CallChanging(*routine, {}, {});
        EXPECT_EQ(CallOrder(), (std::vector<u32>{ADDR(KindModuleForward), ADDR(GameStateVeneerI), last}));
    }
    callLog.calls.clear();
    Returns(kForward, 0x55);
    EXPECT_EQ(CallChanging(ForwardLit48760_routine, {1, 2, 3, 4}, {}), 0x55u) << "the target's result";
    ExpectCallList({{kForward, {1, 2, 3, 4}}});
}

TEST_F(ResetsTest, SetSelectionByModeByte) {
    struct Case {
        u32 mode, leadRow, var42;
        u32 records, picks, roster, flag;
    } cases[] = {
        {4, 0, 5, 2, 0, 2, 1},          {5, 0, 0, 2, 0, 2, 0},
        {3, 0xFFFFFFFF, 5, 1, 1, 1, 2},                                 // mode 3: 2 whatever the lead rows hold
        {3, 0, 5, 1, 1, 1, 2},          {2, 0xFFFFFFFF, 5, 0, 0, 0, 2}, // first lead row not in use
        {0, 0, 5, 0, 0, 0, 1},          {6, 1, 4, 0, 0, 0, 0},
        {6, 0, 6, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        callLog.calls.clear();
        Returns<GlobalByte0Get_routine.address>(c.mode);
        Returns<RosterMember0Index_routine.address>(c.leadRow);
        Returns<GameVarGet_routine.address>(c.var42);
        CallChanging(SetSelectByMode_routine, {}, {});
        std::vector<CallRow> want = {{ADDR(GlobalByte0Get), {}},
                                     {ADDR(ModeVarsApplyA), {}},
                                     {ADDR(GameRecsSelect), {c.records}},
                                     {ADDR(GamePickSetSelect), {c.picks}},
                                     {ADDR(RosterTeamSetup), {c.roster}}};
        if (c.mode != 3) want.push_back({ADDR(RosterMember0Index), {}});
        if (c.mode != 3 && c.leadRow != 0xFFFFFFFF) want.push_back({ADDR(GameVarGet), {0, 0x42}});
        want.push_back({ADDR(WindowScreenFlagSetBoth), {c.flag}});
        ExpectCallList(want);
    }
    for (const fen::Routine* routine : {&SetSelectZero_routine, &SetSelectAfterMode_routine}) {
        callLog.calls.clear();
        CallChanging(*routine, {}, {});
        std::vector<CallRow> want = {
            {ADDR(GameRecsSelect), {0}}, {ADDR(GamePickSetSelect), {0}}, {ADDR(RosterTeamSetup), {0}}};
        if (routine == &SetSelectAfterMode_routine)
            want.insert(want.begin(), {{ADDR(ModeVarsApplyB), {}}, {ADDR(WindowScreenFlagSetBoth), {2}}});
        ExpectCallList(want);
    }
}

#undef ADDR

} // namespace
} // namespace resets_test
