// The message-and-dialog process of overlay 26: its start, which takes the
// scene entry the script names, chooses the entry kind's list of message
// steps and fills the 77-state driver's argument record; its per-frame
// update, which prints the steps with their speakers' portraits, pauses and
// runs the driver; its exit and the close of its two windows.
#include "game/overlays/ov26/layout.h"

using namespace ov26;

namespace {
constexpr u32 kStartPool = 0x0238A530, kExitPool = 0x0238A59C, kUpdatePool = 0x0238A8F8, kClosePool = 0x0238A96C;
constexpr u32 kSpecialTextPool = 0x0238A8FC;
constexpr u32 kKind12IdPool = 0x0238A560;

// The start's scratch: the place byte, the dispatch's result {ok, s16, s16}
// at +2, game variable 2's elements 1 and 0.
constexpr u32 kScratchPlace = 0, kScratchResult = 2, kScratchFamilyA = 4, kScratchFamilyB = 6, kScratchElement1 = 8,
              kScratchElement0 = 12, kScratchBytes = 16;
constexpr u32 kEntryVariable = 2, kKindVariable = 104, kSubVariable = 105;
constexpr u32 kKindSkipsFamilyA = 10;
constexpr u32 kPlainDialog = 2;

// What an entry kind's message steps and driver record are.
enum class Kind : u8 { Plain, Shop, Quest, Fixed };
struct KindRow {
    u32 steps; // the pool word naming the step list
    Kind kind;
};
constexpr u32 kOtherSteps = 0x0238A564;
constexpr KindRow kKinds[] = {
    {0x0238A534, Kind::Plain},  {0x0238A538, Kind::Plain},  {0x0238A53C, Kind::Plain}, {0x0238A540, Kind::Plain},
    {kOtherSteps, Kind::Plain}, {kOtherSteps, Kind::Plain}, {0x0238A544, Kind::Plain}, {0x0238A548, Kind::Plain},
    {0x0238A54C, Kind::Plain},  {0x0238A550, Kind::Plain},  {0x0238A554, Kind::Shop},  {0x0238A558, Kind::Quest},
    {0x0238A55C, Kind::Fixed},
};
constexpr u32 kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr u32 kQuestStepsWithSub = 0x0238A55C;
constexpr u32 kShopMode = 3, kShopId = 504, kQuestMode = 4, kQuestModeByte = 6, kMemberWord = 1000;
constexpr u32 kPlaceSubFirst = 1, kPlaceSubLast = 4;

// The speakers of the message steps: the speaker code's word (a pool word,
// or an entry field), and the roster query that names its portrait.
enum class Speaker : u8 { Queried, EntryField, Fixed };
struct SpeakerRow {
    Speaker how;
    u32 word;  // Queried: pool word of the code; EntryField: the entry's s16; Fixed: the code
    u32 query; // Queried: the roster query
    bool portrait;
};
constexpr SpeakerRow kSpeakers[] = {
    {Speaker::Queried, 0x0238A900, 60, true},     {Speaker::Queried, 0x0238A904, 61, true},
    {Speaker::Queried, 0x0238A908, 63, true},     {Speaker::EntryField, kEntryHalf14, 0, true},
    {Speaker::EntryField, kEntryHalf16, 0, true}, {Speaker::Fixed, text::kSpeakerDefault, 0, false},
};
constexpr SpeakerRow kOtherSpeaker{Speaker::Fixed, 0x70000, 0, false};
constexpr u32 kSpeakerCount = sizeof kSpeakers / sizeof kSpeakers[0];

constexpr u32 kStepping = 0, kReading = 1, kListEnded = 2, kPausing = 3, kOpening = 4, kRunning = 5, kClosing = 6,
              kReporting = 7;
constexpr u32 kPauseFrames = 10, kDriverLast = 1;
constexpr u32 kDescriptor = 0, kUpdateFrame = 16;
} // namespace

