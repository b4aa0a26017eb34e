// VRAM bank mapping (VRAMCNT), the single-bank fast pointers, dirty tracking
// and the flat copies the renderers draw from.
#include <cstring>

#include "core/gpu/gpu.h"

namespace Tessarin {

namespace {

// The slots one control byte maps a bank to: the area's set array and a list
// of slot indexes into it.
struct BankPlacement {
    u32* sets = nullptr;
    u8 slots[8] = {};
    u32 count = 0;
    void Run(u32 first, u32 n) {
        for (u32 i = 0; i < n; i++) slots[count++] = u8(first + i);
    }
    void One(u32 slot) { slots[count++] = u8(slot); }
};

} // namespace

static BankPlacement PlaceBank(GPU& g, u32 bank, u8 cnt) {
    BankPlacement p;
    u32 ofs = (cnt >> 3) & 3;
    switch (bank) {
    case Bank_A:
    case Bank_B:
        switch (cnt & 3) {
        case 0:
            p.sets = &g.vramMapLcdc;
            p.One(0);
            break;
        case 1:
            p.sets = g.vramMapBgA;
            p.Run(ofs * 8, 8);
            break;
        case 2:
            p.sets = g.vramMapObjA;
            p.Run((ofs & 1) * 8, 8);
            break;
        case 3:
            p.sets = g.vramMapTexture;
            p.One(ofs);
            break;
        }
        break;
    case Bank_C:
    case Bank_D:
        switch (cnt & 7) {
        case 0:
            p.sets = &g.vramMapLcdc;
            p.One(0);
            break;
        case 1:
            p.sets = g.vramMapBgA;
            p.Run(ofs * 8, 8);
            break;
        case 2:
            p.sets = g.vramMapArm7;
            p.One(ofs & 1);
            break;
        case 3:
            p.sets = g.vramMapTexture;
            p.One(ofs);
            break;
        case 4:
            p.sets = bank == Bank_C ? g.vramMapBgB : g.vramMapObjB;
            p.Run(0, 8);
            break;
        }
        break;
    case Bank_E:
        switch (cnt & 7) {
        case 0:
            p.sets = &g.vramMapLcdc;
            p.One(0);
            break;
        case 1:
            p.sets = g.vramMapBgA;
            p.Run(0, 4);
            break;
        case 2:
            p.sets = g.vramMapObjA;
            p.Run(0, 4);
            break;
        case 3:
            p.sets = g.vramMapTexPal;
            p.Run(0, 4);
            break;
        case 4:
            p.sets = g.vramMapBgExtPalA;
            p.Run(0, 4);
            break;
        }
        break;
    case Bank_F:
    case Bank_G: {
        u32 e = (ofs & 1) + 4 * ((ofs >> 1) & 1);
        switch (cnt & 7) {
        case 0:
            p.sets = &g.vramMapLcdc;
            p.One(0);
            break;
        case 1:
            p.sets = g.vramMapBgA;
            p.One(e);
            p.One(e + 2);
            break;
        case 2:
            p.sets = g.vramMapObjA;
            p.One(e);
            p.One(e + 2);
            break;
        case 3:
            p.sets = g.vramMapTexPal;
            p.One(e);
            break;
        case 4:
            p.sets = g.vramMapBgExtPalA;
            p.Run((ofs & 1) * 2, 2);
            break;
        case 5:
            p.sets = &g.vramMapObjExtPalA;
            p.One(0);
            break;
        }
        break;
    }
    case Bank_H:
        switch (cnt & 3) {
        case 0:
            p.sets = &g.vramMapLcdc;
            p.One(0);
            break;
        case 1:
            p.sets = g.vramMapBgB;
            p.One(0);
            p.One(1);
            p.One(4);
            p.One(5);
            break;
        case 2:
            p.sets = g.vramMapBgExtPalB;
            p.Run(0, 4);
            break;
        }
        break;
    case Bank_I:
        switch (cnt & 3) {
        case 0:
            p.sets = &g.vramMapLcdc;
            p.One(0);
            break;
        case 1:
            p.sets = g.vramMapBgB;
            p.One(2);
            p.One(3);
            p.One(6);
            p.One(7);
            break;
        case 2:
            p.sets = g.vramMapObjB;
            p.Run(0, 8);
            break;
        case 3:
            p.sets = &g.vramMapObjExtPalB;
            p.One(0);
            break;
        }
        break;
    }
    return p;
}

void GPU::MapBank(u32 bank, u8 cnt) {
    u8 old = VRAMCNT[bank];
    if (cnt == old) return;
    VRAMCNT[bank] = cnt;

    u32 bit = 1u << bank;
    bool isCD = bank == Bank_C || bank == Bank_D;
    if (isCD) VRAMSTAT &= ~(1u << (bank - Bank_C));

    if (old & 0x80) {
        BankPlacement p = PlaceBank(*this, bank, old);
        for (u32 i = 0; i < p.count; i++) p.sets[p.slots[i]] &= ~bit;
    }
    if (cnt & 0x80) {
        BankPlacement p = PlaceBank(*this, bank, cnt);
        for (u32 i = 0; i < p.count; i++) p.sets[p.slots[i]] |= bit;
        if (isCD && (cnt & 7) == 2) {
            VRAMSTAT |= 1u << (bank - Bank_C);
            // The ARM7 writes without dirty tracking; assume it changed everything.
            std::memset(vramDirty[bank], 0xFF, sizeof(vramDirty[bank]));
        }
    }
    RebuildFlatBlocks();
}

void GPU::MapVramAB(u32 bank, u8 cnt) {
    if (bank == Bank_A || bank == Bank_B) MapBank(bank, cnt & 0x9B);
}
void GPU::MapVramCD(u32 bank, u8 cnt) {
    if (bank == Bank_C || bank == Bank_D) MapBank(bank, cnt & 0x9F);
}
void GPU::MapVramE(u32 bank, u8 cnt) {
    if (bank == Bank_E) MapBank(bank, cnt & 0x87);
}
void GPU::MapVramFG(u32 bank, u8 cnt) {
    if (bank == Bank_F || bank == Bank_G) MapBank(bank, cnt & 0x9F);
}
void GPU::MapVramH(u32 bank, u8 cnt) {
    if (bank == Bank_H) MapBank(bank, cnt & 0x83);
}
void GPU::MapVramI(u32 bank, u8 cnt) {
    if (bank == Bank_I) MapBank(bank, cnt & 0x83);
}

void GPU::RebuildFlatBlocks() {
    struct Area {
        const u32* sets;
        u32 slots;
        u32 first;
    };
    const Area areas[] = {{vramMapBgA, 32, 0}, {vramMapObjA, 16, 32}, {vramMapBgB, 8, 48}, {vramMapObjB, 8, 56}};
    for (const Area& a : areas) {
        for (u32 slot = 0; slot < a.slots; slot++) {
            u32 set = a.sets[slot];
            u8* block = nullptr;
            if (set && !(set & (set - 1))) {
                u32 bank = __builtin_ctz(set);
                block = bankBase[bank] + ((slot * kVramBlock) & bankMask[bank]);
            }
            flatBlock[a.first + slot] = block;
        }
    }
}

// ---- Dirty tracking ------------------------------------------------------

template <u32 AreaSize, u32 SlotSize>
auto VramTrackingSet<AreaSize, SlotSize>::DeriveDirty(const u32* currentSets, GPU& gpu) -> VramDirty<kUnits> {
    VramDirty<kUnits> dirty;
    u32 banksSeen = 0;
    for (u32 slot = 0; slot < kSlots; slot++) {
        u32 set = currentSets[slot];
        banksSeen |= set;
        u32 first = slot * kBitsPerSlot;
        if (set == seenSets[slot]) {
            while (set) {
                u32 bank = __builtin_ctz(set);
                set &= set - 1;
                // Slots are never smaller than the banks that map them, so the
                // bank's unit lines up with the slot's bit range.
                u32 unit = ((slot * SlotSize) & gpu.bankMask[bank]) / kVramUnit;
                const u64* src = gpu.vramDirty[bank];
                if constexpr (kBitsPerSlot >= 64) {
                    for (u32 w = 0; w < kBitsPerSlot / 64; w++) dirty.bits[first / 64 + w] |= src[unit / 64 + w];
                } else {
                    constexpr u64 kFieldMask = (1ull << kBitsPerSlot) - 1;
                    u64 field = (src[unit / 64] >> (unit % 64)) & kFieldMask;
                    dirty.bits[first / 64] |= field << (first % 64);
                }
            }
        } else {
            if constexpr (kBitsPerSlot >= 64) {
                for (u32 w = 0; w < kBitsPerSlot / 64; w++) dirty.bits[first / 64 + w] = ~0ull;
            } else {
                constexpr u64 kFieldMask = (1ull << kBitsPerSlot) - 1;
                dirty.bits[first / 64] |= kFieldMask << (first % 64);
            }
            seenSets[slot] = u16(set);
        }
    }
    while (banksSeen) {
        u32 bank = __builtin_ctz(banksSeen);
        banksSeen &= banksSeen - 1;
        std::memset(gpu.vramDirty[bank], 0, sizeof(gpu.vramDirty[bank]));
    }
    return dirty;
}

template struct VramTrackingSet<512 * 1024, 16 * 1024>;
template struct VramTrackingSet<256 * 1024, 16 * 1024>;
template struct VramTrackingSet<128 * 1024, 16 * 1024>;
template struct VramTrackingSet<512 * 1024, 128 * 1024>;
template struct VramTrackingSet<32 * 1024, 8 * 1024>;
template struct VramTrackingSet<8 * 1024, 8 * 1024>;

// Copies every dirty 512-byte unit of an area from the banks that map it.
template <u32 Units>
static bool RefreshFlat(GPU& g, u8* flat, const u32* sets, u32 slotShift, const VramDirty<Units>& dirty) {
    bool copied = false;
    for (u32 w = 0; w < VramDirty<Units>::kWords; w++) {
        u64 bits = dirty.bits[w];
        while (bits) {
            u32 unit = w * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
            copied = true;
            u32 offset = unit * kVramUnit;
            u32 set = sets[offset >> slotShift];
            u8* dst = flat + offset;
            if (set && !(set & (set - 1))) {
                u32 bank = __builtin_ctz(set);
                std::memcpy(dst, g.bankBase[bank] + (offset & g.bankMask[bank]), kVramUnit);
                continue;
            }
            // Unmapped: the first frame after a reset finds whole areas so.
            if (!set) {
                std::memset(dst, 0, kVramUnit);
                continue;
            }
            for (u32 k = 0; k < kVramUnit; k += 8) {
                u64 v = 0;
                for (u32 s = set; s; s &= s - 1) {
                    u32 bank = __builtin_ctz(s);
                    u64 part;
                    std::memcpy(&part, g.bankBase[bank] + ((offset + k) & g.bankMask[bank]), 8);
                    v |= part;
                }
                std::memcpy(dst + k, &v, 8);
            }
        }
    }
    return copied;
}

bool GPU::MakeFlatBgA(const VramDirty<VramTrackBg::kUnits>& d) {
    return RefreshFlat(*this, flatBgA, vramMapBgA, 14, d);
}
bool GPU::MakeFlatBgB(const VramDirty<VramTrackSmall::kUnits>& d) {
    return RefreshFlat(*this, flatBgB, vramMapBgB, 14, d);
}
bool GPU::MakeFlatObjA(const VramDirty<VramTrackObj::kUnits>& d) {
    return RefreshFlat(*this, flatObjA, vramMapObjA, 14, d);
}
bool GPU::MakeFlatObjB(const VramDirty<VramTrackSmall::kUnits>& d) {
    return RefreshFlat(*this, flatObjB, vramMapObjB, 14, d);
}
bool GPU::MakeFlatBgExtPalA(const VramDirty<VramTrackBgExtPal::kUnits>& d) {
    return RefreshFlat(*this, flatBgExtPalA, vramMapBgExtPalA, 13, d);
}
bool GPU::MakeFlatBgExtPalB(const VramDirty<VramTrackBgExtPal::kUnits>& d) {
    return RefreshFlat(*this, flatBgExtPalB, vramMapBgExtPalB, 13, d);
}
bool GPU::MakeFlatObjExtPalA(const VramDirty<VramTrackObjExtPal::kUnits>& d) {
    return RefreshFlat(*this, flatObjExtPalA, &vramMapObjExtPalA, 13, d);
}
bool GPU::MakeFlatObjExtPalB(const VramDirty<VramTrackObjExtPal::kUnits>& d) {
    return RefreshFlat(*this, flatObjExtPalB, &vramMapObjExtPalB, 13, d);
}
bool GPU::MakeFlatTexture(const VramDirty<VramTrackTexture::kUnits>& d) {
    return RefreshFlat(*this, flatTexture, vramMapTexture, 17, d);
}
bool GPU::MakeFlatTexPal(const VramDirty<VramTrackSmall::kUnits>& d) {
    return RefreshFlat(*this, flatTexPal, vramMapTexPal, 14, d);
}

} // namespace Tessarin
