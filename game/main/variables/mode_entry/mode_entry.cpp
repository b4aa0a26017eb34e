// The mode-entry parameter record through which the script mode hands the next
// mode to the mode loop: set, copy, read, apply, filled from a state-table
// entry or for an id, and the 232-byte block that travels beside it.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kMepByte04 = 0x04, kFlagA = 0x05, kFlagB = 0x06, kFlagC = 0x07, kFlagD = 0x08, kFlagE = 0x09,
              kMepByte0A = 0x0A, kFlagF = 0x0B, kSpecial = 0x0C, kMepByte10 = 0x10, kMepByte11 = 0x11;
constexpr u32 kMemberFirst = kMepMember0 + 1, kMemberKind = 4;
constexpr u32 kAuxStateByte = 1;
constexpr u32 kVarId = 0x27, kVarSigned = 0x28, kVarAltId = 0x29, kVar2B = 0x2B, kVar2C = 0x2C, kVarSwitch = 0x10;
constexpr u32 kIdPair = 214, kIdByte = 215, kStateKindFirst = 38, kStateKindSpan = 5;

// Copies `n` bytes in 16-byte blocks and a tail, as the block copies do.
void CopyBlocks(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i += 4) {
        FEN_CYCLES(1);
        fen::St32(r, to + i, fen::Ld32(r, from + i));
    }
}
bool IdIn(u32 id, s32 lo, s32 hi) { return static_cast<s32>(id) >= lo && static_cast<s32>(id) <= hi; }
} // namespace

// Clears the record and the side block back to their defaults.
FEN_FUNC(ModeEntryParamsClearAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    FEN_CALL(ModeEntryParamsSet);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, 0x0204E208) + kAuxStateByte, 0);
    r[0] = fen::Ld32(r, 0x0204E20C);
    FEN_CALL(DefaultBlockCopy232);
    FEN_POP_RETURN(kR3);
}

// The record's class byte, signed.
FEN_FUNC(GlobalByte13Get) {
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, fen::Ld32(r, 0x0204E708) + kMepClass);
    FEN_RETURN_LR();
}

// The record's class, with classes 0 and 1 derived from the id's class.
FEN_FUNC(RecordByte13Class) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    const u32 rec = fen::Ld32(r, 0x0204E75C);
    r[4] = fen::LdS8(r, rec + kMepClass);
    if ((r[4] & 0xFF) > 1) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, rec + kMepId);
    FEN_CALL(IdClassify214);
    FEN_CYCLES(3);
    if (r[0] == 1 || r[0] == 3)
        r[0] = 0;
    else if (r[0] == 2)
        r[0] = 1;
    else
        r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// The record's id, signed.
FEN_FUNC(GlobalHalf2Get) {
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, fen::Ld32(r, 0x0204E76C) + kMepId);
    FEN_RETURN_LR();
}

// Byte 0 of its global record.
FEN_FUNC(GlobalByte0GetB) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x0204E77C));
    FEN_RETURN_LR();
}

// Byte 0x14 of its global record.
FEN_FUNC(GlobalByte20GetB) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x0204E78C) + 0x14);
    FEN_RETURN_LR();
}

// Copies the record out.
FEN_FUNC(ModeEntryParamsGet) {
    FEN_CYCLES(4);
    CopyBlocks(r, r[0], fen::Ld32(r, 0x0204E7B4), kMepSize);
    FEN_RETURN_LR();
}

