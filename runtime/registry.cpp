#include "runtime/registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/nds.h"
#include "runtime/kit.h"
#include "runtime/runtime.h"

using namespace Tessarin;

// Bounds of the section, provided by the linker when any row was linked.
extern "C" {
extern RegistryEntry __start_fen_registry[] __attribute__((weak));
extern RegistryEntry __stop_fen_registry[] __attribute__((weak));
}

// The signature words come from the game's overlays as they sit in memory.
// clang-format off
const OverlaySignatureRow kOverlaySignatures[kOverlayCount] = {
    {4, {0x022BCA80, (s32)0xE92D4070, 0x022C2C84, (s32)0xE92D4070, 0x022C8728, (s32)0xE92D4038, 0x022CDAA8, (s32)0xE92D40F8}},
    {4, {0x02329520, (s32)0xE59F0004, 0x02329B38, (s32)0xE92D4008, 0x0232A52C, (s32)0xE92D4010, 0x0232AC78, (s32)0xE92D4008}},
    {4, {0x02329520, (s32)0xE92D4010, 0x0232BED4, (s32)0xE92D4078, 0x0232DD08, (s32)0xE92D4010, 0x023300A0, (s32)0x1C05B5F8}},
    {4, {0x0233CA80, (s32)0xE59FC008, 0x0233CAA8, (s32)0xE59F1004, 0x0233CAC8, (s32)0xE59F1004, 0x0233CAE8, (s32)0xE59F1004}},
    {4, {0x0233CA80, (s32)0xE59FC008, 0x0233CAA8, (s32)0xE59F0004, 0x0233CAC8, (s32)0xE59F0004, 0x0233CAD8, (s32)0xE59F1004}},
    {4, {0x0233CA80, (s32)0xE59FC008, 0x0233CAA8, (s32)0xE59F0004, 0x0233CAC8, (s32)0xE92D4008, 0x0233CADC, (s32)0xE92D4000}},
    {4, {0x0233CA80, (s32)0xE59FC008, 0x0233CAA8, (s32)0xE59F0004, 0x0233CAC8, (s32)0xE59F0004, 0x0233CAD8, (s32)0xE92D4008}},
    {4, {0x0233CA80, (s32)0xE92D4008, 0x0233CAE8, (s32)0xE92D4FF8, 0x0233CD04, (s32)0xE92D4008, 0x0233CD68, (s32)0xE92D4018}},
    {4, {0x0233CA80, (s32)0xE92D4038, 0x0233CCF8, (s32)0xE92D4008, 0x0233CDA4, (s32)0xE59F0018, 0x0233CE14, (s32)0xE92D4008}},
    {4, {0x0233D964, (s32)0xE92D4038, 0x0233D9DC, (s32)0xE3A01000, 0x0233D9F8, (s32)0xE92D4010, 0x0233DA4C, (s32)0xE92D4010}},
    {4, {0x022BCA80, (s32)0xE92D4FF0, 0x022BCD88, (s32)0xE92D4008, 0x022BD474, (s32)0xE92D40F8, 0x022BDCA4, (s32)0xE3500000}},
    {4, {0x022DC240, (s32)0xE92D43F8, 0x022E490C, (s32)0xE92D40F8, 0x022E8050, (s32)0xE59F1024, 0x022E9DBC, (s32)0xE92D4008}},
    {0, {}},
    {4, {0x0238A140, (s32)0xE92D4008, 0x0238A190, (s32)0xE92D4008, 0x0238A1C8, (s32)0xE92D4008, 0x0238A574, (s32)0xE92D4FF8}},
    {4, {0x0238A140, (s32)0xE92D47F0, 0x0238ABA0, (s32)0xE92D4030, 0x0238ACEC, (s32)0xE92D4008, 0x0238B6D8, (s32)0xE92D4008}},
    {4, {0x0238A140, (s32)0xE92D4008, 0x0238A234, (s32)0xE92D4010, 0x0238A4E8, (s32)0xE92D4008, 0x0238AD78, (s32)0xE92D4008}},
    {4, {0x0238A140, (s32)0xE92D4038, 0x0238B148, (s32)0xE92D4038, 0x0238CAE8, (s32)0xE92D4008, 0x0238CB30, (s32)0xE92D4078}},
    {4, {0x0238A278, (s32)0xE92D4008, 0x0238A364, (s32)0xE92D4008, 0x0238B028, (s32)0xE59F1014, 0x0238B07C, (s32)0xE92D4008}},
    {4, {0x0238A140, (s32)0xE92D4008, 0x0238A42C, (s32)0xE92D4008, 0x0238AAE8, (s32)0xE92D4FF8, 0x0238ACE4, (s32)0xE92D4FF8}},
    {4, {0x0238A140, (s32)0xE92D4008, 0x0238A194, (s32)0xE3A02001, 0x0238A1B8, (s32)0xE59F0000, 0x0238A274, (s32)0xE92D41F0}},
    {4, {0x0238A140, (s32)0xE59FC004, 0x0238A160, (s32)0xE92D4008, 0x0238B294, (s32)0xE92D4010, 0x0238B39C, (s32)0xE92D4030}},
    {4, {0x0238A140, (s32)0xE92D47F0, 0x0238B7E0, (s32)0xE3500F6F, 0x0238B848, (s32)0xE92D4008, 0x0238B8FC, (s32)0xE92D4008}},
    {4, {0x0238A140, (s32)0xE92D4008, 0x0238A22C, (s32)0xE12FFF1E, 0x0238A2AC, (s32)0xE59F0008, 0x0238A2F4, (s32)0xE92D4008}},
    {4, {0x0238A140, (s32)0xE92D4018, 0x0238B238, (s32)0xE92D4018, 0x0238C328, (s32)0xE92D4010, 0x0238C448, (s32)0xE92D4008}},
    {4, {0x0238A140, (s32)0xE92D4008, 0x0238A610, (s32)0xE92D4018, 0x0238B3F8, (s32)0xE92D4018, 0x0238C47C, (s32)0xE92D4008}},
    {4, {0x0238A140, (s32)0xE92D4008, 0x0238A694, (s32)0xE92D4008, 0x0238B380, (s32)0xE92D4008, 0x0238B414, (s32)0xE92D4018}},
    {4, {0x0238A140, (s32)0xE92D4038, 0x0238A568, (s32)0xE92D4008, 0x0238A5A0, (s32)0xE92D40F8, 0x0238A90C, (s32)0xE92D4008}},
    {4, {0x0238A8EC, (s32)0xE59F0030, 0x0238A928, (s32)0xE92D4008, 0x0238A960, (s32)0xE92D4008, 0x0238A998, (s32)0xE92D4018}},
    {4, {0x0238A140, (s32)0xE3A02000, 0x0238A184, (s32)0xE92D4038, 0x0238A490, (s32)0xE92D40F8, 0x0238A58C, (s32)0xE92D4008}},
    {4, {0x022DC240, (s32)0xE92D4010, 0x022E1A90, (s32)0xE590300C, 0x022E4BA0, (s32)0xE59FC004, 0x022E8C10, (s32)0xE92D4008}},
    {4, {0x02382C68, (s32)0xE92D40F8, 0x02382FB8, (s32)0xE92D4038, 0x02383C70, (s32)0xE92D4FF8, 0x02384268, (s32)0xE92D4038}},
    {4, {0x02382820, (s32)0xE92D4008, 0x02382E18, (s32)0xE92D41F0, 0x02383248, (s32)0xE92D4010, 0x0238335C, (s32)0xE92D4010}},
    {0, {}},
    {0, {}},
    {4, {0x022DC240, (s32)0xE92D4FF8, 0x022DC5B0, (s32)0xE92D4010, 0x022DC718, (s32)0xE59F1014, 0x022DC748, (s32)0xE92D4008}},
};
// clang-format on

