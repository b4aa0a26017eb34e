// Answers drawn from a few fixed game variables: the two-bit state per element
// of variables 0x4F and 0x54, the current id of 0x27 with its alternative in
// 0x29, special ids, an id's name text and a slot code.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kVarStateLow = 0x4F, kVarStateHigh = 0x54, kVarSwitch = 0x10, kVarId = 0x27, kVarSigned = 0x28,
              kVarAltId = 0x29, kVarSlotMode = 0x2C, kVarSlotValues = 0x2E, kVarSlots = 0x32;
constexpr s32 kNoId = -1, kIdPair = 214, kIdByte = 215, kIdLast = 217;
constexpr u32 kNoByteId = 255, kClassFixedText = 3, kIdFixedText = 212;
} // namespace

// The two-bit state of an element: bit 0 from 0x4F, bit 1 from 0x54.
FEN_FUNC(GameVarFlag54) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0] & 0xFFFF;
    r[0] = 0, r[1] = kVarStateLow, r[2] = r[5];
    FEN_CALL_NTH(GameVarGetAt, 1);
    FEN_CYCLES(4);
    r[4] = r[0] != 0 ? 1 : 0;
    r[0] = 0, r[1] = kVarStateHigh, r[2] = r[5];
    FEN_CALL_NTH(GameVarGetAt, 2);
    FEN_CYCLES(3);
    r[0] = r[4] + (r[0] != 0 ? 2 : 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Stores a two-bit state into an element of 0x4F and 0x54; states above 3 store nothing.
FEN_FUNC(GameVarSwitch4) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0] & 0xFFFF, r[4] = r[1];
    if (r[4] > 3) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = 0, r[1] = kVarStateLow, r[2] = r[5], r[3] = r[4] & 1;
    FEN_CALL_NTH(GameVarSetAt, 1);
    FEN_CYCLES(4);
    r[0] = 0, r[1] = kVarStateHigh, r[2] = r[5], r[3] = r[4] >> 1;
    FEN_CALL_NTH(GameVarSetAt, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// A predicate that always holds.
FEN_FUNC(PredicateTrue) {
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_RETURN_LR();
}

// The name text of an id: fixed texts for class 3 and id 212.
FEN_FUNC(IdNameText) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(IdClassify214);
    FEN_CYCLES(4);
    if (r[0] == kClassFixedText)
        r[0] = fen::Ld32(r, 0x0204E14C);
    else if (r[4] == kIdFixedText)
        r[0] = fen::Ld32(r, 0x0204E150);
    else
        r[0] = (r[4] + 0xA78) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_POP_RETURN(kR4);
}

