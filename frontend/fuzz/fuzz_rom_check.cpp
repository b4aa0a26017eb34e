// The ROM search and check of the front end and the loading of the chosen
// save slot, over a scratch folder that holds the image and some save files.
//
// Input: one byte with two bits for each of "game.sav", "game_slot2.sav",
// "game_slot3.sav" and "other.sav" (absent, empty, holding the input's rest, a
// folder), one byte choosing the slot, then the ROM image, which is also what
// the non-empty save files hold.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/fuzz/fuzz_common.h"
#include "frontend/rom_search.h"

using namespace fenfuzz;
namespace fs = std::filesystem;

namespace {

const char* const kSaveNames[] = {"game.sav", "game_slot2.sav", "game_slot3.sav", "other.sav"};

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    Bytes rom = GameRom();
    Bytes in{0b10'00'11'10, 0};
    in.insert(in.end(), rom.begin(), rom.end());
    WriteSeed(dir, "game_slot1", in);
    in[0] = 0b10'00'00'01;
    in[1] = 1;
    WriteSeed(dir, "empty_save_slot2", in);
    in[0] = 0b10'00'00'00;
    in[1] = 0;
    WriteSeed(dir, "adopted_save", in);
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const std::string base = FreshScratch("romcheck") + "/";
    if (size < 2) return 0;
    for (const char* name : kSaveNames) RemoveTree(base + name);
    const u8* rest = data + 2;
    const size_t restSize = size - 2;
    const std::string romPath = base + "game.nds";
    WriteFile(romPath, rest, restSize);
    for (u32 i = 0; i < 4; i++) {
        const std::string path = base + kSaveNames[i];
        switch ((data[0] >> (2 * i)) & 3) {
        case 1: WriteFile(path, rest, 0); break;
        case 2: WriteFile(path, rest, restSize); break;
        case 3: fs::create_directory(path); break;
        default: break;
        }
    }

    const Bytes bytes(rest, rest + restSize);
    u32 checksum = 0;
    const bool accepted = CheckRom(bytes, std::nullopt, &checksum) == RomVerdict::Accepted;
    std::optional<FoundRom> found = FindRom(base, romPath.c_str(), std::nullopt);
    if (accepted != (found && found->path == romPath)) Fail("the ROM search disagrees with the ROM check");
    if (accepted && CheckRom(bytes, checksum) != RomVerdict::Accepted) Fail("the image fails its own checksum");

    const u32 slot = 1 + data[1] % 3;
    LoadedSave save = LoadSave(romPath, slot, base, GameSaveLength());
    if (!save.unreadable && !save.image.empty()) {
        std::error_code ec;
        const std::string read = save.adoptedFrom.empty() ? save.path : save.adoptedFrom;
        if (!fs::is_regular_file(read, ec) || save.image != bytes) Fail("the save read is not the file's contents");
        if (!save.adoptedFrom.empty() && save.image.size() != GameSaveLength())
            Fail("a save of another size was adopted");
    }
    return 0;
}
