// The settings image on the real CRC, copy and heap routines: slot commits
// against a recording double of overlay 0's settings writer, and key entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace wl_settings_test {
namespace {
using namespace ov02test;

class Ov2WlSettingsTest : public Ov2Test {
protected:
    static constexpr u32 kImageVar = 0x02100300, kImage = 0x02106000, kWorkRecord = kImage + 0x400;
    static constexpr u32 kTable = kImage + 0x4F8, kText = 0x02101800;
    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        Plant32(0x02347E14, kImageVar), Plant32(kImageVar, kImage);
        Fill(kImage, 0x6F8, 0);
        // The CRC-16 table the overlay base builds (reflected polynomial 0xA001).
        for (u32 n = 0; n < 256; n++) {
            u32 c = n;
            for (int b = 0; b < 8; b++) c = c & 1 ? (c >> 1) ^ 0xA001 : c >> 1;
            Put16(kTable + 2 * n, c);
        }
        for (u32 k = 0; k < 4; k++)
            for (u32 i = 0; i < 254; i++) Put8(Slot(k) + i, (k * 37 + i * 11) & 0xFF);
        // SvcAuxSettingsWriteMarked (image slots, four flag words, 256-byte work block).
        Fake(SvcAuxSettingsWriteMarked_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kImage);
            EXPECT_EQ(r[2] % 32, 0u) << "the work block is aligned to 32 bytes";
            for (u32 i = 0; i < 256; i++) EXPECT_EQ(RecompRead8(r[2] + i), 0u);
            std::vector<u32> flags;
            for (u32 k = 0; k < 4; k++) flags.push_back(RecompRead32(r[1] + 4 * k) != 0);
            written.push_back(flags);
            workBlock = r[2];
        });
    }
    static u32 Slot(u32 k) { return kImage + 256 * k; }
    u32 Crc(u32 k) {
        u32 c = 0;
        for (u32 i = 0; i < 254; i++) c = Peek16(kTable + 2 * ((c ^ Peek8(Slot(k) + i)) & 0xFF)) ^ (c >> 8);
        return c;
    }
    void Text(const std::string& s) {
        Fill(kText, 48, 0);
        for (size_t i = 0; i < s.size(); i++) Put8(kText + static_cast<u32>(i), s[i]);
    }
    std::vector<u32> Key() {
        std::vector<u32> out;
        for (u32 i = 0; i < 16; i++) out.push_back(Peek8(kWorkRecord + 128 + i));
        return out;
    }
    std::vector<std::vector<u32>> written;
    u32 workBlock = 0;
};

TEST_F(Ov2WlSettingsTest, CommitKeepsTheInUseMaskAndWritesTheTouchedSlots) {
    const struct {
        u32 slot, status, mask, maskAfter;
        std::vector<u32> dirty;
    } cases[] = {
        {3, 255, 0b101, 0b101, {0, 0, 0, 1}},  // slot 3 is outside the mask
        {1, 255, 0b011, 0b001, {1, 1, 0, 0}},  // emptied: bit 1 cleared in both copies
        {2, 0x00, 0b001, 0b101, {1, 1, 1, 0}}, // filled: bit 2 set
        {2, 255, 0b001, 0b001, {0, 0, 1, 0}},  // already clear: only the slot itself
        {0, 0x10, 0b001, 0b001, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        written.clear();
        Put8(Slot(c.slot) + 231, c.status);
        Put8(Slot(0) + 239, c.mask);
        Put8(Slot(1) + 239, 0x80 | c.mask); // only slot 0's copy is looked at
        for (u32 k = 0; k < 4; k++) Put16(Slot(k) + 254, 0xBEEF);
        const size_t used = Blocks(Peek32(kHeapHandle) + kHeapUsedList).size();
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlSettingsFill_routine, {c.slot}).r0, 0u);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0], c.dirty);
        EXPECT_EQ(Blocks(Peek32(kHeapHandle) + kHeapUsedList).size(), used) << "the work block is released";
        // The in-use mask in both copies (slot 1's changes with slot 0's), each touched slot's CRC;
        // the zeroed work block left behind in the heap, with the headers the heap wrote for it and
        // the free rest behind it before merging them back.
        std::vector<ChangedBytes> want{
            At8(Slot(0) + 239, c.maskAfter),
            At8(Slot(1) + 239, 0x80 | c.maskAfter),
            ZerosAt(workBlock, 256),
            {workBlock - kMemHeaderBytes, Bytes(workBlock - kMemHeaderBytes, kMemHeaderBytes)},
            {workBlock + 256, Bytes(workBlock + 256, kMemHeaderBytes)}};
        for (u32 k = 0; k < 4; k++)
            if (c.dirty[k]) want.push_back(At16(Slot(k) + 254, Crc(k)));
        watch.ExpectChanges(want + HeapBookkeeping(kArena, headers));
    }
}

