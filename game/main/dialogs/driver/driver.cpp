// The 77-state dialog driver: an amount handed over, a kind offered (the member
// record looked up or chosen, its name kept or entered again), up to three game
// records handed out (with the choice dialog when one cannot be stored), the
// kind assigned and a closing value counted; every step behind a text prompt.
// With its tail: the close, the window teardown and the kind window.
#include <initializer_list>

#include "game/declarations/ov11.h"
#include "game/main/dialogs/common.h"

using namespace dialogs;
using namespace dialogs::driver;

namespace {
constexpr u32 kOpenCell = 0x0203D534, kStepCell = 0x0203E4B0, kCloseCell = 0x0203F008, kWindowCell = 0x0203F058;
constexpr u32 kOptions = 0x0203E4B8, kOfferOptions = 0x0203E4D0, kNameOptions = 0x0203E4E4;
constexpr u32 kKindMenuItems = 0x0203E4D4, kLookupTable = 0x0203E4D8, kLookupArgument = 0x0203E4DC,
              kNameMenuTemplate = 0x0203E4EC, kNameMenuFlags = 0x0203E4F0, kNameMenuItems = 0x0203E4F4,
              kIdBound = 0x0203E504, kRecordTextArgument = 0x0203E508;
// The prompts' text words.
constexpr u32 kTextAmount2 = 0x0203E4B4, kTextHanded2 = 0x0203E4BC, kTextHanded4 = 0x0203E4C0,
              kTextHandedOther = 0x0203E4C4, kTextOffer2 = 0x0203E4C8, kTextOfferOther = 0x0203E4CC,
              kTextEvaluated2 = 0x0203E4E0, kTextName = 0x0203E4E8, kTextNamed2 = 0x0203E4F8,
              kTextNamedOther = 0x0203E4FC, kTextDeclined = 0x0203E500, kTextEntry2 = 0x0203E50C,
              kTextEntry3 = 0x0203E510, kTextEntryOther = 0x0203E514, kTextStored = 0x0203EFA8,
              kTextReplaced = 0x0203EFAC, kTextRetried = 0x0203EFB0, kTextDropped = 0x0203EFB4,
              kTextKind2 = 0x0203EFB8, kTextKind3 = 0x0203EFBC, kTextKindOther = 0x0203EFC0,
              kTextKindSet = 0x0203EFC4, kTextCounted = 0x0203EFC8, kTextRankUp = 0x0203EFCC,
              kTextRankValue = 0x0203EFD0;
constexpr u32 kTextAmount3 = 650, kTextAmount4 = 651, kTextAmountOther = 648, kTextHanded3 = 624, kTextOffer4 = 667,
              kTextEvaluated4 = 635, kTextDeclinedKind = 644, kTextEntry4 = 664, kTextDrop = 716, kTextKind4 = 660,
              kTextClosingRecord = 676;
constexpr u32 kStoredOptions = 0x1C, kSpeaker = 0x70000, kNamedFlag = 0x80000, kNameFormat = 78;
constexpr u32 kVariable105 = 105, kQueryKindOffer = 29, kQueryKindFlag = 30, kQueryEntries = 31, kRangeFirst = 364,
              kClassFifteen = 15, kDeclinedAmount = 1000;
constexpr u32 kFlagNoPromptChoice = 0x1, kFlagQuiet = 0x2, kFlagSkipText = 0x4, kFlagDropText = 0x8,
              kFlagNoScan = 0x10;
constexpr u32 kCountdownFrames = 10, kEntriesMax = 3, kRecordName = kRec68Name;
constexpr u32 kConfirmed = 3, kChooserDone = 3, kChooserGone = 4;
constexpr u32 kPromptKeep = 1, kPromptRetry = 2, kPromptRetryB = 3, kPromptDrop = 4;
// Stack frame of the per-frame step: a parameter block, a game record, the lookup array.
constexpr u32 kLocalParams = 8, kLocalRecord = 88, kLocalArray = 96, kFrameBytes = 104;

u32 Entry(u32 w, u32 i) { return w + kEntries + kGameRecBytes * i; }
u32 Mode(u32* r, u32 w) { return fen::Ld32(r, w + kMode); }
void Go(u32* r, u32 w, u32 state) { fen::St32(r, w + kState, state); }
// A zeroed local game record, then its fields.
void LocalRecord(u32* r, u32 at, u32 flags, u32 value, u32 id) {
    for (u32 i = 0; i < kGameRecBytes; i++) fen::St8(r, at + i, 0);
    fen::St8(r, at + kGameRecFlags, flags);
    fen::St16(r, at + kGameRecValue, value);
    fen::St16(r, at + kGameRecId, id);
}
} // namespace

// Prompt(text) with the given options and the work object's parameter block.
#define D77_PROMPT(n, options, text)     \
    do {                                 \
        r[0] = (options);                \
        r[1] = (text);                   \
        r[2] = r[4] + kParams;           \
        FEN_CALL_NTH(TextPromptInit, n); \
    } while (0)
// Wait prompt, then the teardown, a countdown of 10 and the next state.
#define D77_WAIT(n, next)                                      \
    do {                                                       \
        FEN_CALL_NTH(TextPromptUpdate, n);                     \
        if (r[0] != 0) {                                       \
            FEN_CALL_NTH(StateDispatch77TearDown, n);          \
            fen::St32(r, r[4] + kCountdown, kCountdownFrames); \
            Go(r, r[4], next);                                 \
        }                                                      \
    } while (0)
