// FAT names and directory entries: path resolution, short names with their
// numbered tails, long-name (VFAT) entries, lookup, entry creation, deletion
// and listing.
#include <cstring>

#include "core/fat/fat_vol.h"

namespace Tessarin {

namespace {

enum : u8 {
    kNameLossy = 0x01,
    kNameNeedsLong = 0x02,
    kNameLast = 0x04,
    kNameBodyLower = 0x08,
    kNameExtLower = 0x10,
    kNameDot = 0x20,
    kNameRoot = 0x80,
};

constexpr u32 kMaxDirOffset = 0x200000; // 65536 entries
constexpr u8 kLongNameLast = 0x40;
constexpr u8 kDeleted = 0xE5;
constexpr u32 kNone = 0xFFFFFFFF;

// Byte offsets of the 13 UTF-16 units inside a long-name entry.
constexpr u8 kLongNameSlots[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};


bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

u8& NameStatus(FatVolDir* d) { return d->shortName[11]; }

bool MatchLongName(const char16_t* name, const u8* entry) {
    if (LoadLE<u16>(entry + 26) != 0) return false;
    u32 i = ((entry[0] & 0x3F) - 1) * 13;
    u16 prev = 1;
    for (u8 slot : kLongNameSlots) {
        u16 unit = LoadLE<u16>(entry + slot);
        if (prev != 0) {
            if (i >= kFatNameUnits || FatVolUpcase(unit) != FatVolUpcase(name[i++])) return false;
            prev = unit;
        } else if (unit != 0xFFFF) {
            return false;
        }
    }
    if ((entry[0] & kLongNameLast) && prev != 0 && name[i] != 0) return false;
    return true;
}

bool PickLongName(char16_t* name, const u8* entry) {
    if (LoadLE<u16>(entry + 26) != 0) return false;
    u32 i = ((entry[0] & 0x3F) - 1) * 13;
    u16 prev = 1;
    for (u8 slot : kLongNameSlots) {
        u16 unit = LoadLE<u16>(entry + slot);
        if (prev != 0) {
            if (i >= kFatNameUnits) return false;
            name[i++] = prev = unit;
        } else if (unit != 0xFFFF) {
            return false;
        }
    }
    if ((entry[0] & kLongNameLast) && prev != 0) {
        if (i >= kFatNameUnits) return false;
        name[i] = 0;
    }
    return true;
}

void PutLongName(const char16_t* name, u8* entry, u8 ordinal, u8 total, u8 checksum) {
    std::memset(entry, 0, 32);
    entry[0] = u8(ordinal | (ordinal == total ? kLongNameLast : 0));
    entry[11] = kFatAttrLongName;
    entry[13] = checksum;
    u32 i = (ordinal - 1) * 13;
    u16 unit = 0;
    for (u8 slot : kLongNameSlots) {
        if (unit != 0xFFFF) unit = name[i++];
        StoreLE<u16>(entry + slot, unit);
        if (unit == 0) unit = 0xFFFF;
    }
}

u32 NameLength(const char16_t* name) {
    u32 n = 0;
    while (n < kFatNameUnits && name[n]) n++;
    return n;
}

// Decodes one UTF-8 character; false on a malformed sequence or a surrogate.
bool DecodeUtf8(const char*& p, u32& cp) {
    u8 b = u8(*p++);
    if (b < 0x80) {
        cp = b;
        return true;
    }
    u32 extra;
    if (b >= 0xC0 && b <= 0xDF) {
        cp = b & 0x1F;
        extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        cp = b & 0x0F;
        extra = 2;
    } else if (b >= 0xF0 && b <= 0xF7) {
        cp = b & 0x07;
        extra = 3;
    } else {
        return false;
    }
    for (u32 i = 0; i < extra; i++) {
        u8 c = u8(*p);
        if (c < 0x80 || c > 0xBF) return false;
        p++;
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < 0x80) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp > 0x10FFFF) return false;
    return true;
}

// Reads one path segment into the name buffer and builds its short name.
u32 CreateName(FatVolDir* dir, const char** path) {
    char16_t* name = dir->volume->nameBuffer;
    const char* p = *path;
    u32 units = 0;
    bool last = false;
    for (;;) {
        if (u8(*p) < 0x20) {
            last = true;
            break;
        }
        u32 cp;
        if (!DecodeUtf8(p, cp)) return FatInvalidName;
        if (cp < 0x20) {
            last = true;
            break;
        }
        if (cp == '/' || cp == '\\') {
            while (*p == '/' || *p == '\\') p++;
            if (u8(*p) < 0x20) last = true;
            break;
        }
        if (cp < 0x80 && (std::strchr("*:<>|\"?", int(cp)) || cp == 0x7F)) return FatInvalidName;
        if (cp >= 0x10000) {
            if (units + 2 > 255) return FatInvalidName;
            cp -= 0x10000;
            name[units++] = char16_t(0xD800 | (cp >> 10));
            name[units++] = char16_t(0xDC00 | (cp & 0x3FF));
        } else {
            if (units + 1 > 255) return FatInvalidName;
            name[units++] = char16_t(cp);
        }
    }
    *path = p;
    while (units > 0 && (name[units - 1] == '.' || name[units - 1] == ' ')) units--;
    name[units] = 0;
    if (units == 0) return FatInvalidName;

    u8* sn = dir->shortName;
    std::memset(sn, ' ', 11);
    u8 status = 0;
    if (name[0] == ' ' || name[0] == '.') status |= kNameLossy;
    int dot = -1;
    for (u32 i = units; i-- > 1;) {
        if (name[i] == '.') {
            dot = int(i);
            break;
        }
    }
    // Case seen per part: bit 0 lower, bit 1 upper.
    u8 bodyCase = 0, extCase = 0;
    u32 pos = 0, limit = 8;
    bool inExt = false;
    for (u32 i = 0; i < units; i++) {
        u16 c = name[i];
        if (int(i) == dot) {
            inExt = true;
            pos = 8;
            limit = 11;
            continue;
        }
        if (c == ' ' || c == '.') {
            status |= kNameLossy;
            continue;
        }
        if (pos >= limit) {
            status |= kNameLossy;
            if (!inExt && dot > int(i)) {
                i = u32(dot) - 1;
                continue;
            }
            break;
        }
        if (c >= 0x80) {
            status |= kNameNeedsLong;
            c = FatVolUnicodeToCp932(FatVolUpcase(c));
            if (c == 0) {
                c = '_';
                status |= kNameLossy;
            }
        } else if (std::strchr("+,;=[]", c)) {
            c = '_';
            status |= kNameLossy;
        } else if (c >= 'A' && c <= 'Z') {
            (inExt ? extCase : bodyCase) |= 2;
        } else if (c >= 'a' && c <= 'z') {
            (inExt ? extCase : bodyCase) |= 1;
            c = u16(c - 0x20);
        }
        if (c >= 0x100) {
            if (pos + 1 >= limit) {
                status |= kNameLossy;
                pos = limit;
                continue;
            }
            sn[pos++] = u8(c >> 8);
        }
        sn[pos++] = u8(c);
    }
    if (sn[0] == kDeleted) sn[0] = 0x05;
    if (status & kNameLossy) status |= kNameNeedsLong;
    if (bodyCase == 3 || extCase == 3) status |= kNameNeedsLong;
    if (!(status & kNameNeedsLong)) {
        if (bodyCase & 1) status |= kNameBodyLower;
        if (extCase & 1) status |= kNameExtLower;
    }
    if (last) status |= kNameLast;
    NameStatus(dir) = status;
    return FatOk;
}

// Short name with a numbered tail: ~n for the first five, then a hash of the
// long name so that crowded directories do not probe every number.
void MakeNumberedName(u8* out, const u8* base, const char16_t* name, u32 n) {
    std::memcpy(out, base, 11);
    u32 seq = n;
    if (n > 5) {
        u32 reg = n;
        for (u32 i = 0; i < kFatNameUnits && name[i]; i++) {
            u32 unit = name[i];
            for (int b = 0; b < 16; b++) {
                reg = (reg << 1) + (unit & 1);
                unit >>= 1;
                if (reg & 0x10000) reg ^= 0x11021;
            }
        }
        seq = reg & 0xFFFF;
    }
    char tail[9];
    int t = 8;
    do {
        u32 d = seq % 16;
        tail[--t] = char(d < 10 ? '0' + d : 'A' + d - 10);
        seq /= 16;
    } while (seq);
    tail[--t] = '~';
    u32 tailLen = u32(8 - t);
    u32 room = 8 - tailLen;
    u32 j = 0;
    while (j < room && out[j] != ' ') {
        if (IsLeadByte(out[j])) {
            if (j + 1 >= room) break;
            j++;
        }
        j++;
    }
    for (int k = t; k < 8; k++) out[j++] = u8(tail[k]);
    while (j < 8) out[j++] = ' ';
}

} // namespace

