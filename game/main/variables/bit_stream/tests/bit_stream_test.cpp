// The bit stream against a host packer written here: fields of random widths
// land least significant bit first, read back whole, and the record's fields
// keep cur = buffer + count / 8 and bitIndex = count % 8.
#include <random>

#include "game/main/variables/tests/vars_fixture.h"

namespace bit_stream_test {
namespace {
using namespace varstest;

constexpr u32 kStream = 0x021A0000, kBuffer = 0x021A0100, kSource = 0x021A1000, kDest = 0x021A2000;

// Host model: appends the low `bits` bits of the little-endian bytes.
void HostAppend(std::vector<u8>& out, u64& count, const std::vector<u8>& field, u32 bits) {
    for (u32 k = 0; k < bits; k++, count++) {
        if (out.size() <= count / 8) out.push_back(0);
        if (field[k / 8] >> (k % 8) & 1) out[count / 8] |= static_cast<u8>(1u << (count % 8));
    }
}

class BitStreamTest : public VarsTest {
protected:
    struct Fields {
        u32 cur, end, bitIndex, bitCount;
        bool operator==(const Fields&) const = default;
    };
    Fields Stream() { return {Peek32(kStream), Peek32(kStream + 4), Peek32(kStream + 8), Peek32(kStream + 12)}; }
    void Write(const std::vector<u8>& field, u32 bits) {
        PlantBytes(kSource, field);
        EXPECT_EQ(Call(BitStreamWriteBits_routine, {kStream, kSource, bits}).r0, kStream);
    }
    void PlantStream(const Fields& f) {
        Plant32(kStream, f.cur), Plant32(kStream + 4, f.end), Plant32(kStream + 8, f.bitIndex);
        Plant32(kStream + 12, f.bitCount);
    }
    void Init(u32 size) { EXPECT_EQ(Call(BitStreamInit_routine, {kStream, kBuffer, size}).r0, kStream); }
};

TEST_F(BitStreamTest, InitialisersSetTheFourFields) {
    Fill(kBuffer, 32, 0xA5);
    Fill(kStream, 16, 0xEE);
    MemoryWatch init = WatchMemory();
    Init(32);
    // The four fields; the buffer is left as it was.
    init.ExpectChanges({At32(kStream, kBuffer), At32(kStream + 4, kBuffer + 32), ZerosAt(kStream + 8, 8)});

    // The clearing one hands (buffer, size) to its pool word's routine, which
    // returns straight to the caller.
    Plant32(0x020509B8, MemZero8_routine.address);
    Fill(kStream, 16, 0xEE);
    MemoryWatch clear = WatchMemory();
    Call(BitStreamInitClear_routine, {kStream, kBuffer, 20});
    // The four fields and the buffer's 20 bytes, not one past them.
    clear.ExpectChanges(
        {At32(kStream, kBuffer), At32(kStream + 4, kBuffer + 20), ZerosAt(kStream + 8, 8), ZerosAt(kBuffer, 20)});
    EXPECT_EQ(Stream(), (Fields{kBuffer, kBuffer + 20, 0, 0}));
    EXPECT_EQ(Bytes(kBuffer, 21),
              (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5}));

