// The connection settings block: three stored profile slots, the edit copy of
// one slot with the forms' working fields, and the CRC-16 table the slots'
// check data is computed with. Completing a slot is the link control's.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kFieldChars = 3, kFields = 4, kBlank = ' ';

// The block, through the routine's own word.
FEN_INLINE u32 Block(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
// The edit copy of the block.
FEN_INLINE u32 Edit(u32* r, u32 pool) { return Block(r, pool) + kSettingsWork; }

// Copies bytes 0-239 of a slot two bytes at a time.
FEN_INLINE void CopySlotBytes(u32* r, u32 from, u32 to) {
    for (u32 i = 0; i < kSlotCopied; i += 2) fen::St16(r, to + i, fen::Ld16(r, from + i));
}
} // namespace

// Allocates the block, builds its CRC table and fills it from storage.
FEN_FUNC(Ov2SettingsCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kSettingsSizePool);
    r[1] = 32;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kSettingsCreatePool), r[4]);
    r[0] = r[4] + kSettingsCrcTable;
    r[1] = fen::Ld32(r, kSettingsPolynomialPool);
    FEN_CALL(Crc16TableBuild);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_OVERLAY(SvcAuxSettingsReadAll);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SettingsEditSetAutoAddr) {
    FEN_CYCLES(5);
    fen::St8(r, Edit(r, kSettingsAutoAddrPool) + kWorkFlagA, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SettingsEditSetAutoServer) {
    FEN_CYCLES(5);
    fen::St8(r, Edit(r, kSettingsAutoServerPool) + kWorkFlagB, r[0]);
    FEN_RETURN_LR();
}

// Takes a 32-byte name into the edit copy and marks the copy in use.
FEN_FUNC(Ov2SettingsEditSetName) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Edit(r, kSettingsSetNamePool);
    r[1] = r[4] + kWorkName;
    r[2] = 32;
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kWorkStatus, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SettingsEditGetName) {
    FEN_CYCLES(6);
    r[1] = r[0];
    r[0] = Edit(r, kSettingsGetNamePool) + kWorkName;
    r[2] = 32;
    r[12] = fen::Ld32(r, kSettingsGetNameCopyPool);
    FEN_JUMP(r[12]);
}

// The slot's status byte: 0xFF free, 0 in use.
FEN_FUNC(Ov2SettingsSlotStatus) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, Block(r, kSettingsStatusPool) + fen::Lsl(r[0], 8) + kWorkStatus);
    FEN_RETURN_LR();
}

// Copies a slot into the edit copy; the automatic flags stand for addresses
// equal to the comparison value, the mask is kept in its 4-byte form.
FEN_FUNC(Ov2SettingsEditLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[4] = Block(r, kSettingsEditLoadPool) + fen::Lsl(r[6], 8);
    r[5] = Block(r, kSettingsEditLoadPool) + kSettingsWork;
    CopySlotBytes(r, r[4], r[5]);
    FEN_CYCLES(6);
    fen::St8(r, r[5] + kWorkSlot, r[6]);
    r[0] = r[4] + kSlotAddress;
    r[1] = fen::Ld32(r, kSettingsAutoValuePool);
    r[2] = 4;
    FEN_CALL_NTH(MemCompare, 1);
    FEN_CYCLES(5);
    fen::St8(r, r[5] + kWorkFlagA, r[0] == 0 ? 1 : 0);
    r[0] = r[4] + kSlotServers;
    r[1] = fen::Ld32(r, kSettingsAutoValuePool);
    r[2] = 4;
    FEN_CALL_NTH(MemCompare, 2);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        FEN_CYCLES(5);
        r[0] = r[4] + kSlotServer2;
        r[1] = fen::Ld32(r, kSettingsAutoValuePool);
        r[2] = 4;
        FEN_CALL_NTH(MemCompare, 3);
        r[0] = r[0] == 0 ? 1 : 0;
    } else {
        r[0] = 0;
    }
    FEN_CYCLES(5);
    fen::St8(r, r[5] + kWorkFlagB, r[0]);
    r[0] = fen::Ld8(r, r[4] + kSlotMaskLength);
    r[1] = r[5] + kWorkReserved;
    FEN_CALL_OVERLAY(SvcAuxMaskFromPrefix);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Writes the edit copy back into its slot: automatic addresses and servers
