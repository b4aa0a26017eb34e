// The confirmation round's control messages on the shared layer-R context
// (host and two members, bit numbers 10..12): state x kind x sender x payload
// -> state, the control messages answered, the slot written, the masks and
// the start wait. The link layer's control sending, the session advance, the
// peer removal and the member mask are the real ones.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"

namespace svcr_control_test {
namespace {
using namespace svcr_test;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch;

std::string Id(u32 v) { return std::to_string(v); }
using Calls = std::vector<std::string>;

class SvcrControlTest : public SvcrTest {
protected:
    static constexpr u32 kPayload = 0x0216E000, kBlock = 0x0216E100, kDrop = 0x10A50524;
    Calls log_;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        log_.clear();
        PlantControlLinks([this](std::string line) { log_.push_back(std::move(line)); });
        // What the completion of a member's session reaches.
        Fake(kCompletion, [this](u32*) { log_.push_back("completion"); });
        Plant32(kSvcBlockGlobalsArrayFreePool, kBlock);
        Fill(kBlock, 32, 0);
        // No message array to release.
        Plant32(kBlock + 0x40, 0);
        Plant32(kSvcrMsgArrayReleasePool, kBlock + 0x40);
        Plant32(kCtx + kSvcContextDropId, kDrop);
        Put16(kCtx + kSvcContextTimeout17, 0x1234);
        Put8(kCtx + kSvcContextMemberLimit, 7);
        Put8(kCtx + kSvcContextRetries1, 3);
    }
    void Receive(u32 bit, u32 kind, std::vector<u8> payload) {
        payload.resize(4, 0);
        PlantBytes(kPayload, payload);
        Call(SvcrControlReceive_routine, {bit, kind, kPayload});
    }
    static std::string Control(u32 kind, u32 bit, const char* bytes) {
        return "control " + Id(kind) + "," + Id(bit) + ":" + bytes;
    }
    // Every control message sent restamps +480/+484; an earlier stamp in both words.
    void PlantOldStamp() { PlantDistinct(kCtx + kSvcContextPhaseATick, 8); }
    static std::vector<ChangedBytes> Stamped() {
        return {At32(kCtx + kSvcContextPhaseATick, kNow), At32(kCtx + kSvcContextPhaseATick + 4, 0)};
    }
};

TEST_F(SvcrControlTest, SlotAssignmentTakesTheSlotOnceAndAlwaysAnswers) {
    struct Row {
        const char* what;
        u32 state, role;
        std::vector<u8> payload;
        u32 slot, stateAfter, dropId, limit, retries;
    };
    const Row rows[] = {
        {"last slot, role 0", 1, 0, {1, 2, 20}, 2, 9, 0, 2, 0},
        {"slot 1, role 1", 1, 1, {0, 1, 21}, 1, 9, kDrop, 2, 0},
        {"slot 1, role 2 keeps its limit", 1, 2, {0, 1, 21}, 1, 9, kDrop, 7, 0},
        {"a repeat in state 9 only answers", 9, 0, {1, 2, 20}, 32, 9, kDrop, 7, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, row.role);
        PlantOldStamp();
        std::vector<ChangedBytes> changes = Stamped();
        if (row.stateAfter != row.state) changes.push_back(At32(kCtx + kSvcContextSessionState, row.stateAfter));
        if (row.dropId != kDrop) changes.push_back(At32(kCtx + kSvcContextDropId, row.dropId));
        if (row.limit != 7) changes.push_back(At8(kCtx + kSvcContextMemberLimit, row.limit));
        if (row.retries != 3) changes.push_back(At8(kCtx + kSvcContextRetries1, row.retries));
        if (row.slot < 3) {
            // The slot held an id with another high halfword than the own one.
            Plant32(kCtx + kSvcContextPeerId + 4 * row.slot, 0x5A5A0000 | row.slot);
            changes.push_back(At8(kCtx + kSvcContextPeerBit + row.slot, row.payload[2]));
            changes.push_back(At32(kCtx + kSvcContextPeerId + 4 * row.slot, kOwn));
        }
        MemoryWatch watch = WatchMemory();
        Receive(10, 2, row.payload);
        ExpectContextChanges(watch, changes);
        EXPECT_EQ(log_, (Calls{Control(3, 10, " 52 18 0 0")})) << "the acknowledgement carries +432";
    }
}

TEST_F(SvcrControlTest, ASlotPastTheTableWritesNothingOutsideIt) {
    Set(1, 0);
    Plant32(kCtx + kSvcContextPeerId + 4 * 40, 0xAAAA5555);
    Put8(kCtx + kSvcContextPeerBit + 40, 0x5A);
    Plant32(kCtx + kSvcContextPeerId + 4 * 255, 0xAAAA5555);
    for (u32 slot : {40u, 255u}) {
        SCOPED_TRACE(slot);
        log_.clear();
        Set(1, 0);
        Receive(10, 2, {0, static_cast<u8>(slot), 20});
        EXPECT_EQ(log_, (Calls{Control(3, 10, " 52 18 0 0")}));
        EXPECT_EQ(State(), 9u);
    }
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 40), 0xAAAA5555u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 40), 0x5Au);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 255), 0xAAAA5555u) << "beyond the context";
}

