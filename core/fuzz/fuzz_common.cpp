#include "core/fuzz/fuzz_common.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "core/fat/fat_vol.h"
#include "core/gpu/soft_renderer.h"
#include "core/nds.h"

namespace fs = std::filesystem;
using namespace Tessarin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("FEN_FUZZ_WRITE_SEEDS")) {
        fs::create_directories(dir);
        fenfuzz::WriteSeeds(dir);
        std::exit(0);
    }
    return 0;
}

namespace fenfuzz {

void WriteFile(const std::string& path, const u8* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

void ReadFileInto(const std::string& path, Bytes& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::error_code ec;
    bytes.resize(size_t(fs::file_size(path, ec)));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
}

bool FileHolds(const std::string& path, const Bytes& expected) {
    static Bytes read;
    ReadFileInto(path, read);
    std::error_code ec;
    return read == expected && fs::is_regular_file(path, ec);
}

void WriteSeed(const std::string& dir, const std::string& name, const Bytes& bytes) {
    WriteFile((fs::path(dir) / name).string(), bytes.data(), bytes.size());
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::directory) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            if (it->symlink_status(e2).type() == fs::file_type::directory)
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
        }
    }
    fs::remove_all(path, ec);
}

std::string FreshScratch(const std::string& tag) {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    fs::path dir = base / ("fen_fuzz_" + tag + "_" + std::to_string(::getpid()));
    RemoveTree(dir.string());
    fs::create_directories(dir);
    // In memory they would outlast the run.
    static std::vector<std::string> made;
    if (made.empty())
        std::atexit([] {
            for (const std::string& folder : made) RemoveTree(folder);
        });
    if (std::find(made.begin(), made.end(), dir.string()) == made.end()) made.push_back(dir.string());
    return dir.string();
}

void Put16(Bytes& b, size_t at, u16 v) {
    b[at] = u8(v);
    b[at + 1] = u8(v >> 8);
}

void Put32(Bytes& b, size_t at, u32 v) {
    Put16(b, at, u16(v));
    Put16(b, at + 2, u16(v >> 16));
}

Bytes SmallRom(bool dldiStub) {
    Bytes rom(0x1000);
    std::memcpy(&rom[0], "FENFUZZ", 7);
    std::memcpy(&rom[0x0C], "####", 4);
    const u32 arm9 = 0x200, arm9Size = 0x400, arm7 = 0x600, arm7Size = 0x100;
    Put32(rom, 0x20, arm9);
    Put32(rom, 0x24, 0x02000000);
    Put32(rom, 0x28, 0x02000000);
    Put32(rom, 0x2C, arm9Size);
    Put32(rom, 0x30, arm7);
    Put32(rom, 0x34, 0x02380000);
    Put32(rom, 0x38, 0x02380000);
    Put32(rom, 0x3C, arm7Size);
    const u32 arm9Code[] = {
        0xE3A00301, // mov r0, #0x04000000
        0xE3A01C01, // mov r1, #0x100       (BG0 on)
        0xE5801000, // str r1, [r0]         (DISPCNT)
        0xE3A02000, // mov r2, #0
        0xE2822001, // add r2, r2, #1
        0xEAFFFFFD, // b   .-4
    };
    const u32 arm7Code[] = {
        0xE3A00000, // mov r0, #0
        0xE2800001, // add r0, r0, #1
        0xEAFFFFFD, // b   .-4
    };
    for (u32 i = 0; i < std::size(arm9Code); i++) Put32(rom, arm9 + 4 * i, arm9Code[i]);
    for (u32 i = 0; i < std::size(arm7Code); i++) Put32(rom, arm7 + 4 * i, arm7Code[i]);
    if (dldiStub) {
        const u32 at = arm9 + 0x100;
        const u8 signature[12] = {0xED, 0xA5, 0x8D, 0xBF, ' ', 'V', 'o', 'r', 'l', 'e', 'k', 0};
        std::memcpy(&rom[at], signature, sizeof signature);
        rom[at + 0x0D] = 10;
        rom[at + 0x0F] = 10;
        std::memcpy(&rom[at + 0x10], "Default (No interface)", 22);
        Put32(rom, at + 0x40, 0x02000200);
        Put32(rom, at + 0x68, 0x02000280);
    }
    return rom;
}

Bytes GameRom() {
    Bytes rom(0x40C0);
    std::memcpy(&rom[0], "GLOAMREACH", 10);
    std::memcpy(&rom[0x0C], "QF7E", 4);
    const u32 arm9 = 0x4000, arm7 = 0x4040, overlays = 0x4060, fat = 0x4080, file = 0x40A0;
    Put32(rom, 0x20, arm9);
    Put32(rom, 0x24, 0x02000000);
    Put32(rom, 0x28, 0x02000000);
    Put32(rom, 0x2C, 0x40);
    Put32(rom, 0x30, arm7);
    Put32(rom, 0x34, 0x02380000);
    Put32(rom, 0x38, 0x02380000);
    Put32(rom, 0x3C, 0x20);
    Put32(rom, 0x48, fat);
    Put32(rom, 0x50, overlays);
    Put32(rom, 0x54, 32);
    Put32(rom, fat, file);
    Put32(rom, fat + 4, file + 0x20);
    const u32 arm9Code[] = {0xE3A00000, 0xEE070F90, 0xEAFFFFFD};             // mov r0,#0; mcr p15 wfi; b wfi
    const u32 arm7Code[] = {0xE3A00301, 0xE3A01080, 0xE5C01301, 0xEAFFFFFD}; // HALTCNT = 0x80, loop
    for (u32 i = 0; i < std::size(arm9Code); i++) Put32(rom, arm9 + 4 * i, arm9Code[i]);
    for (u32 i = 0; i < std::size(arm7Code); i++) Put32(rom, arm7 + 4 * i, arm7Code[i]);
    for (u32 i = file; i < file + 0x20; i++) rom[i] = u8(i * 3);
    return rom;
}

