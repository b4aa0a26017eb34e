// A conversation between an actor and a target: the refusals, both names in
// the message slots, the two turning to each other, then the target's own
// sequence, the area settlement with a watcher, the two routines of the
// goal's kind-7 client, or a line picked from the talk texts by mood.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRefuseMessagePool = 0x022F5D9C, kNoAnswerMessagePool = 0x022F5DA0,
              kSettlementClosedMessagePool = 0x022F5DA8;
constexpr u32 kPointsCapPool = 0x022F5DAC, kFixedTextPool = 0x022F5DB0, kTextKeyPool = 0x022F5DB4,
              kComparisonStringPool = 0x022F5DB8, kFallbackStringPool = 0x022F5DBC;
constexpr u32 kTalkKindFixed = 214, kTalkKindSpeaker = 215, kClientKind = 7;
constexpr u32 kKeyPlainOffset = 27, kPickTries = 20;
constexpr u32 kMoodCalm = 0, kMoodLow = 1, kMoodLowAble = 2;
constexpr u32 kConditionRefused = 1, kNameForm = 7, kDialogueSlot = 3;
constexpr u32 kSubGoalByte18 = 0x18, kFaceBack = 4, kSpeakerFlag = 2;
// Frame: one outgoing stack word, then the message-box record.
constexpr u32 kTalkRecord = 8, kTalkFrame = 24;
} // namespace

// The entity on the tile in front, when it is an actor and the actor is of
// the party; it then faces the actor.
FEN_FUNC(TalkToFrontEntity) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(FrontTileTest);
    FEN_CYCLES(6);
    r[1] = r[0];
    if (r[1] == 0 || fen::Ld32(r, r[1] + kEntKind) != kKindActor ||
        fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) != 0)
        r[1] = 0;
    r[0] = r[4];
    r[2] = ~0u;
    FEN_CALL(TalkToEntity);
    FEN_POP_RETURN(kR4);
}

