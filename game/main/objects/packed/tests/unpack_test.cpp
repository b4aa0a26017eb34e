// The three unpackers against hand-worked streams (patterns, back-references,
// the code chain, flag bytes, header checks) and against a test-side encoder
// whose input must come back: bytes as they are, nibbles expanded on a colour
// base, and words zero-padded and stored only whole and aligned.
#include <random>

#include "game/main/objects/tests/objects_fixture.h"

namespace unpack_test {
namespace {

using namespace objtest;

// The output's first word ends on a 64 KiB boundary: the word unpacker's pointer changes its upper half.
constexpr u32 kContainer = 0x02100000, kDst = 0x0213FFFC, kWordState = 0x02190000, kShifts = 0x02190020;

// One stream item: a literal byte, a pattern (code index, nibble), or a
// back-reference (length 3..18, distance field 0..0xFFF).
struct Item {
    enum Kind { Literal, Pattern, Back } kind;
    u32 a, b = 0;
};
Item Lit(u32 v) { return {Item::Literal, v}; }
Item Pat(u32 code, u32 n) { return {Item::Pattern, code, n}; }
Item Back(u32 length, u32 field) { return {Item::Back, length, field}; }

// Codes c0..c8 = 7..15: commands with a high nibble of 7..15 are patterns 0..8,
// 0..6 back-references of 3..9 bytes.
constexpr std::array<u8, 9> kCodes = {7, 8, 9, 10, 11, 12, 13, 14, 15};

std::vector<u8> Stream(const std::vector<Item>& items, const std::array<u8, 9>& codes) {
    std::vector<u8> out;
    size_t flagAt = 0;
    for (size_t i = 0; i < items.size(); i++) {
        if (i % 8 == 0) flagAt = out.size(), out.push_back(0);
        const Item& it = items[i];
        if (it.kind == Item::Literal) {
            out[flagAt] |= static_cast<u8>(0x80 >> (i % 8));
            out.push_back(static_cast<u8>(it.a));
        } else if (it.kind == Item::Pattern) {
            out.push_back(static_cast<u8>((codes[it.a] << 4) | it.b));
        } else {
            out.push_back(static_cast<u8>(((it.a - 3) << 4) | (it.b >> 8)));
            out.push_back(static_cast<u8>(it.b));
        }
    }
    return out;
}

// A container: the magic, mode, length, codes, the size field, then the data.
std::vector<u8> Container(const char* magic, bool stored, const std::vector<u8>& data, u32 size,
                          const std::array<u8, 9>& codes = kCodes) {
    std::vector<u8> out(magic, magic + 4);
    out.push_back(stored ? 0x4E : 0x00);
    const std::string m(magic);
    const u32 start = m == "ZOTR" ? 20 : m == "AT4P" ? 18 : 16;
    const u32 length = stored ? static_cast<u32>(data.size()) : start + static_cast<u32>(data.size());
    out.push_back(static_cast<u8>(length)), out.push_back(static_cast<u8>(length >> 8));
    const auto sizeField = [&](std::vector<u8>& v) {
        if (m == "ZOTR")
            for (u32 i = 0; i < 4; i++) v[16 + i] = static_cast<u8>(size >> (8 * i));
        if (m == "AT4P") v[16] = static_cast<u8>(size), v[17] = static_cast<u8>(size >> 8);
    };
    if (stored) {
        out.insert(out.end(), data.begin(), data.end());
        if (out.size() < 20) out.resize(20, 0);
        sizeField(out);
        return out;
    }
    out.insert(out.end(), codes.begin(), codes.end());
    out.resize(start, 0);
    sizeField(out);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The nibble expansion of unpacked bytes on a colour base.
std::vector<u8> Expand(const std::vector<u8>& bytes, u32 base) {
    std::vector<u8> out;
    for (u8 b : bytes)
        for (u32 v : {u32{b} & 15u, u32{b} >> 4u}) out.push_back(static_cast<u8>(v ? (v | base) : 0));
    return out;
}

// A console that counts stores narrower than a word into the output area.
class WatchConsole : public VideoConsole {
public:
    void ARM9Write8(u32 a, u8 v) override {
        narrow += Watched(a);
        VideoConsole::ARM9Write8(a, v);
    }
    void ARM9Write16(u32 a, u16 v) override {
        narrow += Watched(a);
        VideoConsole::ARM9Write16(a, v);
    }
    void ARM9Write32(u32 a, u32 v) override {
        misaligned += Watched(a) && (a & 3) != 0;
        VideoConsole::ARM9Write32(a, v);
    }
    bool Watched(u32 a) const { return a >= kDst && a < kDst + 0x10000; }
    u32 narrow = 0, misaligned = 0;
};

class UnpackTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        watch = &UseConsole<WatchConsole>();
        Plant32(0x0202046C, kWordState);
        Plant32(0x020204C4, kWordState);
        Plant32(0x020204E8, kWordState);
        Plant32(0x020204C8, kShifts);
        for (u32 k = 0; k < 4; k++) Plant32(kShifts + 4 * k, 8 * k);
    }
    // Unpacks with one variant into a destination filled with 0xEE; the
    // result, and the output of `n` bytes.
    // No byte outside those `n` changes but the word unpacker's state.
    std::pair<u32, std::vector<u8>> Unpack(const fen::Routine& routine, const std::vector<u8>& container,
                                           u32 expected, u32 n, u32 base = 0) {
        PlantBytes(kContainer, container);
        Fill(kDst, n + 8, 0xEE);
        PlantDistinct(kWordState, 16);
        watch->narrow = watch->misaligned = 0;
        MemoryWatch memory = WatchMemory();
        const u32 result = Call(routine, {kDst, expected, kContainer, base}).r0;
        for (const ChangedBytes& c : memory.Changes())
            for (u32 i = 0; i < c.bytes.size(); i++) {
                const u32 a = c.address + i;
                const bool output = a >= kDst && a < kDst + n;
                const bool state = &routine == &ResUnpackWords_routine && a >= kWordState && a < kWordState + 16;
                EXPECT_TRUE(output || state) << "stray store at " << HexWord(a);
            }
        // The state's fill count stays below 5 over the 0 it starts from: only the stores show its width.
        memory.ExpectFieldWidths([](u32 a) -> u32 { return a >= kWordState && a < kWordState + 16 ? 4 : 0; });
        return {result, Bytes(kDst, n)};
    }
    WatchConsole* watch = nullptr;
};

TEST_F(UnpackTest, PatternsGiveTheirTwoBytes) {
    struct Case {
        u32 code, n;
        u8 first, second;
    };
    // clang-format off
    const Case cases[] = {
        {0, 5, 0x55, 0x55}, {1, 5, 0x56, 0x66}, {2, 5, 0x54, 0x55}, {3, 5, 0x55, 0x45}, {4, 5, 0x55, 0x54},
        {5, 5, 0x54, 0x44}, {6, 5, 0x56, 0x55}, {7, 5, 0x55, 0x65}, {8, 5, 0x55, 0x56},
        {1, 15, 0xF0, 0x00}, {5, 0, 0x0F, 0xFF}, {8, 15, 0xFF, 0xF0}, {2, 0, 0x0F, 0x00},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " n " << c.n);
        const auto [result, out] =
            Unpack(ResUnpack_routine, Container("AT3P", false, Stream({Pat(c.code, c.n)}, kCodes), 0), 0, 3);
        EXPECT_EQ(result, 2u);
        EXPECT_EQ(out, (std::vector<u8>{c.first, c.second, 0xEE}));
    }
}

