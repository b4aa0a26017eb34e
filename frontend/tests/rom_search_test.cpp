#include "frontend/rom_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "core/platform.h"
#include "frontend/crash_report.h"
#include "frontend/start_files.h"
#include "frontend/tests/test_files.h"

namespace rom_search_test {
namespace {

using fentest::PutU32;
using fentest::ReadBytes;
using fentest::ScratchFolder;
using fentest::SyntheticRom;
using fentest::WriteFile;
using Rom = SyntheticRom;

struct RomCase {
    const char* name;
    std::function<void(std::vector<u8>&)> damage;
    RomVerdict verdict;
};

class RomCheck : public ::testing::TestWithParam<RomCase> {};

TEST_P(RomCheck, JudgesTheImage) {
    SyntheticRom rom;
    const u32 clean = rom.Checksum();
    GetParam().damage(rom.bytes);
    EXPECT_EQ(CheckRom(rom.bytes, clean), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Images, RomCheck,
    ::testing::Values(
        RomCase{"Clean", [](std::vector<u8>&) {}, RomVerdict::Accepted},
        RomCase{"OneByteShort", [](std::vector<u8>& r) { r.resize(0x1FF); }, RomVerdict::TooShort},
        RomCase{"Empty", [](std::vector<u8>& r) { r.clear(); }, RomVerdict::TooShort},
        RomCase{"OtherGame", [](std::vector<u8>& r) { r[0x0F] = 'P'; }, RomVerdict::WrongGameCode},
        // A dump may be trimmed to the size its header says is in use, never below it.
        RomCase{"CutInsideItsLastFile", [](std::vector<u8>& r) { r.resize(Rom::kEnd - 1); }, RomVerdict::CutShort},
        RomCase{"UsedSizePastTheEnd", [](std::vector<u8>& r) { PutU32(r, 0x80, 0x400000); }, RomVerdict::CutShort},
        RomCase{"UsedSizeInTheTopBit", [](std::vector<u8>& r) { PutU32(r, 0x80, 0x80000000); }, RomVerdict::CutShort},
        RomCase{"PaddedPastItsUsedSize", [](std::vector<u8>& r) { r.resize(0x8000, 0xFF); }, RomVerdict::Accepted},
        RomCase{"NoUsedSizeInItsHeader", [](std::vector<u8>& r) { PutU32(r, 0x80, 0); }, RomVerdict::Accepted},
        RomCase{"Arm9PastEnd", [](std::vector<u8>& r) { PutU32(r, 0x2C, Rom::kEnd - Rom::kArm9Offset + 1); },
                RomVerdict::Arm9OutsideFile},
        RomCase{"Arm9OffsetWrapsAround",
                [](std::vector<u8>& r) { PutU32(r, 0x20, 0xFFFFFF00); PutU32(r, 0x2C, 0x200); },
                RomVerdict::Arm9OutsideFile},
        RomCase{"OverlayTablePastEnd", [](std::vector<u8>& r) { PutU32(r, 0x54, Rom::kEnd); },
                RomVerdict::OverlayTableOutsideFile},
        RomCase{"OverlayTableWrapsAround",
                [](std::vector<u8>& r) { PutU32(r, 0x50, 0xFFFFFFE0); PutU32(r, 0x54, 0x40); },
                RomVerdict::OverlayTableOutsideFile},
        RomCase{"FatEntryPastEnd", [](std::vector<u8>& r) { PutU32(r, Rom::kOverlayTable + 0x18, 0x1000); },
                RomVerdict::OverlayFileOutsideFile},
        RomCase{"FatEntryIdWrapsAround",
                [](std::vector<u8>& r) { PutU32(r, Rom::kOverlayTable + 0x18, 0x20000000); },
                RomVerdict::OverlayFileOutsideFile},
        RomCase{"OverlayFileEndsBeforeStart", [](std::vector<u8>& r) { PutU32(r, Rom::kFat + 4, Rom::kFile0 - 1); },
                RomVerdict::OverlayFileOutsideFile},
        RomCase{"OverlayFilePastEnd", [](std::vector<u8>& r) { PutU32(r, Rom::kFat + 12, Rom::kEnd + 1); },
                RomVerdict::OverlayFileOutsideFile},
        // What the console's cartridge reader refuses, or builds without the game's save memory.
        RomCase{"GameCodeIn512Zeros", [](std::vector<u8>& r) { r.assign(0x200, 0); std::copy_n("QF7E", 4, &r[0x0C]); },
                RomVerdict::TooShortForCartridge},
        RomCase{"GameCodeIn4095Zeros", [](std::vector<u8>& r) { r.assign(0xFFF, 0); std::copy_n("QF7E", 4, &r[0x0C]); },
                RomVerdict::TooShortForCartridge},
        RomCase{"Arm9BelowTheCartridgeArea", [](std::vector<u8>& r) { PutU32(r, 0x20, 0x3FFF); },
                RomVerdict::NotCartridgeLayout},
        RomCase{"Arm7InTheHeader", [](std::vector<u8>& r) { PutU32(r, 0x30, 0x1FF); }, RomVerdict::Arm7OutsideFile},
        RomCase{"Arm7PastThePaddedLength", [](std::vector<u8>& r) { PutU32(r, 0x30, 0x7FE1); },
                RomVerdict::Arm7OutsideFile},
        RomCase{"Arm7SizeWrapsAround", [](std::vector<u8>& r) { PutU32(r, 0x3C, 0xFFFFFF40); },
                RomVerdict::Arm7OutsideFile},
        // The reader pads the image to a power of two, and reads zeros there.
        RomCase{"Arm7EndsAtThePaddedLength", [](std::vector<u8>& r) { PutU32(r, 0x30, 0x7FE0); },
                RomVerdict::Accepted},
        RomCase{"PatchedArm9", [](std::vector<u8>& r) { r[Rom::kArm9Offset + 5] ^= 1; }, RomVerdict::WrongChecksum},
        RomCase{"PatchedOverlay", [](std::vector<u8>& r) { r[Rom::kFile0 + 1] ^= 0x80; }, RomVerdict::WrongChecksum},
        RomCase{"OverlaysInFileOrder",
                [](std::vector<u8>& r) { PutU32(r, Rom::kOverlayTable + 0x18, 0); PutU32(r, Rom::kOverlayTable + 32 + 0x18, 1); },
                RomVerdict::WrongChecksum},
        RomCase{"PatchOutsideTheCode", [](std::vector<u8>& r) { r[0x100] ^= 1; r[Rom::kFat - 1] ^= 1; },
                RomVerdict::Accepted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RomCheck, ChecksumIsReportedAndAnyWellFormedImagePassesWithoutAnExpectedValue) {
    SyntheticRom rom;
    rom.bytes[Rom::kFile1] ^= 0xFF;
    u32 checksum = 0;
    EXPECT_EQ(CheckRom(rom.bytes, std::nullopt, &checksum), RomVerdict::Accepted);
    EXPECT_EQ(checksum, rom.Checksum());
}

TEST(RomCheck, ForgedTestImagesCarryAnyChecksum) {
    for (u32 target : {0x00000000u, 0xDEADBEEFu, 0xFFFFFFFFu, 0x5E0232A4u}) {
        SyntheticRom rom;
        rom.ForgeChecksum(target);
        EXPECT_EQ(rom.Checksum(), target);
        EXPECT_EQ(CheckRom(rom.bytes, target), RomVerdict::Accepted);
    }
}

TEST(RomCheck, SmallestCartridgeImageWithNoCodeIsWellFormed) {
    std::vector<u8> rom(0x4000);
    std::copy_n("QF7E", 4, rom.begin() + 0x0C);
    PutU32(rom, 0x20, 0x4000);
    PutU32(rom, 0x30, 0x200);
    EXPECT_EQ(CheckRom(rom, 0x00000000u), RomVerdict::Accepted); // CRC-32 of nothing
}

u32 CheckRomChecksum(const std::vector<u8>& rom) {
    u32 checksum = 0;
    CheckRom(rom, std::nullopt, &checksum);
    return checksum;
}

class RomSearch : public ::testing::Test {
protected:
    std::string Place(const std::string& name, const std::vector<u8>& bytes) {
        WriteFile(folder / name, bytes);
        return folder / name;
    }
    std::optional<std::string> Found(const char* argument = nullptr) {
        auto rom = FindRom(folder.Base(), argument, clean.Checksum());
        if (!rom) return std::nullopt;
        EXPECT_EQ(rom->bytes, ReadBytes(rom->path));
        return rom->path;
    }
    std::vector<u8> Patched() const {
        auto bytes = clean.bytes;
        bytes[Rom::kArm9Offset] ^= 1;
        return bytes;
    }
    std::vector<u8> OtherGame() const {
        auto bytes = clean.bytes;
        bytes[0x0C] = 'Z';
        return bytes;
    }
    ScratchFolder folder;
    SyntheticRom clean;
};

TEST_F(RomSearch, CandidatesComeInSearchOrderWithRepeats) {
    Place("b.nds", {});
    Place("Gloamreach_USA.nds", {});
    Place("A.NDS", {});
    Place("notes.txt", {});
    std::filesystem::create_directory(folder / "folder.nds");
    EXPECT_EQ(RomCandidates(folder.Base(), nullptr),
              (std::vector<std::string>{folder / "Gloamreach_USA.nds", folder / "A.NDS",
                                        folder / "Gloamreach_USA.nds", folder / "b.nds"}));
    // The ROM the user named is the only one: another would play into another save.
    EXPECT_EQ(RomCandidates(folder.Base(), "/elsewhere/rom.nds"), (std::vector<std::string>{"/elsewhere/rom.nds"}));
}

TEST_F(RomSearch, ArgumentElsewhereComesFirst) {
    ScratchFolder elsewhere;
    WriteFile(elsewhere / "my copy.nds", clean.bytes);
    Place("Gloamreach_USA.nds", clean.bytes);
    EXPECT_EQ(Found((elsewhere / "my copy.nds").c_str()), elsewhere / "my copy.nds");
}

TEST_F(RomSearch, UsualNameComesBeforeOtherRomsInTheFolder) {
    Place("a.nds", clean.bytes);
    Place("Gloamreach_USA.nds", clean.bytes);
    EXPECT_EQ(Found(), folder / "Gloamreach_USA.nds");
}

TEST_F(RomSearch, RejectedCandidatesAreSkipped) {
    Place("Gloamreach_USA.nds", OtherGame());
    Place("a.nds", Patched());
    Place("b.nds", std::vector<u8>(0x100));
    Place("c.nds", clean.bytes);
    EXPECT_EQ(Found(), folder / "c.nds");
    EXPECT_EQ(Found("/no/such/file.nds"), std::nullopt) << "a ROM named but not there is not replaced by another";
    EXPECT_EQ(Found((folder / "a.nds").c_str()), std::nullopt) << "nor one named and refused";
}

TEST_F(RomSearch, OnlyAPatchedCopyFindsNothing) {
    Place("Gloamreach_USA.nds", Patched());
    EXPECT_EQ(Found(), std::nullopt);
    EXPECT_EQ(Found(folder.Base().c_str()), std::nullopt) << "a folder given as the argument";
}

TEST_F(RomSearch, EmptyFolderFindsNothing) { EXPECT_EQ(Found(), std::nullopt); }

TEST_F(RomSearch, EachRefusedCandidateIsListedOnceWithItsReason) {
    std::vector<u8> garbage(0x300, 0x01);
    std::vector<u8> truncated = clean.bytes;
    truncated.resize(Rom::kArm9Offset + 0x10);
    Place("Gloamreach_USA.nds", OtherGame());
    Place("a.nds", Patched());
    Place("b.nds", std::vector<u8>(0x100));
    Place("c.nds", garbage);
    Place("h.nds", truncated);
    PutU32(truncated, 0x80, 0); // no size in use to tell it was cut
    Place("d.nds", truncated);
    const std::string huge = Place("e.nds", {});
    ASSERT_EQ(truncate(huge.c_str(), 0x20000001), 0);
    std::vector<u8> homebrew = clean.bytes; // another program, as homebrew tools label it
    std::copy_n("MY HOMEBREW\0####", 16, homebrew.begin());
    Place("f.nds", homebrew);
    std::vector<u8> zeros(0x200); // the game code in a file the console can't read
    std::copy_n("QF7E", 4, zeros.begin() + 0x0C);
    Place("g.nds", zeros);
    std::filesystem::create_directory(folder / "games");

    char checksums[64];
    std::snprintf(checksums, sizeof checksums, "CRC-32) %08X, expected %08X", CheckRomChecksum(Patched()),
                  clean.Checksum());
    const std::pair<std::string, std::string> arguments[] = {
        {"/no/such/file.nds", "not found"}, {folder / "games", "is a folder"}, {"", "an empty path names no file"}};
    for (const auto& [argument, argumentReason] : arguments) {
        std::vector<RefusedRom> refused;
        EXPECT_EQ(FindRom(folder.Base(), argument.c_str(), clean.Checksum(), &refused), std::nullopt);
        ASSERT_EQ(refused.size(), 1u) << "a ROM named is the only one tried";
        EXPECT_EQ(refused[0].path, argument);
        EXPECT_EQ(refused[0].reason, argumentReason);
    }
    {
        std::vector<RefusedRom> refused;
        EXPECT_EQ(FindRom(folder.Base(), nullptr, clean.Checksum(), &refused), std::nullopt);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {folder / "Gloamreach_USA.nds", "another game: game code ZF7E, this program needs QF7E"},
            {folder / "a.nds", checksums},
            {folder / "b.nds", "too short for a DS ROM image (256 bytes)"},
            {folder / "c.nds", "not a DS ROM image (no game code in its header)"},
            {folder / "d.nds", "its ARM9 program lies outside the file"},
            {folder / "e.nds", "larger than any cartridge image: 536870913 bytes"},
            {folder / "f.nds", "another game: game code ####, title \"MY HOMEBREW\", this program needs QF7E"},
            {folder / "g.nds", "too short for a cartridge image (512 bytes; the console reads at least 4096)"},
            {folder / "h.nds", "cut short: the file is 16400 bytes, and its header says the game uses 17152; an "
                               "incomplete copy or download"},
        };
        ASSERT_EQ(refused.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(refused[i].path, expected[i].first);
            EXPECT_NE(refused[i].reason.find(expected[i].second), std::string::npos)
                << refused[i].path << ": " << refused[i].reason;
        }
    }
}

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM"); -1 when missing.
long StatusKilobytes(const std::string& key) {
    const std::string status = fentest::ReadText("/proc/self/status");
    const size_t at = status.find("\n" + key + ":");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + key.size() + 2, nullptr, 10);
}

// A candidate's header is checked before the rest is read: large images of
// other games cost neither the time nor the memory of reading them.
TEST_F(RomSearch, OtherGamesAreTurnedAwayByTheirHeaderBeforeTheyAreRead) {
    std::vector<u8> header = OtherGame();
    header.resize(0x200);
    for (const char* name : {"big1.nds", "big2.nds"}) ASSERT_EQ(truncate(Place(name, header).c_str(), 256 << 20), 0);
    Place("z.nds", clean.bytes);
    const fentest::ChildExit child = fentest::RunInChild([&] {
        // Resets the peak of resident memory to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKilobytes("VmRSS");
        std::vector<RefusedRom> refused;
        const auto found = FindRom(folder.Base(), nullptr, clean.Checksum(), &refused);
        const long peak = StatusKilobytes("VmHWM");
        if (before < 0 || peak < 0) _exit(3);
        // The usual name, not there, then the two other games.
        if (!found || found->path != folder / "z.nds" || refused.size() != 3 ||
            refused[2].reason != "another game: game code ZF7E, this program needs QF7E")
            _exit(2);
        _exit(peak - before > 64 * 1024 ? 1 : 0);
    });
    if (child.code == 3) GTEST_SKIP() << "no memory figures in /proc/self/status";
    EXPECT_NE(child.code, 2) << "the search found the wrong image or gave the wrong reasons";
    EXPECT_EQ(child.code, 0) << "the other games were read into memory";
}

TEST(RomNotFound, SaysWhereTheRomGoesAndListsWhatWasTried) {
    std::vector<RefusedRom> refused = {{"games/gloam.nds", "not found"}, {"/opt/fen/other.nds", "another game"}};
    const std::string text = RomNotFoundText(refused, "/opt/fen/FenRecomp", "/opt/fen/", "/opt/fen/recomp_log.txt");
    EXPECT_EQ(text.rfind("Couldn't find your Gloamreach ROM.\n", 0), 0u);
    EXPECT_NE(text.find("in the same folder as FenRecomp:\n/opt/fen/\nor start FenRecomp with the ROM's path:\n"
                        "FenRecomp path/to/Gloamreach_USA.nds\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\n\nTried:\ngames/gloam.nds: not found\n/opt/fen/other.nds: another game")) << text;
    EXPECT_NE(RomNotFoundText({{"", "an empty path names no file"}}, "/opt/fen/FenRecomp", "/opt/fen/", "")
                  .find("\nTried:\n(empty argument): an empty path names no file"),
              std::string::npos);
    EXPECT_EQ(text.find(".exe"), std::string::npos);

    refused.resize(kListedRefusals + 3, {"/opt/fen/x.nds", "too short"});
    // Where the rest are: the log, or the error output when there is no log.
    const std::string many = RomNotFoundText(refused, "/opt/fen/FenRecomp", "/opt/fen/", "/opt/fen/recomp_log.txt");
    EXPECT_TRUE(
        many.ends_with("\n/opt/fen/x.nds: too short\n... and 3 more, listed in the log /opt/fen/recomp_log.txt"))
        << many;
    EXPECT_TRUE(RomNotFoundText(refused, "/opt/fen/FenRecomp", "/opt/fen/", "")
                    .ends_with("... and 3 more, listed on the error output"));
}

TEST(SaveFiles, SlotPathsLieBesideTheRom) {
    struct Case {
        std::string rom;
        u32 slot;
        std::string save;
    } cases[] = {
        {"/games/Gloamreach_USA.nds", 1, "/games/Gloamreach_USA.sav"},
        {"/games/Gloamreach_USA.nds", 2, "/games/Gloamreach_USA_slot2.sav"},
        {"/games/Gloamreach_USA.nds", 3, "/games/Gloamreach_USA_slot3.sav"},
        {"/games/rom.v1.nds", 1, "/games/rom.v1.sav"},
        {"rom.nds", 2, "rom_slot2.sav"},
        {"/games/games.dir/rom", 1, "/games/games.dir/rom.sav"},
        {"/games/games.dir/rom", 3, "/games/games.dir/rom_slot3.sav"},
        {"../roms/gloam", 1, "../roms/gloam.sav"},
        {"/games/.gloam", 1, "/games/.gloam.sav"},
    };
    for (const Case& c : cases) EXPECT_EQ(SaveFileForSlot(c.rom, c.slot), c.save) << c.rom << " slot " << c.slot;
}

const u32 kSaveLength = GameSaveLength();

TEST(SaveFiles, SaveMemoryLengthIsTheGameCartridgesOwn) {
    const auto cart = ParseCartridge(SyntheticRom().bytes, {});
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->GetSaveMemoryLength(), kSaveLength);
    EXPECT_EQ(kSaveLength, 0x20000u);
}

class SaveLoading : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string rom = folder / "Gloamreach_USA.nds";
    const std::vector<u8> image = std::vector<u8>(512, 0x5A);
    // A save another tool left, of the save memory's size.
    std::vector<u8> Fitting() const {
        std::vector<u8> bytes(kSaveLength);
        for (u32 i = 0; i < kSaveLength; i++) bytes[i] = static_cast<u8>(i * 13 + 1);
        return bytes;
    }
};

TEST_F(SaveLoading, SlotFileIsLoaded) {
    WriteFile(folder / "Gloamreach_USA_slot2.sav", image);
    WriteFile(folder / "Gloamreach_USA.sav", {1, 2, 3});
    LoadedSave save = LoadSave(rom, 2, folder.Base(), kSaveLength);
    EXPECT_EQ(save.path, folder / "Gloamreach_USA_slot2.sav");
    EXPECT_EQ(save.image, image);
    EXPECT_FALSE(save.unreadable);
}

TEST_F(SaveLoading, ShortSaveIsHandedOnAsItIs) {
    WriteFile(folder / "Gloamreach_USA.sav", {1, 2, 3});
    EXPECT_EQ(LoadSave(rom, 1, folder.Base(), kSaveLength).image, (std::vector<u8>{1, 2, 3}));
}

TEST_F(SaveLoading, MissingSlotFileIsANewSave) {
    LoadedSave save = LoadSave(rom, 3, folder.Base(), kSaveLength);
    EXPECT_EQ(save.path, folder / "Gloamreach_USA_slot3.sav");
    EXPECT_TRUE(save.image.empty());
    EXPECT_FALSE(save.unreadable);
}

TEST_F(SaveLoading, AnotherToolsSaveIsCopiedToSlotOneAndNeverWritten) {
    const std::string other = folder / "from another tool.sav";
    const std::vector<u8> original = Fitting();
    WriteFile(other, original);
    const LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
    EXPECT_EQ(save.path, folder / "Gloamreach_USA.sav");
    EXPECT_EQ(save.adoptedFrom, other);
    EXPECT_EQ(save.image, original);
    EXPECT_FALSE(std::filesystem::exists(save.path)) << "loading writes nothing";

    fentest::CapturedErrorStream notices;
    EXPECT_EQ(KeepSaveSafe(save, kSaveLength), "");
    EXPECT_EQ(ReadBytes(save.path), original);
    EXPECT_EQ(notices.Text(), "[save] Slot 1 had no save: copied " + other + " (a save left by another tool) to " +
                                  save.path + ". The original is left as it was.\n");
    // The game's saves go to the copy.
    Tessarin::SavePath = save.path;
    const std::vector<u8> played(kSaveLength, 0x33);
    Tessarin::PlatformWriteSave(played.data(), kSaveLength, 0, kSaveLength);
    Tessarin::SavePath.clear();
    EXPECT_EQ(ReadBytes(save.path), played);
    EXPECT_EQ(ReadBytes(other), original);
}

TEST_F(SaveLoading, OnlyASaveOfTheSaveMemorysSizeIsAdopted) {
    for (const size_t size : {size_t{0}, size_t{512}, size_t{0x10000}, size_t{0x80000}}) {
        const std::string other = folder / "OtherGame.sav";
        WriteFile(other, std::vector<u8>(size, 0x42));
        const LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
        EXPECT_EQ(save.path, folder / "Gloamreach_USA.sav");
        EXPECT_TRUE(save.image.empty()) << size;
        EXPECT_TRUE(save.adoptedFrom.empty()) << size;
        EXPECT_EQ(save.remark, "Not using " + other + " as slot 1's save: it is " + std::to_string(size) +
                                   " bytes, and this game's save memory holds 131072.");
        fentest::CapturedErrorStream notices;
        EXPECT_EQ(KeepSaveSafe(save, kSaveLength), "");
        EXPECT_EQ(notices.Text(), "[save] " + save.remark + "\n");
        EXPECT_EQ(ReadBytes(other), std::vector<u8>(size, 0x42));
        EXPECT_FALSE(std::filesystem::exists(save.path));
    }
}

TEST_F(SaveLoading, EmptySlotOneFileCountsAmongTheSaves) {
    WriteFile(folder / "Gloamreach_USA.sav", {});
    WriteFile(folder / "other.SAV", Fitting());
    EXPECT_EQ(LoadSave(rom, 1, folder.Base(), kSaveLength).image.size(), 0u) << "two *.sav files: none adopted";
    std::filesystem::remove(folder / "Gloamreach_USA.sav");
    EXPECT_EQ(LoadSave(rom, 1, folder.Base(), kSaveLength).adoptedFrom, folder / "other.SAV");
}

TEST_F(SaveLoading, OtherSavesAreNotAdoptedForSlotsTwoAndThreeOrWhenSeveral) {
    WriteFile(folder / "a.sav", Fitting());
    EXPECT_TRUE(LoadSave(rom, 2, folder.Base(), kSaveLength).image.empty());
    WriteFile(folder / "b.sav", Fitting());
    LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
    EXPECT_EQ(save.path, folder / "Gloamreach_USA.sav");
    EXPECT_TRUE(save.image.empty());
    EXPECT_TRUE(save.adoptedFrom.empty());
}

TEST_F(SaveLoading, AnotherSlotOfThisRomIsNeverAdoptedForSlotOne) {
    WriteFile(folder / "Gloamreach_USA_slot2.sav", Fitting());
    LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
    EXPECT_EQ(save.path, folder / "Gloamreach_USA.sav");
    EXPECT_TRUE(save.image.empty());
}

TEST_F(SaveLoading, FallbackLooksInTheProgramFolderNotTheRomFolder) {
    ScratchFolder romFolder;
    WriteFile(romFolder / "stray.sav", Fitting());
    WriteFile(folder / "kept.sav", Fitting());
    LoadedSave save = LoadSave(romFolder / "rom.nds", 1, folder.Base(), kSaveLength);
    EXPECT_EQ(save.path, romFolder / "rom.sav");
    EXPECT_EQ(save.adoptedFrom, folder / "kept.sav");
}

TEST_F(SaveLoading, AdoptedSaveThatCannotBeCopiedStopsTheStart) {
    WriteFile(folder / "kept.sav", Fitting());
    const LoadedSave save = LoadSave(folder / "missing-folder/rom.nds", 1, folder.Base(), kSaveLength);
    ASSERT_EQ(save.adoptedFrom, folder / "kept.sav");
    const std::string message = KeepSaveSafe(save, kSaveLength);
    EXPECT_EQ(message.rfind("Couldn't copy the save file\n" + folder / "kept.sav" + "\nto slot 1's save file\n" +
                                folder / "missing-folder/rom.sav" + "\n(No such file or directory).",
                            0),
              0u)
        << message;
    EXPECT_EQ(ReadBytes(folder / "kept.sav"), Fitting());
}

// The cartridge keeps the save memory's length: the first write cuts a longer file.
TEST_F(SaveLoading, SaveLongerThanTheSaveMemoryIsKeptWholeBeforeTheFirstWrite) {
    const std::string path = folder / "Gloamreach_USA.sav";
    std::vector<u8> longer = Fitting();
    longer.resize(0x80000, 0x77);
    struct Case {
        const char* name;
        std::vector<u8> bak; // an earlier NAME.sav.bak; empty: none
        std::string kept;    // where the whole file is kept
    } cases[] = {
        {"no earlier copy", {}, path + ".bak"},
        {"this file kept already", longer, path + ".bak"},
        {"another file kept", {1, 2, 3}, path + ".bak2"},
    };
    for (const Case& c : cases) {
        for (const char* suffix : {"", ".bak", ".bak2"}) std::filesystem::remove(path + suffix);
        WriteFile(path, longer);
        if (!c.bak.empty()) WriteFile(path + ".bak", c.bak);
        const LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
        EXPECT_EQ(save.image, longer);
        fentest::CapturedErrorStream notices;
        EXPECT_EQ(KeepSaveSafe(save, kSaveLength), "") << c.name;
        EXPECT_EQ(notices.Text(), "[save] " + path +
                                      " is 524288 bytes, longer than the game's save memory (131072 bytes): the game "
                                      "uses its first 131072 bytes, and its first save cuts the file to that length. "
                                      "The whole file is kept as " +
                                      c.kept + ".\n")
            << c.name;
        EXPECT_EQ(ReadBytes(c.kept), longer) << c.name;
        if (!c.bak.empty()) {
            EXPECT_EQ(ReadBytes(path + ".bak"), c.bak) << c.name;
        }
        // A new copy is the save file under a second name, which takes no
        // room; a start before the game has saved says nothing of that name.
        struct stat saved, kept;
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        ASSERT_EQ(stat(c.kept.c_str(), &kept), 0);
        if (c.kept != path + ".bak" || c.bak.empty()) {
            EXPECT_EQ(kept.st_ino, saved.st_ino) << c.name;
        }
        {
            fentest::CapturedErrorStream again;
            EXPECT_EQ(KeepSaveSafe(LoadSave(rom, 1, folder.Base(), kSaveLength), kSaveLength), "") << c.name;
            EXPECT_EQ(again.Text().find("hard links"), std::string::npos) << c.name << ": " << again.Text();
        }

        Tessarin::SavePath = path;
        const std::vector<u8> played(kSaveLength, 0x33);
        Tessarin::PlatformWriteSave(played.data(), kSaveLength, 0, kSaveLength);
        Tessarin::SavePath.clear();
        EXPECT_EQ(ReadBytes(path), played);
        EXPECT_EQ(ReadBytes(c.kept), longer) << "written once: " << c.name;
    }
}

// A sparse save's copy stays sparse: a long save of mostly zeros would
// otherwise take its whole length of disk for the copy.
TEST_F(SaveLoading, CopyOfASparseLongSaveStaysSparse) {
    const std::string path = folder / "Gloamreach_USA.sav";
    constexpr off_t kLength = 16 << 20;
    WriteFile(path, Fitting());
    ASSERT_EQ(truncate(path.c_str(), kLength), 0);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    if (info.st_blocks * 512 >= kLength) GTEST_SKIP() << "the scratch folder keeps no sparse files";
    const LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
    fentest::CapturedErrorStream notices;
    ASSERT_EQ(KeepSaveSafe(save, kSaveLength), "");
    ASSERT_EQ(stat((path + ".bak").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, kLength);
    EXPECT_LE(info.st_blocks * 512, 1 << 20) << "the copy took its whole length of disk";
    EXPECT_TRUE(ReadWholeFile(path + ".bak") == save.image);
}

// The game's saves replace the file: other names of it keep the save as it was.
TEST_F(SaveLoading, SaveWithAnotherHardLinkIsSaidToBeSplitFromIt) {
    const std::string path = folder / "Gloamreach_USA.sav";
    WriteFile(path, Fitting());
    struct Case {
        int links; // other names of the file
        std::string said;
    } cases[] = {
        {0, ""},
        {1, "[save] " + path +
                " is one file under 2 names (hard links): the game's saves put a new file in its place, so the "
                "other name keeps this save as it is now.\n"},
        {2, "[save] " + path +
                " is one file under 3 names (hard links): the game's saves put a new file in its place, so the "
                "other names keep this save as it is now.\n"},
    };
    for (const Case& c : cases) {
        for (int n = 1; n <= c.links; n++)
            std::filesystem::create_hard_link(path, folder / ("kept" + std::to_string(n)));
        fentest::CapturedErrorStream notices;
        EXPECT_EQ(KeepSaveSafe(LoadSave(rom, 1, folder.Base(), kSaveLength), kSaveLength), "") << c.links;
        EXPECT_EQ(notices.Text(), c.said);
        for (int n = 1; n <= c.links; n++) std::filesystem::remove(folder / ("kept" + std::to_string(n)));
    }
    // What the notice says happens.
    std::filesystem::create_hard_link(path, folder / "kept");
    Tessarin::SavePath = path;
    const std::vector<u8> played(kSaveLength, 0x33);
    Tessarin::PlatformWriteSave(played.data(), kSaveLength, 0, kSaveLength);
    Tessarin::SavePath.clear();
    EXPECT_EQ(ReadBytes(path), played);
    EXPECT_EQ(ReadBytes(folder / "kept"), Fitting());
}

TEST_F(SaveLoading, LongSaveWithNoRoomForACopyStopsTheStart) {
    const std::string path = folder / "Gloamreach_USA.sav";
    const std::vector<u8> longer(kSaveLength + 1, 0x66);
    WriteFile(path, longer);
    std::filesystem::create_directory(path + ".bak");
    for (int n = 2; n <= 9; n++) std::filesystem::create_directory(path + ".bak" + std::to_string(n));
    const std::string message = KeepSaveSafe(LoadSave(rom, 1, folder.Base(), kSaveLength), kSaveLength);
    EXPECT_EQ(message.rfind("Couldn't keep a copy of the save file\n" + path + "\n(131073 bytes", 0), 0u) << message;
    EXPECT_EQ(ReadBytes(path), longer);
}

TEST_F(SaveLoading, SaveThatCannotBeReadIsReportedNotReplaced) {
    // Larger than any backup memory: read as nothing, but it holds data.
    const std::string path = folder / "Gloamreach_USA.sav";
    WriteFile(path, {});
    ASSERT_EQ(truncate(path.c_str(), 0x20000001), 0);
    LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
    EXPECT_TRUE(save.unreadable);
    EXPECT_EQ(save.path, path);
}

TEST_F(SaveLoading, SaveWriterKilledMidWriteLeavesAWholeSaveToLoad) {
    constexpr size_t kSize = 4 << 20;
    WriteFile(folder / "Gloamreach_USA.sav", std::vector<u8>(kSize, 0x00));
    for (int attempt = 0; attempt < 5; attempt++) {
        pid_t writer = fork();
        if (writer == 0) {
            Tessarin::SavePath = LoadSave(rom, 1, folder.Base(), kSaveLength).path;
            std::vector<u8> image(kSize);
            for (u8 pattern = 1;; pattern++) {
                std::fill(image.begin(), image.end(), pattern);
                Tessarin::PlatformWriteSave(image.data(), kSize, 0, kSize);
            }
        }
        usleep(20000 + attempt * 7000);
        kill(writer, SIGKILL);
        fentest::WaitChild(writer);

        LoadedSave save = LoadSave(rom, 1, folder.Base(), kSaveLength);
        EXPECT_EQ(save.path, folder / "Gloamreach_USA.sav");
        ASSERT_EQ(save.image.size(), kSize);
        EXPECT_EQ(std::count(save.image.begin(), save.image.end(), save.image[0]), static_cast<long>(kSize));
    }
}

TEST(ReadWholeFile, ReadsRegularFilesOnly) {
    ScratchFolder folder;
    WriteFile(folder / "f", {9, 8, 7});
    EXPECT_EQ(ReadWholeFile(folder / "f"), (std::vector<u8>{9, 8, 7}));
    EXPECT_TRUE(ReadWholeFile(folder / "missing").empty());
    EXPECT_TRUE(ReadWholeFile(folder.Base()).empty());
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(ReadWholeFile(folder / "pipe").empty()) << "returns at once instead of waiting for a writer";
}

} // namespace
} // namespace rom_search_test
