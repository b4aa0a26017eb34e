// Id record replies read from hand-written server messages, their flat
// report laid out byte for byte, and the heap copy an entry keeps.
#include <cstdlib>
#include <cstring>

#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace usession_test {
namespace id_record {

constexpr u32 kTexts = 0x02120000, kMessage = 0x02128000, kResultCallback = 0x02180000, kCallback = 0x02180100;
constexpr u32 kLinks = 0x02129000, kOne = 0x11, kOther = 0x22;

// The record's keys in reading order, as the reply names them.
const char* const kKeys[] = {"\\nick\\", "\\first\\", "\\uniq\\", "\\last\\", "\\email\\", "\\n1\\",   "\\home\\",
                             "\\zip\\",  "\\cc\\",    "\\lon\\",  "\\lat\\",  "\\loc\\",   "\\bday\\", "\\sex\\",
                             "\\n2\\",   "\\aim\\",   "\\m0\\",   "\\m1\\",   "\\m2\\",    "\\m3\\",   "\\m4\\",
                             "\\m5\\",   "\\m6\\",    "\\m7\\",   "\\m8\\"};
constexpr u32 kKeyPools[] = {0x02305478, 0x0230547C, 0x02305480, 0x02305484, 0x02305488, 0x0230548C, 0x02305490,
                             0x02305494, 0x02305498, 0x0230549C, 0x023054A0, 0x023054A4, 0x023054A8, 0x023054AC,
                             0x023054B8, 0x023054BC, 0x023054C0, 0x023054C4, 0x023054C8, 0x023054CC, 0x023054D0,
                             0x023054D4, 0x023054D8, 0x023054DC, 0x023054E0};

class DocIdRecordTest : public USessionTest {
protected:
    std::vector<u32> errorChecks;
    u32 request = 0;

    void SetUp() override {
        USessionTest::SetUp();
        UseDecimal();
        u32 at = kTexts;
        auto text = [&](u32 pool, const std::string& s) {
            PlantString(at, s);
            Plant32(pool, at);
            at += 32;
        };
        text(kDocIdRecordPrefixPool, "\\bsr");
        text(kDocIdRecordFailurePool, "bad record");
        text(kDocIdRecordIdKeyPool, "\\profileid\\");
        for (size_t i = 0; i < std::size(kKeys); i++) text(kKeyPools[i], kKeys[i]);
        text(kDocIdRecordClosingKeyPool, "\\sig\\");
        text(kDocIdRecordNoMemoryPool, "record: no memory");
        Plant32(kDocIdRecordKindOnePool, kOne);
        Plant32(kDocIdRecordKindOtherPool, kOther);
        Plant32(kDocDateFirstYearPool, 1900);
        text(kDocDateFailurePool, "bad date");
        Plant32(kSession + kDocSessionSlots, kResultCallback);
        // DocHandleErrorMessage (handle, message, report): 1 for a message
        // starting "\error\"; this handler asks for the report.
        Fake(DocHandleErrorMessage_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[2], 1u);
            errorChecks.push_back(r[1]);
            return String(r[1]).rfind("\\error\\", 0) == 0 ? 1u : 0u;
        });
        // StrToDouble (text) -> r0:r1, the decimal value; its conversion reads
        // the image's decimal tables, so a host conversion stands in.
        Fake(StrToDoubleNoEnd_routine.address, [this](u32* r) {
            const double v = std::strtod(String(r[0], 64).c_str(), nullptr);
            fen::u64 bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            r[0] = static_cast<u32>(bits), r[1] = static_cast<u32>(bits >> 32);
        });
    }

    void NewRequest(u32 callback) {
        request = Allocate(kDocRequestBytes);
        Fill(request, kDocRequestBytes, 0);
        Plant32(request + kDocRequestType, 2);
        Plant32(request + kDocRequestCallback, callback);
        Plant32(request + kDocRequestCallbackData, 0x00BEBEEF); // handed on whole
        Plant32(kSession + kDocSessionRequests, request);
    }
    u32 Handle(const std::string& message) {
        PlantString(kMessage, message);
        // The reply is only read.
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(DocHandleIdRecordReply_routine, {kHandle, request, kMessage}).r0;
        watch.ExpectChangesWithin({{kMessage, kMessage + 0x400}}, {});
        return result;
    }
    bool Released() { return Peek32(kSession + kDocSessionRequests) == 0 && live.count(request) == 0; }
    // A reply for id 55 with the given fields (key index, value) and closing text.
    static std::string Reply(const std::vector<std::pair<int, std::string>>& fields,
                             const std::string& closing = "sg") {
        std::string m = "\\bsr\\profileid\\55";
        for (const auto& [k, v] : fields) m += kKeys[k] + v;
        return m + "\\sig\\" + closing + "\\final\\";
    }
    u32 Payload() { return Peek32(Head() + kDocCallPayload); }
    std::string Text(u32 address, u32 size) {
        const std::vector<u8> b = Bytes(address, size);
        return std::string(b.begin(), b.end());
    }
    // A text field written whole: the text, then zeros to its end.
    static std::string Field(const std::string& text, u32 size) {
        return text + std::string(size - text.size(), '\0');
    }
};