u8 FatVolShortNameChecksum(const u8* name) {
    u8 sum = name[0];
    for (int i = 1; i < 11; i++) sum = u8(((sum >> 1) | (sum << 7)) + name[i]);
    return sum;
}

u32 FatVolLoadCluster(const FatVolVolume* v, const u8* entry) {
    u32 c = LoadLE<u16>(entry + 26);
    if (v->fatType == kFatType32) c |= u32(LoadLE<u16>(entry + 20)) << 16;
    return c;
}

void FatVolStoreCluster(const FatVolVolume* v, u8* entry, u32 cluster) {
    StoreLE<u16>(entry + 26, u16(cluster));
    if (v->fatType == kFatType32) StoreLE<u16>(entry + 20, u16(cluster >> 16));
}

u32 FatVolSeekDir(FatVolDir* d, u32 offset) {
    FatVolVolume* v = d->volume;
    if (offset >= kMaxDirOffset || offset % 32) return FatInternalError;
    d->offset = offset;
    u32 cluster = d->startCluster;
    if (cluster == 0 && v->fatType == kFatType32) cluster = v->root;
    u32 sector;
    if (cluster == 0) {
        if (offset / 32 >= v->rootEntries) return FatInternalError;
        sector = v->root;
    } else {
        u32 clusterBytes = u32(v->sectorsPerCluster) * kFatSectorSize;
        while (offset >= clusterBytes) {
            cluster = FatVolReadFatEntry(v, cluster);
            if (cluster == 0xFFFFFFFF) return FatStorageError;
            if (cluster < 2 || cluster >= v->fatEntries) return FatInternalError;
            offset -= clusterBytes;
        }
        sector = FatVolClusterToSector(v, cluster);
    }
    d->cluster = cluster;
    if (!sector) return FatInternalError;
    d->sector = sector + offset / kFatSectorSize;
    d->entry = v->window + offset % kFatSectorSize;
    return FatOk;
}

