// Shared pieces of the fuzz targets: scratch folders, seed files and the small
// images the seeds and the targets start from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/types.h"

namespace Tessarin {
class NDS;
namespace NDSCart {
class CartCommon;
}
} // namespace Tessarin

namespace fenfuzz {

using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u8;

using Bytes = std::vector<u8>;

// Each target defines this: writes its seed inputs into `dir`. A target run
// with FEN_FUZZ_WRITE_SEEDS=<dir> does only that and exits.
void WriteSeeds(const std::string& dir);
void WriteSeed(const std::string& dir, const std::string& name, const Bytes& bytes);
// Writes a host file whole (aborts when it cannot).
void WriteFile(const std::string& path, const u8* data, size_t size);

// Reads a host file whole into `bytes`, reusing its buffer: a target that
// allocates more than it frees is run again under the leak checker. Empty
// when the file can't be read.
void ReadFileInto(const std::string& path, Bytes& bytes);
// Whether the file exists and holds exactly `expected`.
bool FileHolds(const std::string& path, const Bytes& expected);

// A folder of this process's own, made empty on each call: in memory
// (/dev/shm) where there is one, since save and settings writes flush their
// files to the disk; else under the system's temporary folder.
std::string FreshScratch(const std::string& tag);
// Removes a folder tree, read-only entries included.
void RemoveTree(const std::string& path);

void Put16(Bytes& b, size_t at, u16 v);
void Put32(Bytes& b, size_t at, u32 v);

// A homebrew cartridge image of 0x1000 bytes whose ARM9 and ARM7 programs
// switch the display on, count in a loop and wait for interrupts; room for a
// DLDI stub at the end of the ARM9 program when `dldiStub` is set.
Bytes SmallRom(bool dldiStub = false);

// The cartridge of a ROM image with an optional save image and SD card, as
// the ROM parser makes it; null when the ROM is refused.
std::unique_ptr<Tessarin::NDSCart::CartCommon> ParseCart(const Bytes& rom, const Bytes* save = nullptr,
                                                         const std::string* sdImage = nullptr);

// The smallest image of the game's layout under its game code: the ARM9
// program at 0x4000, where a retail game's starts, then the ARM7 program, an
// overlay table of one entry, its file allocation entry and its file; both
// programs wait for an interrupt. 0x40C0 bytes.
Bytes GameRom();

// A console as the front end builds it, with the software renderer, the ROM
// inserted and direct-booted; null when the ROM is refused.
std::unique_ptr<Tessarin::NDS> BootRom(const Bytes& rom, const Bytes* save = nullptr,
                                       const std::string* sdImage = nullptr);

// One console for the life of the target, built as BootRom builds it.
Tessarin::NDS& SharedConsole();
// Puts `cart` into the shared console in place of the last one, resets the
// console and direct-boots the cartridge, as the front end does at start.
void BootShared(std::unique_ptr<Tessarin::NDSCart::CartCommon> cart);
// Runs the console for about `cycles` system cycles (at most one frame).
void RunCycles(Tessarin::NDS& nds, u32 cycles);

// Installs `disk` (whole sectors) as the FAT library's storage; the caller
// clears the callbacks before the disk goes away.
void InstallMemoryDisk(Bytes& disk);

// A FAT volume image of `sectors` sectors formatted by the core, holding a
// few files and folders; trailing zero sectors cut off.
Bytes SmallFatImage(u32 sectors);

} // namespace fenfuzz