    MemoryWatch end = WatchMemory();
    EXPECT_EQ(Call(BitStreamEnd_routine, {kStream, 1, 2}).r0, kStream);
    end.ExpectUnchanged();
}

TEST_F(BitStreamTest, HandPackedFields) {
    struct Case {
        std::vector<std::pair<u8, u32>> fields; // (byte, bits)
        std::vector<u8> buffer;
        u32 bitIndex, bitCount;
    } cases[] = {
        {{{0x05, 3}, {0x1F, 5}}, {0xFD, 0x00}, 0, 8},
        {{{0x05, 3}, {0xAB, 8}}, {0x5D, 0x05}, 3, 11},
        {{{0xFF, 1}, {0x00, 6}, {0x03, 2}}, {0x81, 0x01}, 1, 9},
        {{{0x00, 0}}, {0x00, 0x00}, 0, 0},
    };
    for (const Case& c : cases) {
        Fill(kBuffer, 4, 0);
        Init(4);
        for (auto [byte, bits] : c.fields) Write({byte}, bits);
        EXPECT_EQ(Bytes(kBuffer, 2), c.buffer);
        EXPECT_EQ(Stream(), (Fields{kBuffer + c.bitCount / 8, kBuffer + 4, c.bitIndex, c.bitCount}));
    }
    // A halfword at a byte boundary keeps its little-endian bytes.
    Fill(kBuffer, 4, 0);
    Init(4);
    Write({0x34, 0x12}, 16);
    EXPECT_EQ(Bytes(kBuffer, 3), (std::vector<u8>{0x34, 0x12, 0}));
    // The count is a whole word: it carries into its high halfword, and the
    // index wraps with the byte pointer stepping on.
    Fill(kBuffer, 4, 0);
    PlantStream({kBuffer, kBuffer + 4, 5, 0x0000FFFE});
    PlantBytes(kSource, {0x07});
    EXPECT_EQ(CallChanging(BitStreamWriteBits_routine, {kStream, kSource, 3},
                           {At8(kBuffer, 0xE0), At32(kStream, kBuffer + 1), At32(kStream + 8, 0),
                            At32(kStream + 12, 0x00010001)}),
              kStream);
    // Store by store, each field a word: a narrower store over the zeros of a record's high halves would
    // leave the same bytes.
    Fill(kBuffer, 4, 0);
    PlantStream({kBuffer, kBuffer + 4, 5, 0x0000FFFE});
    PlantBytes(kSource, {0x07});
    {
        MemoryWatch watch = WatchMemory();
        Call(BitStreamWriteBits_routine, {kStream, kSource, 3});
        watch.ExpectStores({{kBuffer, 1, 0x20},
                            {kStream + 8, 4, 6},
                            {kStream + 12, 4, 0xFFFF},
                            {kBuffer, 1, 0x60},
                            {kStream + 8, 4, 7},
                            {kStream + 12, 4, 0x10000},
                            {kBuffer, 1, 0xE0},
                            {kStream + 8, 4, 8},
                            {kStream, 4, kBuffer + 1},
                            {kStream + 8, 4, 0},
                            {kStream + 12, 4, 0x10001}});
    }
    // The byte pointer is a whole word too: it steps over a 64K boundary.
    constexpr u32 kAcross = 0x021AFFFF;
    Fill(kAcross, 2, 0);
    PlantStream({kAcross, kAcross + 2, 6, 6});
    PlantBytes(kSource, {0x07});
    EXPECT_EQ(CallChanging(BitStreamWriteBits_routine, {kStream, kSource, 3},
                           {At8(kAcross, 0xC0), At8(kAcross + 1, 0x01), At32(kStream, kAcross + 1),
                            At32(kStream + 8, 1), At32(kStream + 12, 9)}),
              kStream);
    // Zero bits leave ones already in the buffer.
    Fill(kBuffer, 4, 0xF0);
    Init(4);
    Write({0x00, 0x00}, 12);
    EXPECT_EQ(Bytes(kBuffer, 2), (std::vector<u8>{0xF0, 0xF0}));
}

TEST_F(BitStreamTest, ReadingRewritesWholeDestinationBytes) {
    PlantBytes(kBuffer, {0xB5, 0x7E, 0xFF});
    Init(3);
    Fill(kDest, 4, 0xFF);
    EXPECT_EQ(Call(BitStreamReadBits_routine, {kStream, kDest, 3}).r0, kStream);
    EXPECT_EQ(Bytes(kDest, 2), (std::vector<u8>{0x05, 0xFF}));
    Fill(kDest, 4, 0xFF);
    Call(BitStreamReadBits_routine, {kStream, kDest, 12}); // bits 3 to 14
    EXPECT_EQ(Bytes(kDest, 3), (std::vector<u8>{0xD6, 0x0F, 0xFF}));
    EXPECT_EQ(Stream(), (Fields{kBuffer + 1, kBuffer + 3, 7, 15}));
    // Reading carries the whole count word too.
    Plant32(kStream + 12, 0x0001FFFF);
    Fill(kDest, 4, 0x77);
    EXPECT_EQ(CallChanging(BitStreamReadBits_routine, {kStream, kDest, 2},
                           {At8(kDest, 0x02), At32(kStream, kBuffer + 2), At32(kStream + 8, 1),
                            At32(kStream + 12, 0x00020001)}),
              kStream);
    PlantStream({kBuffer + 1, kBuffer + 3, 7, 15});
    Fill(kDest, 4, 0x77);
    Call(BitStreamReadBits_routine, {kStream, kDest, 0});
    EXPECT_EQ(Peek8(kDest), 0x77);
    EXPECT_EQ(Stream(), (Fields{kBuffer + 1, kBuffer + 3, 7, 15}));
}

TEST_F(BitStreamTest, RandomFieldsRoundTripAgainstTheHostPacker) {
    std::mt19937 rng(53);
    for (int round = 0; round < 4; round++) {
        std::vector<std::vector<u8>> fields;
        std::vector<u32> widths;
        std::vector<u8> expected;
        u64 count = 0;
        Fill(kBuffer, 600, 0);
        Init(600);
        for (int i = 0; i < 40; i++) {
            const u32 bits = rng() % 41; // up to 40 bits, 0 included
            std::vector<u8> field((bits + 7) / 8 + 1);
            for (u8& b : field) b = static_cast<u8>(rng());
            const u32 from = static_cast<u32>(count / 8);
            HostAppend(expected, count, field, bits);
            // The bytes the field lands in and the stream's position, nothing else.
            PlantBytes(kSource, field);
            const u32 to = static_cast<u32>((count + 7) / 8);
            std::vector<ChangedBytes> rows = {At32(kStream, kBuffer + static_cast<u32>(count / 8)),
                                              At32(kStream + 8, static_cast<u32>(count % 8)),
                                              At32(kStream + 12, static_cast<u32>(count))};
            if (to > from) rows.push_back({kBuffer + from, {expected.begin() + from, expected.begin() + to}});
            ASSERT_EQ(CallChanging(BitStreamWriteBits_routine, {kStream, kSource, bits}, rows), kStream)
                << "field " << i;
            fields.push_back(field);
            widths.push_back(bits);
            ASSERT_EQ(Stream(), (Fields{kBuffer + static_cast<u32>(count / 8), kBuffer + 600,
                                        static_cast<u32>(count % 8), static_cast<u32>(count)}));
        }
        EXPECT_EQ(Bytes(kBuffer, static_cast<u32>(expected.size())), expected);

        Init(600);
        u32 read = 0;
        for (size_t i = 0; i < fields.size(); i++) {
            const u32 bits = widths[i], n = (bits + 7) / 8;
            Fill(kDest, n + 1, 0xCC);
            std::vector<u8> want(fields[i].begin(), fields[i].begin() + n);
            if (bits % 8) want.back() &= static_cast<u8>((1u << (bits % 8)) - 1);
            read += bits;
            // The field's whole bytes and the stream's position; the byte after the field stays.
            std::vector<ChangedBytes> rows = {At32(kStream, kBuffer + read / 8), At32(kStream + 8, read % 8),
                                              At32(kStream + 12, read)};
            if (n > 0) rows.push_back({kDest, want});
            ASSERT_EQ(CallChanging(BitStreamReadBits_routine, {kStream, kDest, bits}, rows), kStream)
                << "field " << i;
            want.push_back(0xCC);
            EXPECT_EQ(Bytes(kDest, n + 1), want) << "field " << i << " of " << bits << " bits";
        }
        EXPECT_EQ(Peek32(kStream + 12), static_cast<u32>(count));
    }
}

} // namespace
} // namespace bit_stream_test
