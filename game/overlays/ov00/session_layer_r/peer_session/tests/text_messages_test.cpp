// Session texts on the shared layer-R context, through the translated session
// message step: a kind-16 message from the host (its words, peer ids, looked
// up in the peer table) shows the numbers delivered: layer Q's real step
// check hands each id's entry, found by its bit number in the entry table, to
// its forward target (game data behind the check's word, a double).
#include <cstring>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"

namespace svcr_text_messages_test {
namespace {
using namespace svcr_test;

class SvcrTextMessagesTest : public SvcrTest {
protected:
    static constexpr u32 kSvcqGlobalsRecord = 0x02166800, kSvcqStateGetPool = 0x022E1FD8;
    static constexpr u32 kMarker1 = 0x02170000, kMarker2 = 0x02170010, kWorkHolder = 0x02170020, kRecord = 0x02170030,
                         kText = 0x02171000, kOut = 0x02172000, kTableA = 0x02173000, kEntries = 0x02173100,
                         kDescs = 0x02173400, kForwardTarget = 0x02173800;
    // Layer Q's step check's and entry list look-up's own words, and the step check's forward target word.
    static constexpr u32 kStepCheckGlobalsPool = 0x022E1F18, kListFindGlobalsPool = 0x022E2100,
                         kListFindTablePool = 0x022E2104, kForwardTargetPool = 0x0230E390;
    static constexpr char kKind16 = 0x10;
    // The members' ids as the text forms carry them.
    static std::string M1() { return std::to_string(kM1); }
    static std::string M2() { return std::to_string(kM2); }

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        PlantString(kMarker1, "GR:");
        PlantString(kMarker2, "#");
        Plant32(kSvcrTextMarker1Pool, kMarker1);
        Plant32(kSvcrTextMarker2Pool, kMarker2);
        Plant32(kSvcrTextWorkAreaPool, kWorkHolder);
        Plant32(kWorkHolder, kWorkArea);
        Plant32(kSvcqStateGetPool, kSvcqGlobalsRecord);
        Plant32(kSvcqGlobalsRecord + kSvcqGlobalsWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaQState, 5);
        Set(10, 0);
        PlantNumberConversion();
        // Entries for bit numbers 10..12 in table A.
        for (u32 pool : {kStepCheckGlobalsPool, kListFindGlobalsPool}) Plant32(pool, kSvcqGlobalsRecord);
        Plant32(kListFindTablePool, kTableA);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        for (u32 i = 0; i < 3; i++) {
            const u32 entry = kEntries + 0x100 * i, desc = kDescs + 0x10 * i;
            Fill(entry, 0x100, 0);
            Fill(desc, 0x10, 0);
            Plant32(entry + kSvcqEntrySlotRecordWord, desc);
            Put8(desc + kSvcqEntryBBit, 10 + i);
            Plant32(kTableA + 4 * (3 + i), entry);
        }
        Plant32(kForwardTargetPool, kForwardTarget);
        Spy(kForwardTarget);
    }
    // The bit numbers of the entries the kind-16 message had forwarded, in order.
    std::vector<u32> Found() {
        std::vector<u32> bits;
        for (const auto& c : CallsTo(kForwardTarget)) {
            EXPECT_EQ(c.r1, 1u);
            bits.push_back(Peek8(Peek32(c.r0 + kSvcqEntrySlotRecordWord) + kSvcqEntryBBit));
        }
        return bits;
    }
    // The numbers and the version are gathered on the stack and the text and its record are only read
    // (a cut that is not put back shows); what the step does with them is the step's (Found()).
    std::vector<std::pair<u32, u32>> Read() { return {{kText, kText + 0x400}, {kRecord, kRecord + 16}}; }
    u32 Parse(const std::string& body, u32 sender = kHost) {
        PlantString(kText, body);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = CallLong(SvcrTextMessageParse_routine, {0x55, sender, kText}).r0;
        watch.ExpectChangesWithin(Read(), {});
        return result;
    }
    void Enter(const std::string& text) {
        PlantString(kText, text);
        Plant32(kRecord + kSvcrTextRecordSender, kHost);
        Plant32(kRecord + kSvcrTextRecordText, kText);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrTextMessageEntry_routine, {0x55, kRecord});
        watch.ExpectChangesWithin(Read(), {});
    }
};

TEST_F(SvcrTextMessagesTest, FieldCopyTakesOneSlashSeparatedField) {
    struct Case {
        const char* text;
        u32 index, result;
        const char* field;
    } cases[] = {
        {"12/345/6", 0, 2, "12"}, {"12/345/6", 1, 3, "345"}, {"12/345/6", 2, 1, "6"}, {"12/345/6", 3, ~0u, ""},
        {"", 0, ~0u, ""},         {"/5", 0, ~0u, ""},        {"/5", 1, 1, "5"},       {"5//6", 1, ~0u, ""},
        {"5//6", 2, 1, "6"},      {"5/", 1, ~0u, ""},        {"7", 0, 1, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.index);
        PlantString(kText, c.text);
        Fill(kOut, 32, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrTextFieldsCopy_routine, {kOut, kText, c.index}).r0, c.result);
        // The field and its terminating zero; a missing field copies nothing.
        std::vector<u8> field(c.field, c.field + std::strlen(c.field) + 1);
        if (c.result != ~0u)
            watch.ExpectChanges({{kOut, field}});
        else
            watch.ExpectUnchanged();
    }
}

