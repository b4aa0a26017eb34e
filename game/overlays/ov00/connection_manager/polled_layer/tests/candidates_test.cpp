// Layer 2's scan results and candidate table, driven through the
// notification routine as layer 1 calls it, on a work area reached through
// the real area lookup, stage and channel routines; the fixed families'
// markers are the real marker tests over an identity unscrambling and the
// real base64 decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_layer2_candidates_test {
namespace {
using namespace ov00;
using ByteVec = std::vector<u8>;

constexpr u32 kTable = 0x02110000, kControl = 0x02120000, kWork = 0x02121000, kData = 0x02108000;
constexpr u32 kNotice = 0x0210A000, kDesc = 0x0210A100;
constexpr u32 kP24 = kData, kT24 = kData + 0x20, kZeroKey = kData + 0x40, kMarker7 = kData + 0x60,
              kMarker6 = kData + 0x70, kMarkerId = kData + 0x80;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
std::string Base64(const std::string& d) {
    std::string s;
    for (size_t i = 0; i + 2 < d.size(); i += 3) {
        const u32 v = static_cast<u8>(d[i]) << 16 | static_cast<u8>(d[i + 1]) << 8 | static_cast<u8>(d[i + 2]);
        for (int k = 18; k >= 0; k -= 6) s += kAlphabet[(v >> k) & 63];
    }
    return s;
}
// A coded name of kind 7 (marker, identifier, six more bytes) and a name of
// the kind-6 family, both 32 bytes.
const std::string kCoded7 = Base64("K7MARKER"
                                   "AP-0000001"
                                   "zzzzzz");
const std::string kFamily6 = "SIXMARK6-and-twenty-four-more-ch";

struct Ap {
    std::string name;
    u32 signal, channel;
    u8 last; // last byte of the access-point address
    u32 capability = 0;
};

class Layer2CandidatesTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Plant32(kCmAreaTablePool, kTable);
        Plant32(kTable + kCmAtControl, kControl);
        Plant32(kTable + kCmAtWork, kWork);
        Fill(kControl, kCmControlBytes, 0);
        Fill(kWork, 3352, 0);
        // The selected candidate's index sits after the count; the count is a byte of its own.
        Put8(kWork + kCwSelected, 7);
        for (u32 j = 0; j < 24; j++) Put8(kP24 + j, j);
        Fill(kZeroKey, 24, 0);
        Plant32(kT24 + kCmT24KeyA, kZeroKey), Plant32(kT24 + kCmT24KeyB, kZeroKey);
        Plant32(kCmP24Pool, kP24), Plant32(kCmT24Pool, kT24);
        PlantString(kMarker7, "K7MARKER"), PlantString(kMarker6, "SIXMARK6"), PlantString(kMarkerId, "IDMARKER");
        Plant32(kCmKind7MarkerPool, kMarker7), Plant32(kCmKind6MarkerPool, kMarker6);
        Plant32(kCmIdentMarkerPool, kMarkerId);
        Stage(3);
        Selector(0);
    }
    void Stage(u32 s) { Put8(kControl + kCcStage, s); }
    void Selector(u32 s) { Put8(kWork + kCwSelector, s); }
    void Names(const std::vector<std::pair<u32, std::string>>& names) {
        for (u32 j = 0; j < names.size(); j++) {
            const u32 e = kWork + kCwNames + kCmNameEntryBytes * j;
            Put8(e + kCneKind, names[j].first);
            Put8(e + kCneLength, static_cast<u32>(names[j].second.size()));
            PlantBytes(e + kCneName, ByteVec(names[j].second.begin(), names[j].second.end()));
        }
        Put8(kWork + kCwNameCount, static_cast<u32>(names.size()));
    }
    void Describe(const Ap& ap) {
        Fill(kDesc, kCmCandDescBytes, 0);
        Put16(kDesc + kCcdSignal, ap.signal);
        PlantBytes(kDesc + kCcdBssid, {0x00, 0x09, 0xBF, 0x10, 0x20, ap.last});
        Put16(kDesc + kCcdNameLength, static_cast<u32>(ap.name.size()));
        PlantBytes(kDesc + kCcdName, ByteVec(ap.name.begin(), ap.name.end()));
        Put16(kDesc + kCcdCapability, ap.capability);
        Put16(kDesc + kCcdChannel, ap.channel);
        Put16(kDesc + kCcdChannel - 2, 0x4D00 | ap.last); // a halfword of layer 1's own in the channel's word
        Put8(kDesc + 191, ap.last ^ 0xFF);
    }
    void Hear(const Ap& ap) {
        Describe(ap);
        Put16(kNotice, kOpScan), Put16(kNotice + 2, 0), Plant32(kNotice + 4, kDesc);
        Call(ConnMgrSearchEvent_routine, {kNotice});
    }
    // A scan notice whose whole effect is `rows`.
    void HearChanging(const Ap& ap, const std::vector<fentest::ChangedBytes>& rows) {
        Describe(ap);
        Put16(kNotice, kOpScan), Put16(kNotice + 2, 0), Plant32(kNotice + 4, kDesc);
        CallChanging(ConnMgrSearchEvent_routine, {kNotice}, rows);
    }
    // Rows of the staging entry (slot 10), which an insertion passes through and leaves cleared.
    std::vector<fentest::ChangedBytes> StagingRows() {
        return {fentest::ZerosAt(Status(10), 4), fentest::ZerosAt(Desc(10), kCmCandDescBytes)};
    }
    u32 Count() { return Peek8(kWork + kCwCandCount); }
    u32 Status(u32 k) { return kWork + kCwCandStatus + 4 * k; }
    u32 Desc(u32 k) { return kWork + kCwCandDesc + kCmCandDescBytes * k; }
    // The table as (last address byte, kind, rating), best first.
    std::vector<std::vector<u32>> Table() {
        std::vector<std::vector<u32>> out;
        for (u32 k = 0; k < Count(); k++)
            out.push_back(
                {Peek8(Desc(k) + kCcdBssid + 5), Peek8(Status(k) + kCcsKind), Peek8(Status(k) + kCcsRating)});
        return out;
    }
    void ExpectStagingClear() {
        EXPECT_EQ(Bytes(Status(10), 4), ByteVec(4, 0));
        EXPECT_EQ(Bytes(Desc(10), kCmCandDescBytes), ByteVec(kCmCandDescBytes, 0));
    }
    static constexpr u32 kOpScan = 7;
};

