// The socket wrappers over doubles of the socket API: each double answers as
// the API's contract has it and records what it was handed, so the tests see
// the failure filter, the address copies and the readiness flags.
#include <vector>

#include "game/overlays/ov00/ulib/tests/ulib_fixture.h"

namespace ulib_sockets_test {
namespace {
using namespace ulib_test;

class ULibSockTest : public ULibTest {
protected:
    static constexpr u32 kState = 0x02120000, kRecord = 0x02121001, kLength = 0x02121020, kBuffer = 0x02121100;
    static constexpr u32 kFlags = 0x02121040; // three flag words
    static constexpr u32 kStale = 0xCAFE0000;
    void SetUp() override {
        ULibTest::SetUp();
        Plant32(kULibSockStatePool, kState);
        Plant32(kState + kUssLastError, kStale);
    }
    u32 LastError() { return Peek32(kState + kUssLastError); }
    std::vector<u8> Addr() { return {8, 2, 0x1F, 0x90, 10, 0, 0, 7}; } // 10.0.0.7:8080
};

TEST_F(ULibSockTest, PassThroughWrappersFilterFailures) {
    struct Case {
        const fen::Routine* wrapper;
        u32 api;
    } cases[] = {
        {&ULibSockSocket_routine, SockSocket_routine.address},
        {&ULibSockClose_routine, SockCloseForward_routine.address},
        {&ULibSockShutdown_routine, SockShutdownForward_routine.address},
        {&ULibSockRecv_routine, SockRecv_routine.address},
        {&ULibSockSend_routine, SockSend_routine.address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.api);
        for (u32 result : {0u, 5u, 0xFFFFFFC9u /* -55 */, 0xFFFFFFFFu}) {
            fentest::callLog.calls.clear();
            Plant32(kState + kUssLastError, kStale);
            Returns(c.api, result);
            const u32 got = Call(*c.wrapper, {3, 4, 5, 6}).r0;
            auto calls = CallsTo(c.api);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                      (std::vector<u32>{3, 4, 5, 6}));
            if (static_cast<s32>(result) >= 0) {
                EXPECT_EQ(got, result);
                EXPECT_EQ(LastError(), kStale) << "a success leaves the last error";
            } else {
                EXPECT_EQ(got, 0xFFFFFFFFu);
                EXPECT_EQ(LastError(), result);
            }
        }
    }
}

TEST_F(ULibSockTest, BindConnectAndSendToHandTheApiACopy) {
    PlantBytes(kRecord, {0x77, 2, 0x1F, 0x90, 10, 0, 0, 7});
    std::vector<u8> seen;
    auto take = [&](u32 record) {
        seen = Bytes(record, 8);
        return 0u;
    };
    Fake(SockBind_routine.address, [&](u32* r) {
        EXPECT_EQ(r[2], 8u);
        return take(r[1]);
    });
    Fake(SockConnect_routine.address, [&](u32* r) { return take(r[1]); });
    Fake(SockSendTo_routine.address, [&](u32* r) {
        EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2], r[3]}), (std::vector<u32>{3, kBuffer, 40, 0}));
        take(fen::StackArg(0));
        return 40u;
    });
    const std::vector<u8> expected{8, 2, 0x1F, 0x90, 10, 0, 0, 7};
    EXPECT_EQ(Call(ULibSockBind_routine, {3, kRecord, 8}).r0, 0u);
    EXPECT_EQ(seen, expected);
    seen.clear();
    EXPECT_EQ(Call(ULibSockConnect_routine, {3, kRecord, 8}).r0, 0u);
    EXPECT_EQ(seen, expected);
    seen.clear();
    EXPECT_EQ(Call(ULibSockSendTo_routine, {3, kBuffer, 40, 0}, {kRecord, 8}).r0, 40u);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Bytes(kRecord, 8), (std::vector<u8>{0x77, 2, 0x1F, 0x90, 10, 0, 0, 7}))
        << "the caller's record untouched";

    // Port 0: left unbound, nothing asked of the API.
    fentest::callLog.calls.clear();
    PlantBytes(kRecord, {8, 2, 0, 0, 10, 0, 0, 7});
    EXPECT_EQ(Call(ULibSockBind_routine, {3, kRecord, 8}).r0, 0u);
    EXPECT_TRUE(CallsTo(SockBind_routine.address).empty());
    EXPECT_EQ(LastError(), kStale);

    Returns(SockConnect_routine.address, 0xFFFFFFE6); // -26
    EXPECT_EQ(Call(ULibSockConnect_routine, {3, kRecord, 8}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(LastError(), 0xFFFFFFE6u);
}

TEST_F(ULibSockTest, RecvFromAndGetNameCarryTheLengthByteBothWays) {
    struct Case {
        u32 lengthIn;
        u8 byteSeen;
        u32 result;
    } cases[] = {{8, 8, 12}, {300, 44, 12}, {8, 8, 0xFFFFFFD9 /* -39 */}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lengthIn);
        Plant32(kLength, c.lengthIn);
        u8 seen = 0;
        Fake(SockRecvFrom_routine.address, [&](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2], r[3]}), (std::vector<u32>{3, kBuffer, 64, 0}));
            EXPECT_EQ(fen::StackArg(0), kRecord);
            seen = Peek8(kRecord);
            PlantBytes(kRecord, {16, 2, 0x12, 0x34, 192, 168, 1, 9}); // the API fills the record
            return c.result;
        });
        const u32 got = Call(ULibSockRecvFrom_routine, {3, kBuffer, 64, 0}, {kRecord, kLength}).r0;
        EXPECT_EQ(seen, c.byteSeen);
        EXPECT_EQ(Peek32(kLength), 16u) << "the record's length byte comes back, also on a failure";
        EXPECT_EQ(got, static_cast<s32>(c.result) < 0 ? 0xFFFFFFFFu : c.result);
    }

    Plant32(kLength, 8);
    Fake(SockGetSockName_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 3u);
        EXPECT_EQ(r[1], kRecord);
        EXPECT_EQ(Peek8(kRecord), 8u);
        PlantBytes(kRecord, {8, 2, 0xC0, 0x01, 10, 0, 0, 1});
        return 0u;
    });
    EXPECT_EQ(Call(ULibSockGetName_routine, {3, kRecord, kLength}).r0, 0u);
    EXPECT_EQ(Peek32(kLength), 8u);
    EXPECT_EQ(Bytes(kRecord, 8), (std::vector<u8>{8, 2, 0xC0, 0x01, 10, 0, 0, 1}));
}