// are stored as zeros, the mask as its length; then completes the slot.
FEN_FUNC(Ov2StepSettingsBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Block(r, kSettingsBuildPool) + kSettingsWork;
    r[4] = Block(r, kSettingsBuildPool) + fen::Lsl(fen::Ld8(r, r[5] + kWorkSlot), 8);
    CopySlotBytes(r, r[5], r[4]);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[5] + kWorkFlagA) != 0) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSlotAddress, 0);
        fen::St32(r, r[4] + kSlotAddress2, 0);
        r[0] = 0;
    } else {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kSlotAddress, fen::Ld32(r, r[5] + kSlotAddress));
        fen::St32(r, r[4] + kSlotAddress2, fen::Ld32(r, r[5] + kSlotAddress2));
        r[0] = r[5] + kWorkReserved;
        FEN_CALL_OVERLAY(SvcAuxPrefixFromMask);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kSlotMaskLength, r[0]);
    if (fen::Ld8(r, r[5] + kWorkFlagB) != 0) {
        fen::St32(r, r[4] + kSlotServers, 0);
        fen::St32(r, r[4] + kSlotServer2, 0);
    } else {
        fen::St32(r, r[4] + kSlotServers, fen::Ld32(r, r[5] + kSlotServers));
        fen::St32(r, r[4] + kSlotServer2, fen::Ld32(r, r[5] + kSlotServer2));
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[5] + kWorkSlot);
    FEN_CALL(Ov2WlSettingsFill);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2StepWordGetC) {
    FEN_CYCLES(4);
    r[0] = Block(r, kSettingsGetPool);
    FEN_RETURN_LR();
}

// Frees a slot: bytes 0-238 cleared, the status free; then completes it.
FEN_FUNC(Ov2SettingsSlotErase) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Block(r, kSettingsErasePool) + fen::Lsl(r[5], 8);
    r[0] = r[4];
    r[1] = 0;
    r[2] = kWorkCleared;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kWorkStatus, kSlotFree);
    r[0] = r[5];
    FEN_CALL(Ov2WlSettingsFill);
    FEN_POP_RETURN(kR4 | kR5);
}

// All slots free; slots 0 and 1 get the console's identification record.
FEN_FUNC(Ov2SettingsReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    r[4] = Block(r, kSettingsResetPool);
    r[0] = 0;
    r[1] = r[4];
    r[2] = kSettingsSlotsBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(5);
    for (r[5] = 0; r[5] < 3; r[5]++) fen::St8(r, r[4] + fen::Lsl(r[5], 8) + kWorkStatus, kSlotFree);
    r[0] = r[fen::SP];
    FEN_CALL_OVERLAY(SvcAuxProfileBuild);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL_OVERLAY(SvcAuxIdentityPack);
    FEN_CYCLES(8);
    for (r[5] = 0; r[5] < 2; r[5]++)
        for (u32 i = 0; i < kSlotIdentityBytes; i++)
            fen::St8(r, r[4] + fen::Lsl(r[5], 8) + kSlotIdentity + i, fen::Ld8(r, r[fen::SP] + i));
    for (r[5] = 0; r[5] < 4; r[5]++) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL(Ov2WlSettingsFill);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// Four address bytes from twelve characters, three per field; zero bytes
// leading a field count as blanks.
FEN_FUNC(Ov2AddressTextParse) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; r[6] < kFields; r[6]++) {
        FEN_CYCLES(10);
        for (u32 i = 0; i < kFieldChars; i++) fen::St8(r, r[fen::SP] + i, fen::Ld8(r, r[4] + r[6] * kFieldChars + i));
        fen::St8(r, r[fen::SP] + kFieldChars, 0);
        for (u32 i = 0; i < kFieldChars && fen::Ld8(r, r[fen::SP] + i) == 0; i++) fen::St8(r, r[fen::SP] + i, kBlank);
        r[0] = r[fen::SP];
        FEN_CALL(StrToInt);
        FEN_CYCLES(2);
        fen::St8(r, r[5] + r[6], r[0]);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