TEST_F(SvcrTextMessagesTest, FieldLongerThanTheBufferIsCutToFitIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"123456789012345/1", "123456789012345"},
        {"12345678901234567890/1", "123456789012345"},
    };
    for (const auto& [text, kept] : cases) {
        PlantString(kText, text);
        Fill(kOut, 32, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrTextFieldsCopy_routine, {kOut, kText, 0}).r0, text.find('/')) << "the field's length";
        // Nothing past the 16 bytes: 15 of the field and the zero.
        std::vector<u8> field(kept.begin(), kept.end());
        field.push_back(0);
        watch.ExpectChanges({{kOut, field}});
    }
}

TEST_F(SvcrTextMessagesTest, BodyNumbersReachTheSessionStep) {
    std::string many;
    for (u32 i = 0; i < 130; i++) many += (i == 0 ? "" : "/") + (i % 2 == 0 ? M1() : M2());
    std::vector<u32> first128;
    for (u32 i = 0; i < 128; i++) first128.push_back(i % 2 == 0 ? 11 : 12);
    struct Case {
        const char* name;
        std::string body;
        u32 sender;
        std::vector<u32> found;
    } cases[] = {
        {"kind only", std::string(1, kKind16), kHost, {}},
        {"two ids", kKind16 + M2() + "/" + M1(), kHost, {12, 11}},
        {"unknown id skipped by the step", kKind16 + M2() + "/999/" + M1(), kHost, {12, 11}},
        {"leading slash: no arguments", std::string(1, kKind16) + "/" + M2(), kHost, {}},
        {"an empty field ends the list", kKind16 + M1() + "//" + M2(), kHost, {11}},
        {"leading zeros, trailing text", std::string(1, kKind16) + "0000" + M1() + "x/" + M2(), kHost, {11, 12}},
        {"not from the host", kKind16 + M2() + "/" + M1(), kM1, {}},
        {"130 fields: the first 128", kKind16 + many, kHost, first128},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ(Parse(c.body, c.sender), 1u) << c.name << ": the step's result";
        EXPECT_EQ(Found(), c.found) << c.name;
    }
}

// The numbers are read by the signed conversion: past its range they clamp
// (the unsigned one would wrap them and miss the member).
TEST_F(SvcrTextMessagesTest, BodyNumbersPastTheSignedRangeClamp) {
    Plant32(kCtx + kSvcContextPeerId + 4, 0x7FFFFFFF);
    EXPECT_EQ(Parse(kKind16 + std::string("3000000000")), 1u);
    EXPECT_EQ(Found(), (std::vector<u32>{11}));
}

// A liveness probe (kind 64) is answered to the sender's address and port as
// the step got them: a session text carries none, and the empty address text
// parses back as no address (-1).
TEST_F(SvcrTextMessagesTest, SessionTextsCarryNoAddressOrPort) {
    Plant32(kCtx + kSvcContextLinkRecord, kLink);
    EXPECT_EQ(Parse(std::string(1, '@'), kM1), 1u);
    EXPECT_EQ(sent_, (std::vector<Message>{{65, {}, 0xFFFFFFFF, 0}}));
}

TEST_F(SvcrTextMessagesTest, EntryChecksTheHeaderAndLayerQsState) {
    const std::string body = kKind16 + M1();
    struct Case {
        const char* name;
        std::string text;
        u32 qState, mode;
        bool delivered;
    } cases[] = {
        {"well formed", "GR:3v#" + body, 5, 0, true},
        {"ten version digits", "GR:0000000003v#" + body, 5, 0, true},
        {"eleven version digits", "GR:00000000003v#" + body, 5, 0, false},
        {"version 4", "GR:4v#" + body, 5, 0, false},
        // the version is read in decimal: a letter after its digits ends it
        {"version 3 and a letter", "GR:3av#" + body, 5, 0, true},
        {"empty version", "GR:v#" + body, 5, 0, false},
        {"no v", "GR:3#" + body, 5, 0, false},
        {"other first marker", "GS:3v#" + body, 5, 0, false},
        {"other second marker", "GR:3v*" + body, 5, 0, false},
        {"Q state 6, mode 2", "GR:3v#" + body, 6, 2, true},
        {"Q state 6, mode 3", "GR:3v#" + body, 6, 3, true},
        {"Q state 6, mode 1", "GR:3v#" + body, 6, 1, false},
        {"Q state 4", "GR:3v#" + body, 4, 2, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Plant32(kWorkArea + kSvcWorkAreaQState, c.qState);
        Put8(kWorkArea + kSvcWorkAreaContext + kSvcContextRole, c.mode);
        Enter(c.text);
        EXPECT_EQ(Found(), c.delivered ? std::vector<u32>{11} : std::vector<u32>{}) << c.name;
    }
}

} // namespace
} // namespace svcr_text_messages_test