// The leader talks to the entity of the record's slot, which then faces down.
FEN_FUNC(TalkToSlotEntity) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld8(r, r[0] + 4);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[4], 2));
    r[2] = 0;
    FEN_CALL(TalkToEntity);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(TalkToEntity) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kTalkFrame;
    r[4] = r[0]; // A
    r[5] = r[1]; // T
    r[6] = r[2]; // facing for T
    const auto leave = [&]() { r[fen::SP] += kTalkFrame; };
    bool refuse = r[5] == 0;
    if (!refuse) {
        FEN_CALL_NTH(EntityStatusBDTest, 1);
        FEN_CYCLES(2);
        refuse = r[0] == 0;
    }
    if (!refuse) {
        FEN_CYCLES(4);
        r[7] = fen::Ld32(r, r[4] + kEntData); // DA
        r[8] = fen::Ld32(r, r[5] + kEntData); // DT
        r[0] = fen::Ld8(r, r[8] + kDataByteBC);
        FEN_CALL(IdRangeF0Check);
        FEN_CYCLES(2);
        r[9] = r[0]; // special
        if (r[9] == 0) {
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 1;
            FEN_CALL_NTH(EntityConditionState, 1);
            FEN_CYCLES(2);
            refuse = r[0] == kConditionRefused;
            if (!refuse) {
                r[0] = r[5];
                r[1] = r[4];
                r[2] = 1;
                FEN_CALL_NTH(EntityConditionState, 2);
                FEN_CYCLES(2);
                refuse = r[0] == kConditionRefused;
            }
        }
    }
    if (refuse) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::Ld32(r, kRefuseMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 1);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CALL_NTH(SecondStateBase, 1);
    FEN_CYCLES(4);
    r[1] = 0;
    r[2] = r[8];
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL_NTH(FormatCreatureName, 1);
    FEN_CALL_NTH(SecondStateBase, 2);
    FEN_CYCLES(4);
    r[1] = 1;
    r[2] = r[8];
    r[3] = kNameForm;
    fen::OutArg(r, 0, 0);
    FEN_CALL_NTH(FormatCreatureName, 2);
    FEN_CYCLES(1);
    r[0] = kDialogueSlot;
    FEN_CALL(GoalEntryTextToSlot);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ClearSpecialC4BDStatus);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL_NTH(EntityStatusBDTest, 2);
    FEN_CYCLES(2);
    bool answers = r[0] != 0;
    if (answers) {
        r[0] = r[5];
        r[1] = 1;
        FEN_CALL(EntityStatusGate);
        FEN_CYCLES(2);
        answers = r[0] == 0;
    }
    // The actor turns to the target in both cases.
    FEN_CYCLES(3);
    r[0] = r[4] + kEntTileX;
    r[1] = r[5] + kEntTileX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL_NTH(SetDirectionVeneer, 1);
    if (!answers) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::Ld32(r, kNoAnswerMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 2);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = static_cast<s32>(r[6]) >= 0 ? r[6] : fen::Ld8(r, r[7] + kDataDirection) + kFaceBack;
    FEN_CALL_NTH(SetDirectionVeneer, 2);
    FEN_CYCLES(2);
    if (r[9] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(RunEntityOfferSequence);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataKeep) == 1) {
        FEN_CALL(AreaSettleByTalk);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataByteBC) == kClientKind) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, ModeState(r) + kMsExtraFloorEnd) != 0) {
            r[0] = 0;
            r[1] = fen::Ld32(r, kSettlementClosedMessagePool);
            r[2] = 1;
            FEN_CALL_NTH(OpenMessageBoxA, 3);
        } else {
            FEN_CALL(ModeSub760Ptr);
            FEN_CYCLES(3);
            const bool escort = fen::Ld8(r, r[0] + kSubGoalByte18) != 0;
            r[0] = r[5];
            if (escort)
                FEN_CALL(GoalEscortTalk);
            else
                FEN_CALL(GoalClientTalk);
        }
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    // The mood: below four fifths of the capped maximum the target is low.
    FEN_CYCLES(10);
    r[0] = fen::LdS16(r, r[8] + kDataBonusMax) + fen::LdS16(r, r[8] + kDataBaseMax);
    r[1] = fen::Ld32(r, kPointsCapPool);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) r[0] = r[1];
    r[0] = fen::Lsl(r[0], 3);
    r[1] = 10;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(3);
    r[10] = kMoodCalm;
    if (static_cast<s32>(fen::LdS16(r, r[8] + kDataPoints)) < static_cast<s32>(r[0])) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityPointsBelowQuarter, 1);
        FEN_CYCLES(2);
        r[10] = r[0] != 0 ? kMoodLowAble : kMoodLow;
    }
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(3);
    r[11] = r[0]; // B
    if (fen::Ld8(r, r[8] + kDataStatus) == kTalkKindFixed) {
        r[0] = r[11];
        r[1] = fen::Ld32(r, kFixedTextPool);
        FEN_CALL_NTH(TextCopyByIdVeneer, 1);
    } else {
        r[0] = r[5];
        FEN_CALL(CountUsedActionSlots);
        FEN_CYCLES(2);
        r[9] = r[0]; // the first pick stays
        for (r[7] = kPickTries;;) {
            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL(TalkTextKey);
            FEN_CYCLES(5);
            r[6] = r[0]; // key
            r[1] = fen::Ld32(r, kTextKeyPool);
            r[2] = 0;
            if (r[6] != r[1] - kKeyPlainOffset && r[6] != r[1]) {
                r[0] = fen::Ld8(r, r[8] + kDataStatus);
                FEN_CALL(TalkTextVariant);
                FEN_CYCLES(1);
                r[2] = r[0];
            }
            FEN_CYCLES(3);
            r[0] = r[6];
            r[1] = r[10];
            FEN_CALL(TextIdPickVariant);
            FEN_CYCLES(2);
            r[1] = r[0];
            r[0] = r[11];
            FEN_CALL_NTH(TextCopyByIdVeneer, 2);
            FEN_CYCLES(2);
            if (r[9] != 0) break;
            r[0] = r[11];
            r[1] = fen::Ld32(r, kComparisonStringPool);
            FEN_CALL(TextVeneer20880);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
            r[7] -= 1;
            if (r[7] == 0) {
                FEN_CYCLES(3);
                r[0] = r[11];
                r[1] = fen::Ld32(r, kFallbackStringPool);
                FEN_CALL(StrCopy);
                break;
            }
        }
    }
    FEN_CYCLES(4);
    r[6] = 0; // speaker flag
    if (fen::Ld8(r, r[8] + kDataStatus) == kTalkKindSpeaker) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityPointsBelowQuarter, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) r[6] = kSpeakerFlag;
    }
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kTalkRecord;
    r[1] = fen::LdS16(r, r[8] + kDataKindId);
    r[2] = r[6];
    FEN_CALL(InitRec16Default);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[fen::SP] + kTalkRecord;
    r[2] = r[11];
    r[3] = 1;
    FEN_CALL(MessageBoxRunForEntity);
    leave();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
