// Switching the scene's area and its named script sets in two steps: a check
// that has the managers drop the scripts of the class about to be replaced,
// and a set routine that records the new ids and names and reads the files.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// ScriptSetState.
constexpr u32 kSetClass2Loaded = 0x00, kSetClass2Id = 0x02, kSetClass3Id = 0x04, kSetAreaId = 0x06,
              kSetAreaPlacementId = 0x08, kSetAreaCodeId = 0x0A, kSetSharedClass = 0x0C;
constexpr u32 kNone16 = 0xFFFF;
constexpr u32 kAllObjects = 0xFFFFFFFE;
constexpr u32 kNameBytes = 8;
// The frame of the routines that may print a name: a 9-byte buffer (and the set's path buffer).
constexpr u32 kNameBuffer = 0x10, kClass3Name = 0x00, kClass3Path = 0x0C, kClass3Frame = 0x90;

// Pool words: diagnostic format, state, and the set names a routine uses.
struct Pools {
    u32 format, state, nameA, nameB;
};
constexpr Pools kAreaCheck{0x022E5180, 0x022E5184, 0, 0}, kClass2AreaCheck{0x022E524C, 0x022E5250, 0x022E5254, 0},
    kClass2Check{0x022E5308, 0x022E530C, 0x022E5310, 0}, kClass3AreaCheck{0x022E53D8, 0x022E53DC, 0, 0x022E53E0},
    kSharedCheck{0x022E5444, 0x022E5448, 0, 0}, kAreaSet{0x022E550C, 0x022E5510, 0x022E5514, 0x022E5518},
    kClass2Set{0x022E56AC, 0x022E56B0, 0x022E56B4, 0}, kClass3Set{0x022E5838, 0x022E583C, 0, 0x022E5840},
    kClass6Set{0x022E5900, 0x022E5904, 0, 0x022E5908}, kClass45Set{0x022E59D8, 0x022E59DC, 0x022E59E4, 0x022E59E0};
constexpr u32 kObjectsClearFormatPool = 0x022E5A94, kClass3PathFormatPool = 0x022E5844, kClass3PairPool = 0x022E5848;

inline s32 Field(u32* r, u32 state, u32 field) { return fen::LdS16(r, state + field); }

// The diagnostic line of the routines that name a set: only while debug
// output is on, with a terminated copy of the name (r0 = the name).
fen::Flow NameDiagnostic(fen::Frame& f, u32* r, u32 formatPool) {
    FEN_CYCLES(3);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    OV11_HELPER_CALL_NTH(ReturnZeroB, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, r[fen::SP]);
        r[1] = r[fen::SP] - kNameBuffer;
        r[fen::SP] -= kNameBuffer;
        OV11_HELPER_CALL_NTH(ScriptNameCopyOut, 1);
        r[0] = 2;
        r[1] = fen::Ld32(r, formatPool);
        r[2] = r[fen::SP];
        OV11_HELPER_CALL_NTH(DebugPrintStub, 1);
        r[fen::SP] += kNameBuffer;
    }
    fen::Pop(r, kR0 | kR1 | kR2 | kR3);
    return fen::Flow::Next;
}

// The plain diagnostic line with one argument.
fen::Flow Diagnostic(fen::Frame& f, u32* r, u32 formatPool, u32 value) {
    FEN_CYCLES(3);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    r[0] = 2;
    r[1] = fen::Ld32(r, formatPool);
    r[2] = value;
    OV11_HELPER_CALL_NTH(DebugPrintStub, 1);
    fen::Pop(r, kR0 | kR1 | kR2 | kR3);
    return fen::Flow::Next;
}