// The sort on its own: ratings are unsigned bytes, an entry passes every one
// rated no better and stops at index 0; the staging slot is cleared either way.
TEST_F(Layer2CandidatesTest, SortMovesAnEntryAheadOfEqualRatings) {
    struct Case {
        const char* what;
        std::vector<u8> ratings;
        u32 index;
        std::vector<u32> order; // the slot each index holds afterwards
    } cases[] = {
        {"past an equal rating, stops under a better one", {0xF0, 0x85, 0x40, 0x85}, 3, {0, 3, 1, 2}},
        {"all the way to index 0", {0x10, 0x20, 0xC0, 0x05}, 2, {2, 0, 1, 3}},
        {"a worse rating stays", {0x90, 0xA0, 0x80, 0x7F}, 3, {0, 1, 2, 3}},
        {"index 0 does not move", {0x01, 0xFF, 0xFF, 0xFF}, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ByteVec> status, desc;
        for (u32 k = 0; k < 4; k++) {
            PlantDistinct(Desc(k), kCmCandDescBytes, 0x20 + k);
            PlantDistinct(Status(k), 4, 0x60 + k);
            Put8(Status(k) + kCcsRating, c.ratings[k]);
            status.push_back(Bytes(Status(k), 4)), desc.push_back(Bytes(Desc(k), kCmCandDescBytes));
        }
        PlantDistinct(Status(10), 4, 0x71), PlantDistinct(Desc(10), kCmCandDescBytes, 0x72);
        std::vector<fentest::ChangedBytes> rows = StagingRows();
        for (u32 k = 0; k < 4; k++)
            rows.push_back({Status(k), status[c.order[k]]}), rows.push_back({Desc(k), desc[c.order[k]]});
        CallChanging(ConnMgrCandidateSort_routine, {c.index, kWork}, rows);
    }
}

// Staging and refreshing on their own. The rating is (signal >> 2), plus 25
// with bit 1 clear, as a byte; the channel takes bits 0-6 of its status byte.
TEST_F(Layer2CandidatesTest, AddAndRefreshRateTheDescriptionAsAnUnsignedByte) {
    struct Case {
        u32 signal, rating; // the description's signal, its rating
    } ratings[] = {{0x03FC, 0x18}, {0x8202, 0x80}, {0x0200, 0x99}, {0x01FE, 0x7F}};
    for (const Case& c : ratings) {
        SCOPED_TRACE(c.signal);
        PlantDistinct(kDesc, kCmCandDescBytes, 0x33);
        Put16(kDesc + kCcdSignal, c.signal);
        PlantDistinct(Status(10), 4, 0x44);
        PlantDistinct(Desc(10), kCmCandDescBytes, 0x45);
        const u32 outcome = Peek8(Status(10)), top = Peek8(Status(10) + kCcsChannel) & 0x80;
        CallChanging(ConnMgrCandidateAdd_routine, {0x07, kDesc, 0x8D, kWork},
                     {{Status(10), ByteVec{static_cast<u8>(outcome), 0x07, static_cast<u8>(c.rating),
                                           static_cast<u8>(top | 0x0D)}},
                      {Desc(10), Bytes(kDesc, kCmCandDescBytes)}});
    }
    // A refresh raises the rating and channel only for a better rating, unsigned; the
    // description is the newest either way.
    struct Refresh {
        u32 stored, signal;
        bool raised;
    } refreshes[] = {{0x7F, 0x8202, true},
                     {0x80, 0x01FE, false},
                     {0x80, 0x8202, false},
                     {0x80, 0x0200, true},
                     {0x17, 0x03FC, true}};
    for (const Refresh& c : refreshes) {
        SCOPED_TRACE(c.stored);
        PlantDistinct(kDesc, kCmCandDescBytes, 0x36);
        Put16(kDesc + kCcdSignal, c.signal);
        PlantDistinct(Status(4), 4, 0x55);
        Put8(Status(4) + kCcsRating, c.stored);
        PlantDistinct(Desc(4), kCmCandDescBytes, 0x56);
        ByteVec status = Bytes(Status(4), 4);
        if (c.raised) {
            status[kCcsRating] = static_cast<u8>((c.signal >> 2) + ((c.signal & 2) ? 0 : 25));
            status[kCcsChannel] = static_cast<u8>((status[kCcsChannel] & 0x80) | 0x0D);
        }
        CallChanging(ConnMgrCandidateRefresh_routine, {4, kDesc, 0x8D, kWork},
                     {{Status(4), status}, {Desc(4), Bytes(kDesc, kCmCandDescBytes)}});
    }
}

TEST_F(Layer2CandidatesTest, RefusedAssociationRecordsItsReason) {
    struct Case {
        u32 result, status, reason;
    } cases[] = {
        {1, 13, 1}, {1, 15, 2},      {0xFFFF, 17, 3}, {1, 1, 4}, {1, 0, 4},
        {0, 15, 9}, {0x0100, 15, 2}, {1, 0x1000D, 4}}; // the result a whole halfword, the status a whole word
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Put8(kWork + kCwRefusal, 9);
        Put16(kNotice, 5), Put16(kNotice + 2, c.result), Plant32(kNotice + 8, c.status);
        CallChanging(ConnMgrSearchEvent_routine, {kNotice}, {fentest::At8(kWork + kCwRefusal, c.reason)});
    }
    // Other operations do nothing, 0x105 among them.
    for (u32 op : {6u, 0x0105u}) {
        Put16(kNotice, op), Put16(kNotice + 2, 1), Plant32(kNotice + 8, 13);
        CallChanging(ConnMgrSearchEvent_routine, {kNotice}, {});
    }
}

