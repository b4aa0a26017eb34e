// The member behaviour screen's list of the settings the leader has reached,
// the setter of one member's or every eligible member's behaviour setting,
// and the clear of three position words of its state block.
#include "game/main/text/records.h"
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kPlanAfterChange = 6;
constexpr u32 kPositionWords[] = {188, 200, 204};

// Ov31BehaviourState.
constexpr u32 kBsSettings = 0x0B8, kBsItems = 0x0C4, kBsTexts = 0x12C, kBsMember = 0x524, kBsLeader = 0x528,
              kBsCount = 0x52C;
constexpr u32 kTextBytes = 64;
constexpr u32 kSettings = 12, kNoSetting = 11, kDiffer = 0xFFFFFFFF;
constexpr u32 kCurrentFormatPool = 0x02389C24, kOtherFormatPool = 0x02389C28;
// The frame: the twelve settings, then the text parameter block.
constexpr u32 kLocList = 4, kLocParams = 16, kListFrame = kLocParams + text::kParamBlockSize;
} // namespace

// Member r0 gets behaviour setting r1 with its related fields reset; a member
// that is not the leader is decided on again.
FEN_FUNC(Ov31BehaviourSetMember) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    fen::St8(r, r[2] + kDataBehaviour, r[1]);
    fen::St8(r, r[2] + kDataTravel, kPlanAfterChange);
    fen::St32(r, r[2] + kDataPartner, 0);
    fen::St32(r, r[2] + kDataWord88, 0);
    fen::St16(r, r[2] + kDataPartnerKey, 0);
    if (fen::Ld8(r, r[2] + kDataLeader) != 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[1] = 1;
    FEN_TAIL(EntityDecideMove);
}

// Words +188, +200 and +204 of the record r0 = 0.
FEN_FUNC(Ov31PositionWordsClear) {
    FEN_CYCLES(5);
    r[1] = 0;
    for (u32 word : kPositionWords) fen::St32(r, r[0] + word, r[1]);
    FEN_RETURN_LR();
}

// The setting list of state r0 for member r1: the settings the leader's grade
// has reached, each item's text formatted as the one in force or not (for
// the leader: the setting every eligible member shares, if they all do).
FEN_FUNC(Ov31BehaviourListBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kListFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    fen::St8(r, r[4] + kBsLeader, fen::Ld8(r, r[6] + kDataLeader));
    FEN_CALL_OVERLAY(LeaderDataBlock);
    FEN_CYCLES(3);
    r[1] = fen::Ld8(r, r[0] + kDataLevel);
    r[0] = r[fen::SP] + kLocList;
    FEN_CALL(Table12IndicesAtMost);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kBsLeader) == 0) {
        r[7] = fen::Ld8(r, r[6] + kDataBehaviour);
    } else {
        // The members' common setting: r9 counts them, 0xFFFFFFFF once two differ.
        r[7] = kNoSetting;
        r[9] = 0;
        for (r[8] = 0; r[8] < kPartySlots; r[8]++) {
            FEN_CYCLES(4);
            r[0] = PartyEntity(r, r[8]);
            FEN_CALL_OVERLAY(EntityAvailableCheck);
            FEN_CYCLES(3);
            if (r[0] == 0 || r[9] == kDiffer) continue;
            r[0] = fen::Ld8(r, fen::Ld32(r, PartyEntity(r, r[8]) + kEntData) + kDataBehaviour);
            if (r[9] != 0 && r[0] != r[7]) {
                r[9] = kDiffer;
                continue;
            }
            r[7] = r[0];
            r[9]++;
        }
        if (r[9] == 0 || r[9] == kDiffer) r[7] = kNoSetting;
    }
    for (r[8] = 0; r[8] < kSettings; r[8]++) {
        FEN_CYCLES(6);
        r[9] = fen::Ld8(r, r[fen::SP] + kLocList + r[8]);
        fen::St8(r, r[4] + kBsSettings + r[8], r[9]);
        if (r[9] == kNoSetting) break;
        fen::St32(r, r[fen::SP] + kLocParams + text::kParamRefCodes, r[9]);
        fen::OutArg(r, 0, r[fen::SP] + kLocParams);
        r[0] = r[4] + kBsTexts + kTextBytes * r[8];
        r[1] = kTextBytes;
        r[2] = fen::Ld32(r, r[9] == r[7] && r[7] != kNoSetting ? kCurrentFormatPool : kOtherFormatPool);
        r[3] = 0;
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kBsItems + kItemBytes * r[8] + kItemText, r[4] + kBsTexts + kTextBytes * r[8]);
        fen::St32(r, r[4] + kBsItems + kItemBytes * r[8] + kItemValue, r[8] + 1);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kBsCount, r[8]);
    fen::St32(r, r[4] + kBsItems + kItemBytes * r[8] + kItemText, 0);
    fen::St32(r, r[4] + kBsItems + kItemBytes * r[8] + kItemValue, 0xFFFFFFFF);
    fen::St32(r, r[4] + kBsMember, r[5]);
    r[fen::SP] += kListFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Setting r0 for every party member the availability test accepts (never the leader).
FEN_FUNC(Ov31BehaviourSetAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(4);
        r[4] = PartyEntity(r, r[5]);
        r[0] = r[4];
        FEN_CALL_OVERLAY(EntityAvailableCheck);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(Ov31BehaviourSetMember);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
