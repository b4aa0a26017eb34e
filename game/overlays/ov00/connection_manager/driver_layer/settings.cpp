// The connection-settings area in the firmware flash: four CRC-sealed blocks,
// three connection slots with the station identity in blocks 0 and 1. The
// start-up check reads and repairs it; the writers seal and write blocks
// back; the address tests are shared with overlay 2's settings application.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"

using namespace ov00;

namespace {
constexpr u32 kCheckReadFailedPool = 0x022EE30C, kCheckPolynomialPool = 0x022EE310,
              kCheckWriteFailedPool = 0x022EE314, kCheckIdentityLostPool = 0x022EE318,
              kCheckSlotDroppedPool = 0x022EE31C;
constexpr u32 kUnsetAddressPool = 0x022EE41C;
constexpr u32 kIdentityLoadTargetPool = 0x022ED7B8, kIdentityLoadStorePool = 0x022ED7BC;
constexpr u32 kAllocHooksPool = 0x022F5AE0;
constexpr u32 kWorkBytes = 0x700, kWorkScratch = 0x400, kWorkCrcTable = 0x500;

u32 AreaAddress(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSettingsAreaRecordPoolLocate) + kSettingsAreaAddress); }
u32 Be32(u32* r, u32 a) {
    return fen::Ld8(r, a) << 24 | fen::Ld8(r, a + 1) << 16 | fen::Ld8(r, a + 2) << 8 | fen::Ld8(r, a + 3);
}
// Writes block r6 (address r7 in memory) until it reads back; r5 the scratch block.
fen::Flow WriteVerified(fen::Frame& f, u32* r) {
    do {
        FEN_CYCLES(6);
        r[0] = AreaAddress(r) + kSettingsBlockBytes * r[6];
        r[1] = kSettingsBlockBytes;
        r[2] = r[7];
        FEN_CALL(SvcAuxFlashWrite);
        r[0] = r[7];
        r[1] = AreaAddress(r) + kSettingsBlockBytes * r[6];
        r[2] = kSettingsBlockBytes;
        r[3] = r[5];
        FEN_CALL(SvcAuxFlashVerify);
    } while (r[0] != 1);
    return fen::Flow::Next;
}
} // namespace

// (address): a unicast class A to C address outside the loopback net.
FEN_FUNC(SvcAuxAddressClassValid) {
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, r[0]);
    r[0] = r[1] >= 1 && r[1] <= 223 && r[1] != 127 ? 1 : 0;
    FEN_RETURN_LR();
}

// (address, mask): a valid class with host bits set.
FEN_FUNC(SvcAuxHostAddressValid) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SvcAuxAddressClassValid);
    FEN_CYCLES(6);
    if (r[0] != 0) r[0] = (Be32(r, r[4]) & ~Be32(r, r[5])) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// (prefix length, 4-byte output): the mask, most significant byte first.
FEN_FUNC(SvcAuxMaskFromPrefix) {
    FEN_CYCLES(6);
    r[2] = ~fen::Lsr(0xFFFFFFFFu, r[0]);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[1] + i, fen::Lsr(r[2], 24 - 8 * i) & 0xFF);
    FEN_RETURN_LR();
}

// (4-byte mask): its one bits, contiguous or not.
FEN_FUNC(SvcAuxPrefixFromMask) {
    FEN_CYCLES(4);
    r[1] = Be32(r, r[0]);
    r[0] = 0;
    for (; r[1] != 0; r[1] &= r[1] - 1) {
        FEN_CYCLES(3);
        r[0]++;
    }
    r[0] &= 0xFF;
    FEN_RETURN_LR();
}

FEN_FUNC(SvcAuxAnyNonZero32) {
    FEN_CYCLES(3);
    for (r[1] = 0; r[1] < 32; r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[0] + r[1]) != 0) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// (slot): 1 when unused, or used with a name and consistent addresses.
