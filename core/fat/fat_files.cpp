// FAT files and directory operations: open files with their own sector
// buffer, listing, status, delete, make directory, rename and attributes.
#include <cstring>

#include "core/fat/fat_vol.h"

namespace Tessarin {

namespace {

enum : u8 { kModeModified = 0x40, kModeDirty = 0x80 };
enum : u8 { kNameRoot = 0x80, kNameDot = 0x20 };


u8 NameStatus(const FatVolDir& d) { return d.shortName[11]; }

bool ObjectValid(FatVolVolume* v, u16 mountId) {
    return v && v->fatType != kFatTypeNone && v->mountId == mountId && !(FatVolStorageStatus() & 0x01);
}

u32 WriteBackBuffer(FatVolFile* f) {
    if (!(f->mode & kModeDirty)) return FatOk;
    if (FatVolStorageWrite(f->buffer, f->bufferSector, 1) != FatOk) return FatStorageError;
    f->mode &= u8(~kModeDirty);
    return FatOk;
}

u32 Fail(FatVolFile* f, u32 r) {
    f->error = u8(r);
    return r;
}

} // namespace

u32 FatVolOpen(FatVolFile* f, const char* path, u8 mode) {
    if (!f) return FatInvalidObject;
    f->volume = nullptr;
    mode &= 0x3F;
    FatVolDir dj;
    FatVolVolume* v;
    u32 r = FatVolPrepareVolume(&path, &v, (mode & ~kFatRead) != 0);
    if (r) return r;
    dj.volume = v;
    r = FatVolResolvePath(&dj, path);
    if (r == FatOk && (NameStatus(dj) & kNameRoot)) r = FatInvalidName;

    if (mode & (kFatCreateNew | kFatCreateAlways | kFatOpenAlways)) {
        if (r != FatOk) {
            if (r == FatNoFile) r = FatVolAddEntry(&dj);
            mode |= kFatCreateAlways;
        } else if (dj.entry[11] & (kFatAttrReadOnly | kFatAttrDirectory)) {
            r = FatDenied;
        } else if (mode & kFatCreateNew) {
            r = FatExists;
        }
        if (r == FatOk && (mode & kFatCreateAlways)) {
            u32 now = FatVolCurrentTime();
            StoreLE<u32>(dj.entry + 14, now);
            StoreLE<u32>(dj.entry + 22, now);
            dj.entry[11] = kFatAttrArchive;
            u32 old = FatVolLoadCluster(v, dj.entry);
            FatVolStoreCluster(v, dj.entry, 0);
            StoreLE<u32>(dj.entry + 28, 0);
            v->windowDirty = 1;
            if (old != 0) {
                u32 sector = v->windowSector;
                r = FatVolFreeChain(v, old, 0);
                if (r == FatOk) {
                    v->lastAllocated = old - 1;
                    r = FatVolLoadWindow(v, sector);
                }
            }
        }
    } else if (r == FatOk) {
        if (dj.entry[11] & kFatAttrDirectory)
            r = FatNoFile;
        else if ((mode & kFatWrite) && (dj.entry[11] & kFatAttrReadOnly))
            r = FatDenied;
    }
    if (r) return r;

    if (mode & kFatCreateAlways) mode |= kModeModified;
    f->entrySector = v->windowSector;
    f->entry = dj.entry;
    f->attributes = dj.entry[11];
    f->startCluster = FatVolLoadCluster(v, dj.entry);
    f->size = LoadLE<u32>(dj.entry + 28);
    f->volume = v;
    f->mountId = v->mountId;
    f->mode = mode & (kFatRead | kFatWrite | kModeModified);
    f->error = 0;
    f->position = 0;
    f->cluster = 0;
    f->bufferSector = 0;
    std::memset(f->buffer, 0, sizeof f->buffer);

    if ((mode & 0x20) && f->size > 0) {
        f->position = f->size;
        u32 clusterBytes = u32(v->sectorsPerCluster) * kFatSectorSize;
        u32 cluster = f->startCluster;
        u32 remaining = f->size;
        while (r == FatOk && remaining > clusterBytes) {
            cluster = FatVolReadFatEntry(v, cluster);
            if (cluster <= 1)
                r = FatInternalError;
            else if (cluster == 0xFFFFFFFF)
                r = FatStorageError;
            remaining -= clusterBytes;
        }
        f->cluster = cluster;
        if (r == FatOk && remaining % kFatSectorSize) {
            u32 sector = FatVolClusterToSector(v, cluster);
            if (!sector) {
                r = FatInternalError;
            } else {
                f->bufferSector = sector + (remaining / kFatSectorSize);
                if (FatVolStorageRead(f->buffer, f->bufferSector, 1) != FatOk) r = FatStorageError;
            }
        }
        if (r) f->volume = nullptr;
    }
    return r;
}

u32 FatVolRead(FatVolFile* f, void* out, u32 count, u32* read) {
    *read = 0;
    if (!ObjectValid(f->volume, f->mountId)) return FatInvalidObject;
    if (f->error) return f->error;
    if (!(f->mode & kFatRead)) return FatDenied;
    FatVolVolume* v = f->volume;
    u8* dst = static_cast<u8*>(out);
    u32 remain = f->size - f->position;
    if (count > remain) count = remain;
    while (count) {
        if (f->position % kFatSectorSize == 0) {
            u32 inCluster = (f->position / kFatSectorSize) & (v->sectorsPerCluster - 1u);
            if (inCluster == 0) {
                u32 c = f->position == 0 ? f->startCluster : FatVolReadFatEntry(v, f->cluster);
                if (c < 2) return Fail(f, FatInternalError);
                if (c == 0xFFFFFFFF) return Fail(f, FatStorageError);
                f->cluster = c;
            }
            u32 sector = FatVolClusterToSector(v, f->cluster);
            if (!sector) return Fail(f, FatInternalError);
            sector += inCluster;
            u32 whole = count / kFatSectorSize;
            if (whole) {
                if (inCluster + whole > v->sectorsPerCluster) whole = v->sectorsPerCluster - inCluster;
                if (FatVolStorageRead(dst, sector, whole) != FatOk) return Fail(f, FatStorageError);
                if ((f->mode & kModeDirty) && f->bufferSector - sector < whole)
                    std::memcpy(dst + (f->bufferSector - sector) * kFatSectorSize, f->buffer, kFatSectorSize);
                u32 n = whole * kFatSectorSize;
                dst += n;
                f->position += n;
                *read += n;
                count -= n;
                continue;
            }
            if (f->bufferSector != sector) {
                if (WriteBackBuffer(f) != FatOk) return Fail(f, FatStorageError);
                if (FatVolStorageRead(f->buffer, sector, 1) != FatOk) return Fail(f, FatStorageError);
            }
            f->bufferSector = sector;
        }
        u32 at = f->position % kFatSectorSize;
        u32 n = kFatSectorSize - at;
        if (n > count) n = count;
        std::memcpy(dst, f->buffer + at, n);
        dst += n;
        f->position += n;
        *read += n;
        count -= n;
    }
    return FatOk;
}

u32 FatVolWrite(FatVolFile* f, const void* data, u32 count, u32* written) {
    *written = 0;
    if (!ObjectValid(f->volume, f->mountId)) return FatInvalidObject;
    if (f->error) return f->error;
    if (!(f->mode & kFatWrite)) return FatDenied;
    FatVolVolume* v = f->volume;
    const u8* src = static_cast<const u8*>(data);
    if (u64(f->position) + count > 0xFFFFFFFFull) count = 0xFFFFFFFF - f->position;
    while (count) {
        if (f->position % kFatSectorSize == 0) {
            u32 inCluster = (f->position / kFatSectorSize) & (v->sectorsPerCluster - 1u);
            if (inCluster == 0) {
                u32 c;
                if (f->position == 0) {
                    c = f->startCluster;
                    if (c == 0) c = FatVolAllocCluster(v, 0);
                } else {
                    c = FatVolAllocCluster(v, f->cluster);
                }
                if (c == 0) break;
                if (c == 1) return Fail(f, FatInternalError);
                if (c == 0xFFFFFFFF) return Fail(f, FatStorageError);
                f->cluster = c;
                if (f->startCluster == 0) f->startCluster = c;
            }
            if (WriteBackBuffer(f) != FatOk) return Fail(f, FatStorageError);
            u32 sector = FatVolClusterToSector(v, f->cluster);
            if (!sector) return Fail(f, FatInternalError);
            sector += inCluster;
            u32 whole = count / kFatSectorSize;
            if (whole) {
                if (inCluster + whole > v->sectorsPerCluster) whole = v->sectorsPerCluster - inCluster;
                if (FatVolStorageWrite(src, sector, whole) != FatOk) return Fail(f, FatStorageError);
                if (f->bufferSector - sector < whole) {
                    std::memcpy(f->buffer, src + (f->bufferSector - sector) * kFatSectorSize, kFatSectorSize);
                    f->mode &= u8(~kModeDirty);
                }
                u32 n = whole * kFatSectorSize;
                src += n;
                f->position += n;
                *written += n;
                count -= n;
                if (f->position > f->size) f->size = f->position;
                continue;
            }
            if (f->bufferSector != sector && f->position < f->size) {
                if (FatVolStorageRead(f->buffer, sector, 1) != FatOk) return Fail(f, FatStorageError);
            }
            f->bufferSector = sector;
        }
        u32 at = f->position % kFatSectorSize;
        u32 n = kFatSectorSize - at;
        if (n > count) n = count;
        std::memcpy(f->buffer + at, src, n);
        f->mode |= kModeDirty;
        src += n;
        f->position += n;
        *written += n;
        count -= n;
        if (f->position > f->size) f->size = f->position;
    }
    f->mode |= kModeModified;
    return FatOk;
}

u32 FatVolSeek(FatVolFile* f, u32 offset) {
    if (!ObjectValid(f->volume, f->mountId)) return FatInvalidObject;
    if (f->error) return f->error;
    FatVolVolume* v = f->volume;
    if (offset > f->size && !(f->mode & kFatWrite)) offset = f->size;
    u32 previous = f->position;
    f->position = 0;
    u32 newSector = 0;
    if (offset > 0) {
        u32 clusterBytes = u32(v->sectorsPerCluster) * kFatSectorSize;
        u32 c;
        if (previous > 0 && (offset - 1) / clusterBytes >= (previous - 1) / clusterBytes) {
            f->position = (previous - 1) & ~(clusterBytes - 1);
            offset -= f->position;
            c = f->cluster;
        } else {
            c = f->startCluster;
            if (c == 0) {
                c = FatVolAllocCluster(v, 0);
                if (c == 1) return Fail(f, FatInternalError);
                if (c == 0xFFFFFFFF) return Fail(f, FatStorageError);
                f->startCluster = c;
            }
            f->cluster = c;
        }
        if (c != 0) {
            while (offset > clusterBytes) {
                offset -= clusterBytes;
                f->position += clusterBytes;
                if (f->mode & kFatWrite) {
                    c = FatVolAllocCluster(v, c);
                    if (c == 0) {
                        offset = 0;
                        break;
                    }
                } else {
                    c = FatVolReadFatEntry(v, c);
                }
                if (c == 0xFFFFFFFF) return Fail(f, FatStorageError);
                if (c <= 1 || c >= v->fatEntries) return Fail(f, FatInternalError);
                f->cluster = c;
            }
            f->position += offset;
            if (offset % kFatSectorSize) {
                newSector = FatVolClusterToSector(v, c);
                if (!newSector) return Fail(f, FatInternalError);
                newSector += offset / kFatSectorSize;
            }
        }
    }
    if (f->position > f->size) {
        f->size = f->position;
        f->mode |= kModeModified;
    }
    if (f->position % kFatSectorSize && newSector != f->bufferSector) {
        if (WriteBackBuffer(f) != FatOk) return Fail(f, FatStorageError);
        if (FatVolStorageRead(f->buffer, newSector, 1) != FatOk) return Fail(f, FatStorageError);
        f->bufferSector = newSector;
    }
    return FatOk;
}

u32 FatVolFlushFile(FatVolFile* f) {
    if (!ObjectValid(f->volume, f->mountId)) return FatInvalidObject;
    if (!(f->mode & kModeModified)) return FatOk;
    FatVolVolume* v = f->volume;
    if (WriteBackBuffer(f) != FatOk) return FatStorageError;
    if (FatVolLoadWindow(v, f->entrySector) != FatOk) return FatStorageError;
    u8* e = f->entry;
    e[11] |= kFatAttrArchive;
    FatVolStoreCluster(v, e, f->startCluster);
    StoreLE<u32>(e + 28, f->size);
    StoreLE<u32>(e + 22, FatVolCurrentTime());
    StoreLE<u16>(e + 18, 0);
    v->windowDirty = 1;
    u32 r = FatVolFlushVolume(v);
    f->mode &= u8(~kModeModified);
    return r;
}

u32 FatVolClose(FatVolFile* f) {
    u32 r = FatVolFlushFile(f);
    if (r == FatOk) f->volume = nullptr;
    return r;
}

u32 FatVolTruncate(FatVolFile* f) {
    if (!ObjectValid(f->volume, f->mountId)) return FatInvalidObject;
    if (f->error) return f->error;
    if (!(f->mode & kFatWrite)) return FatDenied;
    if (f->position >= f->size) return FatOk;
    FatVolVolume* v = f->volume;
    u32 r = FatOk;
    if (f->position == 0) {
        r = FatVolFreeChain(v, f->startCluster, 0);
        f->startCluster = 0;
    } else {
        u32 next = FatVolReadFatEntry(v, f->cluster);
        if (next == 0xFFFFFFFF)
            r = FatStorageError;
        else if (next == 1)
            r = FatInternalError;
        else if (next < v->fatEntries)
            r = FatVolFreeChain(v, next, f->cluster);
    }
    f->size = f->position;
    f->mode |= kModeModified;
    if (r == FatOk) r = WriteBackBuffer(f);
    if (r) return Fail(f, r);
    return FatOk;
}

u32 FatVolOpenDir(FatVolDir* d, const char* path) {
    if (!d) return FatInvalidObject;
    FatVolVolume* v;
    u32 r = FatVolPrepareVolume(&path, &v, false);
    d->volume = nullptr;
    if (r) return r;
    d->volume = v;
    r = FatVolResolvePath(d, path);
    if (r == FatOk) {
        if (!(NameStatus(*d) & kNameRoot)) {
            if (d->entry[11] & kFatAttrDirectory)
                d->startCluster = FatVolLoadCluster(v, d->entry);
            else
                r = FatNoPath;
        }
        if (r == FatOk) {
            d->mountId = v->mountId;
            r = FatVolSeekDir(d, 0);
        }
    }
    if (r == FatNoFile) r = FatNoPath;
    if (r) d->volume = nullptr;
    return r;
}

u32 FatVolReadDir(FatVolDir* d, FatVolEntryInfo* info) {
    if (!d || !ObjectValid(d->volume, d->mountId)) return FatInvalidObject;
    if (!info) return FatVolSeekDir(d, 0);
    u32 r = FatVolReadDirEntry(d);
    if (r == FatNoFile) r = FatOk;
    if (r) return r;
    FatVolFillEntryInfo(d, info);
    r = FatVolAdvanceDir(d, false);
    if (r == FatNoFile) r = FatOk;
    return r;
}

u32 FatVolCloseDir(FatVolDir* d) {
    if (!d || !ObjectValid(d->volume, d->mountId)) return FatInvalidObject;
    d->volume = nullptr;
    return FatOk;
}

u32 FatVolStat(const char* path, FatVolEntryInfo* info) {
    FatVolDir d;
    u32 r = FatVolPrepareVolume(&path, &d.volume, false);
    if (r) return r;
    r = FatVolResolvePath(&d, path);
    if (r) return r;
    if (NameStatus(d) & kNameRoot) return FatInvalidName;
    if (info) FatVolFillEntryInfo(&d, info);
    return FatOk;
}

u32 FatVolUnlink(const char* path) {
    FatVolDir d;
    u32 r = FatVolPrepareVolume(&path, &d.volume, true);
    if (r) return r;
    FatVolVolume* v = d.volume;
    r = FatVolResolvePath(&d, path);
    if (r) return r;
    if (NameStatus(d) & (kNameRoot | kNameDot)) return FatInvalidName;
    if (d.entry[11] & kFatAttrReadOnly) return FatDenied;
    u32 cluster = FatVolLoadCluster(v, d.entry);
    if (d.entry[11] & kFatAttrDirectory) {
        FatVolDir sub;
        sub.volume = v;
        sub.startCluster = cluster;
        if (cluster == 0) return FatInternalError;
        r = FatVolSeekDir(&sub, 0);
        if (r) return r;
        r = FatVolReadDirEntry(&sub);
        if (r == FatOk) return FatDenied;
        if (r != FatNoFile) return r;
    }
    r = FatVolDeleteEntry(&d);
    if (r == FatOk && cluster != 0) r = FatVolFreeChain(v, cluster, 0);
    if (r == FatOk) r = FatVolFlushVolume(v);
    return r;
}

u32 FatVolMkdir(const char* path) {
    FatVolDir d;
    u32 r = FatVolPrepareVolume(&path, &d.volume, true);
    if (r) return r;
    FatVolVolume* v = d.volume;
    r = FatVolResolvePath(&d, path);
    if (r == FatOk) return FatExists;
    if (r != FatNoFile) return r;
    u32 cluster = FatVolAllocCluster(v, 0);
    if (cluster == 0) return FatDenied;
    if (cluster == 1) return FatInternalError;
    if (cluster == 0xFFFFFFFF) return FatStorageError;
    u32 now = FatVolCurrentTime();
    r = FatVolZeroDirCluster(v, cluster);
    if (r == FatOk) {
        u8* dot = v->window;
        std::memset(dot, ' ', 11);
        dot[0] = '.';
        dot[11] = kFatAttrDirectory;
        StoreLE<u32>(dot + 22, now);
        FatVolStoreCluster(v, dot, cluster);
        std::memcpy(dot + 32, dot, 32);
        dot[33] = '.';
        FatVolStoreCluster(v, dot + 32, d.startCluster);
        v->windowDirty = 1;
        r = FatVolAddEntry(&d);
    }
    if (r) {
        FatVolFreeChain(v, cluster, 0);
        return r;
    }
    StoreLE<u32>(d.entry + 22, now);
    FatVolStoreCluster(v, d.entry, cluster);
    d.entry[11] = kFatAttrDirectory;
    v->windowDirty = 1;
    return FatVolFlushVolume(v);
}

u32 FatVolRename(const char* oldPath, const char* newPath) {
    FatVolVolume* v;
    const char* np = newPath;
    if (np && np[0] == '0' && np[1] == ':') np += 2;
    FatVolDir old;
    u32 r = FatVolPrepareVolume(&oldPath, &v, true);
    if (r) return r;
    old.volume = v;
    r = FatVolResolvePath(&old, oldPath);
    if (r) return r;
    if (NameStatus(old) & (kNameRoot | kNameDot)) return FatInvalidName;
    u8 saved[32];
    std::memcpy(saved, old.entry, 32);

    FatVolDir neu = old;
    r = FatVolResolvePath(&neu, np);
    if (r == FatOk) r = (neu.startCluster == old.startCluster && neu.offset == old.offset) ? FatNoFile : FatExists;
    if (r != FatNoFile) return r;
    // A directory moved below itself would leave its subtree unreachable.
    if ((saved[11] & kFatAttrDirectory) && neu.startCluster != old.startCluster) {
        const u32 moved = FatVolLoadCluster(v, saved);
        u32 c = neu.startCluster;
        for (u32 steps = 0; c != 0 && steps < 0x10000; steps++) {
            if (c == moved) return FatDenied;
            u32 sector = FatVolClusterToSector(v, c);
            if (!sector) break;
            if (FatVolLoadWindow(v, sector) != FatOk) return FatStorageError;
            const u8* dotdot = v->window + 32;
            if (dotdot[0] != '.' || dotdot[1] != '.') break;
            c = FatVolLoadCluster(v, dotdot);
        }
    }
    r = FatVolAddEntry(&neu);
    if (r) return r;
    u8* e = neu.entry;
    std::memcpy(e + 13, saved + 13, 19);
    e[11] = saved[11];
    if (!(e[11] & kFatAttrDirectory)) e[11] |= kFatAttrArchive;
    v->windowDirty = 1;
    if ((e[11] & kFatAttrDirectory) && old.startCluster != neu.startCluster) {
        u32 sector = FatVolClusterToSector(v, FatVolLoadCluster(v, e));
        if (!sector) return FatInternalError;
        r = FatVolLoadWindow(v, sector);
        if (r) return r;
        u8* dotdot = v->window + 32;
        if (dotdot[1] == '.') {
            FatVolStoreCluster(v, dotdot, neu.startCluster);
            v->windowDirty = 1;
        }
    }
    r = FatVolDeleteEntry(&old);
    if (r == FatOk) r = FatVolFlushVolume(v);
    return r;
}

u32 FatVolChmod(const char* path, u8 attributes, u8 mask) {
    FatVolDir d;
    u32 r = FatVolPrepareVolume(&path, &d.volume, true);
    if (r) return r;
    r = FatVolResolvePath(&d, path);
    if (r) return r;
    if (NameStatus(d) & (kNameRoot | kNameDot)) return FatInvalidName;
    u8 m = mask & 0x27;
    d.entry[11] = u8((d.entry[11] & ~m) | (attributes & m));
    d.volume->windowDirty = 1;
    return FatVolFlushVolume(d.volume);
}

u32 FatVolSetTime(const char* path, const FatVolEntryInfo* info) {
    FatVolDir d;
    u32 r = FatVolPrepareVolume(&path, &d.volume, true);
    if (r) return r;
    r = FatVolResolvePath(&d, path);
    if (r) return r;
    if (NameStatus(d) & (kNameRoot | kNameDot)) return FatInvalidName;
    StoreLE<u16>(d.entry + 22, info->time);
    StoreLE<u16>(d.entry + 24, info->date);
    d.volume->windowDirty = 1;
    return FatVolFlushVolume(d.volume);
}

} // namespace Tessarin
