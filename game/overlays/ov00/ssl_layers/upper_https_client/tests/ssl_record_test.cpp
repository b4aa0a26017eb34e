// The upper SSL client's big-endian fields, read from a view and written to
// a record header, and its release hook.
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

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
        {
            MemoryWatch watch = WatchMemory();
            Call(SslPutUintBE_routine, {kOut, c.value, c.n});
            std::vector<ChangedBytes> changes;
            for (u32 i = 0; i < c.bytes.size(); i++) changes.push_back(At8(kOut + i, c.bytes[i]));
            watch.ExpectChanges(changes);
        }
        // Read back from a view: the number, the view advanced by n.
        PlantBytes(kIn, c.bytes);
        ASSERT_EQ(Call(UpBufView_routine, {kOut, kView, kIn, c.n}).r0, 1u);
        PlantZero(kWord, 4); // the caller sets it to 0: the routine swaps the whole word over the bytes read
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SslGetUintBE_routine, {kView, kWord, c.n}).r0, 1u);
        watch.ExpectChanges(
            {At32(kWord, c.n == 4 ? c.value : c.value & ((1u << 8 * c.n) - 1)), At32(kView + kUbReadPos, c.n)});
    }
    PlantBytes(kIn, {1, 2, 3, 4, 5});
    ASSERT_EQ(Call(UpBufView_routine, {kOut, kView, kIn, 3}).r0, 1u);
    Plant32(kWord, 0xA5A5A5A5);
    MemoryWatch watch = WatchMemory();
    Call(SslPutUintBE_routine, {kOut, 1, 5}); // more than 4 bytes writes nothing
    EXPECT_EQ(Call(SslGetUintBE_routine, {kView, kWord, 5}).r0, 0u);
    EXPECT_EQ(Call(SslGetUintBE_routine, {kView, kWord, 4}).r0, 0u) << "three bytes left";
    watch.ExpectUnchanged(); // neither the word nor the read position
}

TEST_F(UpSslFieldTest, TheReleaseHookFreesTheContextAndClearsTheSlot) {
    const u32 req = Create();
    const u32 context = Allocate(64);
    Plant32(req + kUhrSslContext, context);
    // Set flags with every byte non-zero, so that a narrow clear shows.
    Plant32(req + kUhrSslStarted, 0x5A5A0001);
    Plant32(req + kUhrSslCipherOn, 0xA5A50001);
    Plant32(req + kUhrSslMode, 1);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SslContextFree_routine, {req, req + kUhrSslSlot}).r0, 1u);
        EXPECT_EQ(live.count(context), 0u);
        // The mode is the request's, not the context's: it stays.
        watch.ExpectChanges(
            {At32(req + kUhrSslContext, 0), At32(req + kUhrSslStarted, 0), At32(req + kUhrSslCipherOn, 0)});
    }
    // No context: nothing freed, the flags cleared all the same; a null slot touches nothing.
    Plant32(req + kUhrSslStarted, 0x5A5A0001);
    Plant32(req + kUhrSslCipherOn, 0xA5A50001);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SslContextFree_routine, {req, req + kUhrSslSlot}).r0, 1u) << "nothing left to free";
    EXPECT_EQ(Call(SslContextFree_routine, {req, 0}).r0, 1u);
    watch.ExpectChanges(
        {watch.Kept(req + kUhrSslContext, 4), At32(req + kUhrSslStarted, 0), At32(req + kUhrSslCipherOn, 0)});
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
