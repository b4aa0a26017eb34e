// A firmware file loaded the way the core reads one, checked, given to a
// console, copied into memory as a direct boot does, read and written through
// the flash chip's commands, and run for a frame.
//
// One console serves every input: the firmware goes into its flash chip, where
// a console built with it keeps it, and a reset starts from it. Both CPUs sit
// in the built-in BIOS's reset loop, which reads nothing of the firmware; they
// spend the frame halted, so that it runs the console's own events without
// spinning through half a million cycles of that loop.
//
// Input: the firmware file.
#include <cstdio>
#include <cstdlib>

#include "core/firmware.h"
#include "core/fuzz/fuzz_common.h"
#include "core/nds.h"

using namespace fenfuzz;
using namespace Tessarin;

namespace {

void Command(FirmwareMem& flash, std::initializer_list<u8> bytes, u32 reads) {
    for (u8 b : bytes) flash.Write(b);
    for (u32 i = 0; i < reads; i++) {
        flash.Write(0);
        flash.Read();
    }
    flash.Release();
}

NDS& Console() {
    static const std::unique_ptr<NDS> nds = [] {
        NdsArgs args;
        args.arm9Bios.assign(kArm9BiosSize, 0);
        args.arm7Bios.assign(kArm7BiosSize, 0);
        BuiltinArm9Bios(args.arm9Bios.data());
        BuiltinArm7Bios(args.arm7Bios.data());
        return std::make_unique<NDS>(std::move(args));
    }();
    return *nds;
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    FirmwareImage image;
    FirmwareGenerateDefault(&image, 0);
    WriteSeed(dir, "default", image.data);
    Bytes header(image.data.begin(), image.data.begin() + kFirmwareHeaderSize);
    WriteSeed(dir, "header_only", header);
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const std::string path = FreshScratch("firmware") + "/firmware.bin";
    WriteFile(path, data, size);

    PlatformFile* file = PlatformOpenFile(path, kFileRead);
    FirmwareImage image = FirmwareLoadFile(file);
    if (file) PlatformCloseFile(file);
    if (!image.HasData()) return 0;
    FirmwareIsBootable(image);
    FirmwareGetUserData(image);
    FirmwareImage fixed = image;
    FirmwareUpdateChecksums(fixed);

    NDS& nds = Console();
    nds.spi.GetFirmwareMem()->image = std::move(image);
    nds.Reset();
    nds.NeedsDirectBoot();
    FirmwareMem& flash = *nds.spi.GetFirmwareMem();
    flash.SetupDirectBoot();
    Command(flash, {FirmwareMem::kCmdReadId}, 3);
    Command(flash, {FirmwareMem::kCmdRead, 0x00, 0x00, 0x18}, 16);
    Command(flash, {FirmwareMem::kCmdRead, 0x03, 0xFF, 0xF8}, 16);
    Command(flash, {FirmwareMem::kCmdWriteEnable}, 0);
    Command(flash, {FirmwareMem::kCmdPageWrite, 0x03, 0xFE, 0x00, 1, 2, 3, 4}, 0);
    Command(flash, {FirmwareMem::kCmdReadStatus}, 2);
    nds.arm9.Cp15Write(0x704, 0);     // wait for interrupt
    nds.ARM7Write8(0x04000301, 0x80); // HALTCNT: halt
    nds.Start();
    nds.RunFrame();
    return 0;
}
