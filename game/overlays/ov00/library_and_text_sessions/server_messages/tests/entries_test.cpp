// The entry table's callbacks: hash and compare, the release of what an entry
// owns, the prune pass, the searches and the walk adapter.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"
#include "game/tests/fixture/call_log.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"

namespace usession_test {
namespace entries {

constexpr u32 kEntry = 0x02120000, kOther = 0x02120040, kContext = 0x02120080, kOut = 0x021200C0;

class DocEntriesTest : public USessionTest {
protected:
    std::vector<u32> forwarded;

    void SetUp() override {
        USessionTest::SetUp();
        Fill(kEntry, 64, 0);
        // The game's signed division hook: truncated quotient, remainder with the dividend's sign.
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        // DocHashForward (handle, entry): takes the entry out of the table.
        Fake(DocHashForward_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            forwarded.push_back(r[1]);
        });
    }
    u32 Block() { return Allocate(8); }
    // A peer status with its two blocks; its serial.
    u32 Status(u32 serial) {
        const u32 s = Allocate(16);
        Plant32(s + kDocPeerSerial, serial), Plant32(s + 8, Block()), Plant32(s + 12, Block());
        Plant32(kEntry + kDocEntryDetailA, s);
        return s;
    }
    // A peer info with its four blocks and a pair array holding one pair.
    u32 Info(u32 serial, bool pairs = true) {
        const u32 p = Allocate(60);
        Fill(p, 60, 0);
        Plant32(p + kDocPeerSerial, serial);
        for (u32 i = 0; i < 4; i++) Plant32(p + 8 + 4 * i, Block());
        if (pairs) {
            const u32 array = Allocate(kULibArrayBytes), pair = Allocate(8);
            Fill(array, kULibArrayBytes, 0);
            Plant32(array + kUlaCount, 1), Plant32(array + kUlaCapacity, 1), Plant32(array + kUlaElementSize, 8);
            Plant32(array + kUlaRelease, DocPairRelease_routine.address), Plant32(array + kUlaData, pair);
            Plant32(pair, Block()), Plant32(pair + 4, Block());
            Plant32(p + kDocPeerInfoPairs, array);
        }
        Plant32(kEntry + kDocEntryDetailB, p);
        return p;
    }
    // The blocks a status and an info release, in their order: an info's
    // pair array goes with its pairs' texts after its four blocks.
    std::vector<u32> StatusFrees(u32 s) { return {Peek32(s + 8), Peek32(s + 12), s}; }
    std::vector<u32> InfoFrees(u32 p) {
        std::vector<u32> out{Peek32(p + 8), Peek32(p + 12), Peek32(p + 16), Peek32(p + 20)};
        const u32 array = Peek32(p + kDocPeerInfoPairs);
        if (array != 0) {
            const u32 pair = Peek32(array + kUlaData);
            for (u32 b : {Peek32(pair), Peek32(pair + 4), pair, array}) out.push_back(b);
        }
        out.push_back(p);
        return out;
    }
};

TEST_F(DocEntriesTest, HashIsTheIdModuloTheBucketsAndCompareTheDifference) {
    struct Case {
        u32 id, buckets, bucket;
    };
    for (const Case& c : {Case{32, 32, 0}, Case{96, 32, 0}, Case{1, 32, 1}, Case{31, 32, 31}, Case{45, 32, 13},
                          Case{0xFFFFFFFD, 32, 29}, Case{0x80000000, 7, 5}}) {
        Plant32(kEntry, c.id);
        // A signed remainder, a negative one lifted by the bucket count; nothing stored.
        EXPECT_EQ(CallChanging(DocEntryHash_routine, {kEntry, c.buckets}, {}), c.bucket) << c.id;
    }
    Plant32(kEntry, 0x12340005), Plant32(kOther, 0x00010003); // whole ids
    EXPECT_EQ(CallChanging(DocEntryCompare_routine, {kEntry, kOther}, {}), 0x12330002u);
    EXPECT_EQ(CallChanging(DocEntryCompare_routine, {kOther, kEntry}, {}), 0xEDCCFFFEu);
    EXPECT_EQ(CallChanging(DocEntryCompare_routine, {kEntry, kEntry}, {}), 0u);
}

TEST_F(DocEntriesTest, ReleaseFreesEverythingTheEntryOwns) {
    const u32 s = Status(1), p = Info(2);
    const u32 token = Block(), text = Block();
    // An id record holding its first text.
    const u32 record = Allocate(kDocIdRecordBytes), first = Block();
    Fill(record, kDocIdRecordBytes, 0);
    Plant32(record, first);
    Plant32(kEntry + kDocEntryIdRecord, record);
    Plant32(kEntry + kDocEntryBuffer, token), Plant32(kEntry + kDocEntryLastText, text);
    std::vector<u32> expect = StatusFrees(s);
    for (u32 b : InfoFrees(p)) expect.push_back(b);
    expect.push_back(first), expect.push_back(record);
    expect.push_back(token), expect.push_back(text);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(DocEntryRelease_routine, {kEntry});
        // Of the entry, the five words that held what it owned, and nothing else.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 off : {kDocEntryDetailA, kDocEntryDetailB, kDocEntryIdRecord, kDocEntryBuffer, kDocEntryLastText})
            rows.push_back(fentest::At32(kEntry + off, 0));
        watch.ExpectChangesWithin({{kEntry, kEntry + 64}}, rows);
    }
    EXPECT_EQ(freed, expect);
    EXPECT_TRUE(live.empty());