TEST_F(UnpackTest, BackReferencesCopyOneByteAtATime) {
    // 0xFFF is one byte back: five more of the same byte.
    auto [result, out] =
        Unpack(ResUnpack_routine, Container("AT3P", false, Stream({Lit(0x3C), Back(5, 0xFFF)}, kCodes), 0), 0, 7);
    EXPECT_EQ(result, 6u);
    EXPECT_EQ(out, (std::vector<u8>{0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0xEE}));
    // Two bytes back, four bytes: the pair repeats.
    std::tie(result, out) = Unpack(
        ResUnpack_routine, Container("AT3P", false, Stream({Lit(1), Lit(2), Back(4, 0xFFE)}, kCodes), 0), 0, 6);
    EXPECT_EQ(out, (std::vector<u8>{1, 2, 1, 2, 1, 2}));
    // A field of 0 reaches 4096 bytes back.
    std::vector<Item> items;
    for (u32 i = 0; i < 4096; i++) items.push_back(Lit(i * 7 + 1));
    items.push_back(Back(3, 0));
    std::tie(result, out) = Unpack(ResUnpack_routine, Container("AT3P", false, Stream(items, kCodes), 0), 0, 4099);
    EXPECT_EQ(result, 4099u);
    EXPECT_EQ((std::vector<u8>(out.end() - 3, out.end())), (std::vector<u8>{1, 8, 15}));
}

