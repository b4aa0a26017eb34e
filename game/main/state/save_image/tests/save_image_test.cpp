// The game state's save image against a host bit packer written from the field
// table, round trips, truncation of wide fields, and loading damaged images.
#include <random>

#include "game/main/state/tests/save_fakes.h"

namespace save_image_test {
namespace {

using namespace state3test;

constexpr u32 kImage = 0x02260000, kImageBytes = 3458;
constexpr u32 kStream = 0x02250000, kOne = 0x02250100;
constexpr u32 kImageBits = 27662;
// The stream record in the routines' own frame: below the five saved registers.
constexpr u32 kFrameStream = 0x023F0000 - 20 - 16;

// One field of the image: its GameState offset, width in memory and saved bits.
struct Field {
    u32 offset, bytes, bits;
};

// The image's fields in stream order, from the table.
std::vector<Field> ImageFields() {
    std::vector<Field> out;
    for (u32 a = 0; a < 3; a++)
        for (u32 k = 0; k < 50; k++) {
            const u32 rec = 300 * a + 6 * k;
            out.push_back({rec + 0, 1, 8});
            out.push_back({rec + 2, 2, 11});
            out.push_back({rec + 4, 2, 11});
            out.push_back({rec + 1, 1, 3});
        }
    for (u32 j = 0; j < 1000; j++) out.push_back({906 + 2 * j, 2, 11});
    for (u32 j = 0; j < 1000; j++) out.push_back({2906 + 2 * j, 2, 11});
    for (u32 s = 0; s < 2; s++) {
        for (u32 e = 0; e < 8; e++)
            out.push_back({4912 + 32 * s + 4 * e, 2, 11}), out.push_back({4914 + 32 * s + 4 * e, 2, 11});
        for (u32 e = 0; e < 4; e++)
            out.push_back({4980 + 16 * s + 4 * e, 2, 11}), out.push_back({4982 + 16 * s + 4 * e, 2, 11});
    }
    for (u32 a = 0; a < 3; a++) out.push_back({5012 + 4 * a, 4, 24});
    out.push_back({5024, 4, 24});
    out.push_back({5028, 2, 12});
    out.push_back({5030, 2, 12});
    out.push_back({5032, 2, 8});
    out.push_back({5034, 1, 8});
    out.push_back({5036, 4, 16});
    out.push_back({5040, 2, 16});
    out.push_back({5042, 2, 16});
    return out;
}

class SaveImageTest : public State3Test {
protected:
    void SetUp() override {
        State3Test::SetUp();
        for (u32 pool : {0x0200DC40u, 0x0200DF28u}) Plant32(pool, kStateCell);
    }
    u32 Read(u32 address, u32 bytes) {
        u32 v = 0;
        for (u32 i = 0; i < bytes; i++) v |= static_cast<u32>(Peek8(address + i)) << (8 * i);
        return v;
    }
    void Write(u32 address, u32 bytes, u32 v) {
        for (u32 i = 0; i < bytes; i++) Put8(address + i, v >> (8 * i));
    }
    // Every byte of GameState from a generator; returns the expected image.
    std::vector<u8> FillState(std::mt19937& rng) {
        for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, rng());
        BitPacker packer;
        for (const Field& fl : ImageFields()) packer.Put(Read(kState + fl.offset, fl.bytes), fl.bits);
        EXPECT_EQ(packer.Size(), kImageBits);
        return packer.Bytes(kImageBytes);
    }
};

TEST_F(SaveImageTest, ImageMatchesTheFieldTableAndRoundTrips) {
    std::mt19937 rng(7);
    const std::vector<u8> want = FillState(rng);
    const std::vector<u8> before = Bytes(kState, gamestate::kGameStateBytes);
    for (u32 i = 0; i < kImageBytes + 16; i++) Put8(kImage + i, 0xA5);
    MemoryWatch save = WatchMemory();
    EXPECT_EQ(Call(GameStateSave_routine, {kImage, kImageBytes}).r0, kImageBits % 8);
    save.ExpectChanges({{kImage, want}}); // saving changes nothing else, nothing past the image
    // Each field from its own address at its own width, through the frame's stream.
    auto calls = [&](u32 open, u32 bits) {
        std::vector<CallRow> rows = {{open, {kFrameStream, kImage, kImageBytes}}};
        for (const Field& fl : ImageFields()) rows.push_back({bits, {kFrameStream, kState + fl.offset, fl.bits}});
        rows.push_back({BitStreamEnd_routine.address, {kFrameStream}});
        return rows;
    };
    ExpectCallList(calls(BitStreamInitClear_routine.address, BitStreamWriteBits_routine.address));
    callLog.calls.clear();

    // Load into a state whose every byte differs: the saved bits come back, the
    // bits beyond each field's width and the unsaved fields keep the new bytes.
    std::mt19937 other(99);
    for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, other());
    const std::vector<u8> scrambled = Bytes(kState, gamestate::kGameStateBytes);
    MemoryWatch load = WatchMemory();
    EXPECT_EQ(Call(GameStateLoad_routine, {kImage, kImageBytes}).r0, kImageBits % 8);
    std::vector<u8> expect = scrambled;
    for (const Field& fl : ImageFields()) {
        const u32 mask = fl.bits == 32 ? 0xFFFFFFFF : (1u << fl.bits) - 1;
        // Bytes the field's bits cover are cleared and refilled; bytes beyond stay.
        const u32 covered = (fl.bits + 7) / 8;
        u32 old = 0, saved = 0;
        for (u32 i = 0; i < fl.bytes; i++) {
            old |= static_cast<u32>(scrambled[fl.offset + i]) << (8 * i);
            saved |= static_cast<u32>(before[fl.offset + i]) << (8 * i);
        }
        const u32 keepMask = covered >= 4 ? 0 : ~((1u << (8 * covered)) - 1);
        const u32 v = (saved & mask) | (old & keepMask);
        for (u32 i = 0; i < fl.bytes; i++) expect[fl.offset + i] = static_cast<u8>(v >> (8 * i));
    }
    load.ExpectChanges({{kState, expect}}); // the image is left as it was
    ExpectCallList(calls(BitStreamInit_routine.address, BitStreamReadBits_routine.address));
}