    // An entry that owns nothing: nothing is released.
    freed.clear();
    Call(DocEntryRelease_routine, {kEntry});
    EXPECT_TRUE(freed.empty());
}

TEST_F(DocEntriesTest, PruneByModeAndIdRecord) {
    struct Case {
        const char* what;
        u32 mode;
        bool status, info, idRecord;
        u32 result;
        bool peersFreed;
        u32 detailA = 0, detailB = 0; // a planted peer word in place of a record
    };
    const Case cases[] = {
        {"mode 0, id record kept", 0, true, true, true, 1, true},
        {"mode 0, no id record", 0, true, false, false, 0, true},
        {"mode 1 keeps peer records", 1, true, true, true, 1, false},
        {"mode 1, no peer records", 1, false, false, true, 0, false},
        {"mode 1, no id record", 1, false, true, false, 0, false},
        // A peer word counts by all its bits.
        {"mode 1, status word set in its upper half", 1, false, false, true, 1, false, 0x02120000, 0},
        {"mode 1, info word set in its upper half", 1, false, false, true, 1, false, 0, 0x02120000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kEntry, 64, 0);
        freed.clear(), forwarded.clear();
        Plant32(kSession + kDocSessionMode, c.mode);
        std::vector<u32> expect;
        if (c.status) {
            const u32 s = Status(4);
            if (c.peersFreed) expect = StatusFrees(s);
        }
        if (c.info) {
            const u32 p = Info(4, false);
            if (c.peersFreed) {
                for (u32 b : InfoFrees(p)) expect.push_back(b);
            }
        }
        if (c.detailA != 0) Plant32(kEntry + kDocEntryDetailA, c.detailA);
        if (c.detailB != 0) Plant32(kEntry + kDocEntryDetailB, c.detailB);
        if (c.idRecord) Plant32(kEntry + kDocEntryIdRecord, 0x02121000);
        const u32 token = Block(), text = Block();
        Plant32(kEntry + kDocEntryBuffer, token), Plant32(kEntry + kDocEntryLastText, text);
        Plant32(kEntry + kDocEntryRefs, 0x09090909); // every byte set: a narrow clear shows
        expect.push_back(token), expect.push_back(text);

        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocEntryPruneCb_routine, {kHandle, kEntry}).r0, c.result);
        // The token, the last text and the count always; the peer words in mode 0.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kEntry + kDocEntryBuffer, 0),
                                                fentest::At32(kEntry + kDocEntryLastText, 0),
                                                fentest::At32(kEntry + kDocEntryRefs, 0)};
        if (c.peersFreed) {
            rows.push_back(fentest::At32(kEntry + kDocEntryDetailA, 0));
            rows.push_back(fentest::At32(kEntry + kDocEntryDetailB, 0));
        }
        watch.ExpectChangesWithin({{kEntry, kEntry + 64}}, rows);
        EXPECT_EQ(freed, expect);
        EXPECT_EQ(forwarded, c.result == 0 ? std::vector<u32>{kEntry} : std::vector<u32>{});
    }
}

