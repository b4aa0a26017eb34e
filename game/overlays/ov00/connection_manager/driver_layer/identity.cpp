// The station identity: two 43-bit numbers, a 10-bit short value and a
// generator word, packed into 14 bytes that live in a store of overlay 0 and
// at offset 240 of the settings area's blocks 0 and 1.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"

using namespace ov00;

namespace {
constexpr u32 kBuildStorePool = 0x022ED528, kBuildStore5Pool = 0x022ED530, kBuildStore10Pool = 0x022ED534,
              kBuildStore12Pool = 0x022ED53C, kBuildHighMaskPool = 0x022ED52C, kBuildShortMaskPool = 0x022ED538;
constexpr u32 kPackStorePool = 0x022EE000, kPackStore6Pool = 0x022EE004, kPackStore12Pool = 0x022EE008;
constexpr u32 kSaveCrcPolynomialPool = 0x022ED614, kSaveStorePool = 0x022ED618, kStoreAddressPool = 0x022EE014;
constexpr u32 kBlockBytes = 256, kCrcCovered = 254, kWorkScratch = 0x100, kWorkCrcTable = 0x200;

// SysByteCopy(source, destination, count).
fen::Flow Copy(fen::Frame& f, u32* r, u32 source, u32 destination, u32 count, u32 nth) {
    r[0] = source;
    r[1] = destination;
    r[2] = count;
    FEN_CALL_NTH(SysByteCopy, nth);
    return fen::Flow::Next;
}
fen::u64 Ld64(u32* r, u32 a) { return fen::u64{fen::Ld32(r, a + 4)} << 32 | fen::Ld32(r, a); }
void St64(u32* r, u32 a, fen::u64 v) {
    fen::St32(r, a, static_cast<u32>(v));
    fen::St32(r, a + 4, static_cast<u32>(v >> 32));
}
// An identity record unpacked into the stack, the record in r4 afterwards.
fen::Flow StoredIdentity(fen::Frame& f, u32* r) {
    r[fen::SP] -= 24;
    r[4] = r[fen::SP];
    r[0] = r[4];
    FEN_CALL(SvcqStationIdBuild);
    return fen::Flow::Next;
}
} // namespace

// (record): the store unpacked.
FEN_FUNC(SvcqStationIdBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_DO(Copy(f, r, fen::Ld32(r, kBuildStorePool), r[4] + kSiPrimary, 6, 1));
    const u32 high = fen::Ld32(r, kBuildHighMaskPool);
    const fen::u64 mask = fen::u64{high} << 32 | (high - 0x800);
    St64(r, r[4] + kSiPrimary, Ld64(r, r[4] + kSiPrimary) & mask);
    FEN_DO(Copy(f, r, fen::Ld32(r, kBuildStore5Pool), r[4] + kSiSecondary, 6, 2));
    St64(r, r[4] + kSiSecondary, (Ld64(r, r[4] + kSiSecondary) >> 3) & mask);
    FEN_DO(Copy(f, r, fen::Ld32(r, kBuildStore10Pool), r[4] + kSiShort, 2, 3));
    fen::St16(r, r[4] + kSiShort, fen::Lsr(fen::Ld16(r, r[4] + kSiShort), 6) & fen::Ld32(r, kBuildShortMaskPool));
    FEN_DO(Copy(f, r, fen::Ld32(r, kBuildStore12Pool), r[4] + kSiGenerator, 2, 4));
    FEN_POP_RETURN(kR4 | kR5);
}

// (record): packed into the store; its address is returned.
FEN_FUNC(SvcAuxIdentityPack) {
    FEN_CYCLES(16);
    r[1] = fen::Ld32(r, kPackStorePool);
    r[2] = fen::Ld32(r, kPackStore6Pool);
    r[3] = fen::Ld32(r, kPackStore12Pool);
    const fen::u64 secondary = Ld64(r, r[0] + kSiSecondary);
    const u32 value = fen::Ld16(r, r[0] + kSiShort);
    for (u32 i = 0; i < 5; i++) fen::St8(r, r[1] + i, fen::Ld8(r, r[0] + i));
    fen::St8(r, r[1] + 5, (static_cast<u32>(secondary & 0x1F) << 3) | (fen::Ld8(r, r[0] + 5) & 7));
    const u32 middle = static_cast<u32>(secondary >> 5);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[2] + i, fen::Lsr(middle, 8 * i) & 0xFF);
    fen::St8(r, r[2] + 4, (static_cast<u32>(secondary >> 37) & 0x3F) | (fen::Lsl(value, 6) & 0xFF));
    fen::St8(r, r[2] + 5, fen::Lsr(value, 2) & 0xFF);
    fen::St8(r, r[3], fen::Ld8(r, r[0] + kSiGenerator));
    fen::St8(r, r[3] + 1, fen::Ld8(r, r[0] + kSiGenerator + 1));
    r[0] = r[1];
    FEN_RETURN_LR();
}

