// Host tool run at build time: packs an ARM9 and an ARM7 program into a DS
// ROM image with a header the cartridge parser and direct boot accept.
//
//   rom_builder <out.nds> <title> <game code> <arm9.bin> <arm9 load> <arm9 entry>
//               <arm7.bin> <arm7 load> <arm7 entry> [dsi:<w0>,...,<w11>]
//
// With the dsi argument the header marks a DSi-mode title and carries the
// twelve NWRAM setting words (bank bytes, both CPUs' windows, protection).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Programs sit at the offsets a retail image uses: the ARM9 program right
// after the 16 KiB header area, the ARM7 program on the next 512-byte line.
constexpr uint32_t kArm9RomOffset = 0x4000;
constexpr uint32_t kAlign = 0x200;

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rom_builder: cannot read %s\n", path);
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put32(std::vector<uint8_t>& rom, uint32_t offset, uint32_t v) {
    for (int i = 0; i < 4; i++) rom[offset + i] = uint8_t(v >> (8 * i));
}

// The header checksum: CRC-16 with the reflected polynomial 0xA001, seeded 0xFFFF.
uint16_t HeaderCrc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int b = 0; b < 8; b++) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint32_t AlignUp(uint32_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }

} // namespace

int main(int argc, char** argv) {
    if (argc != 10 && argc != 11) {
        std::fprintf(stderr,
                     "usage: rom_builder out title code arm9.bin load entry arm7.bin load entry [dsi:words]\n");
        return 1;
    }
    uint32_t nwram[12] = {};
    const bool dsi = argc == 11;
    if (dsi) {
        const char* p = argv[10];
        if (std::strncmp(p, "dsi:", 4) != 0) {
            std::fprintf(stderr, "rom_builder: the last argument is dsi:<twelve words>\n");
            return 1;
        }
        p += 4;
        for (int i = 0; i < 12; i++) {
            char* end = nullptr;
            nwram[i] = uint32_t(std::strtoul(p, &end, 0));
            if (end == p || (i < 11 && *end != ',') || (i == 11 && *end != 0)) {
                std::fprintf(stderr, "rom_builder: dsi: takes twelve comma-separated words\n");
                return 1;
            }
            p = end + 1;
        }
    }
    const char* title = argv[2];
    const char* code = argv[3];
    if (std::strlen(title) > 12 || std::strlen(code) != 4) {
        std::fprintf(stderr, "rom_builder: the title takes at most 12 characters, the game code 4\n");
        return 1;
    }
    std::vector<uint8_t> arm9 = ReadFile(argv[4]);
    std::vector<uint8_t> arm7 = ReadFile(argv[7]);
    const uint32_t arm9Load = uint32_t(std::strtoul(argv[5], nullptr, 0));
    const uint32_t arm9Entry = uint32_t(std::strtoul(argv[6], nullptr, 0));
    const uint32_t arm7Load = uint32_t(std::strtoul(argv[8], nullptr, 0));
    const uint32_t arm7Entry = uint32_t(std::strtoul(argv[9], nullptr, 0));

    const uint32_t arm7RomOffset = AlignUp(kArm9RomOffset + uint32_t(arm9.size()));
    const uint32_t used = AlignUp(arm7RomOffset + uint32_t(arm7.size()));
    // The chip's capacity field counts 128 KiB << n; the image is padded to it.
    uint32_t capacity = 0;
    while ((0x20000u << capacity) < used) capacity++;
    std::vector<uint8_t> rom(0x20000u << capacity, 0xFF);
    std::fill(rom.begin(), rom.begin() + kArm9RomOffset, 0);

    std::memcpy(&rom[0x00], title, std::strlen(title));
    std::memcpy(&rom[0x0C], code, 4);
    std::memcpy(&rom[0x10], "01", 2);
    rom[0x14] = uint8_t(capacity);
    Put32(rom, 0x20, kArm9RomOffset);
    Put32(rom, 0x24, arm9Entry);
    Put32(rom, 0x28, arm9Load);
    Put32(rom, 0x2C, uint32_t(arm9.size()));
    Put32(rom, 0x30, arm7RomOffset);
    Put32(rom, 0x34, arm7Entry);
    Put32(rom, 0x38, arm7Load);
    Put32(rom, 0x3C, uint32_t(arm7.size()));
    Put32(rom, 0x60, 0x00586000); // normal-mode ROM control word
    Put32(rom, 0x64, 0x001808F8); // key-1 mode ROM control word
    Put32(rom, 0x80, used);
    Put32(rom, 0x84, 0x4000);
    if (dsi) {
        rom[0x12] = 0x02; // DSi only
        for (int i = 0; i < 12; i++) Put32(rom, 0x180 + 4 * i, nwram[i]);
        Put32(rom, 0x1B0, 0x00000001); // region: a DSi title names at least one
    }
    const uint16_t crc = HeaderCrc16(rom.data(), 0x15E);
    rom[0x15E] = uint8_t(crc);
    rom[0x15F] = uint8_t(crc >> 8);

    std::memcpy(&rom[kArm9RomOffset], arm9.data(), arm9.size());
    std::memcpy(&rom[arm7RomOffset], arm7.data(), arm7.size());

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
    if (!out) {
        std::fprintf(stderr, "rom_builder: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
