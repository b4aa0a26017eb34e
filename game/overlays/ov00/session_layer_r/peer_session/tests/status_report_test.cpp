// The status report over the link on the shared layer-R context: state x
// role x new host x the extra record's word -> the kind list, the status
// text, the join target, the retries and the deadline; and the link status.
// The link request, the formatter (through the kernel's real forwarder) and
// the link module's list clear are doubles on their contracts; the link
// module's connection reset (over a link record with no socket, buffers or
// fields and busy queues) and layer R's link reset and request routines are
// the real ones.
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"

#include <deque>

namespace svcr_status_report_test {
namespace {
using namespace svcr_test;

std::string Id(u32 v) { return std::to_string(v); }
using Bytes_ = std::vector<u8>;

class SvcrStatusReportTest : public SvcrTest {
protected:
    static constexpr u32 kLinkRec = 0x02170000, kKindTable = 0x02171000, kExtra = 0x02172000,
                         kJoinFormat = 0x02172100, kStatusFormat = 0x02172200, kExtraFormat = 0x02172300,
                         kJoinWord = 0x4A, kWordA = 0xA0, kWordB = 0xB0, kWordC = 0xC0, kWordD = 0xD0,
                         kDeadline = 5000;
    struct Request {
        Bytes_ kinds;
        std::string text;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> requests_;
    std::vector<std::string> log_;
    std::deque<u32> results_;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        requests_.clear();
        log_.clear();
        results_.clear();
        Plant32(kCtx + kSvcContextLinkRecord, kLinkRec);
        Fill(kKindTable, kSvcrReportKindTableEntries * kSvcrReportKindTableEntryBytes, 0);
        Put8(kKindTable, 100);
        Put8(kKindTable + 12, 101);
        Put8(kKindTable + 153 * 12, 253);
        Put8(kKindTable + 5 * 12 + 1, 77); // only an entry's first byte counts
        Fill(kExtra, 16, 0);
        const std::pair<u32, u32> pools[] = {
            {kSvcrReportKindTablePool, kKindTable},     {kSvcrReportExtraRecordPool, kExtra},
            {kSvcrReportExtraFormatPool, kExtraFormat}, {kSvcrReportJoinFormatPool, kJoinFormat},
            {kSvcrReportJoinWordPool, kJoinWord},       {kSvcrReportDeadlinePool, kDeadline},
            {kSvcrStatusTextWordAPool, kWordA},         {kSvcrStatusTextWordBPool, kWordB},
            {kSvcrStatusTextWordCPool, kWordC},         {kSvcrStatusTextFormatPool, kStatusFormat},
            {kSvcrStatusTextWordDPool, kWordD}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        // The formatter: a letter for the format, then its argument words.
        Fake(kFormatter, [this](u32* r) {
            const u32 count = r[2] == kJoinFormat ? 2 : r[2] == kStatusFormat ? 10 : r[2] == kExtraFormat ? 1 : 0;
            std::string text = r[2] == kJoinFormat ? "J" : r[2] == kStatusFormat ? "S" : "X";
            for (u32 i = 0; i < count; i++) text += (i ? "," : "") + Id(Peek32(r[3] + 4 * i));
            std::string cut = text.substr(0, r[1] == 0 ? 0 : r[1] - 1);
            PlantString(r[0], cut);
            return static_cast<u32>(text.size());
        });
        // A connection taking messages and queries pending and in flight.
        Fill(kLinkRec, kUslConn + kUlcSocket + 4, 0);
        Plant32(kLinkRec + kUslConn + kUlcState, kUlcMessages);
        Plant32(kLinkRec + kUslConn + kUlcSocket, ~0u);
        for (u32 queue : {kUqePending, kUqeInFlight})
            for (u32 word : {kUqqFirst, kUqqLast, kUqqCount})
                Plant32(kLinkRec + queue + word, 0x0217F000 + queue + word);
        // The list is cleared after the connection was reset.
        Fake(UpLinkServerListClear_routine.address, [this](u32* r) {
            const bool reset = Peek32(kLinkRec + kUslConn + kUlcState) == kUlcClosed &&
                               Peek32(kLinkRec + kUslConn + kUlcExpected) == ~0u &&
                               Bytes(kLinkRec + kUqeInFlight, 24) == Bytes_(24, 0);
            log_.push_back("listClear " + Id(r[0]) + (reset ? " after the reset" : ""));
        });
        Fake(UpLinkSendRequest_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kLinkRec);
            EXPECT_EQ(r[1], 1u);
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(fen::StackArg(2), 128u);
            EXPECT_EQ(fen::StackArg(3), 6u);
            requests_.push_back({Bytes(r[3], fen::StackArg(0)), String(fen::StackArg(1))});
            log_.push_back("request");
            const u32 result = results_.empty() ? 0 : results_.front();
            if (!results_.empty()) results_.pop_front();
            return result;
        });
        Plant32(kCtx + kSvcContextJoinTarget, 0x516);
        Plant32(kCtx + kSvcContextReportDeadline, 0x372);
        Plant32(kCtx + kSvcContextReportDeadline + 4, 0x376);
        Put8(kCtx + kSvcContextMemberLimit, 0x84); // a byte past 127: read unsigned
    }
    static Bytes_ Fixed() { return {8, 10, 50, 51, 52, 53, 54}; }
    std::string Status(u32 role) const {
        return "S" + Id(kWordD) + ",3," + Id(kWordA) + "," + Id(kOwn) + ",132,132," + Id(kWordB) + "," + Id(role) +
               "," + Id(kWordC) + "," + Id(kWordA);
    }
};

TEST_F(SvcrStatusReportTest, KindsAndTextByStateAndRole) {
    const Bytes_ hosted = {8, 10, 50, 51, 52, 53, 54, 100, 101, 253};
    struct Row {
        const char* what;
        u32 state, role, newHost, extra;
        Bytes_ kinds;
        std::string text;
        u32 target;
    };
    const std::string join = "J" + Id(kJoinWord) + ",";
    const Row rows[] = {
        {"state 2 role 0", 2, 0, 0, 0, hosted, join + "119", 0x77},
        {"state 4 role 1", 4, 1, 0, 0, hosted, join + "119", 0x77},
        {"state 5 role 2: the fixed kinds only", 5, 2, 0, 0, Fixed(), join + "119", 0x77},
        {"state 3 towards a new host", 3, 3, 0x520, 0, Fixed(), join + Id(0x520), 0x520},
        {"state 3 hosting", 3, 1, 0, 0, hosted, Status(1), 0x516},
        {"state 3 hosting with the extra word", 3, 0, 0, 0x55, hosted, Status(0) + "X85", 0x516},
        {"state 3 hosting, an extra word with a zero low halfword", 3, 0, 0, 0x10000, hosted, Status(0) + "X65536",
         0x516},
        {"state 1: no text", 1, 0, 0, 0x55, hosted, "", 0x516},
        {"state 6: no text", 6, 2, 0x520, 0, Fixed(), "", 0x516},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, row.role);
        Plant32(kCtx + kSvcContextNewHost, row.newHost);
        Plant32(kExtra + 8, row.extra);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerReport_routine, {0x77}).r0, 0u);
        std::vector<fentest::ChangedBytes> changes{fentest::At32(kCtx + kSvcContextReportDeadline, kNow + kDeadline),
                                                   fentest::At32(kCtx + kSvcContextReportDeadline + 4, 0)};
        if (row.target != 0x516) changes.push_back(fentest::At32(kCtx + kSvcContextJoinTarget, row.target));
        ExpectContextChanges(watch, changes);
        EXPECT_EQ(log_, (std::vector<std::string>{"listClear " + Id(kLinkRec + 76) + " after the reset", "request"}))
            << "the connection closed, the queries pending and in flight forgotten";
        EXPECT_EQ(requests_, (std::vector<Request>{{row.kinds, row.text}}));
    }
}