#define D77_DONE(n, next)                  \
    do {                                   \
        FEN_CALL_NTH(TextPromptUpdate, n); \
        if (r[0] != 0) Go(r, r[4], next);  \
    } while (0)
#define D77_POLL(n, next)                     \
    do {                                      \
        FEN_CALL_OVERLAY_NTH(TaskObjPoll, n); \
        if (r[0] == 0) Go(r, r[4], next);     \
    } while (0)
#define D77_SOUND(n, sound)              \
    do {                                 \
        r[0] = (sound);                  \
        FEN_CALL_NTH(SndVeneer17c50, n); \
    } while (0)
#define D77_V105(n, base)                \
    do {                                 \
        r[0] = 0;                        \
        r[1] = kVariable105;             \
        FEN_CALL_NTH(GameVarGet, n);     \
        r[6] = ((base) + r[0]) & 0xFFFF; \
    } while (0)

// Opens the driver on a 44-byte argument block; 1.
FEN_FUNC(StateDispatch77Open) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenCell), r[4]);
    r[1] = kWorkBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(16);
    for (u32 i = 0; i < kArgsBytes; i += 4) fen::St32(r, r[4] + kArgs + i, fen::Ld32(r, r[5] + i));
    fen::St32(r, r[4] + kEntry, 0);
    fen::St32(r, r[4] + kMode, r[6]);
    fen::St32(r, r[4] + kFlags, r[7]);
    r[0] = r[4] + kParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kParams + kParamSpeaker, kSpeaker);
    fen::St32(r, r[4] + kParams, fen::LdS16(r, r[4] + kDescId));
    r[0] = r[4] + kRec16;
    FEN_CALL(Rec16Init);
    FEN_CYCLES(3);
    r[1] = fen::LdS16(r, r[4] + kDescId);
    if (r[1] != 0) {
        r[0] = r[4] + kRec16;
        FEN_CALL(Rec16InitId);
    }
    FEN_CYCLES(6);
    for (u32 id : {kMenuA, kTextBox, kPicture, kMenuB}) fen::St8(r, r[4] + id, kNoWindow);
    fen::St32(r, r[4] + kState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// One frame of the sequence; 1 once it has finished.
FEN_FUNC(StateDispatch77) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, kStepCell));
    r[5] = fen::Ld32(r, r[4] + kState);
    r[8] = Mode(r, r[4]);
    switch (r[5]) {
    case 0: {
        // The amount's sign turns for each reason to take something back.
        if (fen::Ld8(r, r[4] + kKindFlag) == 0) {
            if (fen::LdS16(r, r[4] + kKindId) != 0) {
                r[0] = kQueryKindOffer;
                FEN_CALL_NTH(GameVarQuery8, 1);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = fen::LdS16(r, r[4] + kKindId);
                    FEN_CALL(RangeCheck384To552);
                    FEN_CYCLES(2);
                    r[0] = r[0] == 0 ? 1 : 0;
                } else {
                    r[0] = 0;
                }
                if (r[0] == 0) {
                    fen::St16(r, r[4] + kKindId, 0);
                    fen::St32(r, r[4] + kAmount, 0 - fen::Ld32(r, r[4] + kAmount));
                }
            }
        } else {
            FEN_CALL(GameHalf5028Get);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = kQueryKindFlag;
                FEN_CALL_NTH(GameVarQuery8, 2);
                FEN_CYCLES(2);
                r[0] = r[0] == 0 ? 1 : 0;
            }
            if (r[0] != 0) {
                fen::St32(r, r[4] + kAmount, 0 - fen::Ld32(r, r[4] + kAmount));
                fen::St8(r, r[4] + kKindFlag, 0);
                fen::St16(r, r[4] + kKindId, 0);
            }
        }
        FEN_CYCLES(3);
        r[0] = 1;
        if ((fen::Ld32(r, r[4] + kFlags) & kFlagNoScan) == 0) {
            r[0] = kQueryEntries;
            FEN_CALL_NTH(GameVarQuery8, 3);
            FEN_CYCLES(2);
        }
        if (r[0] == 0) {
            for (r[6] = 0; r[6] < fen::Ld32(r, r[4] + kEntryCount); r[6]++) {
                FEN_CYCLES(6);
                r[0] = fen::LdS16(r, Entry(r[4], r[6]) + kGameRecId);
                FEN_CALL(Rec16Byte4Cur);
                FEN_CYCLES(2);
                if (r[0] != kClassFifteen) continue;
                fen::St16(r, Entry(r[4], r[6]) + kGameRecId, 0);
                fen::St32(r, r[4] + kAmount, 0 - fen::Ld32(r, r[4] + kAmount));
            }
        }
        Go(r, r[4], 1);
        break;
    }
    case 1: {
        // The amount announced.
        r[7] = fen::Ld32(r, r[4] + kAmount);
        if (S(r[7]) <= 0) {
            Go(r, r[4], 7);
            break;
        }
        fen::St32(r, r[4] + kParams + kParamValues, r[7]);
        fen::St32(r, r[4] + kParams + kParamValues + 4, r[7] * 10);
        if (r[8] == 0) {
            Go(r, r[4], 4);
            break;
        }
        if (r[8] == 2) {
            FEN_CALL_NTH(StateDispatch77WinGShow, 1);
            r[6] = fen::Ld32(r, kTextAmount2);
        } else if (r[8] == 3) {
            FEN_CALL_NTH(StateDispatch77WinGShow, 2);
            r[6] = kTextAmount3;
        } else if (r[8] == 4) {
            D77_V105(1, kTextAmount4);
            FEN_CALL_NTH(StateDispatch77WinGShow, 3);
        } else {
            r[6] = kTextAmountOther;
        }
        FEN_CYCLES(3);
        D77_PROMPT(1, fen::Ld16(r, kOptions), r[6]);
        Go(r, r[4], 2);
        break;
    }
    case 2: D77_WAIT(1, 3); break;
    case 3:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 4);
        break;
    case 4: {
        // The amount handed over.
        D77_SOUND(1, 4);
        r[0] = fen::Ld32(r, r[4] + kAmount);
        FEN_CALL_NTH(GameSlotWordCall, 1);
        FEN_CYCLES(4);
        r[6] = r[8] == 2   ? fen::Ld32(r, kTextHanded2)
               : r[8] == 3 ? kTextHanded3
               : r[8] == 4 ? fen::Ld32(r, kTextHanded4)
                           : fen::Ld32(r, kTextHandedOther);
        D77_PROMPT(2, fen::Ld16(r, kOptions), r[6]);
        Go(r, r[4], 5);
        break;
    }
    case 5: D77_WAIT(2, 6); break;
    case 6:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 7);
        break;
    case 7: {
        // The kind offered.
        if (fen::LdS16(r, r[4] + kKindId) == 0 || fen::Ld8(r, r[4] + kKindFlag) != 0) {
            Go(r, r[4], 41);
            break;
        }
        fen::St32(r, r[4] + kParams, fen::LdS16(r, r[4] + kDescId));
        fen::St32(r, r[4] + kParams + 4, fen::LdS16(r, r[4] + kKindId));
        if (r[8] == 0) {
            Go(r, r[4], 11);
            break;
        }
        if (r[8] == 2) {
            r[6] = fen::Ld32(r, kTextOffer2);
            FEN_CALL_NTH(StateDispatch77WinGShow, 4);
        } else if (r[8] == 4) {
            D77_V105(2, kTextOffer4);
            FEN_CALL_NTH(StateDispatch77WinGShow, 5);
        } else {
            r[6] = fen::Ld32(r, kTextOfferOther);
        }
        FEN_CYCLES(3);
        D77_PROMPT(3, fen::Ld16(r, kOfferOptions), r[6]);
        Go(r, r[4], 8);
        break;
    }
    case 8:
        FEN_CALL_NTH(TextPromptUpdate, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            r[1] = 17;
            r[2] = 0;
            r[3] = fen::Ld32(r, kKindMenuItems);
            FEN_CALL(MenuAOpenTextIds);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kMenuA, r[0]);
            Go(r, r[4], 9);
        }
        break;
    case 9:
        r[0] = fen::LdS8(r, r[4] + kMenuA);
        FEN_CALL(MenuAIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kMenuA);
            FEN_CALL(MenuASelectedItem);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kChosenItem, r[0]);
            FEN_CALL_NTH(StateDispatch77TearDown, 20);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kCountdown, kCountdownFrames);
            Go(r, r[4], 10);
        }
        break;
    case 10:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], fen::Ld32(r, r[4] + kChosenItem) == 0 ? 11 : 35);
        break;
    case 11: {
        // The member record of the kind.
        r[0] = fen::Ld32(r, kLookupTable);
        for (u32 i = 0; i < 4; i++) fen::St16(r, r[fen::SP] + kLocalArray + 2 * i, fen::Ld16(r, r[0] + 2 * i));
        r[0] = r[fen::SP] + kLocalArray;
        r[1] = fen::LdS16(r, r[4] + kKindId);
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(KindListAGatherBase);
        FEN_CYCLES(5);
        fen::OutArg(r, 0, r[fen::SP] + kLocalArray);
        r[0] = r[4] + kKindList;
        r[1] = fen::LdS16(r, r[4] + kKindId);
        r[2] = 0;
        r[3] = fen::Ld32(r, kLookupArgument);
        FEN_CALL(RosterMemberInitA);
        FEN_CYCLES(2);
        r[0] = r[4] + kKindList;
        FEN_CALL(RosterMemberAddPtr);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kRecord, r[0]);
        Go(r, r[4], r[0] != 0 ? 12 : 30);
        break;
    }
    case 12: {
        // The record evaluated, announced in modes 2 and 4.
        r[1] = fen::Ld32(r, r[4] + kEvalValue);
        if (S(r[1]) > 1) {
            r[0] = fen::Ld32(r, r[4] + kRecord);
            r[1] = fen::Sext16(r[1]);
            r[2] = 1;
            FEN_CALL(KindRecordEvaluate);
            FEN_CYCLES(2);
        }
        fen::St32(r, r[4] + kParams, fen::LdS16(r, r[4] + kKindId));
        if (r[8] == 2) {
            D77_PROMPT(4, fen::Ld16(r, kOptions), fen::Ld32(r, kTextEvaluated2));
            FEN_CALL_NTH(StateDispatch77WinGShow, 6);
            Go(r, r[4], 13);
        } else if (r[8] == 4) {
            D77_V105(3, kTextEvaluated4);
            D77_PROMPT(5, fen::Ld16(r, kOptions), r[6]);
            FEN_CALL_NTH(StateDispatch77WinGShow, 7);
            Go(r, r[4], 13);
        } else {
            Go(r, r[4], 15);
        }
        break;
    }
    case 13: D77_WAIT(4, 14); break;
    case 14:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 15);
        break;
    case 15: {
        // The record's name: kept as the default and as the working copy.
        r[0] = r[4] + kKindName;
        r[1] = fen::LdS16(r, r[4] + kKindId);
        r[2] = kNameFormat;
        FEN_CALL(KindNameFormat);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kParams + kParamStrings, r[4] + kKindName);
        r[0] = fen::Ld16(r, kNameOptions);
        r[1] = fen::Ld32(r, kTextName);
        r[2] = r[4] + kParams;
        FEN_CALL_NTH(TextPromptInit, 6);
        FEN_CYCLES(3);
        r[0] = r[4] + kDefaultName;
        r[1] = fen::Ld32(r, r[4] + kRecord) + kRecordName;
        r[2] = kNameBytes;
        FEN_CALL(TextCopyPadded);
        FEN_CYCLES(3);
        r[0] = r[4] + kWorkingName;
        r[1] = fen::Ld32(r, r[4] + kRecord) + kRecordName;
        r[2] = kNameBytes;
        FEN_CALL_NTH(MemCopy8, 1);
        FEN_CYCLES(3);
        r[0] = r[4] + kShownName;
        r[1] = r[4] + kWorkingName;
        r[2] = kNameBytes;
        FEN_CALL_NTH(TextCopyBounded, 1);
        Go(r, r[4], 16);
        break;
    }
    case 16:
        FEN_CALL_NTH(TextPromptUpdate, 5);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, kNameMenuTemplate);
            r[1] = fen::Ld32(r, kNameMenuFlags);
            r[2] = 0;
            r[3] = fen::Ld32(r, kNameMenuItems);
            fen::OutArg(r, 0, 2);
            FEN_CALL(MenuBCreate);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kMenuB, r[0]);
            Go(r, r[4], 17);
        }
        break;
    case 17:
        r[0] = fen::LdS8(r, r[4] + kMenuB);
        FEN_CALL(MenuBIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kMenuB);
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(2);
            r[6] = r[0];
            r[0] = fen::LdS8(r, r[4] + kMenuB);
            FEN_CALL(MenuBClose);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kMenuB, kNoWindow);
            FEN_CALL_NTH(ForwardPromptA, 1);
            FEN_CYCLES(2);
            Go(r, r[4], r[6] == 0 ? 18 : 32);
        }
        break;
    case 18:
        FEN_CALL_OVERLAY_NTH(SceneTaskStart1, 1);
        Go(r, r[4], 19);
        break;
    case 19: D77_POLL(1, 20); break;
    case 20:
        r[0] = 2;
        r[1] = r[4] + kWorkingName;
        r[2] = 0;
        r[3] = r[4] + kDefaultName;
        FEN_CALL(DlgA488Open);
        FEN_CALL_OVERLAY(SceneTaskStart9);
        Go(r, r[4], 21);
        break;
    case 21: D77_POLL(2, 22); break;
    case 22:
        // A cancel is not taken: the keyboard runs on until a name is confirmed.
        FEN_CALL(DlgA488Update);
        FEN_CYCLES(2);
        if (r[0] == kConfirmed) {
            FEN_CALL(DlgA488Result);
            FEN_CYCLES(2);
            r[1] = r[0];
            r[0] = r[4] + kWorkingName;
            r[2] = kNameBytes;
            FEN_CALL_NTH(MemCopy8, 2);
            FEN_CYCLES(3);
            r[0] = r[4] + kShownName;
            r[1] = r[4] + kWorkingName;
            r[2] = kNameBytes;
            FEN_CALL_NTH(TextCopyBounded, 2);
            Go(r, r[4], 23);
        }
        break;
    case 23:
        FEN_CALL(DlgA488Close);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CALL_OVERLAY_NTH(SceneTaskStart1, 2);
            Go(r, r[4], 24);
        }
        break;
    case 24: D77_POLL(3, 25); break;
    case 25:
        FEN_CALL_OVERLAY_NTH(SceneTaskStart1, 3);
        Go(r, r[4], 26);
        break;
    case 26: D77_POLL(4, 27); break;
    case 27:
        r[0] = r[4] + kShownName;
        FEN_CALL(TextEntryOpen);
        Go(r, r[4], 28);
        break;
    case 28:
        FEN_CALL(TextEntryUpdate);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kEntryResult, r[0]);
        if (S(r[0]) >= 0) Go(r, r[4], 29);
        break;
    case 29:
        FEN_CALL(TextEntryClose);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        if (fen::Ld32(r, r[4] + kEntryResult) != 0) {
            Go(r, r[4], 18);
            break;
        }
        r[0] = fen::Ld32(r, r[4] + kRecord) + kRecordName;
        r[1] = r[4] + kWorkingName;
        r[2] = kNameBytes;
        FEN_CALL_NTH(MemCopy8, 3);
        Go(r, r[4], 32);
        break;
    case 30:
        // No record: the scene's chooser picks one.
        FEN_CALL_NTH(ForwardPromptA, 2);
        FEN_CYCLES(3);
        r[0] = r[4] + kKindList;
        if (r[8] == 2 || r[8] == 3) {
            r[1] = 1;
            FEN_CALL_OVERLAY(MemberOfferDlgOpenA);
        } else {
            FEN_CALL_OVERLAY(MemberOfferDlgOpenB);
        }
        Go(r, r[4], 31);
        break;
    case 31:
        FEN_CALL_OVERLAY(MemberOfferDlgUpdate);
        FEN_CYCLES(2);
        if (r[0] == kChooserDone || r[0] == kChooserGone) {
            FEN_CALL_OVERLAY(MemberOfferDlgRelease);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                Go(r, r[4], 35);
            } else {
                fen::St32(r, r[4] + kRecord, r[0]);
                Go(r, r[4], 12);
            }
        }
        break;
    case 32: {
        // The name announced.
        fen::St32(r, r[4] + kParams, fen::LdS16(r, r[4] + kKindId) | kNamedFlag);
        r[0] = r[4] + kShownName;
        r[1] = r[4] + kWorkingName;
        r[2] = kNameBytes;
        FEN_CALL_NTH(TextCopyBounded, 3);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kParams + kParamStrings, r[4] + kShownName);
        r[6] = r[8] == 2 ? fen::Ld32(r, kTextNamed2) : fen::Ld32(r, kTextNamedOther);
        D77_SOUND(2, 5);
        D77_PROMPT(7, fen::Ld16(r, kOptions), r[6]);
        Go(r, r[4], 33);
        break;
    }
    case 33: D77_WAIT(5, 34); break;
    case 34:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 41);
        break;
    case 35:
        // The kind declined.
        r[0] = r[4] + kTextA;
        r[1] = fen::LdS16(r, r[4] + kKindId);
        FEN_CALL(KindNameCopy);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kParams + kParamStrings, r[4] + kTextA);
        D77_PROMPT(8, fen::Ld16(r, kOptions), kTextDeclinedKind);
        Go(r, r[4], 36);
        break;
    case 36: D77_WAIT(6, 37); break;
    case 37:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 38);
        break;
    case 38:
        D77_SOUND(3, 4);
        r[0] = kDeclinedAmount;
        FEN_CALL_NTH(GameSlotWordCall, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kParams + kParamValues, kDeclinedAmount);
        D77_PROMPT(9, fen::Ld16(r, kOptions), fen::Ld32(r, kTextDeclined));
        Go(r, r[4], 39);
        break;
    case 39: D77_WAIT(7, 40); break;
    case 40:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 41);
        break;
    case 41: {
        // Entry i announced.
        r[6] = fen::Ld32(r, r[4] + kEntry);
        if (r[6] >= fen::Ld32(r, r[4] + kEntryCount)) {
            Go(r, r[4], 58);
            break;
        }
        r[7] = fen::LdS16(r, Entry(r[4], r[6]) + kGameRecId); // d
        r[0] = r[7];
        FEN_CALL_NTH(IdNotIn178_183_187, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            Go(r, r[4], 51);
            break;
        }
        r[0] = r[7];
        FEN_CALL_NTH(Rec16IsClass0or1, 1);
        FEN_CYCLES(4);
        r[1] = r[0] != 0 || (S(r[7]) >= S(kRangeFirst) && S(r[7]) <= S(fen::Ld32(r, kIdBound)))
                   ? fen::Ld16(r, Entry(r[4], r[6]) + kGameRecValue)
                   : 0;
        LocalRecord(r, r[fen::SP] + kLocalRecord, 1, r[1], r[7]);
        for (u32 i = 0; i < kGameRecBytes; i++)
            fen::St8(r, Entry(r[4], r[6]) + i, fen::Ld8(r, r[fen::SP] + kLocalRecord + i));
        fen::St32(r, r[4] + kParams + kParamRefCodes, r[7]);
        fen::St32(r, r[4] + kParams + kParamValues, 0);
        r[0] = r[4] + kTextA;
        r[1] = r[fen::SP] + kLocalRecord;
        r[2] = fen::Ld32(r, kRecordTextArgument);
        FEN_CALL_NTH(GameRecFormatNameA, 1);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kParams + kParamStrings, r[4] + kTextA);
        fen::St32(r, r[4] + kParams, fen::LdS16(r, r[4] + kDescId));
        if (r[8] == 0) {
            Go(r, r[4], 44);
            break;
        }
        if (r[8] == 2) {
            r[6] = fen::Ld32(r, kTextEntry2);
            FEN_CALL_NTH(StateDispatch77WinGShow, 8);
        } else if (r[8] == 3) {
            r[6] = fen::Ld32(r, kTextEntry3);
            FEN_CALL_NTH(StateDispatch77WinGShow, 9);
        } else if (r[8] == 4) {
            r[6] = kTextEntry4;
            FEN_CALL_NTH(StateDispatch77WinGShow, 10);
        } else {
            r[6] = fen::Ld32(r, kTextEntryOther);
        }
        FEN_CYCLES(3);
        D77_PROMPT(10, fen::Ld16(r, kOptions), r[6]);
        Go(r, r[4], 42);
        break;
    }
    case 42: D77_WAIT(8, 43); break;
    case 43:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 44);
        break;
    case 44: {
        // Entry i stored, or the choice dialog.
        r[6] = fen::Ld32(r, r[4] + kEntry);
        r[0] = Entry(r[4], r[6]);
        r[1] = r[6];
        r[2] = Entry(r[4], 0);
        FEN_CALL_NTH(GameStoreAddRec, 1);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            Go(r, r[4], 52);
            break;
        }
        if ((fen::Ld32(r, r[4] + kFlags) & kFlagQuiet) == 0) D77_SOUND(4, 4);
        FEN_CYCLES(3);
        r[6] = fen::Ld32(r, r[4] + kFlags);
        if ((r[6] & kFlagSkipText) == 0) {
            D77_PROMPT(11, kStoredOptions, fen::Ld32(r, kTextStored));
            Go(r, r[4], 46);
        } else {
            Go(r, r[4], (r[6] & kFlagDropText) != 0 ? 48 : 51);
        }
        break;
    }
    case 45:
        if (CountdownEnds(r, r[4] + kCountdown)) {
            D77_PROMPT(12, fen::Ld16(r, kOptions), fen::Ld32(r, kTextDropped));
            r[0] = r[4] + kChoiceRec;
            FEN_CALL_NTH(StorageDlgClose, 1);
            Go(r, r[4], 46);
        }
        break;
    case 46: D77_WAIT(9, 47); break;
    case 47:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 51);
        break;
    case 48:
        D77_PROMPT(13, fen::Ld16(r, kOptions), kTextDrop);
        Go(r, r[4], 49);
        break;
    case 49: D77_WAIT(10, 50); break;
    case 50:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 51);
        break;
    case 51:
        r[6] = fen::Ld32(r, r[4] + kEntry) + 1;
        fen::St32(r, r[4] + kEntry, r[6]);
        Go(r, r[4], r[6] < kEntriesMax ? 41 : 58);
        break;
    case 52: {
        // The choice dialog over the record that could not be stored.
        r[6] = Entry(r[4], fen::Ld32(r, r[4] + kEntry));
        LocalRecord(r, r[fen::SP] + kLocalRecord, 0, fen::Ld16(r, r[6] + kGameRecValue),
                    fen::Ld16(r, r[6] + kGameRecId));
        FEN_CALL_NTH(ForwardPromptA, 3);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kLocalRecord;
        r[1] = (fen::Ld32(r, r[4] + kFlags) & kFlagNoPromptChoice) == 0 ? 1 : 0;
        FEN_CALL_NTH(StorageDlgOpen, 1);
        Go(r, r[4], 53);
        break;
    }
    case 53:
        FEN_CALL_NTH(StorageDlgUpdate, 1);
        FEN_CYCLES(2);
        if (r[0] == kPromptRetry || r[0] == kPromptRetryB) {
            r[6] = r[0];
            r[0] = r[4] + kChoiceRec;
            FEN_CALL_NTH(StorageDlgClose, 2);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kCountdown, kCountdownFrames);
            Go(r, r[4], r[6] == kPromptRetry ? 54 : 56);
        } else if (r[0] == kPromptDrop) {
            fen::St32(r, r[4] + kCountdown, kCountdownFrames);
            Go(r, r[4], 45);
        }
        break;
    case 54:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 55);
        break;
    case 56:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 57);
        break;
    case 55:
    case 57: {
        // The store again, after the choice dialog made room.
        r[6] = fen::Ld32(r, r[4] + kEntry);
        r[0] = Entry(r[4], r[6]);
        r[1] = r[6];
        r[2] = Entry(r[4], 0);
        FEN_CALL_NTH(GameStoreAddRec, 2);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            Go(r, r[4], 52);
            break;
        }
        if ((fen::Ld32(r, r[4] + kFlags) & kFlagQuiet) == 0) D77_SOUND(5, 4);
        FEN_CYCLES(4);
        r[6] = Entry(r[4], fen::Ld32(r, r[4] + kEntry));
        fen::St32(r, r[4] + kParams + kParamRefCodes, fen::LdS16(r, r[6] + kGameRecId));
        fen::St32(r, r[4] + kParams + kParamValues, 0);
        r[0] = r[4] + kTextA;
        r[1] = r[6];
        r[2] = fen::Ld32(r, kRecordTextArgument);
        FEN_CALL_NTH(GameRecFormatNameA, 2);
        FEN_CYCLES(3);
        if (r[5] == 55) {
            LocalRecord(r, r[fen::SP] + kLocalRecord, 0, fen::Ld16(r, r[4] + kChoiceRec + kGameRecValue),
                        fen::Ld16(r, r[4] + kChoiceRec + kGameRecId));
            r[0] = r[4] + kTextB;
            r[1] = r[fen::SP] + kLocalRecord;
            r[2] = fen::Ld32(r, kRecordTextArgument);
            FEN_CALL_NTH(GameRecFormatNameA, 3);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kParams + kParamStrings + 8, r[4] + kTextB);
        }
        fen::St32(r, r[4] + kParams + kParamStrings, r[4] + kTextA);
        D77_PROMPT(14, fen::Ld16(r, kOptions), fen::Ld32(r, r[5] == 55 ? kTextReplaced : kTextRetried));
        Go(r, r[4], 46);
        break;
    }
    case 58: {
        // The kind assigned.
        if (fen::Ld8(r, r[4] + kKindFlag) == 0) {
            Go(r, r[4], 64);
            break;
        }
        if (r[8] == 0) {
            Go(r, r[4], 61);
            break;
        }
        if (r[8] == 2) {
            r[6] = fen::Ld32(r, kTextKind2);
            FEN_CALL_NTH(StateDispatch77WinGShow, 11);
        } else if (r[8] == 3) {
            r[6] = fen::Ld32(r, kTextKind3);
            FEN_CALL_NTH(StateDispatch77WinGShow, 12);
        } else if (r[8] == 4) {
            r[6] = kTextKind4;
            FEN_CALL_NTH(StateDispatch77WinGShow, 13);
        } else {
            r[6] = fen::Ld32(r, kTextKindOther);
        }
        FEN_CYCLES(3);
        D77_PROMPT(15, fen::Ld16(r, kOptions), r[6]);
        Go(r, r[4], 59);
        break;
    }
    case 59: D77_WAIT(11, 60); break;
    case 60:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 61);
        break;
    case 61:
        D77_SOUND(6, 5);
        r[0] = fen::LdS16(r, r[4] + kKindId);
        FEN_CALL(GameHalf5028Set);
        r[0] = 4;
        FEN_CALL(Rand16BelowAlt);
        FEN_CYCLES(2);
        r[0] += 6;
        FEN_CALL(GameHalf5032Set);
        FEN_CYCLES(2);
        D77_PROMPT(16, fen::Ld16(r, kOptions), fen::Ld32(r, kTextKindSet));
        Go(r, r[4], 62);
        break;
    case 62: D77_WAIT(12, 63); break;
    case 63:
        if (CountdownEnds(r, r[4] + kCountdown)) Go(r, r[4], 64);
        break;
    case 64:
        // The closing value counted.
        r[7] = fen::Ld32(r, r[4] + kClosingValue);
        if (r[7] == 0) {
            Go(r, r[4], 76);
            break;
        }
        r[0] = r[fen::SP] + kLocalParams;
        FEN_CALL_NTH(ParamBlockInit, 1);
        FEN_CALL_NTH(RankTableScan, 1);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kTableIndex, r[0]);
        r[0] = r[7];
        FEN_CALL(RankPointsAdd);
        D77_SOUND(7, 4);
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + kLocalParams + kParamValues, r[7]);
        r[0] = fen::Ld16(r, kOptions);
        r[1] = fen::Ld32(r, kTextCounted);
        r[2] = r[fen::SP] + kLocalParams;
        FEN_CALL_NTH(TextPromptInit, 17);
        Go(r, r[4], 65);
        break;
    case 65:
        FEN_CALL_NTH(TextPromptUpdate, 13);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CALL_NTH(RankTableScan, 2);
            FEN_CYCLES(2);
            Go(r, r[4], r[0] == fen::Ld8(r, r[4] + kTableIndex) ? 76 : 66);
        }
        break;
    case 66:
        D77_SOUND(8, 2);
        r[0] = r[fen::SP] + kLocalParams;
        FEN_CALL_NTH(ParamBlockInit, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + kLocalParams + 24, fen::Ld8(r, r[4] + kTableIndex));
        FEN_CALL_NTH(RankTableScan, 3);
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + kLocalParams + 28, r[0]);
        r[0] = fen::Ld16(r, kOptions);
        r[1] = fen::Ld32(r, kTextRankUp);
        r[2] = r[fen::SP] + kLocalParams;
        FEN_CALL_NTH(TextPromptInit, 18);
        Go(r, r[4], 67);
        break;
    case 67: D77_DONE(14, 68); break;
    case 68:
        r[0] = r[fen::SP] + kLocalParams;
        FEN_CALL_NTH(ParamBlockInit, 3);
        r[0] = fen::Ld8(r, r[4] + kTableIndex);
        FEN_CALL_NTH(RankRowAddr, 1);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + kLocalParams + kParamValues, fen::Ld32(r, r[0] + 8));
        FEN_CALL_NTH(RankTableScan, 4);
        FEN_CALL_NTH(RankRowAddr, 2);
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kLocalParams + kParamValues + 4, fen::Ld32(r, r[0] + 8));
        if (fen::Ld32(r, r[fen::SP] + kLocalParams + kParamValues) ==
            fen::Ld32(r, r[fen::SP] + kLocalParams + kParamValues + 4)) {
            Go(r, r[4], 70);
            break;
        }
        r[0] = fen::Ld16(r, kOptions);
        r[1] = fen::Ld32(r, kTextRankValue);
        r[2] = r[fen::SP] + kLocalParams;
        FEN_CALL_NTH(TextPromptInit, 19);
        Go(r, r[4], 69);
        break;
    case 69: D77_DONE(15, 70); break;
    case 70:
        // The record of the counter's new rank.
        FEN_CALL_NTH(RankTableScan, 5);
        FEN_CALL_NTH(RankRowAddr, 3);
        FEN_CYCLES(3);
        r[7] = fen::LdS16(r, r[0] + 12);
        fen::St16(r, r[4] + kClosingRec + kGameRecId, r[7]);
        r[0] = 0;
        if (r[7] != 0) {
            r[0] = r[7];
            FEN_CALL_NTH(IdNotIn178_183_187, 2);
            FEN_CYCLES(2);
        }
        if (r[0] == 0) {
            FEN_CALL_NTH(ForwardPromptA, 4);
            Go(r, r[4], 76);
            break;
        }
        r[0] = r[7];
        FEN_CALL_NTH(Rec16IsClass0or1, 2);
        FEN_CYCLES(5);
        fen::St16(r, r[4] + kClosingRec + kGameRecValue, r[0] != 0 ? 1 : 0);
        fen::St8(r, r[4] + kClosingRec + kGameRecFlags, 1);
        fen::St32(r, r[4] + kParams + kParamRefCodes, r[7]);
        fen::St32(r, r[4] + kParams + kParamValues, 0);
        D77_SOUND(9, 4);
        D77_PROMPT(20, fen::Ld16(r, kOptions), kTextClosingRecord);
        Go(r, r[4], 71);
        break;
    case 71: D77_DONE(16, 72); break;
    case 72:
        r[0] = r[4] + kClosingRec;
        FEN_CALL_NTH(GameStoreAddRec, 3);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            Go(r, r[4], 73);
        } else {
            FEN_CALL_NTH(ForwardPromptA, 5);
            Go(r, r[4], 76);
        }
        break;
    case 73:
        LocalRecord(r, r[fen::SP] + kLocalRecord, 0, fen::Ld16(r, r[4] + kClosingRec + kGameRecValue),
                    fen::Ld16(r, r[4] + kClosingRec + kGameRecId));
        FEN_CALL_NTH(ForwardPromptA, 6);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kLocalRecord;
        r[1] = (fen::Ld32(r, r[4] + kFlags) & kFlagNoPromptChoice) == 0 ? 1 : 0;
        FEN_CALL_NTH(StorageDlgOpen, 2);
        Go(r, r[4], 74);
        break;
    case 74:
        FEN_CALL_NTH(StorageDlgUpdate, 2);
        FEN_CYCLES(2);
        if (r[0] != kPromptRetry && r[0] != kPromptRetryB && r[0] != kPromptDrop) break;
        r[6] = r[0];
        r[0] = r[fen::SP] + kLocalRecord;
        FEN_CALL_NTH(StorageDlgClose, 3);
        FEN_CYCLES(3);
        if (fen::LdS16(r, r[fen::SP] + kLocalRecord + kGameRecId) == 0) {
            for (u32 i = 0; i < kGameRecBytes; i++)
                fen::St8(r, r[fen::SP] + kLocalRecord + i, fen::Ld8(r, r[4] + kClosingRec + i));
        }
        if (r[6] != kPromptDrop) {
            Go(r, r[4], 72);
            break;
        }
        r[0] = r[4] + kTextA;
        r[1] = r[fen::SP] + kLocalRecord;
        r[2] = fen::Ld32(r, kRecordTextArgument);
        FEN_CALL_NTH(GameRecFormatNameA, 4);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kParams + kParamStrings, r[4] + kTextA);
        D77_PROMPT(21, fen::Ld16(r, kOptions), fen::Ld32(r, kTextDropped));
        Go(r, r[4], 75);
        break;
    case 75: D77_DONE(17, 76); break;
    default: break; // 76 is final; above 76 runs nothing
    }
    FEN_CYCLES(4);
    r[0] = r[5] == kFinalState ? 1 : 0;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4ToR8);
}

