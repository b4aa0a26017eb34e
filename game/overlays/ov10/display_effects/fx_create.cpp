// Making an effect from a creation record: the memory rule of the grid mode,
// taking a record, loading its graphics or animation file, giving it a handle,
// and setting up its display object or file animation.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kDefTablePool = 0x022BFEB0;
constexpr u32 kSetupSystemPool = 0x022BE448, kCreateSystemPool = 0x022BE72C, kCreateSetupSystemPool = 0x022BE77C,
              kCheckedSystemPool = 0x022BE998, kBigDefPool = 0x022BE99C, kMemCheckSystemPool = 0x022BFE9C,
              kResLoadTablePool = 0x022C044C, kRefFindPool = 0x022C0678;
constexpr u32 kNone = 0xFFFFFFFF, kNotFound = 0xFFFFFFFD;
constexpr u32 kOwnerTag = 7;
constexpr u32 kGfxPack = 3, kLoadMode = 15;
constexpr u32 kKind5FileBase = 268, kKind6FileBase = 290;
constexpr u32 kBigEffectBytes = 68608;
constexpr u32 kFallbackDef = 8;
constexpr u32 kObjFlags = 2, kObjPalette = 66;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 FxSystem(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 FxDef(u32* r, u32 n) { return fen::Ld32(r, kDefTablePool) + n * kFxDefBytes; }
} // namespace