TEST_F(SaveImageTest, FieldsStartAtTheirBitOffsets) {
    // One bit set at the start of each group shows where it lands.
    const struct {
        u32 offset, bytes, bit;
    } marks[] = {
        {0, 1, 0},        {906, 2, 4950},   {2906, 2, 15950}, {4912, 2, 26950},
        {5012, 4, 27478}, {5024, 4, 27550}, {5042, 2, 27646},
    };
    for (auto m : marks) {
        for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, 0);
        Write(kState + m.offset, m.bytes, 1);
        Call(GameStateSave_routine, {kImage, kImageBytes});
        std::vector<u8> want(kImageBytes, 0);
        want[m.bit / 8] = static_cast<u8>(1u << (m.bit % 8));
        EXPECT_EQ(Bytes(kImage, kImageBytes), want) << m.offset;
    }
}

TEST_F(SaveImageTest, SaveAndLoadReachTheStateThroughTheirOwnWords) {
    // A decoy state of zeros; the other routine's word names it.
    constexpr u32 kDecoyCell = 0x021FFF10, kDecoy = 0x02340000;
    for (u32 i = 0; i < gamestate::kGameStateBytes; i += 4) Plant32(kDecoy + i, 0);
    Plant32(kDecoyCell, kDecoy);
    for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, 0);
    Write(kState + 906, 2, 1); // store slot 0's id: bit 4950
    Plant32(0x0200DF28, kDecoyCell);
    Call(GameStateSave_routine, {kImage, kImageBytes});
    EXPECT_EQ(Peek8(kImage + 4950 / 8), 1u << (4950 % 8));
    Plant32(0x0200DF28, kStateCell), Plant32(0x0200DC40, kDecoyCell);
    for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, 0);
    Call(GameStateLoad_routine, {kImage, kImageBytes});
    EXPECT_EQ(Peek16(kState + 906), 1u);
    Plant32(0x0200DC40, kStateCell);
}

TEST_F(SaveImageTest, WideValuesLoseTheirHighBits) {
    for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, 0);
    PutRec(kState + 6 * 3, {0x81, 9, 2100, 5});
    PutSlot(4, -3, 0x0FFF);
    Plant32(kState + 5012, 0x12345678);
    Put16(kState + 5032, 0xABCD);
    Plant32(kState + 5036, 0xFFFF0010);
    Put16(kState + 5042, 0xFFFF);
    Call(GameStateSave_routine, {kImage, kImageBytes});
    // Into a state of zeroes but the high parts that survive a load.
    for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, 0);
    Plant32(kState + 5012, 0x77000000);
    Put16(kState + 5032, 0x5500);
    Plant32(kState + 5036, 0x33330000);
    Call(GameStateLoad_routine, {kImage, kImageBytes});
    EXPECT_EQ(GetRec(kState + 6 * 3), (Rec{0x81, 1, 52, 5}));
    EXPECT_EQ(Slot(4), std::make_pair(2045, 0x7FFu)) << "a negative id comes back as 11 bits";
    EXPECT_EQ(Peek32(kState + 5012), 0x77345678u);
    EXPECT_EQ(Peek16(kState + 5032), 0x55CDu);
    EXPECT_EQ(Peek32(kState + 5036), 0x33330010u);
    EXPECT_EQ(Peek16(kState + 5042), 0xFFFFu) << "no pick survives as -1";
}