TEST_F(Layer2CandidatesTest, SweepEntersKnownNamesAndNotesHiddenOnes) {
    // The empty entry would match a hidden name, were one looked up.
    // A stale entry just past the count (the count a byte, the channel beside it) is none of the list's.
    Names({{1, "homenet"}, {4, " "}, {8, "FIXEIGHT"}, {5, ""}, {2, "stranger"}});
    Put8(kWork + kCwNameCount, 4);
    Put8(kWork + kCwChannel, 0x85);
    // Hidden: the channel's bit only (and the scan noted); heard but not known: the scan noted.
    HearChanging({"", 40, 6, 1},
                 {fentest::At16(kWork + kCwChannelMask, 1u << 5), fentest::At8(kControl + kCcScanSeen, 1)});
    HearChanging({std::string("\0abc", 4), 40, 2, 2},
                 {fentest::At16(kWork + kCwChannelMask, 1u << 5 | 1u << 1), fentest::At8(kControl + kCcScanSeen, 1)});
    HearChanging({"stranger", 200, 9, 3}, {fentest::At8(kControl + kCcScanSeen, 1)});
    EXPECT_EQ(Count(), 0u);

    // The first known one: the count, its status (kind, rating 25 + 25, the sweep's channel index)
    // and the description whole, sunk from the staging entry past the cleared slots to slot 0.
    Describe({"homenet", 100, 11, 4});
    HearChanging({"homenet", 100, 11, 4}, {fentest::At8(kControl + kCcScanSeen, 1),
                                           fentest::At8(kWork + kCwCandCount, 1),
                                           {Status(0), {0, 1, 50, 5}},
                                           {Desc(0), Bytes(kDesc, kCmCandDescBytes)},
                                           fentest::ZerosAt(Status(1), 4 * 10),
                                           fentest::ZerosAt(Desc(1), kCmCandDescBytes * 10)});
    Hear({" ", 102, 3, 5});      // a blank name is noted and still matched; rating 25
    Hear({"homenet", 8, 11, 6}); // rating 2 + 25
    Hear({"homenex", 200, 11, 7});
    EXPECT_EQ(Table(), (std::vector<std::vector<u32>>{{4, 1, 50}, {6, 1, 27}, {5, 4, 25}}));
    EXPECT_EQ(Peek16(kWork + kCwChannelMask), 1u << 5 | 1u << 1 | 1u << 2);
    EXPECT_EQ(Peek8(Status(0) + kCcsChannel), 0x05); // the sweep's channel index
    EXPECT_EQ(Peek8(Desc(0) + 191), 4 ^ 0xFF);
    ExpectStagingClear();

    // Outside the probing stages only scanSeen changes.
    Stage(7);
    Put8(kControl + kCcScanSeen, 0);
    HearChanging({"homenet", 400, 1, 8}, {fentest::At8(kControl + kCcScanSeen, 1)});
}