// Writes the record's id and class into the game variables; class 1 also
// evaluates its member record against the scene entry of its byte id.
FEN_FUNC(ModeEntryParamsApply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, 0x0204E8E0);
    r[0] = 0, r[1] = kVarSigned, r[2] = fen::LdS8(r, r[4] + kMepClass);
    FEN_CALL_NTH(GameVarSet, 1);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarId, r[2] = fen::LdS16(r, r[4] + kMepId);
    FEN_CALL_NTH(GameVarSet, 2);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarAltId, r[2] = fen::LdS16(r, r[4] + kMepId);
    FEN_CALL_NTH(GameVarSet, 3);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVar2C, r[2] = 6;
    FEN_CALL_NTH(GameVarSet, 4);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVar2B, r[2] = 6;
    FEN_CALL_NTH(GameVarSet, 5);
    FEN_CYCLES(3);
    const u32 cls = fen::LdS8(r, r[4] + kMepClass);
    if (cls == 1) {
        FEN_CYCLES(3);
        r[0] = 0, r[1] = kVarId, r[2] = kIdByte;
        FEN_CALL_NTH(GameVarSet, 6);
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, r[4] + kMepByteId), r[1] = fen::Ld32(r, 0x0204E8E4);
        FEN_CALL(Area256KeyState5Lookup);
        FEN_CYCLES(2);
        r[5] = r[0];
        if (r[5] != 0) {
            if (fen::Ld8(r, r[4] + kMemberFirst) != 0) {
                FEN_CYCLES(3);
                r[0] = r[5] + 4, r[1] = fen::Ld8(r, r[4] + kMemberFirst);
                FEN_CALL(Def180Check);
                FEN_CYCLES(6);
                r[6] = r[0];
                fen::St8(r, r[4] + kMemberFirst, 1);
                r[0] = fen::Ld32(r, 0x0204E8E4);
                r[1] = fen::LdS16(r, fen::Ld32(r, 0x0204E8E8) + 2 * r[6]);
                r[2] = 0;
                FEN_CALL(KindRecordEvaluate);
            }
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kMepPreset, 1);
        }
    } else if (cls == 2) {
        FEN_CYCLES(3);
        r[0] = 0, r[1] = kVarId, r[2] = kIdPair;
        FEN_CALL_NTH(GameVarSet, 7);
        FEN_CYCLES(3);
        r[0] = 0, r[1] = kVarAltId, r[2] = fen::LdS8(r, r[4] + kMepStateIndex);
        FEN_CALL_NTH(GameVarSet, 8);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kMepClass);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Copies a record in and marks it ready, or clears it (source 0).
FEN_FUNC(ModeEntryParamsSet) {
    FEN_CYCLES(4);
    const u32 rec = fen::Ld32(r, 0x0204E944), ready = fen::Ld32(r, 0x0204E948);
    if (r[0] != 0) {
        CopyBlocks(r, rec, r[0], kMepSize);
        FEN_CYCLES(2);
        fen::St8(r, ready, 1);
    } else {
        FEN_CYCLES(5);
        fen::St8(r, rec + kMepClass, 0xFF);
        fen::St8(r, rec + kMepByte14, 0xFF);
        fen::St16(r, rec + kMepId, 0xFFFF);
        fen::St8(r, ready, 0);
    }
    FEN_RETURN_LR();
}

// Fills the record for an id and marks it ready.
FEN_FUNC(ModeEntryParamsBuild) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0];
    r[0] = fen::Ld32(r, 0x0204E96C);
    FEN_CALL(ModeEntryParamsFill);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x0204E970), 1);
    FEN_POP_RETURN(kR3);
}

