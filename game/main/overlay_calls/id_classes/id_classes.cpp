// Questions about 16-bit ids: their class by fixed ranges, the id a special
// id currently stands for, and lookups of the resolved id in the 8-byte id
// rows and the small tables indexed by game variable 0x49.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kRowSize = 8;
constexpr u32 kRowGroup = 0, kRowRedirect = 2, kRowFirst = 4, kRowSecond = 6; // s16 each

} // namespace

// The id's byte in the id byte table; id -1 gives 255 without a read.
FEN_FUNC(IdByteTableGet) {
    FEN_CYCLES(4);
    if (r[0] == kNone) {
        r[1] = kNone;
        r[0] = 255;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, 0x0206A768);
    r[0] = fen::Ld8(r, r[1] + r[0]);
    FEN_RETURN_LR();
}

// The id's class 1 to 4: fixed ranges, else the id's flag of variable 0x54.
FEN_FUNC(IdClassify214) {
    FEN_CYCLES(5);
    const s32 id = static_cast<s32>(r[0]);
    if (id == 214) {
        r[0] = 4;
        FEN_RETURN_LR();
    }
    if (id >= 180 && id <= 211) {
        r[0] = 3;
        FEN_RETURN_LR();
    }
    if (id == 215) {
        r[0] = 2;
        FEN_RETURN_LR();
    }
    if (id == 216) {
        r[0] = 3;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GameVarFlag54);
    FEN_CYCLES(4);
    r[0] = r[0] == 2 || r[0] == 3 ? 2 : 1;
    FEN_POP_RETURN(kR4);
}

// The id that id 1000 and the pool's special id currently stand for; 209
// stands for 210 while variable 0x49 is 4.
FEN_FUNC(IdResolve) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 1000) {
        r[0] = 0;
        r[1] = 32;
        FEN_CALL(GameVarGet);
        r[0] = fen::Sext16(r[0]);
    } else if (r[4] == fen::Ld32(r, 0x0206A848)) {
        FEN_CALL(GlobalByte13Get);
        if (r[0] == 2) {
            FEN_CALL(GlobalByte20GetB);
        } else {
            FEN_CALL(GlobalByte0GetB);
        }
        FEN_CYCLES(3);
        r[0] = r[0] == 255 ? kNone : fen::Sext16(r[0] + 1);
    } else {
        r[0] = r[4];
    }
    FEN_CYCLES(3);
    if (r[0] == 209) {
        FEN_CALL(GameVar49Get);
        r[0] = r[0] == 4 ? 210 : 209;
    }
    FEN_POP_RETURN(kR4);
}

// Ids below 180 shifted up by one, 180 to 211 folded into 184, others none.
FEN_FUNC(IdFoldRange) {
    FEN_CYCLES(5);
    if (r[0] < 180) {
        r[0] = fen::Sext16(r[0] + 1);
    } else if (r[0] <= 211) {
        r[0] = 184;
    } else {
        r[0] = kNone;
    }
    FEN_RETURN_LR();
}

// The group of the resolved id's row, or -1 for no id.
FEN_FUNC(IdRowGroupGet) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(IdResolve);
    FEN_CYCLES(4);
    if (r[0] != kNone) r[0] = fen::LdS16(r, fen::Ld32(r, 0x0206A89C) + r[0] * kRowSize + kRowGroup);
    FEN_POP_RETURN(kR4);
}

// Whether two ids map to the same group (or, without a group, the same id).
FEN_FUNC(IdSameGroup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    FEN_CALL_NTH(IdResolve, 1);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL_NTH(IdResolve, 2);
    FEN_CYCLES(6);
    r[4] = r[0];
    r[6] = fen::Ld32(r, 0x0206A908);
    if (r[5] != kNone) {
        r[0] = fen::LdS16(r, r[6] + r[5] * kRowSize + kRowGroup);
        if (r[0] != kNone) r[5] = r[0];
    }
    if (r[4] != kNone) {
        r[0] = fen::LdS16(r, r[6] + r[4] * kRowSize + kRowGroup);
        if (r[0] != kNone) r[4] = r[0];
    }
    r[0] = r[5] == r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The text code of the resolved id: pool words for -1 and 0, the text
// value for 1 to 180, the id moved into the code range otherwise.
FEN_FUNC(IdCodeGet) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(IdResolve);
    FEN_CYCLES(4);
    if (r[0] == kNone) {
        r[0] = fen::Ld32(r, 0x0206A964);
    } else if (r[0] == 0) {
        r[0] = fen::Ld32(r, 0x0206A968);
    } else if (static_cast<s32>(r[0]) >= 1 && static_cast<s32>(r[0]) <= 180) {
        r[0] = (r[0] - 1) & 0xFF;
        FEN_CALL(TextForwardZeroArgs);
    } else {
        r[0] = (r[0] + 16255) & 0xFFFF;
    }
    FEN_POP_RETURN(kR4);
}

// The two values of the resolved id's row (after one redirect) into the
// caller's words when its group matches the wanted one (-1: any).
FEN_FUNC(IdRowValuesGet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    FEN_CALL(IdResolve);
    FEN_CYCLES(4);
    if (r[0] == kNone) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = fen::Ld32(r, 0x0206A9D8);
    r[1] = r[6] + r[0] * kRowSize;
    if (r[5] != kNone && fen::LdS16(r, r[1] + kRowGroup) != r[5]) {
        r[0] = kNone;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    r[2] = fen::LdS16(r, r[1] + kRowRedirect);
    if (r[2] != r[0] && r[2] != kNone) {
        r[0] = r[2];
        r[1] = r[6] + r[0] * kRowSize;
    }
    fen::St32(r, r[4], fen::LdS16(r, r[1] + kRowFirst));
    fen::St32(r, r[4] + 4, fen::LdS16(r, r[1] + kRowSecond));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Entry v of the first variable-0x49 table; while v is 4, the group of id
// 1000's row when that group plus the pool's addend is 0 or 1.
FEN_FUNC(Var49TableGetA) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GameVar49Get);
    r[4] = r[0];
    if (r[4] == 4) {
        r[0] = 1000;
        FEN_CALL(IdResolve);
        FEN_CYCLES(6);
        r[0] = fen::LdS16(r, fen::Ld32(r, 0x0206AA34) + r[0] * kRowSize + kRowGroup);
        if (((r[0] + fen::Ld32(r, 0x0206AA38)) & 0xFFFF) <= 1) FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, 0x0206AA3C) + r[4] * 2);
    FEN_POP_RETURN(kR4);
}

// Entry v of the second variable-0x49 table.
FEN_FUNC(Var49TableGetB) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GameVar49Get);
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, 0x0206AA58) + r[0] * 2);
    FEN_POP_RETURN(kR4);
}
