// The moves sub-screen's loop over the member moves screen and the actions
// on a member's move slots it carries out: show a move in the move list
// dialog, the exclusive mark, the switch, joining the next chain and
// splitting a chain. A chain is a present slot without bit 1 followed by
// present slots with bit 1.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kMarkedTextPool = 0x02386194, kUnmarkedTextPool = 0x02386198;
constexpr u32 kSplitTextPool = 0x023863F0, kNotSplitTextPool = 0x023863F4;
constexpr u32 kActShow = 0x1D, kActMark = 0x1E, kActSwitch = 0x1F, kActJoin = 0x20, kActSplit = 0x21,
              kActUnmark = 0x33;
constexpr u32 kModeMenus = 11;
constexpr u32 kWaitDialog = 98, kMessageFrames = 120, kMessageTag = 31;
constexpr u32 kMessageArg0 = 0x10;
constexpr u32 kWorkBytes = 80;
// RunMemberMovesLoop's frame: the stack words of the screen and the entity word.
constexpr u32 kEntityWord = 0x08, kLoopFrame = 0x10;

inline u32 Slot(u32 data, u32 i) { return data + kDataObjects + i * kObjectEntryBytes; }
inline s32 S(u32 v) { return static_cast<s32>(v); }
// A message's text id the pool word names: the halfword at the word's address.
inline u32 NamedId(u32* r, u32 pool) { return fen::Ld16(r, fen::Ld32(r, pool)); }

// The record r0's member into r4 and its data block into r5, the slot
// index into r6.
inline void Member(u32* r) {
    r[6] = fen::Ld8(r, r[0] + kAcrRef1);
    r[4] = PartyEntity(r, fen::Ld8(r, r[0] + kAcrRef0));
    r[5] = fen::Ld32(r, r[4] + kEntData);
}
// Bit 1 of the slot's u16 +2: the slot was acted on.
inline void Touch(u32* r, u32 slot) { fen::St16(r, slot + kEeState, fen::Ld16(r, slot + kEeState) | kSlotTouched); }

// The member r4's place among the party members who can act, and their count.
fen::Flow CanActPlace(fen::Frame& f, u32* r, u32 slot) {
    r[8] = 0; // count
    r[9] = 0; // place
    for (r[7] = 0; r[7] < kPartySlots; r[7]++) {
        FEN_CYCLES(4);
        r[0] = PartyEntity(r, r[7]);
        FEN_CALL_OVERLAY(EntityCheckBC7);
        if (r[0] == 0) continue;
        if (r[7] == slot) r[9] = r[8];
        r[8]++;
    }
    return fen::Flow::Next;
}
} // namespace

