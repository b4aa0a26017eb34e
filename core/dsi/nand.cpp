#include "core/dsi/nand.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/dsi/aes.h"
#include "core/dsi/sha1.h"

namespace Tessarin::DSi_NAND {

namespace {

constexpr u32 kCopyPiece = 4096;
constexpr u32 kMaxPath = 511;
// Directory trees deeper than this come from a damaged volume (a directory
// that contains its own ancestor); the walks stop there.
constexpr u32 kMaxDepth = 32;
constexpr u8 kOpenRead = kFatRead;
constexpr u8 kOpenReadWrite = kFatRead | kFatWrite;
constexpr u8 kOpenCreate = kFatWrite | kFatCreateAlways;

std::string EntryPath(const std::string& dir, const char* name) {
    std::string full = dir + "/" + name;
    if (full.size() > kMaxPath) full.resize(kMaxPath);
    return full;
}

// Reads up to `count` bytes at `offset` of a NAND file; true when it opened.
bool ReadNandFile(const char* path, u32 offset, u8* out, u32 count) {
    FatVolFile f;
    if (FatVolOpen(&f, path, kOpenRead) != FatOk) return false;
    u32 got = 0;
    if (FatVolSeek(&f, offset) == FatOk) FatVolRead(&f, out, count, &got);
    FatVolClose(&f);
    return true;
}

} // namespace

NANDImage::NANDImage(PlatformFile* f, const u8* key) {
    if (!f) return;
    file = f;
    u64 fileLength = PlatformFileLength(file);
    u8 footer[kFooterSize];
    if (fileLength < kFooterSize || !PlatformFileSeek(file, s64(fileLength - kFooterSize), 0) ||
        PlatformFileRead(footer, 1, kFooterSize, file) != kFooterSize || std::memcmp(footer, kFooterMagic, 16) != 0) {
        PlatformLog(LogError, "NAND image has no CID footer (%llu bytes)\n",
                    static_cast<unsigned long long>(fileLength));
        Close();
        return;
    }
    std::memcpy(cid, footer + 16, 16);
    consoleId = LoadLE<u64>(footer + 32);
    length = fileLength - kFooterSize;

    u8 cipherKey[16];
    for (int i = 0; i < 16; i++) cipherKey[i] = key[15 - i];
    AesExpandKey(roundKeys, cipherKey);
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, cid, 16);
    u8 digest[kSha1DigestSize];
    Sha1Final(digest, &sha);
    std::memcpy(counterBase, digest, 16);
}

NANDImage::NANDImage(NANDImage&& other) noexcept { *this = std::move(other); }

NANDImage& NANDImage::operator=(NANDImage&& other) noexcept {
    if (&other == this) return *this;
    Close();
    file = other.file;
    other.file = nullptr;
    std::memcpy(cid, other.cid, 16);
    consoleId = other.consoleId;
    length = other.length;
    std::memcpy(roundKeys, other.roundKeys, sizeof roundKeys);
    std::memcpy(counterBase, other.counterBase, sizeof counterBase);
    return *this;
}

NANDImage::~NANDImage() { Close(); }

void NANDImage::Close() {
    if (file) PlatformCloseFile(file);
    file = nullptr;
}

u64 NANDImage::ReadRaw(u64 offset, u64 count, u8* out) {
    if (!file || offset >= length) return 0;
    count = std::min(count, length - offset);
    if (!PlatformFileSeek(file, s64(offset), 0)) return 0;
    return PlatformFileRead(out, 1, count, file);
}

u64 NANDImage::WriteRaw(u64 offset, u64 count, const u8* data) {
    if (!file || offset >= length) return 0;
    count = std::min(count, length - offset);
    if (!PlatformFileSeek(file, s64(offset), 0)) return 0;
    return PlatformFileWrite(data, 1, count, file);
}

bool NANDImage::Flush() { return file && PlatformFileFlush(file); }