u32 FatVolAdvanceDir(FatVolDir* d, bool stretch) {
    FatVolVolume* v = d->volume;
    u32 offset = d->offset + 32;
    if (offset >= kMaxDirOffset) d->sector = 0;
    if (d->sector == 0) return FatNoFile;
    if (offset % kFatSectorSize == 0) {
        d->sector++;
        if (d->cluster == 0) {
            if (offset / 32 >= v->rootEntries) {
                d->sector = 0;
                return FatNoFile;
            }
        } else if ((offset / kFatSectorSize & (v->sectorsPerCluster - 1u)) == 0) {
            u32 next = FatVolReadFatEntry(v, d->cluster);
            if (next <= 1) return FatInternalError;
            if (next == 0xFFFFFFFF) return FatStorageError;
            if (next >= v->fatEntries) {
                if (!stretch) {
                    d->sector = 0;
                    return FatNoFile;
                }
                next = FatVolAllocCluster(v, d->cluster);
                if (next == 0) return FatDenied;
                if (next == 1) return FatInternalError;
                if (next == 0xFFFFFFFF) return FatStorageError;
                if (FatVolZeroDirCluster(v, next) != FatOk) return FatStorageError;
            }
            d->cluster = next;
            d->sector = FatVolClusterToSector(v, next);
        }
    }
    d->offset = offset;
    d->entry = v->window + offset % kFatSectorSize;
    return FatOk;
}

u32 FatVolLookupName(FatVolDir* d) {
    FatVolVolume* v = d->volume;
    u32 r = FatVolSeekDir(d, 0);
    if (r) return r;
    u8 ordinal = 0xFF, sum = 0xFF;
    d->longNameStart = kNone;
    do {
        r = FatVolLoadWindow(v, d->sector);
        if (r) break;
        u8* e = d->entry;
        u8 c = e[0];
        if (c == 0) {
            r = FatNoFile;
            break;
        }
        u8 attr = e[11] & 0x3F;
        d->attributes = attr;
        if (c == kDeleted || ((attr & kFatAttrVolume) && attr != kFatAttrLongName)) {
            ordinal = 0xFF;
            d->longNameStart = kNone;
        } else if (attr == kFatAttrLongName) {
            if (c & kLongNameLast) {
                sum = e[13];
                c &= u8(~kLongNameLast);
                ordinal = c;
                d->longNameStart = d->offset;
            }
            ordinal = (c == ordinal && sum == e[13] && MatchLongName(v->nameBuffer, e)) ? u8(ordinal - 1) : 0xFF;
        } else {
            if (ordinal == 0 && sum == FatVolShortNameChecksum(e)) break;
            if (!(NameStatus(d) & kNameLossy) && std::memcmp(e, d->shortName, 11) == 0) break;
            ordinal = 0xFF;
            d->longNameStart = kNone;
        }
        r = FatVolAdvanceDir(d, false);
    } while (r == FatOk);
    return r;
}