// The moves sub-screen for the leader's action record r0: the screen again
// and again while the player picks move-slot actions, each carried out and
// cleared; any other action stays in the record and ends the loop.
FEN_FUNC(RunMemberMovesLoop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kLoopFrame;
    r[5] = fen::Ld8(r, r[0] + kAcrRef0);
    r[4] = PartyEntity(r, r[5]);
    fen::St32(r, r[fen::SP] + kEntityWord, r[4]);
    for (;;) {
        FEN_DO(CanActPlace(f, r, r[5]));
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[fen::SP] + kEntityWord);
        r[1] = 0;
        r[2] = 1;
        FEN_CALL_OVERLAY_NTH(FocusViewOnEntity, 1);
        r[0] = fen::Ld32(r, r[fen::SP] + kEntityWord) + kEntTileX;
        r[1] = 0;
        r[2] = 1;
        r[3] = 1;
        FEN_CALL_OVERLAY_NTH(DrawLineHighlight, 1);
        r[0] = 1;
        FEN_CALL_OVERLAY_NTH(ClearEntityActionRecord, 1);
        FEN_CYCLES(5);
        fen::OutArg(r, 0, r[8]);
        fen::OutArg(r, 1, 0);
        r[0] = r[fen::SP] + kEntityWord;
        r[1] = 0;
        r[2] = 1;
        r[3] = r[9];
        FEN_CALL(RunMemberMovesScreen);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[fen::SP] += kLoopFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        FEN_CALL_OVERLAY_NTH(LeaderDataField4A, 1);
        r[6] = r[0];
        FEN_CALL_OVERLAY(LeaderDataField4AAddr);
        FEN_CYCLES(3);
        r[7] = r[0];
        if (r[6] == kActShow) {
            FEN_CALL(ShowMoveInList);
            r[0] = 1;
            FEN_CALL_OVERLAY_NTH(ClearEntityActionRecord, 2);
        } else if (r[6] == kActMark || r[6] == kActUnmark || r[6] == kActSwitch || r[6] == kActJoin ||
                   r[6] == kActSplit) {
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY(SetScreenMode);
            r[0] = r[7];
            if (r[6] == kActMark || r[6] == kActUnmark) {
                r[1] = 0;
                FEN_CALL(ToggleMoveMark);
            } else if (r[6] == kActSwitch) {
                FEN_CALL(ToggleMoveSwitch);
            } else if (r[6] == kActJoin) {
                FEN_CALL(JoinNextMoveSlot);
            } else {
                r[1] = 1;
                FEN_CALL(SplitMoveChain);
            }
            r[0] = 1;
            FEN_CALL_OVERLAY_NTH(ClearEntityActionRecord, 3);
        }
        FEN_CALL_OVERLAY_NTH(LeaderDataField4A, 2);
        if (r[0] != 0) break;
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 1;
    FEN_CALL_OVERLAY_NTH(FocusViewOnEntity, 2);
    r[0] = r[4] + kEntTileX;
    r[1] = 0;
    r[2] = 1;
    r[3] = 1;
    FEN_CALL_OVERLAY_NTH(DrawLineHighlight, 2);
    r[fen::SP] += kLoopFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Action 0x1D: the move list dialog at slot i, the fifth slot as a list of one.
FEN_FUNC(ShowMoveInList) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    Member(r);
    Touch(r, Slot(r[5], r[6]));
    if (r[6] <= kObjectEntries - 1) {
        r[0] = r[5] + kDataObjects;
        r[1] = r[6];
        r[2] = kObjectEntries;
    } else {
        r[0] = r[5] + kDataFifthAction;
        r[1] = 0;
        r[2] = 1;
    }
    FEN_CALL(RunMoveListDialog);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Opens the move list dialog over the slot table r0 (r2 entries, at r1) and
// waits until its window has closed.
FEN_FUNC(RunMoveListDialog) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[3] = r[1];
    r[1] = r[2];
    r[2] = r[3];
    r[3] = 0;
    FEN_CALL(Rec68ListBuild);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(2);
        FEN_CALL(Rec68ListDone);
        if (r[0] != 0) break;
        r[0] = kWaitDialog;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 1);
    }
    FEN_CALL(ForwardWorkPtr);
    r[0] = r[4];
    FEN_CALL(WinKindEClose);
    r[0] = kWaitDialog;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 2);
    FEN_POP_RETURN(kR4);
}

