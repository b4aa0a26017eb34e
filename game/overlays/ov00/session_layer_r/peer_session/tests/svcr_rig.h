// What the wait, join-end and advance tests add to the layer-R fixture so
// that the context set-up, the peer removal and the status report over the
// link run for real: a random state that needs no seeding, layer Q's work
// area behind its words, an empty entry table, and a link record whose
// engine and connection the link module's own routines reset and release.
#pragma once

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"

namespace svcr_test {

class SvcrRigTest : public SvcrTest {
protected:
    static constexpr u32 kRandomState = 0x02188000, kInitGlobals = 0x02188100, kStartGlobals = 0x02188140,
                         kFindGlobals = 0x02188180, kFindTable = 0x02188200, kKindTable = 0x02188400,
                         kReportExtra = 0x02189000, kSockClose = 0x02189100, kReportFormats = 0x02189200,
                         kReportDeadline = 5000, kConnSocket = 5, kEngineSocket = 6;
    static constexpr u32 kConn = kLink + kUslConn;

    // The context set-up: a nonzero random state (no seeding) and the work
    // area behind its local-bit clear.
    void PlantContextInit() {
        for (u32 pool : {kSvcqRandomStatePool, kSvcqRandomStateStorePool}) Plant32(pool, kRandomState);
        Fill(kRandomState, kSvcqRandomStateBytes, 0);
        Plant32(kRandomState + kSvcqRandomStateState, 0x12345678);
        Plant32(kRandomState + kSvcqRandomStateMultiplier, 1);
        Plant32(kRandomState + kSvcqRandomStateIncrement, 1);
        Plant32(kSvcqGlobalsPoolFlag44Clear, kInitGlobals);
        Plant32(kInitGlobals + kSvcqGlobalsWorkArea, kWorkArea);
    }

    // Layer Q's peer look-up reads the context inside its work area (the
    // fixture's context), and its entry table holds no entry: a forgotten
    // peer is removed from the table by its id.
    void PlantPeerLookup() {
        Plant32(kSvcqGlobalsPoolStart, kStartGlobals);
        Plant32(kStartGlobals + kSvcqGlobalsWorkArea, kCtx - kSvcWorkAreaContext);
        Plant32(0x022E2100, kFindGlobals); // SvcqListFind's words
        Plant32(0x022E2104, kFindTable);
        Plant32(kFindGlobals + kSvcqGlobalsWorkArea, kWorkArea);
        Fill(kFindTable, 4 * kSvcqEntryTableSlots, 0);
    }

    // The link record kLink: its query engine holds queued queries and socket
    // kEngineSocket, its connection is open on socket kConnSocket. The socket
    // layer's close (behind the forwarder's word) notes "sockClose <socket>";
    // the link module's untranslated routines note "listClear <connection>",
    // "internDrop" and "request <kind count>"; the status report finds an
    // empty kind table and no extra word.
    void PlantLink(std::function<void(std::string)> note) {
        Plant32(kCtx + kSvcContextLinkRecord, kLink);
        Fill(kLink, kUslConn + kUlcSocket + 4, 0);
        Plant32(kLink + kUqeSocket, kEngineSocket);
        for (u32 queue : {kUqePending, kUqeInFlight}) {
            Plant32(kLink + queue + kUqqFirst, 0x02188800);
            Plant32(kLink + queue + kUqqLast, 0x02188800);
            Plant32(kLink + queue + kUqqCount, 1);
        }
        Plant32(kConn + kUlcState, kUlcMessages);
        Plant32(kConn + kUlcSocket, kConnSocket);
        Plant32(kConn + kUlcExpected, 7);
        Plant32(kSockCloseTargetPool, kSockClose);
        Fake(kSockClose, [note](u32* r) {
            note("sockClose " + std::to_string(r[0]));
            return 0u;
        });
        Fake(UpLinkServerListClear_routine.address, [note](u32* r) { note("listClear " + std::to_string(r[0])); });
        Fake(UpLinkInternTableDrop_routine.address, [note](u32*) { note("internDrop"); });
        Fake(UpLinkSendRequest_routine.address, [this, note](u32* r) {
            EXPECT_EQ(r[0], kLink);
            EXPECT_EQ(r[1], 1u);
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(fen::StackArg(2), kSvcrLinkRequestTextBytes);
            EXPECT_EQ(fen::StackArg(3), kSvcrReportRetrySetting);
            note("request " + std::to_string(fen::StackArg(0)));
            return 0u;
        });
        Fill(kKindTable, kSvcrReportKindTableEntries * kSvcrReportKindTableEntryBytes, 0);
        Fill(kReportExtra, 16, 0);
        const std::pair<u32, u32> pools[] = {{kSvcrReportKindTablePool, kKindTable},
                                             {kSvcrReportExtraRecordPool, kReportExtra},
                                             {kSvcrReportDeadlinePool, kReportDeadline},
                                             {kSvcrReportJoinFormatPool, kReportFormats},
                                             {kSvcrReportExtraFormatPool, kReportFormats + 0x10},
                                             {kSvcrStatusTextFormatPool, kReportFormats + 0x20}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        for (u32 format : {kReportFormats, kReportFormats + 0x10, kReportFormats + 0x20})
            PlantString(format, ""); // the report's texts are not what these tests look at
    }
    // What the reset of the link record kLink leaves: the connection closed,
    // the engine's queues empty (its socket stays).
    void ExpectLinkReset() {
        EXPECT_EQ(Peek32(kConn + kUlcState), kUlcClosed);
        EXPECT_EQ(Peek32(kConn + kUlcSocket), ~0u);
        EXPECT_EQ(Peek32(kConn + kUlcExpected), ~0u);
        for (u32 queue : {kUqePending, kUqeInFlight}) {
            EXPECT_EQ(Peek32(kLink + queue + kUqqCount), 0u);
            EXPECT_EQ(Peek32(kLink + queue + kUqqFirst), 0u);
        }
    }
    // The calls the status report of a role-0 session in state 3 makes: the
    // link reset, then one request with the seven fixed kinds.
    std::vector<std::string> ReportCalls() const {
        return {"sockClose " + std::to_string(kConnSocket), "listClear " + std::to_string(kConn), "request 7"};
    }
};

} // namespace svcr_test
