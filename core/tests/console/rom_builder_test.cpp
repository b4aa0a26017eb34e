// The images rom_builder packs: a header whose checksum and program fields
// hold, and programs at the offsets the header names.
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/firmware.h"
#include "core/tests/console/test_rom.h"
#include "test_paths.h"

namespace Tessarin::console_test {
namespace rom_builder_test {
namespace {

u32 Word(const std::vector<u8>& rom, u32 offset) {
    u32 v;
    std::memcpy(&v, &rom[offset], 4);
    return v;
}

std::vector<u8> ReadProgram(const std::string& name) {
    std::ifstream in(std::string(FEN_CONSOLE_ROM_DIR) + "/" + name + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RomBuilder, EveryTestRomHasAValidHeaderAndItsPrograms) {
    const char* kRoms[] = {"system", "sound", "spi", "scene2d", "scene3d"};
    struct Program {
        const char* cpu;
        u32 fields, load;
    } programs[] = {{"arm9", 0x20, 0x02000000}, {"arm7", 0x30, 0x03800000}};
    for (const char* name : kRoms) {
        SCOPED_TRACE(name);
        std::vector<u8> rom = LoadRomImage(name);
        ASSERT_GE(rom.size(), 0x20000u);
        EXPECT_EQ(rom.size() & (rom.size() - 1), 0u) << "padded to a power of two";
        EXPECT_EQ(0x20000u << rom[0x14], rom.size()) << "capacity field";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rom[0x0C]), 4), "FNCT");
        u16 crc = u16(rom[0x15E] | rom[0x15F] << 8);
        EXPECT_EQ(FirmwareCrc16(rom.data(), 0x15E, 0xFFFF), crc) << "header checksum";
        for (const Program& p : programs) {
            std::vector<u8> bin = ReadProgram(std::string(name) + "_" + p.cpu);
            u32 offset = Word(rom, p.fields), size = Word(rom, p.fields + 0xC);
            EXPECT_EQ(Word(rom, p.fields + 4), p.load) << p.cpu << " entry";
            EXPECT_EQ(Word(rom, p.fields + 8), p.load) << p.cpu << " load address";
            ASSERT_EQ(size, bin.size()) << p.cpu << " size";
            ASSERT_LE(u64(offset) + size, rom.size());
            EXPECT_EQ(offset % 0x200, 0u);
            EXPECT_TRUE(std::equal(bin.begin(), bin.end(), rom.begin() + offset)) << p.cpu << " program bytes";
        }
    }
}

} // namespace
} // namespace rom_builder_test
} // namespace Tessarin::console_test