TEST_F(SvcrControlTest, AcknowledgementsCompleteTheRound) {
    struct Row {
        const char* what;
        u32 state, n, bit, answered;
        std::vector<u8> payload;
        u32 answeredAfter, wait, stateAfter;
        Calls calls;
        bool marksAgain = false; // the member's bit stored over itself
        u32 waitBefore = 256;
        u32 bit1 = 11, bit2 = 12; // the members' bit numbers
        bool stamped = false;     // the start sent to members without a connection of the link's table
    };
    const Calls start = {Control(4, 11, " 0 0 0 0"), Control(4, 12, " 0 0 0 0")};
    const Row rows[] = {
        {"first of two", 16, 2, 11, 0, {0x00, 0x01}, 1u << 11, 256, 16, {}},
        {"last missing member starts all", 16, 2, 12, 1u << 11, {0xFF, 0x00}, 3u << 11, 256, 17, start},
        {"a counted member only raises the wait", 16, 2, 11, 1u << 11, {0x2C, 0x02}, 1u << 11, 556, 16, {}, true},
        {"a wait past the halfword's sign is above 556",
         16,
         2,
         11,
         1u << 11,
         {0x2C, 0x02},
         1u << 11,
         0x9000,
         16,
         {},
         true,
         0x9000},
        {"bit 40 sets no bit", 16, 2, 40, 1u << 11, {0, 0}, 1u << 11, 256, 16, {}},
        {"no members: a bit of 32 or more completes", 16, 0, 32, 0, {0, 0}, 0, 256, 17, {}},
        {"no members: a member's bit keeps the mask apart", 16, 0, 11, 0, {0, 0}, 1u << 11, 256, 16, {}},
        {"late acknowledgement: start again",
         17,
         2,
         12,
         3u << 11,
         {0xFF, 0x7F},
         3u << 11,
         256,
         17,
         {Control(4, 12, " 0 0 0 0")}},
        // Bit numbers past a halfword: the mask is kept and compared whole.
        {"first of two, bits past a halfword", 16, 2, 20, 0, {0x00, 0x01}, 1u << 20, 256, 16, {}, false, 256, 20, 27},
        {"last missing member, bits past a halfword",
         16,
         2,
         27,
         1u << 20,
         {0xFF, 0x00},
         1u << 20 | 1u << 27,
         256,
         17,
         {},
         false,
         256,
         20,
         27,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, 2);
        Put8(kCtx + kSvcContextLastPeer, row.n);
        Put8(kCtx + kSvcContextPeerBit + 1, row.bit1), Put8(kCtx + kSvcContextPeerBit + 2, row.bit2);
        Plant32(kCtx + kSvcContextAnswered16, row.answered);
        Put16(kCtx + kSvcContextTimeout17, row.waitBefore);
        Put16(kCtx + kSvcContextTimeout15, 0x5A5A); // the wait's neighbour, kept
        PlantOldStamp();
        std::vector<ChangedBytes> changes;
        if (!row.calls.empty() || row.stamped) changes = Stamped();
        if (row.answeredAfter != row.answered || row.marksAgain)
            changes.push_back(At32(kCtx + kSvcContextAnswered16, row.answeredAfter));
        if (row.wait != row.waitBefore) changes.push_back(At16(kCtx + kSvcContextTimeout17, row.wait));
        if (row.stateAfter != row.state) changes.push_back(At32(kCtx + kSvcContextSessionState, row.stateAfter));
        MemoryWatch watch = WatchMemory();
        Receive(row.bit, 3, row.payload);
        ExpectContextChanges(watch, changes);
        EXPECT_EQ(log_, row.calls);
    }
}

