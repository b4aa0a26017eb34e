// Overlay 26's four short processes, each with an 8-byte block: the member
// set-up for the current place, overlay 10's operation after the roster's
// views are reset, the roster reset, and the information panel. Their start
// and exit routines share one shape and differ only in their pool words.
#include "game/overlays/ov26/layout.h"

using namespace ov26;

namespace {
constexpr u32 kSetupStartPool = 0x0238A998, kSetupExitPool = 0x0238A9C4, kSetupUpdatePool = 0x0238AA64;
constexpr u32 kOpStartPool = 0x0238AA90, kOpExitPool = 0x0238AABC, kOpUpdatePool = 0x0238AC04;
constexpr u32 kResetStartPool = 0x0238AC3C, kResetExitPool = 0x0238AC68, kResetUpdatePool = 0x0238ACD4;
constexpr u32 kPanelStartPool = 0x0238AD0C, kPanelExitPool = 0x0238AD38, kPanelUpdatePool = 0x0238AE1C;
constexpr u32 kOpLineStatsA = 0x0238AC08, kOpLineStatsB = 0x0238AC0C, kOpLineOther = 0x0238AC10;

constexpr u32 kModeByPlaceRecord = 4; // GlobalByte0Get's mode whose place is the record's byte +20
constexpr u32 kModeVariable = 0x2B;
constexpr u32 kTeamSetUp = 1;
constexpr u32 kStatePlace = 4; // byte of a StateTableEntryAt entry
constexpr u32 kPollRunning = 1;
constexpr u32 kPanelWait = 5;
constexpr u32 kPanelRecord = 0, kPanelFrame = 232; // the 232-byte information record

// A block of 8 bytes for the process whose pointer word `pool` names;
// `panel`: its state 0 at +0 and its countdown at +4, else 0 at +4.
fen::Flow StartShort(fen::Frame& f, u32* r, u32 pool, bool panel) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = kShortBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, pool), r[0]);
    if (panel) {
        fen::St32(r, r[0] + kSWord0, 0);
        fen::St16(r, r[0] + kSWord4, kPanelWait);
    } else {
        fen::St32(r, r[0] + kSWord4, 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Frees the block when there is one.
fen::Flow ExitShort(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = Work(r, pool);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, pool), 0);
    FEN_POP_RETURN(kR3);
}
} // namespace

FEN_FUNC(Ov26SetupStart) { return StartShort(f, r, kSetupStartPool, false); }
FEN_FUNC(Ov26SetupExit) { return ExitShort(f, r, kSetupExitPool); }
FEN_FUNC(Ov26Ov10OpStart) { return StartShort(f, r, kOpStartPool, false); }
FEN_FUNC(Ov26Ov10OpExit) { return ExitShort(f, r, kOpExitPool); }
FEN_FUNC(Ov26ResetStart) { return StartShort(f, r, kResetStartPool, false); }
FEN_FUNC(Ov26ResetExit) { return ExitShort(f, r, kResetExitPool); }
FEN_FUNC(Ov26PanelStart) { return StartShort(f, r, kPanelStartPool, true); }
FEN_FUNC(Ov26PanelExit) { return ExitShort(f, r, kPanelExitPool); }

// The member set-up, in one step while the block's word +4 is 0: the held
// records from the place's index cleared, the slot word cleared unless the
// place keeps it, a member set up for the place and the active team marked;
// the script gets 1.
FEN_FUNC(Ov26SetupUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld32(r, Work(r, kSetupUpdatePool) + kSWord4) != 0) {
        r[0] = kGoOn;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(RosterActiveTeamByte);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(GlobalByte0Get);
        FEN_CYCLES(2);
        if (r[0] == kModeByPlaceRecord) {
            FEN_CALL(GlobalByte20GetB);
        } else {
            FEN_CALL(GlobalByte0GetB);
        }
        r[4] = r[0];
        FEN_CALL(Def12ByteA);
        FEN_CALL(GameRecsRemoveFrom);
        r[0] = r[4];
        FEN_CALL(Def12Bit5);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_CALL(GameSlotWordSet); // r0 = 0: the slot word cleared
        r[0] = r[4];
        FEN_CALL(RosterTeamRefreshForId);
        r[0] = kTeamSetUp;
        FEN_CALL(RosterTeamFlagSet);
    }
    r[0] = 1;
    FEN_CALL_OVERLAY(ScriptObjHelperA);
    r[0] = kEnd;
    FEN_POP_RETURN(kR4);
}

