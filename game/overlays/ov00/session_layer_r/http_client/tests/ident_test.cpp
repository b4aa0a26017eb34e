// The station-id text: the real hardware-address copy over a planted address,
// the hexadecimal writer, and the variant's encoder doubled with a host model.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"

namespace ov0_httpc_ident_test {
namespace {
using namespace ov0_httpc_fixture;

constexpr u32 kHw = 0x02108000, kOut = 0x02108100;

class HttpIdentTest : public HttpClientTest {};

TEST_F(HttpIdentTest, HexDigits) {
    struct Case {
        u32 value, digits;
        s32 result;
        std::string text;
    } cases[] = {
        {10, 2, 2, "0a"},
        {0xFF, 2, 2, "ff"},
        {0x1234ABCD, 8, 8, "1234abcd"},
        {0x1234ABCD, 4, 4, "abcd"},
        {0xDEADBEEF, 8, 8, "deadbeef"},
        {5, 0, 0, ""},
        {5, 0xFFFFFFFF, 0, ""},
        {10, 9, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.digits);
        Fill(kOut, 12, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(HttpHexFormat_routine, {kOut, c.value, c.digits}).r0), c.result);
        std::vector<fentest::ChangedBytes> changes;
        for (u32 i = 0; i < c.text.size(); i++) changes.push_back(fentest::At8(kOut + i, c.text[i]));
        watch.ExpectChanges(changes); // no terminator
    }
}

TEST_F(HttpIdentTest, StationIdFromTheHardwareAddress) {
    // Bytes past the sign bit: the digits keep a byte's low nibbles either way,
    // so each byte is seen in its own call.
    PlantBytes(kHw, {0x02, 0x9A, 0x2B, 0xBC, 0x4D, 0xFE});
    Plant32(0x0207BA04, kHw), Plant32(0x0207BA00, SysByteCopy_routine.address);
    Through(HttpHexFormat_routine.address, &HttpHexFormat);
    Fill(kOut, 20, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Call(HttpLibSetStationId_routine, {kOut});
    // (destination, value, 2 digits), the address's bytes in order, two characters apart.
    const std::vector<fentest::Call> digits = CallsTo(HttpHexFormat_routine.address);
    ASSERT_EQ(digits.size(), 6u);
    const u8 hw[] = {0x02, 0x9A, 0x2B, 0xBC, 0x4D, 0xFE};
    std::vector<fentest::ArgList> rows;
    for (u32 i = 0; i < 6; i++) rows.push_back({digits[0].r0 + 2 * i, hw[i], 2});
    ExpectCallsTo(HttpHexFormat_routine, rows);
    // The encoded text and its zero, nothing else: the hexadecimal text stays on the stack.
    const std::string text = "MDI5YTJiYmM0ZGZl";
    std::vector<u8> bytes(text.begin(), text.end());
    bytes.push_back(0);
    watch.ExpectChanges({{kOut, bytes}});
    const auto calls = CallsTo(HttpBase64Encode_routine.address);
    ASSERT_EQ(calls.size(), 1u);
    ExpectCallsTo(HttpBase64Encode_routine, {{kOut, digits[0].r0, 12}}); // (destination, source, n)
    // The source is the address's hexadecimal text in the caller's frame.
    EXPECT_GE(calls[0].r1, calls[0].sp);
    const std::string hex = "029a2bbc4dfe";
    EXPECT_EQ(calls[0].r1, digits[0].r0) << "the digits' text is the one encoded";
    EXPECT_EQ(Bytes(calls[0].r1, 12), std::vector<u8>(hex.begin(), hex.end()));
}

} // namespace
} // namespace ov0_httpc_ident_test