void NANDImage::ApplyKeystream(u64 offset, u8* data, u64 count) const {
    u64 done = 0;
    while (done < count) {
        u64 at = offset + done;
        u64 block = at / 16;
        // Counter = base + block index, a 128-bit little-endian sum; the
        // cipher takes it, and gives the keystream, with the bytes reversed.
        u64 low = LoadLE<u64>(counterBase);
        u64 high = LoadLE<u64>(counterBase + 8);
        u64 sum = low + block;
        if (sum < low) high++;
        u8 ctr[16];
        StoreLE<u64>(ctr, sum);
        StoreLE<u64>(ctr + 8, high);
        u8 stream[16];
        for (int i = 0; i < 16; i++) stream[i] = ctr[15 - i];
        AesCipher(stream, roundKeys);
        u32 within = u32(at % 16);
        u64 n = std::min<u64>(16 - within, count - done);
        for (u64 i = 0; i < n; i++) data[done + i] ^= stream[15 - (within + i)];
        done += n;
    }
}

u64 NANDImage::ReadBlock(u64 offset, u64 count, u8* out) {
    u64 got = ReadRaw(offset, count, out);
    ApplyKeystream(offset, out, got);
    return got;
}

u64 NANDImage::WriteBlock(u64 offset, u64 count, const u8* data) {
    u8 piece[kCopyPiece];
    u64 done = 0;
    while (done < count) {
        u64 n = std::min<u64>(kCopyPiece, count - done);
        std::memcpy(piece, data + done, n);
        ApplyKeystream(offset + done, piece, n);
        u64 written = WriteRaw(offset + done, n, piece);
        done += written;
        if (written < n) break;
    }
    return done;
}

bool NANDImage::WriteFooter(PlatformFile* f, u64 imageLength, const u8* footerCid, u64 footerConsoleId) {
    u8 footer[kFooterSize] = {};
    std::memcpy(footer, kFooterMagic, 16);
    std::memcpy(footer + 16, footerCid, 16);
    StoreLE<u64>(footer + 32, footerConsoleId);
    return PlatformFileSeek(f, s64(imageLength), 0) && PlatformFileWrite(footer, 1, kFooterSize, f) == kFooterSize &&
           PlatformFileFlush(f);
}

NANDMount::NANDMount(NANDImage& image) : Image(image) {
    if (!Image.IsOpen()) return;
    if (Image.Length() < kFatPartitionOffset + kFatSectorSize) {
        PlatformLog(LogError, "NAND mounting failed: the image ends before its FAT partition (%llu bytes)\n",
                    static_cast<unsigned long long>(Image.Length()));
        return;
    }
    Volume = std::make_unique<FatVolVolume>();
    u64 sectors = (Image.Length() - kFatPartitionOffset) / kFatSectorSize;
    FatVolSetStorageCallbacks(
        [this](u8* buffer, u32 first, u32 count) -> u32 {
            return u32(Image.ReadBlock(kFatPartitionOffset + u64(first) * kFatSectorSize, u64(count) * kFatSectorSize,
                                       buffer) /
                       kFatSectorSize);
        },
        [this](const u8* data, u32 first, u32 count) -> u32 {
            return u32(Image.WriteBlock(kFatPartitionOffset + u64(first) * kFatSectorSize,
                                        u64(count) * kFatSectorSize, data) /
                       kFatSectorSize);
        },
        u32(std::min<u64>(sectors, 0xFFFFFFFF)));
    // Mounted at once, so that a damaged volume is found and reported here
    // rather than by every later file operation.
    u32 r = FatVolMount(Volume.get(), "0:", true);
    if (r != FatOk) {
        PlatformLog(LogError, "NAND mounting failed: %d\n", int(r));
        FatVolMount(nullptr, "0:", false);
        FatVolClearStorageCallbacks();
        Volume.reset();
    }
}

NANDMount::~NANDMount() {
    if (!Volume) return;
    FatVolMount(nullptr, "0:", false);
    FatVolClearStorageCallbacks();
}

bool NANDMount::ReadHardwareInfoS(u8* out) { return ReadNandFile("0:/sys/HWINFO_S.dat", 0, out, kHwInfoSLength); }

bool NANDMount::ReadHardwareInfoN(u8* out) { return ReadNandFile("0:/sys/HWINFO_N.dat", 0, out, kHwInfoNLength); }

