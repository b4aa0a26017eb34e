// The FAT storage image: sector access for the emulated hardware, and the
// mount cycles that format the volume and mirror a host folder into it and
// back. Paths from the index file and names from the volume are outside
// input: none of them may reach a host path outside the mirrored folder.
#include "core/fat/fat_storage.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "core/fat/fat_vol.h"

namespace Tessarin {

namespace fs = std::filesystem;

namespace {

constexpr u32 kMaxDepth = 32;
constexpr u32 kCopyBlock = 4096;
constexpr u64 kDefaultSize = 0x20000000; // 512 MiB
constexpr u64 kSyncHeadroom = 0x8000000; // 128 MiB
constexpr u64 kFat32Threshold = 0x40000000;
// The index reader takes lines of up to 1535 characters; the longest FILE line
// spends 60 of them before the path and one on the line feed.
constexpr size_t kMaxIndexPath = 1535 - 60 - 1;

std::string VolumePath(const std::string& rel) { return "0:/" + rel; }

// A relative path that can only name something inside the folder it is
// joined to: no empty, "." or ".." component, no leading '/', no '\'.
bool SafeRelative(const std::string& rel) {
    if (rel.empty() || rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t end = rel.find('/', start);
        std::string part = rel.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// The same test for one name read from the volume.
bool SafeName(const char* name) {
    std::string n(name);
    return n.find('/') == std::string::npos && SafeRelative(n);
}

// A path the index file holds on one line and reads back as written: a
// control character (a line feed, a tab) would end or split its line, a
// leading space is skipped by the reader, and a longer line is read in pieces.
bool IndexablePath(const std::string& rel) {
    if (rel.empty() || rel.size() > kMaxIndexPath || rel[0] == ' ') return false;
    for (char c : rel)
        if (u8(c) < 0x20) return false;
    return true;
}

// A path for a log line, its control characters written as \xNN.
std::string Printable(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (u8(c) >= 0x20) {
            out += c;
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", unsigned(u8(c)));
            out += code;
        }
    }
    return out;
}

void LogNotIndexable(const std::string& path) {
    PlatformLog(LogWarn, "FATStorage: \"%s\" cannot be kept in the index, not synchronised\n",
                Printable(path).c_str());
}

// True when base + "/" + rel stays inside base: the path is safe and no
// existing component on the way is a symbolic link.
bool HostPathSafe(const std::string& base, const std::string& rel) {
    if (!SafeRelative(rel)) return false;
    fs::path p(base);
    std::error_code ec;
    for (const fs::path& part : fs::path(rel)) {
        p /= part;
        fs::file_status st = fs::symlink_status(p, ec);
        if (ec) return true; // missing from here on
        if (fs::is_symlink(st)) return false;
    }
    return true;
}

fs::file_type HostKind(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

s64 HostTime(const std::string& path) {
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

void AddOwnerAccess(const std::string& path) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

// Read-only volume entries only lose the owner's write permission: taking
// read away as well would make them unreadable on this host.
void SetOwnerAccess(const std::string& path, bool readOnly) {
    std::error_code ec;
    if (readOnly)
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove, ec);
    else
        AddOwnerAccess(path);
}

std::string RelativeTo(const fs::path& full, const std::string& base) {
    std::string s = full.generic_string();
    std::string b = fs::path(base).generic_string();
    std::string rel = s.substr(std::min(b.size(), s.size()));
    if (!rel.empty() && (rel[0] == '/' || rel[0] == '\\')) rel.erase(0, 1);
    return rel;
}

// Opens an existing file for reading and writing, creating it when missing.
PlatformFile* OpenOrCreate(const std::string& path) {
    if (!PlatformFileExistsAlt(path)) {
        PlatformFile* f = PlatformOpenFileAlt(path, kFileWrite);
        if (!f) return nullptr;
        PlatformCloseFile(f);
    }
    return PlatformOpenFileAlt(path, kFileRead | kFileWrite);
}

} // namespace

// One use of the FAT library on this storage's image: callbacks installed,
// volume registered and mounted; undone in reverse on destruction.
class FATStorage::MountCycle {
public:
    explicit MountCycle(FATStorage& s) : storage(s) {
        Install();
        result = FatVolMount(&volume, "0:", true);
    }
    ~MountCycle() {
        FatVolMount(nullptr, "0:", false);
        FatVolClearStorageCallbacks();
    }
    void Install() {
        FatVolClearStorageCallbacks();
        FatVolSetStorageCallbacks(storage.FF_ReadStorage(), storage.FF_WriteStorage(),
                                  u32(std::min<u64>(storage.SectorCount(), 0xFFFFFFFF)));
    }
    u32 Remount() { return result = FatVolMount(&volume, "0:", true); }
    bool Mounted() const { return result == FatOk; }

    FATStorage& storage;
    FatVolVolume volume;
    u32 result = FatNotReady;
};

// What one copy-out may still do. A sound volume lists every directory once
// and holds no more entries and bytes than its size allows; a damaged one
// (entries pointing back up the tree, cluster chains in a loop) could
// otherwise make the host folder grow without end.
struct FATStorage::CopyOutWork {
    std::set<u32> listed; // first clusters of the directories listed
    u64 entries;
    u64 bytes;
    bool stopped = false;
};

FATStorage::FATStorage(const std::string& image, u64 size, bool ro, const std::optional<std::string>& host)
    : imagePath(image), hostDirectory(host), readOnly(ro), imageSize(size) {
    FatStorageLoad(imagePath, size, hostDirectory);
}

FATStorage::FATStorage(FatStorageParams&& p)
    : imagePath(std::move(p.imagePath)), hostDirectory(std::move(p.hostDirectory)), readOnly(p.readOnly),
      imageSize(p.imageSize) {
    FatStorageLoad(imagePath, imageSize, hostDirectory);
}

FATStorage::FATStorage(const FatStorageParams& p)
    : imagePath(p.imagePath), hostDirectory(p.hostDirectory), readOnly(p.readOnly), imageSize(p.imageSize) {
    FatStorageLoad(imagePath, imageSize, hostDirectory);
}

FATStorage::FATStorage(FATStorage&& other) noexcept { MoveConstruct(other); }

FATStorage& FATStorage::operator=(FATStorage&& other) noexcept {
    MoveAssign(other);
    return *this;
}

void FATStorage::MoveConstruct(FATStorage& other) {
    imagePath = std::move(other.imagePath);
    indexPath = std::move(other.indexPath);
    hostDirectory = std::move(other.hostDirectory);
    other.hostDirectory.reset();
    readOnly = other.readOnly;
    imageFile = other.imageFile;
    other.imageFile = nullptr;
    imageSize = other.imageSize;
    dirIndex = std::move(other.dirIndex);
    fileIndex = std::move(other.fileIndex);
}

void FATStorage::MoveAssign(FATStorage& other) {
    if (&other == this) return;
    if (imageFile) {
        if (!readOnly) FatStorageSave();
        PlatformCloseFile(imageFile);
        imageFile = nullptr;
    }
    MoveConstruct(other);
}

FATStorage::~FATStorage() {
    if (!imageFile) return;
    if (!readOnly) FatStorageSave();
    PlatformCloseFile(imageFile);
}

u32 FATStorage::FatStorageReadSectorsAt(PlatformFile* file, u64 size, u32 first, u32 count, u8* buffer) {
    if (!file) return 0;
    u64 start = u64(first) * 512;
    if (start + u64(count) * 512 > size) {
        if (start >= size) return 0;
        count = u32((size - start) / 512);
    }
    if (count == 0 || !PlatformFileSeek(file, s64(start), 0)) return 0;
    u64 want = u64(count) * 512;
    u64 got = PlatformFileRead(buffer, 1, want, file);
    if (got < want && PlatformFileEof(file)) {
        // Past the file's physical end the image reads as zeros.
        std::memset(buffer + got, 0, want - got);
        return count;
    }
    return u32(got / 512);
}

u32 FATStorage::FatStorageWriteSectorsAt(PlatformFile* file, u64 size, u32 first, u32 count, const u8* data) {
    if (!file) return 0;
    u64 start = u64(first) * 512;
    if (start + u64(count) * 512 > size) {
        if (start >= size) return 0;
        count = u32((size - start) / 512);
    }
    if (count == 0 || !PlatformFileSeek(file, s64(start), 0)) return 0;
    // No write stays in the stream's buffer: the image is the card's only copy.
    u32 written = u32(PlatformFileWrite(data, 512, count, file));
    return PlatformFileFlush(file) ? written : 0;
}

u32 FATStorage::ReadSectors(u32 first, u32 count, u8* buffer) const {
    return FatStorageReadSectorsAt(imageFile, imageSize, first, count, buffer);
}

u32 FATStorage::WriteSectors(u32 first, u32 count, const u8* data) {
    if (readOnly) return 0;
    return FatStorageWriteSectorsAt(imageFile, imageSize, first, count, data);
}

std::function<u32(u8*, u32, u32)> FATStorage::FF_ReadStorage() const {
    return [this](u8* buffer, u32 first, u32 count) {
        return FatStorageReadSectorsAt(imageFile, imageSize, first, count, buffer);
    };
}

std::function<u32(const u8*, u32, u32)> FATStorage::FF_WriteStorage() const {
    return [this](const u8* data, u32 first, u32 count) {
        return FatStorageWriteSectorsAt(imageFile, imageSize, first, count, data);
    };
}

bool FATStorage::StoreFile(const std::string& path, const u8* data, u32 length) {
    if (!imageFile) return false;
    MountCycle m(*this);
    if (!m.Mounted()) return false;
    FatVolFile f;
    if (FatVolOpen(&f, VolumePath(path).c_str(), kFatWrite | kFatCreateAlways) != FatOk) return false;
    u32 written = 0;
    u32 r = FatVolWrite(&f, data, length, &written);
    u32 c = FatVolClose(&f);
    return r == FatOk && c == FatOk && written == length;
}

u32 FATStorage::FetchFile(const std::string& path, u32 start, u32 length, u8* buffer) {
    if (!imageFile) return 0;
    MountCycle m(*this);
    if (!m.Mounted()) return 0;
    FatVolFile f;
    if (FatVolOpen(&f, VolumePath(path).c_str(), kFatRead) != FatOk) return 0;
    u32 read = 0;
    if (FatVolSeek(&f, start) != FatOk || FatVolRead(&f, buffer, length, &read) != FatOk) read = 0;
    FatVolClose(&f);
    return read;
}

bool FATStorage::FatStorageHasRoomFor(u64 length) {
    if (!imageFile) return false;
    MountCycle m(*this);
    if (!m.Mounted()) return false;
    u32 freeClusters;
    FatVolVolume* v;
    if (FatVolGetFree("0:", &freeClusters, &v) != FatOk) return false;
    u64 clusterBytes = u64(v->sectorsPerCluster) * 512;
    return (length + clusterBytes - 1) / clusterBytes <= freeClusters;
}

bool FATStorage::FatStorageLoad(const std::string& path, u64 requestedSize,
                                const std::optional<std::string>& hostDir) {
    bool sync = false;
    if (hostDir) {
        std::error_code ec;
        if (fs::is_directory(*hostDir, ec))
            sync = !hostDir->empty();
        else
            hostDirectory.reset();
    }
    const std::string base = sync ? *hostDir : std::string();

    bool existed = PlatformFileExistsAlt(path);
    imageFile = OpenOrCreate(path);
    if (!imageFile) return false;
    indexPath = path + ".idx";

    std::optional<MountCycle> cycle;
    bool format = true;
    bool sizeChosen = false;
    if (existed) {
        FatStorageReadIndex();
        if (imageSize == 0) imageSize = PlatformFileLength(imageFile);
    } else {
        dirIndex.clear();
        fileIndex.clear();
        FatStorageWriteIndex();
    }
    if (imageSize != 0) {
        cycle.emplace(*this);
        if (cycle->Mounted()) {
            if (requestedSize != 0 && requestedSize != imageSize) {
                imageSize = requestedSize;
                sizeChosen = true;
            } else {
                format = false;
                if (sync) FatStorageSyncFromHost(base);
            }
        }
    }
    if (format) {
        if (!sizeChosen) {
            if (requestedSize != 0) {
                imageSize = requestedSize;
            } else if (!sync) {
                imageSize = kDefaultSize;
            } else {
                u64 v = FatStorageHostTreeSize(base) + kSyncHeadroom;
                for (u32 shift = 1; shift < 64; shift <<= 1) v |= v >> shift;
                imageSize = v + 1;
            }
        }
        if (!cycle) cycle.emplace(*this);
        cycle->Install();
        dirIndex.clear();
        fileIndex.clear();
        FatStorageWriteIndex();
        FatVolFormatOptions options;
        options.kind = imageSize < kFat32Threshold ? kFatFormatFat : kFatFormatFat32;
        options.fatCopies = 1;
        options.align = 1;
        options.rootEntries = 512;
        options.clusterSize = 0;
        u8 work[512];
        if (FatVolFormat("0:", &options, work, sizeof work) == FatOk && cycle->Remount() == FatOk && sync)
            FatStorageSyncFromHost(base);
    }
    return true;
}

bool FATStorage::FatStorageSave() {
    if (!hostDirectory) return true;
    MountCycle m(*this);
    if (!m.Mounted()) return false;
    FatStorageSyncToHost(*hostDirectory);
    FatStorageWriteIndex();
    return true;
}

void FATStorage::FatStorageReadIndex() {
    dirIndex.clear();
    fileIndex.clear();
    PlatformFile* f = PlatformOpenFile(indexPath, kFileRead);
    if (!f) return;
    char line[1536];
    char name[1536];
    while (PlatformFileReadLine(line, sizeof line, f)) {
        unsigned ro = 0;
        unsigned long long size = 0;
        long long time = 0;
        unsigned stamp = 0;
        switch (line[0]) {
        case 'D':
            if (std::sscanf(line, "DIR %u %1535[^\t\r\n]", &ro, name) == 2) dirIndex[name] = {name, ro != 0};
            break;
        case 'F':
            if (std::sscanf(line, "FILE %u %llu %lld %u %1535[^\t\r\n]", &ro, &size, &time, &stamp, name) == 5)
                fileIndex[name] = {name, ro != 0, size, time, stamp};
            break;
        case 'S':
            if (std::sscanf(line, "SIZE %llu", &size) == 1) imageSize = size;
            break;
        default: break;
        }
    }
    PlatformCloseFile(f);

    // Entries that could name something outside the folder, or whose parent
    // directory is not indexed, are forgotten.
    auto parentKnown = [this](const std::string& p) {
        size_t slash = p.rfind('/');
        return slash == std::string::npos || dirIndex.count(p.substr(0, slash)) != 0;
    };
    std::vector<std::string> drop;
    for (const auto& [key, e] : dirIndex)
        if (!SafeRelative(key) || !parentKnown(key)) drop.push_back(key);
    for (const std::string& k : drop) dirIndex.erase(k);
    drop.clear();
    for (const auto& [key, e] : fileIndex)
        if (!SafeRelative(key) || !parentKnown(key)) drop.push_back(key);
    for (const std::string& k : drop) fileIndex.erase(k);
}

void FATStorage::FatStorageWriteIndex() {
    PlatformFile* f = PlatformOpenFile(indexPath, kFileWrite);
    if (!f) return;
    PlatformFilePrintf(f, "SIZE %llu\n", static_cast<unsigned long long>(imageSize));
    for (const auto& [key, e] : dirIndex) PlatformFilePrintf(f, "DIR %u %s\n", e.readOnly ? 1u : 0u, key.c_str());
    for (const auto& [key, e] : fileIndex)
        PlatformFilePrintf(f, "FILE %u %llu %lld %u %s\n", e.readOnly ? 1u : 0u,
                           static_cast<unsigned long long>(e.size), static_cast<long long>(e.hostTime),
                           unsigned(e.imageStamp), key.c_str());
    PlatformCloseFile(f);
}

bool FATStorage::FatStorageSyncFromHost(const std::string& base) {
    FatStoragePruneImage(base, "", 0);
    std::error_code ec;
    fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code e2;
        // Links are not followed in either direction: they could lead out of
        // the folder.
        if (entry.is_symlink(e2)) continue;
        std::string rel = RelativeTo(entry.path(), base);
        if (!SafeRelative(rel)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!IndexablePath(rel)) {
            LogNotIndexable(rel);
            it.disable_recursion_pending();
            continue;
        }
        fs::file_status st = entry.symlink_status(e2);
        bool ro = (st.permissions() & fs::perms::owner_write) == fs::perms::none;
        const std::string vpath = VolumePath(rel);
        if (fs::is_directory(st)) {
            if (!dirIndex.count(rel) && FatVolMkdir(vpath.c_str()) == FatOk) dirIndex[rel] = {rel, ro};
        } else if (fs::is_regular_file(st)) {
            std::string host = entry.path().string();
            u64 size = entry.file_size(e2);
            s64 time = HostTime(host);
            auto known = fileIndex.find(rel);
            if (known == fileIndex.end() || known->second.hostTime != time || known->second.size != size) {
                if (FatStorageCopyInFile(vpath, host)) {
                    FatVolEntryInfo info;
                    FatVolStat(vpath.c_str(), &info);
                    fileIndex[rel] = {rel, ro, size, time, u32(info.date) << 16 | info.time};
                }
            }
        }
        FatVolChmod(vpath.c_str(), ro ? kFatAttrReadOnly : 0, kFatAttrReadOnly);
    }
    FatStorageWriteIndex();
    return true;
}

void FATStorage::FatStoragePruneImage(const std::string& base, const std::string& path, u32 depth) {
    if (depth >= kMaxDepth) return;
    FatVolDir dir;
    if (FatVolOpenDir(&dir, VolumePath(path).c_str()) != FatOk) return;
    std::vector<std::string> files, trees, descend;
    FatVolEntryInfo info;
    while (FatVolReadDir(&dir, &info) == FatOk && info.longName[0]) {
        std::string inner = path + info.longName;
        // The index cannot hold it, so it was never synchronised: it stays.
        if (!IndexablePath(inner)) continue;
        bool safe = SafeName(info.longName) && HostPathSafe(base, inner);
        fs::file_type host = safe ? HostKind(base + "/" + inner) : fs::file_type::not_found;
        if (!(info.attributes & kFatAttrDirectory)) {
            if (fileIndex.count(inner) && host == fs::file_type::regular) continue;
            fileIndex.erase(inner);
            files.push_back(inner);
        } else if (dirIndex.count(inner) && host == fs::file_type::directory) {
            descend.push_back(inner);
        } else {
            dirIndex.erase(inner);
            trees.push_back(inner);
        }
    }
    FatVolCloseDir(&dir);
    for (const std::string& f : files) {
        FatVolChmod(VolumePath(f).c_str(), 0, kFatAttrReadOnly);
        FatVolUnlink(VolumePath(f).c_str());
    }
    for (const std::string& d : trees) FatStorageDeleteImageTree(d + "/", depth + 1);
    for (const std::string& d : descend) FatStoragePruneImage(base, d + "/", depth + 1);
}

bool FATStorage::FatStorageDeleteImageTree(const std::string& path, u32 depth) {
    if (depth >= kMaxDepth || path.empty()) return false;
    const std::string vpath = VolumePath(path);
    FatVolChmod(vpath.c_str(), 0, kFatAttrReadOnly);
    FatVolDir dir;
    if (FatVolOpenDir(&dir, vpath.c_str()) != FatOk) return false;
    std::vector<std::string> files, dirs;
    FatVolEntryInfo info;
    while (FatVolReadDir(&dir, &info) == FatOk && info.longName[0])
        ((info.attributes & kFatAttrDirectory) ? dirs : files).push_back(path + info.longName);
    FatVolCloseDir(&dir);
    for (const std::string& f : files) {
        FatVolChmod(VolumePath(f).c_str(), 0, kFatAttrReadOnly);
        if (FatVolUnlink(VolumePath(f).c_str()) != FatOk) return false;
    }
    for (const std::string& d : dirs)
        if (!FatStorageDeleteImageTree(d + "/", depth + 1)) return false;
    return FatVolUnlink(vpath.c_str()) == FatOk;
}

bool FATStorage::FatStorageCopyInFile(const std::string& volumePath, const std::string& hostPath) {
    PlatformFile* in = PlatformOpenFile(hostPath, kFileRead);
    if (!in) return false;
    // FAT cannot hold a file of 4 GiB or more; cutting it would be worse.
    const u64 hostLength = PlatformFileLength(in);
    if (hostLength > 0xFFFFFFFF) {
        PlatformCloseFile(in);
        return false;
    }
    const u32 length = u32(hostLength);
    u32 freeClusters;
    FatVolVolume* v;
    if (FatVolGetFree("0:", &freeClusters, &v) != FatOk) {
        PlatformCloseFile(in);
        return false;
    }
    u64 clusterBytes = u64(v->sectorsPerCluster) * 512;
    if ((u64(length) + clusterBytes - 1) / clusterBytes > freeClusters) {
        PlatformCloseFile(in);
        return false;
    }
    FatVolFile f;
    if (FatVolOpen(&f, volumePath.c_str(), kFatWrite | kFatCreateAlways) != FatOk) {
        PlatformCloseFile(in);
        return false;
    }
    // A short host read or volume write fails the copy instead of leaving a
    // file that claims contents it does not have.
    std::vector<u8> block(kCopyBlock);
    bool ok = true;
    for (u32 done = 0; ok && done < length;) {
        u32 n = std::min(kCopyBlock, length - done);
        u32 written = 0;
        ok = PlatformFileRead(block.data(), 1, n, in) == n && FatVolWrite(&f, block.data(), n, &written) == FatOk &&
             written == n;
        done += n;
    }
    PlatformCloseFile(in);
    return FatVolClose(&f) == FatOk && ok;
}

u64 FATStorage::FatStorageHostTreeSize(const std::string& hostDir) {
    u64 total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(hostDir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        fs::file_status st = it->symlink_status(e2);
        if (fs::is_directory(st))
            total += kCopyBlock;
        else if (fs::is_regular_file(st))
            total += (it->file_size(e2) + kCopyBlock - 1) / kCopyBlock * kCopyBlock;
    }
    return total;
}

void FATStorage::FatStorageSyncToHost(const std::string& base) {
    std::vector<std::string> gone;
    for (const auto& [key, e] : fileIndex) {
        FatVolEntryInfo info;
        u32 r = FatVolStat(VolumePath(key).c_str(), &info);
        if ((r == FatOk && (info.attributes & kFatAttrDirectory)) || r == FatNoFile || r == FatNoPath)
            gone.push_back(key);
    }
    for (const std::string& key : gone) {
        if (HostPathSafe(base, key)) {
            std::string host = base + "/" + key;
            AddOwnerAccess(host);
            std::error_code ec;
            fs::remove(host, ec);
        }
        fileIndex.erase(key);
    }
    gone.clear();
    for (const auto& [key, e] : dirIndex) {
        FatVolEntryInfo info;
        u32 r = FatVolStat(VolumePath(key).c_str(), &info);
        if ((r == FatOk && !(info.attributes & kFatAttrDirectory)) || r == FatNoFile || r == FatNoPath)
            gone.push_back(key);
    }
    for (const std::string& key : gone) FatStorageDeleteHostTree(key, base, 0);
    CopyOutWork work{{}, imageSize / 32, imageSize};
    FatStorageCopyOutTree("", base, 0, work);
}

bool FATStorage::FatStorageDeleteHostTree(const std::string& path, const std::string& base, u32 depth) {
    if (depth >= kMaxDepth) return false;
    if (!HostPathSafe(base, path)) return false;
    const std::string full = base + "/" + path;
    if (HostKind(full) != fs::file_type::directory) return true;
    std::vector<std::string> files, dirs;
    std::error_code ec;
    for (fs::directory_iterator it(full, ec), end; !ec && it != end; it.increment(ec)) {
        std::string rel = path + "/" + it->path().filename().string();
        std::error_code e2;
        (fs::is_directory(it->symlink_status(e2)) ? dirs : files).push_back(rel);
    }
    for (const std::string& f : files) {
        std::string host = base + "/" + f;
        if (HostKind(host) != fs::file_type::symlink) AddOwnerAccess(host);
        std::error_code e2;
        if (!fs::remove(host, e2)) return false;
        fileIndex.erase(f);
    }
    for (const std::string& d : dirs)
        if (!FatStorageDeleteHostTree(d, base, depth + 1)) return false;
    AddOwnerAccess(full);
    std::error_code e3;
    bool removed = fs::remove(full, e3);
    if (removed) dirIndex.erase(path);
    return removed;
}

void FATStorage::FatStorageCopyOutTree(const std::string& path, const std::string& base, u32 depth,
                                       CopyOutWork& work) {
    if (depth >= kMaxDepth || work.stopped) return;
    FatVolDir dir;
    if (FatVolOpenDir(&dir, VolumePath(path).c_str()) != FatOk) return;
    // Cluster 0 names the root, which FAT32 keeps in a cluster of its own.
    const u32 first =
        dir.startCluster == 0 && dir.volume->fatType == kFatType32 ? dir.volume->root : dir.startCluster;
    if (!work.listed.insert(first).second) {
        FatVolCloseDir(&dir);
        return;
    }
    auto stop = [&](const char* what) {
        PlatformLog(LogWarn,
                    "FATStorage: the volume lists more %s than %llu bytes can hold, copy to the host stopped\n", what,
                    static_cast<unsigned long long>(imageSize));
        work.stopped = true;
    };
    std::vector<std::string> descend;
    FatVolEntryInfo info;
    while (FatVolReadDir(&dir, &info) == FatOk && info.longName[0]) {
        if (work.entries == 0) {
            stop("entries");
            break;
        }
        work.entries--;
        if (!SafeName(info.longName)) continue;
        std::string inner = path + info.longName;
        if (!HostPathSafe(base, inner)) continue;
        if (!IndexablePath(inner)) {
            LogNotIndexable(inner);
            continue;
        }
        std::string host = base + "/" + inner;
        bool ro = info.attributes & kFatAttrReadOnly;
        if (info.attributes & kFatAttrDirectory) {
            if (!dirIndex.count(inner)) {
                std::error_code ec;
                fs::create_directory(host, ec);
                dirIndex[inner] = {inner, ro};
            }
            descend.push_back(inner);
        } else {
            u32 stamp = u32(info.date) << 16 | info.time;
            auto known = fileIndex.find(inner);
            const bool copy =
                known == fileIndex.end() || known->second.size != info.size || known->second.imageStamp != stamp;
            // Checked before the index changes: a file left uncopied must not
            // look synchronised next time.
            if (copy && info.size > work.bytes) {
                stop("bytes");
                break;
            }
            if (known != fileIndex.end()) {
                known->second.size = info.size;
                known->second.imageStamp = stamp;
            } else {
                known = fileIndex.emplace(inner, FatIndexFileEntry{inner, ro, info.size, 0, stamp}).first;
            }
            if (copy) {
                work.bytes -= info.size;
                if (FatStorageCopyOutFile(VolumePath(inner), host)) known->second.hostTime = HostTime(host);
            }
        }
        SetOwnerAccess(host, ro);
    }
    FatVolCloseDir(&dir);
    for (const std::string& d : descend) FatStorageCopyOutTree(d + "/", base, depth + 1, work);
}

bool FATStorage::FatStorageCopyOutFile(const std::string& volumePath, const std::string& hostPath) {
    FatVolFile f;
    if (FatVolOpen(&f, volumePath.c_str(), kFatRead) != FatOk) return false;
    if (HostKind(hostPath) != fs::file_type::not_found) AddOwnerAccess(hostPath);
    PlatformFile* out = PlatformOpenFile(hostPath, kFileWrite);
    if (!out) {
        FatVolClose(&f);
        return false;
    }
    std::vector<u8> block(kCopyBlock);
    bool ok = true;
    for (u32 done = 0; ok && done < f.size;) {
        u32 n = std::min(kCopyBlock, f.size - done);
        u32 read = 0;
        ok = FatVolRead(&f, block.data(), n, &read) == FatOk && read == n &&
             PlatformFileWrite(block.data(), 1, n, out) == n;
        done += n;
    }
    ok = PlatformCloseFile(out) && ok;
    FatVolClose(&f);
    return ok;
}

} // namespace Tessarin