// Has the managers drop the scripts of a class (class 2 also the small objects').
fen::Flow Signal(fen::Frame& f, u32* r, u32 cls) {
    FEN_CYCLES(3);
    r[0] = cls;
    r[1] = kAllObjects;
    OV11_HELPER_CALL_NTH(EntityKind1UnbindGroup, 1);
    r[0] = cls;
    r[1] = kAllObjects;
    OV11_HELPER_CALL_NTH(EntityKind2UnbindGroup, 1);
    r[0] = cls;
    r[1] = kAllObjects;
    OV11_HELPER_CALL_NTH(EntityKind3UnbindGroup, 1);
    if (cls == 2) {
        r[0] = cls;
        r[1] = kAllObjects;
        OV11_HELPER_CALL_NTH(AreaUnbindGroup, 1);
    }
    return fen::Flow::Next;
}

// Whether set `id` with name r5 is the loaded one of `idField` (name at `namePool`): r0 = 1 when it is.
fen::Flow SameSet(fen::Frame& f, u32* r, u32 state, u32 idField, u32 namePool, u32 id, bool testIdSign) {
    FEN_CYCLES(4);
    r[0] = 0;
    if (static_cast<u32>(Field(r, state, idField)) != id) return fen::Flow::Next;
    if (static_cast<s32>(testIdSign ? id : static_cast<u32>(Field(r, state, idField))) < 0) {
        r[0] = 1;
        return fen::Flow::Next;
    }
    r[0] = fen::Ld32(r, namePool);
    r[1] = r[5];
    OV11_HELPER_CALL_NTH(ScriptNameEquals, 1);
    r[0] = r[0] != 0;
    return fen::Flow::Next;
}

inline void CopyName(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kNameBytes; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}
} // namespace

