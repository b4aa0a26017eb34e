// The firmware flash client against a scripted ARM7 on the real FIFO: the
// peer reads the request words the ARM9 sends on tag 4, answers each batch
// (the reply record as the tag-4 callback leaves it, the status byte in the
// status buffer) and plays the flash's bytes for reads.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "game/overlays/ov00/tests/ov0_fixture.h"

namespace {
using namespace ov00;

class SvcAuxFlashTest : public ov00test::Ov0DriverTest {
protected:
    static constexpr u32 kReply = 0x02197000, kStatusBuffer = 0x02197021, kAreaRecord = 0x02197040,
                         kBuffer = 0x02198001, kScratch = 0x02199000;
    // The ROM image's constants as the tests set them: command, read-tail and single-word bases.
    static constexpr u32 kK = 0xA000, kT = 0x1000000, kU = 0xB500, kDivisor = 64;

    struct Answer {
        u32 code = 0;
        u8 status = 0;
    };
    std::deque<Answer> answers; // one per batch, then code 0 and status 0
    std::vector<std::vector<u32>> batches;
    std::map<u32, u8> flash;
    std::vector<u32> waits;
    u32 tick = 0, tickStep = 0;

    void SetUp() override {
        Ov0DriverTest::SetUp();
        Wr(kFifoShared + 904 + 4, 1u << kDrvFifoTag | 1u << kFlashFifoTag);
        Wr(kFlashRequestReplyPool, kReply), Wr(kFlashCallbackReplyPool, kReply);
        Wr(kFlashStatusBufferPool, kStatusBuffer), Wr(kFlashReadTailPool, kT), Wr(kFlashCommandPool, kK);
        Wr(kFlashSingleWordPool, kU), Wr(kFlashTickDivisorPool, kDivisor);
        for (u32 pool : {kFlashReadCallbackPool, kFlashWriteCallbackPool, kFlashFinishCallbackPool})
            Wr(pool, SvcAuxFlashReplyCallback_routine.address);
        for (u32 pool : {kSettingsAreaRecordPoolReadConn, kSettingsAreaRecordPoolLocate, kSettingsAreaRecordPoolReadAll})
            Wr(pool, kAreaRecord);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        // The BIOS busy wait needs the BIOS; it is noted (r0 the loop count).
        Fake(BiosWaitByLoop_routine.address, [this](u32* r) { waits.push_back(r[0]); });
        // The hardware tick, as a count the test advances per read.
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = tick, r[1] = 0;
            tick += tickStep;
        });
        peer = [this](int) { Arm7(); };
    }

    static u32 BatchLength(u32 first) {
        if ((first & 0xFF00) == ((kK + 0x100) & 0xFF00)) return 6;
        if ((first & 0xFF00) == ((kK + 0x300) & 0xFF00)) return 5;
        if ((first & 0xFF00) == (kK & 0xFF00)) return 3;
        return 1;
    }
    std::vector<u32> pending;
    void Arm7() {
        while (!(nds->ARM7IORead16(kFifoCnt) & 0x100)) {
            const u32 word = nds->ARM7IORead32(0x04100000);
            if ((word & 31) != kFlashFifoTag) continue;
            const u32 data = word >> 6;
            // A batch abandoned after a failed send starts again with its first word.
            if (!pending.empty() && (data >> 16) == 0) pending.clear();
            pending.push_back(data);
            if (pending.size() < BatchLength(pending[0])) continue;
            batches.push_back(pending);
            Answer a;
            if (!answers.empty()) a = answers.front(), answers.pop_front();
            if (pending.size() == 6) {
                const u32 address = (pending[0] & 0xFF) << 16 | (pending[1] & 0xFFFF);
                const u32 count = (pending[2] & 0xFFFF) << 16 | (pending[3] & 0xFFFF);
                const u32 buffer = (pending[4] & 0xFFFF) << 16 | (pending[5] & 0xFFFF);
                for (u32 i = 0; i < count; i++) nds->ARM9Write8(buffer + i, flash[address + i]);
            }
            nds->ARM9Write8(kStatusBuffer, a.status);
            nds->ARM9Write16(kReply + kFrCode, static_cast<u16>(a.code));
            Wr(kReply + kFrArrived, 1);
            pending.clear();
        }
    }
    std::vector<u32> ReadWords(u32 address, u32 count, u32 buffer) {
        return {(kK + 0x100) | (address >> 16 & 0xFF), 0x10000 | (address & 0xFFFF), 0x20000 | (count >> 16),
                0x30000 | (count & 0xFFFF), 0x40000 | (buffer >> 16), (kT + 0x30000) | (buffer & 0xFFFF)};
    }
    std::vector<u32> ProgramWords(u32 address, u32 buffer) {
        return {(kK + 0x300) | (address >> 16 & 0xFF), 0x10000 | (address & 0xFFFF), 0x20000 | 256,
                0x30000 | (buffer >> 16), 0x1040000 | (buffer & 0xFFFF)};
    }
    static std::vector<u32> StatusWords() {
        return {kK | (kStatusBuffer >> 24), 0x10000 | (kStatusBuffer >> 8 & 0xFFFF),
                0x1020000 | (kStatusBuffer & 0xFF) << 8};
    }
    static std::vector<u32> Word(u32 w) { return {w}; }
};

