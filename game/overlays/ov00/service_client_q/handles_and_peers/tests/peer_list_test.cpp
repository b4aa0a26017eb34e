// The peer-list receive over a host model of the socket's waiting bytes, the
// upper library's reallocation and the peer table's merge (which takes a
// given number of bytes of the text it is handed).
#include <gtest/gtest.h>

#include <deque>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"

namespace ov0_svcq_peer_list_test {
namespace {
using namespace svcqhtest;
using fentest::MemoryWatch;

// Goes in r0 of the routines that take no argument, so that a result left unset shows.
constexpr u32 kStaleR0 = 0xC0DE0001;

class SvcqPeerListTest : public SvcqTest {
protected:
    static constexpr u32 kSocket = 5;

    void SetUp() override {
        SvcqTest::SetUp();
        Plant32(kPeerSocketGlobals + kSvcqPeerSocket, kSocket);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferLinkState, kSvcqPeerLinkReceiving);
        // No buffer yet: nothing held, no capacity, no data block.
        for (u32 field : {kSvcqPeerBufferHeld, kSvcqPeerBufferCapacity, kSvcqPeerBufferData})
            PlantZero(kPeerBufferGlobals + field, 4);
        Fake(kReadinessTest, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            return reads.empty() ? 0u : 1u;
        });
        // ULibRealloc(block or 0, size): a new block with the old contents.
        Fake(kULibReallocHook, [this](u32* r) {
            reallocs.push_back(r[1]);
            if (reallocFails) return 0u;
            const u32 block = Allocate(r[1]);
            if (r[0]) PlantBytes(block, Bytes(r[0], Peek32(r[0] - kSysgBlockHeaderBytes + kSysgHeaderSize)));
            return block;
        });
        // ULibSockRecv(socket, buffer, size, flags): the next read, at most size bytes.
        Fake(ULibSockRecv_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[3], 0u);
            sizes.push_back(r[2]);
            std::string next = reads.front();
            reads.pop_front();
            if (next == "!") return 0u;
            if (next == "-") return 0xFFFFFFFFu; // a socket error
            next = next.substr(0, r[2]);
            PlantBytes(r[1], std::vector<u8>(next.begin(), next.end()));
            return static_cast<u32>(next.size());
        });
        // UpPeerTableMerge(text, length): takes `take` bytes of the terminated text.
        Fake(UpReqReceive_routine.address, [this](u32* r) {
            merged.push_back(String(r[0]));
            EXPECT_EQ(merged.back().size(), r[1]) << "a terminated text of the held bytes";
            const u32 n = takes.empty() ? r[1] : std::min(takes.front(), r[1]);
            if (!takes.empty()) takes.pop_front();
            return n;
        });
        for (u32 a : {ULibSockShutdown_routine.address, ULibSockClose_routine.address, UpReqCancelAll_routine.address,
                      kULibFreeHook})
            Spy(a);
    }
    u32 Receive() { return Call(SvcqPeerListReceive_routine, {kStaleR0}).r0; }
    u32 Held() { return Peek32(kPeerBufferGlobals + kSvcqPeerBufferHeld); }
    u32 Capacity() { return Peek32(kPeerBufferGlobals + kSvcqPeerBufferCapacity); }
    u32 Data() { return Peek32(kPeerBufferGlobals + kSvcqPeerBufferData); }

    std::deque<std::string> reads;
    std::deque<u32> takes;
    std::vector<std::string> merged;
    std::vector<u32> reallocs, sizes;
    bool reallocFails = false;
};