namespace {

constexpr u32 kEmptyKey = 0xFFFFFFFF; // odd, so never a registered address

struct IndexSlot {
    u32 address;
    u32 first; // index of the address's first row in the sorted table
    u32 count;
};

struct Registry {
    std::span<const RegistryEntry> source;
    // The linked rows in table order, sorted once: every console builds the
    // registry again (each test does, with its doubles in front of the linked
    // rows), and the linked rows never change.
    std::vector<RegistryEntry> linkedSorted;
    std::vector<RegistryEntry> table;
    std::vector<IndexSlot> index;
    u32 mask = 0;
    int shift = 32;
};

Registry registry;

inline u32 SlotOf(u32 address) { return (address >> 1) * 0x9E3779B1u >> registry.shift; }

// Plain memory through the ARM9's fast pages, as the kit reads it; the data
// operations elsewhere.
u32 GuestWord(u32 address) {
    u32 value = 0;
    if (address < kFastDataEnd) {
        if (const std::uintptr_t base = recomp.arm9->fastPages->read[address >> 12]) {
            std::memcpy(&value, reinterpret_cast<const void*>(base + (address & ~3u)), 4);
            return value;
        }
    }
    recomp.arm9->ARMv5::DataRead32(address & ~3u, &value);
    return value;
}

bool SignatureMatches(u32 overlay) {
    if (overlay >= kOverlayCount) return true;
    const OverlaySignatureRow& row = kOverlaySignatures[overlay];
    for (s32 i = 0; i < row.count && i < 8; i++)
        if (GuestWord(static_cast<u32>(row.pairs[2 * i])) != static_cast<u32>(row.pairs[2 * i + 1])) return false;
    return true;
}

// What each overlay's signature words said when they were last read; a
// state is current while its epoch is. Every write to a page that holds
// signature words moves the epoch on (the console reports them), and so does
// every overlay load and every bind.
struct OverlayState {
    u32 epoch;
    bool loaded;
};
OverlayState overlayStates[kOverlayCount];
u32 overlayEpoch = 1;

bool OverlayLoadedNow(u32 overlay) {
    if (overlay >= kOverlayCount) return true;
    OverlayState& state = overlayStates[overlay];
    if (state.epoch != overlayEpoch) {
        state.loaded = SignatureMatches(overlay);
        state.epoch = overlayEpoch;
    }
    return state.loaded;
}

} // namespace