void NANDMount::ReadHardwareInfo(u8* outS, u8* outN) {
    ReadHardwareInfoS(outS);
    ReadHardwareInfoN(outN);
}

bool NANDMount::ReadUserSettings(u8* out) {
    static const char* const kPaths[2] = {"0:/shared1/TWLCFG0.dat", "0:/shared1/TWLCFG1.dat"};
    int counter[2] = {-1, -1};
    for (int i = 0; i < 2; i++) {
        u8 c;
        if (ReadNandFile(kPaths[i], 0x81, &c, 1)) counter[i] = c;
    }
    if (counter[0] < 0 && counter[1] < 0) return false;
    // The copy with the higher update counter is the current one; equal
    // counters keep the first.
    int chosen = counter[1] >= 0 && counter[1] > counter[0] ? 1 : 0;
    return ReadNandFile(kPaths[chosen], 0, out, kUserSettingsLength);
}

bool NANDMount::WriteUserSettings(const u8* settings) {
    bool ok = true;
    for (const char* path : {"0:/shared1/TWLCFG0.dat", "0:/shared1/TWLCFG1.dat"}) {
        FatVolFile f;
        u32 r = FatVolOpen(&f, path, kOpenReadWrite);
        if (r != FatOk) {
            PlatformLog(LogError, "NAND: editing file %s failed: %d\n", path, int(r));
            ok = false;
            continue;
        }
        u32 written = 0;
        r = FatVolWrite(&f, settings, kUserSettingsLength, &written);
        u32 c = FatVolClose(&f);
        if (r == FatOk) r = c;
        if (written < kUserSettingsLength || r != FatOk) {
            PlatformLog(LogError, "NAND: editing file %s failed: %d\n", path, int(r));
            ok = false;
        }
    }
    return ok;
}

void UpdateUserSettingsDigest(u8* record) {
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, record + 0x88, kUserSettingsLength - 0x88);
    Sha1Final(record, &sha);
}

u32 NANDMount::ListDirectory(const std::string& path) { return ListDirectoryAt(path, 0); }

u32 NANDMount::ListDirectoryAt(const std::string& path, u32 depth) {
    FatVolDir dir;
    u32 r = FatVolOpenDir(&dir, path.c_str());
    if (r != FatOk) return r;
    for (;;) {
        FatVolEntryInfo info;
        if (FatVolReadDir(&dir, &info) != FatOk || info.longName[0] == 0) break;
        bool isDir = info.attributes & kFatAttrDirectory;
        std::string full = EntryPath(path, info.longName);
        PlatformLog(LogDebug, "[%c] %s\n", isDir ? 'D' : 'F', full.c_str());
        if (isDir && depth < kMaxDepth) ListDirectoryAt(full, depth + 1);
    }
    FatVolCloseDir(&dir);
    return FatOk;
}

u32 WriteNandFile(const char* path, const u8* data, u32 length, bool* opened) {
    FatVolFile f;
    u32 r = FatVolOpen(&f, path, kOpenCreate);
    if (opened) *opened = r == FatOk;
    if (r != FatOk) return r;
    for (u32 at = 0; at < length && r == FatOk; at += kCopyPiece) {
        u32 n = std::min(kCopyPiece, length - at);
        u32 written = 0;
        r = FatVolWrite(&f, data + at, n, &written);
        if (r == FatOk && written != n) r = FatDenied;
    }
    u32 c = FatVolClose(&f);
    return r != FatOk ? r : c;
}

bool NANDMount::ImportFileFromMemory(const char* path, const u8* data, u32 length) {
    if (!path || !data || length == 0) return false;
    bool opened = false;
    if (WriteNandFile(path, data, length, &opened) != FatOk) {
        // A full or damaged volume: the caller must not take a cut-off copy
        // for the whole file.
        if (opened) PlatformLog(LogError, "NAND: writing %s failed\n", path);
        return false;
    }
    PlatformLog(LogDebug, "Imported file from memory to %s\n", path);
    return true;
}