TEST_F(SvcqPeerListTest, OnlyAnOpenSocketInTheReceivingLinkStateIsRead) {
    reads = {"x"};
    Plant32(kPeerBufferGlobals + kSvcqPeerBufferLinkState, 4);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Receive(), 0u);
        watch.ExpectUnchanged();
    }
    Plant32(kPeerBufferGlobals + kSvcqPeerBufferLinkState, kSvcqPeerLinkReceiving);
    Plant32(kPeerSocketGlobals + kSvcqPeerSocket, 0xFFFFFFFF);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Receive(), 0u);
    EXPECT_EQ(Call(SvcqPeerSocketOpen_routine, {kStaleR0}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty());
    Plant32(kPeerSocketGlobals + kSvcqPeerSocket, kSocket);
    EXPECT_EQ(Call(SvcqPeerSocketOpen_routine, {kStaleR0}).r0, 1u);
    reads.clear();
    EXPECT_EQ(Receive(), 1u) << "nothing waiting";
    EXPECT_TRUE(CallsTo(ULibSockRecv_routine.address).empty());
}

TEST_F(SvcqPeerListTest, WhatTheMergeLeavesIsKeptAheadOfTheNextRead) {
    reads = {"abcdef", "gh"};
    takes = {4, 2};
    EXPECT_EQ(Receive(), 1u);
    EXPECT_EQ(merged, (std::vector<std::string>{"abcdef", "efgh"}));
    EXPECT_EQ(Held(), 2u);
    EXPECT_EQ(Bytes(Data(), 2), (std::vector<u8>{'g', 'h'}));
    EXPECT_EQ(reallocs, std::vector<u32>{257u}) << "the first buffer: 256 bytes and the terminator";
    EXPECT_EQ(sizes, (std::vector<u32>{256, 254}));
}

TEST_F(SvcqPeerListTest, BufferGrowsWhenLessThan128BytesAreFree) {
    struct Case {
        u32 capacity, held, grown;
    } cases[] = {{100, 0, 256}, {256, 200, 512}, {512, 384, 512}, {512, 385, 1024}};
    for (const Case& c : cases) {
        reallocs.clear();
        const u32 block = Allocate(c.capacity + 1);
        Fill(block, c.held, 'p');
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferData, block);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferCapacity, c.capacity);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferHeld, c.held);
        reads = {"q"};
        takes = {0};
        EXPECT_EQ(Receive(), 1u);
        EXPECT_EQ(Capacity(), c.grown) << c.capacity << "/" << c.held;
        EXPECT_EQ(reallocs.size(), c.grown != c.capacity ? 1u : 0u);
        EXPECT_EQ(String(Data()), std::string(c.held, 'p') + "q") << "the held bytes move with the buffer";
    }
}

TEST_F(SvcqPeerListTest, EndOfTheLinkClosesTheSocket) {
    // The link's end (0) and a socket error (negative) close it alike.
    for (const char* end : {"!", "-"}) {
        fentest::callLog.calls.clear();
        Plant32(kPeerSocketGlobals + kSvcqPeerSocket, kSocket);
        reads = {"ab", end};
        takes = {1};
        EXPECT_EQ(Receive(), 0u) << end;
        EXPECT_EQ(Peek32(kPeerSocketGlobals + kSvcqPeerSocket), 0xFFFFFFFFu) << end;
        ExpectCallsTo(ULibSockClose_routine, {{kSocket}});
        EXPECT_EQ(CallsTo(UpReqCancelAll_routine.address).size(), 1u) << end;
        EXPECT_EQ(Data(), 0u) << "the buffer released";
        EXPECT_EQ(Held(), 0u);
    }
}

TEST_F(SvcqPeerListTest, FailedGrowthStopsAndKeepsTheHeldBytes) {
    const u32 block = Allocate(101);
    PlantString(block, "keep");
    Plant32(kPeerBufferGlobals + kSvcqPeerBufferData, block);
    Plant32(kPeerBufferGlobals + kSvcqPeerBufferCapacity, 100);
    Plant32(kPeerBufferGlobals + kSvcqPeerBufferHeld, 4);
    reallocFails = true;
    reads = {"x"};
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Receive(), 0u);
    watch.ExpectUnchanged(); // the block, its capacity and the held bytes as they were
    EXPECT_TRUE(CallsTo(ULibSockRecv_routine.address).empty());
}

} // namespace
} // namespace ov0_svcq_peer_list_test