void RecompForgetLoadedOverlays() {
    if (++overlayEpoch == 0) {
        for (OverlayState& state : overlayStates) state.epoch = 0;
        overlayEpoch = 1;
    }
}

void RecompWatchOverlaySignatures(NDS& console) {
    std::vector<u32> addresses;
    for (const OverlaySignatureRow& row : kOverlaySignatures)
        for (s32 i = 0; i < row.count && i < 8; i++) addresses.push_back(static_cast<u32>(row.pairs[2 * i]));
    console.mainRamWriteHook = [](NDS&, u32) { RecompForgetLoadedOverlays(); };
    console.WatchMainRam(addresses.data(), static_cast<u32>(addresses.size()));
    RecompForgetLoadedOverlays();
}

std::span<const RegistryEntry> RecompLinkedRegistry() {
    if (!__start_fen_registry || !__stop_fen_registry) return {};
    return {__start_fen_registry, static_cast<std::size_t>(__stop_fen_registry - __start_fen_registry)};
}

void RecompUseRegistryTable(std::span<const RegistryEntry> rows) { registry.source = rows; }

void RecompClearRegistry() {
    RecompForgetLoadedOverlays();
    registry.table.clear();
    registry.index.clear();
    registry.mask = 0;
}

void RecompBuildRegistry() {
    RecompForgetLoadedOverlays();
    std::span<const RegistryEntry> rows = registry.source.empty() ? RecompLinkedRegistry() : registry.source;
    const auto before = [](const RegistryEntry& a, const RegistryEntry& b) {
        return a.address != b.address ? a.address < b.address : a.overlay < b.overlay;
    };
    const std::span<const RegistryEntry> linked = RecompLinkedRegistry();
    const std::size_t front = rows.size() - std::min(rows.size(), linked.size());
    if (!linked.empty() && rows.size() >= linked.size() &&
        std::memcmp(rows.data() + front, linked.data(), linked.size_bytes()) == 0) {
        if (registry.linkedSorted.size() != linked.size()) {
            registry.linkedSorted.assign(linked.begin(), linked.end());
            std::stable_sort(registry.linkedSorted.begin(), registry.linkedSorted.end(), before);
        }
        // The same order as sorting the whole: on a tie the rows in front come first.
        std::vector<RegistryEntry> head(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(front));
        std::stable_sort(head.begin(), head.end(), before);
        registry.table.resize(rows.size());
        std::merge(head.begin(), head.end(), registry.linkedSorted.begin(), registry.linkedSorted.end(),
                   registry.table.begin(), before);
    } else {
        registry.table.assign(rows.begin(), rows.end());
        std::stable_sort(registry.table.begin(), registry.table.end(), before);
    }
    u32 capacity = 16;
    int bits = 4;
    while (capacity < registry.table.size() * 2) {
        capacity <<= 1;
        bits++;
    }
    registry.index.assign(capacity, IndexSlot{kEmptyKey, 0, 0});
    registry.mask = capacity - 1;
    registry.shift = 32 - bits;
    for (u32 i = 0; i < registry.table.size();) {
        u32 address = registry.table[i].address;
        u32 j = i;
        while (j < registry.table.size() && registry.table[j].address == address) j++;
        u32 slot = SlotOf(address);
        while (registry.index[slot].address != kEmptyKey) slot = (slot + 1) & registry.mask;
        registry.index[slot] = {address, i, j - i};
        i = j;
    }
}

