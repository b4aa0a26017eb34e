// Cancelling an upper HTTPS request by its handle, on the client's real
// request table: the live request is released with everything it holds, any
// other handle leaves the table as it was.
#include "game/overlays/ov00/upclient/tests/upclient_fixture.h"

namespace svcr_https_entry_test {
namespace {
using namespace ov00;

class UpHttpsCancelTest : public upclient_test::UpClientTest {
protected:
    void Cancel(u32 handle) { Call(UpHttpsRequestCancel_routine, {handle}); }
    u32 LiveCount() { return Peek32(kTable + kUhtLiveCount); }
};

TEST_F(UpHttpsCancelTest, ALiveRequestIsReleasedWithItsTextsBuffersAndSocket) {
    const u32 first = Create();
    const u32 req = Create();
    ASSERT_NE(first, 0u);
    ASSERT_NE(req, 0u);
    const size_t heapWithFirst = live.size() - 4; // the second request's four buffers
    Plant32(req + kUhrUrl, OwnedText("https://a.example/x"));
    Plant32(req + kUhrSocket, 0x02190000);
    Cancel(1);
    EXPECT_EQ(Peek32(req + kUhrInUse), 0u);
    EXPECT_EQ(LiveCount(), 1u);
    EXPECT_EQ(live.size(), heapWithFirst) << "its URL and buffers freed";
    ASSERT_EQ(CallsTo(ULibSockShutdown_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ULibSockShutdown_routine.address)[0].r0, 0x02190000u);
    ASSERT_EQ(CallsTo(ULibSockClose_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ULibSockClose_routine.address)[0].r0, 0x02190000u);
    EXPECT_EQ(Peek32(first + kUhrInUse), 1u) << "the other request stays";
}

TEST_F(UpHttpsCancelTest, AHandleNamingNoLiveRequestChangesNothing) {
    const u32 req = Create();
    ASSERT_NE(Create(), 0u);
    ASSERT_EQ(Call(UpHttpsRequestRelease_routine, {Slot(1)}).r0, 1u);
    Plant32(req + kUhrSocket, 0x02190000);
    const size_t heap = live.size();
    // A released slot, a free slot of the grown table, past the table, negative.
    for (u32 handle : {1u, 2u, 4u, ~0u, 0x80000000u}) {
        Cancel(handle);
        EXPECT_EQ(LiveCount(), 1u) << handle;
    }
    EXPECT_EQ(Peek32(req + kUhrInUse), 1u);
    EXPECT_EQ(live.size(), heap);
    EXPECT_TRUE(CallsTo(ULibSockClose_routine.address).empty());
}

TEST_F(UpHttpsCancelTest, AnEmptyTableIsLeftAlone) {
    Cancel(0);
    EXPECT_EQ(LiveCount(), 0u);
    EXPECT_EQ(Peek32(kTable + kUhtSlots), 0u);
    EXPECT_TRUE(live.empty());
}

} // namespace
} // namespace svcr_https_entry_test