TEST_F(Layer2CandidatesTest, OneEntryPerAccessPointWithTheBestRatingFirst) {
    Names({{2, "cafe"}});
    Hear({"cafe", 40, 1, 1}); // rating 35
    Put8(kWork + kCwChannel, 3);
    Hear({"cafe", 20, 1, 1}); // same address, worse: rating and channel kept, description replaced
    EXPECT_EQ(Table(), (std::vector<std::vector<u32>>{{1, 2, 35}}));
    EXPECT_EQ(Peek8(Status(0) + kCcsChannel), 0);
    EXPECT_EQ(Peek16(Desc(0) + kCcdSignal), 20);
    Put8(Status(0) + kCcsChannel, 0x80);
    Hear({"cafe", 60, 1, 1}); // better: rating 40 and the new channel index, done flag kept
    EXPECT_EQ(Table(), (std::vector<std::vector<u32>>{{1, 2, 40}}));
    EXPECT_EQ(Peek8(Status(0) + kCcsChannel), 0x83);

    // A stale entry of this address just past the count is no entry of the table.
    Describe({"cafe", 20, 1, 2});
    PlantBytes(Desc(1), Bytes(kDesc, kCmCandDescBytes));
    Hear({"cafe", 60, 1, 2}); // an equal rating entered later stands first
    EXPECT_EQ(Table(), (std::vector<std::vector<u32>>{{2, 2, 40}, {1, 2, 40}}));

    // Fill to ten, ratings 100 down to 28 (signals with bit 1 set: rating = signal >> 2).
    Fill(kWork + kCwCandStatus, 44, 0), Fill(kWork + kCwCandDesc, 11 * kCmCandDescBytes, 0),
        Put8(kWork + kCwCandCount, 0);
    for (u32 k = 0; k < 10; k++) Hear({"cafe", 4 * (100 - 8 * k) + 2, 1, static_cast<u8>(10 + k)});
    ASSERT_EQ(Count(), 10u);
    EXPECT_EQ(Table().back(), (std::vector<u32>{19, 2, 28}));
    Hear({"cafe", 4 * 27 + 2, 1, 30}); // lower than all ten: dropped
    EXPECT_EQ(Count(), 10u);
    EXPECT_EQ(Table().back(), (std::vector<u32>{19, 2, 28}));
    ExpectStagingClear();
    // Equal to the last: replaces it, the last entry alone, the count kept.
    Describe({"cafe", 4 * 28 + 2, 1, 31});
    HearChanging({"cafe", 4 * 28 + 2, 1, 31},
                 std::vector<fentest::ChangedBytes>{fentest::At8(kControl + kCcScanSeen, 1),
                                                    fentest::At8(kWork + kCwCandCount, 10),
                                                    {Status(9), {0, 2, 28, 3}},
                                                    {Desc(9), Bytes(kDesc, kCmCandDescBytes)}} +
                     StagingRows());
    EXPECT_EQ(Table().back(), (std::vector<u32>{31, 2, 28}));
    EXPECT_EQ(Table().front(), (std::vector<u32>{10, 2, 100}));
    ExpectStagingClear();
    // Ratings of 0x80 and more are whole bytes: 0x90, then a better 0xC0, and a lower one does not replace it.
    Hear({"cafe", 4 * 0x90 + 2, 1, 10});
    EXPECT_EQ(Table().front(), (std::vector<u32>{10, 2, 0x90}));
    Hear({"cafe", 4 * 0xC0 + 2, 1, 10});
    EXPECT_EQ(Table().front(), (std::vector<u32>{10, 2, 0xC0}));
    Hear({"cafe", 4 * 0x70 + 2, 1, 10});
    EXPECT_EQ(Table().front(), (std::vector<u32>{10, 2, 0xC0}));
    // A new 0x90 sorts behind it.
    Hear({"cafe", 4 * 0x90 + 2, 1, 40});
    ASSERT_GE(Table().size(), 2u);
    EXPECT_EQ(Table()[0], (std::vector<u32>{10, 2, 0xC0}));
    EXPECT_EQ(Table()[1], (std::vector<u32>{40, 2, 0x90}));
}

