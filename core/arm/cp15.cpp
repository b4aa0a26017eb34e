// The ARM9's system control coprocessor: control register, the two TCMs, the
// protection unit as per-page permission maps, and the per-page timing table
// that code and data accesses charge. The caches are not modelled beyond their
// tags; cacheable pages only get cache timings.
#include <algorithm>
#include <cstring>

#include "core/arm/arm_ops.h"
#include "core/nds.h"
#include "core/platform.h"
#include "core/repeat_first.h"

namespace Tessarin {

using namespace ArmOps;

Arm9FastPages noFastPages;

constexpr u32 kCacheTagInvalid = 1;
constexpr u32 kMainId = 0x41059461;
constexpr u32 kCacheType = 0x0F0D2112;
constexpr u32 kTcmSizes = 0x00140180;

void ARMv5::ResetCp15() {
    cp15Control = 0x2078;
    replacementSeed = 0xACAB;
    traceProcessId = 0;
    dtcmSetting = 0;
    itcmSetting = 0;
    itcmSize = 0;
    dtcmBase = 0xFFFFFFFF;
    dtcmMask = 0;
    std::memset(itcm, 0, sizeof(itcm));
    std::memset(dtcm, 0, kDtcmPhysicalSize);
    std::memset(icacheLines, 0, sizeof(icacheLines));
    for (u32& tag : icacheTags) tag = kCacheTagInvalid;
    std::memset(icacheWayCounters, 0, sizeof(icacheWayCounters));
    dataCacheable = codeCacheable = dataWriteBuffer = 0;
    codePermissions = dataPermissions = 0;
    for (u32& r : regions) r = 0;
    if (nds.arm9ClockShift != laidClockShift) NotePagesChanged(0, kPageCount);
    laidClockShift = nds.arm9ClockShift;
    RebuildPages(changedFirst, changedEnd);
    // The fast pages follow the memory map as well, which the reset changes.
    UpdateFastPages(0, kPageCount);
    changedFirst = kPageCount;
    changedEnd = 0;
    currentCacheLine = nullptr;
}

void ARMv5::UpdateDtcmWindow() {
    const u32 oldBase = dtcmBase, oldMask = dtcmMask;
    if (cp15Control & (1u << 16)) {
        u64 size = std::max<u64>(u64(512) << ((dtcmSetting >> 1) & 0x1F), 0x1000);
        dtcmMask = u32(-s64(size)) & 0xFFFFF000;
        dtcmBase = dtcmSetting & dtcmMask;
    } else {
        dtcmBase = 0xFFFFFFFF;
        dtcmMask = 0;
    }
    if (dtcmBase != oldBase || dtcmMask != oldMask) UpdateFastPages(0, kFastDataPages);
}

void ARMv5::UpdateItcmSize() {
    const u32 oldSize = itcmSize;
    if (cp15Control & (1u << 18)) {
        u64 size = u64(512) << ((itcmSetting >> 1) & 0x1F);
        itcmSize = u32(std::min<u64>(size, 0xFFFFFFFF));
    } else {
        itcmSize = 0;
    }
    if (itcmSize != oldSize) UpdateFastPages(0, (std::max(itcmSize, oldSize) + 0xFFF) >> 12);
}

void ARMv5::SelectPermissionMap(u32 cpsr) {
    const bool user = (cpsr & 0x1F) == Mode_USR;
    currentMap = user ? userMap.get() : privilegedMap.get();
    fastPages = fastPageTables ? &fastPageTables[user ? 1 : 0] : &noFastPages;
}

void ARMv5::EnableFastPages() {
    if (!fastPageTables) fastPageTables.reset(new Arm9FastPages[2]()); // the ends stay 0
    SelectPermissionMap(CPSR);
    UpdateFastPages(0, kFastDataPages);
}

void ARMv5::SetSlowWrites(u32 start, u32 end) {
    slowWriteStart = start;
    slowWriteEnd = end;
    UpdateFastPages(0, kFastDataPages);
}

void ARMv5::UpdateFastPages(u32 firstPage, u32 endPage) {
    if (!fastPageTables) return;
    endPage = std::min(endPage, kFastDataPages);
    const auto host = [](const u8* p) { return reinterpret_cast<std::uintptr_t>(p); };
    // Plain memory behind the bus: only the DS console's own map (its DSi
    // sibling remaps main RAM without telling the CPU).
    const bool busPages = nds.consoleType == 0;
    const auto busPage = [&](u32 addr, bool write) -> std::uintptr_t {
        MemRegion region;
        if (!busPages || !nds.ARM9GetMemRegion(addr, write, &region) || !region.mem || (region.mask & 0xFFF) != 0xFFF)
            return 0;
        const u8* page = region.mem + (addr & region.mask);
        if (write && nds.MainRamWatched(page)) return 0;
        return host(page);
    };
    for (u32 p = firstPage; p < endPage; p++) {
        const u32 addr = p << 12;
        std::uintptr_t read = 0, write = 0;
        if (addr < itcmSize) {
            // A page only partly inside the ITCM reaches the bus past its end.
            if (itcmSize - addr >= 0x1000) read = write = host(&itcm[addr & (kItcmPhysicalSize - 1)]);
        } else if ((addr & dtcmMask) == dtcmBase) {
            read = write = host(&dtcm[addr & (kDtcmPhysicalSize - 1)]);
        } else {
            read = busPage(addr, false);
            write = busPage(addr, true);
        }
        if (addr < slowWriteEnd && addr + 0x1000 > slowWriteStart) write = 0;
        for (int mode = 0; mode < 2; mode++) {
            const u8 flags = (mode ? userMap : privilegedMap)[p];
            fastPageTables[mode].read[p] = read && (flags & Page_DataRead) ? read - addr : 0;
            fastPageTables[mode].write[p] = write && (flags & Page_DataWrite) ? write - addr : 0;
        }
    }
}

// The pages region n covers, as [first, end); empty while it is disabled.
std::pair<u32, u32> ARMv5::RegionPages(u32 region) {
    if (!(region & 1)) return {0, 0};
    const u32 sizeField = (region >> 1) & 0x1F;
    const u32 count = sizeField >= 11 ? 1u << (sizeField - 11) : 1;
    const u32 first = (region >> 12) & ~(count - 1);
    return {first, first + count};
}

// Lays region n's flags over the maps, on the pages of [firstPage, endPage)
// it covers.
void ARMv5::LayRegion(int n, u32 firstPage, u32 endPage) {
    auto [first, end] = RegionPages(regions[n]);
    first = std::max(first, firstPage);
    end = std::min(end, endPage);
    if (first >= end) return;

    u32 d = (dataPermissions >> (4 * n)) & 0xF;
    u32 c = (codePermissions >> (4 * n)) & 0xF;
    u8 user = 0, priv = 0;
    switch (d) {
    case 0: break;
    case 1: priv = Page_DataRead | Page_DataWrite; break;
    case 2:
        user = Page_DataRead;
        priv = Page_DataRead | Page_DataWrite;
        break;
    case 3: user = priv = Page_DataRead | Page_DataWrite; break;
    case 5: priv = Page_DataRead; break;
    case 6: user = priv = Page_DataRead; break;
    default: PlatformLog(LogWarn, "!! BAD DATARW VALUE %d\n", int(d)); break;
    }
    switch (c) {
    case 0: break;
    case 1:
    case 5: priv |= Page_CodeExecute; break;
    case 2:
    case 3:
    case 6:
        priv |= Page_CodeExecute;
        user |= Page_CodeExecute;
        break;
    default: PlatformLog(LogWarn, "!! BAD CODERW VALUE %d\n", int(c)); break;
    }
    if ((cp15Control & (1u << 2)) && (dataCacheable & (1u << n))) {
        u8 f = Page_DataCache | ((dataWriteBuffer & (1u << n)) ? Page_DataWriteBuffer : 0);
        priv |= f;
        user |= f;
    }
    if ((cp15Control & (1u << 12)) && (codeCacheable & (1u << n))) {
        priv |= Page_CodeCache;
        user |= Page_CodeCache;
    }
    std::memset(&privilegedMap[first], priv, end - first);
    std::memset(&userMap[first], user, end - first);
}

// Builds the maps of pages [firstPage, endPage) again from the registers:
// with the protection unit off everything is allowed; with it on, nothing is
// but what the enabled regions allow, laid in order so that a higher region
// wins where two overlap. Then the timings and fast pages of those pages.
// A register write rebuilds only the pages it can change: a whole-map pass
// costs milliseconds, and a boot writes these registers a dozen times.
void ARMv5::RebuildPages(u32 firstPage, u32 endPage) {
    endPage = std::min(endPage, kPageCount);
    if (firstPage >= endPage) return;
    const u32 count = endPage - firstPage;
    if (!(cp15Control & 1)) {
        u8 f = Page_DataRead | Page_DataWrite | Page_CodeExecute;
        if (cp15Control & (1u << 2)) f |= Page_DataCache | Page_DataWriteBuffer;
        if (cp15Control & (1u << 12)) f |= Page_CodeCache;
        std::memset(&privilegedMap[firstPage], f, count);
        std::memset(&userMap[firstPage], f, count);
    } else {
        std::memset(&privilegedMap[firstPage], 0, count);
        std::memset(&userMap[firstPage], 0, count);
        for (int n = 0; n < 8; n++) LayRegion(n, firstPage, endPage);
    }
    UpdateRegionTimings(firstPage, endPage);
    UpdateFastPages(firstPage, endPage);
}

// The pages of the regions whose bits are set in `mask`.
void ARMv5::RebuildRegions(u32 mask) {
    if (!(cp15Control & 1)) return; // the regions do not apply
    for (int n = 0; n < 8; n++) {
        if (!(mask & (1u << n))) continue;
        const auto [first, end] = RegionPages(regions[n]);
        RebuildPages(first, end);
    }
}

void ARMv5::NotePagesChanged(u32 firstPage, u32 endPage) {
    endPage = std::min(endPage, kPageCount);
    if (firstPage >= endPage) return;
    changedFirst = std::min(changedFirst, firstPage);
    changedEnd = std::max(changedEnd, endPage);
}

// A run of pages with the same flags in one stretch of equal 16 KiB timing
// entries gets the same four bytes: each run is worked out once and copied.
// A whole-map pass lays out a million pages, nearly all of them in a few runs.
void ARMv5::UpdateRegionTimings(u32 firstPage, u32 endPage) {
    endPage = std::min(endPage, kPageCount);
    NotePagesChanged(firstPage, endPage);
    const u32 k = nds.arm9ClockShift;
    const u8* const flagsOf = privilegedMap.get();
    // Rows compared as words: the fuzz build turns memcmp into calls.
    const auto row = [this](u32 entry) {
        u64 v;
        std::memcpy(&v, nds.arm9MemTimings[entry], sizeof v);
        return v;
    };
    static_assert(sizeof nds.arm9MemTimings[0] == sizeof(u64));
    for (u32 p = firstPage; p < endPage;) {
        const u8 flags = flagsOf[p];
        const u64 entry = row(p >> 2);
        const auto samePage = [&](u32 q) { return flagsOf[q] == flags && ((q & 3) != 0 || row(q >> 2) == entry); };
        u32 end = p + 1;
        while (end < endPage && (end & 3) != 0 && samePage(end)) end++;
        if ((end & 3) == 0) {
            // Whole entries: four flags bytes and one timing row per step.
            const u32 four = flags * 0x01010101u;
            while (end + 4 <= endPage && Load32(&flagsOf[end]) == four && row(end >> 2) == entry) end += 4;
            while (end < endPage && samePage(end)) end++;
        }
        const u8* const t = nds.arm9MemTimings[p >> 2];
        u8* const out = timings[p];
        out[Timing_Code] = (flags & Page_CodeCache) ? 255 : u8(t[2] << k);
        if (flags & Page_DataCache) {
            out[Timing_Data16] = 3;
            out[Timing_Data32] = 3;
            out[Timing_Data32Seq] = 1;
        } else {
            out[Timing_Data16] = u8(t[0] << k);
            out[Timing_Data32] = u8(t[2] << k);
            out[Timing_Data32Seq] = u8(t[3] << k);
        }
        RepeatFirst(out, sizeof timings[0], end - p);
        p = end;
    }
}

static u32 PermissionsFrom2Bit(u32 v) {
    u32 out = 0;
    for (int i = 0; i < 8; i++) out |= ((v >> (2 * i)) & 3) << (4 * i);
    return out;
}

static u32 PermissionsTo2Bit(u32 v) {
    u32 out = 0;
    for (int i = 0; i < 8; i++) out |= ((v >> (4 * i)) & 3) << (2 * i);
    return out;
}

static u32 ChangedNibbles(u32 a, u32 b) {
    u32 mask = 0;
    for (int i = 0; i < 8; i++)
        if (((a ^ b) >> (4 * i)) & 0xF) mask |= 1u << i;
    return mask;
}

void ARMv5::Cp15Write(u32 reg, u32 val) {
    u32 changed = 0;
    switch (reg) {
    case 0x100: {
        u32 old = cp15Control;
        cp15Control = (val & 0x000FF085) | (cp15Control & 0xFFF00F7A);
        UpdateDtcmWindow();
        UpdateItcmSize();
        if ((old ^ cp15Control) & (1u | 1u << 2 | 1u << 12)) RebuildPages(0, kPageCount);
        if (val & (1u << 7)) PlatformLog(LogWarn, "!!!! ARM9 BIG ENDIAN MODE. VERY BAD. SHIT GONNA ASPLODE NOW\n");
        exceptionBase = (val & (1u << 13)) ? 0xFFFF0000 : 0;
        return;
    }
    case 0x200:
        changed = dataCacheable ^ val;
        dataCacheable = val;
        break;
    case 0x201:
        changed = codeCacheable ^ val;
        codeCacheable = val;
        break;
    case 0x300:
        changed = dataWriteBuffer ^ val;
        dataWriteBuffer = val;
        break;
    case 0x500:
    case 0x502: {
        u32 v = reg == 0x500 ? PermissionsFrom2Bit(val) : val;
        changed = ChangedNibbles(dataPermissions, v);
        dataPermissions = v;
        break;
    }
    case 0x501:
    case 0x503: {
        u32 v = reg == 0x501 ? PermissionsFrom2Bit(val) : val;
        changed = ChangedNibbles(codePermissions, v);
        codePermissions = v;
        break;
    }
    case 0x704:
    case 0x782: halted = 1; return;
    case 0x750: InvalidateICache(); return;
    case 0x751: {
        u32 set = (val >> 5) & 0x3F;
        for (int way = 0; way < 4; way++) {
            if (icacheTags[set * 4 + way] == (val & ~0x7FFu)) {
                icacheTags[set * 4 + way] = kCacheTagInvalid;
                break;
            }
        }
        return;
    }
    case 0x752: PlatformLog(LogWarn, "CP15: ICACHE INVALIDATE WEIRD. %08X\n", val); return;
    case 0x761:
    case 0x762:
    case 0x7A1:
    case 0x7A2: return;
    case 0x910:
        dtcmSetting = val & ~0xFC1u;
        UpdateDtcmWindow();
        return;
    case 0x911:
        itcmSetting = val & 0x3E;
        UpdateItcmSize();
        return;
    case 0xD01: traceProcessId = val; return;
    case 0xF00:
    case 0xF10:
    case 0xF20:
    case 0xF30:
    case 0xF40: return;
    default:
        if ((reg & 0xF00) == 0x600 && ((reg >> 4) & 0xF) < 8 && (reg & 0xF) < 2) {
            int n = (reg >> 4) & 0xF;
            const u32 old = regions[n];
            regions[n] = val;
            PlatformLog(LogDebug, "PU: region %d = %08X : %s, start: %08X size: %02X\n", n, val,
                        (val & 1) ? "enabled" : "disabled", val & ~0xFFFu, (val >> 1) & 0x1F);
            // The pages it left and the pages it covers now.
            if (cp15Control & 1) {
                const auto [oldFirst, oldEnd] = RegionPages(old);
                RebuildPages(oldFirst, oldEnd);
                const auto [first, end] = RegionPages(val);
                RebuildPages(first, end);
            }
            return;
        }
        if ((reg & 0x700) != 0x700) PlatformLog(LogDebug, "unknown CP15 write op %03X %08X\n", reg, val);
        return;
    }
    // A register that changes region flags: the pages of the changed regions.
    RebuildRegions(changed & 0xFF);
}

u32 ARMv5::Cp15Read(u32 reg) const {
    switch (reg) {
    case 0x000:
    case 0x003:
    case 0x004:
    case 0x005:
    case 0x006:
    case 0x007: return kMainId;
    case 0x001: return kCacheType;
    case 0x002: return kTcmSizes;
    case 0x100: return cp15Control;
    case 0x200: return dataCacheable;
    case 0x201: return codeCacheable;
    case 0x300: return dataWriteBuffer;
    case 0x500: return PermissionsTo2Bit(dataPermissions);
    case 0x501: return PermissionsTo2Bit(codePermissions);
    case 0x502: return dataPermissions;
    case 0x503: return codePermissions;
    case 0x910: return dtcmSetting;
    case 0x911: return itcmSetting;
    case 0xD01: return traceProcessId;
    default: break;
    }
    if ((reg & 0xF00) == 0x600 && ((reg >> 4) & 0xF) < 8 && (reg & 0xF) < 2) return regions[(reg >> 4) & 0xF];
    if ((reg & 0xF00) != 0xF00) PlatformLog(LogDebug, "unknown CP15 read op %03X\n", reg);
    return 0;
}

void ARMv5::InvalidateICache() {
    for (u32& tag : icacheTags) tag = kCacheTagInvalid;
}

void ARMv5::DoSavestateCp15(Savestate* state) {
    SavestateSection(state, "CP15");
    state->Var(cp15Control);
    state->Var(dtcmSetting);
    state->Var(itcmSetting);
    SavestateBytes(state, itcm, kItcmPhysicalSize);
    SavestateBytes(state, dtcm, kDtcmPhysicalSize);
    state->Var(dataCacheable);
    state->Var(codeCacheable);
    state->Var(dataWriteBuffer);
    state->Var(dataPermissions);
    state->Var(codePermissions);
    SavestateBytes(state, regions, sizeof(regions));
    if (state->saving) return;
    UpdateDtcmWindow();
    UpdateItcmSize();
    RebuildPages(0, kPageCount);
}

} // namespace Tessarin