u32 FatVolResolvePath(FatVolDir* d, const char* path) {
    const char* p = path;
    while (*p == '/' || *p == '\\') p++;
    d->startCluster = 0;
    if (u8(*p) < 0x20) {
        NameStatus(d) = kNameRoot;
        u32 r = FatVolSeekDir(d, 0);
        d->entry = nullptr;
        return r;
    }
    u32 r;
    for (;;) {
        r = CreateName(d, &p);
        if (r) break;
        r = FatVolLookupName(d);
        u8 status = NameStatus(d);
        if (r) {
            if (r == FatNoFile && !(status & kNameLast)) r = FatNoPath;
            break;
        }
        if (status & kNameLast) break;
        if (!(d->entry[11] & kFatAttrDirectory)) {
            r = FatNoPath;
            break;
        }
        d->startCluster = FatVolLoadCluster(d->volume, d->entry);
    }
    return r;
}

u32 FatVolAddEntry(FatVolDir* d) {
    FatVolVolume* v = d->volume;
    u8 status = NameStatus(d);
    if (status & (kNameDot | kNameRoot)) return FatInvalidName;
    if (status & kNameLossy) {
        u8 base[11];
        std::memcpy(base, d->shortName, 11);
        u32 n;
        for (n = 1; n < 100; n++) {
            MakeNumberedName(d->shortName, base, v->nameBuffer, n);
            NameStatus(d) = 0; // the numbered name is compared byte for byte
            u32 r = FatVolLookupName(d);
            if (r == FatNoFile) break;
            if (r != FatOk) {
                NameStatus(d) = status;
                return r;
            }
        }
        NameStatus(d) = status;
        if (n == 100) return FatDenied;
    }

    u32 units = NameLength(v->nameBuffer);
    u32 longEntries = (status & kNameNeedsLong) ? (units + 12) / 13 : 0;
    u32 needed = longEntries + 1;

    u32 r = FatVolSeekDir(d, 0);
    u32 run = 0;
    while (r == FatOk) {
        r = FatVolLoadWindow(v, d->sector);
        if (r) break;
        if (d->entry[0] == kDeleted || d->entry[0] == 0) {
            if (++run == needed) break;
        } else {
            run = 0;
        }
        r = FatVolAdvanceDir(d, true);
    }
    if (r == FatNoFile) r = FatDenied;
    if (r) return r;

    if (longEntries) {
        r = FatVolSeekDir(d, d->offset - longEntries * 32);
        if (r) return r;
        u8 sum = FatVolShortNameChecksum(d->shortName);
        for (u32 ord = longEntries; ord >= 1; ord--) {
            r = FatVolLoadWindow(v, d->sector);
            if (r) return r;
            PutLongName(v->nameBuffer, d->entry, u8(ord), u8(longEntries), sum);
            v->windowDirty = 1;
            r = FatVolAdvanceDir(d, false);
            if (r) return r;
        }
    }
    r = FatVolLoadWindow(v, d->sector);
    if (r) return r;
    std::memset(d->entry, 0, 32);
    std::memcpy(d->entry, d->shortName, 11);
    d->entry[12] = status & (kNameBodyLower | kNameExtLower);
    v->windowDirty = 1;
    return FatOk;
}

u32 FatVolDeleteEntry(FatVolDir* d) {
    FatVolVolume* v = d->volume;
    u32 last = d->offset;
    u32 r = FatOk;
    if (d->longNameStart != kNone) {
        r = FatVolSeekDir(d, d->longNameStart);
        if (r) return r;
    }
    for (;;) {
        r = FatVolLoadWindow(v, d->sector);
        if (r) return r;
        d->entry[0] = kDeleted;
        v->windowDirty = 1;
        if (d->offset >= last) break;
        r = FatVolAdvanceDir(d, false);
        if (r == FatNoFile) r = FatInternalError;
        if (r) return r;
    }
    return FatOk;
}