TEST_F(SvcAuxFlashTest, AReadSendsItsSixWordsAndTakesTheBytes) {
    for (u32 i = 0; i < 0x300; i++) flash[0x3F400 + i] = static_cast<u8>(i * 7);
    EXPECT_EQ(Run(SvcAuxFlashRead_routine.address, {0x3F400, 0x10300, kBuffer}), 1u);
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x3F400, 0x300, kBuffer)})) << "the count cut to 16 bits";
    EXPECT_EQ(Bytes(kBuffer, 4), (std::vector<u8>{0, 7, 14, 21}));
    EXPECT_EQ(Rd(kFifoCallbacks + 4 * kFlashFifoTag), SvcAuxFlashReplyCallback_routine.address);
    EXPECT_TRUE(waits.empty());
}

TEST_F(SvcAuxFlashTest, AFailedReplyIsRepeatedAfterAWait) {
    answers = {{255, 0}, {3, 0}};
    EXPECT_EQ(Run(SvcAuxFlashRead_routine.address, {0x20, 32, kBuffer}), 1u);
    EXPECT_EQ(batches.size(), 3u);
    EXPECT_EQ(waits, (std::vector<u32>{0x40000, 0x40000}));
}

TEST_F(SvcAuxFlashTest, AFullFifoRestartsTheBatchFromItsFirstWord) {
    // 15 words of another tag already queued: the read's second word finds the FIFO full.
    for (int i = 0; i < 15; i++) nds->ARM9IOWrite32(0x04000188, 31);
    EXPECT_EQ(Run(SvcAuxFlashRead_routine.address, {0x20, 32, kBuffer}), 1u);
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x20, 32, kBuffer)}));
}

TEST_F(SvcAuxFlashTest, AWriteEnablesProgramsAndPollsUntilNotBusy) {
    answers = {{0, 0}, {0, kFlashWriteEnabled}, {0, 0}, {0, kFlashBusy}, {0, kFlashBusy}, {0, 0}};
    tickStep = 100;
    EXPECT_EQ(Run(SvcAuxFlashWrite_routine.address, {0x3F500, 256, kBuffer}), 1u);
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{Word(kU - 0x100), StatusWords(), ProgramWords(0x3F500, kBuffer),
                                                      StatusWords(), StatusWords(), StatusWords()}));
    EXPECT_EQ(waits, (std::vector<u32>{0x4000, 0x4000})) << "a wait per busy status";
}

