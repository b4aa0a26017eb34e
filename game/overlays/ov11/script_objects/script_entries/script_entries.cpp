// Finding a script in a loaded image by key and value, placing the objects
// of a placement group through the managers, the group operations of script
// opcodes, and starting the host's context on the shared buffer's script.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Pool words.
constexpr u32 kSpawnDiagPool = 0x022E4FC4, kSpawnBuffersPool = 0x022E4FC8, kSpawn3Pool = 0x022E5A4C,
              kSpawn3BPool = 0x022E5A64, kSharedStatePool = 0x022E5C80, kSharedDefaultStatePool = 0x022E5D10,
              kFindBuffersPool = 0x022E608C, kFindStatePool = 0x022E6090, kHostPtrPool = 0x022F75BC;
// ScriptFileBuffers pairs and ScriptSetState fields read here.
constexpr u32 kBufPlacement3 = 0x00, kBufCode1 = 0x08, kBufCode2 = 0x10, kBufShared = 0x18, kBufPlacement2 = 0x20,
              kBufPlacement1 = 0x28;
constexpr u32 kSetAreaCodeId = 0x0A, kSetSharedClass = 0x0C;
// ScriptImage header and entries.
constexpr u32 kImgDataOffset = 0, kImgCount = 2, kImgEntries = 4, kEntrySize = 6, kEntryCode = 0, kEntryKey = 2,
              kEntryValue = 4;
constexpr u32 kKeyGameValue = 3;
// PlacementGroup.
constexpr u32 kGroupSize = 20;
constexpr u32 kPlaceWithoutSlot = ~0u, kAllObjects = 0xFFFFFFFE;
constexpr u32 kActorOpDone = 10;

// ScriptEntryFind's frame: the 16-bit cell of a key-3 value.
constexpr u32 kFindCell = 0, kFindFrame = 8;
// ScriptLayoutSpawnGroup's frame: the stack argument, then the unpacked record.
constexpr u32 kSpawnRecord = 8, kSpawnFrame = 0x20;
// ScriptSharedHostStart's frame: the stack argument, then the start record.
constexpr u32 kSharedRecord = 8, kSharedFrame = 0x28;

// The common unpacking of lists A to C: +0 u16 w0; +2 u8 w1-1; +3.. u8 w2.. (`bytes` of them).
void UnpackHead(u32* r, u32 rec, u32 p, u32 bytes) {
    fen::St16(r, rec, fen::Ld16(r, p));
    fen::St8(r, rec + 2, fen::Ld16(r, p + 2) - 1);
    for (u32 i = 0; i < bytes; i++) fen::St8(r, rec + 3 + i, fen::Ld16(r, p + 4 + 2 * i));
}
} // namespace

// The address of each group routine's target: (3, g, 0) and (3, g, 1) to the ROM routines of the pool words.
FEN_FUNC(ScriptGroupSpawnClass3) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = 3;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kSpawn3Pool));
}

FEN_FUNC(ScriptGroupSpawnClass3B) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = 3;
    r[2] = 1;
    FEN_JUMP(fen::Ld32(r, kSpawn3BPool));
}