TEST_F(ULibSockTest, PollAsksOnceAndReadsTheReturnedEvents) {
    // The socket's status as SockPoll's contract reports it: status AND (requested OR 0xE0).
    u32 status = 0, requested = 0;
    s32 answer = 1;
    Fake(SockPoll_routine.address, [&](u32* r) {
        EXPECT_EQ(r[1], 1u);
        EXPECT_EQ(r[2], 0u) << "time-out 0: no wait";
        EXPECT_EQ(r[3], 0u);
        EXPECT_EQ(Peek32(r[0] + kPollSocket), 3u);
        requested = Peek16(r[0] + kPollRequested);
        EXPECT_EQ(Peek16(r[0] + kPollReturned), 0u);
        const u32 returned = status & (requested | kPollAlways);
        Put16(r[0] + kPollReturned, returned);
        return answer < 0 ? static_cast<u32>(answer) : returned != 0 ? 1u : 0u;
    });
    struct Case {
        u32 status;
        bool read, write, except;
        u32 requested, result;
        std::vector<u32> flags; // readable, writable, exceptional
    } cases[] = {
        {0x01, true, true, true, 0x09, 1, {1, 0, 0}},  {0x08, true, true, true, 0x09, 1, {0, 1, 0}},
        {0x40, true, false, true, 0x01, 1, {1, 0, 0}}, {0x20, true, true, true, 0x09, 1, {0, 0, 1}},
        {0x80, true, true, true, 0x09, 1, {0, 0, 0}},  {0x08, true, false, false, 0x01, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        status = c.status;
        Fill(kFlags, 12, 0x55);
        const u32 got =
            Call(ULibSockPoll_routine, {3, c.read ? kFlags : 0, c.write ? kFlags + 4 : 0, c.except ? kFlags + 8 : 0})
                .r0;
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(requested, c.requested);
        const u32 untouched = 0x55555555;
        EXPECT_EQ(Peek32(kFlags), c.read ? c.flags[0] : untouched);
        EXPECT_EQ(Peek32(kFlags + 4), c.write ? c.flags[1] : untouched);
        EXPECT_EQ(Peek32(kFlags + 8), c.except ? c.flags[2] : untouched);
    }
    // No flags: nothing asked for, an error state still counts.
    status = 0x20;
    EXPECT_EQ(Call(ULibSockPoll_routine, {3, 0, 0, 0}).r0, 1u);
    EXPECT_EQ(requested, 0u);
    answer = -39;
    Fill(kFlags, 12, 0x55);
    EXPECT_EQ(Call(ULibSockPoll_routine, {3, kFlags, kFlags + 4, kFlags + 8}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(Peek32(kFlags), 0x55555555u) << "no flag written";
    EXPECT_EQ(LastError(), kStale) << "the poll keeps the last error";
    answer = 1;

    struct Ready {
        u32 status, canRead, canWrite;
    } ready[] = {{0x01, 1, 0}, {0x08, 0, 1}, {0x40, 1, 0}, {0x80, 0, 0}, {0x09, 1, 1}, {0, 0, 0}};
    for (const Ready& c : ready) {
        status = c.status;
        EXPECT_EQ(Call(ULibSockCanRead_routine, {3}).r0, c.canRead) << c.status;
        EXPECT_EQ(Call(ULibSockCanWrite_routine, {3}).r0, c.canWrite) << c.status;
    }
}

TEST_F(ULibSockTest, SetNonBlockingSetsOrClearsBitFour) {
    // SockFcntl as its contract has it: command 3 reads, 4 writes, socket 0 fails.
    u32 flags = 0x10;
    std::vector<u32> written;
    Fake(SockFcntl_routine.address, [&](u32* r) {
        if (r[0] == 0) return 0xFFFFFFFFu;
        if (r[1] == kSockFcntlGet) return flags;
        EXPECT_EQ(r[1], kSockFcntlSet);
        written.push_back(r[2]);
        flags = r[2];
        return 0u;
    });
    EXPECT_EQ(Call(ULibSockSetNonBlocking_routine, {3, 0}).r0, 1u);
    EXPECT_EQ(Call(ULibSockSetNonBlocking_routine, {3, 0}).r0, 1u);
    EXPECT_EQ(Call(ULibSockSetNonBlocking_routine, {3, 1}).r0, 1u);
    EXPECT_EQ(written, (std::vector<u32>{0x14, 0x14, 0x10}));
    EXPECT_EQ(Call(ULibSockSetNonBlocking_routine, {0, 0}).r0, 0u);
}

} // namespace
} // namespace ulib_sockets_test
