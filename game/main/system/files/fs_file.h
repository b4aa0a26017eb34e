// The file system's open-file record `FsFile`, which the archives, the file
// API, the overlay loader and the game's file layer read.
#pragma once

#include "runtime/kit.h"

namespace fsfile {
using fen::u32;

constexpr u32 kFileSize = 72;
// fields FsFile (kFile, 72 bytes)
constexpr u32 kFilePrev = 0;      // u32
constexpr u32 kFileNext = 4;      // u32
constexpr u32 kFileArchive = 8;   // u32: its FsArchive
constexpr u32 kFileFlags = 12;    // u32
constexpr u32 kFileCommand = 16;  // u32
constexpr u32 kFileResult = 20;   // u32
constexpr u32 kFileQueue = 24;    // u32
constexpr u32 kFileId = 32;       // u32
constexpr u32 kFileStart = 36;    // u32: the file's bytes in the archive, from start to end
constexpr u32 kFileEnd = 40;      // u32
constexpr u32 kFilePosition = 44; // u32
constexpr u32 kFileArgs = 48;     // block: the command's arguments
// end fields
} // namespace fsfile
