// The game's resets and the selection of record sets around each mode: ordered
// calls into the modules that hold the game's state.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kForwardPool = 0x02048760;
constexpr u32 kVarWindowRule = 0x42, kWindowRuleValue = 5;
constexpr u32 kModeSecond = 3, kModeThird = 4, kModeFourth = 5;
constexpr u32 kRowNotInUse = 0xFFFFFFFF;
} // namespace

// The first five steps of a game reset: no mode, no game id, modules cleared.
#define RESET_STEPS()                  \
    do {                               \
        FEN_CYCLES(2);                 \
        FEN_CALL(SidePairCall3);       \
        FEN_CYCLES(1);                 \
        r[0] = 0;                      \
        FEN_CALL(SaveModeSet);         \
        FEN_CYCLES(1);                 \
        r[0] = kNoGameId;              \
        FEN_CALL(GameIdSet);           \
        FEN_CYCLES(1);                 \
        FEN_CALL(ForwardLitCall4f9b8); \
        FEN_CYCLES(1);                 \
        FEN_CALL(GameModulesClear);    \
    } while (0)

// Start-up: the global record's forwarder, then no mode and no game id.
FEN_FUNC(SaveIdentBoot) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GlobalRec36Forward);
    FEN_CYCLES(1);
    FEN_CALL(SaveIdentClear);
    FEN_POP_RETURN(kR3);
}

// Game reset that keeps the save header template.
FEN_FUNC(GameResetA) {
    fen::Push(r, kR3 | kLr);
    RESET_STEPS();
    FEN_POP_RETURN(kR3);
}

// Game reset that also clears the progress block.
FEN_FUNC(GameResetB) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(StateWordsClear4fa70);
    RESET_STEPS();
    FEN_CALL(SaveHeaderReset);
    FEN_POP_RETURN(kR3);
}

// Game reset with the save header template rebuilt.
FEN_FUNC(GameResetC) {
    fen::Push(r, kR3 | kLr);
    RESET_STEPS();
    FEN_CALL(SaveHeaderReset);
    FEN_POP_RETURN(kR3);
}
FEN_ALSO_AT(GameResetC, 0x020485EC, kMainProgram, 0);

// Mode 11 entry: the roster and game-state veneers, then the roster's step.
FEN_FUNC(ModeEnterA) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(KindModuleForward);
    FEN_CYCLES(1);
    FEN_CALL(GameStateVeneerI);
    FEN_CYCLES(1);
    FEN_CALL(RosterTeam2CopyTeam0);
    FEN_POP_RETURN(kR3);
}

// Mode 13 entry: the same with the roster's other step.
FEN_FUNC(ModeEnterB) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(KindModuleForward);
    FEN_CYCLES(1);
    FEN_CALL(GameStateVeneerI);
    FEN_CYCLES(1);
    FEN_CALL(RosterTeam2Reset);
    FEN_POP_RETURN(kR3);
}

#undef RESET_STEPS

// Record sets 0 everywhere.
FEN_FUNC(SetSelectZero) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    FEN_CALL(GameRecsSelect);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(GamePickSetSelect);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(RosterTeamSetup);
    FEN_POP_RETURN(kR3);
}

// After the mode byte is set: the mode's game variables, its record sets and
// the window flag of both screens.
FEN_FUNC(SetSelectByMode) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(1);
    r[4] = r[0];
    FEN_CALL(ModeVarsApplyA);
    // Modes 4 and 5 take set 2 of the records and the roster but pick set 0;
    // mode 3 takes set 1 of all three.
    FEN_CYCLES(3);
    r[0] = (r[4] == kModeThird || r[4] == kModeFourth) ? 2 : (r[4] == kModeSecond ? 1 : 0);
    FEN_CALL(GameRecsSelect);
    FEN_CYCLES(3);
    r[0] = r[4] == kModeSecond ? 1 : 0;
    FEN_CALL(GamePickSetSelect);
    FEN_CYCLES(3);
    r[0] = (r[4] == kModeThird || r[4] == kModeFourth) ? 2 : (r[4] == kModeSecond ? 1 : 0);
    FEN_CALL(RosterTeamSetup);
    FEN_CYCLES(2);
    if (r[4] == kModeSecond) {
        r[0] = 2;
    } else {
        FEN_CALL(RosterMember0Index);
        FEN_CYCLES(2);
        if (r[0] == kRowNotInUse) {
            r[0] = 2;
        } else {
            r[0] = 0, r[1] = kVarWindowRule;
            FEN_CALL(GameVarGet);
            FEN_CYCLES(3);
            r[0] = r[0] == kWindowRuleValue ? 1 : 0;
        }
    }
    FEN_CALL(WindowScreenFlagSetBoth);
    FEN_POP_RETURN(kR4);
}

// After the mode loop returns: the mode's game variables kept, sets 0.
FEN_FUNC(SetSelectAfterMode) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ModeVarsApplyB);
    FEN_CYCLES(1);
    r[0] = 2;
    FEN_CALL(WindowScreenFlagSetBoth);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(GameRecsSelect);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(GamePickSetSelect);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(RosterTeamSetup);
    FEN_POP_RETURN(kR3);
}

// The save writer's forwarder to a routine named by game data.
FEN_FUNC(ForwardLit48760) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForwardPool));
}

// Clears every module of the game's state, in a fixed order.
FEN_FUNC(GameModulesClear) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ModuleDefaults4ab24);
    FEN_CYCLES(1);
    FEN_CALL(GameVarsStartInit);
    FEN_CYCLES(1);
    FEN_CALL(RosterReset);
    FEN_CYCLES(1);
    FEN_CALL(GameStateResetAll);
    FEN_CYCLES(1);
    FEN_CALL(NameDefault50acc);
    FEN_CYCLES(1);
    FEN_CALL(BlockClear4d130);
    FEN_CYCLES(1);
    FEN_CALL(StateTableReset);
    FEN_CYCLES(1);
    FEN_CALL(Entry32BlockReset);
    FEN_CYCLES(1);
    FEN_CALL(RollListClear);
    FEN_POP_RETURN(kR3);
}
