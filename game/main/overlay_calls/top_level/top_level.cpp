// The game's outermost routine: the start-up calls, the first scenes, and the
// endless loop that reloads the save data when asked, picks the next mode and
// runs overlay 10's mode sequence with the overlays each step needs.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kScenePairFirst = 2, kScenePairSecond = 15;
constexpr u32 kSidePairFirst = 1, kSidePairSecond = 4;
constexpr u32 kSmallPairFirst = 2, kSmallPairSecond = 13;
constexpr u32 kModeGroup = 2;
constexpr u32 kFrame = kR4 | kR5 | kR6 | kR7 | kR8 | kLr;
constexpr u32 kLocals = 8; // +0 the copied byte 9, +4 the save header word

// clang-format off
// Mode codes of the start kinds 6 to 21.
constexpr u8 kModeOfStartKind[16] = {4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 16, 18, 19, 20};
// clang-format on
} // namespace

// Runs `target` with r0 = `arg` between the loads of groups `first` and
// `second` and their release in the opposite order. `site` numbers the
// group calls of this pair among the routine's (the loads and releases of
// pair k are the calls 2k-1 and 2k), `nth` the call to `target`.
#define IN_PAIR(first, second, target, arg, site, nth) \
    do {                                               \
        r[0] = (first);                                \
        FEN_CALL_NTH(OverlayGroupLoad, 2 * (site)-1);  \
        r[0] = (second);                               \
        FEN_CALL_NTH(OverlayGroupLoad, 2 * (site));    \
        r[0] = (arg);                                  \
        OVCALLS_CALL_AT(target, nth);                  \
        r[8] = r[0];                                   \
        r[0] = (second);                               \
        FEN_CALL_NTH(IdDispatch37B, 2 * (site)-1);     \
        r[0] = (first);                                \
        FEN_CALL_NTH(IdDispatch37B, 2 * (site));       \
    } while (0)
#define SCENE(arg, site, nth) IN_PAIR(kScenePairFirst, kScenePairSecond, kSceneHead, arg, site, nth)
#define SIDE(arg, site, nth) IN_PAIR(kSidePairFirst, kSidePairSecond, kSideRoutine, arg, site, nth)

// Clears the four halfword pairs of the point-pair table.
FEN_FUNC(HalfPairTableClear) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x02065CAC);
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(4);
        fen::St16(r, r[1] + 4 * r[2], 0);
        fen::St16(r, r[1] + 4 * r[2] + 2, 0);
    }
    FEN_RETURN_LR();
}