std::span<const RegistryEntry> RecompRegistryTable() { return registry.table; }

u32 RecompNextRoutineStart(u32 address, int overlay) {
    auto it = std::upper_bound(registry.table.begin(), registry.table.end(), address,
                               [](u32 a, const RegistryEntry& e) { return a < e.address; });
    auto other = [overlay](const RegistryEntry& e) {
        return overlay >= 0 && e.overlay != overlay && e.overlay != kMainProgram;
    };
    while (it != registry.table.end() && ((it->enhancementMask & fen::kInsideEntry) || other(*it))) ++it;
    return it == registry.table.end() ? 0xFFFFFFFF : it->address;
}

const RegistryEntry* RecompLookupNative(u32 address) {
    if (!registry.mask) return nullptr;
    u32 slot = SlotOf(address);
    const IndexSlot* found;
    for (;;) {
        found = &registry.index[slot];
        if (found->address == address) break;
        if (found->address == kEmptyKey) return nullptr;
        slot = (slot + 1) & registry.mask;
    }
    const RegistryEntry* entry = &registry.table[found->first];
    const RegistryEntry* end = entry + found->count;
    for (; entry != end; ++entry) {
        if (u32 bits = entry->enhancementMask & 0x3F; bits && recomp.enhancements) {
            for (int n = 0; n < 6; n++)
                if ((bits >> n & 1) && recomp.enhancements[n]) return nullptr;
        }
        if (entry->overlay == kMainProgram) return entry;
        // Overlay rows carry a first word of 0 where it is not known; the
        // signature row alone then decides.
        if (!entry->thumb && entry->firstCode != 0 && GuestWord(address) != static_cast<u32>(entry->firstCode))
            continue;
        if (!OverlayLoadedNow(entry->overlay)) continue;
        return entry;
    }
    return nullptr;
}

bool RecompOverlayLoaded(u32 overlay) { return overlay < kOverlayCount && OverlayLoadedNow(overlay); }

bool RecompIsBound() { return recomp.arm9 != nullptr; }