// Fills the record for entering a peer's state-table entry.
FEN_FUNC(ModeEntryParamsFromState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_CALL(StateTableEntryAt);
    FEN_CYCLES(8);
    r[6] = r[0];
    r[4] = fen::Ld32(r, 0x0204EA4C);
    fen::St8(r, r[4] + kMepClass, 2);
    fen::St8(r, r[4] + kMepByte14, 0xFF);
    fen::St16(r, r[4] + kMepId, kIdPair);
    fen::St8(r, r[4] + kMepStateIndex, r[5]);
    r[0] = fen::Ld32(r, 0x0204EA50), r[1] = r[5];
    FEN_CALL(StateEntryWordsGet);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, 0x0204EA54), r[1] = r[5];
    FEN_CALL(StateEntryModeFlags);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kMepPreset, 0), fen::St8(r, r[4] + kMepByte10, 0);
    fen::St8(r, r[4] + kMepByte04, 0), fen::St8(r, r[4] + kMepByte11, 0);
    r[0] = 7;
    FEN_CALL_NTH(GameVarQuery8, 1);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kFlagA, r[0]);
    fen::St8(r, r[4] + kFlagB, 0);
    r[0] = 6;
    FEN_CALL_NTH(GameVarQuery8, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kFlagD, r[0]);
    r[0] = 1;
    FEN_CALL_NTH(GameVarQuery8, 3);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kFlagE, r[0]);
    fen::St8(r, r[4] + kMepByte0A, 0), fen::St8(r, r[4] + kFlagF, 0);
    fen::St8(r, r[4] + kFlagC, 0), fen::St8(r, r[4] + kSpecial, 0);
    if (((fen::Ld8(r, r[6] + 4) + 0xDA) & 0xFF) <= kStateKindSpan) {
        fen::St8(r, r[4] + kFlagA, 0);
        fen::St8(r, r[4] + kFlagC, 1);
    }
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x0204EA58), 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Fills a record for entering an id: the id fields, the flags by mode byte and
// class, and member records from presets for a fixed list of ids.
FEN_FUNC(ModeEntryParamsFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(3);
    r[6] = r[0];
    fen::St16(r, r[4] + kMepId, r[5]);
    r[0] = r[5];
    FEN_CALL(IdByteTableGet);
    FEN_CYCLES(12);
    fen::St8(r, r[4] + kMepByteId, r[0]);
    fen::St8(r, r[4] + kMepFilled, 1);
    fen::St8(r, r[4] + kMepStateIndex, 0xFF);
    fen::St32(r, r[4] + kMepTail, 0);
    fen::St8(r, r[4] + kMepClass, 0), fen::St8(r, r[4] + kMepByte14, 0xFF);
    fen::St8(r, r[4] + kMepByte04, 0), fen::St8(r, r[4] + kMepPreset, 0);
    fen::St8(r, r[4] + kMepByte10, 0), fen::St8(r, r[4] + kMepByte11, 0);
    if (r[6] == 2) {
        FEN_CYCLES(2);
        r[0] = 7;
        FEN_CALL_NTH(GameVarQuery8, 1);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kFlagA, r[0]);
        r[0] = 5;
        FEN_CALL_NTH(GameVarQuery8, 2);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kFlagB, r[0]);
        r[0] = 6;
        FEN_CALL_NTH(GameVarQuery8, 3);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kFlagD, r[0]);
        r[0] = 1;
        FEN_CALL_NTH(GameVarQuery8, 4);
        FEN_CYCLES(1);
        fen::St8(r, r[4] + kFlagE, r[0]);
    } else {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kFlagA, 0), fen::St8(r, r[4] + kFlagB, 0);
        fen::St8(r, r[4] + kFlagD, 0), fen::St8(r, r[4] + kFlagE, 0);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kMepByte0A, 0), fen::St8(r, r[4] + kFlagF, 0);
    fen::St8(r, r[4] + kFlagC, 0), fen::St8(r, r[4] + kSpecial, 0);
    fen::St8(r, r[4] + kMepMember0, 0), fen::St16(r, r[4] + kMepMember0 + kMemberKind, 0);
    fen::St8(r, r[4] + kMepMember1, 0), fen::St16(r, r[4] + kMepMember1 + kMemberKind, 0);
    if (r[6] == 5) {
        FEN_CYCLES(7);
        fen::St8(r, r[4] + kFlagA, 1), fen::St8(r, r[4] + kFlagB, 0);
        fen::St8(r, r[4] + kFlagD, 0), fen::St8(r, r[4] + kFlagE, 0);
        fen::St8(r, r[4] + kFlagF, 0), fen::St8(r, r[4] + kMepClass, 3);
        if (IdIn(r[5], 38, 43)) fen::St8(r, r[4] + kFlagA, 0);
    } else {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(IdClassify214);
        FEN_CYCLES(3);
        if (r[0] == 1) {
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kMepClass, 0);
            r[0] = r[5];
            FEN_CALL(IdSpecialCheck);
            FEN_CYCLES(4);
            fen::St8(r, r[4] + kSpecial, r[0]);
            // Presets by id: (slot 0 pool, slot 1 pool); flag F or C.
            u32 pool0 = 0, pool1 = 0;
            bool flagF = false, flagC = false, ask19 = false, askSwitch = false;
            const s32 id = static_cast<s32>(r[5]);
            switch (id) {
            case 8: pool0 = 0x0204EF98; break;
            case 9: pool0 = 0x0204EF9C; break;
            case 10: pool0 = 0x0204EFA0; break;
            case 11: pool0 = 0x0204EFA4; break;
            case 32: pool0 = 0x0204EFA8; break;
            case 33: pool0 = 0x0204EFAC, pool1 = 0x0204EFB0; break;
            case 34: pool0 = 0x0204EFB4; break;
            case 35: pool0 = 0x0204EFB8, ask19 = true; break;
            case 38:
            case 39:
            case 40: pool0 = 0x0204EFBC, flagC = true; break;
            case 41:
            case 42:
            case 43: flagF = true; break;
            case 62:
            case 63:
            case 64:
            case 65:
            case 66: flagF = true; break;
            case 67:
            case 68:
            case 69: pool0 = 0x0204EFC0, flagF = true; break;
            case 123: pool0 = 0x0204EFC8, askSwitch = true; break;
            case 124: pool0 = 0x0204EFCC, askSwitch = true; break;
            case 128: pool0 = 0x0204EFD0, pool1 = 0x0204EFD4; break;
            case 135: pool0 = 0x0204EFD8; break;
            case 164: pool0 = 0x0204EFDC; break;
            default:
                if (id >= 111 && id <= 122) pool0 = 0x0204EFC4;
                break;
            }
            if (ask19) {
                FEN_CYCLES(2);
                r[0] = 0x19;
                FEN_CALL_NTH(GameVarQuery8, 5);
                FEN_CYCLES(2);
                if (r[0] != 0) pool0 = 0;
            }
            if (askSwitch) {
                FEN_CYCLES(2);
                r[0] = 0, r[1] = kVarSwitch;
                FEN_CALL(GameVarGet);
                FEN_CYCLES(2);
                if (r[0] != 0) pool0 = 0;
            }
            if (pool0 != 0) {
                FEN_CYCLES(3);
                r[0] = r[4], r[1] = 0, r[2] = fen::Ld32(r, pool0);
                FEN_CALL_NTH(MemberFromPresetNamed, 1);
            }
            if (pool1 != 0) {
                FEN_CYCLES(3);
                r[0] = r[4], r[1] = 1, r[2] = fen::Ld32(r, pool1);
                FEN_CALL_NTH(MemberFromPresetNamed, 2);
            }
            FEN_CYCLES(2);
            if (flagF) fen::St8(r, r[4] + kFlagF, 1);
            if (flagC) fen::St8(r, r[4] + kFlagC, 1);
        } else if (r[0] == 2) {
            FEN_CYCLES(3);
            if (IdIn(r[5], 38, 43)) fen::St8(r, r[4] + kFlagF, 1);
            fen::St8(r, r[4] + kMepClass, 1);
        } else if (r[0] == 3) {
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kMepClass, 0);
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kMepByte04, 0);
    fen::St8(r, r[4] + kMepByte11, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stores the record's byte 0x0E.
FEN_FUNC(ModeEntryParamsSetByte14) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x0204F030) + kMepByte14, r[0]);
    FEN_RETURN_LR();
}

// Copies the side block in with its state byte, or clears the state byte.
FEN_FUNC(ModeEntryAuxSet) {
    FEN_CYCLES(4);
    const u32 state = fen::Ld32(r, 0x0204F240);
    if (r[0] != 0) {
        CopyBlocks(r, fen::Ld32(r, 0x0204F23C), r[0], kAuxSize);
        FEN_CYCLES(2);
        fen::St8(r, state + kAuxStateByte, r[1]);
    } else {
        FEN_CYCLES(2);
        fen::St8(r, state + kAuxStateByte, 0);
    }
    FEN_RETURN_LR();
}

// Copies the side block out (destination 0: nothing) and returns its state byte.
FEN_FUNC(ModeEntryAuxGet) {
    FEN_CYCLES(4);
    if (r[0] != 0) CopyBlocks(r, r[0], fen::Ld32(r, 0x0204F27C), kAuxSize);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x0204F280) + kAuxStateByte);
    FEN_RETURN_LR();
}
