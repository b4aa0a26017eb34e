// The datagram send path over doubles of the socket wrappers and of the
// manager's error handlers; the sent hook is reached through the real
// datagram report.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_fixture.h"

namespace peermgr_send_test {
namespace {
using namespace peermgr_test;

constexpr u32 kData = 0x02110000, kSentHook = 0x02300000;
constexpr u32 kAddress = 0x0A01A8C0, kPort = 0x1234;
constexpr u32 kSharedGlobalsPool = 0x022F51A0, kSharedGlobals = 0x02110800;

class PeerSendTest : public PeerManagerTest {
protected:
    void SetUp() override {
        PeerManagerTest::SetUp();
        ModelHash();
        Fake(ULibSockCanWrite_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 7u);
            r[0] = writable;
        });
        Fake(ULibSockSendTo_routine.address, [this](u32* r) {
            const u32 record = fen::StackArg(0);
            EXPECT_EQ(fen::StackArg(1), 8u);
            EXPECT_EQ(r[3], 0u);
            wire.push_back({r[0], Bytes(record, 8), Bytes(r[1], r[2]), r[1], r[2]});
            r[0] = sendResult;
        });
        // The socket layer's last error, where SvcqSharedContextGet reads it.
        Plant32(kSharedGlobalsPool, kSharedGlobals);
        Plant32(kSharedGlobals + 4, 0);
        Fake(UpPeerAddrErrorSoft_routine.address, [this](u32* r) { r[0] = handlerResult; });
        Fake(UpPeerAddrErrorHard_routine.address, [this](u32* r) { r[0] = handlerResult; });
        Spy(UpPeerFatalError_routine.address);
        Fake(kSentHook, [this](u32* r) {
            if (releaseInHook) Plant32(kManager + kUpPeerMgrReleasePending, 1);
        });
        Spy(ULibSockClose_routine.address);
        Spy(ULibHashDestroy_routine.address);
        ManagerIsLive();
    }
    u32 Send(u32 data, u32 length) {
        return CallWith(UpPeerSendTo_routine.address, {kManager, kAddress, kPort, data}, {length}).r0;
    }
    struct Datagram {
        u32 socket;
        std::vector<u8> record, bytes;
        u32 data, length;
    };
    std::vector<Datagram> wire;
    u32 writable = 1, sendResult = 4, handlerResult = 1;
    void SetLastError(u32 e) { Plant32(kSharedGlobals + 4, e); }
    bool releaseInHook = false;
};

TEST_F(PeerSendTest, SendsToTheAddressRecordOfThePeer) {
    PlantString(kData, "abc");
    EXPECT_EQ(Send(kData, ~0u), 1u);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].socket, 7u);
    EXPECT_EQ(wire[0].record, (std::vector<u8>{0, 2, 0x12, 0x34, 0xC0, 0xA8, 0x01, 0x0A}));
    EXPECT_EQ(wire[0].bytes, (std::vector<u8>{'a', 'b', 'c', 0})) << "the terminating zero goes too";
    EXPECT_EQ(Send(0, 9), 1u);
    EXPECT_EQ(wire.at(1).data, kEmptyText);
    EXPECT_EQ(wire.at(1).length, 0u);
    EXPECT_TRUE(CallsTo(UpPeerLookup_routine.address).empty()) << "no sent hook, no entry lookup";
}

TEST_F(PeerSendTest, PollsForWritabilityExceptInModeThree) {
    writable = 0;
    EXPECT_EQ(Send(kData, 3), 1u);
    EXPECT_TRUE(wire.empty());
    Plant32(kManager + kUpPeerMgrMode, kUpPeerModeNoPoll);
    EXPECT_EQ(Send(kData, 3), 1u);
    EXPECT_EQ(wire.size(), 1u);
    EXPECT_EQ(CallsTo(ULibSockCanWrite_routine.address).size(), 1u);
}