// Reads the definition of record r0 into its set-up fields and starts its
// display object or file animation; r1 = the record's row.
FEN_FUNC(Ov10FxSetup) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = FxDef(r, fen::Ld32(r, r[4] + kFxParams + kPrmDef));
    r[7] = FxSystem(r, kSetupSystemPool);
    fen::St8(r, r[4] + kFxByte314, 0);
    fen::St32(r, r[4] + kFxSetupKind, fen::Ld32(r, r[6] + kDefKind));
    fen::St32(r, r[4] + kFxFile, fen::Ld32(r, r[6] + kDefFile));
    fen::St32(r, r[4] + kFxSound, fen::Ld32(r, r[6] + kDefSound));
    fen::St32(r, r[4] + kFxSoundCountdown,
              fen::Ld32(r, r[6] + kDefSoundDelay) + fen::Ld32(r, r[4] + kFxParams + kPrmDelay));
    fen::St8(r, r[4] + kFxSetupByte, fen::Ld8(r, r[6] + kDefSetupByte));
    fen::St8(r, r[4] + kFxNoWait, fen::Ld8(r, r[6] + kDefNoWait));
    r[8] = fen::Ld32(r, r[4] + kFxSetupKind);
    if (r[8] != 5 && r[8] != 6) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[4] + kFxResHandle);
        FEN_CALL(ResContentForward);
        FEN_CYCLES(1);
        fen::St32(r, r[4] + kFxResProperty, r[0]);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kFxAnim, fen::Ld32(r, r[6] + kDefAnim));
    r[0] = fen::Ld32(r, r[4] + kFxParams + kPrmVariant);
    if (r[0] != kNone && (fen::Ld32(r, r[4] + kFxResProperty) & 7) == 0)
        fen::St32(r, r[4] + kFxAnim, fen::Ld32(r, r[4] + kFxAnim) + r[0]);
    fen::St32(r, r[4] + kFxKind4Value, 0);
    switch (r[8]) {
    case 1:
    case 2:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kFxGfxOffset, fen::Ld32(r, r[7] + kFxSharedOffset));
        fen::St32(r, r[4] + kFxDisplay, fen::Ld32(r, r[6] + kDefDisplay));
        break;
    case 3:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kFxGfxOffset, fen::Ld32(r, r[7] + kFxKind3Offset));
        fen::St32(r, r[4] + kFxDisplay, fen::Ld32(r, r[6] + kDefDisplay));
        break;
    case 4:
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[7] + kFxKind4Offset);
        FEN_CALL(ResBytesTo128Units);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kFxGfxOffset, r[0]);
        fen::St32(r, r[4] + kFxKind4Value, fen::LdS16(r, r[7] + kFxKind4Byte));
        fen::St32(r, r[4] + kFxDisplay, 0);
        break;
    case 5:
        FEN_CYCLES(2);
        if (r[5] <= 1) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kFxGfxOffset, kNone);
            fen::St32(r, r[4] + kFxDisplay, fen::Ld32(r, r[6] + kDefDisplay));
            fen::St8(r, r[7] + kFxRowBytes + r[5], fen::Ld8(r, r[6] + kDefRowByte));
        }
        break;
    case 6:
        FEN_CYCLES(2);
        if (r[5] == 0) {
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kFxGfxOffset, kNone);
            fen::St32(r, r[4] + kFxDisplay, fen::Ld32(r, r[6] + kDefDisplay));
        }
        break;
    default: break;
    }
    FEN_CYCLES(2);
    r[6] = r[4] + kFxObject;
    if (r[8] == 1 || r[8] == 2) {
        r[0] = r[6];
        FEN_CALL_NTH(AnimObjActivate, 1);
        FEN_CYCLES(1);
        r[0] = r[6];
        r[1] = fen::LdS16(r, r[4] + kFxResHandle);
        FEN_CALL_NTH(AnimObjSetSequence, 1);
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(AnimObjSetBit15);
    } else {
        // The lookup's answer does not change the way on.
        FEN_CYCLES(3);
        r[0] = r[8];
        r[1] = fen::Ld32(r, r[4] + kFxFile);
        r[2] = r[5];
        FEN_CALL(Ov10FxRefFind);
        FEN_CYCLES(2);
        if (r[8] == 3 || r[8] == 4) {
            r[0] = r[6];
            FEN_CALL_NTH(AnimObjActivate, 2);
            FEN_CYCLES(1);
            r[0] = r[6];
            r[1] = fen::LdS16(r, r[4] + kFxResHandle);
            FEN_CALL_NTH(AnimObjSetSequence, 2);
        }
    }
    FEN_CYCLES(2);
    if (r[8] >= 1 && r[8] <= 4) {
        FEN_CYCLES(8);
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[4] + kFxAnim);
        r[2] = 0;
        r[3] = fen::LdS16(r, r[4] + kFxGfxOffset);
        fen::OutArg(r, 0, fen::Ld32(r, r[4] + kFxDisplay) & 0xFF);
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, fen::Ld8(r, r[4] + kFxSetupByte));
        fen::OutArg(r, 3, 0);
        FEN_CALL(ObjRecSetup);
        FEN_CYCLES(3);
        if (r[8] == 2) fen::St8(r, r[6] + kObjPalette, fen::Ld16(r, r[7] + kFxPalette) & 0xF);
        fen::St16(r, r[6] + kObjFlags, fen::Ld16(r, r[6] + kObjFlags) | (r[8] == 4 ? 0x10 : 0x1030));
        if (r[8] == 4) {
            FEN_CYCLES(2);
            r[0] = r[6];
            r[1] = fen::Ld32(r, r[4] + kFxKind4Value) & 0xFF;
            FEN_CALL(ObjRecSetPaletteBank);
        }
    } else if (r[8] == 5 || r[8] == 6) {
        FEN_CYCLES(2);
        r[6] = r[4] + kFxFileAnim;
        r[0] = r[6];
        FEN_CALL(LayerAnimPlayerClear);
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = fen::LdS16(r, r[4] + kFxFileHandle);
        FEN_CALL(LayerAnimPlayerSetId);
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = r[8] == 6 ? 2 : r[5] == 1 ? 1 : 0;
        FEN_CALL(LayerAnimPlayerOpen);
        FEN_CYCLES(1);
        fen::St8(r, r[4] + kFxFileAnim + 28, 0);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Takes a free record for creation record r1 in row r2 with owner tag r0 and
// loads its graphics; the handle as a signed halfword, or -1.
FEN_FUNC(Ov10FxCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[5] + kPrmDef);
    r[8] = FxDef(r, r[7]);
    r[9] = FxSystem(r, kCreateSystemPool);
    if (r[7] == 0) goto fail;
    r[10] = fen::Ld32(r, r[8] + kDefKind);
    if ((r[10] == 2 && fen::Ld32(r, r[9] + kFxMode) != 1) || (r[10] == 1 && fen::Ld32(r, r[9] + kFxMode) != 0))
        goto fail;
    if (r[10] == 3 || r[10] == 4) {
        // One file (kind 3) or one definition (kind 4) shows at a time.
        for (r[0] = 0; r[0] < kFxRecords; r[0]++) {
            FEN_CYCLES(8);
            r[1] = r[9] + r[0] * kFxRecordBytes;
            if (fen::Ld32(r, r[1] + kFxHandle) == kNone || fen::Ld32(r, r[1] + kFxKind) != r[10]) continue;
            r[2] = fen::Ld32(r, r[1] + kFxParams + kPrmDef);
            if (r[2] == r[7]) continue;
            if (r[10] == 3 && fen::Ld32(r, FxDef(r, r[2]) + kDefFile) == fen::Ld32(r, r[8] + kDefFile)) continue;
            fen::OutArg(r, 0, r[0]);
            r[0] = r[1];
            r[1] = 1;
            FEN_CALL_NTH(Ov10FxRecordClear, 1);
            FEN_CYCLES(1);
            r[0] = fen::Ld32(r, r[fen::SP]);
        }
    }
    for (r[10] = 0; r[10] < kFxRecords; r[10]++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[9] + r[10] * kFxRecordBytes + kFxHandle) == kNone) break;
    }
    FEN_CYCLES(2);
    if (r[10] == kFxRecords) goto fail;
    r[10] = r[9] + r[10] * kFxRecordBytes;
    r[0] = r[10];
    r[1] = kFxRecordBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    fen::St32(r, r[10] + kFxRow, r[6]);
    r[0] = fen::Ld32(r, r[8] + kDefKind);
    if (r[0] == 5 || r[0] == 6) {
        r[1] = fen::Ld32(r, r[8] + kDefFile);
        FEN_CALL(Ov10FxFileLoad);
        FEN_CYCLES(3);
        fen::St16(r, r[10] + kFxFileHandle, r[0]);
        if (fen::LdS16(r, r[10] + kFxFileHandle) == 0) goto fail;
        r[0] = fen::LdS16(r, r[10] + kFxFileHandle);
        r[1] = fen::Ld32(r, r[8] + kDefKind);
        r[2] = fen::Ld32(r, r[8] + kDefFile);
        r[3] = r[6];
        if (r[1] == 5)
            FEN_CALL(Ov10FxFileRegisterA);
        else
            FEN_CALL(Ov10FxFileRegisterB);
    } else {
        if (r[0] == 1 || r[0] == 2) {
            FEN_CYCLES(2);
            fen::St16(r, r[10] + kFxResHandle, fen::Ld16(r, r[9] + kFxSharedRes));
        } else {
            FEN_CYCLES(2);
            r[1] = fen::Ld32(r, r[8] + kDefFile);
            FEN_CALL(Ov10FxResourceLoad);
            FEN_CYCLES(1);
            fen::St16(r, r[10] + kFxResHandle, r[0]);
        }
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[8] + kDefKind) <= 4 && fen::Ld16(r, r[10] + kFxResHandle) == 0) goto fail;
        r[1] = fen::Ld32(r, r[8] + kDefKind);
        if (r[1] == 3 || r[1] == 4) {
            // Registered in row 0 whatever the effect's row.
            FEN_CYCLES(5);
            r[0] = fen::LdS16(r, r[10] + kFxResHandle);
            r[2] = fen::Ld32(r, r[8] + kDefFile);
            r[3] = fen::Ld32(r, r[9] + kFxKind3Offset);
            fen::OutArg(r, 0, 0);
            FEN_CALL(Ov10FxLayerRegister);
        }
    }
    FEN_CYCLES(10);
    fen::St32(r, r[10] + kFxKind, fen::Ld32(r, r[8] + kDefKind));
    fen::St32(r, r[10] + kFxOwner, r[4]);
    r[0] = fen::Ld32(r, r[9] + kFxHandleCounter);
    fen::St32(r, r[9] + kFxHandleCounter, r[0] + 1);
    fen::St32(r, r[10] + kFxHandle, r[0]);
    for (r[1] = 0; r[1] < kFxParamsBytes; r[1] += 4) {
        FEN_CYCLES(2);
        fen::St32(r, r[10] + kFxParams + r[1], fen::Ld32(r, r[5] + r[1]));
    }
    FEN_CYCLES(2);
    r[0] = fen::Sext16(r[0]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
fail:
    FEN_CYCLES(2);
    r[0] = kNone;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Creates and sets up an effect; the handle or -1.
FEN_FUNC(Ov10FxCreateAndSetup) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov10FxCreate);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == kNone) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov10FxIndexOf);
    FEN_CYCLES(4);
    // A handle past 32767 no longer names its record: leave it without set-up.
    if (r[0] == kNone) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4);
    }
    r[0] = FxSystem(r, kCreateSetupSystemPool) + r[0] * kFxRecordBytes;
    r[1] = fen::Ld32(r, r[0] + kFxRow);
    FEN_CALL(Ov10FxSetup);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Creates an effect in the grid mode only when memory allows; a large file
