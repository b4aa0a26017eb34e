// The upper SSL client's big-endian fields, read from a view and written to
// a record header, and its release hook.
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

class UpSslFieldTest : public UpClientTest {
protected:
    static constexpr u32 kOut = 0x0210E000, kView = 0x0210E100, kIn = 0x0210E200, kWord = 0x0210E300;
};

TEST_F(UpSslFieldTest, FieldsOfOneToFourBytesTravelMostSignificantFirst) {
    struct Case {
        u32 n, value;
        std::vector<u8> bytes;
    } cases[] = {{1, 0x11223344, {0x44}},
                 {2, 0x11223344, {0x33, 0x44}},
                 {3, 0x00ABCDEF, {0xAB, 0xCD, 0xEF}},
                 {4, 0x11223344, {0x11, 0x22, 0x33, 0x44}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Fill(kOut, 8, 0xEE);
        Call(SslPutUintBE_routine, {kOut, c.value, c.n});
        std::vector<u8> expected = c.bytes;
        expected.resize(8, 0xEE);
        EXPECT_EQ(Bytes(kOut, 8), expected);
        // Read back from a view: the number, the view advanced by n.
        PlantBytes(kIn, c.bytes);
        ASSERT_EQ(Call(UpBufView_routine, {kOut, kView, kIn, c.n}).r0, 1u);
        Plant32(kWord, 0);
        EXPECT_EQ(Call(SslGetUintBE_routine, {kView, kWord, c.n}).r0, 1u);
        EXPECT_EQ(Peek32(kWord), c.n == 4 ? c.value : c.value & ((1u << 8 * c.n) - 1));
        EXPECT_EQ(Peek32(kView + kUbReadPos), c.n);
    }
    Fill(kOut, 8, 0xEE);
    Call(SslPutUintBE_routine, {kOut, 1, 5});
    EXPECT_EQ(Bytes(kOut, 8), std::vector<u8>(8, 0xEE)) << "more than 4 bytes writes nothing";
    PlantBytes(kIn, {1, 2, 3, 4, 5});
    ASSERT_EQ(Call(UpBufView_routine, {kOut, kView, kIn, 3}).r0, 1u);
    Plant32(kWord, 0);
    EXPECT_EQ(Call(SslGetUintBE_routine, {kView, kWord, 5}).r0, 0u);
    EXPECT_EQ(Call(SslGetUintBE_routine, {kView, kWord, 4}).r0, 0u) << "three bytes left";
    EXPECT_EQ(Peek32(kView + kUbReadPos), 0u);
}

TEST_F(UpSslFieldTest, TheReleaseHookFreesTheContextAndClearsTheSlot) {
    const u32 req = Create();
    const u32 context = Allocate(64);
    Plant32(req + kUhrSslContext, context);
    Plant32(req + kUhrSslStarted, 1);
    Plant32(req + kUhrSslCipherOn, 1);
    Plant32(req + kUhrSslMode, 1);
    EXPECT_EQ(Call(SslContextFree_routine, {req, req + kUhrSslSlot}).r0, 1u);
    EXPECT_EQ(live.count(context), 0u);
    for (u32 field : {kUhrSslContext, kUhrSslStarted, kUhrSslCipherOn}) EXPECT_EQ(Peek32(req + field), 0u);
    EXPECT_EQ(Peek32(req + kUhrSslMode), 1u) << "the mode is the request's, not the context's";
    EXPECT_EQ(Call(SslContextFree_routine, {req, req + kUhrSslSlot}).r0, 1u) << "nothing left to free";
    EXPECT_EQ(Call(SslContextFree_routine, {req, 0}).r0, 1u);
    EXPECT_EQ(CallsTo(kFreeHook).size(), 1u);
    // Released through the request's hook, as release does once the hook has run.
    Plant32(req + kUhrSslContext, Allocate(64));
    Plant32(req + kUhrSslStarted, 1);
    Plant32(req + kUhrSslReleaseHook, SslContextFree_routine.address);
    EXPECT_EQ(Call(UpHttpsRequestRelease_routine, {req}).r0, 1u);
    EXPECT_EQ(Peek32(req + kUhrSslContext), 0u);
}

} // namespace
} // namespace upclient_test