TEST_F(DocIdRecordTest, ReportsEveryFieldAtItsFlatPlace) {
    NewRequest(kCallback);
    const std::string full = Reply({{0, "Nick"},
                                    {1, "a-first-name-far-too-long"},
                                    {2, "uniq"},
                                    {3, "Last"},
                                    {4, "me@example"},
                                    {5, "-12"},
                                    {6, "home town"},
                                    {7, "0123456789ABC"},
                                    {8, "USA"},
                                    {9, "1.5"},
                                    {10, "-0.25"},
                                    {11, "somewhere"},
                                    {12, std::to_string(0x120C07BD)}, // day 18, month 12, year 1981
                                    {13, "1"},
                                    {14, "77"},
                                    {15, "aim-name"},
                                    {16, "10"},
                                    {17, "11"},
                                    {18, "12"},
                                    {19, "13"},
                                    {20, "14"},
                                    {21, "15"},
                                    {22, "16"},
                                    {23, "17"},
                                    {24, "-18"}});
    Fill(next, 1024, 0xAB); // the payload is the next block: its unwritten bytes show
    EXPECT_EQ(Handle(full), 0u);
    EXPECT_TRUE(Released());
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Peek32(Head() + kDocCallCallback), kCallback);
    EXPECT_EQ(Peek32(Head() + kDocCallData), 0x00BEBEEFu);
    EXPECT_EQ(Peek32(Head() + kDocCallKind), 0u);
    const u32 p = Payload();
    EXPECT_EQ(Size(p), kDocIdFlatBytes);
    EXPECT_EQ(Peek32(p), 0u);
    EXPECT_EQ(Peek32(p + kDocIdFlatId), 55u);
    EXPECT_EQ(Text(p + 8, 31), Field("Nick", 31));
    EXPECT_EQ(Text(p + 39, 21), Field("a-first-name-far-too", 21)) << "cut to its buffer";
    EXPECT_EQ(Text(p + 60, 51), Field("uniq", 51));
    EXPECT_EQ(Text(p + 111, 31), Field("Last", 31));
    EXPECT_EQ(Text(p + 142, 31), Field("me@example", 31));
    EXPECT_EQ(Text(p + 173, 76), Field("home town", 76));
    EXPECT_EQ(Bytes(p + 249, 3), (std::vector<u8>{0xAB, 0xAB, 0xAB}));
    EXPECT_EQ(Peek32(p + kDocIdFlatNumberA), static_cast<u32>(-12));
    EXPECT_EQ(Text(p + 256, 11), Field("0123456789", 11));
    EXPECT_EQ(Text(p + 267, 3), Field("US", 3));
    EXPECT_EQ(Bytes(p + 270, 2), (std::vector<u8>{0xAB, 0xAB}));
    EXPECT_EQ(Peek32(p + kDocIdFlatRealA), 0x3FC00000u) << "1.5 in single precision";
    EXPECT_EQ(Peek32(p + kDocIdFlatRealB), 0xBE800000u);
    EXPECT_EQ(Text(p + 280, 128), Field("somewhere", 128));
    EXPECT_EQ(Peek32(p + 408), 18u);
    EXPECT_EQ(Peek32(p + 412), 12u);
    EXPECT_EQ(Peek32(p + 416), 1981u);
    EXPECT_EQ(Peek32(p + 420), kOne);
    EXPECT_EQ(Peek32(p + 424), 77u);
    EXPECT_EQ(Text(p + 428, 51), Field("aim-name", 51));
    EXPECT_EQ(Peek8(p + 479), 0xABu);
    for (u32 i = 0; i < 9; i++) {
        EXPECT_EQ(Peek32(p + 480 + 4 * i), i < 8 ? 10 + i : static_cast<u32>(-18)) << i;
    }
    EXPECT_EQ(Bytes(p + kDocIdFlatBytes, 12), std::vector<u8>(12, 0xAB)) << "nothing past the report's end";
    EXPECT_TRUE(Entries().empty()) << "no records kept, no link waiting";
}