TEST_F(UnpackTest, LaterCodesReplaceEarlierResultsAndFFNeverMatches) {
    // c0 = 2 turns command nibble 2 into pattern 0 (v = 31); c8 = 28 (28 + 3 = 31)
    // then turns it into pattern 8.
    std::array<u8, 9> codes = {2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 28};
    auto [result, out] = Unpack(ResUnpack_routine, Container("AT3P", false, {0x00, 0x23}, 0, codes), 0, 2);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(out, (std::vector<u8>{0x33, 0x34})) << "pattern 8 of nibble 3";
    // Codes of 0xFF: command nibble 15 is an 18-byte back-reference.
    codes.fill(0xFF);
    std::tie(result, out) =
        Unpack(ResUnpack_routine, Container("AT3P", false, {0x80, 0x09, 0xFF, 0xFF}, 0, codes), 0, 19);
    EXPECT_EQ(result, 19u);
    EXPECT_EQ(out, std::vector<u8>(19, 0x09));
}

TEST_F(UnpackTest, ANewFlagByteFollowsEveryEightItems) {
    std::vector<Item> items;
    for (u32 i = 0; i < 17; i++) items.push_back(i == 8 ? Pat(0, 9) : Lit(i));
    std::vector<u8> expected;
    for (u32 i = 0; i < 17; i++) {
        if (i == 8)
            expected.push_back(0x99), expected.push_back(0x99);
        else
            expected.push_back(static_cast<u8>(i));
    }
    const auto [result, out] = Unpack(ResUnpack_routine, Container("AT3P", false, Stream(items, kCodes), 0), 0, 18);
    EXPECT_EQ(result, 18u);
    EXPECT_EQ(out, expected);
}

