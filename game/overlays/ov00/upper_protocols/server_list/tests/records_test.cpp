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

class SrvListRecordsTest : public SrvListTest {};

TEST_F(SrvListRecordsTest, KeyIdAppendKeepsTwentyIdsAndLeavesTheCountWhole) {
    Fill(kObject + kUslKeyIds, 20, 0xCC);
    Plant32(kObject + kUslKeyIdCount, 0);
    for (u32 i = 0; i < 21; i++) Call(UpLinkKeyIdAppend_routine, {kObject, 0x40 + i});
    EXPECT_EQ(Peek32(kObject + kUslKeyIdCount), 20u) << "the count word follows the ids directly";
    std::vector<u8> ids;
    for (u8 i = 0; i < 20; i++) ids.push_back(static_cast<u8>(0x40 + i));
    EXPECT_EQ(Bytes(kObject + kUslKeyIds, 20), ids);
}

// The fields the receive side, the query engine and the session layer read.
TEST_F(SrvListRecordsTest, AccessorsReachTheirOwnFieldsOnly) {
    struct Case {
        const fen::Routine& routine;
        std::vector<u32> args; // after the record
        u32 offset, width;
        u32 value; // the field afterwards
    };
    const Case cases[] = {
        {UpLinkServerNextSet_routine, {0x02345678}, kUsrNext, 4, 0x02345678},
        {UpLinkServerFlagsSet_routine, {0x1F3}, kUsrFlags, 1, 0xF3},
        {UpLinkServerPrivateSet_routine, {0x0A00000A, 0xABCD1234}, kUsrPrivateAddress, 4, 0x0A00000A},
        {UpLinkServerPrivateSet_routine, {0x0A00000A, 0xABCD1234}, kUsrPrivatePort, 2, 0x1234},
        {UpLinkServerAuxSet_routine, {0xDEADBEEF}, kUsrAux, 4, 0xDEADBEEF},
        {UpLinkServerStateSet_routine, {0x103}, kUsrState, 1, 0x03},
    };
    for (const Case& c : cases) {
        const u32 rec = kData;
        Fill(rec, kUpServerRecordBytes, 0x5A);
        std::vector<u32> args{rec};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CallWith(c.routine.address, args);
        const std::vector<u8> after = Bytes(rec, kUpServerRecordBytes);
        u32 got = 0;
        for (u32 i = 0; i < c.width; i++) got |= static_cast<u32>(after[c.offset + i]) << (8 * i);
        EXPECT_EQ(got, c.value) << std::hex << c.routine.address << std::dec << " +" << c.offset;
        for (u32 i = 0; i < kUpServerRecordBytes; i++) {
            const bool written = (i >= kUsrPrivateAddress && i < kUsrPrivatePort + 2 &&
                                  &c.routine == &UpLinkServerPrivateSet_routine) ||
                                 (i >= c.offset && i < c.offset + c.width);
            if (!written) {
                EXPECT_EQ(after[i], 0x5A) << std::hex << c.routine.address << std::dec << " wrote byte " << i;
            }
        }
    }
    const u32 rec = kData;
    Fill(rec, kUpServerRecordBytes, 0);
    Plant32(rec + kUsrAddress, 0x0100007F);
    Put16(rec + kUsrPort, 0x901F); // port 8080 as the wire carries it
    Plant32(rec + kUsrRoundTrip, 123);
    Put8(rec + kUsrState, 0x83);
    Plant32(rec + kUsrNext, 0x02111111);
    EXPECT_EQ(Call(UpLinkServerPortGet_routine, {rec}).r0, 0x901Fu);
    EXPECT_EQ(Call(UpLinkWord28_routine, {rec}).r0, 123u);
    EXPECT_EQ(Call(UpLinkServerStateGet_routine, {rec}).r0, 0x83u);
    EXPECT_EQ(Call(UpLinkServerNextGet_routine, {rec}).r0, 0x02111111u);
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
    Call(UpLinkServerFree_routine, {kData});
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
