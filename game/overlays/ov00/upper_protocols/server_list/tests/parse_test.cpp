// The list's binary server records: the fixed part's size, the completeness
// checks over hand-made records whole and cut short, the addresses, and the
// parse into a record and its dictionary.
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_parse_test {
namespace {
using namespace srvlist_test;

class SrvListParseTest : public SrvListTest {
protected:
    static constexpr u32 kBytes = kData + 0x400, kOut = kData + 0x300;
    struct Number {
        u32 record;
        std::string key;
        u32 value;
    };
    std::vector<Number> numbers;

    void SetUp() override {
        SrvListTest::SetUp();
        Put16(kConn + kUlcDefaultPort, 0x4E61);
        // Stores the number's text under the key (the formatter is game data).
        Fake(UpLinkDictPutNumber_routine.address, [this](u32* r) { numbers.push_back({r[0], String(r[1]), r[2]}); });
    }
    // A field list of (name, kind), names interned.
    void Fields(const std::vector<std::pair<std::string, u32>>& fields) {
        const u32 list = Call(ULibArrayCreate_routine, {kUfdBytes, 0, 0}).r0;
        Plant32(kConn + kUlcFields, list);
        for (const auto& [name, kind] : fields) {
            Plant32(kOut, Intern(name));
            Plant32(kOut + 4, kind);
            Call(ULibArrayAppend_routine, {list, kOut});
        }
    }
    u32 Span(const std::vector<u8>& bytes, u32 n, const fen::Routine& routine, bool withConn) {
        PlantBytes(kBytes, bytes);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = withConn ? Call(routine, {kConn, kBytes, n}).r0 : Call(routine, {kBytes, n}).r0;
        watch.ExpectUnchanged(); // a check only
        return result;
    }
};

TEST_F(SrvListParseTest, FixedPartSizeFollowsTheAddressFlags) {
    const std::pair<u32, u32> cases[] = {{0x00, 5}, {0x02, 9},  {0x08, 9}, {0x10, 7},
                                         {0x20, 7}, {0x3A, 17}, {0xC5, 5}, {0xFF, 17}};
    for (const auto& [flags, size] : cases) {
        EXPECT_EQ(CallChanging(UpLinkRecordFixedSize_routine, {flags}, {}), size) << std::hex << flags;
    }
}

TEST_F(SrvListParseTest, PairListIsCompleteOnlyWithItsEmptyKeyBuffered) {
    struct Case {
        std::vector<u8> bytes;
        u32 n, expected;
    };
    const Case cases[] = {
        {{0}, 1, 1},
        {{'a', 0, '1', 0, 0}, 5, 1},
        {{'a', 0, '1', 0, 'b', 0, 0, 0}, 8, 1}, // b with an empty value
        {{'a', 0, '1', 0, 0}, 4, 0},            // the empty key not buffered yet
        {{'a', 0, '1'}, 3, 0},                  // a value without its zero
        {{'a', 0}, 2, 0},
        {{0}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Span(c.bytes, c.n, UpLinkPairsComplete_routine, false), c.expected) << c.n;
    }
}

TEST_F(SrvListParseTest, FieldValuesAreCompleteWhenEveryDescriptorsValueIsBuffered) {
    EXPECT_EQ(Span({}, 0, UpLinkFieldValuesComplete_routine, true), 1u) << "no field list";
    Fields({});
    EXPECT_EQ(Span({}, 0, UpLinkFieldValuesComplete_routine, true), 1u) << "an empty field list";
    Fields({{"hostname", kUfdText}, {"numplayers", kUfdByte}, {"hostport", kUfdHalf}});
    struct Case {
        std::vector<u8> bytes;
        u32 n, expected;
    };
    const Case cases[] = {
        {{7, 3, 0x12, 0x34}, 4, 1},
        {{7, 3, 0x12, 0x34}, 3, 0},
        {{0xFF, 'd', 'e', 'n', 0, 3, 0x12, 0x34}, 8, 1},
        {{0xFF, 'd', 'e', 'n', 0, 3, 0x12, 0x34}, 7, 0},
        {{0xFF, 'd', 'e', 'n'}, 4, 0}, // the text's zero not buffered
        {{}, 0, 0},
        {{7, 3, 0x12, 0x34}, 0x80000000, 0}, // a count below 1 is short however far below
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Span(c.bytes, c.n, UpLinkFieldValuesComplete_routine, true), c.expected) << c.n;
    }
    Fields({{"hostname", kUfdText}, {"odd", 3}});
    EXPECT_EQ(Span({7, 1, 2, 3}, 4, UpLinkFieldValuesComplete_routine, true), 0u) << "a kind of no known size";
}

TEST_F(SrvListParseTest, AddressTakesThePortOfTheRecordOrTheDefault) {
    struct Case {
        std::vector<u8> bytes;
        u32 n;
        u32 address, port; // read back; 0xEEEEEEEE / 0xEEEE untouched
    };
    const Case cases[] = {
        {{0x10, 1, 2, 3, 4, 0x1F, 0x90}, 7, 0x04030201, 0x901F},
        {{0x10, 1, 2, 3, 4, 0x1F}, 6, 0x04030201, 0xEEEE}, // the port not buffered
        {{0x00, 1, 2, 3, 4}, 5, 0x04030201, 0x4E61},
        {{0x10, 1, 2, 3}, 4, 0xEEEEEEEE, 0xEEEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Fill(kOut, 8, 0xEE);
        PlantBytes(kBytes, c.bytes);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpLinkRecordAddress_routine, {kConn, kBytes, c.n, kOut}, {kOut + 4});
        // The address and the port, each at its width, only where they are known.
        std::vector<fentest::ChangedBytes> rows;
        if (c.address != 0xEEEEEEEE) rows.push_back(fentest::At32(kOut, c.address));
        if (c.port != 0xEEEE) rows.push_back(fentest::At16(kOut + 4, c.port));
        watch.ExpectChanges(rows);
    }
}

TEST_F(SrvListParseTest, ParseReadsTheAddressPartsThatTheFlagsAnnounce) {
    struct Case {
        std::vector<u8> bytes;
        u32 privateAddress, privatePort, aux;
    };
    const Case cases[] = {
        {{0x00, 1, 2, 3, 4}, 0, 0x4E61, 0xA5A5A5A5},
        {{0x3A, 1, 2, 3, 4, 0x1F, 0x90, 10, 0, 0, 7, 0x12, 0x34, 0xAA, 0xBB, 0xCC, 0xDD},
         0x0700000A,
         0x3412,
         0xDDCCBBAA},
        {{0x22, 1, 2, 3, 4, 10, 0, 0, 8, 0x56, 0x78}, 0x0800000A, 0x7856, 0xA5A5A5A5},
    };
    for (const Case& c : cases) {
        const u32 rec = Record(0x04030201, 0x901F);
        Plant32(rec + kUsrAux, 0xA5A5A5A5);
        Put8(rec + kUsrState, 0x83);
        PlantBytes(kBytes, c.bytes);
        const u32 n = static_cast<u32>(c.bytes.size());
        Plant32(rec + kUsrPrivateAddress, 0xEEEEEEEE), Put16(rec + kUsrPrivatePort, 0xEEEE); // its zeros show
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpLinkRecordParse_routine, {kConn, rec, kBytes, n}, {1}).r0, n);
        // Of the record, the flags, the private address and port, the aux word
        // where announced and the state (no values: both value bits cleared).
        std::vector<fentest::ChangedBytes> rows{
            fentest::At8(rec + kUsrFlags, c.bytes[0]), fentest::At32(rec + kUsrPrivateAddress, c.privateAddress),
            fentest::At16(rec + kUsrPrivatePort, c.privatePort), fentest::At8(rec + kUsrState, 0x80)};
        if (c.aux != 0xA5A5A5A5) rows.push_back(fentest::At32(rec + kUsrAux, c.aux));
        watch.ExpectChangesWithin({{rec, rec + kUpServerRecordBytes}}, rows);
        EXPECT_TRUE(Pairs(rec).empty());
    }
}

