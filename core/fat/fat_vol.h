// The core's own FAT file-system library (FAT12, FAT16, FAT32 with long
// names). It serves one volume, drive "0:", over two storage callbacks that
// the caller installs around each use; every operation returns a FatResult.
// Program-wide state (callbacks, registered volume, name buffer) is unguarded:
// one thread, one volume at a time.
#pragma once

#include <functional>

#include "core/types.h"

namespace Tessarin {

enum FatResult : u32 {
    FatOk = 0,
    FatStorageError = 1,
    FatInternalError = 2,
    FatNotReady = 3,
    FatNoFile = 4,
    FatNoPath = 5,
    FatInvalidName = 6,
    FatDenied = 7,
    FatExists = 8,
    FatInvalidObject = 9,
    FatWriteProtected = 10,
    FatInvalidDrive = 11,
    FatNoVolume = 12,
    FatNoFilesystem = 13,
    FatFormatAborted = 14,
    FatNoWorkBuffer = 17,
    FatInvalidParameter = 19,
};

// Open modes.
enum : u8 {
    kFatRead = 0x01,
    kFatWrite = 0x02,
    kFatCreateNew = 0x04,
    kFatCreateAlways = 0x08,
    kFatOpenAlways = 0x10,
    kFatOpenAppend = 0x30,
};

// Entry attributes.
enum : u8 {
    kFatAttrReadOnly = 0x01,
    kFatAttrHidden = 0x02,
    kFatAttrSystem = 0x04,
    kFatAttrVolume = 0x08,
    kFatAttrLongName = 0x0F,
    kFatAttrDirectory = 0x10,
    kFatAttrArchive = 0x20,
};

// Format kinds.
enum : u8 {
    kFatFormatFat = 0x01,
    kFatFormatFat32 = 0x02,
    kFatFormatNoPartition = 0x08,
};

enum : u8 { kFatTypeNone = 0, kFatType12 = 1, kFatType16 = 2, kFatType32 = 3 };

constexpr u32 kFatSectorSize = 512;
constexpr u32 kFatNameUnits = 256;

using FatVolReadFn = std::function<u32(u8* buffer, u32 firstSector, u32 count)>;
using FatVolWriteFn = std::function<u32(const u8* data, u32 firstSector, u32 count)>;

struct FatVolVolume {
    u8 fatType = kFatTypeNone;
    u8 drive = 0;
    u8 fatCopies = 0;
    u8 windowDirty = 0;
    u8 fsinfoState = 0;
    u16 mountId = 0;
    u16 rootEntries = 0;
    u16 sectorsPerCluster = 0;
    char16_t* nameBuffer = nullptr;
    u32 lastAllocated = 0xFFFFFFFF;
    u32 freeClusters = 0xFFFFFFFF;
    u32 fatEntries = 0;
    u32 fatSectors = 0;
    u32 volumeStart = 0;
    u32 fatStart = 0;
    u32 root = 0;
    u32 dataStart = 0;
    u32 windowSector = 0xFFFFFFFF;
    u8 window[kFatSectorSize] = {};
};

struct FatVolFile {
    FatVolVolume* volume = nullptr;
    u16 mountId = 0;
    u8 attributes = 0;
    u8 status = 0;
    u32 startCluster = 0;
    u32 size = 0;
    u8 mode = 0;
    u8 error = 0;
    u32 position = 0;
    u32 cluster = 0;
    u32 bufferSector = 0;
    u32 entrySector = 0;
    u8* entry = nullptr;
    u8 buffer[kFatSectorSize] = {};
};

struct FatVolDir {
    FatVolVolume* volume = nullptr;
    u16 mountId = 0;
    u8 attributes = 0;
    u8 status = 0;
    u32 startCluster = 0;
    u32 size = 0;
    u32 offset = 0;
    u32 cluster = 0;
    u32 sector = 0;
    u8* entry = nullptr;
    u8 shortName[12] = {}; // 11 name bytes, then the name status
    u32 longNameStart = 0xFFFFFFFF;
};

struct FatVolEntryInfo {
    u32 size = 0;
    u16 date = 0;
    u16 time = 0;
    u8 attributes = 0;
    char shortName[13] = {};
    char longName[256] = {};
};

struct FatVolFormatOptions {
    u8 kind = 0;
    u8 fatCopies = 0;
    u32 align = 0;
    u32 rootEntries = 0;
    u32 clusterSize = 0;
};

// Storage callbacks and the storage operations the library uses.
void FatVolSetStorageCallbacks(FatVolReadFn read, FatVolWriteFn write, u32 sectorCount);
void FatVolClearStorageCallbacks();
void FatVolStorageCallbacksAtExit();
u8 FatVolStorageStatus();
u8 FatVolStorageInit();
u32 FatVolStorageRead(u8* buffer, u32 first, u32 count);
u32 FatVolStorageWrite(const u8* data, u32 first, u32 count);
u32 FatVolStorageControl(u32 command, void* out);

// Volume layer.
u32 FatVolMount(FatVolVolume* volume, const char* path, bool now);
u32 FatVolPrepareVolume(const char** path, FatVolVolume** volume, bool writeIntent);
u32 FatVolLoadWindow(FatVolVolume* volume, u32 sector);
u32 FatVolFlushVolume(FatVolVolume* volume);
u32 FatVolReadFatEntry(FatVolVolume* volume, u32 cluster);
u32 FatVolWriteFatEntry(FatVolVolume* volume, u32 cluster, u32 value);
u32 FatVolAllocCluster(FatVolVolume* volume, u32 cluster);
u32 FatVolFreeChain(FatVolVolume* volume, u32 cluster, u32 previous);
u32 FatVolZeroDirCluster(FatVolVolume* volume, u32 cluster);
u32 FatVolClusterToSector(const FatVolVolume* volume, u32 cluster);
u32 FatVolGetFree(const char* path, u32* freeClusters, FatVolVolume** volume);
u32 FatVolFormat(const char* path, const FatVolFormatOptions* options, u8* work, u32 workLength);
u32 FatVolWritePartitionTable(u8 drive, const u32* sizes, u8 systemType, u8* work);
u32 FatVolProbeBootSector(FatVolVolume* volume, u32 sector);
u32 FatVolCurrentTime();

// Files and directories.
u32 FatVolOpen(FatVolFile* file, const char* path, u8 mode);
u32 FatVolRead(FatVolFile* file, void* buffer, u32 count, u32* read);
u32 FatVolWrite(FatVolFile* file, const void* data, u32 count, u32* written);
u32 FatVolSeek(FatVolFile* file, u32 offset);
u32 FatVolFlushFile(FatVolFile* file);
u32 FatVolClose(FatVolFile* file);
u32 FatVolTruncate(FatVolFile* file);
u32 FatVolOpenDir(FatVolDir* dir, const char* path);
u32 FatVolReadDir(FatVolDir* dir, FatVolEntryInfo* info);
u32 FatVolCloseDir(FatVolDir* dir);
u32 FatVolStat(const char* path, FatVolEntryInfo* info);
u32 FatVolUnlink(const char* path);
u32 FatVolMkdir(const char* path);
u32 FatVolRename(const char* oldPath, const char* newPath);
u32 FatVolChmod(const char* path, u8 attributes, u8 mask);
u32 FatVolSetTime(const char* path, const FatVolEntryInfo* info);

// Names and directory entries (shared by the file operations).
u32 FatVolResolvePath(FatVolDir* dir, const char* path);
u32 FatVolLookupName(FatVolDir* dir);
u32 FatVolAddEntry(FatVolDir* dir);
u32 FatVolDeleteEntry(FatVolDir* dir);
u32 FatVolReadDirEntry(FatVolDir* dir);
void FatVolFillEntryInfo(FatVolDir* dir, FatVolEntryInfo* info);
u32 FatVolSeekDir(FatVolDir* dir, u32 offset);
u32 FatVolAdvanceDir(FatVolDir* dir, bool stretch);
u8 FatVolShortNameChecksum(const u8* name);
u32 FatVolEncodeUtf8(const char16_t* units, char* out, u32 outSize);
u32 FatVolLoadCluster(const FatVolVolume* volume, const u8* entry);
void FatVolStoreCluster(const FatVolVolume* volume, u8* entry, u32 cluster);

// Code page 932 and the Unicode simple upper-case mapping, built at first use
// from the host's converters. Unmappable characters give 0.
u16 FatVolUnicodeToCp932(u16 unit);
u16 FatVolCp932ToUnicode(u16 code);
u16 FatVolUpcase(u16 unit);

} // namespace Tessarin