u32 FatVolReadDirEntry(FatVolDir* d) {
    FatVolVolume* v = d->volume;
    u32 r = FatNoFile;
    u8 ordinal = 0xFF, sum = 0xFF;
    while (d->sector) {
        r = FatVolLoadWindow(v, d->sector);
        if (r) break;
        u8* e = d->entry;
        u8 c = e[0];
        if (c == 0) {
            r = FatNoFile;
            break;
        }
        u8 attr = e[11] & 0x3F;
        d->attributes = attr;
        if (c == kDeleted || c == '.' || ((attr & kFatAttrVolume) && attr != kFatAttrLongName)) {
            ordinal = 0xFF;
        } else if (attr == kFatAttrLongName) {
            if (c & kLongNameLast) {
                sum = e[13];
                c &= u8(~kLongNameLast);
                ordinal = c;
                d->longNameStart = d->offset;
            }
            ordinal = (c == ordinal && sum == e[13] && PickLongName(v->nameBuffer, e)) ? u8(ordinal - 1) : 0xFF;
        } else {
            if (ordinal != 0 || sum != FatVolShortNameChecksum(e)) d->longNameStart = kNone;
            r = FatOk;
            break;
        }
        r = FatVolAdvanceDir(d, false);
        if (r) break;
    }
    if (r) d->sector = 0;
    return r;
}

u32 FatVolEncodeUtf8(const char16_t* units, char* out, u32 outSize) {
    u32 n = 0;
    auto put = [&](u32 cp) {
        char buf[4];
        u32 len;
        if (cp < 0x80) {
            buf[0] = char(cp);
            len = 1;
        } else if (cp < 0x800) {
            buf[0] = char(0xC0 | cp >> 6);
            buf[1] = char(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            buf[0] = char(0xE0 | cp >> 12);
            buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = char(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            buf[0] = char(0xF0 | cp >> 18);
            buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = char(0x80 | (cp & 0x3F));
            len = 4;
        }
        if (n + len >= outSize) return false;
        std::memcpy(out + n, buf, len);
        n += len;
        return true;
    };
    for (u32 i = 0; i < kFatNameUnits && units[i]; i++) {
        u32 cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < kFatNameUnits && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        }
        if (!put(cp)) {
            if (outSize) out[0] = 0;
            return 0;
        }
    }
    if (outSize) out[n] = 0;
    return n;
}

void FatVolFillEntryInfo(FatVolDir* d, FatVolEntryInfo* info) {
    info->shortName[0] = 0;
    info->longName[0] = 0;
    if (!d->sector) return;
    FatVolVolume* v = d->volume;
    const u8* e = d->entry;
    if (d->longNameStart != kNone) FatVolEncodeUtf8(v->nameBuffer, info->longName, sizeof info->longName);

    // NAME.EXT, converted from the code page; dropped when it does not fit.
    char16_t units[13];
    u32 n = 0;
    bool ok = true;
    for (u32 i = 0; i < 11 && ok; i++) {
        u16 c = e[i];
        if (c == ' ') continue;
        if (i == 8) units[n++] = '.';
        if (i == 0 && c == 0x05) c = kDeleted;
        if (IsLeadByte(u8(c)) && i + 1 < 11 && i != 7) {
            c = u16(c << 8 | e[++i]);
        }
        u16 u = FatVolCp932ToUnicode(c);
        if (u == 0) u = '?';
        if (n >= 12)
            ok = false;
        else
            units[n++] = u;
    }
    units[n] = 0;
    char shortUtf8[64];
    if (!ok || FatVolEncodeUtf8(units, shortUtf8, sizeof shortUtf8) > 12) shortUtf8[0] = 0;
    std::strcpy(info->shortName, shortUtf8);

    if (info->longName[0] == 0) {
        if (info->shortName[0] == 0) {
            std::strcpy(info->longName, "?");
        } else {
            bool ext = false;
            u32 i = 0;
            for (; info->shortName[i]; i++) {
                char c = info->shortName[i];
                if (c == '.') ext = true;
                if (c >= 'A' && c <= 'Z' && (e[12] & (ext ? kNameExtLower : kNameBodyLower))) c = char(c + 0x20);
                info->longName[i] = c;
            }
            info->longName[i] = 0;
        }
        if (e[12] == 0) info->shortName[0] = 0;
    }
    info->attributes = e[11] & 0x3F;
    info->size = LoadLE<u32>(e + 28);
    info->time = LoadLE<u16>(e + 22);
    info->date = LoadLE<u16>(e + 24);
}

} // namespace Tessarin
