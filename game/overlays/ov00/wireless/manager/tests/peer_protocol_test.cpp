// Decoding the peers' messages on the host: acknowledgements and block
// requests, and join requests that arrive in parts and are put together by
// the real reassembly routines.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_peer_protocol_test {
namespace {
using namespace wltest;

constexpr u32 kReasmRecord = 0x02192000, kMessage = 0x02192100, kOut = 0x02192200;

class WlPeerProtocolTest : public WlTest {
protected:
    void SetUp() override {
        WlTest::SetUp();
        Started();
        for (u32 pool : {kWlReasmRecordPool, kWlReasmAllRecordPool}) Wr(pool, kReasmRecord);
        // The area as a session's begin leaves it: cleared by the real reset.
        Wr(kWlReasmFillPool, SysByteFill_routine.address);
        // Exactly the area (up to its last byte) cleared, and the record pointed at it.
        PlantDistinct(kWork + kWwReasm - 4, kWlReasmBytes + 8, 11);
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlReasmReset_routine.address, {kWork + kWwReasm});
        watch.ExpectChanges({fentest::At32(kReasmRecord + kWrArea, kWork + kWwReasm),
                             fentest::ZerosAt(kWork + kWwReasm, kWlReasmBytes)});
        // Peer send size 8: parts of 6 bytes, 5 of them.
        Wr(kReasmRecord + kWrPartSize, 6);
        Wr(kReasmRecord + kWrPartCount, 5);
        Fill(kOut, kWlPeerMessageBytes, 0xEE);
    }
    u32 Parse(const std::vector<u8>& message, u32 n) {
        nds->Load(kMessage, message);
        return Run(WlParsePeerMessage_routine.address, {kMessage, kOut, n});
    }
};

TEST_F(WlPeerProtocolTest, AcknowledgementsAndBlockRequestsDecodeTheirValue) {
    struct Case {
        std::vector<u8> message;
        u32 result;          // offset behind the message, or 0
        std::vector<u8> out; // the decoded record's first 12 bytes
    };
    const u8 e = 0xEE;
    const std::vector<Case> cases = {
        {{8, 0x34, 0x12, 9, 9}, 3, {8, e, 0x34, 0x12, e, e, e, e, e, e, e, e}},
        {{8, 0x9A, 0x12, 9, 9}, 3, {8, e, 0x9A, 0x12, e, e, e, e, e, e, e, e}}, // a low byte past 0x7F
        {{9, 0x87, 0x00, 1, 2, 3, 4, 5, 6, 7}, 9, {9, e, 0x87, 0x00, 1, 2, 3, 4, 5, 6, e, e}},
        // A block request carries the part size's bytes behind its block number.
        {{9, 0x07, 0x00, 1, 2, 3, 4, 5, 6, 7}, 9, {9, e, 0x07, 0x00, 1, 2, 3, 4, 5, 6, e, e}},
        {{10, 1, 2, 3}, 0, {10, e, e, e, e, e, e, e, e, e, e, e}},
        {{0, 1, 2, 3}, 0, {0, e, e, e, e, e, e, e, e, e, e, e}},
        {{11, 1, 2, 3}, 0, {11, e, e, e, e, e, e, e, e, e, e, e}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.message[0]));
        Fill(kOut, kWlPeerMessageBytes, e);
        nds->Load(kMessage, c.message);
        // The decoded record's fields alone; no part stored.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlParsePeerMessage_routine.address, {kMessage, kOut, 4}), c.result ? kMessage + c.result : 0u);
        watch.ExpectChanges({{kOut, c.out}});
    }
}

TEST_F(WlPeerProtocolTest, AJoinRequestIsWholeOnlyOnceEveryPartIsIn) {
    const u32 n = 6, request = kWork + kWwReasm + kWlReasmMessageBytes * (n - 1);
    auto part = [&](u32 index) {
        std::vector<u8> m = {7, static_cast<u8>(index)};
        for (u32 i = 0; i < 6; i++) m.push_back(static_cast<u8>(0x10 * index + i));
        return Parse(m, n);
    };
    for (u32 index : {3u, 0u, 4u, 1u}) EXPECT_EQ(part(index), 0u) << index;
    EXPECT_EQ(part(5), 0u) << "an index not below the count is dropped";
    EXPECT_EQ(nds->ARM9Read8(kOut + kWdIndex), 5);
    {
        nds->Load(kMessage, std::vector<u8>{7, 0x85, 1, 2, 3, 4, 5, 6});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlParsePeerMessage_routine.address, {kMessage, kOut, n}), 0u)
            << "an index byte past 0x7F is large, not negative";
        // The type and the index; no part stored for it.
        watch.ExpectChanges({watch.Kept(kOut, 1), fentest::At8(kOut + kWdIndex, 0x85)});
    }
    EXPECT_EQ(Rd(kWork + kWwReasm + kWlReasmBitmaps + 4 * (n - 1)), 0x1Bu);
    EXPECT_EQ(part(2), request);
    std::vector<u8> whole;
    for (u32 index = 0; index < 5; index++)
        for (u32 i = 0; i < 6; i++) whole.push_back(static_cast<u8>(0x10 * index + i));
    EXPECT_EQ(Bytes(request, 30), whole);

    // Complete: any further part gives the request without being looked at.
    Fill(kOut, kWlPeerMessageBytes, 0xEE);
    EXPECT_EQ(Parse({7, 9, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, n), request);
    EXPECT_EQ(Bytes(kOut, 4), (std::vector<u8>{7, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(Bytes(request, 30), whole);
    // Another peer's parts are its own.
    EXPECT_EQ(Parse({7, 0, 1, 2, 3, 4, 5, 6}, 1), 0u);
    // A count of 0 or below (a send size under three units) has no part to wait for.
    Wr(kReasmRecord + kWrPartCount, static_cast<u32>(-30));
    EXPECT_EQ(Parse({7, 0, 1, 2, 3, 4, 5, 6}, 2), kWork + kWwReasm + kWlReasmMessageBytes);
    EXPECT_EQ(Rd(kWork + kWwReasm + kWlReasmBitmaps + 4 * (2 - 1)), 0u) << "the part not taken";
}

TEST_F(WlPeerProtocolTest, TheLargerOfTwoWordsIsUnsigned) {
    const std::vector<std::vector<u32>> cases = {{7, 5, 7}, {5, 7, 7}, {0xFFFFFFFF, 1, 0xFFFFFFFF}, {3, 3, 3}};
    fentest::MemoryWatch watch = WatchMemory();
    for (const auto& c : cases) EXPECT_EQ(Run(WlMaxU32_routine.address, {c[0], c[1]}), c[2]) << c[0] << " " << c[1];
    watch.ExpectUnchanged();
}

} // namespace
} // namespace wl_peer_protocol_test