FEN_FUNC(SvcAuxEntryValid) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = 0;
    const u32 kind = fen::Ld8(r, r[4] + kSsKind);
    if (kind == kSsKindUnused) {
        r[5] = 1;
    } else if (kind <= 2) {
        r[0] = r[4] + kSsName;
        FEN_CALL(SvcAuxAnyNonZero32);
        r[5] = r[0] != 0 ? 1 : 0;
        if (r[5] != 0) {
            r[0] = r[4] + kSsAddress;
            r[1] = fen::Ld32(r, kUnsetAddressPool);
            r[2] = 4;
            FEN_CALL_NTH(MemCompare, 1);
            if (r[0] != 0) {
                r[0] = r[4] + kSsGateway;
                FEN_CALL_NTH(SvcAuxAddressClassValid, 1);
                r[5] = r[0] != 0 && fen::Ld8(r, r[4] + kSsPrefix) <= 32 ? 1 : 0;
                if (r[5] != 0) {
                    r[0] = fen::Ld8(r, r[4] + kSsPrefix);
                    r[1] = r[fen::SP];
                    FEN_CALL(SvcAuxMaskFromPrefix);
                    r[0] = r[4] + kSsAddress;
                    r[1] = r[fen::SP];
                    FEN_CALL(SvcAuxHostAddressValid);
                    r[5] = r[0] != 0 ? 1 : 0;
                }
            }
        }
        if (r[5] != 0) {
            r[0] = r[4] + kSsDns1;
            r[1] = fen::Ld32(r, kUnsetAddressPool);
            r[2] = 4;
            FEN_CALL_NTH(MemCompare, 2);
            if (r[0] != 0) {
                r[0] = r[4] + kSsDns1;
                FEN_CALL_NTH(SvcAuxAddressClassValid, 2);
                if (r[0] == 0) {
                    r[0] = r[4] + kSsDns2;
                    FEN_CALL_NTH(SvcAuxAddressClassValid, 3);
                }
                r[5] = r[0] != 0 ? 1 : 0;
            }
        }
    }
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// (blocks, index): an unused slot.
FEN_FUNC(SvcAuxEntryClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + kSettingsBlockBytes * r[1];
    r[0] = r[4];
    r[1] = 0;
    r[2] = kSettingsBlockBytes;
    FEN_CALL(SysByteFill);
    fen::St8(r, r[4] + kSsKind, kSsKindUnused);
    FEN_POP_RETURN(kR4);
}

// (packed identity): copied into the packed-identity store.
FEN_FUNC(SvcAuxIdentityLoad) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kIdentityLoadStorePool);
    r[2] = kPackedIdentityBytes;
    FEN_JUMP(fen::Ld32(r, kIdentityLoadTargetPool));
}

// (four hook words): the upper library's allocation hooks.
FEN_FUNC(ULibAllocHooksSet) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kAllocHooksPool);
    fen::St32(r, r[12] + 8, r[0]);
    fen::St32(r, r[12] + 12, r[1]);
    fen::St32(r, r[12] + 16, r[2]);
    fen::St32(r, r[12] + 20, r[3]);
    FEN_RETURN_LR();
}

// (blocks, mark words, scratch): the marked blocks written as they are.
FEN_FUNC(SvcAuxSettingsWriteMarked) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[8] = r[1];
    r[5] = r[2];
    for (r[6] = 0; r[6] < kSettingsBlocks; r[6]++) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[8] + 4 * r[6]) == 0) continue;
        r[7] = r[4] + kSettingsBlockBytes * r[6];
        FEN_DO(WriteVerified(f, r));
    }
    FEN_CALL(SvcAuxFlashFinish);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (work buffer): every block sealed and written.
FEN_FUNC(SvcAuxSettingsWriteAll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[4] + kWorkScratch;
    for (r[6] = 0; r[6] < kSettingsBlocks; r[6]++) {
        FEN_CYCLES(6);
        r[7] = r[4] + kSettingsBlockBytes * r[6];
        r[0] = r[4] + kWorkCrcTable;
        r[1] = r[7];
        r[2] = kSettingsCrcOffset;
        FEN_CALL(Crc16Calc);
        fen::St16(r, r[7] + kSettingsCrcOffset, r[0]);
        FEN_DO(WriteVerified(f, r));
    }
    FEN_CALL(SvcAuxFlashFinish);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (blocks): three unused slots, block 3 zero and a new identity in blocks 0 and 1.
FEN_FUNC(SvcAuxSettingsReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[0] = 0;
    r[1] = r[4];
    r[2] = kSettingsBlocks * kSettingsBlockBytes;
    FEN_CALL(SysCpuFill16);
    for (u32 i = 0; i < kSettingsSlots; i++) fen::St8(r, r[4] + kSettingsBlockBytes * i + kSsKind, kSsKindUnused);
    r[0] = r[fen::SP];
    FEN_CALL(SvcAuxProfileBuild);
    r[0] = r[fen::SP];
    FEN_CALL(SvcAuxIdentityPack);
    r[5] = r[0];
    for (u32 block = 0; block < 2; block++) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4] + kSettingsBlockBytes * block + kSettingsIdentityOffset;
        r[2] = kPackedIdentityBytes;
        FEN_CALL(SysByteCopy);
    }
    r[0] = 0;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5);
}