// Places the objects of group r1 of a class's placement file (r2 handed to the managers).
FEN_FUNC(ScriptLayoutSpawnGroup) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kSpawnFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = 2;
    r[1] = fen::Ld32(r, kSpawnDiagPool);
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kSpawnBuffersPool);
    r[7] = fen::Ld32(r, r[0] + (r[4] == 2 ? kBufPlacement2 : r[4] == 3 ? kBufPlacement3 : kBufPlacement1));
    r[8] = r[7] + fen::Lsl(fen::Ld16(r, r[7] + 2) + r[5] * (kGroupSize / 2), 1); // G
    const u32 rec = r[fen::SP] + kSpawnRecord;
    // List A: 16-byte placements.
    for (r[5] = 0; r[5] < fen::Ld16(r, r[8] + 0); r[5]++) {
        FEN_CYCLES(16);
        const u32 p = r[7] + fen::Lsl(fen::Ld16(r, r[8] + 2), 1) + r[5] * 16;
        UnpackHead(r, rec, p, 4);
        fen::St16(r, rec + 8, fen::Ld16(r, p + 12));
        fen::OutArg(r, 0, r[6]);
        r[0] = kPlaceWithoutSlot;
        r[1] = rec;
        FEN_CALL(EntityKind1Place);
    }
    // List B: 20-byte placements.
    for (r[5] = 0; r[5] < fen::Ld16(r, r[8] + 4); r[5]++) {
        FEN_CYCLES(18);
        const u32 p = r[7] + fen::Lsl(fen::Ld16(r, r[8] + 6), 1) + r[5] * 20;
        UnpackHead(r, rec, p, 6);
        fen::St16(r, rec + 10, fen::Ld16(r, p + 16));
        fen::OutArg(r, 0, r[6]);
        r[0] = kPlaceWithoutSlot;
        r[1] = rec;
        FEN_CALL(EntityKind2Place);
    }
    // List C: 20-byte placements.
    for (r[5] = 0; r[5] < fen::Ld16(r, r[8] + 8); r[5]++) {
        FEN_CYCLES(16);
        const u32 p = r[7] + fen::Lsl(fen::Ld16(r, r[8] + 10), 1) + r[5] * 20;
        UnpackHead(r, rec, p, 6);
        fen::OutArg(r, 0, r[6]);
        r[0] = kPlaceWithoutSlot;
        r[1] = rec;
        FEN_CALL(EntityKind3Place);
    }
    // List D: small objects, for classes 1 and 2 only.
    if (((r[4] - 1) & 0xFFFF) < 2) {
        for (r[5] = 0; r[5] < fen::Ld16(r, r[8] + 12); r[5]++) {
            FEN_CYCLES(18);
            const u32 p = r[7] + fen::Lsl(fen::Ld16(r, r[8] + 14), 1) + r[5] * 16;
            for (u32 i = 0; i < 6; i++) fen::St8(r, rec + 2 + i, fen::Ld16(r, p + 2 * i));
            const u32 w6 = fen::Ld16(r, p + 12);
            if (w6 & 0x8000) {
                fen::St16(r, rec + 0, w6 & 0x7FFF);
                fen::St16(r, rec + 8, 0xFFFF);
            } else {
                const u32 point = r[7] + fen::Lsl(w6, 1);
                fen::St16(r, rec + 0, fen::Ld16(r, point));
                fen::St16(r, rec + 8, fen::Ld16(r, point + 6));
            }
            r[0] = kPlaceWithoutSlot;
            r[1] = rec;
            FEN_CALL(AreaPlace);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += kSpawnFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Replaces the area's small objects of group r0 and places the group again.
FEN_FUNC(ScriptGroupSpawnClass1) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = r[4];
    r[0] = 1;
    FEN_CALL(AreaFreeGroup);
    r[0] = 1;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(ScriptLayoutSpawnGroup);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The same for the class-2 set.
FEN_FUNC(ScriptGroupSpawnClass2) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = r[4];
    r[0] = 2;
    FEN_CALL(AreaFreeGroup);
    r[0] = 2;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(ScriptLayoutSpawnGroup);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

namespace {
// Calls the three entity managers' routines of a group operation with (class, r4 = group).
#define OV11_GROUP_OP(cls, a, b, c, orResults) \
    FEN_CYCLES(4);                             \
    fen::Push(r, kR4 | kR5 | kLr);             \
    r[4] = r[0];                               \
    r[0] = (cls);                              \
    r[1] = r[4];                               \
    FEN_CALL(a);                               \
    r[5] = r[0];                               \
    r[0] = (cls);                              \
    r[1] = r[4];                               \
    FEN_CALL(b);                               \
    if (orResults) r[5] |= r[0];               \
    r[0] = (cls);                              \
    r[1] = r[4];                               \
    FEN_CALL(c);                               \
    FEN_CYCLES(2);                             \
    if (orResults) r[0] |= r[5]
} // namespace

// Removes the objects of group r0 of the area from every manager.
FEN_FUNC(ScriptGroupRemoveClass1) {
    OV11_GROUP_OP(1, EntityKind1FreeGroup, EntityKind2FreeGroup, EntityKind3FreeGroup, false);
    r[0] = 1;
    r[1] = r[4];
    FEN_CALL(AreaFreeGroup);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same for the class-2 set.
FEN_FUNC(ScriptGroupRemoveClass2) {
    OV11_GROUP_OP(2, EntityKind1FreeGroup, EntityKind2FreeGroup, EntityKind3FreeGroup, false);
    r[0] = 2;
    r[1] = r[4];
    FEN_CALL(AreaFreeGroup);
    FEN_POP_RETURN(kR4 | kR5);
}

// Removes the class-3 set's objects of group r0 from the entity managers.
FEN_FUNC(ScriptGroupRemoveClass3) {
    OV11_GROUP_OP(3, EntityKind1FreeGroup, EntityKind2FreeGroup, EntityKind3FreeGroup, false);
    FEN_POP_RETURN(kR4 | kR5);
}

// Starts the scripts of group r0 of the area in every entity manager.
FEN_FUNC(ScriptGroupStartClass1) {
    OV11_GROUP_OP(1, EntityKind1StartGroupScripts, EntityKind2StartGroupScripts, EntityKind3StartGroupScripts, true);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same for the class-2 set.
FEN_FUNC(ScriptGroupStartClass2) {
    OV11_GROUP_OP(2, EntityKind1StartGroupScripts, EntityKind2StartGroupScripts, EntityKind3StartGroupScripts, true);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same for the class-3 set.
FEN_FUNC(ScriptGroupStartClass3) {
    OV11_GROUP_OP(3, EntityKind1StartGroupScripts, EntityKind2StartGroupScripts, EntityKind3StartGroupScripts, true);
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// Starts the host's context on the shared buffer's key-1 script with start
// mode r0, reading the set state through `statePool`, and the scripts of its
// class in every entity manager.
fen::Flow SharedHostStart(fen::Frame& f, u32* r, u32 statePool) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSharedFrame;
    r[6] = r[0];
    r[4] = fen::Ld32(r, statePool);
    fen::OutArg(r, 0, 0);
    r[0] = r[fen::SP] + kSharedRecord;
    r[1] = 1;
    r[2] = ~0u;
    r[3] = fen::LdS16(r, r[4] + kSetSharedClass);
    FEN_CALL(ScriptEntryFind);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[fen::SP] += kSharedFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St16(r, r[fen::SP] + kSharedRecord + kStartMode, r[6]);
    r[0] = r[fen::SP] + kSharedRecord;
    FEN_CALL(ScriptHostStartRecord);
    r[5] = r[0];
    r[0] = fen::LdS16(r, r[4] + kSetSharedClass);
    r[1] = kAllObjects;
    FEN_CALL(EntityKind1StartGroupScripts);
    r[5] |= r[0];
    r[0] = fen::LdS16(r, r[4] + kSetSharedClass);
    r[1] = kAllObjects;
    FEN_CALL(EntityKind2StartGroupScripts);
    r[5] |= r[0];
    r[0] = fen::LdS16(r, r[4] + kSetSharedClass);
    r[1] = kAllObjects;
    FEN_CALL(EntityKind3StartGroupScripts);
    FEN_CYCLES(2);
    r[0] |= r[5];
    r[fen::SP] += kSharedFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Starts the shared buffer's script in the host's context with start mode r0.
FEN_FUNC(ScriptSharedHostStart) { return SharedHostStart(f, r, kSharedStatePool); }

// The same with start mode 1.
FEN_FUNC(ScriptSharedHostStartDefault) {
    r[0] = 1;
    return SharedHostStart(f, r, kSharedDefaultStatePool);
}

// Stops the class-3 set's scripts of group r0 and tells the first actor.
FEN_FUNC(ScriptGroupStopClass3) {
    OV11_GROUP_OP(3, EntityKind1StopGroupScripts, EntityKind2StopGroupScripts, EntityKind3StopGroupScripts, false);
    r[0] = 0;
    r[1] = kActorOpDone;
    FEN_CALL(EntityKind1SetControl);
    FEN_POP_RETURN(kR4 | kR5);
}
#undef OV11_GROUP_OP

// Fills a start record from the entry of key r1 and value r2 of a class's
// script image (r3; the first stack word is the argument byte).
FEN_FUNC(ScriptEntryFind) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFindFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 buffers = fen::Ld32(r, kFindBuffersPool);
    if (r[7] == 3 || r[7] == 5 || r[7] == 4 || r[7] == 6) {
        r[8] = fen::Ld32(r, buffers + kBufShared);
    } else if (r[7] == 2) {
        r[8] = fen::Ld32(r, buffers + kBufCode2);
    } else if (static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kFindStatePool) + kSetAreaCodeId)) != -1) {
        r[8] = fen::Ld32(r, buffers + kBufCode1);
    } else {
        r[0] = r[4];
        FEN_CALL_NTH(ScriptStartRecordInit, 1);
        r[0] = 0;
        r[fen::SP] += kFindFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    // r3 walks the entries, r2 counts them.
    for (r[2] = 0; r[2] < fen::Ld16(r, r[8] + kImgCount); r[2]++) {
        FEN_CYCLES(7);
        r[3] = r[8] + kImgEntries + r[2] * kEntrySize;
        const u32 key = fen::Ld16(r, r[3] + kEntryKey);
        bool match;
        if (r[5] != kKeyGameValue) {
            match =
                key == r[5] && (static_cast<s32>(r[6]) < 0 || fen::Ld16(r, r[3] + kEntryValue) == (r[6] & 0xFFFF));
        } else {
            if (key != kKeyGameValue) continue;
            fen::Push(r, kR2 | kR3);
            fen::St16(r, r[fen::SP] + 8 + kFindCell, fen::Ld16(r, r[3] + kEntryValue));
            r[1] = fen::Ld16(r, r[3] + kEntryValue);
            r[0] = r[fen::SP] + 8 + kFindCell;
            FEN_CALL(OverlayCallValueRead);
            fen::Pop(r, kR2 | kR3);
            FEN_CYCLES(3);
            match = static_cast<u32>(fen::LdS16(r, r[fen::SP] + kFindCell)) == r[6];
        }
        if (!match) continue;
        FEN_CYCLES(12);
        const u32 a = static_cast<u32>(fen::InArg<fen::s8>(r, f, 0)); // the argument byte, signed
        fen::St32(r, r[4] + kStartCodeBase, r[8]);
        fen::St32(r, r[4] + kStartScript, r[8] + fen::Lsl(fen::Ld16(r, r[3] + kEntryCode), 1));
        fen::St32(r, r[4] + kStartDataBase, r[8] + fen::Lsl(fen::Ld16(r, r[8] + kImgDataOffset), 1));
        fen::St16(r, r[4] + kStartHalfArg, r[7]);
        fen::St8(r, r[4] + kStartByteArg, static_cast<s32>(a) < 0 ? 0 : a);
        fen::St16(r, r[4] + kStartMode, 0xFFFF);
        r[0] = 1;
        r[fen::SP] += kFindFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL_NTH(ScriptStartRecordInit, 2);
    r[0] = 0;
    r[fen::SP] += kFindFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
