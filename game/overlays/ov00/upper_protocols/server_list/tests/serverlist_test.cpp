// The connection's record list: additions and removals reported through the
// event routine, look-up by address and port, retired records freed later in
// reverse order, the clear of the whole list. The link reset is in
// link_ip_test.cpp.
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_serverlist_test {
namespace {
using namespace srvlist_test;

class SrvListServerListTest : public SrvListTest {
protected:
    // Appended at the list's end (the array's capacity of 4 holds it without growing) and reported.
    u32 Add(u32 address, u32 port) {
        const u32 rec = Record(address, port), records = Peek32(kConn + kUlcRecords), n = Records();
        ClearCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpLinkServerAdd_routine, {kConn, rec});
        watch.ExpectChanges(
            {fentest::At32(records + kUlaCount, n + 1), fentest::At32(Peek32(records + kUlaData) + 4 * n, rec)});
        ExpectCallsTo(kEvent, {{kConn, kUlcEventAdded, rec, kUser}});
        return rec;
    }
    s32 Find(u32 address, u32 port) {
        return static_cast<s32>(CallChanging(UpLinkServerFind_routine, {kConn, address, port}, {}));
    }
};

TEST_F(SrvListServerListTest, AddReportsEachRecordAndFindTellsPortsApart) {
    const u32 a = Add(0x0100007F, 0x901F), b = Add(0x0100007F, 0x911F), c = Add(0x0100007F, 0x901F);
    ASSERT_EQ(Records(), 3u);
    EXPECT_EQ(RecordAt(0), a);
    EXPECT_EQ(RecordAt(2), c);
    EXPECT_EQ(RecordAt(1), b);
    EXPECT_EQ(Find(0x0100007F, 0x901F), 0) << "the first match in list order";
    EXPECT_EQ(Find(0x0100007F, 0x911F), 1);
    EXPECT_EQ(Find(0x0200007F, 0x901F), -1);
    EXPECT_EQ(Find(0x0100007F, 0x0001901F), -1) << "the port compares as a whole word";
    // Past the count the array gives no record, and low memory reads as one
    // of address 0 and port 0: nothing past the count is compared.
    PlantZero(0, 8);
    EXPECT_EQ(Find(0, 0), -1);
    EXPECT_EQ(CallChanging(UpLinkServerAt_routine, {kConn, 1}, {}), b);
}

TEST_F(SrvListServerListTest, RemovedRecordsStayReadableUntilFreedLastRetiredFirst) {
    const u32 a = Add(0x0100007F, 0x901F), b = Add(0x0200007F, 0x901F);
    Add(0x0300007F, 0x901F);
    Put(a, "hostname", "den");
    Put(b, "hostname", "fen");
    u32 listedAtEvent = 0;
    Spy(kEvent, [&](u32*) { listedAtEvent = Records(); });
    // A removed record goes to the head of the retired chain, whole otherwise.
    const auto retired = [&](u32 rec) {
        return std::vector<std::pair<u32, u32>>{{kConn + kUlcRetired, kConn + kUlcRetired + 4},
                                                {rec, rec + kUpServerRecordBytes}};
    };
    Plant32(b + kUsrNext, 0xDEAF0001); // the chain's end shows
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpLinkServerRemoveAt_routine, {kConn, 1});
        watch.ExpectChangesWithin(retired(b),
                                  {fentest::At32(kConn + kUlcRetired, b), fentest::At32(b + kUsrNext, 0)});
    }
    EXPECT_EQ(listedAtEvent, 3u) << "reported while still listed";
    auto events = CallsTo(kEvent);
    ASSERT_FALSE(events.empty());
    // (connection, event, record, user word)
    EXPECT_EQ((std::vector<u32>{events.back().r0, events.back().r1, events.back().r2, events.back().r3}),
              (std::vector<u32>{kConn, kUlcEventRemoved, b, kUser}));
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpLinkServerRemoveAt_routine, {kConn, 0});
        watch.ExpectChangesWithin(retired(a),
                                  {fentest::At32(kConn + kUlcRetired, a), fentest::At32(a + kUsrNext, b)});
    }
    EXPECT_EQ(Records(), 1u);
    EXPECT_EQ(Find(0x0200007F, 0x901F), -1);
    EXPECT_EQ(Peek32(b + kUsrNext), 0u);
    EXPECT_EQ(Peek32(b + kUsrAddress), 0x0200007Fu) << "still readable";
    EXPECT_EQ(live.count(b), 1u);

    freed.clear();
    {
        // Each record's dictionary cleared before its release, the texts they alone held wiped, the chain emptied.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kConn + kUlcRetired, 0), fentest::At32(a + kUsrDict, 0),
                                                fentest::At32(b + kUsrDict, 0)};
        for (const char* text : {"hostname", "den", "fen"})
            rows.push_back({interned.at(text).copy, std::vector<u8>(std::string(text).size() + 1, 0xEE)});
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpLinkServerFreeRetired_routine, {kConn});
        watch.ExpectChanges(rows);
    }
    std::vector<u32> records;
    for (u32 block : freed) {
        if (block == a || block == b) records.push_back(block);
    }
    EXPECT_EQ(records, (std::vector<u32>{a, b}));
    EXPECT_EQ(Count("hostname"), 0u);
    EXPECT_EQ(Count("den"), 0u);
    EXPECT_EQ(Count("fen"), 0u);
    EXPECT_EQ(Records(), 1u);

    freed.clear();
    CallChanging(UpLinkServerFreeRetired_routine, {kConn}, {}); // nothing retired: not even the head stored
    EXPECT_TRUE(freed.empty());
}