TEST_F(SrvListParseTest, ParseStoresFieldValuesAndPairsWithOrWithoutCoding) {
    Fields({{"hostname", kUfdText},
            {"mapname", kUfdText},
            {"numplayers", kUfdByte},
            {"hostport", kUfdHalf},
            {"odd", 3}});
    for (u32 i = 0; i < 8; i++) Plant32(kConn + kUlcValues + 4 * i, Intern("value" + std::to_string(i)));
    Plant32(kConn + kUlcValueCount, 8);
    const std::vector<u8> coded{0xC0, 1,    2,   3,   4, 7,   0xFF, 'd', 'e', 'n', 0,   0xC8,
                                0x12, 0xB4, 'g', 't', 0, 'c', 't',  'f', 0,   0,   0xEE};
    const u32 rec = Record(0x04030201, 0x901F);
    PlantBytes(kBytes, coded);
    EXPECT_EQ(Call(UpLinkRecordParse_routine, {kConn, rec, kBytes, static_cast<u32>(coded.size())}, {1}).r0,
              coded.size() - 1);
    EXPECT_EQ(Pairs(rec),
              (std::map<std::string, std::string>{{"hostname", "value7"}, {"mapname", "den"}, {"gt", "ctf"}}));
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].record, rec);
    EXPECT_EQ(numbers[0].key, "numplayers");
    EXPECT_EQ(numbers[0].value, 200u) << "a byte is never negative";
    EXPECT_EQ(numbers[1].record, rec);
    EXPECT_EQ(numbers[1].key, "hostport");
    EXPECT_EQ(numbers[1].value, 0x12B4u) << "a low byte past a signed one";
    EXPECT_EQ(Peek8(rec + kUsrState), kUsrHasFields | kUsrHasPairs);

    // Uncoded (an update message): texts inline; a pair list that is only its
    // empty key stores nothing but counts as received.
    numbers.clear();
    const std::vector<u8> plain{0xC0, 1, 2, 3, 4, 'f', 'e', 'n', 0, 'x', 0, 0x83, 0xC8, 0x05, 0};
    const u32 rec2 = Record(0x04030201, 0x901F);
    PlantBytes(kBytes, plain);
    EXPECT_EQ(Call(UpLinkRecordParse_routine, {kConn, rec2, kBytes, static_cast<u32>(plain.size())}, {0}).r0,
              plain.size());
    EXPECT_EQ(Pairs(rec2), (std::map<std::string, std::string>{{"hostname", "fen"}, {"mapname", "x"}}));
    ASSERT_EQ(numbers.size(), 2u);
    // (record, key, value): the byte unsigned, the halfword high byte first.
    for (u32 i = 0; i < 2; i++) EXPECT_EQ(numbers[i].record, rec2) << i;
    EXPECT_EQ(numbers[0].key, "numplayers");
    EXPECT_EQ(numbers[0].value, 0x83u);
    EXPECT_EQ(numbers[1].key, "hostport");
    EXPECT_EQ(numbers[1].value, 0xC805u) << "a halfword is never negative";
    EXPECT_EQ(Peek8(rec2 + kUsrState), kUsrHasFields | kUsrHasPairs);
}

// A code naming no text of this reply's value table, or values announced
// before any field list, store nothing.
TEST_F(SrvListParseTest, ParseSkipsCodesBeyondTheValueTableAndValuesWithoutAFieldList) {
    const u32 rec = Record(0x04030201, 0x901F);
    PlantBytes(kBytes, {0x40, 1, 2, 3, 4, 9});
    EXPECT_EQ(Call(UpLinkRecordParse_routine, {kConn, rec, kBytes, 6}, {1}).r0, 5u);
    EXPECT_EQ(Peek8(rec + kUsrState), kUsrHasFields);
    Fields({{"hostname", kUfdText}});
    Plant32(kConn + kUlcValues + 4 * 9, 0x02FFFFF0); // a stale slot
    Plant32(kConn + kUlcValueCount, 3);
    EXPECT_EQ(Call(UpLinkRecordParse_routine, {kConn, rec, kBytes, 6}, {1}).r0, 6u);
    EXPECT_TRUE(Pairs(rec).empty());
}

} // namespace
} // namespace srvlist_parse_test
