// The game's save chip, a 128 KiB EEPROM, made from a save file as the front
// end makes it (the file cut or padded with 0xFF) and driven by a stream of
// chip selections. Every byte the chip answers is checked against a model of
// the chip written here from its command table, and after every write the
// save file must hold the chip's contents whole.
//
// Input: one byte for the save file (bits 0-1: none, shorter than the chip,
// the chip's size, longer; bits 2-7 seed its bytes), two bytes of length for
// the shorter and longer files, then selections. A selection's first byte
// names its kind in bits 5-7 and a count n = (bits 0-4) + 1:
//   0: n raw bytes, command byte included     4: read: 0x03, 3 address bytes, n bytes read
//   1: write enable (0x06) alone              5: read status: 0x05 and n bytes
//   2: 0x06, then write: 0x02, 3 address      6: write status: 0x01 and one byte
//      bytes, n data bytes                    7: write disable (0x04) alone
//   3: the write without the write enable
// Each selection ends with the chip's release.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/cart/nds_cart.h"
#include "core/fuzz/fuzz_common.h"
#include "core/platform.h"

using namespace fenfuzz;
using namespace Tessarin;

namespace {

constexpr u32 kChipSize = 0x20000;
constexpr u32 kAddressBytes = 3;

[[noreturn]] void Fail(const char* what, u32 detail = 0) {
    std::fprintf(stderr, "%s (%X)\n", what, detail);
    std::abort();
}

// The EEPROM as its command table describes it.
struct ChipModel {
    Bytes memory;
    u8 status = 0;
    u32 position = 0;
    u8 command = 0;
    u32 address = 0;
    u32 changed = 0;

    void Select() { position = 0; }

    u8 Transfer(u8 byte) {
        if (position == 0) {
            if (byte == 0x06 || byte == 0x04) {
                status = byte == 0x06 ? (status | 0x02) : (status & ~0x02);
                return 0;
            }
            command = byte;
            address = 0;
            position = 1;
            return 0xFF;
        }
        const u32 p = position++;
        const bool addressByte = p <= kAddressBytes;
        switch (command) {
        case 0x01:
            if (p == 1) status = (byte & 0x0C) | (status & 0x01);
            return 0;
        case 0x02:
            if (addressByte) {
                address = address << 8 | byte;
                changed = 0;
                return 0;
            }
            if (status & 0x02) {
                memory[address & (kChipSize - 1)] = byte;
                changed++;
            }
            address++;
            return 0;
        case 0x03:
            if (addressByte) {
                address = address << 8 | byte;
                return 0;
            }
            return memory[address++ & (kChipSize - 1)];
        case 0x05: return status;
        default: return 0xFF;
        }
    }