TEST_F(SaveImageTest, UnsavedSelectionsAreLeftAsTheyWere) {
    std::mt19937 rng(3);
    FillState(rng);
    Call(GameStateSave_routine, {kImage, kImageBytes});
    Select(2);
    Put8(kState + 4906, 1);
    Plant32(kState + 4908, 0x11112222);
    Plant32(kState + 4976, 0x33334444);
    Call(GameStateLoad_routine, {kImage, kImageBytes});
    EXPECT_EQ(Peek32(kState + 900), kState + 600);
    EXPECT_EQ(Peek8(kState + 904), 2u);
    EXPECT_EQ(Peek8(kState + 4906), 1u);
    EXPECT_EQ(Peek32(kState + 4908), 0x11112222u);
    EXPECT_EQ(Peek32(kState + 4976), 0x33334444u);
}

TEST_F(SaveImageTest, ADamagedImageLoadsEveryFieldWithinItsWidth) {
    // The image has no check of its own: any bytes give a state whose saved
    // fields hold the image's bits.
    for (u32 seed : {1u, 2u}) {
        std::mt19937 rng(seed);
        std::vector<u8> junk(kImageBytes);
        for (u8& b : junk) b = static_cast<u8>(rng());
        PlantBytes(kImage, junk);
        for (u32 i = 0; i < gamestate::kGameStateBytes; i++) Put8(kState + i, 0);
        Call(GameStateLoad_routine, {kImage, kImageBytes});
        BitPacker again;
        for (const Field& fl : ImageFields()) {
            const u32 v = Read(kState + fl.offset, fl.bytes);
            EXPECT_LT(static_cast<uint64_t>(v), uint64_t{1} << fl.bits) << fl.offset;
            again.Put(v, fl.bits);
        }
        std::vector<u8> want = junk;
        want[kImageBytes - 1] &= 0x3F; // the last byte uses 6 bits
        EXPECT_EQ(again.Bytes(kImageBytes), want);
    }
}

TEST_F(SaveImageTest, SingleRecordAndPairForms) {
    PutRec(kOne, {0x5A, 6, 0x4321, 0x0765});
    for (u32 i = 0; i < 16; i++) Put8(kImage + i, 0);
    Plant32(kStream, kImage), Plant32(kStream + 4, kImage + 16), Plant32(kStream + 8, 0), Plant32(kStream + 12, 0);
    Put16(kOne + 16, 0x1234);
    Put16(kOne + 18, 0xFC05);
    // The stream's position after 53 bits.
    const std::vector<ChangedBytes> moved = {At32(kStream, kImage + 6), At32(kStream + 8, 5), At32(kStream + 12, 53)};
    BitPacker packer;
    packer.Put(0x5A, 8), packer.Put(0x4321, 11), packer.Put(0x0765, 11), packer.Put(6, 3);
    packer.Put(0x1234, 10), packer.Put(0xFC05, 10);
    MemoryWatch write = WatchMemory();
    Call(GameRecWrite_routine, {kStream, kOne});
    Call(GamePairWrite_routine, {kStream, kOne + 16});
    write.ExpectChanges(moved + std::vector<ChangedBytes>{{kImage, packer.Bytes(7)}});
    EXPECT_EQ(Peek32(kStream + 12), 53u);
    EXPECT_EQ(Bytes(kImage, 8), packer.Bytes(8));

    Plant32(kStream, kImage), Plant32(kStream + 8, 0), Plant32(kStream + 12, 0);
    PutRec(kOne, {0xFF, 0xFF, 0xFFFF, -1});
    Plant32(kOne + 16, 0xFFFFFFFF);
    MemoryWatch read = WatchMemory();
    Call(GameRecRead_routine, {kStream, kOne});
    Call(GamePairRead_routine, {kStream, kOne + 16});
    // Each field to its own bits, whole.
    read.ExpectChanges(moved + std::vector<ChangedBytes>{At8(kOne, 0x5A), At8(kOne + 1, 6), At16(kOne + 2, 0x321),
                                                         At16(kOne + 4, 0x765), At16(kOne + 16, 0x234),
                                                         At16(kOne + 18, 0x005)});
    EXPECT_EQ(GetRec(kOne), (Rec{0x5A, 6, 0x4321 & 0x7FF, 0x0765}));
    EXPECT_EQ(Peek16(kOne + 16), 0x1234u & 0x3FF);
    EXPECT_EQ(Peek16(kOne + 18), 0xFC05u & 0x3FF);
}

} // namespace
} // namespace save_image_test
