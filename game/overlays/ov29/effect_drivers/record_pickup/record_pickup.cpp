// The party leader taking the record on a tile (a value for the slot word, a
// stack merged up to 99, a free carried slot or the leader's own field), the
// scripted offers of an addressed entity with their price of 100, and a
// record handed to the game state's store.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kPickExtraPool = 0x02345510, kPickRefusedTextPool = 0x02345514, kPickHeldTextPool = 0x02345518,
              kPickValueSoundPool = 0x0234551C, kPickValueTextPool = 0x02345520, kPickSoundPool = 0x02345528,
              kPickOwnTextPool = 0x0234552C, kPickStoredTextPool = 0x02345530, kPickNotStoredTextPool = 0x02345534;
constexpr u32 kRecordArgument = 0x40000;
constexpr u32 kValueClass = 6, kCondValueMark = 0x1B, kValueMark = 0x20, kValueFrameTag = 0x62;
constexpr u32 kStackableBelow = 11, kStackMax = 99, kNotStackable = 0x02, kVariant = 0x08;
// PickUpTileRecord's frame: the candidates' record pointers, then their
// indexes (-1 for the leader's own field).
constexpr u32 kPickFrame = 8 * gamestate::kArrayRecords, kPickIndexes = 4 * gamestate::kArrayRecords;

constexpr u32 kStoreHidden = 0x80;

constexpr u32 kExchangeWordPool = 0x02344A60, kChoiceWordsPool = 0x02344A74;
constexpr u32 kPrice = 100, kFirstSelector = 16, kExchanges = 5;
constexpr u32 kOnceTextPool = 0x02344A6C, kAnimMode = 4, kAnimValue = 0x4000, kClosingText = 0xF50,
              kFourthQuestionText = 0xF40;
constexpr u32 kMsExchangeOnce = 0x77E;
constexpr u32 kRandomRecordChance = 50, kRandomRecordId = 70, kRecordMode = 2;

// Message argument 0 names record r6.
fen::Flow NameRecord(fen::Frame& f, u32* r, u32 nthSetSecondWordCAC, u32 nthTextSlotEntrySet) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = kRecordArgument;
    FEN_CALL_NTH(SetSecondWordCAC, nthSetSecondWordCAC);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[6];
    r[2] = fen::Ld32(r, kPickExtraPool);
    FEN_CALL_NTH(TextSlotEntrySet, nthTextSlotEntrySet);
    return fen::Flow::Next;
}
fen::Flow NameLeader(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, nth);
    return fen::Flow::Next;
}
fen::Flow LogLeader(fen::Frame& f, u32* r, u32 pool, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, pool);
    FEN_CALL_NTH(LogMessageIfSeen, nth);
    return fen::Flow::Next;
}
// The tile object at position r7 taken off.
fen::Flow RemoveObject(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = 1;
    FEN_CALL_NTH(TileEntityPairOp, nth);
    return fen::Flow::Next;
}
fen::Flow Notice(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[6] + kGameRecId);
    FEN_CALL_NTH(ShowHintForId, nth);
    return fen::Flow::Next;
}
fen::Flow PlayPickSound(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kPickSoundPool);
    FEN_CALL_NTH(PlaySoundId, nth);
    return fen::Flow::Next;
}
u32 Candidate(u32* r, u32 j) { return fen::Ld32(r, r[fen::SP] + 4 * j); }
u32 IndexOf(u32* r, u32 j) { return fen::Ld32(r, r[fen::SP] + kPickIndexes + 4 * j); }
} // namespace