TEST_F(SvcrStatusReportTest, BusyLinkRetriesFourTimes) {
    struct Row {
        std::vector<u32> results;
        u32 result;
        size_t attempts;
    };
    const Row rows[] = {
        {{2, 2, 2, 2, 2, 0}, 2, 5}, {{2, 0}, 0, 2}, {{2, 2, 2, 2, 0}, 0, 5}, {{5, 0}, 5, 1}, {{2, 3}, 3, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.results.size());
        TearDown();
        SetUp();
        Set(2, 2);
        results_.assign(row.results.begin(), row.results.end());
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerReport_routine, {1}).r0, row.result);
        EXPECT_EQ(requests_.size(), row.attempts);
        // The join target is the one named, sent or not; a failed report keeps the old deadline.
        std::vector<fentest::ChangedBytes> changes{fentest::At32(kCtx + kSvcContextJoinTarget, 1)};
        if (row.result == 0) {
            changes.push_back(fentest::At32(kCtx + kSvcContextReportDeadline, kNow + kDeadline));
            changes.push_back(fentest::At32(kCtx + kSvcContextReportDeadline + 4, 0));
        }
        ExpectContextChanges(watch, changes);
    }
}

TEST_F(SvcrStatusReportTest, DeadlineCarriesIntoTheHighWord) {
    Set(2, 2);
    Plant32(kSvcrReportDeadlinePool, 0xFFFFFFFF);
    Call(SvcrPeerReport_routine, {1});
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportDeadline), kNow - 1);
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportDeadline + 4), 1u);
}

TEST_F(SvcrStatusReportTest, StatusTextIsCutToItsBuffer) {
    // A long status leaves the extra word's formatter the buffer's rest only.
    Set(3, 0);
    Plant32(kExtra + 8, 0x55);
    Fake(kFormatter, [this](u32* r) {
        log_.push_back("format " + Id(r[1]));
        PlantString(r[0], std::string(r[1] - 1, 'a'));
        return r[1] - 1;
    });
    Call(SvcrPeerReport_routine, {1});
    ASSERT_GE(log_.size(), 2u);
    EXPECT_EQ(log_[0], "format 256");
    EXPECT_EQ(log_[1], "format 1");
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].text, std::string(255, 'a'));
}

TEST_F(SvcrStatusReportTest, LinkStatus) {
    struct Row {
        u32 inFlight, state, status;
    };
    const Row rows[] = {{1, 1, 2}, {0x7FFFFFFF, 1, 2}, {0xFFFFFFFF, 1, 0}, {0, 0, 1},
                        {0, 3, 1}, {0, 1, 0},          {0, 2, 3},          {0, 4, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(Id(row.inFlight) + "/" + Id(row.state));
        Plant32(kLinkRec + 16, row.inFlight);
        Plant32(kLinkRec + 76, row.state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrLinkStatus_routine, {kLinkRec}).r0, row.status);
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace svcr_status_report_test