TEST_F(UnpackTest, HeadersAndExpectedSizes) {
    const std::vector<u8> data = Stream({Lit(1), Lit(2), Pat(0, 3), Back(3, 0xFFE)}, kCodes); // 7 bytes
    const std::vector<u8> want = {1, 2, 0x33, 0x33, 0x33, 0x33, 0x33};
    // The size is checked at the top of each item: a last item that starts at
    // the expected size fails.
    const std::vector<u8> ending = Stream({Lit(1), Lit(2), Pat(0, 3), Back(3, 0xFFE), Lit(9)}, kCodes);
    // The output through one byte past the longest: nothing, the whole stream, or the stored bytes.
    std::vector<u8> none(8, 0xEE), all = want, three = {9, 8, 7};
    all.push_back(0xEE);
    three.resize(8, 0xEE);
    struct Case {
        const char* what;
        std::vector<u8> container;
        u32 expected, result;
        const std::vector<u8>& out;
    };
    std::vector<u8> unknown = Container("ZOTR", false, data, 7);
    unknown[3] = 'X';
    const Case cases[] = {
        {"ZOTR with its size", Container("ZOTR", false, data, 7), 7, 7, all},
        {"ZOTR, no expected size", Container("ZOTR", false, data, 7), 0, 7, all},
        {"ZOTR size field disagrees", Container("ZOTR", false, data, 8), 7, 0, none},
        {"ZOTR size field disagrees in its top byte", Container("ZOTR", false, data, 0x01000007), 7, 0, none},
        {"ZOTR size field disagrees in its third byte", Container("ZOTR", false, data, 0x00010007), 7, 0, none},
        {"AT4P size field disagrees in its high byte", Container("AT4P", false, data, 0x0107), 7, 0, none},
        {"AT4P with its size", Container("AT4P", false, data, 7), 7, 7, all},
        {"AT4P size field disagrees", Container("AT4P", false, data, 9), 7, 0, none},
        {"AT3P has no size to check", Container("AT3P", false, data, 0), 7, 7, all},
        {"expected one below the output", Container("AT3P", false, ending, 0), 7, 0, all},
        {"unknown magic", unknown, 0, 0, none},
        {"stored ZOTR", Container("ZOTR", true, {9, 8, 7}, 3), 3, 3, three},
        {"stored AT3P", Container("AT3P", true, {9, 8, 7}, 0), 100, 3, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [result, out] = Unpack(ResUnpack_routine, c.container, c.expected, 8);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.out);
    }
    // Stored data are the bytes after the length field.
    const auto [result, out] = Unpack(ResUnpack_routine, Container("AT4P", true, {9, 8, 7}, 3), 0, 4);
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(out, (std::vector<u8>{9, 8, 7, 0xEE}));
    // The nibble unpacker checks a stored AT4P against its length field (3), the
    // others against its size field (4).
    const std::vector<u8> stored = Container("AT4P", true, {9, 8, 7}, 4);
    EXPECT_EQ(Unpack(ResUnpack_routine, stored, 4, 3).first, 3u);
    EXPECT_EQ(Unpack(ResUnpack_routine, stored, 3, 3).first, 0u);
    EXPECT_EQ(Unpack(ResUnpackNibbles_routine, stored, 3, 6).first, 3u);
    EXPECT_EQ(Unpack(ResUnpackNibbles_routine, stored, 4, 6).first, 0u);
    EXPECT_EQ(Unpack(ResUnpack_routine, Container("ZOTR", false, data, 7), 0, 7).second, want);
}

TEST_F(UnpackTest, NibblesAreExpandedOnTheColourBase) {
    const auto [result, out] =
        Unpack(ResUnpackNibbles_routine,
               Container("AT3P", false, Stream({Lit(0x21), Lit(0x03), Pat(1, 15)}, kCodes), 0), 0, 9, 0x10);
    EXPECT_EQ(result, 8u);
    EXPECT_EQ(out, (std::vector<u8>{0x11, 0x12, 0x13, 0x00, 0x00, 0x1F, 0x00, 0x00, 0xEE}));
    // The expected size counts packed bytes: the output may reach twice it.
    EXPECT_EQ(
        Unpack(ResUnpackNibbles_routine, Container("AT4P", false, Stream({Lit(1), Lit(2)}, kCodes), 2), 2, 4).first,
        4u);
    EXPECT_EQ(
        Unpack(ResUnpackNibbles_routine, Container("AT3P", false, Stream({Lit(1), Lit(2), Lit(3)}, kCodes), 0), 1, 4)
            .first,
        0u);
}