// Actions 0x1E and 0x33: the exclusive mark moves to slot i, or leaves it
// when it was there; r1 shows the message.
FEN_FUNC(ToggleMoveMark) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[1];
    Member(r);
    r[7] = fen::Ld8(r, Slot(r[5], r[6]) + kEeFlags) & kSlotMark; // had
    for (r[0] = 0; r[0] < kObjectEntries; r[0]++) {
        FEN_CYCLES(4);
        r[1] = Slot(r[5], r[0]);
        r[2] = fen::Ld8(r, r[1] + kEeFlags);
        if (r[2] & kSlotPresent) fen::St8(r, r[1] + kEeFlags, r[2] & ~kSlotMark);
    }
    FEN_CALL_OVERLAY(SecondStateBase);
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kMessageArg0, fen::Ld16(r, Slot(r[5], r[6]) + kEeEffectId));
    if (r[7] == 0) {
        r[1] = Slot(r[5], r[6]);
        fen::St8(r, r[1] + kEeFlags, fen::Ld8(r, r[1] + kEeFlags) | kSlotMark);
    }
    r[0] = r[5] + kDataObjects;
    FEN_CALL(DefInstGroupsNormalize4);
    FEN_CYCLES(3);
    Touch(r, Slot(r[5], r[6]));
    if (r[8] != 0) {
        r[0] = r[4];
        r[1] = NamedId(r, r[7] != 0 ? kUnmarkedTextPool : kMarkedTextPool);
        FEN_CALL_OVERLAY(LogMessageIfSeen);
        r[0] = kMessageFrames;
        r[1] = kMessageTag;
        FEN_CALL_OVERLAY(ModeWaitFrames);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Action 0x1F: flips the switch of slot i; no message.
FEN_FUNC(ToggleMoveSwitch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    Member(r);
    FEN_CALL_OVERLAY(SecondStateBase);
    r[1] = 0;
    r[2] = Slot(r[5], r[6]);
    r[3] = 0;
    FEN_CALL(DefInstNameToSlot);
    FEN_CYCLES(4);
    r[1] = Slot(r[5], r[6]);
    fen::St8(r, r[1] + kEeFlags, fen::Ld8(r, r[1] + kEeFlags) ^ kSlotSwitch);
    r[0] = r[5] + kDataObjects;
    FEN_CALL(DefInstGroupsNormalize4);
    FEN_CYCLES(2);
    Touch(r, Slot(r[5], r[6]));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Action 0x20: the next chain's first slot joins slot i's chain.
FEN_FUNC(JoinNextMoveSlot) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 2 * kWorkBytes;
    Member(r);
    r[0] = r[fen::SP];
    r[1] = Slot(r[5], r[6]);
    r[2] = 0;
    FEN_CALL_NTH(DefInstNameFormat, 1);
    FEN_CYCLES(3);
    Touch(r, Slot(r[5], r[6]));
    r[7] = r[6];
    for (u32 n = 0; n < kObjectEntries; n++) {
        FEN_CYCLES(5);
        r[7]++;
        if (S(r[7] - 1) >= S(kObjectEntries - 1)) break;
        r[0] = fen::Ld8(r, Slot(r[5], r[7]) + kEeFlags);
        if (!(r[0] & kSlotPresent) || !(r[0] & kSlotJoined)) break;
    }
    FEN_CYCLES(3);
    if (S(r[7]) < S(kObjectEntries) && (fen::Ld8(r, Slot(r[5], r[7]) + kEeFlags) & kSlotPresent)) {
        FEN_CYCLES(4);
        r[1] = Slot(r[5], r[7]);
        fen::St8(r, r[1] + kEeFlags, (fen::Ld8(r, r[1] + kEeFlags) & ~(kSlotJoined | kSlotSwitch)) | kSlotJoined);
        r[0] = r[fen::SP] + kWorkBytes;
        r[2] = 0;
        FEN_CALL_NTH(DefInstNameFormat, 2);
    }
    FEN_CYCLES(2);
    r[0] = r[5] + kDataObjects;
    FEN_CALL(DefInstGroupsNormalize4);
    r[fen::SP] += 2 * kWorkBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Action 0x21: the slots after i leave slot i's chain; r1 shows the message.
FEN_FUNC(SplitMoveChain) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[1];
    Member(r);
    FEN_CALL_OVERLAY(SecondStateBase);
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kMessageArg0, fen::Ld16(r, Slot(r[5], r[6]) + kEeEffectId));
    Touch(r, Slot(r[5], r[6]));
    r[7] = 0; // split
    r[0] = r[6] + 1;
    for (u32 n = 0; n < kObjectEntries && S(r[0]) < S(kObjectEntries); n++, r[0]++) {
        FEN_CYCLES(5);
        r[1] = Slot(r[5], r[0]);
        r[2] = fen::Ld8(r, r[1] + kEeFlags);
        if (!(r[2] & kSlotJoined)) break;
        fen::St8(r, r[1] + kEeFlags, r[2] & ~kSlotJoined);
        r[7] = 1;
    }
    r[0] = r[5] + kDataObjects;
    FEN_CALL(DefInstGroupsNormalize4);
    FEN_CYCLES(2);
    if (r[8] != 0) {
        r[0] = r[4];
        r[1] = NamedId(r, r[7] != 0 ? kSplitTextPool : kNotSplitTextPool);
        FEN_CALL_OVERLAY(LogMessageIfSeen);
        r[0] = kMessageFrames;
        r[1] = kMessageTag;
        FEN_CALL_OVERLAY(ModeWaitFrames);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
