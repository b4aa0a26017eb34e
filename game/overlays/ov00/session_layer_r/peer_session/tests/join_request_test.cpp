// A station asking to join, on the shared layer-R context (host and two
// members, the next member to come in entry 2's recorded address): session
// state x gate x tables x address x identifying text -> refusal or admission,
// the entry tables, the recorded address and the session advance. The table
// routines, the failure report with its error record and item release, the text-to-number
// conversion and the session advance are the real ones; the link layer's accept and refuse
// routines (game data behind the stubs' words) are doubles.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"

namespace svcr_join_request_test {
namespace {
using namespace svcr_test;

std::string Id(u32 v) { return std::to_string(v); }

class SvcrJoinRequestTest : public SvcrTest {
protected:
    // The table routines' own words.
    static constexpr u32 kScanPool = 0x022E2150, kSlotAPool = 0x022E2190, kSlotBPool = 0x022E2208;
    static constexpr u32 kTableA = 0x0216D000, kTableB = 0x0216D100, kEntry = 0x0216D400, kText = 0x0216D500,
                         kAccept = 0x0216D600, kRefuse = 0x0216D610, kBlock = 0x0216D700, kItemTable = 0x0216D800;
    static constexpr u32 kF1 = 0xF1, kF2 = 0xF2, kF3 = 0xF3, kFullDetail = 0xD1, kAcceptDetail = 0xD2, kCap = 3000,
                         kLiterals = 0x888, kFrom = 0x0A000002, kFromPort = 0x3333;
    std::vector<std::string> log_;
    u32 accept_ = 1;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        log_.clear();
        accept_ = 1;
        PlantNumberConversion();
        // The failure report's item release, real: no item, no message array, an empty item table.
        for (u32 pool : {kSvcrItemFreeBlockGlobalsPool, kSvcBlockGlobalsArrayFreePool}) Plant32(pool, kBlock);
        Fill(kBlock, 0x44, 0);
        Plant32(kSvcrMsgArrayReleasePool, kBlock + 0x40);
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0);
        Plant32(kScanPool, kTableA);
        Plant32(kSlotAPool, kTableA);
        Plant32(kSlotBPool, kTableB);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        Fill(kTableB, 8 * kSvcqEntryTableSlots, 0xEE);
        Plant32(kTableA, 0x0216DF00); // slot 0 is taken: the join gets slot 1
        Fill(kEntry, 128, 0);
        const std::pair<u32, u32> pools[] = {
            {kSvcrJoinRefuseClosedPool, kF1},           {kSvcrJoinRefuseFullPool, kF2},
            {kSvcrJoinRefuseAddressPool, kF3},          {kSvcrJoinFullDetailPool, kFullDetail},
            {kSvcrJoinAcceptDetailPool, kAcceptDetail}, {kSvcrJoinTimeoutCapPool, kCap},
            {kSvcrJoinAcceptTargetPool, kAccept},       {kSvcrJoinRefuseTargetPool, kRefuse}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Fake(kAccept, [this](u32* r) {
            log_.push_back("accept " + Id(r[0]) + "," + Id(r[1]));
            return accept_;
        });
        Fake(kRefuse, [this](u32* r) { log_.push_back("refuse " + Id(r[0]) + "," + Id(r[1]) + "," + Id(r[2])); });
        Plant32(kCtx + kSvcContextLiterals, kLiterals);
        Set(7, 0);
        Put8(kCtx + kSvcContextJoinGate, 0);
        Plant32(kCtx + kSvcContextPeerFromAddress + 8, kFrom);
        Put16(kCtx + kSvcContextPeerFromPort + 4, kFromPort);
        Plant32(kCtx + kSvcContextState7Tick, 0x00010396); // both halves of both words: cleared whole
        Plant32(kCtx + kSvcContextState7Tick + 4, 0x00020400);
        Put16(kCtx + kSvcContextTimeout17, 0x2177);
        Put8(kCtx + kSvcrLastSentKind, 8);
        Put8(kCtx + kSvcrLastSentResends, 3);
    }
    void Join(u32 address, u32 port, const std::string& text, u32 timeMs = 5000) {
        PlantString(kText, text);
        Call(SvcrJoinRequest_routine, {0, kEntry, address, port}, {timeMs, kText});
    }
    std::string Refused(u32 value) const { return "refuse " + Id(kEntry) + "," + Id(value) + "," + Id(~0u); }
};

TEST_F(SvcrJoinRequestTest, RefusalsLeaveTheSessionAsItWas) {
    struct Row {
        const char* what;
        u32 state, gate, address, port;
        std::string text;
        bool fullTables, noContext;
        u32 refusal;
        std::pair<u32, u32> error; // the error record's; (0, 0) untouched
    };
    const Row rows[] = {
        {"state 6", 6, 0, kFrom, kFromPort, "", false, false, kF1, {0, 0}},
        {"gate closed", 7, 1, kFrom, kFromPort, "", false, false, kF1, {0, 0}},
        {"no context", 7, 0, kFrom, kFromPort, "", false, true, kF1, {0, 0}},
        {"tables full", 7, 0, kFrom, kFromPort, "", true, false, kF2, {6, kFullDetail}},
        {"other address, no text", 7, 0, kFrom + 1, kFromPort, "", false, false, kF3, {0, 0}},
        {"other port, no text", 7, 0, kFrom, kFromPort + 1, "", false, false, kF3, {0, 0}},
        {"port wider than 16 bits", 7, 0, kFrom, kFromPort + 0x10000, "", false, false, kF3, {0, 0}},
        {"other address, another peer's id", 7, 0, kFrom + 1, kFromPort, Id(kM1), false, false, kF3, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, 0);
        Put8(kCtx + kSvcContextJoinGate, row.gate);
        if (row.fullTables) {
            for (u32 i = 0; i < kSvcqEntryTableSlots; i++) Plant32(kTableA + 4 * i, 0x0216DF00 + 4 * i);
        }
        if (row.noContext) Plant32(kGlobals + kSvcGlobalsContext, 0);
        PlantString(kText, row.text);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrJoinRequest_routine, {0, kEntry, row.address, row.port}, {5000, kText});
        if (!row.fullTables) watch.ExpectUnchanged(); // the tables, the address and the stamps as they were
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_[0], Refused(row.refusal));
        EXPECT_EQ(RecordedError(), row.error);
        if (row.fullTables) {
            EXPECT_EQ(State(), 0u) << "the failure report ends the session";
        }
        if (row.fullTables || row.noContext) continue;
        EXPECT_EQ(log_.size(), 1u) << "no acceptance";
        EXPECT_TRUE(sent_.empty());
    }
}