// A slot code and its value from the mode byte and the slot variables.
FEN_FUNC(GameVarSlotCode) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(3);
    fen::St8(r, r[4], r[0]);
    if (r[0] <= 1) {
        for (u32 i = 0; i < 3; i++) {
            FEN_CYCLES(5);
            r[5] = i;
            r[0] = 0, r[1] = kVarSlots, r[2] = i;
            if (i == 0)
                FEN_CALL_NTH(GameVarGetAt, 1);
            else if (i == 1)
                FEN_CALL_NTH(GameVarGetAt, 2);
            else
                FEN_CALL_NTH(GameVarGetAt, 3);
            FEN_CYCLES(3);
            if (r[0] != 6 && r[0] != 10) continue;
            if (i == 2) {
                FEN_CYCLES(3);
                fen::St8(r, r[4], 4);
                r[0] = 2;
                FEN_POP_RETURN(kR4 | kR5);
            }
            FEN_CYCLES(4);
            fen::St8(r, r[4], 2 + i);
            r[0] = 0, r[1] = kVarSlotValues, r[2] = i;
            if (i == 0)
                FEN_CALL_NTH(GameVarGetAt, 4);
            else
                FEN_CALL_NTH(GameVarGetAt, 5);
            FEN_CYCLES(2);
            r[0] = static_cast<u32>(static_cast<s32>(static_cast<s8>(r[0])));
            FEN_POP_RETURN(kR4 | kR5);
        }
        FEN_CYCLES(2);
        r[0] = static_cast<u32>(kNoId);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarSlotMode;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(2);
    if (r[0] != 6) {
        r[0] = static_cast<u32>(kNoId);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarSigned;
    FEN_CALL_NTH(GameVarGet, 2);
    FEN_CYCLES(2);
    r[0] = static_cast<u32>(static_cast<s32>(static_cast<s8>(r[0])));
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether an id is one of the special ids (125 only while variable 0x10 is 0).
FEN_FUNC(IdSpecialCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (r[0] == 26 || r[0] == 121) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    if (r[0] != 125) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarSwitch;
    FEN_CALL(GameVarGet);
    FEN_CYCLES(2);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Variable 0x28 as a signed byte.
FEN_FUNC(GameVar28Get) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = 0, r[1] = kVarSigned;
    FEN_CALL(GameVarGet);
    FEN_CYCLES(2);
    r[0] = static_cast<u32>(static_cast<s32>(static_cast<s8>(r[0])));
    FEN_POP_RETURN(0);
}

// The current id, or its alternative unless it is none or the pair id.
FEN_FUNC(GameVar27Resolve) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = 0, r[1] = kVarId;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    const s32 v = static_cast<s32>(fen::Sext16(r[0]));
    if (v == kNoId || v == kIdPair) {
        r[0] = static_cast<u32>(v);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarAltId;
    FEN_CALL_NTH(GameVarGet, 2);
    FEN_CYCLES(2);
    r[0] = fen::Sext16(r[0]);
    FEN_POP_RETURN(kR4);
}

// The byte id of the current id (through the alternative for ids 215 to 217).
FEN_FUNC(GameVar27ByteId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = 0, r[1] = kVarId;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    const s32 v = static_cast<s32>(fen::Sext16(r[0]));
    if (v == kNoId) {
        r[0] = kNoByteId;
        FEN_POP_RETURN(kR4);
    }
    if (v == kIdPair) {
        r[0] = kIdFixedText;
        FEN_POP_RETURN(kR4);
    }
    if (v >= kIdByte && v <= kIdLast) {
        FEN_CYCLES(3);
        r[0] = 0, r[1] = kVarAltId;
        FEN_CALL_NTH(GameVarGet, 2);
        FEN_CYCLES(2);
        r[0] = fen::Sext16(r[0]);
        FEN_CALL_NTH(IdByteTableGet, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = static_cast<u32>(v);
    FEN_CALL_NTH(IdByteTableGet, 2);
    FEN_POP_RETURN(kR4);
}

// The current id when it is an ordinary one (stored as a halfword), else -1.
FEN_FUNC(GameVar27Plain) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 0, r[1] = kVarId;
    FEN_CALL(GameVarGet);
    FEN_CYCLES(4);
    const s32 v = static_cast<s32>(fen::Sext16(r[0]));
    if (v == kNoId || (v >= kIdPair && v <= kIdLast)) {
        fen::St16(r, r[4], static_cast<u32>(kNoId));
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    fen::St16(r, r[4], static_cast<u32>(v));
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// For id 215: the alternative's byte id when it is an ordinary one.
FEN_FUNC(GameVar215Check) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 0, r[1] = kVarId;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::Sext16(r[0])) != kIdByte) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarAltId;
    FEN_CALL_NTH(GameVarGet, 2);
    FEN_CYCLES(2);
    r[0] = fen::Sext16(r[0]);
    FEN_CALL(IdByteTableGet);
    FEN_CYCLES(3);
    if (r[0] >= 180) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    fen::St8(r, r[4], r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// For the pair id 214: the low byte of the alternative.
FEN_FUNC(GameVarReadPair) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 0, r[1] = kVarId;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::Sext16(r[0])) != kIdPair) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarAltId;
    FEN_CALL_NTH(GameVarGet, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[4], r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