std::unique_ptr<NDSCart::CartCommon> ParseCart(const Bytes& rom, const Bytes* save, const std::string* sdImage) {
    NDSCart::NDSCartArgs cartArgs;
    if (save && !save->empty()) {
        cartArgs.saveData = std::make_unique<u8[]>(save->size());
        std::memcpy(cartArgs.saveData.get(), save->data(), save->size());
        cartArgs.saveLength = u32(save->size());
    }
    if (sdImage) cartArgs.sdCard = FatStorageParams{*sdImage, 1u << 20, false, std::nullopt};
    return NDSCart::ParseRomCopy(rom.data(), u32(rom.size()), nullptr, &cartArgs);
}

std::unique_ptr<NDS> BootRom(const Bytes& rom, const Bytes* save, const std::string* sdImage) {
    auto cart = ParseCart(rom, save, sdImage);
    if (!cart) return nullptr;

    NdsArgs args;
    std::unique_ptr<NDS> nds = MakeDefaultNdsArgs(&args);
    nds->gpu.SetRenderer(std::make_unique<SoftRenderer>(*nds));
    nds->SetNdsCart(std::move(cart));
    nds->Reset();
    nds->SetupDirectBoot("fuzz.nds");
    nds->Start();
    return nds;
}

NDS& SharedConsole() {
    static const std::unique_ptr<NDS> nds = [] {
        NdsArgs args;
        std::unique_ptr<NDS> built = MakeDefaultNdsArgs(&args);
        built->gpu.SetRenderer(std::make_unique<SoftRenderer>(*built));
        return built;
    }();
    return *nds;
}

void BootShared(std::unique_ptr<NDSCart::CartCommon> cart) {
    NDS& nds = SharedConsole();
    nds.EjectNdsCart();
    nds.SetNdsCart(std::move(cart));
    nds.Reset();
    nds.SetupDirectBoot("fuzz.nds");
}

void RunCycles(NDS& nds, u32 cycles) {
    // An event of the DSi's, never armed on a DS, ends the run.
    constexpr int kStopEvent = kEventCount - 1;
    nds.RegisterEventFuncs(kStopEvent, &nds, {[](void* owner, u32) { static_cast<NDS*>(owner)->Halt(); }});
    nds.ScheduleEvent(kStopEvent, false, static_cast<s32>(cycles), 0, 0);
    nds.Start();
    nds.RunFrame();
    nds.CancelEvent(kStopEvent);
}

void InstallMemoryDisk(Bytes& disk) {
    const u32 sectors = u32(disk.size() / 512);
    FatVolSetStorageCallbacks(
        [&disk, sectors](u8* buffer, u32 first, u32 count) -> u32 {
            if (u64(first) + count > sectors) return 0;
            std::memcpy(buffer, &disk[size_t(first) * 512], size_t(count) * 512);
            return count;
        },
        [&disk, sectors](const u8* data, u32 first, u32 count) -> u32 {
            if (u64(first) + count > sectors) return 0;
            std::memcpy(&disk[size_t(first) * 512], data, size_t(count) * 512);
            return count;
        },
        sectors);
}

Bytes SmallFatImage(u32 sectors) {
    Bytes disk(size_t(sectors) * 512);
    InstallMemoryDisk(disk);
    FatVolFormatOptions options;
    options.kind = kFatFormatFat;
    options.fatCopies = 1;
    options.align = 1;
    options.rootEntries = 512;
    u8 work[512];
    FatVolVolume volume;
    bool ok = FatVolFormat("0:", &options, work, sizeof work) == FatOk && FatVolMount(&volume, "0:", true) == FatOk;
    auto file = [&](const char* path, u32 length) {
        FatVolFile f;
        if (FatVolOpen(&f, path, kFatWrite | kFatCreateAlways) != FatOk) return false;
        Bytes contents(length);
        for (u32 i = 0; i < length; i++) contents[i] = u8(i * 7 + 3);
        u32 written = 0;
        return FatVolWrite(&f, contents.data(), length, &written) == FatOk && FatVolClose(&f) == FatOk;
    };
    ok = ok && FatVolMkdir("0:/games") == FatOk && FatVolMkdir("0:/games/saves") == FatOk &&
         file("0:/readme.txt", 100) && file("0:/games/A Long File Name.nds", 1500) &&
         file("0:/games/saves/slot1.sav", 512) && FatVolMkdir("0:/empty") == FatOk;
    FatVolMount(nullptr, "0:", false);
    FatVolClearStorageCallbacks();
    if (!ok) {
        std::fprintf(stderr, "cannot build the seed FAT image\n");
        std::exit(1);
    }
    size_t used = disk.size();
    while (used >= 512 && std::all_of(disk.begin() + used - 512, disk.begin() + used, [](u8 b) { return b == 0; }))
        used -= 512;
    disk.resize(used);
    return disk;
}

} // namespace fenfuzz