// The leader takes the record of the tile object at position r0; r1 shows
// the messages of the refusals.
FEN_FUNC(PickUpTileRecord) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kPickFrame;
    r[7] = r[0];
    r[8] = r[1];
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[0] = fen::LdS16(r, r[7] + 0);
    r[1] = fen::LdS16(r, r[7] + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kTrObject);
    const auto done = [&] { r[fen::SP] += kPickFrame; };
    if (r[0] == 0 || fen::Ld32(r, r[0] + kEntKind) != kKindObject3) {
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CALL(EntityDataBlock_at_022E1610);
    FEN_CYCLES(3);
    r[6] = r[0]; // the record
    if (fen::Ld8(r, r[5] + kDataRef0) == 0) {
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[8];
        FEN_CALL_NTH(GoalSecondObjectUse, 1);
        FEN_CYCLES(2);
        if (r[0] == 0 && r[8] != 0) {
            FEN_DO(NameRecord(f, r, 1, 1));
            FEN_DO(NameLeader(f, r, 1));
            FEN_DO(LogLeader(f, r, kPickRefusedTextPool, 1));
        }
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(EntityStatus104Notice);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[8] != 0) {
            FEN_DO(NameRecord(f, r, 2, 2));
            FEN_DO(NameLeader(f, r, 2));
            FEN_DO(LogLeader(f, r, kPickHeldTextPool, 2));
        }
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = fen::LdS16(r, r[6] + kGameRecId);
    FEN_CALL(GameStateVeneerA);
    FEN_CYCLES(2);
    if (r[0] == kValueClass) {
        r[0] = r[4];
        r[1] = kCondValueMark;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, r[6] + kGameRecFlags, fen::Ld8(r, r[6] + kGameRecFlags) | kValueMark);
        r[0] = r[6];
        FEN_CALL(GameRecCalc);
        FEN_CYCLES(2);
        r[9] = r[0];
        r[0] = fen::Ld32(r, kPickValueSoundPool);
        FEN_CALL_NTH(PlaySoundId, 1);
        FEN_CYCLES(2);
        r[0] = kValueFrameTag;
        FEN_CALL(ModeWaitFrame);
        FEN_CYCLES(2);
        r[0] = r[9];
        FEN_CALL(GameSlotWordCall);
        FEN_DO(NameRecord(f, r, 3, 3));
        FEN_DO(RemoveObject(f, r, 1));
        FEN_DO(LogLeader(f, r, kPickValueTextPool, 3));
        FEN_DO(Notice(f, r, 1));
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }

    // The candidates: the leader's own field, or the game records.
    FEN_CYCLES(3);
    if (fen::Ld8(r, ModeState(r) + kMsRunParam09) == 0) {
        fen::St32(r, r[fen::SP], r[5] + kDataHeldItem);
        fen::St32(r, r[fen::SP] + kPickIndexes, 0xFFFFFFFF);
        r[9] = 1;
    } else {
        for (r[10] = 0; r[10] < gamestate::kArrayRecords; r[10]++) {
            FEN_CYCLES(4);
            r[0] = r[10];
            FEN_CALL(GameRecAt);
            fen::St32(r, r[fen::SP] + 4 * r[10], r[0]);
            fen::St32(r, r[fen::SP] + kPickIndexes + 4 * r[10], r[10]);
        }
        FEN_CALL(GameRecCapacity);
        r[9] = r[0];
    }

    // A stack of the same id and variant to merge into: the fullest below 99.
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[6] + kGameRecFlags);
    if (static_cast<s32>(fen::LdS16(r, r[6] + kGameRecId)) < static_cast<s32>(kStackableBelow) &&
        (r[0] & kNotStackable) == 0) {
        r[10] = 0xFFFFFFFF;
        for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(r[9]); r[1]++) {
            FEN_CYCLES(10);
            r[2] = Candidate(r, r[1]);
            r[3] = fen::Ld8(r, r[2] + kGameRecFlags);
            if ((r[3] & kIrInUse) == 0 || (r[3] & kNotStackable) != 0 ||
                fen::LdS16(r, r[2] + kGameRecId) != fen::LdS16(r, r[6] + kGameRecId) ||
                (r[3] & kVariant) != (fen::Ld8(r, r[6] + kGameRecFlags) & kVariant) ||
                fen::Ld16(r, r[2] + kGameRecValue) == kStackMax)
                continue;
            if (static_cast<s32>(r[10]) < 0 ||
                fen::Ld16(r, r[2] + kGameRecValue) > fen::Ld16(r, Candidate(r, r[10]) + kGameRecValue))
                r[10] = r[1];
        }
        if (static_cast<s32>(r[10]) >= 0) {
            FEN_CYCLES(6);
            r[2] = Candidate(r, r[10]);
            r[0] = fen::Ld16(r, r[6] + kGameRecValue) + fen::Ld16(r, r[2] + kGameRecValue);
            fen::St16(r, r[2] + kGameRecValue,
                      static_cast<s32>(r[0]) > static_cast<s32>(kStackMax) ? kStackMax : r[0]);
            FEN_CALL(GameRecsToParty);
            FEN_DO(NameRecord(f, r, 4, 4));
            FEN_DO(RemoveObject(f, r, 2));
            FEN_DO(PlayPickSound(f, r, 2));
            FEN_DO(
                LogLeader(f, r, static_cast<s32>(IndexOf(r, r[10])) < 0 ? kPickOwnTextPool : kPickStoredTextPool, 4));
            FEN_DO(Notice(f, r, 2));
            done();
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
    }

    // A free slot.
    for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[9]); r[10]++) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, Candidate(r, r[10]) + kGameRecFlags) & kIrInUse) == 0) break;
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[8];
    FEN_CALL_NTH(GoalSecondObjectUse, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    if (r[10] == r[9]) {
        if (r[8] != 0) {
            FEN_DO(NameRecord(f, r, 5, 5));
            FEN_DO(NameLeader(f, r, 3));
            FEN_DO(LogLeader(f, r, kPickRefusedTextPool, 5));
        }
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_DO(PlayPickSound(f, r, 3));
    FEN_CYCLES(3);
    if (static_cast<s32>(IndexOf(r, r[10])) < 0) {
        FEN_CYCLES(6);
        for (u32 b = 0; b < kGameRecBytes; b += 2) fen::St16(r, r[5] + kDataHeldItem + b, fen::Ld16(r, r[6] + b));
        FEN_DO(NameRecord(f, r, 6, 6));
        FEN_DO(RemoveObject(f, r, 3));
        FEN_DO(LogLeader(f, r, kPickOwnTextPool, 6));
        FEN_DO(Notice(f, r, 3));
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[6];
    FEN_CALL(GoalObjectState);
    FEN_CYCLES(2);
    r[9] = r[0];
    r[0] = r[6];
    FEN_CALL(TryAddGameRecord);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(NameLeader(f, r, 4));
        FEN_DO(LogLeader(f, r, kPickNotStoredTextPool, 7));
        FEN_DO(Notice(f, r, 4));
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_DO(NameRecord(f, r, 7, 7));
    FEN_DO(RemoveObject(f, r, 4));
    FEN_DO(LogLeader(f, r, kPickStoredTextPool, 8));
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[9];
    FEN_CALL(GoalObjectAction);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_DO(Notice(f, r, 5));
    done();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Record r0 handed to the game state's store with its bit 7 hidden; 0 when
// stored (bit 7 back), 1 when refused (bit 7 left clear).
FEN_FUNC(TryAddGameRecord) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, r[4] + kGameRecFlags) & kStoreHidden;
    if (r[5] != 0) fen::St8(r, r[4] + kGameRecFlags, fen::Ld8(r, r[4] + kGameRecFlags) & ~kStoreHidden);
    FEN_CALL(GameStateVeneerD);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[5] != 0) fen::St8(r, r[4] + kGameRecFlags, fen::Ld8(r, r[4] + kGameRecFlags) | kStoreHidden);
    FEN_CALL(RefreshPartyAndFlag65);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// r4 entity A, r5 entity B, r6 the choice words.
fen::Flow Say(fen::Frame& f, u32* r, u32 text, u32 nth) {
    FEN_CYCLES(4);
    r[0] = text >= 0x02000000 ? fen::Ld32(r, text) : text;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(MessagePromptA, nth);
    return fen::Flow::Next;
}
fen::Flow Ask(fen::Frame& f, u32* r, u32 text, u32 choice, u32 nth) {
    FEN_CYCLES(5);
    r[0] = text >= 0x02000000 ? fen::Ld32(r, text) : text;
    r[1] = r[5];
    r[2] = 0;
    r[3] = fen::Ld32(r, r[6] + choice);
    FEN_CALL_NTH(MessagePromptCloseSide, nth);
    return fen::Flow::Next;
}
fen::Flow PriceArgument(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = 0;
    r[1] = kPrice;
    FEN_CALL_NTH(SetSecondWordCC0, nth);
    return fen::Flow::Next;
}
fen::Flow CanPay(fen::Frame& f, u32* r, bool& can, u32 nth) {
    FEN_CALL_NTH(GameSlotWordGet, nth);
    can = static_cast<s32>(r[0]) >= static_cast<s32>(kPrice);
    return fen::Flow::Next;
}
fen::Flow Pay(fen::Frame& f, u32* r, u32 text, u32 nthSlotWordDeduct, u32 nthMessagePromptA, u32 nthScreenSequenceC) {
    FEN_CYCLES(2);
    r[0] = kPrice;
    FEN_CALL_NTH(SlotWordDeduct, nthSlotWordDeduct);
    FEN_DO(Say(f, r, text, nthMessagePromptA));
    FEN_CALL_NTH(ScreenSequenceC, nthScreenSequenceC);
    return fen::Flow::Next;
}
fen::Flow Act(fen::Frame& f, u32* r, u32 other, u32 valuePool, u32 nth) {
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = other;
    r[2] = fen::Ld32(r, valuePool);
    FEN_CALL_NTH(UseDefOnParty, nth);
    return fen::Flow::Next;
}
fen::Flow ScreenStep(fen::Frame& f, u32* r, u32 valuePool, u32 nth) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, valuePool);
    FEN_CALL_NTH(ScreenSequenceD, nth);
    return fen::Flow::Next;
}
} // namespace