// Starts the process over the scene entry that game variable 2 names: r0 = 1
// with the block set up, or 0 (the script told -1 when the entry does not
// apply).
FEN_FUNC(Ov26MsgStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kScratchBytes;
    r[0] = r[fen::SP] + kScratchPlace;
    FEN_CALL(GameVar215Check);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kScratchBytes;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    r[0] = kEntryVariable;
    r[1] = r[fen::SP] + kScratchElement0;
    r[2] = r[fen::SP] + kScratchElement1;
    FEN_CALL(GameVarPairGet);
    r[0] = fen::LdS8(r, r[fen::SP] + kScratchElement1);
    FEN_CALL(Area256Entry32At);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = r[fen::SP] + kScratchResult;
    r[1] = r[4];
    r[2] = fen::Ld8(r, r[fen::SP] + kScratchPlace);
    FEN_CALL(RecordKindDispatch13);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_CALL_OVERLAY(ScriptObjHelperA);
        r[0] = 0;
        r[fen::SP] += kScratchBytes;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    r[0] = kMsgBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(8);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kStartPool), r[5]);
    fen::St32(r, r[5] + kMState, 0);
    fen::St8(r, r[5] + kMEntryIndex, fen::Ld32(r, r[fen::SP] + kScratchElement1));
    fen::St32(r, r[5] + kMEntry, r[4]);
    r[0] = 0;
    r[1] = kKindVariable;
    r[2] = fen::Ld8(r, r[4] + kEntryKind);
    FEN_CALL_NTH(GameVarSet, 1);
    r[0] = 0;
    r[1] = kSubVariable;
    r[2] = fen::Ld8(r, r[4] + kEntrySub);
    FEN_CALL_NTH(GameVarSet, 2);
    r[0] = r[4];
    FEN_CALL(EntryHistoryPush);
    r[0] = r[5] + kMParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kMParams + text::kParamNameCodes, fen::LdS16(r, r[4] + kEntryHalf14));
    fen::St32(r, r[5] + kMParams + text::kParamNameCodes + 4, fen::LdS16(r, r[4] + kEntryHalf16));
    fen::St32(r, r[5] + kMParams + text::kParamRefCodes + 8, fen::LdS16(r, r[4] + kEntryHalf20));
    fen::St32(r, r[5] + kMParams + text::kParamValues + 8, 0);
    r[0] = r[5] + kMDialogArgs;
    FEN_CALL_NTH(Rec44Init, 1);
    r[0] = r[4];
    r[1] = r[5] + kMDialogArgs;
    FEN_CALL(Rec44FillFromEntry);
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kMDialogMode, kPlainDialog);
    fen::St32(r, r[5] + kMTextOffset, 0);
    // The kinds of the entry's family seen.
    if (fen::LdS16(r, r[fen::SP] + kScratchFamilyA) != 0 && fen::Ld8(r, r[4] + kEntryKind) != kKindSkipsFamilyA) {
        r[0] = fen::LdS16(r, r[fen::SP] + kScratchFamilyA);
        FEN_CALL_NTH(KindFlagGroupMark, 1);
    }
    FEN_CYCLES(2);
    if (fen::LdS16(r, r[fen::SP] + kScratchFamilyB) != 0) {
        r[0] = fen::LdS16(r, r[fen::SP] + kScratchFamilyB);
        FEN_CALL_NTH(KindFlagGroupMark, 2);
    }

    FEN_CYCLES(4);
    const u32 entryKind = fen::Ld8(r, r[4] + kEntryKind);
    const KindRow& k = entryKind < kKindCount ? kKinds[entryKind] : KindRow{kOtherSteps, Kind::Plain};
    fen::St32(r, r[5] + kMStep, fen::Ld32(r, k.steps));
    switch (k.kind) {
    case Kind::Plain: break;
    case Kind::Shop:
        fen::St32(r, r[5] + kMDialogMode, kShopMode);
        fen::St16(r, r[5] + kDaId, kShopId);
        break;
    case Kind::Quest:
        FEN_CYCLES(4);
        fen::St32(r, r[5] + kMDialogMode, kQuestMode);
        fen::St32(r, r[5] + kMTextOffset, fen::Ld8(r, r[4] + kEntrySub));
        r[0] = fen::Ld8(r, r[4] + kEntrySub);
        FEN_CALL(TallyBit608Set);
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[4] + kEntrySub) == 0) break;
        fen::St32(r, r[5] + kMStep, fen::Ld32(r, kQuestStepsWithSub));
        [[fallthrough]];
    case Kind::Fixed: {
        // The record cleared again, its word +40 kept.
        const bool quest = k.kind == Kind::Quest;
        r[3] = fen::Ld32(r, r[5] + kDaWord40);
        fen::St32(r, r[fen::SP] + kScratchElement0, r[3]);
        r[0] = r[5] + kMDialogArgs;
        FEN_CALL_NTH(Rec44Init, 2);
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kDaWord40, fen::Ld32(r, r[fen::SP] + kScratchElement0));
        if (!quest) {
            fen::St16(r, r[5] + kDaId, fen::Ld32(r, kKind12IdPool));
            fen::St8(r, r[5] + kDaMode, 0);
            break;
        }
        fen::St16(r, r[5] + kDaId, fen::LdS16(r, r[4] + kEntryHalf14));
        r[0] = fen::Ld8(r, r[4] + kEntrySub);
        if (r[0] >= kPlaceSubFirst && r[0] <= kPlaceSubLast) {
            r[0] = r[4] + kEntryPlace;
            FEN_CALL(Def18HalfAt);
        } else {
            r[0] = 1;
        }
        fen::St32(r, r[5] + kDaWord4, r[0]);
        r[0] = fen::LdS16(r, r[4] + kEntryHalf14);
        r[1] = 0;
        FEN_CALL(RosterAnyMemberMatch);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            fen::St8(r, r[5] + kDaMode, 0);
            fen::St32(r, r[5] + kDaWord8, kMemberWord);
        } else {
            fen::St16(r, r[5] + kDaHalf36, fen::LdS16(r, r[4] + kEntryHalf14));
            fen::St8(r, r[5] + kDaMode, kQuestModeByte);
        }
        break;
    }
    }
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kMBox, kNoWindow);
    fen::St8(r, r[5] + kMPortrait, kNoWindow);
    r[0] = 1;
    r[fen::SP] += kScratchBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Closes the windows still open and frees the block, when there is one.
