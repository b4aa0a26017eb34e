// The HTTP client's base64 variant: the RFC 4648 test vectors with the
// variant's two characters and padding, the group copy and the decoder's
// stops, on a console with overlay 0 loaded.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"

namespace ov0_httpc_base64_test {
namespace {
using namespace ov0_httpc_fixture;

constexpr u32 kSource = 0x02108000, kDest = 0x02108400;

// RFC 4648 section 10, with '=' as '*'.
struct Vector {
    std::string plain, coded;
} const kRfcVectors[] = {
    {"", ""},
    {"f", "Zg**"},
    {"fo", "Zm8*"},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg**"},
    {"fooba", "Zm9vYmE*"},
    {"foobar", "Zm9vYmFy"},
};

class HttpBase64Test : public HttpClientTest {
protected:
    // Decodes n characters of `coded`; the bytes `out` at kDest must be its only stores.
    u32 Decode(const std::string& coded, u32 n, const std::vector<u8>& out) {
        PlantString(kSource, coded);
        Fill(kDest, 16, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(HttpBase64Decode_routine, {kDest, kSource, n}).r0;
        std::vector<fentest::ChangedBytes> changes;
        for (u32 i = 0; i < out.size(); i++) changes.push_back(fentest::At8(kDest + i, out[i]));
        watch.ExpectChanges(changes); // no terminator, the source as it was
        // The group's characters and bytes are bytes on the stack; the frame's last byte is
        // padding, which a wider store of the third byte would reach.
        constexpr u32 kFrameHigh = kStackTop - 36, kFrameLow = kFrameHigh - 8; // below the nine saved words
        for (const fentest::BusStore& s : watch.StackStores()) {
            if (s.address >= kFrameLow && s.address < kFrameHigh) {
                EXPECT_EQ(s.width, 1u) << std::hex << s.address;
            }
        }
        return r0;
    }
};

TEST_F(HttpBase64Test, LengthsOfEncodingAndDecoding) {
    const u32 lengths[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {13, 20}, {64, 88}, {0xFFFFFFFE, 0}};
    fentest::MemoryWatch watch = WatchMemory(); // arithmetic only: nothing stored by any of them
    for (const auto& l : lengths) EXPECT_EQ(Call(HttpBase64Length_routine, {l[0]}).r0, l[1]) << l[0];
    // A negative count rounds toward zero: (-4 + 2) / 3 = 0.
    EXPECT_EQ(Call(HttpBase64Length_routine, {0xFFFFFFFC}).r0, 0u);
    EXPECT_EQ(Call(HttpBase64Length_routine, {0xFFFFFFF9}).r0, static_cast<u32>(-4));
    const u32 decoded[][2] = {{136, 102}, {7, 3}, {0, 0}, {3, 0}, {0xFFFFFFF8, static_cast<u32>(-6)}};
    for (const auto& l : decoded) EXPECT_EQ(Call(HttpBase64DecodedLength_routine, {l[0]}).r0, l[1]) << l[0];
    watch.ExpectUnchanged();
}

TEST_F(HttpBase64Test, CharacterValues) {
    fentest::MemoryWatch watch = WatchMemory(); // one watch over every value: nothing stored
    for (u32 c = 0; c < 256; c++) {
        const size_t at = kAlphabet.find(static_cast<char>(c));
        const u32 expected = c != 0 && at != std::string::npos ? static_cast<u32>(at) : 0xFFFFFFFF;
        EXPECT_EQ(Call(HttpBase64CharValue_routine, {c}).r0, expected) << c;
    }
    watch.ExpectUnchanged();
}

TEST_F(HttpBase64Test, GroupCopyZeroFillsAfterTheSourceEnds) {
    PlantString(kSource, "ab");
    Fill(kDest, 8, 0xEE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpBase64TakeGroup_routine, {kDest, kSource, 4}).r0, 2u);
        watch.ExpectChanges({fentest::At8(kDest, 'a'), fentest::At8(kDest + 1, 'b'), fentest::At8(kDest + 2, 0),
                             fentest::At8(kDest + 3, 0)});
    }
    fentest::MemoryWatch watch = WatchMemory(); // a count of 0 or less copies nothing
    EXPECT_EQ(Call(HttpBase64TakeGroup_routine, {kDest, kSource, 0}).r0, 0u);
    EXPECT_EQ(Call(HttpBase64TakeGroup_routine, {kDest, kSource, 0xFFFFFFFF}).r0, 0u);
    watch.ExpectUnchanged();
}

TEST_F(HttpBase64Test, DecodesTheRfcVectors) {
    for (const Vector& v : kRfcVectors) {
        if (v.coded.empty()) continue;
        const u32 n = static_cast<u32>(v.coded.size());
        // Padded groups still give three bytes, the missing ones zero.
        const u32 expected = n / 4 * 3;
        SCOPED_TRACE(v.coded);
        std::vector<u8> want(v.plain.begin(), v.plain.end());
        want.resize(expected, 0);
        EXPECT_EQ(Decode(v.coded, n, want), expected);
    }
}

TEST_F(HttpBase64Test, DecoderStops) {
    struct Case {
        std::string coded;
        u32 n;
        std::vector<u8> out;
    } cases[] = {
        {"YWJj", 4, {'a', 'b', 'c'}},
        {"YWI*", 4, {'a', 'b', 0}},
        {"YWJjZA", 6, {'a', 'b', 'c', 'd'}},                 // a short last group of two gives one byte
        {"YWJj", 0, {'a', 'b', 'c'}},                        // n is tested only after a group
        {"YW=jZGVm", 8, {'a', 0x60, 0}},                     // '=' ends the decoding after its group
        {"Zm9vYmFy", 4, {'f', 'o', 'o'}},                    // n ends after the first group
        {"Zm9vYmFyYWJj", 5, {'f', 'o', 'o', 'b', 'a', 'r'}}, // one character left takes a whole group
        {"-.-.", 4, {0xFF, 0xEF, 0xFE}},
        {"", 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coded);
        EXPECT_EQ(Decode(c.coded, c.n, c.out), c.out.size());
    }
}

} // namespace
} // namespace ov0_httpc_base64_test