// that does not fit is replaced by definition 8.
FEN_FUNC(Ov10FxCreateChecked) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 0x30; // the fallback copy of the creation record
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[9] = FxSystem(r, kCheckedSystemPool);
    if (fen::Ld32(r, r[9] + kFxMode) != 0) goto create;
    FEN_CALL(HeapLargestFreeBlock);
    FEN_CYCLES(6);
    r[8] = r[0];
    r[10] = fen::Ld32(r, r[5] + kPrmDef);
    r[0] = fen::Ld32(r, kBigDefPool);
    if (r[10] == 239 || r[10] == 332 || r[10] == r[0] || r[10] == r[0] - 316) {
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[9] + kFxLowMemory) != 0) goto refuse;
        r[0] = kBigEffectBytes;
        FEN_CALL(Ov10FxMemoryCheck);
        FEN_CYCLES(1);
        if (r[0] == 1) goto refuse;
    }
    FEN_CYCLES(3);
    r[10] = FxDef(r, fen::Ld32(r, r[5] + kPrmDef));
    if (fen::Ld32(r, r[10] + kDefKind) == 5) {
        r[0] = kGfxPack;
        r[1] = (fen::Ld32(r, r[10] + kDefFile) + kKind5FileBase) & 0xFFFF;
        FEN_CALL_NTH(PackRecordDispatch, 1);
        FEN_CYCLES(2);
        if (S(r[8]) < S(r[0])) goto fallback;
    } else if (fen::Ld32(r, r[10] + kDefKind) == 3) {
        for (r[0] = 0; r[0] < kFxRecords; r[0]++) {
            FEN_CYCLES(8);
            r[1] = r[9] + r[0] * kFxRecordBytes;
            if (fen::Ld32(r, r[1] + kFxHandle) == kNone || fen::Ld32(r, r[1] + kFxKind) != 3) continue;
            r[2] = fen::Ld32(r, r[1] + kFxParams + kPrmDef);
            if (r[2] != fen::Ld32(r, r[5] + kPrmDef) &&
                fen::Ld32(r, FxDef(r, r[2]) + kDefFile) == fen::Ld32(r, r[10] + kDefFile))
                goto create;
        }
        FEN_CYCLES(3);
        r[0] = kGfxPack;
        r[1] = fen::Ld32(r, r[10] + kDefFile) & 0xFFFF;
        FEN_CALL_NTH(PackRecordDispatch, 2);
        FEN_CYCLES(2);
        if (S(r[8]) < S(r[0])) goto fallback;
    }
