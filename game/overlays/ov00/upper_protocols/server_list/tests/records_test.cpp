// Server records: the key ids of a list request, the fields other modules
// reach through the accessors, and a record's release with its dictionary's
// references.
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_records_test {
namespace {
using namespace srvlist_test;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class SrvListRecordsTest : public SrvListTest {};

TEST_F(SrvListRecordsTest, KeyIdAppendKeepsTwentyIdsAndLeavesTheCountWhole) {
    PlantDistinct(kObject + kUslKeyIds - 4, kUslKeyIdCount - kUslKeyIds + 12, 3);
    Plant32(kObject + kUslKeyIdCount, 0);
    for (u32 i = 0; i < 21; i++) {
        SCOPED_TRACE(i);
        MemoryWatch watch = WatchMemory();
        Call(UpLinkKeyIdAppend_routine, {kObject, 0x140 + i}); // the id is a byte
        if (i < kUslKeyIdMost) {
            watch.ExpectChanges({At8(kObject + kUslKeyIds + i, 0x40 + i), At32(kObject + kUslKeyIdCount, i + 1)});
        } else {
            watch.ExpectUnchanged(); // full: the count word follows the ids directly
        }
    }
}

// The fields the receive side, the query engine and the session layer read.
TEST_F(SrvListRecordsTest, AccessorsReachTheirOwnFieldsOnly) {
    const u32 rec = kData;
    struct Case {
        const fen::Routine& routine;
        std::vector<u32> args; // after the record
        std::vector<ChangedBytes> changes;
    };
    const Case cases[] = {
        {UpLinkServerNextSet_routine, {0x02345678}, {At32(rec + kUsrNext, 0x02345678)}},
        {UpLinkServerFlagsSet_routine, {0x1F3}, {At8(rec + kUsrFlags, 0xF3)}},
        {UpLinkServerPrivateSet_routine,
         {0x0A00000A, 0xABCD1234},
         {At32(rec + kUsrPrivateAddress, 0x0A00000A), At16(rec + kUsrPrivatePort, 0x1234)}},
        {UpLinkServerAuxSet_routine, {0xDEADBEEF}, {At32(rec + kUsrAux, 0xDEADBEEF)}},
        {UpLinkServerStateSet_routine, {0x103}, {At8(rec + kUsrState, 0x03)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine.address);
        PlantDistinct(rec, kUpServerRecordBytes + 4, 7);
        std::vector<u32> args{rec};
        args.insert(args.end(), c.args.begin(), c.args.end());
        MemoryWatch watch = WatchMemory();
        CallWith(c.routine.address, args);
        watch.ExpectChanges(c.changes);
    }
    // Readers over a record whose every other byte differs, and change nothing.
    PlantDistinct(rec, kUpServerRecordBytes, 9);
    Plant32(rec + kUsrAddress, 0x0100007F);
    Put16(rec + kUsrPort, 0x901F);            // port 8080 as the wire carries it
    Plant32(rec + kUsrRoundTrip, 0x89ABC123); // a whole word
    Put8(rec + kUsrState, 0x83);
    Plant32(rec + kUsrNext, 0x02111111);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpLinkServerPortGet_routine, {rec}).r0, 0x901Fu);
    EXPECT_EQ(Call(UpLinkWord28_routine, {rec}).r0, 0x89ABC123u);
    EXPECT_EQ(Call(UpLinkServerStateGet_routine, {rec}).r0, 0x83u);
    EXPECT_EQ(Call(UpLinkServerNextGet_routine, {rec}).r0, 0x02111111u);
    watch.ExpectUnchanged();
}

TEST_F(SrvListRecordsTest, FreeReleasesEveryReferenceOfTheDictionaryAndTheRecord) {
    const u32 a = Record(0x0100007F, 0x901F), b = Record(0x0200007F, 0x901F);
    Put(a, "hostname", "den");
    Put(a, "mapname", "den");
    Put(a, "numplayers", "3");
    Put(b, "hostname", "fen");
    EXPECT_EQ(Count("den"), 2u);
    EXPECT_EQ(Count("hostname"), 2u);
    const u32 dict = Peek32(a + kUsrDict);
    Plant32(kData, a);
    // The texts only this record holds go back to the interned table (its model wipes them).
    std::vector<fentest::ChangedBytes> rows{At32(a + kUsrDict, 0)};
    for (const char* text : {"den", "mapname", "numplayers", "3"})
        rows.push_back({interned.at(text).copy, std::vector<u8>(std::string(text).size() + 1, 0xEE)});
    MemoryWatch watch = WatchMemory();
    Call(UpLinkServerFree_routine, {kData});
    watch.ExpectChanges(rows);
    EXPECT_EQ(Count("den"), 0u);
    EXPECT_EQ(Count("mapname"), 0u);
    EXPECT_EQ(Count("numplayers"), 0u);
    EXPECT_EQ(Count("3"), 0u);
    EXPECT_EQ(Count("hostname"), 1u) << "the other record still holds its key";
    EXPECT_EQ((Pairs(b)), (std::map<std::string, std::string>{{"hostname", "fen"}}));
    EXPECT_EQ(live.count(a), 0u);
    EXPECT_EQ(live.count(dict), 0u);
    EXPECT_EQ(freed.back(), a) << "the record goes after its dictionary";
}

} // namespace
} // namespace srvlist_records_test
