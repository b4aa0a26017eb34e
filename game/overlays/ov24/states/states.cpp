// The new-member screen's state entries: entering a state closes the menu,
// prints its message over the block's parameters, opens the next window or
// dialog, makes or names the member, and names the state the message wait
// goes on to. The entries are there twice with the same body and each copy's
// own pool: Ov24SetState stores the state first, Ov24EnterState runs the
// state already stored, and an entry that chains runs through
// Ov24EnterState. Apart from the pointer word and the id table, the second
// pool's words lie 0xDDC after the first's.
#include "game/overlays/ov24/layout.h"

using namespace ov24;

namespace {
struct Pool {
    u32 pointer, ids, shift;
};
constexpr Pool kSetPool{0x0238B384, 0x0238B388, 0};
constexpr Pool kEnterPool{0x0238C164, 0x0238C160, 0xDDC};

// Words of Ov24SetState's pool.
constexpr u32 kFlagsA = 0x0238B38C, kClosingText = 0x0238B390, kClosingTextB = 0x0238B394, kFlagsB = 0x0238B398,
              kPromptText = 0x0238B39C, kMainTemplate = 0x0238B3A0, kMainFlags = 0x0238B3A4, kMainItems = 0x0238B3A8,
              kBackText = 0x0238B3AC, kValueA = 0x0238B3B0, kUnknownText = 0x0238B3B4, kCountText = 0x0238B3B8,
              kLeaveText = 0x0238B3BC, kSecondText = 0x0238B3C0, kValueB = 0x0238B3C4, kIntroText = 0x0238B3C8,
              kSecondItems = 0x0238B3CC, kMemberBytes = 0x0238B3D0, kFullText = 0x0238B3D4,
              kChanceThreshold = 0x0238B3D8, kGiftText = 0x0238B3DC, kGiftNameFlags = 0x0238B3E0,
              kRaise10 = 0x0238B3E4, kRaise12 = 0x0238B3E8, kRaise14 = 0x0238B3EC, kNamedText = 0x0238B3F0,
              kNameIntroText = 0x0238B3F4;

constexpr u32 kLeavingText = 0x390, kSoundText = 0x398, kGiftAddedText = 0x274;
constexpr u32 kSecondFlags = 4, kNamedFlags = 0x1C, kGiftAddedFlags = 0x18;
constexpr u32 kSecondMenuFlags = 0x11, kMainRows = 4;
constexpr u32 kNamedSound = 5, kLeaveSound = 3, kGiftSound = 4;
constexpr u32 kCountdownStart = 20, kPauseFrames = 10, kChanceRange = 100;
constexpr u32 kDialogMode = 2, kDialogArgsMode = 6, kChooserFlag = 1;
constexpr u32 kIdsValue = 1; // KindPickFourIds' companion byte
constexpr u32 kMemberFlag = 1;

// The frame: two outgoing words, the four ids, a pair and a record.
constexpr u32 kIds = 8, kPair = 16, kRecord = 20, kFrame = 0x1C;
constexpr u32 kIdCount = 4;
constexpr u32 kEntryCount = 39;
} // namespace

// The panel's descriptor with the block's variant, shown again.
#define OV24_REFRESH(nthRec16SetByte2, nthWinKindGUpdate) \
    do {                                                  \
        r[0] = work() + kWPanelDesc;                      \
        r[1] = fen::LdS8(r, work() + kWPanelVariant);     \
        FEN_CALL_NTH(Rec16SetByte2, nthRec16SetByte2);    \
        r[0] = fen::LdS8(r, work() + kWPanel);            \
        r[1] = work() + kWPanelDesc;                      \
        FEN_CALL_NTH(WinKindGUpdate, nthWinKindGUpdate);  \
    } while (0)
// Text `text` with printer flags `flags` into the box over the block's parameters.
#define OV24_PRINT(flags, text, nth)         \
    do {                                     \
        r[1] = (flags);                      \
        r[2] = (text);                       \
        r[0] = fen::LdS8(r, work() + kWBox); \
        r[3] = work() + kWParams;            \
        FEN_CALL_NTH(TextBoxPrintId, nth);   \
    } while (0)

