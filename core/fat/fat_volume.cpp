// FAT volume layer: storage callbacks, registration and mounting, the
// one-sector window, FAT entries and cluster chains, the free count, format.
#include <cstring>
#include <ctime>

#include "core/fat/fat_vol.h"

namespace Tessarin {

namespace {

struct StorageState {
    FatVolReadFn read;
    FatVolWriteFn write;
    u32 sectorCount = 0;
    u8 status = 0x03;
};

enum : u8 { kStatusNoInit = 0x01, kStatusNoStorage = 0x02, kStatusProtected = 0x04 };

StorageState gStorage;
FatVolVolume* gVolume = nullptr;
u16 gMountCounter = 0;
char16_t gNameBuffer[kFatNameUnits + 1];

constexpr u32 kMaxFat12 = 4085;
constexpr u32 kMaxFat16 = 65525;
constexpr u32 kMaxFat32 = 0x0FFFFFF5;


bool IsPowerOfTwo(u32 v) { return v != 0 && (v & (v - 1)) == 0; }

// Consumes "0:" from the front of a path; any other drive is refused.
u32 TakeDrive(const char** path) {
    if (!path || !*path) return FatInvalidDrive;
    const char* p = *path;
    const char* q = p;
    while (u8(*q) >= 0x20 && *q != ':') q++;
    if (*q == ':') {
        if (q - p != 1 || p[0] != '0') return FatInvalidDrive;
        *path = q + 1;
    }
    return FatOk;
}

u32 WriteBackWindow(FatVolVolume* v) {
    if (!v->windowDirty) return FatOk;
    if (FatVolStorageWrite(v->window, v->windowSector, 1) != FatOk) return FatStorageError;
    v->windowDirty = 0;
    if (v->windowSector - v->fatStart < v->fatSectors && v->fatCopies == 2)
        FatVolStorageWrite(v->window, v->windowSector + v->fatSectors, 1);
    return FatOk;
}

u32 MountVolume(FatVolVolume* v, bool writeIntent) {
    if (v->fatType != kFatTypeNone && !(FatVolStorageStatus() & kStatusNoInit))
        return (writeIntent && (FatVolStorageStatus() & kStatusProtected)) ? FatWriteProtected : FatOk;

    v->fatType = kFatTypeNone;
    v->windowSector = 0xFFFFFFFF;
    v->windowDirty = 0;
    u8 st = FatVolStorageInit();
    if (st & kStatusNoInit) return FatNotReady;
    if (writeIntent && (st & kStatusProtected)) return FatWriteProtected;

    u32 probe = FatVolProbeBootSector(v, 0);
    u32 start = 0;
    if (probe == 2) {
        u32 parts[4];
        for (int i = 0; i < 4; i++) parts[i] = LoadLE<u32>(v->window + 454 + 16 * i);
        for (u32 p : parts) {
            if (p == 0) {
                probe = 3;
                continue;
            }
            probe = FatVolProbeBootSector(v, p);
            start = p;
            if (probe <= 1) break;
        }
    }
    if (probe == 4) return FatStorageError;
    if (probe >= 2) return FatNoFilesystem;

    const u8* b = v->window;
    if (LoadLE<u16>(b + 11) != kFatSectorSize) return FatNoFilesystem;
    u32 fatSectors = LoadLE<u16>(b + 22);
    if (fatSectors == 0) fatSectors = LoadLE<u32>(b + 36);
    u8 copies = b[16];
    if (copies != 1 && copies != 2) return FatNoFilesystem;
    u32 spc = b[13];
    if (!IsPowerOfTwo(spc)) return FatNoFilesystem;
    u32 rootEntries = LoadLE<u16>(b + 17);
    if (rootEntries % 16) return FatNoFilesystem;
    u32 total = LoadLE<u16>(b + 19);
    if (total == 0) total = LoadLE<u32>(b + 32);
    u32 reserved = LoadLE<u16>(b + 14);
    if (reserved == 0) return FatNoFilesystem;
    u64 system = u64(reserved) + u64(fatSectors) * copies + rootEntries / 16;
    if (system > total) return FatNoFilesystem;
    u32 clusters = u32((total - system) / spc);
    if (clusters == 0) return FatNoFilesystem;
    u8 type;
    if (clusters <= kMaxFat12)
        type = kFatType12;
    else if (clusters <= kMaxFat16)
        type = kFatType16;
    else if (clusters <= kMaxFat32)
        type = kFatType32;
    else
        return FatNoFilesystem;

    v->fatEntries = clusters + 2;
    v->volumeStart = start;
    v->fatStart = start + reserved;
    v->dataStart = u32(start + system);
    v->fatCopies = copies;
    v->fatSectors = fatSectors;
    v->sectorsPerCluster = u16(spc);
    v->rootEntries = u16(rootEntries);
    u64 fatBytes;
    if (type == kFatType32) {
        if (rootEntries != 0 || LoadLE<u16>(b + 42) != 0) return FatNoFilesystem;
        v->root = LoadLE<u32>(b + 44);
        fatBytes = u64(v->fatEntries) * 4;
    } else {
        if (rootEntries == 0) return FatNoFilesystem;
        v->root = v->fatStart + fatSectors * copies;
        fatBytes = type == kFatType16 ? u64(v->fatEntries) * 2 : u64(v->fatEntries) * 3 / 2 + (v->fatEntries & 1);
    }
    if (fatSectors < (fatBytes + kFatSectorSize - 1) / kFatSectorSize) return FatNoFilesystem;

    v->lastAllocated = 0xFFFFFFFF;
    v->freeClusters = 0xFFFFFFFF;
    v->fsinfoState = 0x80;
    if (type == kFatType32 && LoadLE<u16>(b + 48) == 1 && FatVolLoadWindow(v, start + 1) == FatOk) {
        v->fsinfoState = 0;
        const u8* f = v->window;
        if (LoadLE<u16>(f + 510) == 0xAA55 && LoadLE<u32>(f) == 0x41615252 && LoadLE<u32>(f + 484) == 0x61417272) {
            v->freeClusters = LoadLE<u32>(f + 488);
            v->lastAllocated = LoadLE<u32>(f + 492);
        }
    }
    v->fatType = type;
    v->mountId = ++gMountCounter;
    v->nameBuffer = gNameBuffer;
    return FatOk;
}

} // namespace

void FatVolSetStorageCallbacks(FatVolReadFn read, FatVolWriteFn write, u32 sectorCount) {
    gStorage.read = std::move(read);
    gStorage.write = std::move(write);
    gStorage.sectorCount = sectorCount;
    gStorage.status &= ~(kStatusNoStorage | kStatusProtected);
    if (!gStorage.write) gStorage.status |= kStatusProtected;
}

void FatVolClearStorageCallbacks() {
    gStorage.read = nullptr;
    gStorage.write = nullptr;
    gStorage.sectorCount = 0;
    gStorage.status = u8((gStorage.status & ~kStatusProtected) | kStatusNoStorage);
}

void FatVolStorageCallbacksAtExit() {
    gStorage.read = nullptr;
    gStorage.write = nullptr;
}

u8 FatVolStorageStatus() { return gStorage.status; }

u8 FatVolStorageInit() {
    gStorage.status &= ~kStatusNoInit;
    return gStorage.status;
}

u32 FatVolStorageRead(u8* buffer, u32 first, u32 count) {
    if (gStorage.status & (kStatusNoInit | kStatusNoStorage)) return FatNotReady;
    if (!gStorage.read || gStorage.read(buffer, first, count) != count) return FatStorageError;
    return FatOk;
}

u32 FatVolStorageWrite(const u8* data, u32 first, u32 count) {
    if (gStorage.status & (kStatusNoInit | kStatusNoStorage)) return FatNotReady;
    if (gStorage.status & kStatusProtected) return FatInternalError;
    if (!gStorage.write || gStorage.write(data, first, count) != count) return FatStorageError;
    return FatOk;
}

u32 FatVolStorageControl(u32 command, void* out) {
    switch (command) {
    case 0: return FatOk;
    case 1: {
        u32 n = gStorage.sectorCount;
        std::memcpy(out, &n, 4);
        return FatOk;
    }
    case 2: {
        u16 s = kFatSectorSize;
        std::memcpy(out, &s, 2);
        return FatOk;
    }
    case 3: {
        u32 b = 1;
        std::memcpy(out, &b, 4);
        return FatOk;
    }
    case 4: return FatOk;
    default: return FatNoFile;
    }
}

u32 FatVolMount(FatVolVolume* volume, const char* path, bool now) {
    const char* p = path;
    if (u32 r = TakeDrive(&p)) return r;
    if (gVolume) gVolume->fatType = kFatTypeNone;
    if (volume) volume->fatType = kFatTypeNone;
    gVolume = volume;
    if (!now) return FatOk;
    FatVolVolume* v;
    return FatVolPrepareVolume(&path, &v, false);
}

u32 FatVolPrepareVolume(const char** path, FatVolVolume** volume, bool writeIntent) {
    *volume = nullptr;
    if (u32 r = TakeDrive(path)) return r;
    if (!gVolume) return FatNoVolume;
    *volume = gVolume;
    return MountVolume(gVolume, writeIntent);
}

u32 FatVolProbeBootSector(FatVolVolume* v, u32 sector) {
    v->windowDirty = 0;
    v->windowSector = 0xFFFFFFFF;
    if (FatVolLoadWindow(v, sector) != FatOk) return 4;
    const u8* b = v->window;
    bool signature = LoadLE<u16>(b + 510) == 0xAA55;
    if (b[0] == 0xEB || b[0] == 0xE9 || b[0] == 0xE8) {
        if (signature && std::memcmp(b + 82, "FAT32   ", 8) == 0) return 0;
        if (LoadLE<u16>(b + 11) == kFatSectorSize && IsPowerOfTwo(b[13]) && LoadLE<u16>(b + 14) != 0 &&
            (b[16] == 1 || b[16] == 2) && LoadLE<u16>(b + 17) != 0 &&
            (LoadLE<u16>(b + 19) >= 128 || LoadLE<u32>(b + 32) >= 0x10000) && LoadLE<u16>(b + 22) != 0)
            return 0;
    }
    return signature ? 2 : 3;
}

u32 FatVolLoadWindow(FatVolVolume* v, u32 sector) {
    if (sector == v->windowSector) return FatOk;
    if (WriteBackWindow(v) != FatOk) return FatStorageError;
    if (FatVolStorageRead(v->window, sector, 1) != FatOk) {
        v->windowSector = 0xFFFFFFFF;
        return FatStorageError;
    }
    v->windowSector = sector;
    return FatOk;
}

u32 FatVolFlushVolume(FatVolVolume* v) {
    if (WriteBackWindow(v) != FatOk) return FatStorageError;
    if (v->fatType == kFatType32 && v->fsinfoState == 1) {
        std::memset(v->window, 0, kFatSectorSize);
        StoreLE<u32>(v->window, 0x41615252);
        StoreLE<u32>(v->window + 484, 0x61417272);
        StoreLE<u32>(v->window + 488, v->freeClusters);
        StoreLE<u32>(v->window + 492, v->lastAllocated);
        StoreLE<u16>(v->window + 510, 0xAA55);
        v->windowSector = v->volumeStart + 1;
        FatVolStorageWrite(v->window, v->windowSector, 1);
        v->fsinfoState = 0;
    }
    return FatVolStorageControl(0, nullptr) == FatOk ? FatOk : FatStorageError;
}

u32 FatVolClusterToSector(const FatVolVolume* v, u32 cluster) {
    if (cluster < 2 || cluster - 2 >= v->fatEntries - 2) return 0;
    return v->dataStart + (cluster - 2) * v->sectorsPerCluster;
}

u32 FatVolReadFatEntry(FatVolVolume* v, u32 cluster) {
    if (cluster < 2 || cluster >= v->fatEntries) return 1;
    switch (v->fatType) {
    case kFatType12: {
        u32 at = cluster + cluster / 2;
        if (FatVolLoadWindow(v, v->fatStart + at / kFatSectorSize)) return 0xFFFFFFFF;
        u32 lo = v->window[at % kFatSectorSize];
        at++;
        if (FatVolLoadWindow(v, v->fatStart + at / kFatSectorSize)) return 0xFFFFFFFF;
        u32 pair = lo | u32(v->window[at % kFatSectorSize]) << 8;
        return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    case kFatType16:
        if (FatVolLoadWindow(v, v->fatStart + cluster / 256)) return 0xFFFFFFFF;
        return LoadLE<u16>(v->window + (cluster % 256) * 2);
    case kFatType32:
        if (FatVolLoadWindow(v, v->fatStart + cluster / 128)) return 0xFFFFFFFF;
        return LoadLE<u32>(v->window + (cluster % 128) * 4) & 0x0FFFFFFF;
    default: return 1;
    }
}

u32 FatVolWriteFatEntry(FatVolVolume* v, u32 cluster, u32 value) {
    if (cluster < 2 || cluster >= v->fatEntries) return FatInternalError;
    switch (v->fatType) {
    case kFatType12: {
        u32 at = cluster + cluster / 2;
        if (FatVolLoadWindow(v, v->fatStart + at / kFatSectorSize)) return FatStorageError;
        u8* p = v->window + at % kFatSectorSize;
        *p = (cluster & 1) ? u8((*p & 0x0F) | (value << 4)) : u8(value);
        v->windowDirty = 1;
        at++;
        if (FatVolLoadWindow(v, v->fatStart + at / kFatSectorSize)) return FatStorageError;
        p = v->window + at % kFatSectorSize;
        *p = (cluster & 1) ? u8(value >> 4) : u8((*p & 0xF0) | ((value >> 8) & 0x0F));
        break;
    }
    case kFatType16:
        if (FatVolLoadWindow(v, v->fatStart + cluster / 256)) return FatStorageError;
        StoreLE<u16>(v->window + (cluster % 256) * 2, u16(value));
        break;
    case kFatType32: {
        if (FatVolLoadWindow(v, v->fatStart + cluster / 128)) return FatStorageError;
        u8* p = v->window + (cluster % 128) * 4;
        StoreLE<u32>(p, (LoadLE<u32>(p) & 0xF0000000) | (value & 0x0FFFFFFF));
        break;
    }
    default: return FatInternalError;
    }
    v->windowDirty = 1;
    return FatOk;
}

u32 FatVolFreeChain(FatVolVolume* v, u32 cluster, u32 previous) {
    if (cluster < 2 || cluster >= v->fatEntries) return FatInternalError;
    if (previous != 0) {
        if (u32 r = FatVolWriteFatEntry(v, previous, 0xFFFFFFFF)) return r;
    }
    for (;;) {
        u32 next = FatVolReadFatEntry(v, cluster);
        if (next == 0) return FatOk;
        if (next == 1) return FatInternalError;
        if (next == 0xFFFFFFFF) return FatStorageError;
        if (u32 r = FatVolWriteFatEntry(v, cluster, 0)) return r;
        if (v->freeClusters < v->fatEntries - 2) {
            v->freeClusters++;
            v->fsinfoState |= 1;
        }
        if (next >= v->fatEntries) return FatOk;
        cluster = next;
    }
}

u32 FatVolAllocCluster(FatVolVolume* v, u32 cluster) {
    u32 hint;
    bool stretch = cluster != 0;
    if (!stretch) {
        hint = v->lastAllocated;
        if (hint == 0 || hint >= v->fatEntries) hint = 1;
    } else {
        u32 e = FatVolReadFatEntry(v, cluster);
        if (e < 2) return 1;
        if (e == 0xFFFFFFFF) return e;
        if (e < v->fatEntries) return e;
        hint = cluster;
    }
    if (v->freeClusters == 0) return 0;

    u32 found = 0;
    if (stretch) {
        u32 next = cluster + 1;
        if (next >= v->fatEntries) next = 2;
        u32 e = FatVolReadFatEntry(v, next);
        if (e == 1 || e == 0xFFFFFFFF) return e;
        if (e == 0)
            found = next;
        else if (v->lastAllocated >= 2 && v->lastAllocated < v->fatEntries)
            hint = v->lastAllocated;
    }
    if (!found) {
        u32 n = hint;
        for (;;) {
            n++;
            if (n >= v->fatEntries) {
                n = 2;
                if (n > hint) return 0;
            }
            u32 e = FatVolReadFatEntry(v, n);
            if (e == 0) {
                found = n;
                break;
            }
            if (e == 1 || e == 0xFFFFFFFF) return e;
            if (n == hint) return 0;
        }
    }
    u32 r = FatVolWriteFatEntry(v, found, 0xFFFFFFFF);
    if (r == FatOk && stretch) r = FatVolWriteFatEntry(v, cluster, found);
    if (r != FatOk) return r == FatStorageError ? 0xFFFFFFFF : 1;
    v->lastAllocated = found;
    if (v->freeClusters <= v->fatEntries - 2) v->freeClusters--;
    v->fsinfoState |= 1;
    return found;
}

u32 FatVolZeroDirCluster(FatVolVolume* v, u32 cluster) {
    if (WriteBackWindow(v) != FatOk) return FatStorageError;
    u32 sector = FatVolClusterToSector(v, cluster);
    v->windowSector = sector;
    std::memset(v->window, 0, kFatSectorSize);
    for (u32 i = 0; i < v->sectorsPerCluster; i++)
        if (FatVolStorageWrite(v->window, sector + i, 1) != FatOk) return FatStorageError;
    return FatOk;
}

u32 FatVolGetFree(const char* path, u32* freeClusters, FatVolVolume** volume) {
    FatVolVolume* v;
    u32 r = FatVolPrepareVolume(&path, &v, false);
    if (volume) *volume = v;
    if (r != FatOk) return r;
    if (v->freeClusters <= v->fatEntries - 2) {
        *freeClusters = v->freeClusters;
        return FatOk;
    }
    u32 count = 0;
    if (v->fatType == kFatType12) {
        for (u32 c = 2; c < v->fatEntries; c++) {
            u32 e = FatVolReadFatEntry(v, c);
            if (e == 0xFFFFFFFF) return FatStorageError;
            if (e == 1) return FatInternalError;
            if (e == 0) count++;
        }
    } else {
        u32 sector = v->fatStart;
        u32 perSector = v->fatType == kFatType16 ? 256 : 128;
        for (u32 c = 0; c < v->fatEntries; c++) {
            if (c % perSector == 0 && FatVolLoadWindow(v, sector++) != FatOk) return FatStorageError;
            u32 i = c % perSector;
            u32 e = v->fatType == kFatType16 ? LoadLE<u16>(v->window + i * 2)
                                             : LoadLE<u32>(v->window + i * 4) & 0x0FFFFFFF;
            if (e == 0) count++;
        }
    }
    v->freeClusters = count;
    v->fsinfoState |= 1;
    *freeClusters = count;
    return FatOk;
}

u32 FatVolCurrentTime() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    int year = t.tm_year + 1900;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    return u32(year - 1980) << 25 | u32(t.tm_mon + 1) << 21 | u32(t.tm_mday) << 16 | u32(t.tm_hour) << 11 |
           u32(t.tm_min) << 5 | u32(t.tm_sec / 2);
}

namespace {

// Writes `count` sectors from `first`, all with the bytes of one work buffer
// that holds `batch` sectors of the same content.
bool WriteRepeated(const u8* work, u32 batch, u32 first, u32 count) {
    while (count) {
        u32 n = count < batch ? count : batch;
        if (FatVolStorageWrite(work, first, n) != FatOk) return false;
        first += n;
        count -= n;
    }
    return true;
}

u32 AutoClusterFat16(u32 n) {
    const u32 limits[] = {4096, 16384, 65536, 262144, 1048576, 2097152};
    u32 c = 1;
    for (u32 l : limits) {
        if (n < l) return c;
        c <<= 1;
    }
    return 64;
}

u32 AutoClusterFat32(u32 n) {
    const u32 limits[] = {131072, 262144, 524288, 1048576, 2097152, 4194304};
    u32 c = 1;
    for (u32 l : limits) {
        if (n < l) return c;
        c <<= 1;
    }
    return 64;
}

} // namespace

u32 FatVolFormat(const char* path, const FatVolFormatOptions* options, u8* work, u32 workLength) {
    const char* p = path;
    if (u32 r = TakeDrive(&p)) return r;
    if (gVolume) gVolume->fatType = kFatTypeNone;
    u8 st = FatVolStorageInit();
    if (st & kStatusNoInit) return FatNotReady;
    if (st & kStatusProtected) return FatWriteProtected;

    FatVolFormatOptions opt;
    if (options)
        opt = *options;
    else
        opt.kind = 0x07;

    u32 align = opt.align;
    if (align == 0 && FatVolStorageControl(3, &align) != FatOk) align = 1;
    if (align == 0 || align > 0x8000 || !IsPowerOfTwo(align)) align = 1;
    u32 copies = (opt.fatCopies == 1 || opt.fatCopies == 2) ? opt.fatCopies : 1;
    u32 rootEntries = opt.rootEntries;
    if (rootEntries == 0 || rootEntries > 0x8000 || rootEntries % 16) rootEntries = 512;
    u32 clusterSetting = opt.clusterSize;
    if (clusterSetting > 0x1000000 || !IsPowerOfTwo(clusterSetting))
        clusterSetting = 0;
    else
        clusterSetting = clusterSetting < 0x10000 ? clusterSetting / kFatSectorSize : 128;

    if (!work || workLength < kFatSectorSize) return FatNoWorkBuffer;
    u32 batch = workLength / kFatSectorSize;

    u32 n;
    if (FatVolStorageControl(1, &n) != FatOk) return FatStorageError;
    u32 volStart = 0;
    bool partitioned = n >= 64 && !(opt.kind & kFatFormatNoPartition);
    if (partitioned) {
        volStart = 63;
        n -= 63;
    }
    if (n < 128) return FatFormatAborted;

    u8 type;
    if ((opt.kind & 3) == kFatFormatFat32) {
        type = kFatType32;
    } else {
        if (!(opt.kind & kFatFormatFat)) return FatInvalidParameter;
        type = kFatType16;
    }
    const bool fat32Allowed = opt.kind & kFatFormatFat32;

    const u32 serial = n + FatVolCurrentTime();

    u32 c, clusters, fatSectors, reserved, rootSectors;
    for (;;) {
        c = clusterSetting;
        if (type == kFatType32) {
            if (c == 0) c = AutoClusterFat32(n);
            clusters = n / c;
            fatSectors = (clusters * 4 + 8 + kFatSectorSize - 1) / kFatSectorSize;
            reserved = 32;
            rootSectors = 0;
            if (clusters <= kMaxFat16 || clusters > kMaxFat32) return FatFormatAborted;
        } else {
            if (c == 0) c = AutoClusterFat16(n);
            clusters = n / c;
            u32 bytes;
            if (clusters > kMaxFat12) {
                bytes = clusters * 2 + 4;
            } else {
                type = kFatType12;
                bytes = (clusters * 3 + 1) / 2 + 3;
            }
            fatSectors = (bytes + kFatSectorSize - 1) / kFatSectorSize;
            reserved = 1;
            rootSectors = rootEntries / 16;
        }
        u32 dataStart = volStart + reserved + fatSectors * copies + rootSectors;
        u32 gap = ((dataStart + align - 1) & ~(align - 1)) - dataStart;
        if (type == kFatType32) {
            reserved += gap;
        } else {
            if (gap % copies) {
                gap--;
                reserved++;
            }
            fatSectors += gap / copies;
        }
        if (u64(n) < u64(dataStart) + 16ull * c - volStart) return FatFormatAborted;
        clusters = (n - reserved - fatSectors * copies - rootSectors) / c;

        if (type == kFatType32 && clusters <= kMaxFat16) {
            if (clusterSetting == 0 && c / 2 != 0) {
                clusterSetting = c / 2;
                continue;
            }
            return FatFormatAborted;
        }
        if (type == kFatType16) {
            if (clusters > kMaxFat16) {
                if (clusterSetting == 0 && c * 2 <= 64) {
                    clusterSetting = c * 2;
                    continue;
                }
                if (fat32Allowed) {
                    type = kFatType32;
                    continue;
                }
                if (clusterSetting == 0 && c * 2 <= 128) {
                    clusterSetting = c * 2;
                    continue;
                }
                return FatFormatAborted;
            }
            if (clusters <= kMaxFat12) {
                if (clusterSetting == 0 && c * 2 <= 128) {
                    clusterSetting = c * 2;
                    continue;
                }
                return FatFormatAborted;
            }
        }
        if (type == kFatType12 && clusters > kMaxFat12) return FatFormatAborted;
        break;
    }

    // Boot sector.
    std::memset(work, 0, workLength);
    static const u8 jump[3] = {0xEB, 0xFE, 0x90};
    std::memcpy(work, jump, 3);
    std::memcpy(work + 3, "MSDOS5.0", 8);
    StoreLE<u16>(work + 11, kFatSectorSize);
    work[13] = u8(c);
    StoreLE<u16>(work + 14, u16(reserved));
    work[16] = u8(copies);
    StoreLE<u16>(work + 17, u16(type == kFatType32 ? 0 : rootEntries));
    if (n <= 0xFFFF)
        StoreLE<u16>(work + 19, u16(n));
    else
        StoreLE<u32>(work + 32, n);
    work[21] = 0xF8;
    StoreLE<u16>(work + 24, 63);
    StoreLE<u16>(work + 26, 255);
    StoreLE<u32>(work + 28, volStart);
    StoreLE<u16>(work + 510, 0xAA55);
    if (type == kFatType32) {
        StoreLE<u32>(work + 36, fatSectors);
        StoreLE<u32>(work + 44, 2);
        StoreLE<u16>(work + 48, 1);
        StoreLE<u16>(work + 50, 6);
        work[64] = 0x80;
        work[66] = 0x29;
        StoreLE<u32>(work + 67, serial);
        std::memcpy(work + 71, "NO NAME    FAT32   ", 19);
        if (FatVolStorageWrite(work, volStart, 1) || FatVolStorageWrite(work, volStart + 6, 1))
            return FatStorageError;
        std::memset(work, 0, kFatSectorSize);
        StoreLE<u32>(work, 0x41615252);
        StoreLE<u32>(work + 484, 0x61417272);
        StoreLE<u32>(work + 488, clusters - 1);
        StoreLE<u32>(work + 492, 2);
        StoreLE<u16>(work + 510, 0xAA55);
        if (FatVolStorageWrite(work, volStart + 7, 1) || FatVolStorageWrite(work, volStart + 1, 1))
            return FatStorageError;
    } else {
        StoreLE<u16>(work + 22, u16(fatSectors));
        work[36] = 0x80;
        work[38] = 0x29;
        StoreLE<u32>(work + 39, serial);
        std::memcpy(work + 43, "NO NAME    FAT     ", 19);
        if (FatVolStorageWrite(work, volStart, 1)) return FatStorageError;
    }

    // FATs, then the root directory.
    u32 sector = volStart + reserved;
    for (u32 i = 0; i < copies; i++) {
        std::memset(work, 0, workLength);
        if (type == kFatType32) {
            StoreLE<u32>(work, 0xFFFFFFF8);
            StoreLE<u32>(work + 4, 0xFFFFFFFF);
            StoreLE<u32>(work + 8, 0x0FFFFFFF);
        } else if (type == kFatType16) {
            StoreLE<u32>(work, 0xFFFFFFF8);
        } else {
            work[0] = 0xF8;
            work[1] = 0xFF;
            work[2] = 0xFF;
        }
        if (FatVolStorageWrite(work, sector, 1)) return FatStorageError;
        std::memset(work, 0, kFatSectorSize);
        if (!WriteRepeated(work, batch, sector + 1, fatSectors - 1)) return FatStorageError;
        sector += fatSectors;
    }
    std::memset(work, 0, workLength);
    if (!WriteRepeated(work, batch, sector, type == kFatType32 ? c : rootSectors)) return FatStorageError;

    if (opt.kind <= 7 && partitioned) {
        u8 system;
        if (type == kFatType32)
            system = 0x0C;
        else if (n >= 0x10000)
            system = 0x06;
        else
            system = type == kFatType16 ? 0x04 : 0x01;
        const u32 sizes[2] = {n, 0};
        if (FatVolWritePartitionTable(0, sizes, system, work)) return FatStorageError;
    }
    return FatVolStorageControl(0, nullptr) == FatOk ? FatOk : FatStorageError;
}

u32 FatVolWritePartitionTable(u8, const u32* sizes, u8 systemType, u8* work) {
    u32 total;
    if (FatVolStorageControl(1, &total) != FatOk) return 1;
    u32 heads;
    if (total < 516600)
        heads = 8;
    else if (total < 1033200)
        heads = 16;
    else if (total < 2066400)
        heads = 32;
    else if (total < 4132800)
        heads = 64;
    else if (total < 8265600)
        heads = 128;
    else
        heads = 255;

    std::memset(work, 0, kFatSectorSize);
    u32 start = 63;
    for (int i = 0; i < 4 && sizes[i] != 0 && start < total; i++) {
        u64 s = sizes[i];
        if (s <= 100) s = s == 100 ? total : u64(total) / 100 * s;
        if (start + s > total) s = total - start;
        if (s == 0) break;
        u8* e = work + 446 + 16 * i;
        e[1] = 1;
        e[2] = 1;
        e[3] = 0;
        e[4] = systemType;
        u32 last = u32(start + s - 1);
        u32 cyl = last / 63 / heads;
        e[5] = u8((last / 63) % heads);
        e[6] = u8((last % 63 + 1) | ((cyl >> 2) & 0xC0));
        e[7] = u8(cyl);
        StoreLE<u32>(e + 8, start);
        StoreLE<u32>(e + 12, u32(s));
        start += u32(s);
        if (i + 1 < 4 && sizes[i + 1] == 0) break;
    }
    StoreLE<u16>(work + 510, 0xAA55);
    return FatVolStorageWrite(work, 0, 1) == FatOk ? 0 : 1;
}

} // namespace Tessarin