TEST_F(Layer2CandidatesTest, DirectedProbesMarkWhatAnswered) {
    Names({{1, "homenet"}, {0, "office"}});
    Hear({"homenet", 100, 11, 1});
    Hear({"office", 40, 6, 2});
    ASSERT_EQ(Table(), (std::vector<std::vector<u32>>{{1, 1, 50}, {2, 0, 35}}));

    // Stage 4 probes candidate 1 on its channel; an answer marks it and uses channel index 5.
    Stage(4);
    Put8(kWork + kCwIndex, 1);
    Hear({"office", 160, 6, 3});
    EXPECT_EQ(Peek8(Status(2) + kCcsChannel) & 0x80, 0x80) << "marked, then moved down by the newcomer";
    EXPECT_EQ(Table()[0], (std::vector<u32>{3, 0, 65}));
    EXPECT_EQ(Peek8(Status(0) + kCcsChannel), 5);
    HearChanging({"nobody", 160, 6, 4}, {fentest::At8(kControl + kCcScanSeen, 1)});

    // Stage 5 probes name entry 1; only an answer by that name counts.
    Stage(5);
    Put8(kWork + kCwIndex, 1);
    Put8(kWork + kCwChannel, 7);
    Put8(kWork + kCwNames + kCmNameEntryBytes, 0x30);
    HearChanging({"homenet", 400, 11, 5}, {fentest::At8(kControl + kCcScanSeen, 1)});
    // Probing entry 0, an answer by the name of entry 1 behind it is no match either.
    Put8(kWork + kCwIndex, 0);
    HearChanging({"office", 400, 6, 5}, {fentest::At8(kControl + kCcScanSeen, 1)});
    Put8(kWork + kCwIndex, 1);
    Hear({"office", 400, 6, 6});
    EXPECT_EQ(Peek8(kWork + kCwNames + kCmNameEntryBytes), 0x31);
    EXPECT_EQ(Table()[0], (std::vector<u32>{6, 0, 125}));
    EXPECT_EQ(Peek8(Status(0) + kCcsChannel), 7);
    // The index is an unsigned byte: entry 128 lies past the table, not 128 entries before it.
    const u32 far = kWork + kCwNames + kCmNameEntryBytes * 0x80;
    Fill(far, kCmNameEntryBytes, 0);
    Put8(far + kCneLength, 6), PlantBytes(far + kCneName, {'o', 'f', 'f', 'i', 'c', 'e'});
    Put8(far + kCneStatus, 0x30);
    Put8(kWork + kCwIndex, 0x80);
    Hear({"office", 400, 6, 7});
    EXPECT_EQ(Peek8(far + kCneStatus), 0x31);

    // Asked directly: the candidates of the work area it is given.
    for (const auto& [name, kind] : {std::pair<const char*, u32>{"homenet", 1}, {"nobody", 0xFFFFFFFF}}) {
        Describe({name, 1, 6, 9});
        EXPECT_EQ(CallChanging(ConnMgrMatchCandidates_routine, {kDesc, kWork}, {}), kind) << name;
    }
    // A fixed family's kind comes before the table, which holds no such name.
    Describe({kFamily6, 1, 6, 9, 0x10});
    EXPECT_EQ(CallChanging(ConnMgrMatchCandidates_routine, {kDesc, kWork}, {}), 6u);
    // An entry just past the count is none of the table's, whatever its name.
    const u32 past = Count();
    ASSERT_LT(past, 10u);
    Describe({"latecomer", 1, 6, 9});
    PlantBytes(Desc(past), Bytes(kDesc, kCmCandDescBytes));
    Put8(Status(past) + kCcsKind, 3);
    EXPECT_EQ(CallChanging(ConnMgrMatchCandidates_routine, {kDesc, kWork}, {}), 0xFFFFFFFFu);
}