// (record, work buffer of 0x400 bytes): blocks 0 and 1 of the area rewritten with the packed identity.
FEN_FUNC(SvcAuxIdentitySave) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[1];
    FEN_CALL(SvcAuxIdentityPack);
    r[0] = r[5] + kWorkCrcTable;
    r[1] = fen::Ld32(r, kSaveCrcPolynomialPool);
    FEN_CALL(Crc16TableBuild);
    for (r[6] = 0; r[6] < 2; r[6]++) {
        FEN_CYCLES(8);
        r[7] = fen::Ld32(r, fen::Ld32(r, kSettingsAreaRecordPoolLocate) + kSettingsAreaAddress) + kBlockBytes * r[6];
        r[0] = r[7];
        r[1] = kBlockBytes;
        r[2] = r[5];
        FEN_CALL(SvcAuxFlashRead);
        if (r[0] == 0) FEN_CALL(SysHaltForever);
        FEN_CYCLES(14);
        r[4] = fen::Ld32(r, kSaveStorePool);
        for (u32 i = 0; i < kPackedIdentityBytes; i++)
            fen::St8(r, r[5] + kSettingsIdentityOffset + i, fen::Ld8(r, r[4] + i));
        r[0] = r[5] + kWorkCrcTable;
        r[1] = r[5];
        r[2] = kCrcCovered;
        FEN_CALL(Crc16Calc);
        fen::St16(r, r[5] + kCrcCovered, r[0]);
        do {
            FEN_CYCLES(6);
            r[0] = r[7];
            r[1] = kBlockBytes;
            r[2] = r[5];
            FEN_CALL(SvcAuxFlashWrite);
            r[0] = r[5];
            r[1] = r[7];
            r[2] = kBlockBytes;
            r[3] = r[5] + kWorkScratch;
            FEN_CALL(SvcAuxFlashVerify);
        } while (r[0] != 1);
    }
    FEN_CALL(SvcAuxFlashFinish);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(SvcAuxIdentityIsEmpty) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_DO(StoredIdentity(f, r));
    FEN_CYCLES(6);
    r[0] = (Ld64(r, r[4] + kSiPrimary) | Ld64(r, r[4] + kSiSecondary)) == 0 ? 1 : 0;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

// (20-byte output): primary, secondary, and whether a primary number is assigned.
FEN_FUNC(SvcAuxIdentityNumbersGet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_DO(StoredIdentity(f, r));
    FEN_CYCLES(8);
    St64(r, r[5] + 0, Ld64(r, r[4] + kSiPrimary));
    St64(r, r[5] + 8, Ld64(r, r[4] + kSiSecondary));
    fen::St32(r, r[5] + 16, Ld64(r, r[4] + kSiPrimary) != 0 ? 1 : 0);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5);
}

// (work buffer): a new identity made and saved; 0 when none could be made.
FEN_FUNC(SvcAuxIdentityRenew) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[fen::SP] -= 24;
    r[4] = r[fen::SP];
    r[0] = r[4];
    FEN_CALL(SvcAuxProfileBuild);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(SvcAuxIdentitySave);
        r[0] = r[0] != 0 ? 1 : 0;
    }
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5);
}

// (record, work buffer): the stored numbers with the record's short value and generator word, saved.
FEN_FUNC(SvcAuxIdentityResave) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    FEN_DO(StoredIdentity(f, r));
    FEN_CYCLES(8);
    St64(r, r[5] + kSiPrimary, Ld64(r, r[4] + kSiPrimary));
    St64(r, r[5] + kSiSecondary, Ld64(r, r[4] + kSiSecondary));
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(SvcAuxIdentitySave);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SvcAuxPackedIdentityStore) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kStoreAddressPool);
    FEN_RETURN_LR();
}

