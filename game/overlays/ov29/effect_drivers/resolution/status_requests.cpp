// The status requests effect handlers leave in an entity's data block, applied
// after a handler in their fixed order: a message, then one status setter per
// request bit; the request field is cleared at the end.
#include <iterator>

#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRequestsAText[] = {0x02321CC0, 0x02321CC4, 0x02321CC8, 0x02321CCC, 0x02321CD0, 0x02321CD4,
                                  0x02321CD8, 0x02321CDC, 0x02321CE4, 0x02321CE8, 0x02321CEC};
constexpr u32 kRequestsARatePool = 0x02321CE0;
constexpr u32 kRequestsA = 11;

// The second driver's rows in their order: bit, text (a pool word, or an
// immediate id below the overlay's addresses).
struct RequestRow {
    u32 bit, text;
};
constexpr RequestRow kRequestsB[] = {
    {0, 0x0232224C},  {1, 0x02322250},  {2, 0x02322254},  {19, 0x02322258}, {3, 3728},        {4, 0x02322260},
    {5, 0x02322264},  {6, 0x02322268},  {7, 0x0232226C},  {8, 0x02322274},  {9, 0x02322278},  {11, 0x0232227C},
    {20, 0x02322280}, {12, 0x02322284}, {13, 0x02322288}, {14, 0x0232228C}, {15, 0x02322290}, {16, 0x02322294},
    {17, 0x02322298}, {21, 3744},       {22, 0x0232229C}, {18, 0x023222A0}};
constexpr u32 kRequestsB19RatePool = 0x0232225C, kRequestsB7RatePool = 0x02322270;
constexpr u32 kPoolWords = 0x02000000;
constexpr u32 kC4BValue = 34;

u32 TextOf(u32* r, u32 text) { return text >= kPoolWords ? fen::Ld32(r, text) : text; }

// A setter's entity and target: both `who`.
void Set(fen::Frame&, u32* r, u32 who) {
    r[0] = who;
    r[1] = who;
}

// The status setter of bit `bit` of the first driver on entity r4.
fen::Flow ApplyA(fen::Frame& f, u32* r, u32 bit) {
    FEN_CYCLES(4);
    Set(f, r, r[4]);
    switch (bit) {
    case 0:
    case 1:
    case 2:
        r[2] = 0;
        FEN_CALL(SetStatusC4_A);
        break;
    case 3:
    case 4:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusBF_C);
        break;
    case 5:
    case 6:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusBF_A);
        break;
    case 7:
        r[1] = fen::Ld32(r, kRequestsARatePool);
        r[2] = 1;
        FEN_CALL(StreamRandChance);
        FEN_CYCLES(4);
        r[2] = r[0];
        Set(f, r, r[4]);
        r[3] = 1;
        FEN_CALL(SetStatusBD_Turns);
        break;
    case 8:
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatusBF_B);
        r[fen::SP] += 8;
        break;
    case 9:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusD0_B);
        break;
    default: FEN_CALL(SetStatus104To2); break;
    }
    return fen::Flow::Next;
}

// The status setter of bit `bit` of the second driver, r4 entity A, r5 B.
fen::Flow ApplyB(fen::Frame& f, u32* r, u32 bit) {
    FEN_CYCLES(4);
    Set(f, r, r[4]);
    switch (bit) {
    case 0:
    case 1:
    case 2:
        r[2] = 0;
        FEN_CALL(SetStatusC4_A);
        break;
    case 19:
        Set(f, r, r[5]);
        r[1] = fen::Ld32(r, kRequestsB19RatePool);
        r[2] = 1;
        FEN_CALL_NTH(StreamRandChance, 1);
        FEN_CYCLES(4);
        r[2] = r[0];
        Set(f, r, r[4]);
        FEN_CALL(SetStatusBD_B);
        break;
    case 3:
    case 4:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusBF_C);
        break;
    case 5:
    case 6:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusBF_A);
        break;
    case 7:
        r[1] = fen::Ld32(r, kRequestsB7RatePool);
        r[2] = 1;
        FEN_CALL_NTH(StreamRandChance, 2);
        FEN_CYCLES(4);
        r[2] = r[0];
        Set(f, r, r[4]);
        r[3] = 1;
        FEN_CALL(SetStatusBD_Turns);
        break;
    case 8:
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatusBF_B);
        r[fen::SP] += 8;
        break;
    case 9:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusD0_B);
        break;
    case 11:
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(SetStatusD0_D);
        break;
    case 20:
        r[2] = 1;
        FEN_CALL(SetStatusC4_C);
        break;
    case 12:
        r[2] = kC4BValue;
        r[3] = 1;
        FEN_CALL(SetStatusC4_B);
        break;
    case 13:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusD0_C);
        break;
    case 14:
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(SetStatusF1To1);
        break;
    case 15:
        r[2] = 0;
        FEN_CALL(MarkRandomRecord124);
        break;
    case 16:
        Set(f, r, r[5]);
        FEN_CALL(SetStatusEFTo1);
        break;
    case 17:
        Set(f, r, r[5]);
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(StatusSetterForward);
        break;
    case 21:
        r[2] = 0;
        FEN_CALL(StatusSetterE);
        break;
    case 22:
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatus119);
        break;
    default:
        Set(f, r, r[5]);
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(WarpEntityToRandomTile);
        break;
    }
    return fen::Flow::Next;
}
} // namespace

// The requests of u16 +0x192 of entity r0 applied to it, bits 0 to 10 in
// order, each after its message; the field cleared. Nothing for an entity
// that does not exist.
FEN_FUNC(ApplyStatusRequestsA) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02321438);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_POP_RETURN(kR4 | kR5);
    }
    for (r[5] = 0; r[5] < kRequestsA; r[5]++) {
        FEN_CYCLES(5);
        if ((fen::Ld16(r, fen::Ld32(r, r[4] + kEntData) + kDataFlags192) & (1u << r[5])) == 0) continue;
        if (r[5] == 10) {
            FEN_CYCLES(4);
            r[0] = 0;
            r[1] = r[4];
            r[2] = 0;
            FEN_CALL(FormatEntityName);
        }
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kRequestsAText[r[5]]);
        FEN_CALL(LogMessageIfSeen);
        FEN_DO(ApplyA(f, r, r[5]));
    }
    FEN_CYCLES(3);
    fen::St16(r, fen::Ld32(r, r[4] + kEntData) + kDataFlags192, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// The requests of u32 +0x18C of entity r0 in their fixed order, each after
// argument 0 is set to s16 +0x190 and its message; rows 16 to 19 act on or
// roll for entity r1. The word cleared (bits no row takes too).
FEN_FUNC(ApplyStatusRequestsB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_02321438);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (r[6] = 0; r[6] < std::size(kRequestsB); r[6]++) {
        FEN_CYCLES(5);
        const RequestRow row = kRequestsB[r[6]];
        if ((fen::Ld32(r, fen::Ld32(r, r[4] + kEntData) + kDataFlags18C) & (1u << row.bit)) == 0) continue;
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataRequestValue);
        FEN_CALL(MessageArgVeneer);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = TextOf(r, row.text);
        FEN_CALL(LogMessageIfSeen);
        FEN_DO(ApplyB(f, r, row.bit));
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[4] + kEntData) + kDataFlags18C, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