create:
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL_NTH(Ov10FxCreateAndSetup, 1);
    r[fen::SP] += 0x30;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
fallback:
    for (r[0] = 0; r[0] < kFxParamsBytes; r[0] += 4) {
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + r[0], fen::Ld32(r, r[5] + r[0]));
    }
    FEN_CYCLES(5);
    fen::St32(r, r[fen::SP] + kPrmDef, kFallbackDef);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = r[6];
    r[3] = kFallbackDef;
    FEN_CALL_NTH(Ov10FxCreateAndSetup, 2);
    r[fen::SP] += 0x30;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
refuse:
    FEN_CYCLES(2);
    r[0] = kNone;
    r[fen::SP] += 0x30;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// A creation record's defaults: no position mode, the plain priority, unset display parameters.
FEN_FUNC(Ov10RecordInit44) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = kFxParamsBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kPrmPosMode, 0xFF);
    fen::St32(r, r[4] + kPrmPriority, 0x0000FFFF);
    for (r[0] = 0; r[0] < 3; r[0]++) {
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kPrmDisplay + 2 * r[0], 0xFFFF);
        fen::St16(r, r[4] + kPrmDisplay + 6 + 2 * r[0], 0);
    }
    FEN_POP_RETURN(kR4);
}

// The two table creators: the creation record r0 takes its definition's
// position mode, then `creator`(owner tag 7, record, row r1, that mode).
#define OV10_CREATE_FROM_TABLE(creator)                                        \
    FEN_CYCLES(7);                                                             \
    fen::Push(r, kR4 | kLr);                                                   \
    r[3] = fen::LdS8(r, FxDef(r, fen::Ld32(r, r[0] + kPrmDef)) + kDefPosMode); \
    fen::St8(r, r[0] + kPrmPosMode, r[3]);                                     \
    r[2] = r[1];                                                               \
    r[1] = r[0];                                                               \
    r[0] = kOwnerTag;                                                          \
    FEN_CALL(creator);                                                         \
    FEN_POP_RETURN(kR4)

