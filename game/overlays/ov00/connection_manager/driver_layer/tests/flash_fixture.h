// The firmware flash client's fixture: a scripted ARM7 on the real FIFO
// reads the request words the ARM9 sends on tag 4, answers each batch (the
// reply record as the tag-4 callback leaves it, the status byte in the
// status buffer) and plays the flash's bytes for reads and programs.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace flashtest {
using namespace ov00;

class SvcAuxFlashTest : public ov00test::IrqPairedDriverTest {
protected:
    static constexpr u32 kReply = 0x02197000, kStatusBuffer = 0x02197021, kAreaRecord = 0x02197040,
                         kBuffer = 0x02198001, kScratch = 0x02199000;
    // The ROM image's constants as the tests set them: command, read-tail and single-word bases.
    static constexpr u32 kK = 0xA000, kT = 0x1000000, kU = 0xB500, kDivisor = 64;

    struct Answer {
        u32 code = 0;
        u8 status = 0;
    };
    std::deque<Answer> answers; // one per batch, then code 0 and `idleStatus`
    u8 idleStatus = 0;
    std::vector<std::vector<u32>> batches;
    std::map<u32, u8> flash;
    std::vector<u32> waits;
    u32 tick = 0, tickStep = 0;

    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        Wr(kFifoShared + 904 + 4, 1u << kDrvFifoTag | 1u << kFlashFifoTag);
        Wr(kFlashRequestReplyPool, kReply), Wr(kFlashCallbackReplyPool, kReply);
        Wr(kFlashStatusBufferPool, kStatusBuffer), Wr(kFlashReadTailPool, kT), Wr(kFlashCommandPool, kK);
        Wr(kFlashSingleWordPool, kU), Wr(kFlashTickDivisorPool, kDivisor);
        for (u32 pool : {kFlashReadCallbackPool, kFlashWriteCallbackPool, kFlashFinishCallbackPool})
            Wr(pool, SvcAuxFlashReplyCallback_routine.address);
        for (u32 pool :
             {kSettingsAreaRecordPoolReadConn, kSettingsAreaRecordPoolLocate, kSettingsAreaRecordPoolReadAll})
            Wr(pool, kAreaRecord);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        // The BIOS busy wait needs the BIOS; it is noted (r0 the loop count).
        Fake(BiosWaitByLoop_routine.address, [this](u32* r) { waits.push_back(r[0]); });
        // The hardware tick, as a count the test advances per read.
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = tick, r[1] = 0;
            tick += tickStep;
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        peer = [this](int) { Arm7(); };
    }

    // The flash client's own bytes (the reply record and status byte, the
    // FIFO's callbacks, shared block and registers), which its replies and
    // sends leave as they go.
    std::vector<std::pair<u32, u32>> FlashOwn() const {
        return {{kReply, kReply + 0x40},
                {kFifoCallbacks, kFifoCallbacks + 0x200},
                {kFifoShared, kFifoShared + 0x1000},
                {0x04000000, 0x04001000}};
    }
    // A call's whole effect: `rows`, the client's own bytes as left, nothing else.
    void ExpectFlashEffect(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChanges(rows + watch.AsLeftWithin(FlashOwn()));
    }
    // The flash's bytes from `address` on, as a read hands them over.
    std::vector<u8> FlashBytes(u32 address, u32 n) {
        std::vector<u8> out;
        for (u32 i = 0; i < n; i++) out.push_back(flash.count(address + i) ? flash[address + i] : 0);
        return out;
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
            Answer a{0, idleStatus};
            if (!answers.empty()) a = answers.front(), answers.pop_front();
            if (pending.size() == 6) {
                const u32 address = (pending[0] & 0xFF) << 16 | (pending[1] & 0xFFFF);
                const u32 count = (pending[2] & 0xFFFF) << 16 | (pending[3] & 0xFFFF);
                const u32 buffer = (pending[4] & 0xFFFF) << 16 | (pending[5] & 0xFFFF);
                for (u32 i = 0; i < count; i++) nds->ARM9Write8(buffer + i, flash[address + i]);
            } else if (pending.size() == 5) {
                const u32 address = (pending[0] & 0xFF) << 16 | (pending[1] & 0xFFFF);
                const u32 buffer = (pending[3] & 0xFFFF) << 16 | (pending[4] & 0xFFFF);
                for (u32 i = 0; i < (pending[2] & 0xFFFF); i++) flash[address + i] = nds->ARM9Read8(buffer + i);
            }
            nds->ARM9Write8(kStatusBuffer, a.status);
            nds->ARM9Write16(kReply + kFrCode, static_cast<u16>(a.code));
            Wr(kReply + kFrArrived, 1);
            pending.clear();
        }
    }
    std::vector<u32> ReadWords(u32 address, u32 count, u32 buffer) {
        return {(kK + 0x100) | (address >> 16 & 0xFF),
                0x10000 | (address & 0xFFFF),
                0x20000 | (count >> 16),
                0x30000 | (count & 0xFFFF),
                0x40000 | (buffer >> 16),
                (kT + 0x30000) | (buffer & 0xFFFF)};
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

} // namespace flashtest