TEST_F(Ov2WlSettingsTest, KeysAreTakenAsHexadecimalDigitsOrAsText) {
    const auto bytes = [](std::initializer_list<u32> b) {
        std::vector<u32> v(b);
        v.resize(16);
        return v;
    };
    const struct {
        std::string text;
        std::vector<u32> key;
        u32 type;
    } cases[] = {
        {"", bytes({}), 0},
        {"0123456789", bytes({0x01, 0x23, 0x45, 0x67, 0x89}), 1},
        {"abcdefABCDEF0123456789aBcD",
         bytes({0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}), 2},
        {"ffffffffffffffffffffffffffffffff", std::vector<u32>(16, 0xFF), 3},
        {"hello", bytes({'h', 'e', 'l', 'l', 'o', 0, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}),
         4 | 1},
        {"thirteen char", bytes({'t', 'h', 'i', 'r', 't', 'e', 'e', 'n', ' ', 'c', 'h', 'a', 'r', 0, 0x5A, 0x5A}),
         4 | 2},
        {"twenty characters!!!",
         bytes({'t', 'w', 'e', 'n', 't', 'y', ' ', 'c', 'h', 'a', 'r', 'a', 'c', 't', 'e', 'r'}), 4 | 3},
        // Beside the digit lengths 10 and 26: text, and of neither text key length.
        {"0123456789a", bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 0, 0x5A, 0x5A, 0x5A, 0x5A}),
         4 | 3},
        {"0123456789abcdef0123456789x",
         bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}), 4 | 3},
        // Longer than 32: counted as 32, so its first 32 digits make the key.
        {"00112233445566778899aabbccddeeff0123456789",
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Text(c.text);
        for (u32 i = static_cast<u32>(c.text.size()) + 1; i < 48; i++) Put8(kText + i, 0x5A);
        Fill(kWorkRecord + 128, 16, 0xEE);
        Put8(kWorkRecord + 230, 0xFB); // bits 3-7 set, key type 3, text bit clear
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlKeyTextSet_routine, {kText});
        EXPECT_EQ(Key(), c.key);
        // The key field and the type byte only: nothing past the key field.
        std::vector<u8> key(c.key.begin(), c.key.end());
        watch.ExpectChanges({{kWorkRecord + 128, key}, At8(kWorkRecord + 230, c.type)});
    }
}

TEST_F(Ov2WlSettingsTest, HexDigitValues) {
    // ':' just past the digits already counts as a letter.
    const struct {
        u32 c, v;
    } cases[] = {{'0', 0},  {'9', 9},          {'A', 10},         {'F', 15}, {'a', 10},
                 {'f', 15}, {'G', 0xFFFFFFF0}, {'!', 0xFFFFFFF1}, {':', 3}};
    MemoryWatch watch = WatchMemory();
    for (const auto& c : cases) EXPECT_EQ(Call(Ov2HexDigitValue_routine, {c.c}).r0, c.v) << c.c;
    watch.ExpectUnchanged();
}

} // namespace
} // namespace wl_settings_test
