// MD5 on a real console against RFC 1321's test suite, its constants planted
// in the image's words from their definition (the integer parts of
// |sin(i)| x 2^32, the standard initial words, the 0x80 padding block); and
// the hexadecimal byte and address texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace md5_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibMd5Test : public PeerTest {
protected:
    static constexpr u32 kPadding = 0x02170000, kInput = 0x02171000, kDigest = 0x02172000, kContext = 0x02172100,
                         kText = 0x02172200;
    void SetUp() override {
        PeerTest::SetUp();
        const u32 init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
        for (u32 i = 0; i < 4; i++) Plant32(0x0233376C + 4 * i, init[i]);
        for (u32 k = 0; k < 64; k++) {
            const u32 v = static_cast<u32>(std::floor(std::fabs(std::sin(k + 1.0)) * 4294967296.0));
            Plant32(k < 32 ? 0x02333C20 + 4 * k : 0x02334010 + 4 * (k - 32), v);
        }
        Fill(kPadding, 64, 0), Put8(kPadding, 0x80);
        Plant32(0x02333844, kPadding);
    }
    // The context: chaining words, bit count (low, high), input buffer.
    static constexpr u32 kCountLow = 16, kCountHigh = 20, kBuffer = 24, kContextBytes = 88;
    // One update under a watch: the bit count with its carry, the buffer bytes
    // the block logic copies (a host model of it), the chaining words as the
    // transform leaves them (the digests check them).
    void Update(u32 input, u32 n) {
        const u32 low = Peek32(kContext + kCountLow), high = Peek32(kContext + kCountHigh);
        const u32 index = (low >> 3) & 63, part = 64 - index;
        std::vector<ChangedBytes> rows{At32(kContext + kCountLow, low + (n << 3)),
                                       At32(kContext + kCountHigh, high + (low + (n << 3) < (n << 3)) + (n >> 29))};
        std::vector<u8> buffer = Bytes(kContext + kBuffer, 64);
        std::vector<bool> stored(64, false);
        u32 at = 0, to = index;
        if (n >= part) {
            for (u32 k = 0; k < part; k++) buffer[index + k] = Peek8(input + k), stored[index + k] = true;
            at = part + (n - part) / 64 * 64; // whole blocks are transformed from the input itself
            to = 0;
        }
        for (u32 k = 0; at + k < n; k++) buffer[to + k] = Peek8(input + at + k), stored[to + k] = true;
        for (u32 k = 0; k < 64; k++)
            if (stored[k]) rows.push_back(At8(kContext + kBuffer + k, buffer[k]));
        MemoryWatch watch = WatchMemory();
        Call(TlibMd5Update_routine, {kContext, input, n});
        watch.ExpectChanges(watch.AsLeftWithin({{kContext, kContext + kCountLow}}) + rows);
    }
    std::string Hex(u32 at, u32 n) {
        std::string s;
        char b[3];
        for (u8 v : Bytes(at, n)) std::snprintf(b, sizeof b, "%02x", v), s += b;
        return s;
    }
    std::string Digest(const std::string& text) {
        PlantString(kInput, text);
        MemoryWatch watch = WatchMemory();
        Call(TlibMd5Digest_routine, {kDigest, kInput, static_cast<u32>(text.size())});
        watch.ExpectChanges({{kDigest, Bytes(kDigest, 16)}}); // the context lives on the stack
        return Hex(kDigest, 16);
    }
};

TEST_F(TlibMd5Test, Rfc1321TestSuite) {
    struct Case {
        const char *text, *digest;
    };
    for (const Case& c :
         {Case{"", "d41d8cd98f00b204e9800998ecf8427e"}, Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
          Case{"abc", "900150983cd24fb0d6963f7d28e17f72"}, Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
          Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
          Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
          Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
               "57edf4a22be3c955ac49da2e2107b67a"}})
        EXPECT_EQ(Digest(c.text), c.digest) << c.text;
}

TEST_F(TlibMd5Test, SplitUpdatesAndThePaddingEdgesAgreeWithOneUpdate) {
    std::string text;
    for (u32 i = 0; i < 135; i++) text += static_cast<char>('A' + i % 26);
    for (u32 length : {55u, 56u, 63u, 64u, 135u}) {
        const std::string whole = Digest(text.substr(0, length));
        // The same bytes in pieces of 1, 63, 64 and the rest.
        PlantString(kInput, text.substr(0, length));
        // Over a context that holds something else: the init sets the words and the count only.
        PlantDistinct(kContext, kContextBytes, length);
        CallChanging(TlibMd5Init_routine, {kContext},
                     {At32(kContext, 0x67452301), At32(kContext + 4, 0xEFCDAB89), At32(kContext + 8, 0x98BADCFE),
                      At32(kContext + 12, 0x10325476), At32(kContext + kCountLow, 0),
                      At32(kContext + kCountHigh, 0)});
        u32 at = 0;
        for (u32 piece : {1u, 63u, 64u, 1000u}) {
            const u32 n = std::min(piece, length - at);
            Update(kInput + at, n);
            at += n;
        }
        PlantDistinct(kDigest, 16, length);
        MemoryWatch watch = WatchMemory();
        Call(TlibMd5Final_routine, {kDigest, kContext});
        EXPECT_EQ(Hex(kDigest, 16), whole) << length;
        watch.ExpectChanges({{kDigest, Bytes(kDigest, 16)}, ZerosAt(kContext, 88)}); // the context is cleared
    }
    // The bit count carries into its high word (and the two bytes fill the buffer: one transform).
    PlantDistinct(kContext, kContextBytes, 9);
    Plant32(kContext + kCountLow, 0xFFFFFFF0), Plant32(kContext + kCountHigh, 0x7FFFFFFE);
    Update(kInput, 2);
    EXPECT_EQ(Peek32(kContext + kCountHigh), 0x7FFFFFFFu);
    // The known digests of 55 and 56 letters 'a' (one and two padded blocks).
    EXPECT_EQ(Digest(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(Digest(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
}

TEST_F(TlibMd5Test, HexTextsOfBytesAndAddresses) {
    for (auto [byte, text] : std::vector<std::pair<u32, std::string>>{{0x0A, "0A"}, {0xF0, "F0"}, {0x1FF, "FF"}}) {
        Fill(kText, 4, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibHexByteFormat_routine, {kText, byte}).r0, 2u);
        watch.ExpectChanges({{kText, Bytes_{static_cast<u8>(text[0]), static_cast<u8>(text[1]), 0}}});
    }
    PlantBytes(kInput, {0x00, 0x09, 0xBF, 0x12, 0x34, 0xAB});
    Fill(kText, 20, 0xEE);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TlibAddressFormat_routine, {kText, kInput}).r0, 17u);
    const std::string want = "00:09:BF:12:34:AB";
    Bytes_ b(want.begin(), want.end());
    b.push_back(0);
    watch.ExpectChanges({{kText, b}});
}

} // namespace
} // namespace md5_test