TEST_F(SvcAuxFlashTest, WriteFailuresEndTheRequestAndTheWriteStartsAgain) {
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        u32 tickStep;
        std::vector<std::vector<u32>> firstTry;
    };
    for (const Case& c : std::vector<Case>{
             {"no write-enabled bit", {{0, 0}, {0, 0}}, 0, {Word(kU - 0x100), StatusWords()}},
             {"failure bit",
              {{0, 0}, {0, kFlashWriteEnabled}, {0, 0}, {0, kFlashBusy | kFlashFailed}, {0, 0}},
              0,
              {Word(kU - 0x100), StatusWords(), ProgramWords(0x100, kBuffer), StatusWords(), Word(kU + 0xC00)}},
             // 4000 units after the program word is still in time, 8000 is not.
             {"time-out",
              {{0, 0}, {0, kFlashWriteEnabled}, {0, 0}, {0, kFlashBusy}, {0, kFlashBusy}, {0, 0}},
              4000,
              {Word(kU - 0x100), StatusWords(), ProgramWords(0x100, kBuffer), StatusWords(), StatusWords(),
               Word(kU + 0xC00)}}}) {
        SCOPED_TRACE(c.name);
        batches.clear(), waits.clear();
        tick = 0, tickStep = c.tickStep;
        answers = c.answers;
        // After the failure the write starts again and succeeds at once.
        for (Answer a : std::vector<Answer>{{0, 0}, {0, kFlashWriteEnabled}, {0, 0}, {0, 0}}) answers.push_back(a);
        EXPECT_EQ(Run(SvcAuxFlashWrite_routine.address, {0x100, 256, kBuffer}), 1u);
        ASSERT_EQ(batches.size(), c.firstTry.size() + 4);
        EXPECT_EQ(std::vector<std::vector<u32>>(batches.begin(), batches.begin() + c.firstTry.size()), c.firstTry);
        EXPECT_EQ(batches[c.firstTry.size()], Word(kU - 0x100)) << "again from the enable word";
        EXPECT_EQ(waits.back(), 0x40000u);
    }
}

TEST_F(SvcAuxFlashTest, TheReplyCallbackKeepsTheCodeOrTheFifoError) {
    for (auto [data, error, code] : {std::tuple{0x1200u, 0u, 0u}, std::tuple{0x12345u, 0u, 0x45u},
                                     std::tuple{0x1200u, 1u, 255u}}) {
        Wr(kReply + kFrArrived, 0);
        EXPECT_EQ(Run(SvcAuxFlashReplyCallback_routine.address, {kFlashFifoTag, data, error}), code);
        EXPECT_EQ(Rd16(kReply + kFrCode), code);
        EXPECT_EQ(Rd(kReply + kFrArrived), 1u);
    }
}

TEST_F(SvcAuxFlashTest, VerifyFinishAndTheSettingsArea) {
    for (u32 i = 0; i < 16; i++) flash[0x3F400 + i] = static_cast<u8>(0x40 + i), nds->ARM9Write8(kScratch + 0x100 + i, 0x40 + i);
    EXPECT_EQ(Run(SvcAuxFlashVerify_routine.address, {kScratch + 0x100, 0x3F400, 16, kBuffer}), 1u);
    nds->ARM9Write8(kScratch + 0x10F, 0);
    EXPECT_EQ(Run(SvcAuxFlashVerify_routine.address, {kScratch + 0x100, 0x3F400, 16, kBuffer}), 0u);
    batches.clear();
    EXPECT_EQ(Run(SvcAuxFlashFinish_routine.address, {}), 1u);
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{Word(kU)}));
    // The area pointer at 0x20.
    flash[0x20] = 0x00, flash[0x21] = 0x7F;
    batches.clear();
    EXPECT_EQ(Run(SvcAuxSettingsLocate_routine.address, {kScratch}), 1u);
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x20, 32, kScratch)}));
    EXPECT_EQ(Rd(kAreaRecord + kSettingsAreaAddress), 0x3F400u);
    batches.clear();
    EXPECT_EQ(Run(SvcAuxSettingsReadConn_routine.address, {kScratch}), 1u);
    EXPECT_EQ(Run(SvcAuxSettingsReadAll_routine.address, {kScratch}), 1u);
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x3F400, 0x300, kScratch),
                                                      ReadWords(0x3F400, 0x400, kScratch)}));
    EXPECT_EQ(nds->ARM9Read8(kScratch), 0x40u);
}

} // namespace
