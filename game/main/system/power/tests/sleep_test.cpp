#include <deque>

#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace sleep_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kIme = 0x04000208, kCardSlotState = 0x02100300, kCounter = 0x02100304;
constexpr u32 kCardStatus = 0x02100308, kNodes = 0x02100400, kCallback = 0x02310000;
constexpr u32 kPreList = 0x021A00A0, kPostList = 0x021B00B0;

// The sequence's neighbours are doubles that log what they were asked; the
// counter word advances by itself between slices (the V-blank count).
class SleepTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Wr(0x0208230C, kState), Wr(0x02081CB8, kState), Wr(0x02082310, kIme), Wr(0x02082314, 0xFFFFFFFF);
        Wr(0x02082318, kCardSlotState), Wr(0x0208231C, kCounter), Wr(0x02082320, kCardStatus), Wr(0x02082324, 77);
        Wr(0x02081CBC, 0x03006000), Wr(0x02081CC0, 0x01000000);
        auto logger = [this](u32 tag) {
            return [this, tag](u32* r) { log.push_back({tag, r[0], r[1], r[2], r[3]}); };
        };
        Fake(SysPmRunCallbacks_routine.address, logger(1));
        Fake(SysIrqDisableMask_routine.address, [this](u32* r) { r[0] = 0x00BEEF; });
        Fake(SysIrqSetMask_routine.address, logger(2));
        Fake(SysRegRead16A_routine.address, [this](u32* r) { r[0] = timerWake; });
        Fake(CartPullOutCheck_routine.address, [this](u32* r) { r[0] = cardPresent; });
        Fake(SysPmIsLcdPowered_routine.address, [this](u32* r) {
            SetsResults(1u << 0); // the state may equal the stale r0
            r[0] = lcdPowered;
        });
        Fake(SysPmGetBacklight_routine.address, [this](u32* r) {
            Wr(r[0], backlights & 1), Wr(r[1], backlights >> 1);
            r[0] = 0;
        });
        Fake(SysPmSetBacklight_routine.address, logger(3));
        Fake(SysPmSleepStart_routine.address, [this](u32* r) {
            log.push_back({4, r[0], r[1]});
            r[0] = busyTries-- > 0 ? 1 : 0;
        });
        Fake(SysHalt_routine.address, [this](u32*) {
            log.push_back({5, nds->ARM9Read32(0x04000000), nds->ARM9Read32(0x04001000)});
        });
        Fake(SysPmSetLcdPower_routine.address, logger(6));
        Fake(SysPmSetLed_routine.address, logger(7));
        Fake(SysSpinWait_routine.address, logger(8));
        Fake(SysPmRequestSync_routine.address, logger(9));
        peer = [this](int) { Wr(kCounter, Rd(kCounter) + 1); };
        nds->Poke32(0x04000000, 0x00031234), nds->Poke32(0x04001000, 0x00035678);
        // The routine keeps IME by halfword: planted so, where its load finds it (a word store here would set
        // the console's register, which a halfword load does not read).
        nds->Poke16(kIme, 1);
        Wr(kState + 12, kPreList), Wr(kState + 24, kPostList); // list heads past a halfword
    }
    // What the sequence did, in order, by double.
    std::vector<std::vector<u32>> Calls(u32 tag) {
        std::vector<std::vector<u32>> out;
        for (const auto& l : log)
            if (l[0] == tag) out.push_back(l);
        return out;
    }
    std::vector<std::vector<u32>> log;
    u32 timerWake = 0, cardPresent = 1, lcdPowered = 1, backlights = 3;
    int busyTries = 0;
    u32 tryLock = 1;
};