TEST_F(DocIdRecordTest, AbsentKeysGiveTheirDefaultsAndTheKindCodeReadsOneCharacter) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> fields;
        u32 kind;
    };
    const Case cases[] = {
        {"no kind", {}, kOther},
        {"digit 0 and a letter", {{13, "0x"}}, kDocIdRecordKindZero},
        {"digits 1 and 0", {{13, "10"}}, kOne},
        {"empty value", {{13, ""}}, kOther},
        {"another digit", {{13, "7"}}, kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(kSession + kDocSessionQueueHead, 0), Plant32(kSession + kDocSessionQueueTail, 0);
        NewRequest(kCallback);
        EXPECT_EQ(Handle(Reply(c.fields)), 0u);
        ASSERT_EQ(Queue().size(), 1u);
        const u32 p = Payload();
        EXPECT_EQ(Peek32(p + 420), c.kind);
        for (u32 at : {8u, 39u, 60u, 111u, 142u, 173u, 256u, 267u, 280u, 428u}) {
            EXPECT_EQ(Peek8(p + at), 0u) << "empty text at " << at;
        }
        EXPECT_EQ(Peek32(p + kDocIdFlatNumberA), 0xFFFFFFFFu);
        EXPECT_EQ(Peek32(p + 424), 0xFFFFFFFFu);
        EXPECT_EQ(Peek32(p + kDocIdFlatRealA), 0u);
        EXPECT_EQ(Peek32(p + kDocIdFlatRealB), 0u);
        for (u32 at = 408; at < 420; at += 4) {
            EXPECT_EQ(Peek32(p + at), 0u) << "no date";
        }
        for (u32 at = 480; at < 516; at += 4) {
            EXPECT_EQ(Peek32(p + at), 0u);
        }
    }
}