TEST_F(UnpackTest, WordsAreStoredWholeAndZeroPadded) {
    const auto [result, out] =
        Unpack(ResUnpackWords_routine,
               Container("AT3P", false, Stream({Lit(1), Lit(2), Pat(0, 3), Lit(1), Lit(2)}, kCodes), 0), 0, 12);
    EXPECT_EQ(result, 6u);
    EXPECT_EQ(out, (std::vector<u8>{1, 2, 0x33, 0x33, 1, 2, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(watch->narrow, 0u);
    EXPECT_EQ(watch->misaligned, 0u);
    // The state left at the second word, two bytes in, the output's start kept.
    EXPECT_EQ((std::vector<u32>{Peek32(kWordState), Peek32(kWordState + 4), Peek32(kWordState + 8),
                                Peek32(kWordState + 12)}),
              (std::vector<u32>{kDst + 4, 0x0201, 2, kDst}));
}

TEST_F(UnpackTest, EncodedDataComesBackFromEveryVariant) {
    std::mt19937 rng(48);
    for (int round = 0; round < 12; round++) {
        // Data with runs, repeats and nibble patterns, encoded greedily.
        std::vector<u8> data;
        std::vector<Item> items;
        while (data.size() < 600) {
            const u32 choice = rng() % 4;
            if (choice == 0 && data.size() >= 2) {
                const u32 back = 1 + rng() % std::min<u32>(static_cast<u32>(data.size()), 4096);
                const u32 length = 3 + rng() % 7;
                items.push_back(Back(length, 4096 - back));
                for (u32 k = 0; k < length; k++) data.push_back(data[data.size() - back]);
            } else if (choice == 1) {
                const u32 code = rng() % 9, n = rng() % 16;
                items.push_back(Pat(code, n));
                // The pattern's bytes, as the table defines them.
                const int d[9][4] = {{0, 0, 0, 0},    {0, 1, 1, 1}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1},
                                     {0, -1, -1, -1}, {0, 1, 0, 0}, {0, 0, 1, 0},  {0, 0, 0, 1}};
                const auto nib = [&](int delta) { return static_cast<u8>((static_cast<int>(n) + delta + 16) % 16); };
                data.push_back(static_cast<u8>(nib(d[code][0]) << 4 | nib(d[code][1])));
                data.push_back(static_cast<u8>(nib(d[code][2]) << 4 | nib(d[code][3])));
            } else {
                const u32 v = rng() & 0xFF;
                items.push_back(Lit(v));
                data.push_back(static_cast<u8>(v));
            }
        }
        const u32 n = static_cast<u32>(data.size());
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " bytes");
        const std::vector<u8> zotr = Container("ZOTR", false, Stream(items, kCodes), n);
        auto [result, out] = Unpack(ResUnpack_routine, zotr, n, n);
        EXPECT_EQ(result, n);
        EXPECT_EQ(out, data);
        std::tie(result, out) = Unpack(ResUnpackNibbles_routine, zotr, n, 2 * n, 0x40);
        EXPECT_EQ(result, 2 * n);
        EXPECT_EQ(out, Expand(data, 0x40));
        std::tie(result, out) = Unpack(ResUnpackWords_routine, zotr, n, (n + 3) & ~3u);
        EXPECT_EQ(result, n);
        std::vector<u8> padded = data;
        padded.resize((n + 3) & ~3u, 0);
        EXPECT_EQ(out, padded);
        EXPECT_EQ(watch->narrow + watch->misaligned, 0u) << "the word unpacker stores only aligned words";
    }
}

TEST_F(UnpackTest, UnpackedSizeFromTheHeader) {
    std::vector<u8> unknown = Container("ZOTR", false, {}, 5);
    unknown[0] = 'z';
    struct Case {
        std::vector<u8> container;
        u32 size;
    } cases[] = {{Container("ZOTR", false, {}, 0x12345), 0x12345},
                 {Container("ZOTR", false, {}, 0x89ABCDEF), 0x89ABCDEF}, // all four bytes
                 {Container("AT4P", false, {}, 0xBEEF), 0xBEEF},
                 {Container("AT3P", false, {0, 0, 0, 0}, 0), 0},
                 {unknown, 0}};
    for (const Case& c : cases) {
        PlantBytes(kContainer + 1, c.container); // the header needs no alignment
        EXPECT_EQ(CallChanging(ResUnpackedSize_routine, {kContainer + 1}, {}), c.size);
    }
    Plant32(0x0201FF54, 0x02380000);
    MemoryWatch watch = WatchMemory();
    ExpectForward(ObjRecVeneer1ff4c_routine, 0x0201FF54, {kDst, 0, kContainer, 7}, {kDst, 0, kContainer, 7});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace unpack_test