TEST_F(SleepTest, SleepsWithTheWakeConditionsAndRestoresEverything) {
    busyTries = 2;
    MemoryWatch watch = WatchMemory();
    Run(SysSleepMode_routine.address, {0x1C, 0x1200, 0x0034});
    // Engine A's display control put back after the halt in mode 0; the counter is the peer's; the callbacks,
    // the wake mask and the requests are doubles.
    watch.ExpectChanges({watch.Kept(0x04000000, 4), At32(kCounter, Rd(kCounter))});
    // IME off around the wake mask, then put back as it was; engine A's display control in mode 0 for the
    // halt and back (engine B's is the console's own word, seen by the halt's double). The counter is the peer's.
    std::vector<BusStore> own;
    for (const BusStore& st : watch.Stores())
        if (st.address != kCounter) own.push_back(st);
    EXPECT_EQ(
        own,
        (std::vector<BusStore>{
            {kIme, 2, 0}, {kIme, 2, 1}, {0x04000000, 4, 0x00001234}, {0x04000000, 4, 0x00031234}, {kIme, 2, 1}}));
    ASSERT_EQ(Calls(1).size(), 2u); // pre-sleep, then post-sleep callbacks
    EXPECT_EQ(Calls(1)[0][1], kPreList);
    EXPECT_EQ(Calls(1)[1][1], kPostList);
    // Only the FIFO wakes the ARM9 while asleep; IE is restored afterwards.
    ASSERT_EQ(Calls(2).size(), 2u);
    EXPECT_EQ(Calls(2)[0][1], 0x40000u);
    EXPECT_EQ(Calls(2)[1][1], 0xBEEFu);
    // Both backlights off (synchronously), once: the ARM7 turns them back on.
    ASSERT_EQ(Calls(3).size(), 1u);
    EXPECT_EQ(Calls(3)[0][1], 2u);
    EXPECT_EQ(Calls(3)[0][2], 0u);
    // Retried while busy, each time with the same words; bits: triggers plus both backlight states; key word =
    // logic | keys.
    const auto starts = Calls(4);
    ASSERT_EQ(starts.size(), 3u);
    for (const auto& start : starts) {
        EXPECT_EQ(start[1], 0x7Cu);
        EXPECT_EQ(start[2], 0x1234u);
    }
    // Halted once, with both engines in display mode 0 (engine A's two mode bits, engine B's low one alone).
    EXPECT_EQ(Calls(5), (std::vector<std::vector<u32>>{{5, 0x00001234u, 0x00025678u}}));
    EXPECT_EQ(Calls(6), (std::vector<std::vector<u32>>{{6, 1, 1, 1, 1}}));
    EXPECT_EQ(nds->ARM9Read32(0x04000000), 0x00031234u);
    EXPECT_EQ(nds->ARM9Read32(0x04001000), 0x00035678u);
    ASSERT_EQ(Calls(8).size(), 1u);
    EXPECT_EQ(Calls(8)[0][1], 77u);
    EXPECT_TRUE(Calls(9).empty());
    EXPECT_EQ(nds->ARM9Read16(kIme), 1u);
    EXPECT_EQ(irqDepth, 0);
    // The whole sequence: the backlight states land in the two words at the bottom of its frame.
    const u32 frame = kStackTop - 36 - 16;
    ExpectCallList({{SysPmRunCallbacks_routine.address, {kPreList}},
                    {SysIrqDisable_routine.address, {}},
                    {SysIrqDisableMask_routine.address, {0xFFFFFFFF}},
                    {SysRegRead16A_routine.address, {}},
                    {SysIrqSetMask_routine.address, {0x40000}},
                    {SysIrqRestore_routine.address, {0x80}},
                    {CartPullOutCheck_routine.address, {}},
                    {SysPmIsLcdPowered_routine.address, {}},
                    {SysPmGetBacklight_routine.address, {frame, frame + 4}},
                    {SysPmSetBacklight_routine.address, {2, 0}},
                    {SysPmSleepStart_routine.address, {0x7C, 0x1234}},
                    {SysPmSleepStart_routine.address, {0x7C, 0x1234}},
                    {SysPmSleepStart_routine.address, {0x7C, 0x1234}},
                    {SysHalt_routine.address, {}},
                    {SysPmSetLcdPower_routine.address, {1, 1, 1, 1}},
                    {SysSpinWait_routine.address, {77}},
                    {SysIrqDisable_routine.address, {}},
                    {SysIrqSetMask_routine.address, {0xBEEF}},
                    {SysIrqRestore_routine.address, {0x80}},
                    {SysPmRunCallbacks_routine.address, {kPostList}}});
}