TEST_F(DocIdRecordTest, BadRepliesAndDates) {
    struct Case {
        const char* name;
        std::string message;
        u32 result;
        const char* status;
    };
    const Case cases[] = {
        {"error message", "\\error\\\\err\\1\\", 4, ""},
        {"wrong prefix", "\\bsx\\profileid\\55\\sig\\x", 3, "bad record"},
        {"no id", "\\bsr\\nick\\a\\sig\\x", 3, "bad record"},
        {"no closing text", "\\bsr\\profileid\\55\\nick\\a", 3, "bad record"},
        {"month 13", Reply({{12, std::to_string(0x010D07BD)}}), 2, "bad date"},
        {"day 30 of February", Reply({{12, std::to_string(0x1E0207D0)}}), 2, "bad date"},
        // 1999-06-15 whole; its first 63 characters are 252, a year out of range.
        {"date cut to the value buffer", Reply({{12, std::string(60, '0') + std::to_string(0x0F0607CF)}}), 2,
         "bad date"},
        {"invalid date, no closing text", "\\bsr\\profileid\\55\\bday\\" + std::to_string(0x010D07BD), 2, "bad date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(kSession + kDocSessionQueueHead, 0), Plant32(kSession + kDocSessionQueueTail, 0);
        Plant32(kSession + kDocSessionErrorCode, 0x09090909), Plant32(kSession + kDocSessionFinished, 0);
        PlantString(kSession, "");
        NewRequest(kCallback);
        EXPECT_EQ(Handle(c.message), c.result);
        EXPECT_EQ(String(kSession), c.status);
        EXPECT_EQ(Peek32(kSession + kDocSessionRequests), request) << "the pass reports it";
        if (c.result == 3) {
            EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode), 1u);
            ASSERT_EQ(Queue().size(), 1u);
            EXPECT_EQ(Peek32(Head() + kDocCallCallback), kResultCallback);
            EXPECT_EQ(Peek32(Payload() + kDocResultValue), 3u);
        } else {
            EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode), 0x09090909u);
            EXPECT_TRUE(Queue().empty()) << "nothing queued here";
        }
    }
}

