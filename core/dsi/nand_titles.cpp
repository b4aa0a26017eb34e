#include "core/dsi/nand_titles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace Tessarin::DSi_NAND {

namespace {

constexpr u32 kMinAppSize = 0x4000;
constexpr u32 kBannerSavSize = 0x4000;
constexpr u32 kMaxSaveSize = 0x8000000;

u32 ReadBE32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

std::string Path(const char* format, u32 a, u32 b = 0, u32 c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string TitleDir(u32 category, u32 titleId) { return Path("0:/title/%08x/%08x", category, titleId); }
std::string TmdPath(u32 category, u32 titleId) { return TitleDir(category, titleId) + "/content/title.tmd"; }
std::string AppPath(u32 category, u32 titleId, u32 contentId) {
    return TitleDir(category, titleId) + Path("/content/%08x.app", contentId);
}
std::string TicketPath(u32 category, u32 titleId) { return Path("0:/ticket/%08x/%08x.tik", category, titleId); }

std::string SavePath(u32 category, u32 titleId, u32 index) {
    static const char* const kNames[3] = {"public.sav", "private.sav", "banner.sav"};
    return TitleDir(category, titleId) + "/data/" + kNames[index];
}

void ApplyReadOnly(const std::string& path, bool readOnly) {
    if (readOnly) FatVolChmod(path.c_str(), kFatAttrReadOnly, kFatAttrReadOnly);
}

bool ParseTitleName(const char* name, u32* out) {
    if (std::strlen(name) != 8) return false;
    u32 v = 0;
    for (int i = 0; i < 8; i++) {
        if (!std::isxdigit(u8(name[i]))) return false;
        v = v << 4 | u32(std::isdigit(u8(name[i])) ? name[i] - '0' : (name[i] | 0x20) - 'a' + 10);
    }
    *out = v;
    return true;
}

// The ticket record: signature type, issuer, title ID, program version and
// the 32 bytes of 0xFF; everything else zero.
void BuildTicket(u8* ticket, const u8* header, const u8* tmd) {
    std::memset(ticket, 0, kTicketSize);
    ticket[1] = 1;
    ticket[3] = 1;
    std::memcpy(ticket + 0x140, "Root-CA00000001-XS00000006", 26);
    std::memcpy(ticket + 0x1DC, tmd + 0x18C, 8);
    ticket[0x1E6] = header[0x1E];
    std::memset(ticket + 0x222, 0xFF, 32);
}

// Heads, sectors per track and total sectors of a save volume of s sectors.
struct SaveGeometry {
    u32 heads;
    u32 sectorsPerTrack;
    u32 totalSectors;
};

SaveGeometry SaveGeometryFor(u32 s) {
    SaveGeometry g{1, 1, 1};
    if (s >= 4) {
        u32 c = 2, b = 4;
        for (;;) {
            if (s < c * c * c) {
                g.totalSectors = b;
                break;
            }
            if (s < c * (c + 1) * (c + 1)) {
                g.totalSectors = c * c * c;
                break;
            }
            b = c * (c + 1) * (c + 1);
            c++;
        }
        g.heads = c;
    }
    if (s >= g.heads * g.heads * (g.heads + 1)) {
        g.totalSectors = g.heads * g.heads * (g.heads + 1);
        g.sectorsPerTrack = g.heads + 1;
    } else {
        g.sectorsPerTrack = g.heads;
    }
    return g;
}

} // namespace

u32 GetTitleContentId(NANDMount& mount, u32 category, u32 titleId) {
    FatVolFile f;
    if (FatVolOpen(&f, TmdPath(category, titleId).c_str(), kFatRead) != FatOk) return kNoContentId;
    u8 id[4];
    u32 got = 0;
    u32 result = kNoContentId;
    if (FatVolSeek(&f, 0x1E4) == FatOk && FatVolRead(&f, id, 4, &got) == FatOk && got == 4) result = ReadBE32(id);
    FatVolClose(&f);
    return result;
}

void ListTitles(NANDMount& mount, u32 category, std::vector<u32>& titles) {
    std::string dirPath = Path("0:/title/%08x", category);
    FatVolDir dir;
    if (FatVolOpenDir(&dir, dirPath.c_str()) != FatOk) {
        PlatformLog(LogWarn, "NAND: !! no title dir (%s)\n", dirPath.c_str());
        return;
    }
    for (;;) {
        FatVolEntryInfo info;
        if (FatVolReadDir(&dir, &info) != FatOk || info.longName[0] == 0) break;
        u32 titleId;
        if (!ParseTitleName(info.longName, &titleId)) continue;
        u32 contentId = GetTitleContentId(mount, category, titleId);
        if (contentId == kNoContentId) continue;
        FatVolEntryInfo app;
        if (FatVolStat(AppPath(category, titleId, contentId).c_str(), &app) != FatOk) continue;
        if ((app.attributes & kFatAttrDirectory) || app.size < kMinAppSize) continue;
        titles.push_back(titleId);
    }
    FatVolCloseDir(&dir);
}

bool TitleExists(NANDMount& mount, u32 category, u32 titleId) {
    return FatVolStat(TmdPath(category, titleId).c_str(), nullptr) == FatOk;
}

u32 GetTitleInfo(NANDMount& mount, u32 category, u32 titleId, u32& contentId, u8* header, u8* banner) {
    FatVolFile f;
    u32 r = FatVolOpen(&f, TmdPath(category, titleId).c_str(), kFatRead);
    if (r != FatOk) {
        contentId = kNoContentId;
        return r;
    }
    FatVolClose(&f);
    contentId = GetTitleContentId(mount, category, titleId);
    if (contentId == kNoContentId) return r;

    r = FatVolOpen(&f, AppPath(category, titleId, contentId).c_str(), kFatRead);
    if (r != FatOk) return r;
    u32 got = 0;
    r = FatVolRead(&f, header, kTitleHeaderSize, &got);
    if (banner) {
        // Whatever the file does not hold reads as zeros.
        std::memset(banner, 0, kTitleBannerSize);
        u32 offset = got >= 0x6C ? LoadLE<u32>(header + 0x68) : 0;
        if (offset != 0 && (r = FatVolSeek(&f, offset)) == FatOk) r = FatVolRead(&f, banner, kTitleBannerSize, &got);
    }
    FatVolClose(&f);
    return r;
}

u32 GetTitleSaveMask(NANDMount& mount, u32 category, u32 titleId) {
    u8 header[kTitleHeaderSize] = {};
    u32 contentId;
    if (GetTitleInfo(mount, category, titleId, contentId, header, nullptr) != FatOk) return 0;
    u32 mask = 0;
    if (LoadLE<u32>(header + 0x238) != 0) mask |= 1;
    if (LoadLE<u32>(header + 0x23C) != 0) mask |= 2;
    if (header[0x1BF] & 4) mask |= 4;
    return mask;
}

bool CreateSaveFile(const char* path, u32 length) {
    if (length == 0) return true;
    if (length < 512 || length > kMaxSaveSize) return false;
    // The console's layout keeps the counts in 16 bits; larger saves (beyond
    // what any title asks for) are laid out with the same rules in 32 bits,
    // the total going to the 32-bit field when it no longer fits.
    SaveGeometry g = SaveGeometryFor(length / 512);

    FatVolFile f;
    u32 r = FatVolOpen(&f, path, kFatWrite | kFatCreateAlways);
    if (r != FatOk) {
        PlatformLog(LogError, "CreateSaveFile: failed to create file (%d)\n", int(r));
        return false;
    }
    u32 total = g.totalSectors;
    u32 spc = total <= 1024 ? 1 : total <= 8192 ? 4 : 8;
    u32 clusters = (total + spc - 1) / spc;
    clusters += clusters & 1;
    u32 fatBytes = clusters / 2 * 3;
    u32 fatSectors = (fatBytes + 511) / 512;

    u8 boot[512] = {};
    boot[0x00] = 0xE9;
    std::memcpy(boot + 0x03, "MSWIN4.1", 8);
    StoreLE<u16>(boot + 0x0B, 512);
    boot[0x0D] = u8(spc);
    StoreLE<u16>(boot + 0x0E, 1);
    boot[0x10] = 2;
    StoreLE<u16>(boot + 0x11, length < 0x8C000 ? 32 : 512);
    if (total <= 0xFFFF)
        StoreLE<u16>(boot + 0x13, u16(total));
    else
        StoreLE<u32>(boot + 0x20, total);
    boot[0x15] = 0xF8;
    StoreLE<u16>(boot + 0x16, u16(fatSectors));
    StoreLE<u16>(boot + 0x18, u16(g.sectorsPerTrack));
    StoreLE<u16>(boot + 0x1A, u16(g.heads));
    boot[0x24] = 0x05;
    boot[0x26] = 0x29;
    StoreLE<u32>(boot + 0x27, 0x12345678);
    std::memcpy(boot + 0x2B, "VOLUMELABEL", 11);
    std::memcpy(boot + 0x36, "FAT12   ", 8);
    StoreLE<u16>(boot + 0x1FE, 0xAA55);

    static const u8 kZeros[512] = {};
    bool ok = true;
    for (u32 at = 0; at < length && ok; at += 512) {
        u32 n = std::min(512u, length - at);
        u32 written = 0;
        ok = FatVolWrite(&f, at == 0 ? boot : kZeros, n, &written) == FatOk && written == n;
    }
    ok = FatVolClose(&f) == FatOk && ok;
    if (!ok) PlatformLog(LogError, "CreateSaveFile: failed to create file (%d)\n", int(FatDenied));
    return ok;
}

bool InitTitleFileStructure(NANDMount& mount, const u8* header, const u8* tmd, bool readOnly) {
    u32 category = ReadBE32(tmd + 0x18C);
    u32 titleId = ReadBE32(tmd + 0x190);

    FatVolMkdir(Path("0:/ticket/%08x", category).c_str());
    u8 ticket[kTicketSize];
    BuildTicket(ticket, header, tmd);
    std::string ticketPath = TicketPath(category, titleId);
    if (u32 r = WriteNandFile(ticketPath.c_str(), ticket, kTicketSize); r != FatOk) {
        PlatformLog(LogError, "CreateTicket: failed to create file (%d)\n", int(r));
        return false;
    }
    ApplyReadOnly(ticketPath, readOnly);

    std::string dir = TitleDir(category, titleId);
    FatVolMkdir(Path("0:/title/%08x", category).c_str());
    FatVolMkdir(dir.c_str());
    FatVolMkdir((dir + "/content").c_str());
    FatVolMkdir((dir + "/data").c_str());

    if (!CreateSaveFile(SavePath(category, titleId, TitleData_PublicSav).c_str(), LoadLE<u32>(header + 0x238)))
        return false;
    if (!CreateSaveFile(SavePath(category, titleId, TitleData_PrivateSav).c_str(), LoadLE<u32>(header + 0x23C)))
        return false;

    if (header[0x1BF] & 4) {
        static const u8 kBannerZeros[kBannerSavSize] = {};
        u32 r = WriteNandFile(SavePath(category, titleId, TitleData_BannerSav).c_str(), kBannerZeros, kBannerSavSize);
        if (r != FatOk) {
            PlatformLog(LogError, "ImportTitle: failed to create banner.sav (%d)\n", int(r));
            return false;
        }
    }

    std::string tmdPath = TmdPath(category, titleId);
    if (u32 r = WriteNandFile(tmdPath.c_str(), tmd, kTitleTmdSize); r != FatOk) {
        PlatformLog(LogError, "ImportTitle: failed to create TMD (%d)\n", int(r));
        return false;
    }
    ApplyReadOnly(tmdPath, readOnly);
    return true;
}

namespace {

bool PrepareTitle(NANDMount& mount, const u8* header, const u8* tmd, bool readOnly) {
    PlatformLog(LogInfo, ".app version: %08x\n", ReadBE32(tmd + 0x1E4));
    PlatformLog(LogInfo, "Title ID: %08x/%08x\n", ReadBE32(tmd + 0x18C), ReadBE32(tmd + 0x190));
    if (!InitTitleFileStructure(mount, header, tmd, readOnly)) {
        PlatformLog(LogError, "ImportTitle: failed to initialize file structure for imported title\n");
        return false;
    }
    return true;
}

std::string AppPathOf(const u8* tmd) {
    return AppPath(ReadBE32(tmd + 0x18C), ReadBE32(tmd + 0x190), ReadBE32(tmd + 0x1E4));
}

} // namespace

bool ImportTitle(NANDMount& mount, const std::string& appPath, const u8* tmd, bool readOnly) {
    u8 header[kTitleHeaderSize] = {};
    PlatformFile* host = PlatformOpenFileAlt(appPath, kFileRead);
    if (!host) return false;
    PlatformFileRead(header, 1, kTitleHeaderSize, host);
    PlatformCloseFile(host);

    if (!PrepareTitle(mount, header, tmd, readOnly)) return false;
    std::string app = AppPathOf(tmd);
    if (!mount.ImportFile(app.c_str(), appPath)) {
        PlatformLog(LogError, "ImportTitle: failed to create executable\n");
        return false;
    }
    ApplyReadOnly(app, readOnly);
    return true;
}

bool ImportTitleFromMemory(NANDMount& mount, const u8* app, u32 length, const u8* tmd, bool readOnly) {
    if (!app || length < kTitleHeaderSize) return false;
    if (!PrepareTitle(mount, app, tmd, readOnly)) return false;
    std::string path = AppPathOf(tmd);
    if (WriteNandFile(path.c_str(), app, length) != FatOk) {
        PlatformLog(LogError, "ImportTitle: failed to create executable\n");
        return false;
    }
    PlatformLog(LogDebug, "Imported file from memory to %s\n", path.c_str());
    ApplyReadOnly(path, readOnly);
    return true;
}

void DeleteTitle(NANDMount& mount, u32 category, u32 titleId) {
    mount.RemoveFile(TicketPath(category, titleId).c_str());
    mount.RemoveDirectory(TitleDir(category, titleId));
}

bool ImportTitleData(NANDMount& mount, u32 category, u32 titleId, u32 index, const std::string& hostPath) {
    if (index > TitleData_BannerSav) return false;
    std::string path = SavePath(category, titleId, index);
    mount.RemoveFile(path.c_str());
    return mount.ImportFile(path.c_str(), hostPath);
}

bool ExportTitleData(NANDMount& mount, u32 category, u32 titleId, u32 index, const std::string& hostPath) {
    if (index > TitleData_BannerSav) return false;
    return mount.ExportFile(SavePath(category, titleId, index).c_str(), hostPath);
}

} // namespace Tessarin::DSi_NAND