// Creates creation record r0's effect in row r1 for the grid mode, placed as its definition says.
FEN_FUNC(Ov10RecordFromTable28) { OV10_CREATE_FROM_TABLE(Ov10FxCreateChecked); }

// The same for the scene mode: created without memory rule and left without set-up.
FEN_FUNC(Ov10RecordFromTable28Raw) { OV10_CREATE_FROM_TABLE(Ov10FxCreate); }

#undef OV10_CREATE_FROM_TABLE

// 0 when the heap has a free block of r0 bytes; else marks memory low and gives 1.
FEN_FUNC(Ov10FxMemoryCheck) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(HeapLargestFreeBlock);
    FEN_CYCLES(3);
    if (S(r[0]) >= S(r[4])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    fen::St8(r, FxSystem(r, kMemCheckSystemPool) + kFxLowMemory, 1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Loads the graphics of a kind 3 or 4 effect from pack 3.
FEN_FUNC(Ov10FxResourceLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    if (r[0] == 3 || r[0] == 4) r[2] = r[1] & 0xFFFF;
    r[0] = fen::Ld32(r, fen::Ld32(r, kResLoadTablePool));
    r[1] = kGfxPack;
    r[3] = kLoadMode;
    fen::OutArg(r, 0, 0);
    FEN_CALL(Res56LoadEx);
    FEN_CYCLES(1);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Loads the animation file of a kind 5 or 6 effect; 0 for other kinds or on failure.
FEN_FUNC(Ov10FxFileLoad) {
    FEN_CYCLES(4);
    if (r[0] != 5 && r[0] != 6) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kLr);
    r[1] = (r[1] + (r[0] == 5 ? kKind5FileBase : kKind6FileBase)) & 0xFFFF;
    r[0] = kGfxPack;
    r[2] = kLoadMode;
    FEN_CALL(LayerAnimResLoad);
    FEN_POP_RETURN(kR4);
}

// The column of kind r0 in row r2 when it holds key r1, else -3.
FEN_FUNC(Ov10FxRefFind) {
    FEN_CYCLES(6);
    r[3] = r[0] == 3 ? 0 : r[0] == 4 ? 1 : r[0] == 6 ? 3 : 2;
    r[12] = fen::Ld32(r, fen::Ld32(r, kRefFindPool)) + r[2] * kRefRowBytes + r[3] * kRefEntryBytes;
    r[0] = fen::Ld32(r, r[12] + kRefKey) == r[1] ? r[3] : kNotFound;
    FEN_RETURN_LR();
}