// Overlay 10's operation: the statistics of the mode counted, the roster's
// views reset for the place, then the operation begun and polled until it
// stops; the script gets 0.
FEN_FUNC(Ov26Ov10OpUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kLr);
    const u32 state = fen::Ld32(r, Work(r, kOpUpdatePool) + kSWord4);
    switch (state) {
    case 0:
        FEN_CALL(RosterActiveTeamByte);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL_OVERLAY_NTH(ScriptObjDeliverZero, 1);
            r[0] = kEnd;
            FEN_POP_RETURN(kR3 | kR4);
        }
        r[0] = r[fen::SP]; // the place byte, in the slot of the pushed r3
        FEN_CALL(GameVarReadPair);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::LdS8(r, r[fen::SP]);
            FEN_CALL(StateTableEntryAt);
            r[4] = fen::Ld8(r, r[0] + kStatePlace);
        } else {
            FEN_CALL(GameVar27ByteId);
            r[4] = r[0];
        }
        FEN_CALL(GlobalByte0InRange2To3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            r[1] = kModeVariable;
            FEN_CALL(GameVarGet);
            FEN_CYCLES(3);
            if (r[0] == 8 || r[0] == 9) {
                r[0] = fen::Ld32(r, kOpLineStatsA);
                FEN_CALL_NTH(DebugFormat256, 1);
                FEN_CALL_NTH(KindFlagCounterInc, 1);
                FEN_CALL(TallyInc16);
            } else if (r[0] == 10 || r[0] == 11) {
                r[0] = fen::Ld32(r, kOpLineStatsB);
                FEN_CALL_NTH(DebugFormat256, 2);
                FEN_CALL_NTH(KindFlagCounterInc, 2);
                FEN_CALL(TallyInc36);
            } else {
                r[0] = fen::Ld32(r, kOpLineOther);
                FEN_CALL_NTH(DebugFormat256, 3);
            }
        }
        r[0] = r[4];
        FEN_CALL(RosterTeamPrepareForId);
        fen::St32(r, Work(r, kOpUpdatePool) + kSWord4, 1);
        break;
    case 1:
    case 2:
        if (state == 1) {
            FEN_CALL_OVERLAY(Ov10SubBegin);
            fen::St32(r, Work(r, kOpUpdatePool) + kSWord4, 2);
        }
        FEN_CALL_OVERLAY(Ov10SubPoll);
        FEN_CYCLES(2);
        if (r[0] == kPollRunning) break;
        FEN_CALL_OVERLAY(Ov10SubFinish);
        fen::St32(r, Work(r, kOpUpdatePool) + kSWord4, 3);
        break;
    case 3:
        FEN_CALL_OVERLAY_NTH(ScriptObjDeliverZero, 2);
        r[0] = kEnd;
        FEN_POP_RETURN(kR3 | kR4);
    default: break;
    }
    r[0] = kGoOn;
    FEN_POP_RETURN(kR3 | kR4);
}

// The roster reset: the views reset and 0 to the script, or, with the active
// team's byte 0, overlay 11's fixed request instead.
FEN_FUNC(Ov26ResetUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    switch (fen::Ld32(r, Work(r, kResetUpdatePool) + kSWord4)) {
    case 0:
        FEN_CALL(RosterActiveTeamByte);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL_OVERLAY(TaskReqVeneerI);
            r[0] = kEnd;
            FEN_POP_RETURN(kR3);
        }
        FEN_CALL(RosterTeamPrepare);
        fen::St32(r, Work(r, kResetUpdatePool) + kSWord4, 1);
        break;
    case 1:
        FEN_CALL_OVERLAY(ScriptObjDeliverZero);
        r[0] = kEnd;
        FEN_POP_RETURN(kR3);
    default: break;
    }
    r[0] = kGoOn;
    FEN_POP_RETURN(kR3);
}

// The information panel: the record copied into a kind-I panel, a sound
// five frames later, the panel's end awaited, then closed; 0 to the script.
FEN_FUNC(Ov26PanelUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= kPanelFrame;
    switch (fen::Ld32(r, Work(r, kPanelUpdatePool) + kSWord0)) {
    case 0:
        r[0] = r[fen::SP] + kPanelRecord;
        FEN_CALL(ModeEntryAuxGet);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            fen::St32(r, Work(r, kPanelUpdatePool) + kSWord0, 3);
            break;
        }
        r[0] = r[fen::SP] + kPanelRecord;
        FEN_CALL(WinIPanelOpen);
        fen::St32(r, Work(r, kPanelUpdatePool) + kSWord0, 1);
        break;
    case 1:
        FEN_CYCLES(5);
        r[1] = Work(r, kPanelUpdatePool);
        r[0] = fen::Ld16(r, r[1] + kSWord4) - 1;
        fen::St16(r, r[1] + kSWord4, r[0]);
        if (static_cast<s32>(fen::Sext16(r[0])) > 0) break;
        fen::St16(r, r[1] + kSWord4, 0);
        FEN_CALL(WinIPanelSound);
        fen::St32(r, Work(r, kPanelUpdatePool) + kSWord0, 2);
        break;
    case 2:
        FEN_CALL(WinIPanelForwardId);
        FEN_CYCLES(2);
        if (r[0] == 0) fen::St32(r, Work(r, kPanelUpdatePool) + kSWord0, 3);
        break;
    default:
        FEN_CALL(WinIPanelClose);
        FEN_CALL_OVERLAY(ScriptObjDeliverZero);
        r[0] = kEnd;
        r[fen::SP] += kPanelFrame;
        FEN_POP_RETURN(kR3);
    }
    r[0] = kGoOn;
    r[fen::SP] += kPanelFrame;
    FEN_POP_RETURN(kR3);
}