TEST_F(SleepTest, TriggerChecksAndTheCardCheckAfterWaking) {
    // clang-format off
    struct Case {
        u32 triggers, slotState, card, timer, lcd, backlights, cardStatus;
        u32 bits, wakeMask;
        bool shutdown;
    } cases[] = {
        {0x08, 2, 1, 0, 1, 0, 0x100000, 0x00, 0x40000, false}, // slot state 2: no card trigger, no check
        {0x08, 0, 1, 0, 1, 0, 0x100000, 0x08, 0x40000, true},  // card removed while asleep
        {0x08, 0, 1, 0, 1, 0, 0, 0x08, 0x40000, false},
        {0x10, 0, 0, 1, 1, 1, 0, 0x20, 0x40008, false},        // no cartridge: bit 4 cleared
        {0x01, 0, 1, 0, 0, 2, 0, 0x41, 0x40000, false},        // LCDs unpowered: LED only
    };
    // clang-format on
    for (const Case& c : cases) {
        Fresh();
        log.clear();
        nds->Poke16(kCardSlotState, static_cast<u16>(c.slotState));
        cardPresent = c.card, timerWake = c.timer, lcdPowered = c.lcd, backlights = c.backlights;
        Wr(kCardStatus, c.cardStatus);
        nds->Poke32(0x04000000, 0x00031234);
        // IME off in every other case: the 1 stored after the wake mask must not stay, on the shutdown path too.
        const u16 ime = (&c - cases + 1) % 2;
        nds->Poke16(kIme, ime);
        const size_t from = callLog.calls.size();
        Run(SysSleepMode_routine.address, {c.triggers, 0, 0});
        EXPECT_EQ(nds->ARM9Read16(kIme), ime);
        // The cartridge is looked at for its trigger alone; after waking, one of LCDs on, the LED or the shutdown.
        ExpectCallsTo(CartPullOutCheck_routine, c.triggers & 0x10 ? std::vector<ArgList>{{}} : std::vector<ArgList>{},
                      from);
        ExpectCallsTo(SysPmSetLcdPower_routine,
                      c.shutdown || !c.lcd ? std::vector<ArgList>{} : std::vector<ArgList>{{1, 1, 1, 1}}, from);
        ExpectCallsTo(SysPmSetLed_routine, c.shutdown || c.lcd ? std::vector<ArgList>{} : std::vector<ArgList>{{1}},
                      from);
        ExpectCallsTo(SysPmRequestSync_routine, c.shutdown ? std::vector<ArgList>{{}} : std::vector<ArgList>{}, from);
        ExpectCallsTo(SysIrqSetMask_routine, {{c.wakeMask}, {0xBEEF}}, from);
        ASSERT_EQ(Calls(4).size(), 1u);
        EXPECT_EQ(Calls(4)[0][1], c.bits) << std::hex << c.triggers;
        ASSERT_FALSE(Calls(2).empty());
        EXPECT_EQ(Calls(2)[0][1], c.wakeMask);
        EXPECT_EQ(Calls(9).size(), c.shutdown ? 1u : 0u) << std::hex << c.triggers;
        if (c.shutdown) {
            EXPECT_TRUE(Calls(6).empty());
            EXPECT_TRUE(Calls(7).empty());
            EXPECT_EQ(nds->ARM9Read32(0x04000000), 0x00001234u); // displays not restored
        } else if (c.lcd) {
            // (on, LED state 1, no off-time check, synchronous)
            EXPECT_EQ(Calls(6), (std::vector<std::vector<u32>>{{6, 1, 1, 1, 1}}));
            EXPECT_TRUE(Calls(7).empty());
        } else {
            ASSERT_EQ(Calls(7).size(), 1u);
            EXPECT_EQ(Calls(7)[0][1], 1u); // LED state 1
            EXPECT_TRUE(Calls(6).empty());
        }
    }
}