namespace {
// The entry of the state in +0, over the pool `p`.
fen::Flow RunEntry(fen::Frame& f, u32* r, const Pool& p, u32 nthRec16SetByte2, u32 nthWinKindGUpdate,
                   u32 nthTextBoxPrintId) {
    const auto lit = [&](u32 word) { return fen::Ld32(r, word + p.shift); };
    const auto work = [&] { return Work(r, p.pointer); };
    const auto put = [&](u32 field, u32 v) { fen::St32(r, work() + field, v); };
    FEN_CYCLES(8);
    r[fen::SP] -= kFrame;
    r[0] = fen::Ld32(r, p.ids);
    for (u32 i = 0; i < kIdCount; i++) fen::St16(r, r[fen::SP] + kIds + 2 * i, fen::Ld16(r, r[0] + 2 * i));
    const u32 state = fen::Ld32(r, work() + kWState);
    if (state >= kEntryCount) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4);
    }
    switch (state) {
    case 0:
        FEN_CYCLES(4);
        fen::St8(r, work() + kWPanelVariant, 0);
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        fen::St8(r, work() + kWBox, r[0]);
        r[0] = 0;
        r[1] = 3;
        r[2] = 1;
        FEN_CALL(WinKindGCreate);
        fen::St8(r, work() + kWPanel, r[0]);
        r[0] = work() + kWPanelDesc;
        r[1] = kPanelPicture;
        FEN_CALL(Rec16InitId);
        r[0] = work() + kWPanelDesc;
        r[1] = 0;
        FEN_CALL(Rec16SetEntry);
        OV24_REFRESH(nthRec16SetByte2, nthWinKindGUpdate);
        FEN_CYCLES(3);
        if (fen::Ld8(r, work() + kWOffersMenu) != 0) {
            OV24_PRINT(lit(kFlagsB), lit(kPromptText), nthTextBoxPrintId);
            break;
        }
        OV24_PRINT(lit(kFlagsA), lit(fen::Ld8(r, work() + kWClosingPick) != 0 ? kClosingTextB : kClosingText),
                   nthTextBoxPrintId + 1);
        put(kWNext, kStateEnd);
        put(kWState, kStateCloseWait);
        break;
    case 1:
        FEN_CALL(Ov24MenuClose);
        fen::St8(r, work() + kWPanelVariant, 0);
        OV24_REFRESH(nthRec16SetByte2 + 1, nthWinKindGUpdate + 1);
        OV24_PRINT(lit(kFlagsB), lit(kPromptText), nthTextBoxPrintId + 2);
        break;
    case 2:
        FEN_CALL(Ov24MenuClose);
        put(kWNext, 1);
        fen::St8(r, work() + kWPanelVariant, 0);
        OV24_REFRESH(nthRec16SetByte2 + 2, nthWinKindGUpdate + 2);
        OV24_PRINT(lit(kFlagsA), lit(kBackText), nthTextBoxPrintId + 3);
        break;
    case 3:
        FEN_CALL(Ov24MenuClose);
        put(kWNext, kStateEnd);
        OV24_REFRESH(nthRec16SetByte2 + 3, nthWinKindGUpdate + 3);
        OV24_PRINT(lit(kFlagsA), kLeavingText, nthTextBoxPrintId + 4);
        break;
    case 5:
    case 6:
    case 7:
        FEN_CALL(Ov24MenuClose);
        put(kPValue0, lit(kValueA));
        put(kWNext, 8);
        fen::St8(r, work() + kWPanelVariant, 0);
        OV24_REFRESH(nthRec16SetByte2 + 4, nthWinKindGUpdate + 4);
        OV24_PRINT(lit(kFlagsA), lit(kUnknownText), nthTextBoxPrintId + 5);
        break;
    case 8:
        r[0] = lit(kValueA);
        FEN_CALL(SndVeneer17cb4);
        FEN_CALL(Ov24MenuClose);
        put(kWNext, 1);
        fen::St8(r, work() + kWPanelVariant, 0);
        OV24_REFRESH(nthRec16SetByte2 + 5, nthWinKindGUpdate + 5);
        OV24_PRINT(lit(kFlagsA), kSoundText, nthTextBoxPrintId + 6);
        break;
    case 9:
        FEN_CALL(Ov24MenuClose);
        put(kWNext, 10);
        fen::St8(r, work() + kWPanelVariant, 0);
        put(kPValue0, lit(kValueA));
        r[0] = work() + kWPanelDesc;
        r[1] = fen::LdS8(r, work() + kWPanelVariant);
        FEN_CALL_NTH(Rec16SetByte2, nthRec16SetByte2 + 6);
        FEN_CALL(GameHalf5028Get);
        put(kPWord0, r[0]);
        FEN_CALL(TallyInc28);
        r[0] = fen::LdS8(r, work() + kWPanel);
        r[1] = work() + kWPanelDesc;
        FEN_CALL_NTH(WinKindGUpdate, nthWinKindGUpdate + 6);
        OV24_PRINT(lit(kFlagsA), lit(kCountText), nthTextBoxPrintId + 7);
        break;
    case 10:
        r[0] = lit(kValueA);
        FEN_CALL(SndVeneer17cb4);
        FEN_CYCLES(6);
        put(kPValue0, lit(kValueB));
        put(kPValue1, 5);
        put(kPString0, work() + kWTextA);
        fen::St8(r, work() + kWPanelVariant, 0);
        r[0] = work() + kWPanelDesc;
        r[1] = fen::LdS8(r, work() + kWPanelVariant);
        FEN_CALL_NTH(Rec16SetByte2, nthRec16SetByte2 + 7);
        put(kWState, kStateMessageWait);
        put(kWNext, 14);
        r[0] = fen::LdS8(r, work() + kWPanel);
        r[1] = work() + kWPanelDesc;
        FEN_CALL_NTH(WinKindGUpdate, nthWinKindGUpdate + 7);
        put(kPRef1, fen::LdS16(r, work() + kWShown));
        OV24_PRINT(lit(kFlagsA), lit(kIntroText), nthTextBoxPrintId + 8);
        break;
    case 14:
        put(kWState, kStateMessageWait);
        put(kWNext, 29);
        r[0] = fen::LdS8(r, work() + kWPanel);
        FEN_CALL(WinKindGSet);
        put(kPString0, work() + kWTextB);
        put(kPRef1, fen::LdS16(r, work() + kWShown));
        OV24_PRINT(kSecondFlags, lit(kSecondText), nthTextBoxPrintId + 9);
        break;
    case 15:
        // The new member into the roster's list, named later.
        FEN_CALL_NTH(GameHalf5028Get, 1);
        r[1] = r[0];
        r[0] = r[fen::SP] + kIds;
        r[2] = kIdsValue;
        r[3] = 0;
        FEN_CALL_NTH(KindPickFourIds, 1);
        FEN_CALL_NTH(GameHalf5028Get, 2);
        fen::OutArg(r, 0, kMemberFlag);
        r[1] = work() + kWName;
        r[2] = lit(kMemberBytes);
        r[3] = r[fen::SP] + kIds;
        FEN_CALL(RosterMemberBuildAdd);
        put(kWMember, r[0]);
        put(kWState, 38);
        FEN_CALL(Ov24EnterState);
        break;
    case 16: {
        // The name and the raised values into the member.
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, work() + kWMember);
        r[0] = r[4] + kMemName;
        r[1] = work() + kWName;
        r[2] = kMemNameBytes;
        FEN_CALL(TextCopyPadded);
        FEN_CYCLES(16);
        r[4] = fen::Ld32(r, work() + kWMember);
        fen::St16(r, r[4] + kMemHalf10, fen::Ld16(r, r[4] + kMemHalf10) + fen::LdS16(r, lit(kRaise10)));
        for (u32 i = 0; i < 2; i++) {
            fen::St8(r, r[4] + kMemBytes12 + i,
                     fen::Ld8(r, r[4] + kMemBytes12 + i) + fen::LdS16(r, lit(kRaise12) + 2 * i));
            fen::St8(r, r[4] + kMemBytes12 + 2 + i,
                     fen::Ld8(r, r[4] + kMemBytes12 + 2 + i) + fen::LdS16(r, lit(kRaise14) + 2 * i));
        }
        FEN_CALL_NTH(GameHalf5028Get, 1);
        FEN_CALL(SeenBitSet);
        put(kPString0, work() + kWEntryText);
        r[0] = 0;
        FEN_CALL_NTH(GameHalf5028Set, 1);
        put(kWNext, 21);
        put(kWState, kStateMessageWait);
        FEN_CALL(Ov24TextBoxEnsure);
        r[0] = kNamedSound;
        FEN_CALL(SndVeneer17c50);
        OV24_PRINT(kNamedFlags, lit(kNamedText), nthTextBoxPrintId + 10);
        break;
    }
    case 17:
        put(kWNext, 18);
        put(kWCountdown, kCountdownStart);
        break;
    case 18:
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, work() + kWCountdown) - 1;
        put(kWCountdown, r[0]);
        if (static_cast<s32>(r[0]) > 0) break;
        r[0] = kLeaveSound;
        FEN_CALL(SndIsActiveIdC);
        if (r[0] == 0) {
            r[0] = kLeaveSound;
            FEN_CALL(SndVeneer17c50);
        }
        put(kWNext, kStateEnd);
        put(kWState, kStateMessageWait);
        put(kPString0, work() + kWTextA);
        r[0] = 0;
        FEN_CALL_NTH(GameHalf5028Set, 2);
        OV24_PRINT(kNamedFlags, lit(kLeaveText), nthTextBoxPrintId + 11);
        break;
    case 19:
        // A free place in the roster's list: the member is made here; else
        // overlay 11's chooser hands one back.
        r[0] = 0;
        FEN_CALL(RosterFreeIndexFind);
        FEN_CYCLES(2);
        if (r[0] != 0xFFFFFFFF) {
            put(kWState, 15);
        } else {
            r[0] = fen::LdS8(r, work() + kWBox);
            FEN_CALL(TextBoxStepA);
            r[0] = fen::LdS8(r, work() + kWPanel);
            FEN_CALL(WinKindGSet);
            put(kWState, 20);
        }
        FEN_CALL(Ov24EnterState);
        break;
    case 20:
        r[0] = work() + kWDialogArgs;
        FEN_CALL(Rec44Init);
        FEN_CYCLES(6);
        fen::St16(r, work() + kDaId, kPanelPicture);
        FEN_CALL_NTH(GameHalf5028Get, 1);
        fen::St16(r, work() + kDaHalf36, r[0]);
        fen::St8(r, work() + kDaMode, kDialogArgsMode);
        put(kDaWord8, 0);
        FEN_CALL_NTH(GameHalf5028Get, 2);
        r[1] = r[0];
        r[0] = r[fen::SP] + kIds;
        r[2] = kIdsValue;
        r[3] = 0;
        FEN_CALL_NTH(KindPickFourIds, 2);
        FEN_CALL_NTH(GameHalf5028Get, 3);
        fen::OutArg(r, 0, r[fen::SP] + kIds);
        fen::OutArg(r, 1, kMemberFlag);
        r[1] = r[0];
        r[0] = work() + kWNewMember;
        r[2] = work() + kWName;
        r[3] = lit(kMemberBytes);
        FEN_CALL(RosterMemberInitB);
        r[0] = work() + kWNewMember;
        r[1] = kChooserFlag;
        FEN_CALL_OVERLAY(MemberOfferDlgOpenA);
        break;
    case 21:
        // A record for the new member, by chance.
        FEN_CALL(Rand16Next);
        r[1] = kChanceRange;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(4);
        if (static_cast<s32>(r[1]) >= static_cast<s32>(fen::LdS16(r, lit(kChanceThreshold))) ||
            fen::LdS16(r, work() + kWGiftId) == 0) {
            put(kWState, kStateEnd);
            break;
        }
        FEN_CALL(Ov24TextBoxEnsure);
        FEN_CALL(GameRecsFull);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            put(kWNext, 22);
            put(kWState, kStateMessageWait);
            fen::St8(r, work() + kWPanelVariant, 0);
            OV24_REFRESH(nthRec16SetByte2 + 8, nthWinKindGUpdate + 8);
            OV24_PRINT(lit(kFlagsA), lit(kGiftText), nthTextBoxPrintId + 12);
            break;
        }
        fen::St8(r, work() + kWPanelVariant, 0);
        OV24_REFRESH(nthRec16SetByte2 + 9, nthWinKindGUpdate + 9);
        OV24_PRINT(lit(kFlagsA), lit(kGiftText), nthTextBoxPrintId + 13);
        FEN_CYCLES(6);
        put(kWNext, 37);
        fen::St16(r, r[fen::SP] + kPair, fen::LdS16(r, work() + kWGiftId));
        fen::St16(r, r[fen::SP] + kPair + 2, 0);
        r[0] = r[fen::SP] + kPair;
        FEN_CALL(GameRecAddPair);
        FEN_CYCLES(6);
        fen::St8(r, r[fen::SP] + kRecord, 0);
        fen::St16(r, r[fen::SP] + kRecord + 2, fen::Ld16(r, r[fen::SP] + kPair + 2));
        fen::St16(r, r[fen::SP] + kRecord + 4, fen::Ld16(r, r[fen::SP] + kPair));
        r[0] = work() + kWGiftName;
        r[1] = r[fen::SP] + kRecord;
        r[2] = lit(kGiftNameFlags);
        FEN_CALL(GameRecFormatNameA);
        put(kPString0, work() + kWGiftName);
        break;
    case 22:
        put(kWNext, 23);
        put(kWState, kStateMessageWait);
        OV24_PRINT(lit(kFlagsA), lit(kFullText), nthTextBoxPrintId + 14);
        break;
    case 23:
        r[0] = fen::LdS8(r, work() + kWBox);
        FEN_CALL(TextBoxStepA);
        r[0] = fen::LdS8(r, work() + kWPanel);
        FEN_CALL(WinKindGSet);
        break;
    case 24:
        r[0] = work() + kWDialogArgs;
        FEN_CALL(Rec44Init);
        FEN_CYCLES(6);
        put(kDaWord12, 1);
        put(kDaWord40, 0);
        fen::St16(r, work() + kDaHalf20, fen::LdS16(r, work() + kWGiftId));
        r[0] = work() + kWDialogArgs;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(StateDispatch77Open);
        break;
    case 26:
        fen::OutArg(r, 0, kMainRows);
        r[0] = lit(kMainTemplate);
        r[1] = lit(kMainFlags);
        r[2] = 0;
        r[3] = lit(kMainItems);
        FEN_CALL_NTH(MenuBCreate, 1);
        fen::St8(r, work() + kWMenu, r[0]);
        break;
    case 29:
        fen::OutArg(r, 0, 0);
        r[0] = 0;
        r[1] = kSecondMenuFlags;
        r[2] = 0;
        r[3] = lit(kSecondItems);
        FEN_CALL_NTH(MenuBCreate, 2);
        fen::St8(r, work() + kWMenu, r[0]);
        break;
    case 31:
        put(kWNext, 32);
        FEN_CALL_OVERLAY(SceneTaskStart9);
        r[0] = fen::LdS8(r, work() + kWPanel);
        FEN_CALL(WinKindGSet);
        put(kPString0, work() + kWTextB);
        OV24_PRINT(kNamedFlags, lit(kNameIntroText), nthTextBoxPrintId + 15);
        break;
    case 32:
    case 33:
        if (state == 32) {
            r[0] = fen::LdS8(r, work() + kWBox);
            FEN_CALL(TextBoxClose);
            fen::St8(r, work() + kWBox, kNoWindow);
        }
        r[0] = kDialogMode;
        r[1] = work() + kWName;
        r[2] = 0;
        r[3] = work() + kWDialogText;
        FEN_CALL(DlgA488Open);
        break;
    case 34:
        r[0] = work() + kWEntryText;
        FEN_CALL(TextEntryOpen);
        break;
    case 37:
        r[0] = fen::LdS8(r, work() + kWPanel);
        FEN_CALL(WinKindGSet);
        r[0] = kGiftSound;
        FEN_CALL(SndVeneer17c50);
        OV24_PRINT(kGiftAddedFlags, kGiftAddedText, nthTextBoxPrintId + 16);
        put(kWNext, kStateEnd);
        break;
    case 38: put(kWCount, kPauseFrames); break;
    default: break; // 4, 11 to 13, 25, 27, 28, 30, 35, 36
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4);
}
} // namespace
#undef OV24_REFRESH
#undef OV24_PRINT

// Sets state r0 and runs its entry.
FEN_FUNC(Ov24SetState) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kLr);
    fen::St32(r, Work(r, kSetPool.pointer) + kWState, r[0]);
    return RunEntry(f, r, kSetPool, 1, 1, 1);
}

// Runs the entry of the state already set.
FEN_FUNC(Ov24EnterState) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kLr);
    return RunEntry(f, r, kEnterPool, 1, 1, 1);
}
