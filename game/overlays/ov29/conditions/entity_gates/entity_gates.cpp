// The gates in front of the entity routines: the validity and kind-1 tests
// (a private copy in each source file of this stretch), the leader test,
// the held-record test that condition 111 switches off, the follow-up of
// condition 109, and the +0xD8 value-6 test with its message.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kConditionFollowUp = 0x6D;
// The held-record value the leader test asks of a non-leader.
constexpr u32 kLeaderHeldValue = 14;
constexpr u32 kFollowUpKind = 1;
constexpr u32 kD8Marked = 6;
constexpr u32 kFixedTextPool = 0x02318728;
} // namespace

// 1 when r0 is non-null and of kind 1, with the copies of the other source
// files.
FEN_FUNC(EntityIsKind1) {
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[0] + kEntKind) == kKindActor ? 1 : 0;
    }
    FEN_RETURN_LR();
}
FEN_ALSO_AT(EntityIsKind1, 0x022F9720, 29, 0);
FEN_ALSO_AT(EntityIsKind1, 0x02301A60, 29, 0);
FEN_ALSO_AT(EntityIsKind1, 0x0230A994, 29, 0);
FEN_ALSO_AT(EntityIsKind1, 0x0230F980, 29, 0);
FEN_ALSO_AT(EntityIsKind1, 0x0231A9D4, 29, 0); // also reached by address from ITCM
FEN_ALSO_AT(EntityIsKind1, 0x0231B318, 29, 0);
FEN_ALSO_AT(EntityIsKind1, 0x02322DB8, 29, 0);
FEN_ALSO_AT(EntityIsKind1, 0x0234D460, 29, 0);

// 1 for a valid entity with +0xF1 at 1, or, with the flag r1 set, a
// non-leader holding record 14 while condition 111 is absent.
FEN_FUNC(EntityKind1LeaderTest) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[0] + kDataByteF1) == 1) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    if (r[5] != 0 && fen::Ld8(r, r[0] + kDataLeader) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kLeaderHeldValue;
        FEN_CALL(EntityHoldsId_at_0231513C);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// After a status change: a target with condition 109 also gets stack kind 1
// with a rolled duration and no top-level message. 1 when it did.
FEN_FUNC(ApplyCondition6DFollowUp) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = kConditionFollowUp;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(7);
    fen::OutArg(r, 0, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kFollowUpKind;
    r[3] = 0;
    FEN_CALL(SetStatus114);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 for a valid entity whose +0xD8 status is 6.
FEN_FUNC(EntityStatusD8Is6) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kEntData);
    r[0] = fen::Ld8(r, r[0] + kDataByteD8) == kD8Marked ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The entity's name in slot 0 and the fixed text about it, if it is seen.
FEN_FUNC(LogEntityFixedMessage) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = r[4];
    r[0] = 0;
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kFixedTextPool);
    FEN_CALL(LogMessageIfSeen);
    FEN_POP_RETURN(kR4);
}