// Entity B (r1) offers A (r0) the exchange its byte +0xBC chooses (16 to
// 20), each for a price of 100 from the slot word once its choice is taken.
FEN_FUNC(RunEntityOfferSequence) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8; // a record built by exchange 2
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(EntityExists_at_02344AF8, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_02344AF8, 2);
    }
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 1;
    FEN_CALL(ScreenSequenceA);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL_NTH(MarkEntityPair, 1);
    FEN_CYCLES(5);
    r[6] = fen::Ld32(r, kChoiceWordsPool);
    r[7] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataByteBC) - kFirstSelector;
    if (r[7] < kExchanges) {
        FEN_CYCLES(5);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, kExchangeWordPool);
        r[3] = r[7];
        FEN_CALL(FaceEntityToward);
        bool can = false;
        switch (r[7]) {
        case 0: FEN_DO(Say(f, r, 0x02344A64, 1)); break;
        case 1:
            FEN_CYCLES(3);
            if (fen::Ld8(r, ModeState(r) + kMsExchangeOnce) != 0) {
                FEN_DO(Say(f, r, kOnceTextPool, 2));
                break;
            }
            FEN_DO(PriceArgument(f, r, 1));
            FEN_DO(Say(f, r, 0x02344A70, 3));
            FEN_DO(Ask(f, r, 0x02344A78, 4, 1));
            if (r[0] == 0) {
                FEN_DO(Say(f, r, 0x02344A7C, 4));
                break;
            }
            FEN_DO(CanPay(f, r, can, 1));
            if (!can) {
                FEN_DO(Say(f, r, 0x02344A80, 5));
                break;
            }
            FEN_DO(Pay(f, r, 0x02344A84, 1, 6, 1));
            for (u32 twice = 0; twice < 2; twice++) {
                FEN_CYCLES(4);
                r[0] = kAnimMode;
                r[1] = kAnimValue;
                r[2] = 0;
                FEN_CALL(SetSlotAnimMode);
                FEN_CYCLES(2);
                r[0] = 0;
                FEN_CALL(WaitSlotAnim);
            }
            FEN_DO(Act(f, r, 0, 0x02344A88, 1));
            FEN_CALL_NTH(ScreenSequenceC, 2);
            FEN_DO(ScreenStep(f, r, 0x02344A8C, 1));
            FEN_CYCLES(3);
            fen::St8(r, ModeState(r) + kMsExchangeOnce, 1);
            FEN_DO(Say(f, r, kClosingText, 7));
            break;
        case 2:
            FEN_DO(PriceArgument(f, r, 2));
            FEN_DO(Say(f, r, 0x02344A90, 8));
            FEN_DO(Ask(f, r, 0x02344A94, 8, 2));
            if (r[0] == 0) {
                FEN_DO(Say(f, r, 0x02344A98, 9));
                break;
            }
            FEN_CALL(GameRecsFull);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                FEN_DO(Say(f, r, 0x02344A9C, 10));
                break;
            }
            FEN_DO(CanPay(f, r, can, 2));
            if (!can) {
                FEN_DO(Say(f, r, 0x02344AA0, 11));
                break;
            }
            FEN_DO(Pay(f, r, 0x02344AA4, 2, 12, 3));
            FEN_CYCLES(2);
            r[0] = 100;
            FEN_CALL(StreamRandBelow);
            FEN_CYCLES(2);
            if (static_cast<s32>(r[0]) < static_cast<s32>(kRandomRecordChance)) {
                r[0] = kRandomRecordId;
            } else {
                FEN_CALL(RandomEntryFromBlock4);
            }
            FEN_CYCLES(4);
            r[7] = r[0];
            r[0] = 1;
            r[1] = r[4];
            r[2] = 0;
            FEN_CALL(FormatEntityName);
            FEN_CYCLES(3);
            r[0] = 0;
            r[1] = r[7];
            FEN_CALL(MessageArgVeneer);
            FEN_CYCLES(4);
            r[0] = r[fen::SP];
            r[1] = r[7];
            r[2] = kRecordMode;
            FEN_CALL(CallLiteralWith0);
            FEN_CYCLES(2);
            r[0] = r[fen::SP];
            FEN_CALL(TryAddGameRecord);
            FEN_DO(ScreenStep(f, r, 0x02344AA8, 2));
            FEN_DO(ScreenStep(f, r, 0x02344AAC, 3));
            FEN_DO(ScreenStep(f, r, 0x02344AB0, 4));
            FEN_DO(Say(f, r, 0x02344AB4, 13));
            break;
        case 3:
            FEN_DO(PriceArgument(f, r, 3));
            FEN_DO(Say(f, r, 0x02344AB8, 14));
            FEN_DO(Ask(f, r, 0x02344ABC, 0xC, 3));
            if (r[0] == 0) {
                FEN_DO(Say(f, r, 0x02344AC0, 15));
                break;
            }
            FEN_CALL(GameRecsCountBit3);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                FEN_DO(Say(f, r, 0x02344AC4, 16));
                break;
            }
            FEN_DO(CanPay(f, r, can, 3));
            if (!can) {
                FEN_DO(Say(f, r, 0x02344AC8, 17));
                break;
            }
            FEN_DO(Pay(f, r, 0x02344ACC, 3, 18, 4));
            FEN_DO(Act(f, r, r[4], 0x02344AD0, 2));
            FEN_CALL_NTH(ScreenSequenceC, 5);
            FEN_DO(ScreenStep(f, r, 0x02344AD4, 5));
            FEN_DO(Say(f, r, 0x02344AD8, 19));
            break;
        default:
            FEN_DO(PriceArgument(f, r, 4));
            FEN_DO(Say(f, r, 0x02344ADC, 20));
            FEN_DO(Ask(f, r, kFourthQuestionText, 0x10, 4));
            if (r[0] == 0) {
                FEN_DO(Say(f, r, 0x02344AE0, 21));
                break;
            }
            FEN_DO(CanPay(f, r, can, 4));
            if (!can) {
                FEN_DO(Say(f, r, 0x02344AE4, 22));
                break;
            }
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, 0x02344AE8);
            r[1] = r[5];
            r[2] = 0;
            r[3] = fen::Ld32(r, r[6] + 0x14);
            FEN_CALL(MessagePromptB);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                FEN_DO(Say(f, r, 0x02344AEC, 23));
                break;
            }
            FEN_DO(Pay(f, r, 0x02344AF0, 4, 24, 6));
            FEN_DO(Act(f, r, r[4], 0x02344AF4, 3));
            break;
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(ResetMessageRows);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(MarkEntityPair, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(ScreenSequenceB);
    FEN_CALL(Veneer2f0848);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