// (work buffer of 0x700 bytes): reads the area, loads the identity and
// repairs or re-creates damaged blocks; 0 or one of the result words.
FEN_FUNC(SvcAuxSettingsStartupCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16; // valid[0] to valid[3]
    r[4] = r[0];
    r[0] = r[4];
    r[1] = 0;
    r[2] = kWorkBytes;
    FEN_CALL(SysByteFill);
    r[0] = r[4];
    FEN_CALL(SvcAuxSettingsLocate);
    r[5] = fen::Ld32(r, kCheckReadFailedPool);
    if (r[0] != 0) {
        r[0] = r[4] + kWorkCrcTable;
        r[1] = fen::Ld32(r, kCheckPolynomialPool);
        FEN_CALL(Crc16TableBuild);
        r[0] = r[4];
        FEN_CALL(SvcAuxSettingsReadAll);
    }
    if (r[0] == 0) {
        r[0] = r[5];
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (u32 i = 0; i < kSettingsBlocks; i++) fen::St32(r, r[fen::SP] + 4 * i, 0);
    for (r[6] = 0; r[6] < kSettingsBlocks; r[6]++) {
        FEN_CYCLES(8);
        r[7] = r[4] + kSettingsBlockBytes * r[6];
        r[0] = r[4] + kWorkCrcTable;
        r[1] = r[7];
        r[2] = kSettingsCrcOffset;
        FEN_CALL(Crc16Calc);
        if (r[0] != fen::Ld16(r, r[7] + kSettingsCrcOffset)) continue;
        if (r[6] < kSettingsSlots) {
            r[0] = r[7];
            FEN_CALL(SvcAuxEntryValid);
            if (r[0] == 0) continue;
        }
        fen::St32(r, r[fen::SP] + 4 * r[6], 1);
    }
    FEN_CYCLES(8);
    const bool v0 = fen::Ld32(r, r[fen::SP]) != 0, v1 = fen::Ld32(r, r[fen::SP] + 4) != 0,
               v2 = fen::Ld32(r, r[fen::SP] + 8) != 0, v3 = fen::Ld32(r, r[fen::SP] + 12) != 0;
    if (v0 && v1 && v2 && v3) {
        r[0] = r[4] + kSettingsIdentityOffset;
        FEN_CALL_NTH(SvcAuxIdentityLoad, 1);
        r[5] = 0;
    } else if ((!(v0 && v1) && !(v2 && v3)) || (v2 && v3 && !v0 && !v1)) {
        // Re-created with a new identity.
        r[5] = v2 && v3 ? fen::Ld32(r, kCheckIdentityLostPool) : 0;
        r[0] = r[4];
        FEN_CALL(SvcAuxSettingsReset);
        r[0] = r[4];
        FEN_CALL_NTH(SvcAuxSettingsWriteAll, 1);
        if (r[0] == 0) r[5] = fen::Ld32(r, kCheckWriteFailedPool);
    } else {
        // One identity block is valid: the other takes its identity and mask.
        const u32 bad = v0 ? 1 : 0, good = 1 - bad;
        if (!v0 || !v1) {
            r[0] = r[4];
            r[1] = bad;
            FEN_CALL_NTH(SvcAuxEntryClear, 1);
            r[0] = r[4] + kSettingsBlockBytes * good + kSettingsIdentityOffset;
            r[1] = r[4] + kSettingsBlockBytes * bad + kSettingsIdentityOffset;
            r[2] = kPackedIdentityBytes;
            FEN_CALL(SysByteCopy);
            fen::St8(r, r[4] + kSettingsBlockBytes * bad + kSsInUseMask,
                     fen::Ld8(r, r[4] + kSettingsBlockBytes * good + kSsInUseMask));
        }
        r[0] = r[4] + kSettingsIdentityOffset;
        FEN_CALL_NTH(SvcAuxIdentityLoad, 2);
        if (!v2) {
            r[0] = r[4];
            r[1] = 2;
            FEN_CALL_NTH(SvcAuxEntryClear, 2);
        }
        if (!v3) {
            r[0] = 0;
            r[1] = r[4] + 3 * kSettingsBlockBytes;
            r[2] = kSettingsBlockBytes;
            FEN_CALL(SysCpuFill16);
        }
        FEN_CYCLES(10);
        r[8] = 0; // changed
        for (u32 i = 0; i < kSettingsSlots; i++) {
            if (fen::Ld32(r, r[fen::SP] + 4 * i) != 0) continue;
            const u32 mask = fen::Ld8(r, r[4] + kSsInUseMask);
            if ((mask & (1u << i)) == 0) continue;
            fen::St8(r, r[4] + kSsInUseMask, mask & ~(1u << i));
            fen::St8(r, r[4] + kSettingsBlockBytes + kSsInUseMask, mask & ~(1u << i));
            r[8] = 1;
        }
        r[0] = r[4];
        FEN_CALL_NTH(SvcAuxSettingsWriteAll, 2);
        r[5] = r[0] == 0 ? fen::Ld32(r, kCheckWriteFailedPool) : r[8] ? fen::Ld32(r, kCheckSlotDroppedPool) : 0;
    }
    r[0] = r[5];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
