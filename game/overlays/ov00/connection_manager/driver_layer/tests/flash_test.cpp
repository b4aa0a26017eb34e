// The firmware flash client against the scripted ARM7 of flash_fixture.h.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/flash_fixture.h"

namespace {
using namespace flashtest;

TEST_F(SvcAuxFlashTest, AReadSendsItsSixWordsAndTakesTheBytes) {
    for (u32 i = 0; i < 0x300; i++) flash[0x3F400 + i] = static_cast<u8>(i * 7);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SvcAuxFlashRead_routine.address, {0x3F400, 0x10300, kBuffer}), 1u);
    ExpectFlashEffect(watch, {{kBuffer, FlashBytes(0x3F400, 0x300)}}); // the bytes to the last one, no further
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x3F400, 0x300, kBuffer)}))
        << "the count cut to 16 bits";
    EXPECT_EQ(Bytes(kBuffer, 4), (std::vector<u8>{0, 7, 14, 21}));
    EXPECT_EQ(Rd(kFifoCallbacks + 4 * kFlashFifoTag), SvcAuxFlashReplyCallback_routine.address);
    EXPECT_TRUE(waits.empty());
    // The request on its own, (operation 1 a read, address, count, buffer) in r0-r3.
    batches.clear();
    Fill(kBuffer, 0x20, 0xEE);
    EXPECT_EQ(Run(SvcAuxFlashRequest_routine.address, {1, 0x3F400, 0x20, kBuffer}), 1u);
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x3F400, 0x20, kBuffer)}));
    EXPECT_EQ(Bytes(kBuffer, 0x20), FlashBytes(0x3F400, 0x20));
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
    Fill(kBuffer, 256, 0x5C);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SvcAuxFlashWrite_routine.address, {0x3F500, 256, kBuffer}), 1u);
    ExpectFlashEffect(watch, {}); // the caller's bytes only read
    EXPECT_EQ(FlashBytes(0x3F500, 256), std::vector<u8>(256, 0x5C));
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
    for (auto [data, error, code] :
         {std::tuple{0x1200u, 0u, 0u}, std::tuple{0x12345u, 0u, 0x45u}, std::tuple{0x1200u, 1u, 255u}}) {
        Wr(kReply + kFrCode, 0x5A5A5A5A), Wr(kReply + kFrArrived, 0), Wr(kReply + 8, 0x5A5A5A5A);
        // The code's halfword and the arrival word alone.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxFlashReplyCallback_routine.address, {kFlashFifoTag, data, error}), code);
        watch.ExpectChanges({fentest::At16(kReply + kFrCode, code), fentest::At32(kReply + kFrArrived, 1)});
        // The waiter clears the arrival word whole, so only the width shows a short store.
        watch.ExpectFieldWidths([](u32 a) {
            return a >= kReply + kFrArrived && a < kReply + kFrArrived + 4 ? 4u
                   : a >= kReply + kFrCode && a < kReply + kFrCode + 2     ? 2u
                                                                           : 0u;
        });
    }
}

TEST_F(SvcAuxFlashTest, VerifyFinishAndTheSettingsArea) {
    for (u32 i = 0; i < 16; i++)
        flash[0x3F400 + i] = static_cast<u8>(0x40 + i), nds->ARM9Write8(kScratch + 0x100 + i, 0x40 + i);
    // The flash read into the scratch buffer, compared to the last byte.
    for (u32 last : {0x10Fu, 0x100u}) {
        SCOPED_TRACE(last);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxFlashVerify_routine.address, {kScratch + 0x100, 0x3F400, 16, kBuffer}), 1u);
        ExpectFlashEffect(watch, {{kBuffer, FlashBytes(0x3F400, 16)}});
        nds->ARM9Write8(kScratch + last, 0);
        EXPECT_EQ(Run(SvcAuxFlashVerify_routine.address, {kScratch + 0x100, 0x3F400, 16, kBuffer}), 0u);
        nds->ARM9Write8(kScratch + last, 0x40 + last - 0x100);
    }
    batches.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxFlashFinish_routine.address, {}), 1u);
        ExpectFlashEffect(watch, {}); // the flash client's own words only
    }
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{Word(kU)}));
    // The area pointer at 0x20: 0x7F00 eighth-bytes less 0x400.
    flash[0x20] = 0x00, flash[0x21] = 0x7F;
    flash[0x22] = 0x3C, flash[0x23] = 0xA5; // the header's next bytes: not part of the pointer
    batches.clear();
    Wr(kAreaRecord + kSettingsAreaAddress, 0x5A5A5A5A);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxSettingsLocate_routine.address, {kScratch}), 1u);
        ExpectFlashEffect(
            watch, {{kScratch, FlashBytes(0x20, 32)}, fentest::At32(kAreaRecord + kSettingsAreaAddress, 0x3F400)});
    }
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x20, 32, kScratch)}));
    {
        // A pointer past 0x7FFF (a flash of 512 KiB) is an unsigned halfword: 0xFFC0 eighth-bytes.
        flash[0x20] = 0xC0, flash[0x21] = 0xFF;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxSettingsLocate_routine.address, {kScratch}), 1u);
        ExpectFlashEffect(
            watch, {{kScratch, FlashBytes(0x20, 32)}, fentest::At32(kAreaRecord + kSettingsAreaAddress, 0x7FA00)});
        flash[0x20] = 0x00, flash[0x21] = 0x7F;
        EXPECT_EQ(Run(SvcAuxSettingsLocate_routine.address, {kScratch}), 1u);
    }
    batches.clear();
    for (auto [routine, bytes] : {std::pair{SvcAuxSettingsReadConn_routine.address, 0x300u},
                                  std::pair{SvcAuxSettingsReadAll_routine.address, 0x400u}}) {
        Fill(kScratch, 0x410, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(routine, {kScratch}), 1u);
        ExpectFlashEffect(watch, {{kScratch, FlashBytes(0x3F400, bytes)}});
    }
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(0x3F400, 0x300, kScratch),
                                                      ReadWords(0x3F400, 0x400, kScratch)}));
}

} // namespace