TEST_F(PeerSendTest, SentHookHearsOfEveryDatagram) {
    Plant32(kManager + kUpPeerMgrHookSent, kSentHook);
    Plant32(kManager + kUpPeerMgrHookReceived, 0x02300100);
    // The entry of the address when there is one, else 0; the normalised data.
    const u32 entry = 0x02120000;
    Plant32(entry + kUpPeerEntryAddress, kAddress), Put16(entry + kUpPeerEntryPort, kPort);
    for (u32 known : {0u, 1u}) {
        hash.assign(known, entry);
        sendResult = 2; // fewer bytes than asked: the hook still gets the length asked
        EXPECT_EQ(Send(kData, 5), 1u);
        const fentest::Call c = CallsTo(kSentHook).back();
        EXPECT_EQ(c.r0, kManager);
        EXPECT_EQ(c.r1, known != 0 ? entry : 0u);
        EXPECT_EQ(c.r2, kAddress);
        EXPECT_EQ(c.r3, kPort);
        EXPECT_EQ(c.stack[0], 0u);
        EXPECT_EQ(c.stack[1], kData);
        EXPECT_EQ(c.stack[2], 5u);
    }
    // A hook that releases the manager stops the send path.
    releaseInHook = true;
    EXPECT_EQ(Send(kData, 5), 0u);
    EXPECT_TRUE(live.empty());
}

TEST_F(PeerSendTest, SendErrorsAreSorted) {
    const u32 soft = UpPeerAddrErrorSoft_routine.address, hard = UpPeerAddrErrorHard_routine.address,
              fatal = UpPeerFatalError_routine.address;
    struct Case {
        s32 error;
        u32 handlerResult, result, handler;
    } cases[] = {
        {-15, 1, 1, soft}, {-15, 0, 0, soft}, {-23, 1, 1, hard},  {-23, 0, 0, hard}, {-42, 1, 1, 0},
        {-6, 1, 1, 0},     {-35, 1, 1, 0},    {-26, 1, 0, fatal}, {-1, 1, 0, fatal},
    };
    Plant32(kManager + kUpPeerMgrHookSent, kSentHook);
    sendResult = ~0u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        SetLastError(static_cast<u32>(c.error));
        handlerResult = c.handlerResult;
        const size_t before[] = {CallsTo(soft).size(), CallsTo(hard).size(), CallsTo(fatal).size()};
        EXPECT_EQ(Send(kData, 5), c.result);
        const u32 handlers[] = {soft, hard, fatal};
        for (int i = 0; i < 3; i++) {
            const auto calls = CallsTo(handlers[i]);
            EXPECT_EQ(calls.size() - before[i], handlers[i] == c.handler ? 1u : 0u);
            if (handlers[i] != c.handler) continue;
            EXPECT_EQ(calls.back().r0, kManager);
            if (c.handler != fatal) {
                EXPECT_EQ(calls.back().r1, kAddress);
                EXPECT_EQ(calls.back().r2, kPort);
            }
            if (c.handler == hard) {
                EXPECT_EQ(calls.back().r3, 1u);
            }
        }
        EXPECT_TRUE(CallsTo(kSentHook).empty()) << "a failed send is not reported as sent";
    }
}

TEST_F(PeerSendTest, EntrySendStampsUnlessTheManagerStopped) {
    const u32 entry = 0x02120000;
    Fill(entry, kUpPeerEntryBytes, 0);
    Plant32(entry + kUpPeerEntryManager, kManager);
    Plant32(entry + kUpPeerEntryAddress, kAddress);
    Put16(entry + kUpPeerEntryPort, kPort);
    Put16(entry + kUpPeerEntryPort + 2, 0xFFFF);
    struct Case {
        u32 writable, sendResult, error, result, stamp;
    } cases[] = {
        {1, 3, 0, 1, 500},
        {0, 3, 0, 1, 600},                       // not writable: counts as sent
        {1, ~0u, static_cast<u32>(-35), 1, 700}, // an ignored error too
        {1, ~0u, static_cast<u32>(-99), 0, 700}, // the manager failed: untouched
    };
    for (const Case& c : cases) {
        now = c.stamp;
        writable = c.writable, sendResult = c.sendResult;
        SetLastError(c.error);
        EXPECT_EQ(Call(UpPeerEntrySend_routine, {entry, kData, 3}).r0, c.result);
        EXPECT_EQ(Peek32(entry + kUpPeerEntryLastSend), c.stamp);
        now = 0;
    }
    EXPECT_EQ(wire.at(0).record, (std::vector<u8>{0, 2, 0x12, 0x34, 0xC0, 0xA8, 0x01, 0x0A}));
    EXPECT_EQ(wire.at(0).length, 3u);
}

} // namespace
} // namespace peermgr_send_test