TEST_F(SleepTest, SleepStartHandshakesThenSendsTheSleepCommand) {
    RemoveRow(SysPmSleepStart_routine.address); // the real one here
    std::vector<u32> sent;
    Fake(SysPmTryLock_routine.address, [&](u32* r) { r[0] = tryLock; });
    Fake(SysPmSendWord_routine.address, [&](u32* r) {
        sent.push_back(r[0]);
        if (r[0] != 0x03006000) return;
        EXPECT_EQ(Rd(kState + 4), 0u) << "the handshake word is cleared whole before the request goes out";
        Wr(kState + 4, 1); // the ARM7 answers the handshake
    });
    Wr(kState + 4, 0x00770077), Wr(kState + 8, 0x00010001); // both words cleared whole
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SysPmSleepStart_routine.address, {0x17F, 0x12345}), 0u);
    // Both flags, nothing else (the counter is the peer's V-blank count).
    watch.ExpectChanges({At32(kState + 4, 0), At32(kState + 8, 0), At32(kCounter, Rd(kCounter))});
    // The handshake is cleared whole after the answer too (its 1 over a zero upper half shows no other way).
    watch.ExpectFieldWidths([](u32 a) { return a >= kState + 4 && a < kState + 12 ? 4u : 0u; });
    EXPECT_EQ(sent, (std::vector<u32>{0x03006000, 0x0200617F, 0x01002345}));
    EXPECT_EQ(Calls(6), (std::vector<std::vector<u32>>{{6, 0, 2, 0, 1}}));
    EXPECT_EQ(Rd(kState + 4), 0u);
    EXPECT_EQ(Rd(kState + 8), 0u);
    // In order, whole: the handshake word, LCDs off with LED 2 (off-time checked, the LED request
    // synchronous), then the command with the low byte of the first argument, the key word with the
    // low halfword of the second.
    ExpectCallList({{SysPmTryLock_routine.address, {}},
                    {SysPmSendWord_routine.address, {0x03006000}},
                    {SysPmSetLcdPower_routine.address, {0, 2, 0, 1}},
                    {SysPmSendWord_routine.address, {0x0200617F}},
                    {SysPmSendWord_routine.address, {0x01002345}}});
    tryLock = 0;
    sent.clear();
    Wr(kState + 4, 0x77);
    const size_t from = callLog.calls.size();
    MemoryWatch busy = WatchMemory();
    EXPECT_EQ(Run(SysPmSleepStart_routine.address, {1, 1}), 1u);
    EXPECT_TRUE(sent.empty());
    ExpectCallsAmong({SysPmSendWord_routine.address, SysPmSetLcdPower_routine.address}, {}, from);
    busy.ExpectChanges({At32(kCounter, Rd(kCounter))}); // the lock refused: nothing sent, nothing stored
}

class CallbackListTest : public IpcTest {
protected:
    // Each node in its own 64 KiB, so that a link stored or read as a halfword shows.
    u32 Node(u32 i) { return kNodes + 0x1000C * i; }
    std::vector<u32> List(u32 head) {
        std::vector<u32> out;
        for (u32 n = Rd(head); n && out.size() < 10; n = Rd(n + 8)) out.push_back(n);
        return out;
    }
};

TEST_F(CallbackListTest, PrependAppendRemove) {
    const u32 head = kState + 12;
    PlantZero(head, 4);                                      // an empty list
    for (u32 i = 0; i < 4; i++) Wr(Node(i) + 8, 0xEEEEEEEE); // whole words under the stores
    MemoryWatch watch = WatchMemory();
    OnGame([&] {
        Call(SysPmListAppend_routine.address, {head, Node(0)});
        Call(SysPmListAppend_routine.address, {head, Node(1)});
        Call(SysPmListPrepend_routine.address, {head, Node(2)});
        Call(SysPmListAppend_routine.address, {0, Node(3)}); // no list: nothing
        Call(SysPmListPrepend_routine.address, {0, Node(3)});
    });
    // The next words alone; no list, no change.
    watch.ExpectChanges(
        {At32(head, Node(2)), At32(Node(0) + 8, Node(1)), At32(Node(1) + 8, 0), At32(Node(2) + 8, Node(0))});
    MemoryWatch removes = WatchMemory();
    OnGame([&] {
        Call(SysPmListRemove_routine.address, {head, Node(3)}); // not linked
        EXPECT_EQ(List(head).size(), 3u);
        Call(SysPmListRemove_routine.address, {head, Node(2)}); // the head
        EXPECT_EQ(List(head), (std::vector<u32>{Node(0), Node(1)}));
        Call(SysPmListRemove_routine.address, {head, Node(1)}); // the tail
        EXPECT_EQ(List(head), (std::vector<u32>{Node(0)}));
        Call(SysPmListRemove_routine.address, {0, Node(0)});
    });
    // A removed node keeps its next word; an unlinked node's removal and no list change nothing.
    removes.ExpectChanges({At32(head, Node(0)), At32(Node(0) + 8, 0)});
    // An append walks to the last node, however many come before it.
    Wr(Node(4) + 8, 0xEEEEEEEE);
    MemoryWatch walk = WatchMemory();
    OnGame([&] {
        Call(SysPmListAppend_routine.address, {head, Node(1)});
        Call(SysPmListAppend_routine.address, {head, Node(3)});
        Call(SysPmListAppend_routine.address, {head, Node(4)});
    });
    walk.ExpectChanges(
        {At32(Node(0) + 8, Node(1)), At32(Node(1) + 8, Node(3)), At32(Node(3) + 8, Node(4)), At32(Node(4) + 8, 0)});
    EXPECT_EQ(List(head), (std::vector<u32>{Node(0), Node(1), Node(3), Node(4)}));
    // A node inside the list: its predecessor takes its next word.
    MemoryWatch middle = WatchMemory();
    OnGame([&] { Call(SysPmListRemove_routine.address, {head, Node(3)}); });
    middle.ExpectChanges({At32(Node(1) + 8, Node(4))});
}