TEST_F(SvcrControlTest, StartMovesAWaitingMemberOn) {
    struct Row {
        u32 state, kind;
        u32 stateAfter;
        Calls calls;
    };
    // Role 3 completes into state 1 without releasing the session's items.
    const Row rows[] = {{9, 4, 1, {"completion"}}, {1, 4, 1, {}}, {9, 5, 9, {}}, {9, 0, 9, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.state) + "/" + std::to_string(row.kind));
        TearDown();
        SetUp();
        Set(row.state, 3);
        Put8(kCtx + kSvcContextJoinGate, 1);
        Receive(10, row.kind, {});
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(State(), row.stateAfter);
        EXPECT_EQ(Peek8(kCtx + kSvcContextJoinGate), row.calls.empty() ? 1u : 0u);
    }
}

TEST_F(SvcrControlTest, PayloadsAndTheirStamp) {
    struct Row {
        u32 bit, kind;
        const char* bytes;
    };
    const Row rows[] = {
        {12, 2, " 1 2 12 0"},  {11, 2, " 0 1 11 0"},
        {30, 2, " 0 0 0 0"},   {10, 2, " 0 0 0 0"}, // the host's own bit is no member's slot
        {10, 3, " 52 18 0 0"}, {11, 4, " 0 0 0 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        log_.clear();
        PlantOldStamp();
        MemoryWatch watch = WatchMemory();
        Call(SvcrPeerControlSend_routine, {row.bit, row.kind});
        ExpectContextChanges(watch, Stamped());
        EXPECT_EQ(log_, (Calls{Control(row.kind, row.bit, row.bytes)}));
        // After its zeroing word the payload is stored at its fields' widths: a slot's bytes, an
        // acknowledgement's halfword (a wider store writes zeros over zeros, seen only here).
        constexpr u32 kPayload = kStackTop - 16 - 8; // below the four saved words
        bool zeroing = true;
        for (const fentest::BusStore& st : watch.StackStores()) {
            if (st.address < kPayload || st.address >= kPayload + 4) continue;
            EXPECT_EQ(st.width, zeroing ? 4u : row.kind == 3 ? 2u : 1u) << std::hex << st.address;
            zeroing = false;
        }
    }
}

TEST_F(SvcrControlTest, MemberMask) {
    EXPECT_EQ(Call(SvcrPeerMask_routine, {0}).r0, 3u << 11);
    // Bits past a halfword, up to the sign bit, are members' bits like any other.
    Put8(kCtx + kSvcContextPeerBit + 1, 31);
    Put8(kCtx + kSvcContextPeerBit + 2, 16);
    EXPECT_EQ(Call(SvcrPeerMask_routine, {0}).r0, 0x80010000u);
    Put8(kCtx + kSvcContextPeerBit + 1, 11);
    Put8(kCtx + kSvcContextPeerBit + 2, 40);
    EXPECT_EQ(Call(SvcrPeerMask_routine, {0}).r0, 1u << 11) << "a bit number of 32 or more adds nothing";
    Put8(kCtx + kSvcContextLastPeer, 0);
    EXPECT_EQ(Call(SvcrPeerMask_routine, {0}).r0, 0u);
    // The members' own bits (11 and 12) differ from the table's stored mask.
    Put8(kCtx + kSvcContextLastPeer, 2);
    Put8(kCtx + kSvcContextPeerBit + 2, 12);
    Plant32(kCtx + kSvcContextBitMask, 0x80041C01);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcrPeerMask_routine, {1}).r0, 0x80041C00u) << "the table's mask without the host";
    watch.ExpectUnchanged();
}

TEST_F(SvcrControlTest, RemoveByPeerId) {
    struct Row {
        u32 id, count, result;
        std::vector<u32> ids;
    };
    const Row rows[] = {
        {kM1, 3, 1, {kHost, kM2, 0}},
        {kM2, 2, 0, {kHost, kM1, kM2}}, // only the first two slots are searched
        {0x777, 3, 0, {kHost, kM1, kM2}},
        {kHost, 0, 0, {kHost, kM1, kM2}},
        {kHost, 0xFFFFFFFF, 0, {kHost, kM1, kM2}}, // a count below 0 searches nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        TearDown();
        SetUp();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerRemoveByHandle_routine, {row.id, row.count}).r0, row.result);
        // Not found: nothing stored. Found: the removal's shift of the tables (its own tests see them).
        if (row.result == 0) watch.ExpectUnchanged();
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * i), row.ids[i]) << i;
        }
    }
    Plant32(kGlobals + kSvcGlobalsContext, 0);
    EXPECT_EQ(CallChanging(SvcrPeerRemoveByHandle_routine, {kM1, 3}, {}), 0u);
}

} // namespace
} // namespace svcr_control_test