TEST_F(SvcrJoinRequestTest, AdmissionFillsTheTablesAndAnnouncesTheJoin) {
    struct Row {
        const char* what;
        u32 address, port;
        std::string text;
        u32 recordedPort = kFromPort;
    };
    const Row rows[] = {
        {"the recorded address", kFrom, kFromPort, ""},
        {"the recorded address, any text", kFrom, kFromPort, "12"},
        // Each half of the address and each byte of the port differ: both are stored whole.
        {"another address naming entry 2's id", kFrom + 0x00050005, kFromPort + 0x0101, Id(kM2)},
        {"the recorded address, its port past the sign bit", kFrom, 0x9333, "", 0x9333},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Put16(kCtx + kSvcContextPeerFromPort + 4, row.recordedPort);
        Put16(kCtx + kSvcContextPeerFromPort + 6, 0xA5A5); // the next slot's: the port is stored as a halfword
        Join(row.address, row.port, row.text);
        EXPECT_EQ(Peek16(kCtx + kSvcContextPeerFromPort + 6), 0xA5A5u) << "the next slot's port";
        EXPECT_EQ(log_, (std::vector<std::string>{"accept " + Id(kEntry) + "," + Id(kLiterals)}));
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerFromAddress + 8), row.address);
        EXPECT_EQ(Peek16(kCtx + kSvcContextPeerFromPort + 4), row.port);
        EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick + 4), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), 9u) << "the join notice replaces the forgotten message";
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentResends), 0u);
        EXPECT_EQ(Peek32(kTableA + 4), kEntry);
        EXPECT_EQ(Bytes(kTableB + 8, 8), (std::vector<u8>{1, 12, 0, 0, 0, 0, 0, 0})) << "slot 1, entry 2's bit";
        EXPECT_EQ(Peek32(kEntry + kSvcqEntrySlotRecordWord), kTableB + 8);
        EXPECT_EQ(Peek8(kCtx + kSvcContextLastPeer), 3u);
        EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout17), 0x2177u) << "only the first join sets the wait";
        // The advance of a join: state 1, the host told of the peer before the newest.
        EXPECT_EQ(State(), 1u);
        EXPECT_EQ(sent_, (std::vector{ToSlot(0, 9, {kM2})}));
        EXPECT_EQ(RecordedError(), (std::pair{0u, 0u}));
    }
}

TEST_F(SvcrJoinRequestTest, AFailedAcceptanceIsReported) {
    accept_ = 0;
    Join(kFrom, kFromPort, "");
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_[0], "accept " + Id(kEntry) + "," + Id(kLiterals));
    EXPECT_EQ(RecordedError(), (std::pair{6u, kAcceptDetail}));
    EXPECT_EQ(State(), 0u) << "the failure report ends the session";
    EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick), 0u) << "cleared before the acceptance";
    EXPECT_EQ(Peek32(kTableA + 4), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextLastPeer), 2u);
}

TEST_F(SvcrJoinRequestTest, TheFirstJoinSetsTheStartWait) {
    struct Row {
        u32 timeMs, wait;
    };
    const Row rows[] = {{5000, 2500}, {6001, 3000}, {9000, kCap}, {0xFFFFFFFC, 0xFFFE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeMs);
        TearDown();
        SetUp();
        Put8(kCtx + kSvcContextLastPeer, 0);
        Plant32(kCtx + kSvcContextPeerFromAddress, kFrom);
        Put16(kCtx + kSvcContextPeerFromPort, kFromPort);
        Join(kFrom, kFromPort, "", row.timeMs);
        EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout17), row.wait);
        EXPECT_EQ(Peek8(kCtx + kSvcContextLastPeer), 1u);
        EXPECT_EQ(Peek8(kTableB + 9), 10u) << "entry 0's bit";
        EXPECT_TRUE(sent_.empty()) << "a single member is not announced";
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone) << "the last-sent message is forgotten";
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentResends), 0u);
    }
}

TEST_F(SvcrJoinRequestTest, StubsBranchWithTheCallersRegisters) {
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrJoinRefuse_routine, {kEntry, kF3, ~0u});
        Call(SvcrJoinAccept_routine, {kEntry, kLiterals});
        watch.ExpectUnchanged(); // the targets are doubles: the stubs store nothing of their own
    }
    EXPECT_EQ(log_, (std::vector<std::string>{Refused(kF3), "accept " + Id(kEntry) + "," + Id(kLiterals)}));
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcrLinkUserSet_routine, {kEntry, 0x12345678});
    watch.ExpectChanges({fentest::At32(kEntry + 64, 0x12345678)});
}

} // namespace
} // namespace svcr_join_request_test
