// The wireless manager's fixture: overlay 0's driver fixture with WlGlobals,
// the start table and its list, the spread counter and the size limits
// behind the literal words that name them, and the clock-seeded serial
// already seeded, so that the real serial routine runs without the clock.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wltest {
using namespace ov00;

class WlTest : public ov00test::IrqPairedDriverTest {
protected:
    static constexpr u32 kGlobals = 0x02190000, kStartTable = 0x02190100, kStartList = 0x02190140;
    static constexpr u32 kSpreadCounter = 0x02190200, kSerialCell = 0x02190210, kNameRecord = 0x02190220;
    static constexpr u32 kWorkArea = 0x02300005; // not aligned: the blocks start at the next 32
    static constexpr u32 kCtl = 0x02300020, kWork = kCtl + kWlCtlBytes;
    // The ROM image's words as the tests set them: the largest host send
    // size, the limit of the buffer sum (4a + (4g + 240)b + 482 below it),
    // the reciprocal of 20 and the start table's word.
    static constexpr u32 kSizeLimit = 512, kSumLimit = 5587, kTwentieth = 0xCCCCCCCD, kTableWord = 0xBEEF;

    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        PlantZero(kGlobals, kWgSearchAddress + 8); // overlay data, zeroed by the overlay's load
        Wr(kWlGlobalsPool, kGlobals);
        for (u32 pool :
             {kWlSetPeerCallbackWorkPool, kWlPeerGetStateWorkPool, kWlPeerCopyRecordWorkPool, kWlPeerStateIs7WorkPool,
              kWlPeerRequestWorkPool, kWlPeerSetStateWorkPool, kWlPeerNotifyWorkPool})
            Wr(pool, kGlobals + kWgWork);
        Wr(kWlStartTablePool, kStartTable);
        Wr(kWlStartTableWordPool, kTableWord);
        Wr(kStartTable + kWtList, kStartList);
        Wr(kWlSpreadCounterPool, kSpreadCounter);
        Wr(kWlSpreadMulPool, kTwentieth);
        Wr(kWlSizeLimitPool, kSizeLimit);
        Wr(kWlSizeSumLimitPool, kSumLimit);
        Wr(0x022BF9DC, kSerialCell); // the serial routine's word
        Wr(kSerialCell, 0x1233);
    }

    using Ov0DriverTest::Start; // the driver interface's start
    // WlStart with its stack word, on a fresh game fiber.
    u32 Start(u32 area, u32 name, u32 user, u32 tag, u32 dma) {
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 8;
            Planting([&] { Wr(sp, dma); }); // the caller's stack argument, no store of the routine's
            out = Call(WlStart_routine.address, {area, name, user, tag});
            EXPECT_EQ(sp, kStackTop - 8) << "the stack as it was";
            sp += 8;
        });
        return out;
    }
    // A name record of `count` characters 'A', 'B', ... (all ten cells filled).
    void PlantName(u32 count) {
        Fill(kNameRecord, kWlStartNameBytes, 0);
        nds->ARM9Write8(kNameRecord, 0x5A);
        nds->ARM9Write8(kNameRecord + kWnCount, static_cast<u8>(count));
        for (u32 k = 0; k < kWnMaxChars; k++) Wr16(kNameRecord + kWnChars + 2 * k, 'A' + k);
    }
    void PlantList(const std::vector<u16>& list) {
        Wr(kStartTable + kWtList, kStartList);
        for (u32 i = 0; i < list.size(); i++) Wr16(kStartList + 2 * i, list[i]);
    }
    // A started manager with an empty start list, on the fixture's blocks.
    void Started() {
        PlantName(3);
        PlantList({0});
        ASSERT_EQ(Start(kWorkArea, kNameRecord, 0, 0, 3), 0u);
        irqRestores.clear();
    }
    void PlantString(u32 a, const std::string& s) {
        for (u32 i = 0; i < s.size(); i++) nds->ARM9Write8(a + i, static_cast<u8>(s[i]));
        nds->ARM9Write8(a + static_cast<u32>(s.size()), 0);
    }
    std::string String(u32 a) {
        std::string s;
        for (u32 i = 0; i < 256; i++) {
            const char c = static_cast<char>(nds->ARM9Read8(a + i));
            if (c == 0) break;
            s += c;
        }
        return s;
    }
    // The call's whole effect on the manager's own memory (its globals and
    // the records planted beside them, the control and the work block):
    // exactly these bytes changed, a later row over an earlier one. What the
    // real driver changes in its own blocks is seen through what it sent.
    void ExpectManagerChanges(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& expected) {
        watch.ExpectChangesWithin({{kGlobals, kGlobals + 0x4000}, {kCtl, kWork + kWlWorkBytes}}, expected);
        ExpectManagerWidths(watch);
    }
    // The control and work blocks' own fields are stored at their widths: a flag or a small mask
    // over a zero neighbour shows in the stores only. Zeros are left out: the clears store them at
    // their own widths.
    static void ExpectManagerWidths(fentest::MemoryWatch& watch) {
        static constexpr std::pair<u32, u32> kCtlFields[] = {
            {kWcUserWord, 4},    {kWcTag, 2},      {kWcHalf14, 2},      {kWcUnitLimit, 2},  {kWcHalf18, 2},
            {kWcHalf20, 2},      {kWcHalf22, 2},   {kWcSpreadTime, 2},  {kWcBeginArg, 2},   {kWcFirstSize, 2},
            {kWcSecondSize, 2},  {kWcUnitSize, 2}, {kWcUnitCount, 2},   {kWcHostArea, 4},   {kWcDriverRoutine, 4},
            {kWcSendBusy, 1},    {kWcRunning, 1},  {kWcHostParamA, 2},  {kWcHostParamB, 2}, {kWcEventCallback, 4},
            {kWcJoinWord, 4},    {kWcSendMode, 2}, {kWcStopPending, 2}, {kWcLinkUp, 2},     {kWcPeerMask, 2},
            {kWcCmd14Choice, 2}, {kWcHostCount, 2}};
        static constexpr std::pair<u32, u32> kWorkFields[] = {{kWwStarted, 2},      {kWwPayloadSize, 4},
                                                              {kWwCmd14Pending, 4}, {kWwSharedDriver, 4},
                                                              {kWwPeerCallback, 4}, {kWwSlotCount, 1}};
        for (const fentest::BusStore& st : watch.Stores()) {
            if (st.value == 0) continue;
            for (const auto& [offset, width] : kCtlFields) {
                if (st.address == kCtl + offset) {
                    EXPECT_EQ(st.width, width) << "the store at control +" << offset;
                }
            }
            for (const auto& [offset, width] : kWorkFields) {
                if (st.address == kWork + offset) {
                    EXPECT_EQ(st.width, width) << "the store at work +" << offset;
                }
            }
            if (st.address >= kWork + kWwPeerStates && st.address < kWork + kWwPeerStates + 4 * kWlPeerCount) {
                EXPECT_EQ(st.width, 4u) << "the store at work +" << st.address - kWork;
            }
        }
    }
    u32 PeerState(u32 n) { return Rd(kWork + kWwPeerStates + 4 * (n - 1)); }
    void SetPeerState(u32 n, u32 state) { Wr(kWork + kWwPeerStates + 4 * (n - 1), state); }
    u16 PeerRequest(u32 n) { return Rd16(kWork + kWwPeerRequests + 2 * (n - 1)); }
};

} // namespace wltest