bool NANDMount::ImportFile(const char* path, const std::string& hostPath) {
    PlatformFile* host = PlatformOpenFileAlt(hostPath, kFileRead);
    if (!host) return false;
    u64 length = PlatformFileLength(host);
    FatVolFile f;
    if (FatVolOpen(&f, path, kOpenCreate) != FatOk) {
        PlatformCloseFile(host);
        return false;
    }
    std::vector<u8> piece(kCopyPiece);
    bool ok = true;
    for (u64 at = 0; at < length && ok; at += kCopyPiece) {
        u32 n = u32(std::min<u64>(kCopyPiece, length - at));
        u32 written = 0;
        ok = PlatformFileRead(piece.data(), 1, n, host) == n && FatVolWrite(&f, piece.data(), n, &written) == FatOk &&
             written == n;
    }
    ok = FatVolClose(&f) == FatOk && ok;
    PlatformCloseFile(host);
    if (!ok) {
        PlatformLog(LogError, "NAND: writing %s failed\n", path);
        return false;
    }
    PlatformLog(LogDebug, "Imported file from %s to %s\n", hostPath.c_str(), path);
    return true;
}

bool NANDMount::ExportFile(const char* path, const std::string& hostPath) {
    FatVolFile f;
    if (FatVolOpen(&f, path, kOpenRead) != FatOk) return false;
    u32 length = f.size;
    PlatformFile* host = PlatformOpenFileAlt(hostPath, kFileWrite);
    if (!host) {
        FatVolClose(&f);
        return false;
    }
    std::vector<u8> piece(kCopyPiece);
    bool ok = true;
    for (u32 at = 0; at < length && ok; at += kCopyPiece) {
        u32 n = std::min(kCopyPiece, length - at);
        u32 got = 0;
        ok = FatVolRead(&f, piece.data(), n, &got) == FatOk && got == n &&
             PlatformFileWrite(piece.data(), 1, n, host) == n;
    }
    FatVolClose(&f);
    ok = PlatformCloseFile(host) && ok;
    if (!ok) {
        PlatformLog(LogError, "NAND: exporting %s to %s failed\n", path, hostPath.c_str());
        return false;
    }
    PlatformLog(LogDebug, "Exported file from %s to %s\n", path, hostPath.c_str());
    return true;
}

u32 NANDMount::RemoveFile(const char* path) {
    FatVolEntryInfo info;
    u32 r = FatVolStat(path, &info);
    if (r != FatOk) return r;
    if (info.attributes & kFatAttrReadOnly) FatVolChmod(path, 0, kFatAttrReadOnly);
    r = FatVolUnlink(path);
    if (r == FatOk) PlatformLog(LogDebug, "Removed file at %s\n", path);
    return r;
}

void NANDMount::RemoveDirectory(const std::string& path) { RemoveDirectoryAt(path, 0); }

void NANDMount::RemoveDirectoryAt(const std::string& path, u32 depth) {
    FatVolEntryInfo info;
    if (FatVolStat(path.c_str(), &info) != FatOk) return;
    if (info.attributes & kFatAttrReadOnly) FatVolChmod(path.c_str(), 0, kFatAttrReadOnly);
    FatVolDir dir;
    if (FatVolOpenDir(&dir, path.c_str()) != FatOk) return;
    std::vector<std::string> dirs, files;
    for (;;) {
        FatVolEntryInfo entry;
        if (FatVolReadDir(&dir, &entry) != FatOk || entry.longName[0] == 0) break;
        std::string full = EntryPath(path, entry.longName);
        if (entry.attributes & kFatAttrReadOnly) FatVolChmod(full.c_str(), 0, kFatAttrReadOnly);
        (entry.attributes & kFatAttrDirectory ? dirs : files).push_back(full);
    }
    FatVolCloseDir(&dir);
    if (depth < kMaxDepth)
        for (const std::string& d : dirs) RemoveDirectoryAt(d, depth + 1);
    for (const std::string& f : files) FatVolUnlink(f.c_str());
    FatVolUnlink(path.c_str());
    PlatformLog(LogDebug, "Removed directory at %s\n", path.c_str());
}

} // namespace Tessarin::DSi_NAND
