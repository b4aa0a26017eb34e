// The identity reply read into the outcome record and judged, against
// hand-written replies; the identity store's real routines make, rebuild and
// save the identity into the firmware flash of the flash client's scripted
// ARM7, with the clock read (not translated) standing in.
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/flash_fixture.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"

namespace svcq_identity_reply_test {
namespace {
using namespace svcctest;

constexpr u32 kGlobals = 0x02121000, kQ = 0x02124000, kSession = 0x02128000, kReply = 0x0212C000,
              kIdRecord = 0x02121100;
constexpr u32 kBase = 20100, kUnusable = 0x7001, kRebuilt = 0x7600, kRenewed = 0x7604, kWorkSize = 0x700;
// The packed identity store, the settings area's flash address, and the makers' words.
constexpr u32 kStore = 0x02121500, kArea = 0x3F400, kRegA = 0x02121620;
constexpr u32 kA = 1103515245, kC = 12345, kAdjust = 0x100, kPrefix = 0x0009BF;

class SvcqIdentityReplyTest : public SvcqFixture<flashtest::SvcAuxFlashTest> {
protected:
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
        // The identity store's words; writes to the flash go through at once.
        for (u32 pool : {0x022EE000u, 0x022ED528u, 0x022ED618u, 0x022EE014u}) W32(pool, kStore);
        W32(0x022ED530, kStore + 5), W32(0x022ED534, kStore + 10);
        W32(0x022EE004, kStore + 6);
        for (u32 pool : {0x022EE008u, 0x022ED53Cu}) W32(pool, kStore + 12);
        W32(0x022ED52C, 0x7FF), W32(0x022ED538, 0x3FF);
        W32(0x022ED614, 0xA001);
        W32(kAreaRecord + kSettingsAreaAddress, kArea);
        idleStatus = kFlashWriteEnabled;
        for (u32 i = 0; i < 14; i++) W8(kStore + i, 0);
        W8(kStore + 12, 0x34), W8(kStore + 13, 0x12); // generator word 0x1234
        // The makers' words: generator constants, the hardware address's register.
        // The scramble runs with the game (its masks are its own): (generator
        // word, 24-bit value, flag, 2-bit value) -> a nonzero 43-bit number in r0, r1.
        Fake(SvcAuxIdentityScramble_routine.address, [](u32* r) {
            const u32 g = r[0] & 0xFFFF, v = r[1] & 0xFFFFFF;
            r[0] = (g << 16 ^ v) | 1;
            r[1] = g >> 5;
        });
        for (u32 base : {0x022EE81Cu, 0x022EEA50u})
            W32(base, kAdjust), W32(base + 4, kA), W32(base + 8, kC), W32(base + 12, kPrefix);
        W32(0x0207ADD8, kRegA), W16(kRegA, 0);
        for (u32 i = 0; i < 20; i++) W8(kIdRecord + i, 0);
        // The clock client over the ARM7 is left to the interpreter: a clock at
        // 2026-12-19 23:05:48, and its conversion to seconds since 2000.
        Fake(SysRtcInit_routine.address, [](u32*) {});
        Fake(SysRtcGetDate_routine.address, [this](u32* r) {
            W32(r[0], 26), W32(r[0] + 4, 12), W32(r[0] + 8, 19), W32(r[0] + 12, 0);
            return 0u;
        });
        Fake(SysRtcGetTime_routine.address, [this](u32* r) {
            W32(r[0], 23), W32(r[0] + 4, 5), W32(r[0] + 8, 48);
            return 0u;
        });
        Fake(SysRtcToSeconds_routine.address, [](u32* r) {
            r[0] = kSeconds;
            r[1] = 0;
        });
    }
    // 2026-12-19 23:05:48 in seconds since 2000-01-01 (9849 days: 26 years with 7 leap days, 352 days into 2026).
    static constexpr u32 kSeconds = ((9849u * 24 + 23) * 60 + 5) * 60 + 48;
    // The short value a maker draws from x, and the generator word after `old`.
    static u32 ShortValue(u32 x) { return ((x >> 16) * 1000) >> 16; }
    static u32 NextGenerator(u32 x, u32 old) {
        do x = kA * x + kC;
        while (x == 0 || (x & 0xFFFF) == old);
        return x & 0xFFFF;
    }
    // Whether the store's 14 bytes went to the settings area's identity (block 0).
    bool Saved() {
        for (u32 i = 0; i < 14; i++)
            if (flash[kArea + 240 + i] != R8(kStore + i)) return false;
        return !batches.empty();
    }
    // The buffers of the flash program batches (words 3 and 4).
    std::vector<u32> ProgramBuffers() {
        std::vector<u32> out;
        for (const std::vector<u32>& b : batches)
            if (b.size() == 5) out.push_back((b[3] & 0xFFFF) << 16 | (b[4] & 0xFFFF));
        return out;
    }
    u32 StoreShort() { return (R8(kStore + 10) | R8(kStore + 11) << 8) >> 6; }
    u32 StoreGenerator() { return R8(kStore + 12) | R8(kStore + 13) << 8; }
    // A reply of the given status with body pairs whose values are sent encoded (e raw).
    void Reply(const std::string& status, const std::vector<std::pair<std::string, std::string>>& pairs) {
        std::string text = "HTTP/1.1 " + status + " X\r\nServer: s\r\n\r\n";
        for (size_t i = 0; i < pairs.size(); i++)
            text += (i ? "&" : "") + pairs[i].first + "=" +
                    (pairs[i].first == "e" ? pairs[i].second : Encode6(pairs[i].second));
        PutText(kReply, text);
    }
    u32 Code() { return R32(kQ + kSqiOutcome + kSioCode); }
    u32 Handle() { return Run(SvcqIdentityReplyHandle_routine.address, {}); }
};

TEST_F(SvcqIdentityReplyTest, VerdictsOnReplies) {
    enum Store { kNothing, kRebuild, kRenew, kResave };
    struct Case {
        const char* what;
        std::string status, rc;
        u32 result, code;
        Store store;
    } cases[] = {
        // A reply the reader finds unusable is 14 here; the code says why.
        {"another status", "404", "", 14, 23404, kNothing},
        {"a status that is no number", "abc", "", 14, 23000, kNothing},
        {"no result number", "200", "-", 14, kUnusable, kNothing},
        {"a letter after the digits", "200", "4x", 14, kUnusable, kNothing},
        {"a result below the base, nothing to store", "200", "40", 21, 20040, kNothing},
        {"the profile asked for", "200", "104", 16, kRebuilt, kRebuild},
        {"a new identity asked for", "200", "108", 17, kRenewed, kRenew},
        {"any other result from the base up", "200", "150", 18, 20150, kNothing},
        {"the base itself", "200", "100", 18, 20100, kNothing},
        {"between the profile and a new identity", "200", "105", 18, 20105, kNothing},
        {"one below the base", "200", "99", 21, 20099, kNothing},
        {"the identity to be stored", "200", "2", 21, 20002, kResave},
        {"one past the identity to be stored", "200", "3", 21, 20003, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        allocs.clear(), frees.clear(), batches.clear();
        const std::vector<u8> record = Bytes(kIdRecord, 20);
        if (c.rc == "-")
            Reply(c.status, {{"x", "1"}});
        else
            Reply(c.status, {{"rc", c.rc}});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(), c.result);
        // The outcome and its kind are the reader's, the identity and its store the store routines' (their
        // tests see them): the verdict's own store is the code.
        const u32 out = kQ + kSqiOutcome;
        std::vector<std::pair<u32, u32>> theirs{{out, out + kSvcqOutcomeBytes}, {kGlobals, kGlobals + 4}};
        if (c.store != kNothing) theirs.insert(theirs.end(), {{kIdRecord, kIdRecord + 20}, {kStore, kStore + 14}});
        watch.ExpectChangesWithin(
            {{kGlobals, kGlobals + 0x100}, {kQ, kQ + 5120}, {kIdRecord, kIdRecord + 20}, {kStore, kStore + 14}},
            watch.AsLeftWithin(theirs) + std::vector<fentest::ChangedBytes>{fentest::At32(out + kSioCode, c.code)});
        const u32 x = kA * kSeconds + kC;
        switch (c.store) {
        case kNothing:
            EXPECT_TRUE(batches.empty()) << "the flash is left alone";
            EXPECT_EQ(Bytes(kIdRecord, 20), record);
            break;
        case kRebuild:
            // The record takes the stored identity with a new short value and generator word.
            EXPECT_EQ(R16(kIdRecord + 16), ShortValue(x));
            EXPECT_EQ(R16(kIdRecord + 18), NextGenerator(x, 0x1234));
            EXPECT_TRUE(batches.empty()) << "a rebuild saves nothing";
            break;
        case kRenew:
            EXPECT_TRUE(Saved());
            EXPECT_EQ(StoreShort(), ShortValue(x)) << "a new identity made";
            break;
        case kResave:
            // The stored numbers with the record's short value and generator word.
            EXPECT_TRUE(Saved());
            EXPECT_EQ(StoreShort(), R16(kIdRecord + 16));
            EXPECT_EQ(StoreGenerator(), R16(kIdRecord + 18));
            break;
        }
    }
}

TEST_F(SvcqIdentityReplyTest, TheStoreActionsGetAnAlignedWorkArea) {
    Reply("200", {{"rc", "108"}});
    ASSERT_EQ(Handle(), 17u);
    ASSERT_EQ(allocs.size() - 2 * 3, 1u) << "after the three pairs' copies, one work area";
    const svcctest::Block work = allocs.back();
    EXPECT_EQ(work.size, 1792u);
    EXPECT_EQ(work.tag, 0x5F0u);
    EXPECT_EQ(ProgramBuffers(), std::vector<u32>(ProgramBuffers().size(), (work.address + 31) & ~31u))
        << "the save writes from the aligned work area";
    EXPECT_FALSE(ProgramBuffers().empty());
    EXPECT_EQ(frees.back(), (Freed{0x5FC, work.address, 0}));

    // The save repeats each block until the flash verifies it: the identity
    // to be stored is always saved, through a work area of the judge's size.
    allocs.clear(), frees.clear(), batches.clear();
    Reply("200", {{"rc", "2"}});
    answers = {{0, 0}, {0, 0}}; // the first program finds the flash not write-enabled
    EXPECT_EQ(Handle(), 21u);
    EXPECT_EQ(Code(), 20002u);
    EXPECT_EQ(allocs.back().size, kWorkSize);
    EXPECT_TRUE(Saved());
    EXPECT_EQ(ProgramBuffers(), std::vector<u32>(ProgramBuffers().size(), (allocs.back().address + 31) & ~31u));
    EXPECT_EQ(frees.back(), (Freed{0x5FC, allocs.back().address, 0}));

    Reply("200", {{"rc", "2"}});
    failAlloc = static_cast<u32>(allocs.size()) + 6; // after the pairs
    batches.clear();
    EXPECT_EQ(Handle(), 2u) << "no work area";
    EXPECT_EQ(Code(), kBase);
    EXPECT_TRUE(batches.empty());

    Reply("200", {{"rc", "108"}});
    failAlloc = static_cast<u32>(allocs.size()) + 6;
    EXPECT_EQ(Handle(), 17u) << "renewal asked, nothing made";
    EXPECT_TRUE(batches.empty());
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
        ASSERT_EQ(Run(SvcqReplyParse_routine.address, {kSession, 0}), 1u);
        EXPECT_EQ(Run(SvcqIdentityReplyRead_routine.address, {}), c.result);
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
    // 99 is the last result that fills the fields.
    Reply("200", {{"rc", "99"}, {"a", "last"}});
    W32(kGlobals + kSigOutcomeKind, 9);
    ASSERT_EQ(Handle(), 21u);
    EXPECT_EQ(Text(out + kSioFieldA), "last");
    EXPECT_EQ(R32(kGlobals + kSigOutcomeKind), 1u);
}

TEST_F(SvcqIdentityReplyTest, ALargeResultLeavesTheFieldsAndNoStatusIsUnusable) {
    for (const std::string rc : {"150", "100"}) {
        SCOPED_TRACE(rc);
        Reply("200", {{"rc", rc}, {"a", "text A"}});
        for (u32 i = 0; i < kSvcqOutcomeBytes; i++) W8(kQ + kSqiOutcome + i, 0xEE);
        ASSERT_EQ(Run(SvcqReplyParse_routine.address, {kSession, 0}), 1u);
        W32(kGlobals + kSigOutcomeKind, 9);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcqIdentityReplyRead_routine.address, {}), 0u);
        // Only the code and the result's text: fields and the outcome kind are
        // set only below 100.
        const u32 out = kQ + kSqiOutcome;
        watch.ExpectChangesWithin(
            {{kGlobals, kGlobals + 0x100}, {kQ, kQ + 5120}},
            {fentest::At32(out + kSioCode, 20000 + static_cast<u32>(std::stoul(rc))),
             {out + kSioResult, {static_cast<u8>(rc[0]), static_cast<u8>(rc[1]), static_cast<u8>(rc[2]), 0}}});
    }

    // A pair table without the status pair.
    Reply("200", {});
    ASSERT_EQ(Run(SvcqReplyParse_routine.address, {kSession, 0}), 1u);
    W32(kSession + kSqsPairs, 0);
    EXPECT_EQ(Run(SvcqIdentityReplyRead_routine.address, {}), 12u);
    EXPECT_EQ(Code(), kUnusable);
}

} // namespace
} // namespace svcq_identity_reply_test