TEST_F(CallbackListTest, RunCallsEachNodeAndReadsNextAfterTheCall) {
    const u32 head = kState + 24;
    std::vector<u32> calls;
    // The first callback unlinks its own node: the walk still goes on.
    Fake(kCallback, [&](u32* r) {
        calls.push_back(r[0]);
        if (r[0] == 0xA0010) {
            u32 saved[16];
            std::copy(r, r + 16, saved);
            Call(SysPmListRemove_routine.address, {head, Node(0)});
            std::copy(saved, saved + 16, r);
        }
    });
    for (u32 i = 0; i < 3; i++) Wr(Node(i), kCallback), Wr(Node(i) + 4, 0xA0000 + 0x10 * (i + 1)); // whole words
    Wr(head, Node(0)), Wr(Node(0) + 8, Node(1)), Wr(Node(1) + 8, Node(2)), Wr(Node(2) + 8, 0);
    {
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        OnGame([&] { Call(SysPmRunCallbacks_routine.address, {Rd(head)}); });
        watch.ExpectChanges({At32(head, Node(1))}); // the callback's own unlink; the walk stores nothing
        ExpectCallsTo(kCallback, {{0xA0010}, {0xA0020}, {0xA0030}}, from); // (the node's argument)
    }
    EXPECT_EQ(calls, (std::vector<u32>{0xA0010, 0xA0020, 0xA0030}));
    EXPECT_EQ(List(head), (std::vector<u32>{Node(1), Node(2)}));
    // The wrappers pass their pool's list head to their pool's routine.
    std::vector<std::vector<u32>> seen;
    Fake(0x02320000, [&](u32* r) { seen.push_back({r[0], r[1]}); });
    for (u32 pool : {0x0208261Cu, 0x02082634u, 0x0208264Cu, 0x02082664u}) Wr(pool, 0x02320000);
    Wr(0x02082620, 0xA), Wr(0x02082638, 0xB), Wr(0x02082650, 0xC), Wr(0x02082668, 0xD);
    const size_t from = callLog.calls.size();
    MemoryWatch watch = WatchMemory();
    OnGame([&] {
        for (u32 routine : {SysPmCallbackAddA_routine.address, SysPmCallbackAddB_routine.address,
                            SysPmCallbackRemoveA_routine.address, SysPmCallbackRemoveB_routine.address})
            Call(routine, {0x55});
    });
    watch.ExpectUnchanged();
    ExpectCallsTo(0x02320000, {{0xA, 0x55}, {0xB, 0x55}, {0xC, 0x55}, {0xD, 0x55}}, from); // (list head, node)
    EXPECT_EQ(seen, (std::vector<std::vector<u32>>{{0xA, 0x55}, {0xB, 0x55}, {0xC, 0x55}, {0xD, 0x55}}));
}

} // namespace
} // namespace sleep_test