    // True when the chip writes its memory back to the save file.
    bool Release() {
        if (!(status & 0x02) || changed == 0) return false;
        status &= ~0x02;
        changed = 0;
        return true;
    }
};

Bytes Selection(u8 kind, u8 count, const Bytes& rest) {
    Bytes in{u8(kind << 5 | (count - 1))};
    in.insert(in.end(), rest.begin(), rest.end());
    return in;
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    // A save file of the chip's size; write 4 bytes across the end of the chip,
    // read them back, then the status.
    Bytes in{2 | 0x54, 0, 0};
    const Bytes write = Selection(2, 4, {0x01, 0xFF, 0xFE, 0xA1, 0xA2, 0xA3, 0xA4});
    const Bytes read = Selection(4, 6, {0x01, 0xFF, 0xFE});
    const Bytes status = Selection(5, 2, {});
    for (const Bytes* part : {&write, &read, &status}) in.insert(in.end(), part->begin(), part->end());
    WriteSeed(dir, "write_read", in);
    // A longer file cut at the first write; a status write; a write without enable.
    in = {3 | 0x20, 0x00, 0x10};
    for (const Bytes& part : {Selection(6, 1, {0x0F}), Selection(5, 1, {}), Selection(3, 2, {0, 0, 0, 9, 9}),
                              Selection(1, 1, {}), Selection(0, 6, {0x02, 0, 1, 0, 0x55, 0x66})})
        in.insert(in.end(), part.begin(), part.end());
    WriteSeed(dir, "long_file_status", in);
    // No file: a new save; raw commands with the enable in the same selection.
    in = {0, 0, 0};
    for (const Bytes& part : {Selection(0, 7, {0x06, 0x02, 0x00, 0x12, 0x34, 0xEE, 0xDD}), Selection(7, 1, {}),
                              Selection(0, 4, {0x9F, 0, 0, 0})})
        in.insert(in.end(), part.begin(), part.end());
    WriteSeed(dir, "new_save_raw", in);
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const std::string path = FreshScratch("savechip") + "/game.sav";
    if (size < 3) return 0;

    // The save file as the user has it.
    const u32 length = data[1] | data[2] << 8;
    u32 fileSize = 0;
    switch (data[0] & 3) {
    case 1: fileSize = length % kChipSize; break;
    case 2: fileSize = kChipSize; break;
    case 3: fileSize = kChipSize + 1 + length; break;
    default: break;
    }
    static Bytes file;
    file.resize(fileSize);
    for (u32 i = 0; i < fileSize; i++) file[i] = u8(i * (data[0] | 1) + (i >> 9));
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (data[0] & 3) WriteFile(path, file.data(), file.size());

    // The cartridge as the program builds it from what it read.
    static const Bytes rom = GameRom();
    auto cart = ParseCart(rom, &file);
    auto* chip = dynamic_cast<NDSCart::CartRetail*>(cart.get());
    if (!chip || chip->ChipKind() != NDSCart::SaveChip_Eeprom || chip->GetSaveMemoryLength() != kChipSize)
        Fail("the game's cartridge has no 128 KiB EEPROM");
    static ChipModel model;
    model = ChipModel{std::move(model.memory)};
    model.memory.assign(kChipSize, 0xFF);
    std::copy_n(file.begin(), std::min<size_t>(file.size(), kChipSize), model.memory.begin());
    if (std::memcmp(chip->GetSaveMemory(), model.memory.data(), kChipSize) != 0)
        Fail("the chip does not hold the save file cut or padded");

    SavePath = path;
    const u32 writesBefore = SaveWriteCount;
    u32 writes = 0;
    for (size_t at = 3; at < size;) {
        const u8 kind = data[at] >> 5;
        const u32 count = (data[at] & 0x1F) + 1u;
        at++;
        Bytes sent;
        auto take = [&](u32 n) {
            for (u32 i = 0; i < n; i++) sent.push_back(at < size ? data[at++] : 0);
        };
        switch (kind) {
        case 0: take(count); break;
        case 1: sent = {0x06}; break;
        case 2:
        case 3:
            if (kind == 2) sent = {0x06};
            sent.push_back(0x02);
            take(kAddressBytes + count);
            break;
        case 4:
            sent = {0x03};
            take(kAddressBytes);
            sent.resize(sent.size() + count, 0);
            break;
        case 5:
            sent = {0x05};
            sent.resize(1 + count, 0);
            break;
        case 6:
            sent = {0x01};
            take(1);
            break;
        default: sent = {0x04}; break;
        }

        chip->SpiSelect();
        model.Select();
        for (u8 byte : sent) {
            const u8 answer = chip->SpiTransfer(byte);
            if (answer != model.Transfer(byte)) Fail("the chip answered other than its command table says", byte);
        }
        chip->SpiRelease();
        if (model.Release()) {
            writes++;
            if (SaveWriteCount - writesBefore != writes) Fail("a write was not written back", writes);
            if (!FileHolds(path, model.memory)) Fail("the save file is not the chip's contents after a write");
        } else if (SaveWriteCount - writesBefore != writes) {
            Fail("written back with nothing written", writes);
        }
        if (chip->Status() != model.status) Fail("the status differs", chip->Status());
    }
    if (std::memcmp(chip->GetSaveMemory(), model.memory.data(), kChipSize) != 0)
        Fail("the chip's contents differ from the model's");
    if (writes == 0 && (data[0] & 3) && !FileHolds(path, file)) Fail("the save file changed without a write");
    if (writes == 0 && !(data[0] & 3) && std::filesystem::exists(path, ec))
        Fail("a save file was made without a write");
    SavePath.clear();
    return 0;
}
