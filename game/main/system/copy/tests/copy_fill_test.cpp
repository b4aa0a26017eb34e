#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace copy_fill_test {
namespace {

using namespace kerneltest;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kSrc = 0x02100000, kDst = 0x02200000;
constexpr u32 kArea = 0x80;

class CpuCopyTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        for (u32 i = 0; i < 0x400; i++) {
            nds->ARM9Write8(kSrc + i, static_cast<u8>(i * 7 + 1));
            nds->ARM9Write8(kDst + i, 0xEE);
        }
        console->byteStores.clear();
    }
    std::vector<u8> Bytes(u32 at, u32 n) { return {nds->Host(at), nds->Host(at) + n}; }
    // The bytes [from, to) of a window at `at` as `expected` gives them.
    static fentest::ChangedBytes Span(u32 at, const std::vector<u8>& expected, u32 from, u32 to) {
        return {at + from, {expected.begin() + from, expected.begin() + to}};
    }
};

TEST_F(CpuCopyTest, TranslationsAreLinked) { EXPECT_NE(SysCpuFill16, nullptr); }

// Halfword and word loops against host memset/memcpy; an odd size writes its
// last unit whole.
TEST_F(CpuCopyTest, UnitLoopsWriteWholeUnits) {
    // clang-format off
    struct Routine {
        u32 address;
        bool copy;
        u32 unit;
    } routines[] = {
        {0x0207C2B8, false, 2}, {0x0207C2E0, true, 2}, {0x0207C314, false, 4},
        {0x0207C330, true, 4},  {0x0207C358, false, 4}, {0x0207C3B4, true, 4},
    };
    // clang-format on
    const u32 value = 0x9ABCDEF1;
    for (const Routine& rt : routines) {
        for (u32 size : {0u, 2u, 3u, 4u, 5u, 30u, 32u, 36u, 64u, 100u}) {
            SetUp();
            const u32 written = (size + rt.unit - 1) / rt.unit * rt.unit;
            std::vector<u8> expected = Bytes(kDst, kArea);
            if (rt.copy) {
                std::memcpy(expected.data(), nds->Host(kSrc), written);
            } else {
                for (u32 i = 0; i < written; i += rt.unit) std::memcpy(expected.data() + i, &value, rt.unit);
            }
            SCOPED_TRACE(testing::Message() << std::hex << rt.address << " size " << std::dec << size);
            MemoryWatch watch = WatchMemory();
            const auto res = rt.copy ? Call(rt.address, {kSrc, kDst, size}) : Call(rt.address, {value, kDst, size});
            ASSERT_TRUE(res.returned);
            EXPECT_EQ(res.nextPc, fentest::kTestReturn);
            // Nothing past the last unit, nothing in the source.
            watch.ExpectChanges(written ? std::vector{Span(kDst, expected, 0, written)}
                                        : std::vector<ChangedBytes>{});
            EXPECT_EQ(nds->arm9.R[13], kStackTop);
        }
    }
}

// Every alignment and short count of the byte routines against memset/memcpy,
// without a single 8-bit store.
TEST_F(CpuCopyTest, ByteFillMatchesMemsetWithoutByteStores) {
    for (u32 offset = 0; offset < 4; offset++) {
        for (u32 n = 0; n < 12; n++) {
            SetUp();
            std::vector<u8> expected = Bytes(kDst, 32);
            std::memset(expected.data() + 4 + offset, 0xDA, n);
            SCOPED_TRACE(testing::Message() << "offset " << offset << " n " << n);
            MemoryWatch watch = WatchMemory();
            Call(0x0207C40C, {kDst + 4 + offset, 0xDA, n});
            // An odd end is stored back whole in its halfword.
            watch.ExpectChanges(n ? std::vector{Span(kDst, expected, (4 + offset) & ~1u, (4 + offset + n + 1) & ~1u)}
                                  : std::vector<ChangedBytes>{});
            EXPECT_TRUE(console->byteStores.empty()) << "offset " << offset << " n " << n;
        }
    }
}

TEST_F(CpuCopyTest, ByteCopyMatchesMemcpyWithoutByteStores) {
    for (u32 from = 0; from < 4; from++) {
        for (u32 to = 0; to < 4; to++) {
            for (u32 n = 0; n < 14; n++) {
                SetUp();
                std::vector<u8> expected = Bytes(kDst, 32);
                std::memcpy(expected.data() + 4 + to, nds->Host(kSrc + 4 + from), n);
                SCOPED_TRACE(testing::Message() << "from " << from << " to " << to << " n " << n);
                MemoryWatch watch = WatchMemory();
                Call(0x0207C4C8, {kSrc + 4 + from, kDst + 4 + to, n});
                watch.ExpectChanges(n ? std::vector{Span(kDst, expected, (4 + to) & ~1u, (4 + to + n + 1) & ~1u)}
                                      : std::vector<ChangedBytes>{});
                EXPECT_TRUE(console->byteStores.empty()) << "from " << from << " to " << to << " n " << n;
            }
        }
    }
}

