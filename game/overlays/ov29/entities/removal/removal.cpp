// Taking an entity off the grid: the tile, link and partner clean-up every
// removal does, the mode's endings for the leader and for the special class,
// the removal report and the member record's write-back; the live-entity
// test that the list walks of this stretch call, and the leader's word test.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRemovalWordPool = 0x022F85D4; // address of a word cleared at the start and the end
constexpr u32 kCauseAPool = 0x022F85D8;      // causes A, A+2, A+6, A+11 skip the question
constexpr u32 kQuestionTextPool = 0x022F85DC, kAfterYesTextPool = 0x022F85E0;
constexpr u32 kCauseBPool = 0x022F85E4, kCauseCPool = 0x022F85E8, kCauseDPool = 0x022F85EC;
constexpr u32 kPlainLeaderTextBase = 0xE70; // minus cause A
constexpr u32 kClassSpecialEnd = 0xFA, kClassNoFollowUp = 0xE3;
constexpr u32 kMemberFlags = 0x00, kMemberRosterIndex = 0x08, kMemberLeaderLeft = 8;
constexpr u32 kRunKindNoWriteBack = 3;
constexpr u32 kFrame = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
} // namespace

// 1 for a leader's data block (r0) while the mode's global word 20 is 1.
FEN_FUNC(LeaderWord20Check) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (fen::Ld8(r, r[0] + kDataLeader) == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CALL(ModeGlobalWord20);
    FEN_CYCLES(3);
    r[0] = r[0] == 1 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// The member record of data block r[d] (into r8) takes the entity's values
// back; with a valid roster index (r9 = 1) the roster learns of it too,
// unless the area or the run kind keeps the roster as it is.
#define FEN_WRITE_BACK(d, nth)                                                          \
    do {                                                                                \
        r[0] = fen::LdS16(r, r[d] + kDataMember);                                       \
        FEN_CALL_NTH(StateRecord104At, nth);                                            \
        FEN_CYCLES(4);                                                                  \
        r[8] = r[0];                                                                    \
        r[0] = fen::LdS16(r, r[d] + kDataMember);                                       \
        r[1] = r[d];                                                                    \
        FEN_CALL_NTH(SyncMemberRecord, nth);                                            \
        FEN_CYCLES(2);                                                                  \
        r[0] = fen::LdS16(r, r[8] + kMemberRosterIndex);                                \
        FEN_CALL_NTH(RosterIndexValid, nth);                                            \
        FEN_CYCLES(2);                                                                  \
        r[9] = r[0];                                                                    \
        if (r[9] != 0) {                                                                \
            r[0] = fen::Ld8(r, r[11] + kMsAreaId);                                      \
            FEN_CALL_NTH(Def12WordA, nth);                                              \
            FEN_CYCLES(3);                                                              \
            if (r[0] == 0 && fen::LdS8(r, r[11] + kMsRunKind) != kRunKindNoWriteBack) { \
                r[0] = fen::LdS16(r, r[d] + kDataMember);                               \
                r[1] = ~0u;                                                             \
                FEN_CALL_NTH(RosterTeamKindRestore, nth);                               \
                FEN_CYCLES(3);                                                          \
                r[0] = fen::LdS16(r, r[8] + kMemberRosterIndex);                        \
                r[1] = r[8];                                                            \
                FEN_CALL_NTH(RosterMemberAtForward, nth);                               \
            }                                                                           \
        }                                                                               \
    } while (0)

// Removes entity r0 for cause r1; r2 is the entity that caused it, or 0 (a
// blank record on the stack stands in).
FEN_FUNC(RemoveEntityFromGrid) {
    FEN_CYCLES(10);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= kGridEntityBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4] + kEntData);
    r[11] = ModeState(r);
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(3);
    r[8] = r[0];
    if (r[6] == 0) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP];
        FEN_CALL(InitEntityRecord);
        r[6] = r[fen::SP];
    }
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[8] + 0x0C) == r[4]) fen::St32(r, r[8] + 0x0C, 0);
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL(DrawGridTiles);

    for (r[9] = 0; r[9] < kThirdListSlots; r[9]++) {
        FEN_CYCLES(5);
        r[10] = fen::Ld32(r, r[11] + kMsThirdListPtrs + 4 * r[9]);
        if (r[10] == 0) continue;
        r[0] = r[10];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[0] = fen::Ld32(r, r[10] + kEntData);
        if (fen::Ld32(r, r[0] + kDataPartner) == r[4]) fen::St32(r, r[0] + kDataPartner, 0);
    }

    FEN_CYCLES(6);
    if (fen::Ld8(r, r[7] + kDataByteD8) == 2) fen::St8(r, r[11] + kMsByte3E38, 0);
    if (static_cast<u8>(fen::Ld8(r, r[7] + kDataStatusC4) - 3) < 2) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[7] + kDataLinkWord);
        FEN_CALL(ReleaseStatusC4Links);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ClearLinkedStatusE0);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kEntByte22, 0);
    fen::St8(r, r[4] + kEntActive, 0);
    fen::St32(r, fen::Ld32(r, kRemovalWordPool), 0);

    if (fen::Ld8(r, r[7] + kDataLeader) == 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld8(r, r[7] + kDataStatus);
        FEN_CALL_NTH(IdIs215Class, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CALL(ModeByte75CAllows);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 1;
                FEN_CALL_NTH(ModeGlobalWord20Set, 1);
                FEN_CYCLES(5);
                fen::St16(r, r[7] + kDataPoints, 0);
                r[0] = r[11] + kMsFloorClearRecord;
                r[1] = r[4];
                r[2] = 0;
                FEN_CALL_NTH(FormatNameByKind, 1);
                FEN_CYCLES(3);
                if (fen::Ld8(r, r[11] + kMsRunParam0C) == 0) fen::St8(r, r[7] + kDataNoExtraStep, 1);
                FEN_CALL_NTH(ModeResetViaOv10, 1);
                FEN_CALL_NTH(PartyPanelsRefresh, 1);
                FEN_CYCLES(2);
                r[fen::SP] += kGridEntityBytes;
                FEN_POP_RETURN(kFrame);
            }
        }
    } else {
        // The leader's ending: boxes, the question and the report.
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(ResetMessageRows);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[11] + kMsRunParam0C) == 0) {
            FEN_CALL_NTH(ModeGlobalWord20, 1);
            FEN_CYCLES(3);
            if (r[0] == 1)
                fen::St8(r, r[4] + kEntActive, 1);
            else
                fen::St8(r, r[7] + kDataNoExtraStep, 1);
            FEN_CALL_NTH(ModeResetViaOv10, 2);
            FEN_CALL_NTH(PartyPanelsRefresh, 2);
            FEN_CYCLES(3);
            r[0] = 60;
            r[1] = 0x49;
            FEN_CALL(ModeWaitFrames);
            FEN_CYCLES(3);
            r[0] = 0;
            r[1] = 0;
            FEN_CALL(GridRequestWait);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[11] + kMsFloorClearPending) != 0) {
            FEN_CYCLES(6);
            fen::St8(r, r[11] + kMsTurnsBlocked, 1);
            fen::St8(r, r[11] + kMsFloorClearPending, 1);
            fen::St8(r, r[11] + kMsEndRequest, 1);
            r[0] = 1;
            FEN_CALL_NTH(SetLogMuteB, 1);
            FEN_CALL_NTH(ModeResetViaOv10, 3);
            FEN_CALL_NTH(PartyPanelsRefresh, 3);
            FEN_CYCLES(2);
            r[fen::SP] += kGridEntityBytes;
            FEN_POP_RETURN(kFrame);
        }

        r[9] = 0; // the answer gate
        FEN_CALL(FloorGoalIsKind9To11);
        FEN_CYCLES(3);
        bool ask = r[0] == 0;
        if (ask) {
            FEN_CALL_NTH(ModeGlobalWord20, 2);
            FEN_CYCLES(4);
            const u32 a = fen::Ld32(r, kCauseAPool);
            ask = r[0] != 4 && fen::Ld8(r, r[11] + kMsExtraFloorEnd) == 0 && r[5] != a && r[5] != a + 6 &&
                  r[5] != a + 11 && r[5] != a + 2 && fen::Ld8(r, r[11] + kMsByte40CA) == 0 &&
                  static_cast<s32>(fen::LdS8(r, r[11] + kMsAreaSByte)) >= 0;
            if (ask) {
                const u32 kind = fen::LdS8(r, r[11] + kMsRunKind);
                ask = kind != 3 && kind != 2;
            }
        }
        if (!ask) {
            FEN_CYCLES(2);
            r[0] = r[7];
            FEN_CALL_NTH(LeaderWord20Check, 1);
            r[9] = r[0];
        } else if (fen::Ld8(r, r[11] + kMsAreaSByte) == 0) {
            FEN_CYCLES(4);
            r[0] = 0;
            r[1] = kPlainLeaderTextBase - fen::Ld32(r, kCauseAPool);
            r[2] = 1;
            FEN_CALL(OpenMessageBoxA);
        } else {
            FEN_CYCLES(6);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, 1);
            r[0] = 0;
            r[1] = fen::Ld32(r, kQuestionTextPool);
            r[2] = 0;
            r[3] = 1;
            FEN_CALL(ShowMessageBoxById);
            FEN_CYCLES(2);
            r[fen::SP] += 8;
            if (r[0] == 1) {
                FEN_CYCLES(4);
                r[0] = 0;
                r[1] = fen::Ld32(r, kAfterYesTextPool);
                r[2] = 1;
                FEN_CALL(OpenMessageBoxB);
                FEN_CYCLES(8);
                fen::St8(r, r[11] + kMsTurnsBlocked, 1);
                fen::St8(r, r[11] + kMsFloorClearPending, 1);
                fen::St8(r, r[11] + kMsEndRequest, 1);
                fen::St8(r, r[11] + kMsAreaSByte, fen::Ld8(r, r[11] + kMsAreaSByte) - 1);
                r[0] = 1;
                FEN_CALL_NTH(SetLogMuteB, 2);
                FEN_CALL_NTH(ModeResetViaOv10, 4);
                FEN_CALL_NTH(PartyPanelsRefresh, 4);
                FEN_CYCLES(2);
                r[fen::SP] += kGridEntityBytes;
                FEN_POP_RETURN(kFrame);
            }
            if (r[0] == 2) {
                FEN_CYCLES(2);
                r[0] = r[7];
                FEN_CALL_NTH(LeaderWord20Check, 2);
                r[9] = r[0];
            }
        }

        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL_NTH(SetLogMuteB, 3);
        FEN_CYCLES(2);
        if (r[9] != 0) {
            r[0] = r[4];
            FEN_CALL(CallWithConst5);
        }
        FEN_CYCLES(6);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[4];
        r[3] = r[5] == fen::Ld32(r, kCauseBPool) ? r[11] + kMsFloorClearRecord : 0;
        FEN_CALL(EndRecordFill);

        FEN_CYCLES(3);
        if (r[5] == fen::Ld32(r, kCauseCPool)) {
            // The write-back of the party member that fits: the first at 0
            // points of the 215 class, else the last one that exists.
            r[10] = 0;
            for (r[9] = 0; r[9] < kPartySlots; r[9]++) {
                FEN_CYCLES(4);
                r[0] = fen::Ld32(r, r[11] + kMsEntityPtrTable + 4 * r[9]);
                r[8] = r[0];
                FEN_CALL_NTH(EntityExists_at_022F7364, 2);
                FEN_CYCLES(3);
                if (r[0] == 0) continue;
                r[10] = fen::Ld32(r, r[8] + kEntData);
                if (fen::LdS16(r, r[10] + kDataPoints) != 0) continue;
                r[0] = fen::Ld8(r, r[10] + kDataStatus);
                FEN_CALL_NTH(IdIs215Class, 2);
                FEN_CYCLES(2);
                if (r[0] != 0) break;
            }
            FEN_CYCLES(2);
            if (r[10] != 0) {
                FEN_WRITE_BACK(10, 1);
                FEN_CYCLES(3);
                fen::St8(r, r[8] + kMemberFlags, fen::Ld8(r, r[8] + kMemberFlags) | kMemberLeaderLeft);
            }
        }
    }

    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(ReleaseEntityBlocks);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[7] + kDataSide) != 0 && r[5] != fen::Ld32(r, kCauseAPool)) {
        r[0] = fen::Ld8(r, r[7] + kDataByteBC);
        FEN_CALL(IdRange1to4Check);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_CALL(FloorGoalPendingSet);
            r[0] = 1;
            FEN_CALL(ModeGoalEventSet);
        }
    }

    FEN_CYCLES(4);
    r[8] = fen::Ld8(r, r[7] + kDataStatus);
    bool named = false;
    if (r[8] == kClassSpecialEnd) {
        FEN_CYCLES(2);
        r[0] = 2;
        FEN_CALL_NTH(ModeGlobalWord20Set, 2);
        named = true;
    } else if (r[8] != kClassNoFollowUp) {
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL(IdIn217To227);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 3;
            FEN_CALL_NTH(ModeGlobalWord20Set, 3);
            named = true;
        }
    }
    if (named) {
        FEN_CYCLES(4);
        r[0] = r[11] + kMsFloorClearRecord;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL_NTH(FormatNameByKind, 2);
    }

    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(4);
    if (r[0] != 0 && r[5] != fen::Ld32(r, kCauseAPool) && fen::Ld8(r, r[7] + kDataLeader) == 0) {
        FEN_CALL_NTH(ModeGlobalWord20, 3);
        FEN_CYCLES(4);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = fen::Ld8(r, r[7] + kDataByteBC);
            r[2] = r[5] == fen::Ld32(r, kCauseDPool) ? 1 : 0;
            FEN_CALL(SecondListClearedCheck);
        }
    }

    FEN_CYCLES(3);
    if (fen::Ld8(r, r[7] + kDataSide) == 0) {
        // The member record takes the entity's values back.
        FEN_WRITE_BACK(7, 2);
        if (r[9] != 0) {
            FEN_CYCLES(4);
            r[9] = fen::Ld8(r, r[7] + kDataLeader) != 0 ? 1 : 0;
            if (fen::Ld8(r, r[11] + kMsRunParam05) == 0) {
                r[0] = fen::Ld8(r, r[7] + kDataStatus);
                FEN_CALL_NTH(IdIs215Class, 3);
                FEN_CYCLES(2);
                if (r[0] != 0) r[9] = 1;
            }
            FEN_CYCLES(2);
            if (r[9] == 0) {
                r[0] = fen::LdS16(r, r[8] + kMemberRosterIndex);
                FEN_CALL(RosterSlotRemove);
            }
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[7] + kDataLeader) != 0) {
            fen::St8(r, r[8] + kMemberFlags, fen::Ld8(r, r[8] + kMemberFlags) | kMemberLeaderLeft);
        } else {
            FEN_CYCLES(2);
            r[0] = r[7] + kDataHeldItem;
            FEN_CALL(GameRecMatchClearByte1);
            FEN_CYCLES(2);
            fen::St8(r, r[8] + kMemberFlags, 0);
        }
    }

    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[7] + kDataRecordKey);
    FEN_CALL(IconElementRemove);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, kRemovalWordPool), 0);
    fen::St8(r, r[11] + kMsRebuildRequest, 1);
    fen::St32(r, r[4] + kEntKind, kKindFree);
    FEN_CALL(RebuildThirdList);
    FEN_CALL_NTH(ModeResetViaOv10, 5);
    FEN_CALL_NTH(PartyPanelsRefresh, 5);
    FEN_CYCLES(2);
    r[fen::SP] += kGridEntityBytes;
    FEN_POP_RETURN(kFrame);
}
#undef FEN_WRITE_BACK
