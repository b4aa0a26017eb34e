// The program's own start over the files a user may have: the ROM search and
// check, the settings, the chosen slot's save (beside it maybe another tool's
// save, or an earlier copy), the cartridge and the files written before the
// game runs; then a save written as the game writes one. One input in 32 (by
// a checksum of the whole input, so any mutation draws again) also goes on as
// the program does, into one console kept for the whole run, reset, booted
// from the cartridge and run briefly: a direct boot costs some 40 ms, the
// rest of an input a fraction of one.
//
// Checked: a refused start leaves every file as it was; an accepted image is
// one the ROM check accepts and becomes the game's cartridge, whose 128 KiB
// EEPROM holds the save file cut or padded; another tool's save is only ever
// copied; a save longer than the chip is kept whole beside it before anything
// can cut it; every save written back is whole and loads as the chip's
// contents.
//
// Input: byte 0: bits 0-1 the slot's save file (none, shorter than the chip,
// the chip's size, longer), bits 2-3 another tool's save in the program's
// folder (none, the chip's size, shorter, longer), bit 4 an earlier NAME.sav.bak
// with other bytes, bit 5 the ROM named on the command line from a folder of
// its own, bits 6-7 the slot FenRecomp.ini asks for; byte 1 seeds the saves'
// bytes; bytes 2-3 the length of the shorter and longer files; bytes 4-5 and
// bit 0 of byte 1 the address of the save write; then the ROM's header (0x200 bytes, its game code
// made the game's) and what the image holds from 0x4000 on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/cart/nds_cart.h"
#include "core/fuzz/fuzz_common.h"
#include "core/nds.h"
#include "core/platform.h"
#include "frontend/replay.h"
#include "frontend/settings.h"
#include "frontend/start_files.h"

using namespace fenfuzz;
using namespace Tessarin;
namespace fs = std::filesystem;

namespace {

constexpr size_t kControlBytes = 6;
constexpr size_t kHeaderSize = 0x200;
constexpr size_t kBodyStart = 0x4000;
constexpr u32 kRunCycles = 20000;
constexpr u32 kBootOneIn = 32;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Every file in the folders with its bytes. The maps live for the whole run,
// so their buffers serve input after input.
using Files = std::map<std::string, Bytes>;
void Snapshot(Files& files, const std::vector<std::string>& folders) {
    for (auto& [path, bytes] : files) bytes.clear();
    std::erase_if(files, [](const auto& file) { return file.second.empty() && !fs::exists(file.first); });
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            ReadFileInto(entry.path().string(), files[entry.path().string()]);
    }
}

// Fills `bytes` (its buffer kept from input to input) with `size` bytes of
// a pattern that `seed` shifts.
void Fill(Bytes& bytes, size_t size, u8 seed) {
    static const Bytes pattern = [] {
        Bytes p(0x40000);
        for (size_t i = 0; i < p.size(); i++) p[i] = u8(i * 7 + (i >> 10));
        return p;
    }();
    bytes.assign(pattern.begin() + seed, pattern.begin() + seed + size);
}

// What an input leaves behind is freed before it ends: libFuzzer runs an
// input that allocated more than it freed a second time, under the leak
// checker.
void Release() {
    SharedConsole().EjectNdsCart();
    if (ReplayFile) std::fclose(ReplayFile);
    ReplayFile = nullptr;
    Bytes().swap(ReplayBuffer);
}

size_t SaveSize(u32 kind, u32 length, u32 chip) {
    switch (kind & 3) {
    case 1: return length % chip;
    case 2: return chip;
    case 3: return chip + 1 + length;
    default: return 0;
    }
}