// ---- Making an identity ----
namespace {
struct MakerWords {
    u32 adjustment, multiplier, increment, prefix;
};
constexpr MakerWords kBuildWords{0x022EE81C, 0x022EE820, 0x022EE824, 0x022EE828};
constexpr MakerWords kRebuildWords{0x022EEA50, 0x022EEA54, 0x022EEA58, 0x022EEA5C};
// Stack frame of the makers: date record (16), time record (12), hardware address (8).
constexpr u32 kMkDate = 0, kMkTime = 16, kMkAddress = 28, kMkBytes = 40;

// The makers' common start, record in r4: the stored identity, the clock's
// seconds through the generator (r5 = x), the hardware address's flag (r6)
// and low half (r7). r0 = 0 when the clock failed.
fen::Flow MakerStart(fen::Frame& f, u32* r, const MakerWords& w) {
    FEN_CYCLES(6);
    r[0] = r[4];
    FEN_CALL(SvcqStationIdBuild);
    FEN_CALL(SysRtcInit);
    r[0] = r[fen::SP] + kMkDate;
    FEN_CALL(SysRtcGetDate);
    if (r[0] != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = r[fen::SP] + kMkTime;
    FEN_CALL(SysRtcGetTime);
    if (r[0] != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = r[fen::SP] + kMkDate;
    r[1] = r[fen::SP] + kMkTime;
    FEN_CALL(SysRtcToSeconds);
    FEN_CYCLES(3);
    if (static_cast<fen::s32>(r[1]) < 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[5] = r[0];
    FEN_CALL(SysRegRead16A);
    if (r[0] != 0) r[5] += fen::Ld32(r, w.adjustment);
    r[0] = r[fen::SP] + kMkAddress;
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(12);
    r[5] = fen::Ld32(r, w.multiplier) * r[5] + fen::Ld32(r, w.increment);
    const u32 a = r[fen::SP] + kMkAddress;
    const u32 vendor = fen::Ld8(r, a) << 16 | fen::Ld8(r, a + 1) << 8 | fen::Ld8(r, a + 2);
    r[6] = vendor != fen::Ld32(r, w.prefix) ? 1 : 0;
    r[7] = fen::Ld8(r, a + 3) << 16 | fen::Ld8(r, a + 4) << 8 | fen::Ld8(r, a + 5);
    fen::St16(r, r[4] + kSiShort, fen::Lsr(fen::Lsr(r[5], 16) * 1000, 16));
    r[0] = 1;
    return fen::Flow::Next;
}
// SvcAuxIdentityScramble(generator word at r4 + 18, r7, r6, 0) into r4 + 8; r0 = the low word ORed with the high.
fen::Flow Scramble(fen::Frame& f, u32* r, u32 nth) {
    r[0] = fen::Ld16(r, r[4] + kSiGenerator);
    r[1] = r[7];
    r[2] = r[6];
    r[3] = 0;
    FEN_CALL_NTH(SvcAuxIdentityScramble, nth);
    fen::St32(r, r[4] + kSiSecondary, r[0]);
    fen::St32(r, r[4] + kSiSecondary + 4, r[1]);
    r[0] |= r[1];
    return fen::Flow::Next;
}
// x = a x + c with the maker's words.
void Step(u32* r, const MakerWords& w) { r[5] = fen::Ld32(r, w.multiplier) * r[5] + fen::Ld32(r, w.increment); }
} // namespace

// (record): a new identity with primary number 0; 0 when the clock fails.
FEN_FUNC(SvcAuxProfileBuild) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[fen::SP] -= kMkBytes;
    FEN_DO(MakerStart(f, r, kBuildWords));
    if (r[0] != 0) {
        St64(r, r[4] + kSiPrimary, 0);
        St64(r, r[4] + kSiSecondary, 0);
        if (fen::Ld16(r, r[4] + kSiGenerator) != 0) {
            do {
                FEN_CYCLES(6);
                fen::St16(r, r[4] + kSiGenerator, fen::Ld16(r, r[4] + kSiGenerator) + 1);
                FEN_DO(Scramble(f, r, 1));
            } while (r[0] == 0);
        } else {
            do {
                do {
                    FEN_CYCLES(4);
                    Step(r, kBuildWords);
                } while (r[5] == 0);
                fen::St16(r, r[4] + kSiGenerator, r[5] & 0xFFFF);
                FEN_DO(Scramble(f, r, 2));
            } while (r[0] == 0);
        }
        r[0] = 1;
    }
    r[fen::SP] += kMkBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (record): new short value, generator word and secondary number; the primary stays.
FEN_FUNC(SvcAuxProfileRebuild) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[fen::SP] -= kMkBytes;
    FEN_DO(MakerStart(f, r, kRebuildWords));
    if (r[0] != 0) {
        St64(r, r[4] + kSiSecondary, 0);
        do {
            do {
                FEN_CYCLES(5);
                Step(r, kRebuildWords);
            } while (r[5] == 0 || (r[5] & 0xFFFF) == fen::Ld16(r, r[4] + kSiGenerator));
            fen::St16(r, r[4] + kSiGenerator, r[5] & 0xFFFF);
            FEN_DO(Scramble(f, r, 1));
        } while (r[0] == 0);
        r[0] = 1;
    }
    r[fen::SP] += kMkBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
