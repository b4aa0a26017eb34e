// The sixth and seventh script-object modules: the script table file whose
// numbered entries are the global and event scripts, and the selected member
// preset with its lookups over overlay 11's static tables.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Pool words.
constexpr u32 kTableNamePool = 0x022E7F74, kTableFormatPool = 0x022E7F78, kInitTablePool = 0x022E7F7C,
              kFreeTablePool = 0x022E7FA4, kTable8Pool = 0x022E7FB4, kRecordTablePool = 0x022E8020,
              kInitPresetPool = 0x022E8034, kPresetKindsPool = 0x022E804C, kKindPairsPool = 0x022E807C,
              kSetPresetPool = 0x022E808C, kBuildPresetPool = 0x022E810C, kBuildKindsPool = 0x022E8110,
              kBytesAPool = 0x022E8114, kBytesBPool = 0x022E8118;
// ScriptTable: the loaded file and the first byte after its header area.
constexpr u32 kTableBase = 0, kTableData = 4;
constexpr u32 kEntrySize = 6, kEntryStart = 4;
// Member record fields written here.
constexpr u32 kMemberValid = 0x00, kMemberByte1 = 0x01, kMemberByte2 = 0x02, kMemberKind = 0x04, kMemberName = 0x3A,
              kMemberNameBytes = 10;
constexpr u32 kNameBufferSize = 20;
} // namespace

// Loads the script table file at mode start.
FEN_FUNC(ScriptObjModule6Init) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kTableNamePool);
    FEN_CALL(ScriptLiteralJumpC);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kTableFormatPool);
    r[1] = fen::Ld32(r, r[fen::SP] + 4);
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[fen::SP]);
    r[0] = fen::Ld32(r, kInitTablePool);
    fen::St32(r, r[0] + kTableBase, r[1]);
    fen::St32(r, r[0] + kTableData, r[1] + fen::Lsl(fen::Ld16(r, r[1]), 1));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Frees the script table at teardown.
FEN_FUNC(ScriptObjModule6Free) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFreeTablePool);
    r[0] = fen::Ld32(r, r[4] + kTableBase);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kTableBase, 0);
    fen::St32(r, r[4] + kTableData, 0);
    FEN_POP_RETURN(kR4);
}

// Entry r0 of the eight-byte table.
FEN_FUNC(Ov11Table8EntryAt) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kTable8Pool) + fen::Lsl(r[0], 3);
    FEN_RETURN_LR();
}

// A start record for script-table entry r1; 0 when the entry has no script.
FEN_FUNC(ScriptStartRecordFromTable) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(ScriptStartRecordInit);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, kRecordTablePool);
    r[1] = fen::Ld32(r, r[6] + kTableBase);
    r[0] = fen::Ld16(r, r[1] + r[5] * kEntrySize + kEntryStart);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(9);
    fen::St32(r, r[4] + kStartCodeBase, r[1]);
    fen::St32(r, r[4] + kStartScript, r[1] + fen::Lsl(r[0], 1));
    fen::St32(r, r[4] + kStartDataBase, fen::Ld32(r, r[6] + kTableData));
    fen::St16(r, r[4] + kStartHalfArg, 0);
    fen::St8(r, r[4] + kStartByteArg, 0);
    fen::St16(r, r[4] + kStartMode, 0xFFFF);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// No preset selected at mode start.
FEN_FUNC(ScriptObjModule7Init) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, kInitPresetPool), 0xFFFF);
    FEN_RETURN_LR();
}

// Nothing to release.
FEN_FUNC(ScriptObjModule7Free) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The kind of preset r0.
FEN_FUNC(PresetKindAt) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, kPresetKindsPool) + fen::Lsl(r[0], 1));
    FEN_RETURN_LR();
}

// The value paired with kind r0; 0 when the table ends first.
FEN_FUNC(KindValueLookup) {
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, kKindPairsPool);
    for (;;) {
        FEN_CYCLES(5);
        r[2] = fen::LdS16(r, r[1] + 2);
        if (r[2] == 0) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (r[2] == r[0]) {
            r[0] = fen::LdS16(r, r[1]);
            FEN_RETURN_LR();
        }
        r[1] += 4;
    }
}

// Selects a preset.
FEN_FUNC(PresetIndexSet) {
    FEN_CYCLES(3);
    fen::St16(r, fen::Ld32(r, kSetPresetPool), r[0]);
    FEN_RETURN_LR();
}

// A team-member record for the selected preset: its kind, name and two bytes.
FEN_FUNC(PresetMemberBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kNameBufferSize + 4;
    r[4] = r[0];
    fen::St8(r, r[4] + kMemberValid, 1);
    r[5] = fen::LdS16(r, fen::Ld32(r, kBuildPresetPool));
    r[6] = fen::LdS16(r, fen::Ld32(r, kBuildKindsPool) + fen::Lsl(r[5], 1));
    fen::St16(r, r[4] + kMemberKind, r[6]);
    r[0] = r[fen::SP];
    r[1] = r[6];
    FEN_CALL(KindNameCopy);
    FEN_CYCLES(3);
    r[0] = r[4] + kMemberName;
    r[1] = r[fen::SP];
    r[2] = kMemberNameBytes;
    FEN_CALL(TextCopyUnescapeBounded);
    r[0] = r[4];
    FEN_CALL(RosterMemberRefresh);
    FEN_CYCLES(7);
    fen::St8(r, r[4] + kMemberByte1, fen::Ld16(r, fen::Ld32(r, kBytesAPool) + fen::Lsl(r[5], 1)));
    fen::St8(r, r[4] + kMemberByte2, fen::Ld8(r, fen::Ld32(r, kBytesBPool) + r[5]));
    r[fen::SP] += kNameBufferSize + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