TEST_F(DocIdRecordTest, KeptRecordsAndWaitingLinks) {
    // Links: two wait for id 55, one for an id whose low half is 55, one for 55 in another state.
    const u32 links[4] = {kLinks, kLinks + 0x80, kLinks + 0x100, kLinks + 0x180};
    auto plantLinks = [&] {
        const u32 ids[4] = {55, 0x10000 + 55, 55, 55}, states[4] = {101, 101, 100, 101};
        for (u32 i = 0; i < 4; i++) {
            Fill(links[i], 0x80, 0);
            Plant32(links[i] + kDocLinkState, states[i]);
            Plant32(links[i] + kDocLinkPeerId, ids[i]);
            Plant32(links[i] + kDocLinkNext, i < 3 ? links[i + 1] : 0);
        }
        Plant32(kSession + kDocSessionLinks, links[0]);
    };
    struct Case {
        const char* name;
        u32 keep;
        bool links;
        bool entry, record;
    };
    const Case cases[] = {
        {"kept, no links", 0x00010000, false, true, true}, // a flag with a zero low halfword
        {"not kept, links waiting", 0, true, true, false},
        {"not kept, no links", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearEntryTable();
        Plant32(kSession + kDocSessionKeep, c.keep);
        Plant32(kSession + kDocSessionLinks, 0);
        if (c.links) plantLinks();
        NewRequest(0);
        EXPECT_EQ(Handle(Reply({{0, "Nick"}, {2, "uniq"}, {15, "aim"}, {14, "4"}}, "closing")), 0u);
        EXPECT_TRUE(Released());
        EXPECT_TRUE(Queue().empty());
        if (c.links) {
            EXPECT_EQ(Peek32(links[0]), 102u);
            EXPECT_EQ(Peek32(links[1]), 101u);
            EXPECT_EQ(Peek32(links[2]), 100u);
            EXPECT_EQ(Peek32(links[3]), 102u);
        }
        ASSERT_EQ(Entries().count(55), c.entry ? 1u : 0u);
        if (!c.entry) continue;
        const u32 e = Entries().at(55);
        EXPECT_EQ(String(Peek32(e + kDocEntryLastText)), "closing");
        const u32 copy = Peek32(e + kDocEntryIdRecord);
        ASSERT_EQ(copy != 0, c.record);
        if (!c.record) continue;
        EXPECT_EQ(Size(copy), kDocIdRecordBytes);
        EXPECT_EQ(String(Peek32(copy + 0)), "Nick");
        EXPECT_EQ(String(Peek32(copy + 8)), "uniq");
        EXPECT_EQ(String(Peek32(copy + kDocIdRecordTextJ)), "aim");
        EXPECT_EQ(Size(Peek32(copy + 0)), 5u) << "a heap copy of its own";
        EXPECT_EQ(String(Peek32(copy + 4)), "");
        EXPECT_EQ(Peek32(copy + kDocIdRecordNumberB), 4u);
        EXPECT_EQ(Peek32(copy + kDocIdRecordKind), kOther);

        // The next record of the id replaces this one and its texts.
        const u32 oldNick = Peek32(copy), oldText = Peek32(e + kDocEntryLastText);
        NewRequest(0);
        EXPECT_EQ(Handle(Reply({{0, "Other"}}, "again")), 0u);
        const u32 renewed = Peek32(e + kDocEntryIdRecord);
        EXPECT_EQ(String(Peek32(renewed)), "Other");
        EXPECT_EQ(live.count(copy), 0u);
        EXPECT_EQ(live.count(oldNick), 0u);
        EXPECT_EQ(live.count(oldText), 0u) << "the last text's old copy is freed";
        EXPECT_EQ(String(Peek32(e + kDocEntryLastText)), "again");
    }
}

TEST_F(DocIdRecordTest, AnExistingEntryKeepsItsTextWithoutRecordsOrLinks) {
    Plant32(kSession + kDocSessionKeep, 1);
    const u32 e = Call(DocEntryGetOrCreate_routine, {kHandle, 55}).r0;
    Plant32(kSession + kDocSessionKeep, 0);
    Plant32(e + kDocEntryLastText, 0x1234);
    NewRequest(0);
    EXPECT_EQ(Handle(Reply({})), 0u);
    EXPECT_EQ(Peek32(e + kDocEntryLastText), 0x1234u);
    EXPECT_EQ(Peek32(e + kDocEntryIdRecord), 0u);
}

TEST_F(DocIdRecordTest, AReportThatCannotBeQueuedLeavesTheRequest) {
    NewRequest(kCallback);
    failAt = allocations + 1;
    EXPECT_EQ(Handle(Reply({})), 1u);
    EXPECT_EQ(String(kSession), "record: no memory");
    EXPECT_FALSE(Released());

    NewRequest(kCallback);
    queueResult = 1;
    const size_t before = freed.size();
    EXPECT_EQ(Handle(Reply({})), 1u);
    ASSERT_EQ(freed.size(), before + 1);
    EXPECT_EQ(Size(freed.back()), 0u) << "the payload went back";
    EXPECT_FALSE(Released());
}

TEST_F(DocIdRecordTest, HeapRecordsAreFreedWithTheirTexts) {
    constexpr u32 kEntry = 0x02129800, kRecord = 0x0212A000;
    // Each text cell is cleared after its free, the entry's word last.
    auto cleared = [](u32 record, u32 entry) {
        std::vector<fentest::ChangedBytes> rows;
        for (u32 cell : {0u, 4u, 8u, 12u, 16u, 20u, kDocIdRecordTextJ})
            rows.push_back(fentest::ZerosAt(record + cell, 4));
        rows.push_back(fentest::At32(entry + kDocEntryIdRecord, 0));
        return rows;
    };
    Fill(kEntry, kDocEntryBytes, 0);
    CallChanging(DocEntryFreeIdRecord_routine, {kEntry}, {});
    EXPECT_TRUE(freed.empty()) << "no record, nothing freed";

    // A record with texts at +0, +8 and +200 (the others 0).
    Fill(kRecord, kDocIdRecordBytes, 0);
    const u32 a = Allocate(4), b = Allocate(4), j = Allocate(4), record = Allocate(kDocIdRecordBytes);
    Fill(record, kDocIdRecordBytes, 0);
    Plant32(record + 0, a), Plant32(record + 8, b), Plant32(record + kDocIdRecordTextJ, j);
    Plant32(kEntry + kDocEntryIdRecord, record);
    CallChanging(DocEntryFreeIdRecord_routine, {kEntry}, cleared(record, kEntry));
    EXPECT_EQ(freed, (std::vector<u32>{a, b, j, record}));
    EXPECT_TRUE(live.empty());

    // Storing with the record's allocation failing leaves the entry without one.
    Plant32(kSession + kDocSessionKeep, 0x00010000); // a flag with a zero low halfword
    const u32 old = Allocate(kDocIdRecordBytes);
    Fill(old, kDocIdRecordBytes, 0);
    Plant32(kEntry + kDocEntryIdRecord, old);
    failAt = allocations + 1;
    EXPECT_EQ(CallChanging(DocEntryStoreIdRecord_routine, {kHandle, kEntry, kRecord}, cleared(old, kEntry)), 0u);
    EXPECT_EQ(live.count(old), 0u);
    // Without records kept nothing changes.
    Plant32(kSession + kDocSessionKeep, 0);
    Plant32(kEntry + kDocEntryIdRecord, 0x5555);
    EXPECT_EQ(CallChanging(DocEntryStoreIdRecord_routine, {kHandle, kEntry, kRecord}, {}), 1u);
}

TEST_F(DocIdRecordTest, FlatteningARecordWithAbsentTextsGivesThemAZeroFirstByteOnly) {
    constexpr u32 kRecord = 0x0212A000, kOut = 0x0212B000, kStrings = 0x0212C000;
    // Texts at +4, +12 and +16; the words at +0, +8, +20 and +200 are 0.
    Fill(kRecord, kDocIdRecordBytes, 0);
    const std::pair<u32, std::string> named[] = {{4, "Bo"}, {12, "Li"}, {16, "x@y"}};
    for (u32 i = 0; i < 3; i++) {
        PlantString(kStrings + 0x40 * i, named[i].second);
        Plant32(kRecord + named[i].first, kStrings + 0x40 * i);
    }
    PlantString(kRecord + kDocIdRecordTextG, "ab");
    PlantString(kRecord + kDocIdRecordTextH, "U");
    PlantString(kRecord + kDocIdRecordTextI, "far");
    Plant32(kRecord + kDocIdRecordNumberA, 0x81000001);
    Plant32(kRecord + kDocIdRecordRealA, 0x82000002);
    Plant32(kRecord + kDocIdRecordRealB, 0x83000003);
    for (u32 i = 0; i < 5; i++) Plant32(kRecord + kDocIdRecordDay + 4 * i, 0x84000010 + i);
    for (u32 i = 0; i < kDocIdRecordNumberCount; i++) Plant32(kRecord + kDocIdRecordNumbers + 4 * i, 0x85000020 + i);
    Fill(kOut, kDocIdFlatBytes + 4, 0xAB);

    std::vector<u8> want(kDocIdFlatBytes, 0xAB);
    auto text = [&](u32 at, const std::string& s, u32 size) {
        std::fill(want.begin() + at, want.begin() + at + size, 0);
        std::copy(s.begin(), s.end(), want.begin() + at);
    };
    auto word = [&](u32 at, u32 v) {
        for (u32 k = 0; k < 4; k++) want[at + k] = static_cast<u8>(v >> (8 * k));
    };
    want[8] = 0, want[60] = 0, want[173] = 0, want[428] = 0; // only the first byte of an absent text
    text(39, "Bo", 21), text(111, "Li", 31), text(142, "x@y", 31);
    word(kDocIdFlatNumberA, 0x81000001);
    text(kDocIdFlatTextG, "ab", 11), text(kDocIdFlatTextH, "U", 3), text(kDocIdFlatTextI, "far", 128);
    word(kDocIdFlatRealA, 0x82000002), word(kDocIdFlatRealB, 0x83000003);
    for (u32 i = 0; i < 5; i++) word(kDocIdFlatDay + 4 * i, 0x84000010 + i);
    for (u32 i = 0; i < kDocIdRecordNumberCount; i++) word(kDocIdFlatNumbers + 4 * i, 0x85000020 + i);
    CallChanging(DocIdRecordFlatten_routine, {kRecord, kOut}, {{kOut, want}});
}

} // namespace id_record
} // namespace usession_test