TEST_F(Layer2CandidatesTest, FixedFamiliesNeedPrivacyAndTheSelector) {
    struct Case {
        std::string name;
        u32 selector, capability;
        s32 kind;
    } cases[] = {
        {kFamily6, 0, 0x10, 6},  {kFamily6, 4, 0x11, 6},
        {kFamily6, 5, 0x10, -1}, {kFamily6, 0, 0x01, -1},
        {kCoded7, 0, 0x10, 7},   {kCoded7, 5, 0x10, 7},
        {kCoded7, 4, 0x10, -1},  {kCoded7, 2, 0x10, -1},
        {kCoded7, 0, 0x00, -1},  {std::string(32, 'A'), 0, 0x10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " selector " + std::to_string(c.selector));
        Selector(c.selector);
        Describe({c.name, 100, 1, 1, c.capability});
        EXPECT_EQ(static_cast<s32>(CallChanging(ConnMgrFixedKindCheck_routine, {kDesc}, {})), c.kind);
    }
    // A family member is known before the name list is consulted; a shorter
    // name never is.
    Selector(0);
    Names({{2, kFamily6}});
    Describe({kFamily6, 100, 1, 1, 0x10});
    EXPECT_EQ(CallChanging(ConnMgrMatchNameList_routine, {kDesc, 1, kWork + kCwNames}, {}), 6u);
    Describe({kFamily6, 100, 1, 1, 0});
    EXPECT_EQ(CallChanging(ConnMgrMatchNameList_routine, {kDesc, 1, kWork + kCwNames}, {}), 2u);
    EXPECT_EQ(static_cast<s32>(CallChanging(ConnMgrMatchNameList_routine, {kDesc, 0, kWork + kCwNames}, {})), -1);
    // The count is signed: a negative one looks at no entry.
    EXPECT_EQ(static_cast<s32>(CallChanging(ConnMgrMatchNameList_routine, {kDesc, 0x80000001, kWork + kCwNames}, {})),
              -1);
    Describe({kFamily6.substr(0, 31), 100, 1, 1, 0x10});
    EXPECT_EQ(static_cast<s32>(CallChanging(ConnMgrMatchNameList_routine, {kDesc, 1, kWork + kCwNames}, {})), -1);
}

} // namespace
} // namespace ov0_layer2_candidates_test