FEN_FUNC(Ov26MsgExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (Work(r, kExitPool) == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov26MsgCloseWindows);
    FEN_CYCLES(3);
    r[0] = Work(r, kExitPool);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kExitPool), 0);
    FEN_POP_RETURN(kR3);
}

// One frame of the process: r0 = 1, or 4 once the script has its 1.
FEN_FUNC(Ov26MsgUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kUpdateFrame;
    r[4] = Work(r, kUpdatePool);
    switch (fen::Ld32(r, r[4] + kMState)) {
    case kStepping: {
        FEN_CYCLES(8);
        r[5] = fen::Ld32(r, r[4] + kMStep);
        fen::St32(r, r[4] + kMStep, r[5] + kStepBytes);
        r[6] = fen::Ld16(r, r[5] + kStepText);
        if (r[6] == 0) {
            fen::St32(r, r[4] + kMState, kListEnded);
            break;
        }
        if (r[6] == fen::Ld32(r, kSpecialTextPool)) r[6] = (r[6] + fen::Ld32(r, r[4] + kMTextOffset)) & 0xFFFF;
        // The speaker: its code into the parameters, its portrait's id.
        const u32 code = fen::LdS8(r, r[5] + kStepSpeaker);
        const SpeakerRow& s = code < kSpeakerCount ? kSpeakers[code] : kOtherSpeaker;
        switch (s.how) {
        case Speaker::Queried:
            r[2] = fen::Ld32(r, s.word);
            fen::St32(r, r[4] + kMSpeaker, r[2]);
            r[0] = s.query;
            r[1] = r[4];
            r[3] = 0;
            FEN_CALL(ScriptRosterSwitchArgs);
            r[7] = r[0];
            break;
        case Speaker::EntryField:
            r[7] = fen::LdS16(r, fen::Ld32(r, r[4] + kMEntry) + s.word);
            fen::St32(r, r[4] + kMSpeaker, r[7]);
            break;
        case Speaker::Fixed: fen::St32(r, r[4] + kMSpeaker, s.word); break;
        }
        if (s.portrait) {
            FEN_CYCLES(3);
            r[0] = r[fen::SP] + kDescriptor;
            FEN_CALL(Rec16Init);
            r[0] = r[fen::SP] + kDescriptor;
            r[1] = r[7];
            FEN_CALL(Rec16InitId);
            FEN_CYCLES(3);
            if (fen::LdS8(r, r[4] + kMPortrait) == fen::Sext8(kNoWindow)) {
                r[0] = 0;
                r[1] = 3;
                r[2] = 1;
                FEN_CALL(WinKindGCreate);
                fen::St8(r, r[4] + kMPortrait, r[0]);
            }
            r[0] = fen::LdS8(r, r[4] + kMPortrait);
            r[1] = r[fen::SP] + kDescriptor;
            FEN_CALL(WinKindGUpdate);
        }
        FEN_CYCLES(3);
        if (fen::LdS8(r, r[4] + kMBox) == fen::Sext8(kNoWindow)) {
            r[0] = 0;
            FEN_CALL(TextBoxCreate);
            fen::St8(r, r[4] + kMBox, r[0]);
        }
        FEN_CYCLES(5);
        r[0] = fen::LdS8(r, r[4] + kMBox);
        r[1] = fen::Ld16(r, r[5] + kStepFlags);
        r[2] = r[6];
        r[3] = r[4] + kMParams;
        FEN_CALL(TextBoxPrintId);
        fen::St32(r, r[4] + kMState, kReading);
        break;
    }
    case kReading:
    case kListEnded:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kMBox);
        if (r[0] != fen::Sext8(kNoWindow)) {
            FEN_CALL(TextBoxBusy);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
        }
        if (fen::Ld32(r, r[4] + kMState) == kReading) {
            fen::St32(r, r[4] + kMState, kStepping);
            break;
        }
        FEN_CALL(Ov26MsgCloseWindows);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kMPause, kPauseFrames);
        fen::St32(r, r[4] + kMState, kPausing);
        break;
    case kPausing:
    case kOpening:
    case kRunning:
        if (fen::Ld32(r, r[4] + kMState) == kPausing) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[4] + kMPause);
            if (static_cast<s32>(r[0]) > 0) {
                fen::St32(r, r[4] + kMPause, r[0] - 1);
                break;
            }
            fen::St32(r, r[4] + kMState, kOpening);
        }
        if (fen::Ld32(r, r[4] + kMState) == kOpening) {
            FEN_CYCLES(4);
            r[0] = r[4] + kMDialogArgs;
            r[1] = fen::Ld32(r, r[4] + kMDialogMode);
            r[2] = 0;
            FEN_CALL(StateDispatch77Open);
            fen::St32(r, r[4] + kMState, kRunning);
        }
        FEN_CALL(StateDispatch77);
        FEN_CYCLES(2);
        if (r[0] == kDriverLast) fen::St32(r, r[4] + kMState, kClosing);
        break;
    case kClosing:
        FEN_CALL(StateDispatch77Close);
        fen::St32(r, r[4] + kMState, kReporting);
        break;
    case kReporting:
        r[0] = 1;
        FEN_CALL_OVERLAY(ScriptObjHelperA);
        r[0] = kEnd;
        r[fen::SP] += kUpdateFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    default: break;
    }
    r[0] = kGoOn;
    r[fen::SP] += kUpdateFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Closes the text box and the portrait window, those that are open.
FEN_FUNC(Ov26MsgCloseWindows) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, Work(r, kClosePool) + kMBox);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(TextBoxClose);
        fen::St8(r, Work(r, kClosePool) + kMBox, kNoWindow);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, Work(r, kClosePool) + kMPortrait);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR3);
    FEN_CALL(WinKindGClose);
    fen::St8(r, Work(r, kClosePool) + kMPortrait, kNoWindow);
    FEN_POP_RETURN(kR3);
}