// An input over the game's smallest image.
Bytes Input(u8 files, u8 slotBits, u16 length, u16 address) {
    const Bytes rom = GameRom();
    Bytes in{u8(files | slotBits << 6), 0x5D, u8(length), u8(length >> 8), u8(address), u8(address >> 8)};
    in.insert(in.end(), rom.begin(), rom.begin() + kHeaderSize);
    in.insert(in.end(), rom.begin() + kBodyStart, rom.end());
    return in;
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    WriteSeed(dir, "new_save", Input(0, 1, 0, 0x0100));
    WriteSeed(dir, "chip_sized_save", Input(2, 1, 0, 0x1FFF));
    WriteSeed(dir, "short_save_slot2", Input(1, 2, 300, 0x0040));
    WriteSeed(dir, "long_save_with_earlier_copy", Input(3 | 0x10, 3, 0x200, 0x0800));
    WriteSeed(dir, "adopted_save_rom_elsewhere", Input(0x04 | 0x20, 1, 0, 0x0010));
    WriteSeed(dir, "other_save_too_long", Input(0x0C, 1, 0x40, 0x0020));
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const std::string scratch = FreshScratch("start");
    static const u32 chip = GameSaveLength();
    if (size < kControlBytes) return 0;
    const u8 flags = data[0], seed = data[1];
    const u32 length = data[2] | data[3] << 8;
    const u32 address = (data[4] | data[5] << 8 | (seed & 1) << 16);

    // The folders and files of the user.
    const std::string base = scratch + "/program/", games = scratch + "/games/";
    for (const std::string& folder : {base, games}) {
        RemoveTree(folder);
        fs::create_directories(folder);
    }
    static Bytes image;
    image.assign(data + kControlBytes, data + std::min(size, kControlBytes + kHeaderSize));
    image.resize(kHeaderSize);
    std::memcpy(&image[0x0C], "QF7E", 4);
    if (size > kControlBytes + kHeaderSize) {
        image.resize(kBodyStart);
        image.insert(image.end(), data + kControlBytes + kHeaderSize, data + size);
    }
    const bool romElsewhere = flags & 0x20;
    const std::string romPath = romElsewhere ? games + "gloam.nds" : base + "Gloamreach_USA.nds";
    // Each file is noted as written, for the check that the start's first step writes nothing.
    static Files before, after;
    for (auto& [path, bytes] : before) bytes.clear();
    auto place = [](const std::string& path, const Bytes& bytes) {
        WriteFile(path, bytes.data(), bytes.size());
        before[path] = bytes;
    };
    place(romPath, image);
    const u32 slot = std::max(1, flags >> 6);
    const std::string settings = "save_slot = " + std::to_string(slot) + "\n";
    place(base + "FenRecomp.ini", Bytes(settings.begin(), settings.end()));
    const std::string slotPath = SaveFileForSlot(romPath, slot);
    static Bytes slotSave, other;
    Fill(slotSave, SaveSize(flags, length, chip), seed);
    if (flags & 3) place(slotPath, slotSave);
    const std::string otherPath = base + "OtherGame.sav";
    const u32 otherKind = (flags >> 2) & 3;
    Fill(other, otherKind == 1 ? chip : SaveSize(otherKind == 2 ? 1 : 3, length, chip), seed ^ 0xFF);
    if (otherKind) place(otherPath, other);
    const Bytes earlierCopy{1, 2, 3};
    if (flags & 0x10) place(slotPath + ".bak", earlierCopy);
    std::erase_if(before, [](const auto& file) { return file.second.empty() && !fs::exists(file.first); });

    // What the start must load: the slot's save, or for an empty slot 1 the
    // one other save in the program's folder when it has the chip's size.
    static Bytes loaded;
    loaded = slotSave;
    bool adopted = false;
    if (loaded.empty() && slot == 1) {
        const bool emptySlotFileHere = (flags & 3) && !romElsewhere;
        adopted = otherKind == 1 && !emptySlotFileHere;
        if (adopted) loaded = other;
    }

    SettingsBlock = Settings{};
    SavePath.clear();
    StartPlan plan;
    const char* argument = romElsewhere ? romPath.c_str() : nullptr;
    const std::string refusal = PlanStart(plan, base, argument, base + "FenRecomp", base + "recomp_log.txt");
    Snapshot(after, {base, games});
    if (after != before) Fail("the start's first step wrote to a file");
    const bool checked = CheckRom(image, std::nullopt) == RomVerdict::Accepted;
    if (!refusal.empty()) {
        if (checked) Fail("an image the ROM check accepts was refused: " + refusal);
        return 0;
    }
    if (!checked) Fail("an image the ROM check refuses was started");
    if (plan.rom.path != romPath || plan.save.path != slotPath) Fail("another ROM or save file was taken");

    auto* cart = dynamic_cast<NDSCart::CartRetail*>(plan.cart.get());
    if (!cart || cart->TypeCode() != NDSCart::CartType_Retail || cart->ChipKind() != NDSCart::SaveChip_Eeprom ||
        cart->GetSaveMemoryLength() != chip)
        Fail("the image did not become the game's cartridge with its 128 KiB EEPROM");
    static Bytes expected;
    expected.assign(chip, 0xFF);
    std::copy_n(loaded.begin(), std::min<size_t>(loaded.size(), chip), expected.begin());
    if (std::memcmp(cart->GetSaveMemory(), expected.data(), chip) != 0)
        Fail("the save chip does not hold the save file cut or padded");

    const std::string unsafe = CommitStart(plan, base);
    if (!unsafe.empty()) Fail("the save could not be kept safe: " + unsafe);
    if (SavePath != slotPath) Fail("saves would go to another file");
    if (otherKind && !FileHolds(otherPath, other)) Fail("another tool's save was changed");
    if (adopted && !FileHolds(slotPath, other)) Fail("another tool's save was not copied to the slot");
    if (slotSave.size() > chip && !FileHolds(slotPath + ((flags & 0x10) ? ".bak2" : ".bak"), slotSave))
        Fail("a save longer than the chip was not kept whole");
    if ((flags & 0x10) && !FileHolds(slotPath + ".bak", earlierCopy)) Fail("an earlier copy was written over");
    const std::string written = SettingsText(SettingsBlock);
    if (!FileHolds(base + "FenRecomp.ini", Bytes(written.begin(), written.end())) || SettingsBlock.save_slot != slot)
        Fail("the settings were not written back as read");
    static Bytes replay;
    ReadFileInto(base + "replay_last.rpl", replay);
    const size_t started = std::min<size_t>(loaded.size(), chip); // what the cartridge took
    if (replay.size() != 16 + started || std::memcmp(replay.data(), "FENRPL1", 8) != 0 ||
        !std::equal(loaded.begin(), loaded.begin() + started, replay.begin() + 12))
        Fail("the replay does not start from the loaded save");

    // The console runs the image; then the game writes a save.
    const u32 writesBefore = SaveWriteCount;
    std::unique_ptr<NDSCart::CartCommon> unbooted;
    if (Crc32(data, u32(size), 0) % kBootOneIn == 0) {
        BootShared(std::move(plan.cart));
        RunCycles(SharedConsole(), kRunCycles);
    } else {
        unbooted = std::move(plan.cart);
    }
    NDSCart::CartCommon& inserted = unbooted ? *unbooted : *SharedConsole().ndsCartSlot.cart;
    inserted.SpiSelect();
    for (u8 byte : {u8(0x06), u8(0x02), u8(address >> 16), u8(address >> 8), u8(address), seed, u8(~seed), flags})
        inserted.SpiTransfer(byte);
    inserted.SpiRelease();
    if (SaveWriteCount == writesBefore) Fail("the save write was not written back");
    static Bytes chipNow;
    chipNow.assign(inserted.GetSaveMemory(), inserted.GetSaveMemory() + chip);
    const LoadedSave reloaded = LoadSave(romPath, slot, base, chip);
    if (reloaded.unreadable || reloaded.path != slotPath || reloaded.image != chipNow)
        Fail("the save file written back is not the chip's contents whole");
    if (otherKind && !FileHolds(otherPath, other)) Fail("another tool's save was written");
    Release();
    return 0;
}