TEST_F(CpuCopyTest, SwapWordReturnsTheOldWord) {
    nds->Poke32(kDst, 0x11223344);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(0x0207C648, {0xCAFEF00D, kDst}).r0, 0x11223344u);
    watch.ExpectChanges({fentest::At32(kDst, 0xCAFEF00D)});
}

// Hand-made streams: literals, overlapping back-references, the three
// extended length forms, and a reference that runs past the declared size.
TEST_F(CpuCopyTest, UncompressLzDecodesPlainAndExtendedStreams) {
    // clang-format off
    struct Case {
        const char* what;
        std::vector<u8> stream;
        std::string expected;
    } cases[] = {
        {"displacement 1 repeats, type bits ignored", {0x90, 7, 0, 0, 0x40, 'A', 0x20, 0x00, 'B'}, "AAAAAAB"},
        {"overlapping displacement 2", {0x10, 6, 0, 0, 0x20, 'A', 'B', 0x10, 0x01}, "ABABAB"},
        {"nine tokens need two flag bytes", {0x10, 9, 0, 0, 0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x00, '9'},
         "123456789"},
        {"extended forms",
         {0xF1, 0x29, 0x01, 0, 0x70, 'Z', 0x30, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 'Q'},
         std::string(296, 'Z') + "Q"},
        {"a reference past the end is copied whole", {0x10, 3, 0, 0, 0x40, 'A', 0x20, 0x00}, "AAAAAA"},
        {"a size with bit 15 set", {0x11, 0x00, 0x80, 0x00, 0x40, 'Z', 0x17, 0xEE, 0xE0, 0x00},
         std::string(0x8000, 'Z')},
        {"a size with bit 7 set, references of length 18",
         {0x10, 0x80, 0, 0, 0x7F, 'Z', 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0x80, 0xF0, 0},
         std::string(145, 'Z')},
        {"two extra bytes, the first past a signed byte", {0x11, 0x12, 0x09, 0, 0x40, 'Y', 0x10, 0x80, 0x00, 0x00},
         std::string(0x912, 'Y')},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        const u32 stream = kSrc + 0x201; // the header may sit unaligned
        for (u32 i = 0; i < c.stream.size(); i++) nds->ARM9Write8(stream + i, c.stream[i]);
        MemoryWatch watch = WatchMemory();
        const auto res = Call(0x0207C650, {stream, kDst});
        ASSERT_TRUE(res.returned) << c.what;
        SCOPED_TRACE(c.what);
        watch.ExpectChanges({{kDst, {c.expected.begin(), c.expected.end()}}});
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << c.what;
    }
}

// References that reach far back: every length form with displacement bits in
// each of its bytes, copied from a pattern planted before the output.
TEST_F(CpuCopyTest, UncompressLzReadsTheDisplacementOfEveryForm) {
    // clang-format off
    struct Case {
        const char* what;
        std::vector<u8> stream;
        u32 length, displacement;
    } cases[] = {
        {"plain form", {0x10, 6, 0, 0, 0x80, 0x3C, 0x21}, 6, 0xC22},
        {"extended, short form", {0x11, 5, 0, 0, 0x80, 0x4C, 0x21}, 5, 0xC22},
        {"extended, one extra byte", {0x11, 38, 0, 0, 0x80, 0x01, 0x5A, 0xBC}, 38, 0xABD},
        {"extended, one extra byte past a signed byte", {0x11, 42, 0, 0, 0x80, 0x01, 0x9A, 0xBC}, 42, 0xABD},
        {"extended, two extra bytes", {0x11, 0x14, 0x01, 0, 0x80, 0x10, 0x00, 0x3F, 0xED}, 276, 0xFEE},
    };
    // clang-format on
    constexpr u32 kBefore = 0x1000;
    for (const Case& c : cases) {
        SetUp();
        for (u32 k = 1; k <= kBefore; k++) nds->ARM9Write8(kDst - k, static_cast<u8>(k * 13 + (k >> 8)));
        const u32 stream = kSrc + 0x300;
        for (u32 i = 0; i < c.stream.size(); i++) nds->ARM9Write8(stream + i, c.stream[i]);
        const std::vector<u8> copied = Bytes(kDst - c.displacement, c.length);
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Call(0x0207C650, {stream, kDst}).returned) << c.what;
        SCOPED_TRACE(c.what);
        watch.ExpectChanges({{kDst, copied}});
    }
}

} // namespace
} // namespace copy_fill_test
