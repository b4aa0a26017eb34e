// The SD card of the homebrew and flash-card carts: a disk image of 512-byte
// sectors in one host file, holding a FAT volume. Optionally it mirrors a host
// folder: new and changed host files go into the volume when the storage is
// created, and what the emulated software changed comes back when it is
// destroyed. An index file beside the image ("<image>.idx") remembers the
// state of every mirrored entry at the last synchronisation.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/platform.h"
#include "core/types.h"

namespace Tessarin {

struct FatIndexDirEntry {
    std::string path;
    bool readOnly = false;
};

struct FatIndexFileEntry {
    std::string path;
    bool readOnly = false;
    u64 size = 0;
    s64 hostTime = 0;
    u32 imageStamp = 0; // FAT date in the high half, time in the low half
};

struct FatStorageParams {
    std::string imagePath;
    u64 imageSize = 0;
    bool readOnly = false;
    std::optional<std::string> hostDirectory;
};

class FATStorage {
public:
    FATStorage(const std::string& imagePath, u64 imageSize, bool readOnly,
               const std::optional<std::string>& hostDirectory = std::nullopt);
    explicit FATStorage(FatStorageParams&& params);
    explicit FATStorage(const FatStorageParams& params);
    FATStorage(FATStorage&& other) noexcept;
    FATStorage& operator=(FATStorage&& other) noexcept;
    FATStorage(const FATStorage&) = delete;
    FATStorage& operator=(const FATStorage&) = delete;
    ~FATStorage();

    u32 ReadSectors(u32 first, u32 count, u8* buffer) const;
    u32 WriteSectors(u32 first, u32 count, const u8* data);
    u64 SectorCount() const { return imageSize / 512; }
    bool IsReadOnly() const { return readOnly; }
    bool HasImage() const { return imageFile != nullptr; }
    const std::string& ImagePath() const { return imagePath; }
    const std::string& IndexPath() const { return indexPath; }
    const std::optional<std::string>& HostDirectory() const { return hostDirectory; }

    std::function<u32(u8*, u32, u32)> FF_ReadStorage() const;
    std::function<u32(const u8*, u32, u32)> FF_WriteStorage() const;
    static u32 FatStorageReadSectorsAt(PlatformFile* file, u64 imageSize, u32 first, u32 count, u8* buffer);
    static u32 FatStorageWriteSectorsAt(PlatformFile* file, u64 imageSize, u32 first, u32 count, const u8* data);

    bool StoreFile(const std::string& path, const u8* data, u32 length);
    u32 FetchFile(const std::string& path, u32 start, u32 length, u8* buffer);

    const std::map<std::string, FatIndexDirEntry>& DirectoryIndex() const { return dirIndex; }
    const std::map<std::string, FatIndexFileEntry>& FileIndex() const { return fileIndex; }

private:
    class MountCycle;
    struct CopyOutWork;

    void MoveConstruct(FATStorage& other);
    void MoveAssign(FATStorage& other);

    bool FatStorageLoad(const std::string& path, u64 requestedSize, const std::optional<std::string>& hostDir);
    bool FatStorageSave();
    void FatStorageReadIndex();
    void FatStorageWriteIndex();
    bool FatStorageSyncFromHost(const std::string& base);
    void FatStoragePruneImage(const std::string& base, const std::string& path, u32 depth);
    bool FatStorageDeleteImageTree(const std::string& path, u32 depth);
    bool FatStorageCopyInFile(const std::string& volumePath, const std::string& hostPath);
    static u64 FatStorageHostTreeSize(const std::string& hostDir);
    void FatStorageSyncToHost(const std::string& base);
    bool FatStorageDeleteHostTree(const std::string& path, const std::string& base, u32 depth);
    void FatStorageCopyOutTree(const std::string& path, const std::string& base, u32 depth, CopyOutWork& work);
    bool FatStorageCopyOutFile(const std::string& volumePath, const std::string& hostPath);

public:
    bool FatStorageHasRoomFor(u64 length);

private:
    std::string imagePath;
    std::string indexPath;
    std::optional<std::string> hostDirectory;
    bool readOnly = false;
    PlatformFile* imageFile = nullptr;
    u64 imageSize = 0;
    std::map<std::string, FatIndexDirEntry> dirIndex;
    std::map<std::string, FatIndexFileEntry> fileIndex;
};

} // namespace Tessarin