// The clear retires every listed record without an event and frees them with
// any record retired before, the last retired first; the array stays, empty.
TEST_F(SrvListServerListTest, ClearFreesListedAndRetiredRecordsWithoutEvents) {
    CallChanging(UpLinkServerListClear_routine, {kConn}, {}); // nothing listed, nothing retired
    EXPECT_TRUE(CallsTo(kEvent).empty());

    const u32 early = Add(0x0100007F, 0x901F), a = Add(0x0200007F, 0x901F), b = Add(0x0300007F, 0x901F),
              c = Add(0x0400007F, 0x901F);
    Put(a, "hostname", "den");
    Call(UpLinkServerRemoveAt_routine, {kConn, 0});
    ClearCalls();
    freed.clear();
    const u32 records = Peek32(kConn + kUlcRecords);
    {
        // The count emptied, the capacity and data kept; each record chained in front of the one retired
        // before it, its dictionary cleared at its release; the chain's head left empty.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(records + kUlaCount, 0),
                                                fentest::At32(kConn + kUlcRetired, 0)};
        for (u32 rec : {early, a, b, c}) rows.push_back(fentest::At32(rec + kUsrDict, 0));
        rows.push_back(fentest::At32(a + kUsrNext, early));
        rows.push_back(fentest::At32(b + kUsrNext, a));
        rows.push_back(fentest::At32(c + kUsrNext, b));
        for (const char* text : {"hostname", "den"})
            rows.push_back({interned.at(text).copy, std::vector<u8>(std::string(text).size() + 1, 0xEE)});
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpLinkServerListClear_routine, {kConn});
        watch.ExpectChanges(rows);
    }
    EXPECT_TRUE(CallsTo(kEvent).empty());
    EXPECT_EQ(Records(), 0u);
    EXPECT_EQ(Peek32(kConn + kUlcRecords), records) << "the array itself stays";
    EXPECT_EQ(live.count(records), 1u);
    EXPECT_EQ(Peek32(kConn + kUlcRetired), 0u);
    std::vector<u32> order;
    for (u32 block : freed) {
        if (block == early || block == a || block == b || block == c) order.push_back(block);
    }
    EXPECT_EQ(order, (std::vector<u32>{c, b, a, early}));
    EXPECT_EQ(Count("den"), 0u);
    Call(UpLinkServerAdd_routine, {kConn, Record(0x0500007F, 0x901F)});
    EXPECT_EQ(Records(), 1u) << "the emptied list takes records again";
}

} // namespace
} // namespace srvlist_serverlist_test