#undef D77_PROMPT
#undef D77_WAIT
#undef D77_DONE
#undef D77_POLL
#undef D77_SOUND
#undef D77_V105

// Closes the driver: its windows, then the work object.
FEN_FUNC(StateDispatch77Close) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCloseCell);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(StateDispatch77TearDown);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Brings up the kind window once, on the driver's picture descriptor.
FEN_FUNC(StateDispatch77WinGShow) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kWindowCell));
    if (fen::Ld8(r, r[4] + kPicture) != kNoWindow) FEN_POP_RETURN(kR4);
    r[0] = 0;
    r[1] = 3;
    r[2] = 1;
    FEN_CALL(WinKindGCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kPicture, r[0]);
    r[0] = fen::LdS8(r, r[4] + kPicture);
    r[1] = r[4] + kRec16;
    FEN_CALL(WinKindGUpdate);
    FEN_POP_RETURN(kR4);
}

// Closes whichever of the driver's three windows are open, then the prompt's hook.
FEN_FUNC(StateDispatch77TearDown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kWindowCell));
    r[0] = fen::LdS8(r, r[4] + kMenuA);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(MenuAClose);
        fen::St8(r, r[4] + kMenuA, kNoWindow);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kTextBox);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(TextBoxClose);
        fen::St8(r, r[4] + kTextBox, kNoWindow);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kPicture);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(WinKindGClose);
        fen::St8(r, r[4] + kPicture, kNoWindow);
    }
    FEN_CYCLES(1);
    FEN_CALL(ForwardPromptA);
    FEN_POP_RETURN(kR4);
}