TEST_F(DocEntriesTest, ShiftAndFindBySerialLookAtTheStatusFirst) {
    struct Case {
        const char* what;
        bool status, info;
        u32 statusSerial, infoSerial, number, statusAfter, infoAfter, found;
    };
    const Case cases[] = {
        {"both above: status only", true, true, 5, 6, 3, 4, 6, 1},
        {"status at the number: info", true, true, 3, 6, 3, 3, 5, 0},
        {"neither above", true, true, 2, 1, 3, 2, 1, 1},
        {"info alone", false, true, 0, 4, 3, 0, 3, 1},
        {"signed comparison", true, false, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0, 1},
        {"a serial past a halfword", true, false, 0x00010000, 0, 3, 0x0000FFFF, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kEntry, 64, 0);
        const u32 s = c.status ? Status(c.statusSerial) : 0, p = c.info ? Info(c.infoSerial, false) : 0;
        // Find before the shift: the first serial equal to the number.
        Plant32(kContext, c.number), Plant32(kContext + 4, 0);
        const bool match = (c.status && c.statusSerial == c.number) || (c.info && c.infoSerial == c.number);
        EXPECT_EQ(CallChanging(DocEntryFindBySerialCb_routine, {kHandle, kEntry, kContext},
                               match ? std::vector<fentest::ChangedBytes>{fentest::At32(kContext + 4, kEntry)}
                                     : std::vector<fentest::ChangedBytes>{}),
                  match ? 0u : 1u);
        // One serial moves at most, the status's before the info's.
        std::vector<fentest::ChangedBytes> moved;
        if (c.status && c.statusAfter != c.statusSerial)
            moved.push_back(fentest::At32(s + kDocPeerSerial, c.statusAfter));
        if (c.info && c.infoAfter != c.infoSerial) moved.push_back(fentest::At32(p + kDocPeerSerial, c.infoAfter));
        EXPECT_EQ(CallChanging(DocEntryShiftCb_routine, {kHandle, kEntry, c.number}, moved), 1u);
    }
}

TEST_F(DocEntriesTest, FindByTextsNeedsBothTextsOfTheIdRecord) {
    constexpr u32 kRecord = 0x02121000, kTexts = 0x02122000;
    PlantString(kTexts, "alpha"), PlantString(kTexts + 16, "bravo"), PlantString(kTexts + 32, "charlie");
    Plant32(kRecord + kDocIdRecordTextA, kTexts), Plant32(kRecord + kDocIdRecordTextB, kTexts + 16);
    struct Case {
        bool record;
        u32 a, b, result;
    };
    for (const Case& c : {Case{true, kTexts, kTexts + 16, 0}, Case{true, kTexts, kTexts + 32, 1},
                          Case{true, kTexts + 32, kTexts + 16, 1}, Case{false, kTexts, kTexts + 16, 1}}) {
        Plant32(kEntry + kDocEntryIdRecord, c.record ? kRecord : 0);
        Plant32(kContext, c.a), Plant32(kContext + 4, c.b), Plant32(kContext + 8, kOut), Plant32(kContext + 12, 0);
        Plant32(kOut, 0);
        EXPECT_EQ(CallChanging(DocEntryFindByTextsCb_routine, {kHandle, kEntry, kContext},
                               c.result == 0 ? std::vector<fentest::ChangedBytes>{fentest::At32(kOut, kEntry),
                                                                                  fentest::At32(kContext + 12, 1)}
                                             : std::vector<fentest::ChangedBytes>{}),
                  c.result);
    }
}

TEST_F(DocEntriesTest, WalkAdapterHandsTheEntryToTheRoutine) {
    constexpr u32 kRoutine = 0x02180000;
    Fake(kRoutine, [](u32* r) {
        EXPECT_EQ(r[0], kHandle);
        EXPECT_EQ(r[1], kEntry);
        EXPECT_EQ(r[2], 0xDA7Au);
        return 7u;
    });
    Plant32(kContext + kDocWalkHandle, kHandle), Plant32(kContext + kDocWalkRoutine, kRoutine);
    Plant32(kContext + kDocWalkData, 0xDA7A);
    EXPECT_EQ(CallChanging(DocEntryWalkAdapter_routine, {kEntry, kContext}, {}), 7u);
}

TEST_F(DocEntriesTest, PairReleaseFreesKeyAndValue) {
    const u32 key = Block(), value = Block();
    Plant32(kOther, key), Plant32(kOther + 4, value);
    CallChanging(DocPairRelease_routine, {kOther}, {fentest::ZerosAt(kOther, 8)});
    EXPECT_EQ(freed, (std::vector<u32>{key, value}));
}

} // namespace entries
} // namespace usession_test