// The game-main thread's whole life: never returns.
FEN_FUNC(GameTopLevel) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame);
    r[fen::SP] -= kLocals;
    // r4 = start kind K, r5 = reload flag L, r6 = extra-scene flag E, r7 = S, then mode code M
    FEN_CALL(GlobalWordGet);
    r[4] = r[0];
    r[5] = 1;
    FEN_CALL(HalfPairTableClear);
    FEN_CALL(TextModuleStart);
    FEN_CALL(TextVariantFileOpen);
    FEN_CALL(RenderBlockCreate);
    FEN_CALL(GfxPanelsCreate);
    FEN_CALL(Res56TableCreate);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02066374));
    r[1] = 128;
    FEN_CALL(Res56TableClear);
    FEN_CALL(Pool68Create);
    FEN_CALL(PackOpen);
    FEN_CALL(ForwardLit4ab20);
    FEN_CALL(StartupLockedCall);
    FEN_CALL(TextFontFilesLoad);
    FEN_CALL(TextWindowSystemInit);
    FEN_CALL(ProcMgrCreate);
    r[0] = 0;
    FEN_CALL_NTH(GlobalByte0Set, 1);
    r[0] = 2;
    FEN_CALL(WindowScreenFlagSetBoth);
    FEN_CALL(LinkRecordInit);
    FEN_CALL(SaveIdentBoot);
    FEN_CALL_NTH(InputResetAll, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + 4;
    FEN_CALL(SaveProbe);
    r[7] = r[0];
    if (r[7] == 1) {
        FEN_CYCLES(2);
        SCENE(1, 1, 1);
        SCENE(4, 2, 2);
    }
    FEN_CYCLES(4);
    r[6] = r[4] == 0 || r[4] == 5;
    SCENE(r[6] ? 2 : 1, 3, 3);
    FEN_CALL(GlobalWordSetConst);
    FEN_CALL(ForwardLitCall4f9b8);
    FEN_CALL(KindFlagBlockCreate);
    FEN_CALL(KindModuleInit);
    FEN_CALL(DefTablesLoadMain);
    FEN_CALL(GameDataLoadInit);
    FEN_CALL(StatePoolStoreJump);
    FEN_CALL(RosterTripleInit);
    FEN_CALL_NTH(InputResetAll, 2);
    FEN_CALL(GameVarsStartInit);
    if (r[6] != 0) {
        FEN_CYCLES(2);
        SCENE(3, 4, 4);
        r[0] = 0;
        r[1] = 0x5C;
        FEN_CALL(GameVarClear);
        IN_PAIR(kSmallPairFirst, kSmallPairSecond, kSmallRoutine, 0, 5, 1);
    }
    SIDE(4, 6, 1);
    FEN_CALL(GameResetA);

    for (;;) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_CALL_NTH(GlobalByte0Set, 2);
        FEN_CALL(SetSelectZero);
        if (r[5] != 0) {
            FEN_CALL(SaveDataRead);
            r[7] = r[0];
            if (r[7] != 0) {
                FEN_CYCLES(2);
                if (r[7] == 1) SCENE(4, 7, 5);
                SIDE(3, 8, 2);
                FEN_CALL(GameResetB);
                if (r[7] != 5) SCENE(6, 9, 6);
            }
            FEN_CYCLES(3);
            r[0] = r[fen::SP];
            FEN_CALL(GlobalByte9Copy);
            r[0] = fen::Ld8(r, r[fen::SP]);
            FEN_CALL(TextFrameStyleSet);
            FEN_CALL(TextModuleRestart);
        }
        FEN_CYCLES(4);
        if (r[4] - 6 <= 15) {
            r[7] = kModeOfStartKind[r[4] - 6];
        } else {
            r[4] = r[4] == 2 ? 1 : r[4] == 3 ? 2 : 0;
            r[0] = 0;
            FEN_CALL_NTH(GlobalByte0Set, 3);
            SIDE(r[4], 10, 3);
            r[7] = r[8];
        }
        FEN_CYCLES(3);
        r[4] = 1;
        if (r[7] == 6) {
            r[0] = 1;
            r[1] = 0;
            FEN_CALL_NTH(StateTableCountKind, 1);
            if (r[0] != 0) {
                r[7] = 10;
            } else {
                r[0] = 7;
                r[1] = 0;
                FEN_CALL_NTH(StateTableCountKind, 2);
                if (r[0] != 0) r[7] = 9;
            }
        }
        FEN_CALL(GameVar4AGet);
        r[1] = r[0];
        r[0] = fen::Ld32(r, 0x02066378);
        FEN_CALL(DebugFormat256);
        FEN_CYCLES(3);
        if (r[7] - 4 > 9) continue;
        switch (r[7]) {
        case 4:
            r[0] = 2;
            FEN_CALL_NTH(GlobalByte0Set, 4);
            FEN_CALL(GameResetC);
            FEN_CALL_NTH(SetSelectByMode, 1);
            r[6] = 0;
            break;
        case 5:
            FEN_CALL(GameVar49WordGet);
            FEN_CALL(GameVar4ASet);
            r[0] = 3;
            FEN_CALL_NTH(GlobalByte0Set, 5);
            FEN_CALL_NTH(SetSelectByMode, 2);
            FEN_CALL(ModeMembersPlace);
            r[0] = 2;
            r[1] = 0x36;
            r[2] = 0;
            FEN_CALL_NTH(GameVarUpdatePair, 1);
            r[6] = 0;
            break;
        case 6:
            r[0] = 2;
            FEN_CALL_NTH(GlobalByte0Set, 6);
            FEN_CALL_NTH(SetSelectByMode, 3);
            r[6] = 1;
            break;
        case 7:
            r[0] = 3;
            FEN_CALL_NTH(GlobalByte0Set, 7);
            FEN_CALL_NTH(SetSelectByMode, 4);
            r[6] = 1;
            break;
        case 8: continue;
        case 9:
            r[0] = 2;
            FEN_CALL_NTH(GlobalByte0Set, 8);
            FEN_CALL_NTH(SetSelectByMode, 5);
            r[6] = 2;
            break;
        case 10:
            r[0] = 2;
            FEN_CALL_NTH(GlobalByte0Set, 9);
            FEN_CALL_NTH(SetSelectByMode, 6);
            r[6] = 3;
            break;
        case 11:
            r[0] = 4;
            FEN_CALL_NTH(GlobalByte0Set, 10);
            FEN_CALL_NTH(SetSelectByMode, 7);
            FEN_CALL(ModeEnterA);
            r[0] = 2;
            r[1] = 0x33;
            r[2] = 0;
            FEN_CALL_NTH(GameVarUpdatePair, 2);
            r[6] = 1;
            break;
        case 12:
            r[0] = 4;
            FEN_CALL_NTH(GlobalByte0Set, 11);
            FEN_CALL_NTH(SetSelectByMode, 8);
            r[6] = 1;
            break;
        case 13:
            r[0] = 5;
            FEN_CALL_NTH(GlobalByte0Set, 12);
            FEN_CALL_NTH(SetSelectByMode, 9);
            FEN_CALL(ModeEnterB);
            r[0] = 2;
            r[1] = 0x34;
            r[2] = 0;
            FEN_CALL_NTH(GameVarUpdatePair, 3);
            r[6] = 1;
            break;
        default: FEN_BAD_JUMP(r[7]);
        }
        FEN_CYCLES(3);
        r[0] = kModeGroup;
        FEN_CALL_NTH(OverlayGroupLoad, 21);
        r[0] = r[6];
        FEN_CALL_OVERLAY(GameModeLoop);
        r[5] = r[0];
        r[0] = kModeGroup;
        FEN_CALL_NTH(IdDispatch37B, 21);
        FEN_CALL(SetSelectAfterMode);
    }
}

// Runs the side routine with 3, loading its overlay groups around it unless
// group 1 is loaded already.
FEN_FUNC(SidePairCall3) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR8 | kLr);
    r[0] = kSidePairFirst;
    FEN_CALL(IdDispatch37A);
    if (r[0] != 0) {
        r[0] = 3;
        OVCALLS_CALL_AT(kSideRoutine, 1);
        FEN_POP_RETURN(kR4 | kR8);
    }
    SIDE(3, 1, 2);
    FEN_POP_RETURN(kR4 | kR8);
}

#undef SCENE
#undef SIDE
#undef IN_PAIR
