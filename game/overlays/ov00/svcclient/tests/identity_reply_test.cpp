// The identity reply read into the outcome record and judged, against
// hand-written replies; the identity store's routines, which write the
// firmware flash through the ARM7, record what they were asked.
#include "game/overlays/ov00/svcclient/tests/client_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace svcq_identity_reply_test {
namespace {
using namespace svcctest;

constexpr u32 kGlobals = 0x02121000, kQ = 0x02124000, kSession = 0x02128000, kReply = 0x0212C000,
              kIdRecord = 0x02121100;
constexpr u32 kBase = 20100, kUnusable = 0x7001, kRebuilt = 0x7600, kRenewed = 0x7604, kWorkSize = 0x700;

class SvcqIdentityReplyTest : public SvcqFixture<fentest::GameTest> {
protected:
    u32 resaveResult = 1;
    std::vector<u32> rebuilds, renews;
    std::vector<std::pair<u32, u32>> resaves;

    void SetUp() override {
        SvcqFixture::SetUp();
        W32(kSvcqIdentityStartGlobalsPool, kGlobals);
        for (u32 i = 0; i < 3; i++) W32(kGlobals + 4 * i, 0);
        W32(kGlobals + kSigRecord, kQ);
        for (u32 a = kQ; a < kQ + 5120; a += 4) W32(a, 0);
        W32(kQ + kSqiSession, kSession);
        W32(kQ + kSqiParams + kSipAlloc, kAlloc);
        W32(kQ + kSqiParams + kSipRelease, kRelease);
        for (u32 a = kSession; a < kSession + 7200; a += 4) W32(a, 0);
        W32(kSession + kSqsAlloc, kAlloc);
        W32(kSession + kSqsRelease, kRelease);
        W32(kSession + kSqsReceive + kSqbBase, kReply);
        for (u32 pool : {0x022DE058u, 0x022DE05Cu, 0x022DE060u, 0x022DE064u}) W32(pool, pool);
        PoolText(0x022DE2E8, "\r\n\r\n");
        PoolText(0x022DE2EC, " ");
        PoolText(0x022DE2F0, "_status");
        PoolText(0x022DE2F4, "200");
        PoolText(0x022DE2F8, "\r\n");
        PoolText(0x022DE2FC, ": ");
        PoolText(0x022DE300, "=");
        PoolText(0x022DE304, "&");
        // The reader's words.
        PoolText(0x022DC8A4, "Date");
        W32(0x022DC8A8, kErrorWord);
        PoolText(0x022DC8AC, "_status");
        W32(0x022DC8B0, kUnusable);
        PoolText(0x022DC8B4, "rc");
        PoolText(0x022DC8B8, "c");
        W32(0x022DC8BC, 301);
        PoolText(0x022DC8C0, "b");
        PoolText(0x022DC8C4, "d");
        PoolText(0x022DC8C8, "a");
        PoolText(0x022DC8CC, "e");
        // The judge's words.
        W32(0x022DC5EC, kBase);
        W32(0x022DC5F0, 0x5F0);
        W32(0x022DC5F4, kWorkSize);
        W32(0x022DC5F8, kIdRecord);
        W32(0x022DC5FC, 0x5FC);
        W32(0x022DC600, kRebuilt);
        W32(0x022DC604, kRenewed);
        // (identity record) -> 1 with a new short value, generator and secondary number.
        Fake(SvcAuxProfileRebuild_routine.address, [this](u32* r) {
            rebuilds.push_back(r[0]);
            return 1u;
        });
        // (work buffer) -> 1 with a new identity made and saved.
        Fake(SvcAuxIdentityRenew_routine.address, [this](u32* r) {
            renews.push_back(r[0]);
            return 1u;
        });
        // (identity record, work buffer) -> 1 saved.
        Fake(SvcAuxIdentityResave_routine.address, [this](u32* r) {
            resaves.push_back({r[0], r[1]});
            return resaveResult;
        });
    }
    // A reply of the given status with body pairs whose values are sent encoded (e raw).
    void Reply(const std::string& status, const std::vector<std::pair<std::string, std::string>>& pairs) {
        std::string text = "HTTP/1.1 " + status + " X\r\nServer: s\r\n\r\n";
        for (size_t i = 0; i < pairs.size(); i++)
            text += (i ? "&" : "") + pairs[i].first + "=" +
                    (pairs[i].first == "e" ? pairs[i].second : Encode6(pairs[i].second));
        PutText(kReply, text);
    }
    u32 Code() { return R32(kQ + kSqiOutcome + kSioCode); }
    u32 Handle() { return Call(SvcqIdentityReplyHandle_routine, {}).r0; }
};

TEST_F(SvcqIdentityReplyTest, VerdictsOnReplies) {
    struct Case {
        const char* what;
        std::string status, rc;
        u32 result, code;
    } cases[] = {
        // A reply the reader finds unusable is 14 here; the code says why.
        {"another status", "404", "", 14, 23404},
        {"a status that is no number", "abc", "", 14, 23000},
        {"no result number", "200", "-", 14, kUnusable},
        {"a letter after the digits", "200", "4x", 14, kUnusable},
        {"a result below the base, nothing to store", "200", "40", 21, 20040},
        {"the profile asked for", "200", "104", 16, kRebuilt},
        {"a new identity asked for", "200", "108", 17, kRenewed},
        {"any other result from the base up", "200", "150", 18, 20150},
        {"the identity to be stored", "200", "2", 21, 20002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        allocs.clear(), frees.clear();
        if (c.rc == "-")
            Reply(c.status, {{"x", "1"}});
        else
            Reply(c.status, {{"rc", c.rc}});
        EXPECT_EQ(Handle(), c.result);
        EXPECT_EQ(Code(), c.code);
    }
    EXPECT_EQ(rebuilds, std::vector<u32>{kIdRecord});
    ASSERT_EQ(renews.size(), 1u);
    ASSERT_EQ(resaves.size(), 1u);
    EXPECT_EQ(resaves[0].first, kIdRecord);
}

TEST_F(SvcqIdentityReplyTest, TheStoreActionsGetAnAlignedWorkArea) {
    Reply("200", {{"rc", "108"}});
    ASSERT_EQ(Handle(), 17u);
    ASSERT_EQ(allocs.size() - 2 * 3, 1u) << "after the three pairs' copies, one work area";
    const Block work = allocs.back();
    EXPECT_EQ(work.size, 1792u);
    EXPECT_EQ(work.tag, 0x5F0u);
    EXPECT_EQ(renews, std::vector<u32>{(work.address + 31) & ~31u});
    EXPECT_EQ(frees.back(), (Freed{0x5FC, work.address, 0}));

    allocs.clear(), frees.clear();
    Reply("200", {{"rc", "2"}});
    resaveResult = 0;
    EXPECT_EQ(Handle(), 15u) << "not saved";
    EXPECT_EQ(Code(), kBase);
    EXPECT_EQ(allocs.back().size, kWorkSize);
    EXPECT_EQ(resaves.back().second, (allocs.back().address + 31) & ~31u);
    EXPECT_EQ(frees.back(), (Freed{0x5FC, allocs.back().address, 0}));

    Reply("200", {{"rc", "2"}});
    failAlloc = static_cast<u32>(allocs.size()) + 6; // after the pairs
    EXPECT_EQ(Handle(), 2u) << "no work area";
    EXPECT_EQ(Code(), kBase);

    Reply("200", {{"rc", "108"}});
    failAlloc = static_cast<u32>(allocs.size()) + 6;
    EXPECT_EQ(Handle(), 17u) << "renewal asked, nothing made";
    EXPECT_EQ(renews.size(), 1u);
}

TEST_F(SvcqIdentityReplyTest, TheReaderTellsItsFailuresApart) {
    struct Case {
        std::string status, rc;
        u32 result, code;
    } cases[] = {
        {"404", "", 18, 23404},
        {"200", "-", 14, kUnusable},
        {"200", "4x", 12, kUnusable},
        {"200", "1234", 12, kUnusable}, // four digits leave no room for the terminator: the text runs on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        for (u32 i = 0; i < kSvcqOutcomeBytes; i++) W8(kQ + kSqiOutcome + i, 0xEE);
        Reply(c.status, {{c.rc == "-" ? "x" : "rc", c.rc == "-" ? "1" : c.rc}});
        ASSERT_EQ(Call(SvcqReplyParse_routine, {kSession, 0}).r0, 1u);
        EXPECT_EQ(Call(SvcqIdentityReplyRead_routine, {}).r0, c.result);
        EXPECT_EQ(Code(), c.code);
    }
}

TEST_F(SvcqIdentityReplyTest, AnUnparsableReplyCarriesTheBaseCode) {
    PutText(kReply, "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(Handle(), 14u);
    EXPECT_EQ(Code(), kBase);
}

TEST_F(SvcqIdentityReplyTest, ASmallResultFillsTheOutcomeFields) {
    Reply("200", {{"rc", "40"},
                  {"c", "text C"},
                  {"b", "text B"},
                  {"d", "12345678"},
                  {"a", "text A"},
                  {"e", std::string(60, 'E')}});
    for (u32 i = 0; i < kSvcqOutcomeBytes; i++) W8(kQ + kSqiOutcome + i, 0xEE);
    ASSERT_EQ(Handle(), 21u);
    const u32 out = kQ + kSqiOutcome;
    EXPECT_EQ(Text(out + kSioResult, 4), "40");
    EXPECT_EQ(Text(out + kSioFieldC), "text C");
    EXPECT_EQ(Text(out + kSioFieldB), "text B");
    EXPECT_EQ(Text(out + kSioFieldD), "12345678");
    EXPECT_EQ(Text(out + kSioFieldA), "text A");
    EXPECT_EQ(Text(out + kSioFieldE), std::string(43, 'E')) << "cut at offset 427";
    EXPECT_EQ(R32(kGlobals + kSigOutcomeKind), 2u) << "result 40";

    Reply("200", {{"rc", "7"}});
    ASSERT_EQ(Handle(), 21u);
    EXPECT_EQ(R8(out + kSioFieldA), 0u) << "an absent field leaves its text empty";
    EXPECT_EQ(R32(kGlobals + kSigOutcomeKind), 1u);
}

TEST_F(SvcqIdentityReplyTest, ALargeResultLeavesTheFieldsAndNoStatusIsUnusable) {
    Reply("200", {{"rc", "150"}, {"a", "text A"}});
    for (u32 i = 0; i < kSvcqOutcomeBytes; i++) W8(kQ + kSqiOutcome + i, 0xEE);
    ASSERT_EQ(Call(SvcqReplyParse_routine, {kSession, 0}).r0, 1u);
    EXPECT_EQ(Call(SvcqIdentityReplyRead_routine, {}).r0, 0u);
    EXPECT_EQ(Code(), 20150u);
    EXPECT_EQ(R8(kQ + kSqiOutcome + kSioFieldA), 0xEEu) << "fields are read only below 100";
    EXPECT_EQ(R32(kGlobals + kSigOutcomeKind), 0u);

    // A pair table without the status pair.
    Reply("200", {});
    ASSERT_EQ(Call(SvcqReplyParse_routine, {kSession, 0}).r0, 1u);
    W32(kSession + kSqsPairs, 0);
    EXPECT_EQ(Call(SvcqIdentityReplyRead_routine, {}).r0, 12u);
    EXPECT_EQ(Code(), kUnusable);
}

} // namespace
} // namespace svcq_identity_reply_test
