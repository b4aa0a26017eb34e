// The DSi's NWRAM: three groups of banks (A: four of 64 KiB; B and C: eight
// of 32 KiB) given to a master and a slot by a control byte each, and seen by
// each CPU through a window of its own per group. The lookup tables answer
// reads; writes go to every bank whose control byte matches.
#include <cstring>

#include "core/dsi/dsi.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kProtectionWord = 8;
constexpr u32 kProtectionMask = 0x00FFFF0F;
constexpr u32 kBankCount[3] = {4, 8, 8};
constexpr u32 kBankSize[3] = {0x10000, 0x8000, 0x8000};
constexpr u8 kBankByteMask[3] = {0x8D, 0x9F, 0x9F};
constexpr u32 kWindowMask[3] = {0x1FF03FF0, 0x1FF83FF8, 0x1FF83FF8};
constexpr u32 kSlotMaskOfSize[3][4] = {{0, 0, 1, 3}, {0, 1, 3, 7}, {0, 1, 3, 7}};
// First control word of each group's bank bytes, and the protection bit of bank 0.
constexpr u32 kFirstBankWord[3] = {0, 1, 3};
constexpr u32 kFirstProtectionBit[3] = {0, 8, 16};
constexpr char kGroupName[3] = {'A', 'B', 'C'};

} // namespace

u8 DSi::NwramBankByte(u32 group, u32 bank) const {
    return u8(NwramControl[0][kFirstBankWord[group] + bank / 4] >> (8 * (bank % 4)));
}

void DSi::RebuildNwramTable(u32 group) {
    u8* storage = group == 0 ? NwramA : group == 1 ? NwramB : NwramC;
    if (group == 0)
        std::memset(NwramMapA, 0, sizeof(NwramMapA));
    else
        std::memset(group == 1 ? NwramMapB : NwramMapC, 0, sizeof(NwramMapB));
    // Lower banks are entered last, so the lowest-numbered one answers when
    // several claim the same master and slot.
    for (u32 bank = kBankCount[group]; bank-- > 0;) {
        const u8 byte = NwramBankByte(group, bank);
        if (!(byte & 0x80)) continue;
        u8* mem = storage + bank * kBankSize[group];
        if (group == 0) {
            NwramMapA[byte & 1][(byte >> 2) & 3] = mem;
        } else {
            const u32 master = (byte & 2) ? 2 : (byte & 1);
            (group == 1 ? NwramMapB : NwramMapC)[master][(byte >> 2) & 7] = mem;
        }
    }
}

namespace {

// Stores a bank's control byte; false when the mapping stays as it was.
bool MapBank(DSi& dsi, u32 group, u32 bank, u8 value) {
    if (bank >= kBankCount[group]) return false;
    value &= kBankByteMask[group];
    const u32 protection = dsi.NwramControl[0][kProtectionWord];
    if (protection & (1u << (kFirstProtectionBit[group] + bank))) {
        PlatformLog(LogWarn, "trying to map NWRAM_%c %d to %02X, but it is write-protected (%08X)\n",
                    kGroupName[group], int(bank), value, protection);
        return false;
    }
    if (dsi.NwramBankByte(group, bank) == value) return false;
    const u32 word = kFirstBankWord[group] + bank / 4;
    const u32 shift = 8 * (bank % 4);
    for (u32 cpu = 0; cpu < 2; cpu++)
        dsi.NwramControl[cpu][word] = (dsi.NwramControl[cpu][word] & ~(0xFFu << shift)) | (u32(value) << shift);
    return true;
}

} // namespace

void DSi::DSiMapNwram(u32 bank, u8 value) {
    if (MapBank(*this, 0, bank, value)) RebuildNwramTable(0);
}

void DSi::MapNwramB(u32 bank, u8 value) {
    if (MapBank(*this, 1, bank, value)) RebuildNwramTable(1);
}

void DSi::MapNwramC(u32 bank, u8 value) {
    if (MapBank(*this, 2, bank, value)) RebuildNwramTable(2);
}

void DSi::MapNwramRange(u32 cpu, u32 group, u32 value) {
    cpu &= 1;
    if (group > 2) return;
    value &= kWindowMask[group];
    u32& stored = NwramControl[cpu][5 + group];
    if (stored == value) return;
    stored = value;

    u32 start, end;
    if (group == 0) {
        start = 0x03000000 + ((value >> 4) & 0xFF) * 0x10000;
        end = 0x03000000 + ((value >> 20) & 0x1FF) * 0x10000;
    } else {
        start = 0x03000000 + ((value >> 3) & 0x1FF) * 0x8000;
        end = 0x03000000 + ((value >> 19) & 0x3FF) * 0x8000;
    }
    const u32 size = (value >> 12) & 3;
    if (group == 0)
        PlatformLog(LogDebug, "NWRAM-A: ARM%d range %08X-%08X, size %d\n", cpu ? 7 : 9, start, end, int(size));
    else
        PlatformLog(LogDebug, "NWRAM-%c: ARM%d range %08X-%08X, size %d\n", kGroupName[group], cpu ? 7 : 9, start,
                    end, int(size));
    NwramStart[cpu][group] = start;
    NwramEnd[cpu][group] = end;
    NwramSlotMask[cpu][group] = kSlotMaskOfSize[group][size];
}

void DSi::WriteNwramProtection(u32 value) {
    NwramControl[0][kProtectionWord] = NwramControl[1][kProtectionWord] = value & kProtectionMask;
}

void DSi::WriteNwramBankByte(u32 index, u8 value) {
    if (index < 4)
        DSiMapNwram(index, value);
    else if (index < 12)
        MapNwramB(index - 4, value);
    else if (index < 20)
        MapNwramC(index - 12, value);
}

void DSi::ApplyNwramSettings(const u32* words) {
    for (u32 i = 0; i < 20; i++) WriteNwramBankByte(i, u8(words[i / 4] >> (8 * (i % 4))));
    for (u32 group = 0; group < 3; group++) {
        MapNwramRange(0, group, words[5 + group]);
        MapNwramRange(1, group, words[8 + group]);
    }
    WriteNwramProtection(words[11]);
}

void DSi::ClearNwram() {
    std::memset(NwramA, 0, NwramGroupSize);
    std::memset(NwramB, 0, NwramGroupSize);
    std::memset(NwramC, 0, NwramGroupSize);
    std::memset(NwramControl, 0, sizeof(NwramControl));
    std::memset(NwramMapA, 0, sizeof(NwramMapA));
    std::memset(NwramMapB, 0, sizeof(NwramMapB));
    std::memset(NwramMapC, 0, sizeof(NwramMapC));
    std::memset(NwramStart, 0, sizeof(NwramStart));
    std::memset(NwramEnd, 0, sizeof(NwramEnd));
    std::memset(NwramSlotMask, 0, sizeof(NwramSlotMask));
}

} // namespace Tessarin