// Whether area r0 differs from the current one; if so, every actor's script is finished.
FEN_FUNC(ScriptAreaCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(Diagnostic(f, r, kAreaCheck.format, r[4]));
    if (static_cast<u32>(Field(r, fen::Ld32(r, kAreaCheck.state), kSetAreaId)) == r[4]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(ScriptActorsFinishAll);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

namespace {
// ScriptClass2Check from its first step on (r4 = id, r5 = name, r6 = state).
fen::Flow Class2CheckBody(fen::Frame& f, u32* r, u32 namePool) {
    FEN_DO(SameSet(f, r, r[6], kSetClass2Id, namePool, r[4], false));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(Signal(f, r, 2));
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Whether area r0 or its class-2 set r1 differs from what is loaded.
FEN_FUNC(ScriptClass2AreaCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kClass2AreaCheck.state);
    r[0] = r[5];
    FEN_DO(NameDiagnostic(f, r, kClass2AreaCheck.format));
    r[0] = r[4];
    FEN_CALL(ScriptAreaCheck);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    return Class2CheckBody(f, r, kClass2AreaCheck.nameA);
}

// Whether class-2 set r0 with name r1 differs from the loaded one; if so its scripts are dropped.
FEN_FUNC(ScriptClass2Check) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kClass2Check.state);
    r[0] = r[5];
    FEN_DO(NameDiagnostic(f, r, kClass2Check.format));
    return Class2CheckBody(f, r, kClass2Check.nameA);
}

// Whether area r0 or its class-3 set r1 differs from what the shared buffer holds.
FEN_FUNC(ScriptClass3AreaCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kClass3AreaCheck.state);
    r[0] = r[5];
    FEN_DO(NameDiagnostic(f, r, kClass3AreaCheck.format));
    r[0] = r[4];
    FEN_CALL(ScriptAreaCheck);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    if (Field(r, r[6], kSetSharedClass) == -1) {
        FEN_DO(SameSet(f, r, r[6], kSetClass3Id, kClass3AreaCheck.nameB, r[4], true));
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_DO(Signal(f, r, 3));
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether the shared buffer holds anything whose scripts must be dropped.
FEN_FUNC(ScriptSharedCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_DO(Diagnostic(f, r, kSharedCheck.format, r[0]));
    r[4] = fen::Ld32(r, kSharedCheck.state);
    if (Field(r, r[4], kSetSharedClass) == -1 && Field(r, r[4], kSetClass3Id) == -1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(Signal(f, r, 3));
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Makes r0 the current area: forgets the sets, clears the old objects, reads the area's files.
FEN_FUNC(ScriptAreaSet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_DO(Diagnostic(f, r, kAreaSet.format, r[4]));
    r[5] = fen::Ld32(r, kAreaSet.state);
    if (static_cast<u32>(Field(r, r[5], kSetAreaId)) == r[4]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(10);
    for (u32 field : {kSetAreaPlacementId, kSetAreaCodeId, kSetClass2Id, kSetClass3Id})
        fen::St16(r, r[5] + field, kNone16);
    fen::St8(r, fen::Ld32(r, kAreaSet.nameA), 0);
    fen::St8(r, fen::Ld32(r, kAreaSet.nameB), 0);
    if (static_cast<s32>(r[4]) < 0) {
        fen::St16(r, r[5] + kSetAreaId, kNone16);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    fen::St16(r, r[5] + kSetAreaId, r[4]);
    FEN_CALL(ScriptAreaObjectsClear);
    r[0] = 1;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(ScriptLayoutLoad);
    FEN_CYCLES(2);
    if (r[0] != 0) fen::St16(r, r[5] + kSetAreaPlacementId, r[4]);
    r[0] = 1;
    r[1] = r[4];
    r[2] = ~0u;
    r[3] = 0;
    FEN_CALL(ScriptCodeLoad);
    FEN_CYCLES(2);
    if (r[0] != 0) fen::St16(r, r[5] + kSetAreaCodeId, r[4]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Loads class-2 set r1 of area r0 (r2 only for the diagnostic line).
FEN_FUNC(ScriptClass2Set) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_DO(NameDiagnostic(f, r, kClass2Set.format));
    r[6] = fen::Ld32(r, kClass2Set.state);
    if (static_cast<u32>(Field(r, r[6], kSetAreaId)) != r[4]) {
        r[0] = r[4];
        FEN_CALL(ScriptAreaSet);
    }
    FEN_DO(SameSet(f, r, r[6], kSetClass2Id, kClass2Set.nameA, r[4], false));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(Signal(f, r, 2));
    FEN_CYCLES(3);
    if (static_cast<s32>(r[4]) >= 0) {
        r[0] = 2;
        r[1] = r[4];
        r[2] = r[5];
        FEN_CALL(ScriptLayoutLoad);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[4]) < 0 || r[0] == 0) {
        const u32 result = static_cast<s32>(r[4]) < 0;
        fen::St16(r, r[6] + kSetClass2Id, kNone16);
        fen::St8(r, fen::Ld32(r, kClass2Set.nameA), 0);
        fen::St8(r, r[6] + kSetClass2Loaded, 0);
        r[0] = result;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St16(r, r[6] + kSetClass2Id, r[4]);
    CopyName(r, fen::Ld32(r, kClass2Set.nameA), r[5]);
    r[0] = 2;
    r[1] = r[4];
    r[2] = ~0u;
    r[3] = r[5];
    FEN_CALL(ScriptCodeLoad);
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kSetClass2Loaded, r[0] != 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Loads class-3 set r1 of area r0 into the shared buffer (r2 only for the diagnostic line).
FEN_FUNC(ScriptClass3Set) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kClass3Frame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kClass3Set.state);
    fen::St16(r, r[6] + kSetSharedClass, kNone16);
    r[0] = r[5];
    FEN_DO(NameDiagnostic(f, r, kClass3Set.format));
    if (static_cast<u32>(Field(r, r[6], kSetAreaId)) != r[4]) {
        r[0] = r[4];
        FEN_CALL(ScriptAreaSet);
    }
    FEN_DO(SameSet(f, r, r[6], kSetClass3Id, kClass3Set.nameB, r[4], true));
    if (r[0] != 0) {
        r[0] = 0;
        r[fen::SP] += kClass3Frame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(Signal(f, r, 3));
    FEN_CYCLES(3);
    if (static_cast<s32>(r[4]) < 0) {
        fen::St16(r, r[6] + kSetClass3Id, kNone16);
        fen::St8(r, fen::Ld32(r, kClass3Set.nameB), 0);
        r[0] = 1;
        r[fen::SP] += kClass3Frame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 3;
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(ScriptLayoutLoad);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        fen::St16(r, r[6] + kSetClass3Id, r[4]);
        CopyName(r, fen::Ld32(r, kClass3Set.nameB), r[5]);
        r[0] = r[5];
        r[1] = r[fen::SP] + kClass3Name;
        FEN_CALL(ScriptNameCopyLower);
        r[0] = r[4];
        FEN_CALL(OvlRecord12At);
        FEN_CYCLES(4);
        r[2] = r[0];
        r[0] = r[fen::SP] + kClass3Path;
        r[1] = fen::Ld32(r, kClass3PathFormatPool);
        r[3] = r[fen::SP] + kClass3Name;
        FEN_CALL(StrPrintFormat);
        r[0] = fen::Ld32(r, kClass3PairPool);
        r[1] = r[fen::SP] + kClass3Path;
        FEN_CALL(ScriptImageRead);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            r[fen::SP] += kClass3Frame;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(4);
    fen::St16(r, r[6] + kSetClass3Id, kNone16);
    fen::St8(r, fen::Ld32(r, kClass3Set.nameB), 0);
    r[0] = 0;
    r[fen::SP] += kClass3Frame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Loads the class-6 script named r0 into the shared buffer.
FEN_FUNC(ScriptClass6Set) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_DO(NameDiagnostic(f, r, kClass6Set.format));
    r[6] = fen::Ld32(r, kClass6Set.state);
    fen::St16(r, r[6] + kSetClass3Id, kNone16);
    fen::St8(r, fen::Ld32(r, kClass6Set.nameB), 0);
    r[0] = 6;
    r[1] = static_cast<u32>(Field(r, r[6], kSetAreaPlacementId));
    r[2] = 0;
    r[3] = r[5];
    FEN_CALL(ScriptCodeLoad);
    r[4] = r[0];
    FEN_DO(Signal(f, r, 3));
    FEN_CYCLES(3);
    fen::St16(r, r[6] + kSetSharedClass, r[4] != 0 ? 6 : kNone16);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Loads a class-5 script of the class-2 set (selector r0 = 2) or a class-4 script of the area, number r1.
FEN_FUNC(ScriptClass45Set) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Diagnostic(f, r, kClass45Set.format, r[4]));
    r[6] = fen::Ld32(r, kClass45Set.state);
    fen::St16(r, r[6] + kSetClass3Id, kNone16);
    fen::St8(r, fen::Ld32(r, kClass45Set.nameB), 0);
    if (r[4] == 2) {
        r[0] = 5;
        r[1] = static_cast<u32>(Field(r, r[6], kSetClass2Id));
        r[3] = fen::Ld32(r, kClass45Set.nameA);
    } else {
        r[0] = 4;
        r[1] = static_cast<u32>(Field(r, r[6], kSetAreaPlacementId));
        r[3] = 0;
    }
    r[4] = r[0]; // the class
    r[2] = r[5];
    FEN_CALL(ScriptCodeLoad);
    r[5] = r[0];
    FEN_DO(Signal(f, r, 3));
    FEN_CYCLES(3);
    fen::St16(r, r[6] + kSetSharedClass, r[5] != 0 ? r[4] : kNone16);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Removes every object of the old area from the managers.
FEN_FUNC(ScriptAreaObjectsClear) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 2;
    r[1] = fen::Ld32(r, kObjectsClearFormatPool);
    FEN_CALL(DebugPrintStub);
    r[0] = 0;
    FEN_CALL(Ov11Record84Op);
    FEN_CALL(AreaManagerReset);
    FEN_CALL(EntityKind1Reset);
    FEN_CALL(EntityKind2Reset);
    FEN_CALL(EntityKind3Reset);
    FEN_POP_RETURN(kR3);
}
