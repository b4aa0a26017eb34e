// The second-slot cartridge module on a console whose slot ROM is a host array;
// the kernel's IRQ, lock, FIFO, DMA and thread services are recording doubles.
#include "game/main/system/tests/bios_wait.h"
#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace cartridge_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kLockPart = 0x02100040, kHandshake = 0x02100060, kInfo = 0x02100080,
              kSlotLock = 0x021000A0, kModeWord = 0x021000C0, kOtherId = 0x021000C4, kGuardWord = 0x021000C8,
              kEnableHalf = 0x021000CC, kSavedHalf = 0x021000D0, kFlagBytes = 0x021000E1, kHeader = 0x02100200,
              kCell = 0x02100300, kThread = 0x02100400, kSecondTask = 0x02100500, kThreadRecord = 0x02100600,
              kPosted = 0x02100700, kControl = 0x04000204, kRoutine = 0x02300000, kDoneCb = 0x02300100,
              kUser = 0x02300200, kFill = 0x02300300;
using Log = std::vector<std::vector<u32>>;

// The slot's ROM window reads from `slot`.
class SlotConsole : public IpcConsole {
public:
    static bool Slot(u32 a) { return a >= 0x08000000 && a < 0x08000100; }
    u8 ARM9Read8(u32 a) override {
        if (!Slot(a)) return IpcConsole::ARM9Read8(a);
        controlAtRead = IpcConsole::ARM9Read16(0x04000204);
        return slot[a & 0xFF];
    }
    u16 controlAtRead = 0;
    u16 ARM9Read16(u32 a) override {
        return Slot(a) ? static_cast<u16>(slot[a & 0xFE] | slot[(a & 0xFE) + 1] << 8) : IpcConsole::ARM9Read16(a);
    }
    u32 ARM9Read32(u32 a) override {
        if (!Slot(a)) return IpcConsole::ARM9Read32(a);
        const u32 b = a & 0xFC;
        return slot[b] | slot[b + 1] << 8 | slot[b + 2] << 16 | u32(slot[b + 3]) << 24;
    }
    u8 slot[0x100] = {};
};

class CartTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        auto console = std::make_unique<SlotConsole>();
        slotConsole = console.get();
        nds = std::move(console);
        nds->Reset();
        AttachWithoutBinding(*nds);
        nds->Poke32(0xFFFF0008, 0xE1B0F00E); // the BIOS's SWI vector: movs pc, lr
        nds->arm9.R_SVC[0] = 0x023F8000;
        nds->arm9.R[13] = kStackTop;
        nds->arm9.CPSR = 0x1F;
        for (u32 pool : {0x02084AECu, 0x02084D78u}) Wr(pool, kState);
        for (u32 pool : {0x02084768u, 0x020848B0u}) Wr(pool, kLockPart);
        for (u32 pool : {0x020848ACu, 0x020847A8u, 0x02084CE8u}) Wr(pool, kInfo);
        for (u32 pool : {0x020848FCu, 0x02084930u}) Wr(pool, kControl);
        Wr(0x02084CD4, kHandshake), Wr(0x02084D1C, kHandshake), Wr(0x0208498C, kSlotLock), Wr(0x02084A48, kModeWord);
        Wr(0x020848B4, kOtherId), Wr(0x02084CC8, kGuardWord), Wr(0x02084CCC, kEnableHalf), Wr(0x02084CD0, kSavedHalf);
        Wr(0x02084CDC, kHeader), Wr(0x02084CE0, 0x08000080), Wr(0x02084CE4, kFlagBytes);
        Wr(0x02084CEC, 0x02100800), Wr(0x02084CF0, 0x02100900);
        Wr(0x02084E20, kCell), Wr(0x02084E24, kSecondTask), Wr(0x02084E28, CartTaskThreadMain_routine.address);
        Wr(0x02084E2C, 0x02380000), Wr(0x02084E40, kFill), Wr(0x02084F30, kThreadRecord);
        nds->Poke16(kLockPart + 6, 0x47);
        nds->Poke16(kHandshake + 2, 0x47);
        // The halfwords beside the lock ids (the other half of their words) hold values of their own.
        nds->Poke16(kLockPart + 4, 0x6C6C), nds->Poke16(kHandshake + 4, 0x6B6B);
        Fake(SysCardTryLockRaw_routine.address, [this](u32* r) {
            log.push_back({'T', r[0], nds->ARM9Read16(kControl), static_cast<u32>(irqDepth)});
            r[0] = refusals > 0 ? (refusals--, 1) : 0;
        });
        Fake(SysBusLockAlias_routine.address, [this](u32* r) {
            log.push_back({'R', r[0], nds->ARM9Read16(kControl)});
        });
        Fake(SysFifoSend_routine.address, [this](u32* r) {
            log.push_back({'S', r[0], r[1], r[2]});
            r[0] = sendRefusals > 0 ? (sendRefusals--, 0xFFFFFFFE) : 0;
        });
        Fake(SysHaltForever_routine.address, [this](u32*) { log.push_back({'H'}); });
        Fake(SysDataPermissionSet_routine.address, [this](u32* r) { log.push_back({'P', r[0], r[1]}); });
        Fake(kUser, [this](u32* r) {
            log.push_back({'U', r[0]});
            r[0] = decision;
        });
    }
    // A cartridge in the slot: fixed byte, identifying halfword and game code.
    void Insert(u16 id, u32 gameCode, u8 fixed = 0x96) {
        u8* s = slotConsole->slot;
        s[0xB2] = fixed, s[0xBE] = id & 0xFF, s[0xBF] = id >> 8;
        for (int i = 0; i < 4; i++) s[0xAC + i] = static_cast<u8>(gameCode >> (8 * i));
    }
    void Record(u16 id, u32 gameCode, u8 flags) {
        nds->Poke16(kInfo, id), nds->ARM9Write8(kInfo + 5, flags), Wr(kInfo + 8, gameCode);
        nds->ARM9Write8(kInfo + 2, 0x15), nds->ARM9Write8(kInfo + 3, 0x16); // header bytes beside the id
    }
    // The module's words, halfwords and bytes: the state's and the timing record's words, the lock and handshake
    // halfwords, the info record's fields, the flag bytes and the slot's control halfword.
    static u32 FieldWidth(u32 a) {
        const auto in = [a](u32 at, u32 n) { return a >= at && a < at + n; };
        if (in(kState, 0x40) || in(kGuardWord, 4) || in(kModeWord, 4) || in(kInfo + 8, 4) || in(kUser, 8)) return 4;
        if (in(kLockPart, 8) || in(kHandshake, 6) || in(kInfo, 2) || in(kInfo + 6, 2) || in(kSavedHalf, 2) ||
            in(kEnableHalf, 2) || in(kControl, 2))
            return 2;
        if (in(kInfo + 2, 4) || in(kFlagBytes - 1, 2)) return 1;
        return 0;
    }
    // Each store of a call's whole effect at its field's width.
    void CheckStoreWidths(MemoryWatch& watch) override { watch.ExpectFieldWidths(FieldWidth); }
    SlotConsole* slotConsole = nullptr;
    Log log;
    int refusals = 0, sendRefusals = 0;
    u32 decision = 0;
};

TEST_F(CartTest, PullOutCheckComparesTheRecordedCartridge) {
    struct Case {
        const char* name;
        u16 recordedId;
        u8 flags;
        u16 slotId;
        u32 slotCode;
        u8 fixed;
        u32 present;
        bool touchesSlot;
    } cases[] = {
        {"same cartridge", 0x1234, 0, 0x1234, 0xC0DE, 0x96, 1, true},
        {"other id", 0x1234, 0, 0x4321, 0xC0DE, 0x96, 0, true},
        {"other game code, not compared", 0x1234, 0, 0x1234, 0xBEEF, 0x96, 1, true},
        {"other game code, compared", 0x1234, 1, 0x1234, 0xBEEF, 0x96, 0, true},
        {"same game code, compared", 0x1234, 1, 0x1234, 0xC0DE, 0x96, 1, true},
        {"game code differing above its low half", 0x1234, 1, 0x1234, 0x0001C0DE, 0x96, 0, true},
        {"id differing in its high byte", 0x1234, 0, 0x1334, 0xC0DE, 0x96, 0, true},
        {"no fixed byte: the other halfword", 0xD555, 0, 0x1234, 0xC0DE, 0x00, 1, true},
        {"nothing recorded", 0xFFFF, 0, 0xFFFF, 0xC0DE, 0x96, 0, false},
        {"already found removed", 0x1234, 2, 0x1234, 0xC0DE, 0x96, 0, false},
    };
    // Access times 0 and 1, then 2 and 0: each field saved and put back on its own; other bits kept.
    // The second lock id is the pool's no-id halfword, handed on zero-extended.
    const struct { u16 control, lockId; } runs[] = {{0x8013, 0x47}, {0x404B, 0xFFFD}};
    for (const auto& run : runs)
        for (const Case& c : cases) {
            const u16 control = run.control;
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(control);
            nds->Poke16(kLockPart + 6, run.lockId);
            Record(c.recordedId, 0xC0DE, c.flags);
            Insert(c.slotId, c.slotCode, c.fixed);
            nds->Poke16(kOtherId, 0xD555), nds->Poke16(kOtherId + 2, 0x2B2B); // past the sign bit, a neighbour
            nds->Poke16(kControl, control);
            log.clear();
            slotConsole->controlAtRead = 0;
            const size_t from = callLog.calls.size();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(CartPullOutCheck_routine.address, {}), c.present);
            // The lock is taken and given back by the slot's id, under one disable.
            const std::vector<ArgList> locked =
                c.touchesSlot ? std::vector<ArgList>{{run.lockId}} : std::vector<ArgList>{};
            ExpectCallsTo(SysCardTryLockRaw_routine, locked, from);
            ExpectCallsTo(SysBusLockAlias_routine, locked, from);
            ExpectCallsTo(SysIrqRestore_routine,
                          c.touchesSlot ? std::vector<ArgList>{{0x80}} : std::vector<ArgList>{}, from);
            const u8 removed = c.present ? 0 : 2;
            // The removed flag alone; the slot's access timing is put back.
            std::vector<ChangedBytes> rows{At8(kInfo + 5, c.touchesSlot ? (c.flags | removed) : c.flags)};
            if (c.touchesSlot) rows.push_back(watch.Kept(kControl, 2));
            watch.ExpectChanges(rows);
            watch.ExpectFieldWidths(FieldWidth);
            if (c.touchesSlot) {
                // Under the lock with IRQs off, the slot read at its slowest access times.
                EXPECT_EQ(log, (Log{{'T', run.lockId, control, 1}, {'R', run.lockId, control}}));
                EXPECT_EQ(slotConsole->controlAtRead, (control | 0xC) & ~0x10);
            } else {
                EXPECT_TRUE(log.empty());
            }
            EXPECT_EQ(nds->ARM9Read16(kControl), control);
            EXPECT_EQ(irqDepth, 0);
        }
    // Once found removed, the cartridge stays removed.
    Record(0x1234, 0xC0DE, 0);
    Insert(0x9999, 0xC0DE);
    EXPECT_EQ(Run(CartPullOutCheck_routine.address, {}), 0u);
    Insert(0x1234, 0xC0DE);
    EXPECT_EQ(Run(CartPullOutCheck_routine.address, {}), 0u);
}

// A refused word is sent again after a BIOS wait, until the FIFO takes it.
TEST_F(CartTest, TimingSaveAndRestoreAndTheCompareFlag) {
    // Save: the ROM times (bits 2-3, bit 4) into the record's two words, then the slowest set, the first
    // time's bits before the second's (each a store of the control halfword); the control's other bits, past
    // its low byte, stay.
    const u32 rec = kUser;
    const struct {
        u32 control, first, second, between, slowest;
    } saves[] = {{0x48F7, 1, 1, 0x48FF, 0x48EF}, {0x8003, 0, 0, 0x800F, 0x800F}, {0x081B, 2, 1, 0x081F, 0x080F}};
    for (const auto& c : saves) {
        SCOPED_TRACE(c.control);
        PlantDistinct(rec, 8);
        nds->Poke16(kControl, c.control);
        MemoryWatch watch = WatchMemory();
        Run(CartTimingSave_routine.address, {rec});
        watch.ExpectChanges({At32(rec, c.first), At32(rec + 4, c.second), At16(kControl, c.slowest)});
        watch.ExpectStores(
            {{rec, 4, c.first}, {rec + 4, 4, c.second}, {kControl, 2, c.between}, {kControl, 2, c.slowest}});
    }
    // Restore: the saved words back into their bits, the rest as the control holds it.
    const struct {
        u32 control, first, second, between, restored;
    } restores[] = {{0x48EF, 1, 1, 0x48E7, 0x48F7}, {0x801F, 2, 0, 0x801B, 0x800B}, {0x0800, 3, 1, 0x080C, 0x081C}};
    for (const auto& c : restores) {
        SCOPED_TRACE(c.control);
        Wr(rec, c.first), Wr(rec + 4, c.second);
        nds->Poke16(kControl, c.control);
        MemoryWatch watch = WatchMemory();
        Run(CartTimingRestore_routine.address, {rec});
        watch.ExpectChanges({At16(kControl, c.restored)});
        watch.ExpectStores({{kControl, 2, c.between}, {kControl, 2, c.restored}});
    }
    // Only bit 0 of the info's flag byte says the game code is compared.
    for (u32 flags : {0xFFu, 0xFEu, 0x01u, 0x80u}) {
        Wr(kInfo + 4, 0x00010001 | flags << 8); // its neighbours have bit 0 set
        EXPECT_EQ(RunChanging(CartInfoFlagGet_routine.address, {}, {}), flags & 1u) << flags;
    }
}

TEST_F(CartTest, FifoSendRetriesARefusedWord) {
    FEN_REQUIRE_INTERPRETER();
    // The BIOS's software-interrupt vector notes the loop count each wait is given, then returns.
    constexpr u32 kWaitCount = 0x02100F00;
    systemtest::PlantBiosWaitCounter(*nds, kWaitCount);
    Wr(kWaitCount, 0x5A5A5A5A);
    sendRefusals = 2;
    const u32 swis = recomp.swiCount;
    MemoryWatch watch = WatchMemory();
    Run(CartFifoSend_routine.address, {0x2ABCDEF});
    // The runtime's SWI word, and each wait one loop long.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kWaitCount, 1)} +
                        watch.AsLeftWithin({{0x01FFFEFC, 0x01FFFF00}}));
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(log, Log(3, {'S', 13, 0x2ABCDEF, 0}));
    ExpectCallsTo(SysFifoSend_routine, std::vector<ArgList>(3, {13, 0x2ABCDEF, 0}));
    EXPECT_EQ(recomp.swiCount, swis + 2);
    EXPECT_EQ(recomp.swiRing[swis & 15].number, 3u);
}

TEST_F(CartTest, StateWordClearClearsTheRecordsSecondWordAlone) {
    Wr(0x02084DA0, kState + 0x30);
    PlantDistinct(kState + 0x30, 12);
    RunChanging(CartStateWordClear_routine.address, {}, {ZerosAt(kState + 0x34, 4)});
}

TEST_F(CartTest, BusAcquireWaitsForTheLockUnlessAnArm9OwnerHoldsIt) {
    FEN_REQUIRE_INTERPRETER();
    Record(0x1234, 0, 0), Insert(0x1234, 0);
    // The BIOS's software-interrupt vector notes the loop count each wait is given, then returns.
    constexpr u32 kWaitCount = 0x02100F00;
    systemtest::PlantBiosWaitCounter(*nds, kWaitCount);
    Wr(kWaitCount, 0x5A5A5A5A);
    refusals = 2;
    const u32 swis = recomp.swiCount;
    EXPECT_EQ(Run(CartPullOutCheck_routine.address, {}), 1u);
    EXPECT_EQ(recomp.swiCount, swis + 2);
    EXPECT_EQ(Rd(kWaitCount), 1u) << "each wait one loop long";
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(irqDepth, 0);
    // Each refusal gives the interrupts back before waiting; the lock is given back once.
    ExpectCallsTo(SysCardTryLockRaw_routine, std::vector<ArgList>(3, {0x47}));
    ExpectCallsTo(SysIrqRestore_routine, std::vector<ArgList>(3, {0x80}));
    ExpectCallsTo(SysBusLockAlias_routine, {{0x47}});

    log.clear();
    nds->Poke16(kSlotLock + 4, 0x40);
    const size_t from = callLog.calls.size();
    EXPECT_EQ(Run(CartPullOutCheck_routine.address, {}), 1u);
    ExpectCallsTo(SysCardTryLockRaw_routine, {}, from);
    ExpectCallsTo(SysBusLockAlias_routine, {}, from);
    ExpectCallsTo(SysIrqRestore_routine, {{0x80}}, from);
    EXPECT_TRUE(log.empty()) << "an ARM9 owner's lock is neither taken nor given back";
}

TEST_F(CartTest, AccessModeSetsRegionThreeUnlessTheCartridgeIsThereUncompared) {
    struct Case {
        u32 mode;
        u8 flags;
        bool present;
        Log expected;
    } cases[] = {
        {0, 0, false, {{'P', 0xF000, 0x5000}}},
        {1, 0, false, {{'P', 0xF000, 0x1000}}},
        {0, 0, true, {}},
        {0, 1, true, {{'P', 0xF000, 0x5000}}},
    };
    for (const Case& c : cases) {
        Record(0x1234, 0, c.flags);
        Insert(c.present ? 0x1234 : 0x4321, 0);
        log.clear();
        Wr(kModeWord, 0x5A5A5A5A);
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Run(CartAccessModeSet_routine.address, {c.mode});
        std::vector<ArgList> permissionCalls;
        for (const auto& e : c.expected) permissionCalls.push_back({e[1], e[2]});
        ExpectCallsTo(SysDataPermissionSet_routine, permissionCalls, from);
        // The presence check marks a cartridge it finds gone as removed and puts the slot's timing back.
        watch.ExpectChanges(
            {At32(kModeWord, c.mode), At8(kInfo + 5, c.present ? c.flags : c.flags | 2), watch.Kept(kControl, 2)});
        watch.ExpectFieldWidths(FieldWidth);
        Log permissions;
        for (const auto& e : log)
            if (e[0] == 'P') permissions.push_back(e);
        EXPECT_EQ(permissions, c.expected);
        EXPECT_EQ(Rd(kModeWord), c.mode);
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(CartTest, Tag13CallbacksAcknowledgeAndReportOnce) {
    nds->Poke16(kHandshake, 0x0100); // not yet answered, its upper byte set: the 1 is stored as a halfword
    RunChanging(CartHandshakeCallback_routine.address, {13, 1 + 64, 0}, {At16(kHandshake, 1)}); // low six bits: 1
    RunChanging(CartHandshakeCallback_routine.address, {13, 2, 0}, {});
    EXPECT_EQ(log, (Log{{'H'}}));

    struct Case {
        const char* name;
        u32 data, reported, callback, decision;
        Log expected;
    } cases[] = {
        {"no callback: carry on", 17, 0, 0, 0, {}},
        {"callback declines", 17, 0, kUser, 0, {{'U', 0}}},
        {"callback stops", 17 + 128, 0, kUser, 1, {{'U', 0}, {'S', 13, 2, 0}, {'H'}}},
        {"reported before", 17, 1, kUser, 1, {}},
        {"reported before, the flag word's low half clear", 17, 0x10000, kUser, 1, {}},
        {"other data halts", 3, 1, 0, 0, {{'H'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Wr(kState + 12, c.reported), Wr(kState + 24, c.callback);
        decision = c.decision;
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Run(CartFifoCallback_routine.address, {13, c.data, 0});
        EXPECT_EQ(log, c.expected);
        std::vector<ArgList> sends, users;
        for (const auto& e : c.expected) {
            if (e[0] == 'S') sends.push_back({e[1], e[2], e[3]});
            if (e[0] == 'U') users.push_back({e[1]});
        }
        ExpectCallsTo(SysFifoSend_routine, sends, from);
        ExpectCallsTo(kUser, users, from);
        // Reported from now on; a stop's own effect is its callees' (doubles here).
        watch.ExpectChanges(c.reported ? std::vector<ChangedBytes>{}
                                       : std::vector<ChangedBytes>{At32(kState + 12, 1)});
        watch.ExpectFieldWidths(FieldWidth);
    }
}

TEST_F(CartTest, InitCapturesTheSlotHeaderAndHandsItOverOnce) {
    Fake(SysFifoInitForward_routine.address, [this](u32*) { log.push_back({'I'}); });
    int polls = 0;
    Fake(SysFifoIsRemoteTagReady_routine.address, [&](u32* r) {
        log.push_back({'Q', r[0], r[1]});
        r[0] = ++polls >= 2;
    });
    Fake(SysFifoSetCallback_routine.address, [this](u32* r) { log.push_back({'C', r[0], r[1]}); });
    Fake(SysLockIdAlloc_routine.address, [](u32* r) { r[0] = 0x47; });
    Fake(SysIrqSetMask_routine.address, [this](u32* r) {
        log.push_back({'E', r[0]});
        r[0] = r[0] == 0x40000 ? 0x1234 : 0x40000;
    });
    Fake(SysDCacheInvalidateRange_routine.address, [this](u32* r) { log.push_back({'V', r[0], r[1]}); });
    Fake(SysDCacheFlushAll_routine.address, [this](u32*) { log.push_back({'F'}); });
    Fake(SysDmaCopy16_routine.address, [this](u32* r) {
        log.push_back({'D', r[0], r[1], r[2], r[3], nds->ARM9Read16(kControl) & 0x8000u});
        for (u32 i = 0; i < r[3]; i++) nds->ARM9Write8(r[2] + i, nds->ARM9Read8(r[1] + i));
    });
    Fake(SysCpuCopy32_routine.address, [this](u32* r) { log.push_back({'Y', r[0], r[1], r[2]}); });
    // The ARM7 acknowledges the hand-over after the first wait.
    Fake(SysFifoSend_routine.address, [this](u32* r) {
        log.push_back({'S', r[0], r[1], r[2]});
        r[0] = 0;
    });
    Fake(BiosWaitByLoop_routine.address, [this](u32* r) {
        log.push_back({'W', r[0]});
        nds->Poke16(kHandshake, 1);
    });
    Fake(CartTaskThreadStart_routine.address, [this](u32* r) { log.push_back({'K', r[0]}); });
    Wr(0x02084AF0, 0x02300400), Wr(0x02084AF4, 0x02300500), Wr(0x02084AF8, kThread), Wr(0x02084AFC, 0x02300600);
    Wr(0x02084760, kState + 0x100), Wr(0x02084764, 0x01000008); // BIOS fill of 8 words, unused here
    // The handshake halfword holds something other than the ARM7's 1 until it answers.
    nds->Poke16(kEnableHalf, 1), nds->Poke16(kSavedHalf, 0x9677), nds->Poke16(kHandshake, 0x0100);
    nds->Poke16(kSavedHalf + 2, 0x5A5A); // beside the saved halfword, which is stored at its width
    nds->ARM9Write8(kFlagBytes, 0), nds->ARM9Write8(kFlagBytes - 1, 0);
    Insert(0xA55A, 0x45374651, 0x96);
    slotConsole->slot[0xB0] = 0x30, slotConsole->slot[0xB1] = 0x31;
    slotConsole->slot[0xB5] = 5, slotConsole->slot[0xB6] = 6, slotConsole->slot[0xB7] = 7;
    nds->Poke16(kControl, 0x8000); // the copy runs with bit 15 clear, then it is put back
    Wr(kState + 24, kUser);

    // Fill of the module block: the BIOS is not in this console; count the SWI only.
    FEN_REQUIRE_INTERPRETER();
    nds->Poke16(kLockPart + 6, 0x1111), Wr(kModeWord, 0x5A5A5A5A), Wr(kState + 12, 0x5A5A5A5A);
    MemoryWatch watch = WatchMemory();
    Run(CartPullOutInit_routine.address, {});
    // The info record from the slot header, both flag bytes, the guard, the lock id at its width, the mode word
    // cleared, reported and callback words; the saved enable and the slot timing put back. The header copy is the
    // DMA double's, the handshake the ARM7's; the SWI word the BIOS fill's.
    watch.ExpectChanges(
        std::vector<ChangedBytes>{At32(kState + 8, 1), ZerosAt(kState + 12, 4), ZerosAt(kState + 24, 4),
                                  At16(kLockPart + 6, 0x47), At32(kGuardWord, 1), watch.Kept(kSavedHalf, 2),
                                  At16(kHandshake, 1), At16(kInfo, 0xA55A), At8(kInfo + 2, 5), At8(kInfo + 3, 6),
                                  At8(kInfo + 4, 7), At16(kInfo + 6, 0x3130), At32(kInfo + 8, 0x45374651),
                                  At8(kFlagBytes, 1), At8(kFlagBytes - 1, 1), ZerosAt(kModeWord, 4),
                                  watch.Kept(kControl, 2)} +
        watch.AsLeftWithin({{kHeader, kHeader + 0x100}, {0x01FFFEFC, 0x01FFFF00}}));
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(nds->ARM9Read16(kInfo), 0xA55Au);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(nds->ARM9Read8(kInfo + 2 + i), 5 + i);
    EXPECT_EQ(nds->ARM9Read16(kInfo + 6), 0x3130u);
    EXPECT_EQ(Rd(kInfo + 8), 0x45374651u);
    EXPECT_EQ(nds->ARM9Read8(kFlagBytes), 1u) << "the cartridge was found present";
    EXPECT_EQ(nds->ARM9Read8(kFlagBytes - 1), 1u);
    EXPECT_EQ(nds->ARM9Read16(kSavedHalf), 0x9677u);
    EXPECT_EQ(Rd(kGuardWord), 1u);
    EXPECT_EQ(Rd(kState + 8), 1u);
    EXPECT_EQ(Rd(kState + 24), 0u);
    EXPECT_EQ(nds->ARM9Read16(kLockPart + 6), 0x47u);
    Log calls;
    for (const auto& e : log)
        if (e[0] != 'T' && e[0] != 'R') {
            calls.push_back(e);
        } else {
            EXPECT_EQ(e[1], 0x47u) << "the slot's lock taken and given back by its id";
        }
    EXPECT_EQ(calls, (Log{{'I'},
                          {'Q', 13, 1}, // the ARM7's end of tag 13, asked until it is ready
                          {'Q', 13, 1},
                          {'C', 13, 0x02300400},
                          {'E', 0x40000},
                          {'V', kHeader + 0x80, 64}, // the header's cache lines before the DMA writes them
                          {'D', 1, 0x08000080, kHeader + 0x80, 64, 0},
                          {'Y', 0x02100800, 0x02100900, 156},
                          {'F'},
                          {'S', 13, (kHeader - 0x02000000) * 2 + 1, 0},
                          {'W', 1}, // waits a loop's time until the ARM7 answers
                          {'E', 0x1234},
                          {'C', 13, 0},
                          {'C', 13, 0x02300500},
                          {'K', kThread},
                          {'C', 17, 0x02300600}}))
        << "a present, uncompared cartridge keeps region 3 as it is";
    ExpectCallsTo(SysLockIdAlloc_routine, {{}});
    ExpectCallsTo(SysFifoInitForward_routine, {{}});
    ExpectCallsTo(SysFifoIsRemoteTagReady_routine, {{13, 1}, {13, 1}});
    ExpectCallsTo(SysFifoSetCallback_routine, {{13, 0x02300400}, {13, 0}, {13, 0x02300500}, {17, 0x02300600}});
    ExpectCallsTo(SysIrqSetMask_routine, {{0x40000}, {0x1234}});
    ExpectCallsTo(SysDCacheInvalidateRange_routine, {{kHeader + 0x80, 64}});
    ExpectCallsTo(SysDmaCopy16_routine, {{1, 0x08000080, kHeader + 0x80, 64}});
    ExpectCallsTo(SysCpuCopy32_routine, {{0x02100800, 0x02100900, 156}});
    ExpectCallsTo(SysDCacheFlushAll_routine, {{}});
    ExpectCallsTo(BiosWaitByLoop_routine, {{1}});
    ExpectCallsTo(CartTaskThreadStart_routine, {{kThread}});
    EXPECT_EQ(irqDepth, 0);
    EXPECT_EQ(nds->ARM9Read16(kControl) & 0x8000u, 0x8000u);

    log.clear();
    RunChanging(CartPullOutInit_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    Wr(kState + 8, 0x01000000); // the guard is a whole word: its top byte alone is set up too
    RunChanging(CartPullOutInit_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    // The capture itself, once more: its guard set, it does nothing; with the guard clear but the slot's
    // enable bit off, it sets the guard and stops there.
    RunChanging(CartInfoCapture_routine.address, {}, {});
    Wr(kGuardWord, 0x00010000); // a guard set in its upper half alone
    RunChanging(CartInfoCapture_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    Wr(kGuardWord, 0);
    nds->Poke16(kEnableHalf, 0xFFFE);
    RunChanging(CartInfoCapture_routine.address, {}, {At32(kGuardWord, 1)});
    EXPECT_TRUE(log.empty());
    // Captured before (F clear, the byte before it set): the header copy and hand-over run again, the
    // info record and both flag bytes stay.
    Wr(kGuardWord, 0);
    nds->Poke16(kEnableHalf, 1);
    nds->ARM9Write8(kFlagBytes - 1, 1), nds->ARM9Write8(kFlagBytes, 0);
    const u32 info[3] = {0x11223344, 0x55667788, 0x99AABBCC}; // not what the slot's header holds
    for (u32 k = 0; k < 3; k++) Wr(kInfo + 4 * k, info[k]);
    Run(CartInfoCapture_routine.address, {});
    for (u32 k = 0; k < 3; k++) EXPECT_EQ(Rd(kInfo + 4 * k), info[k]) << k;
    EXPECT_EQ(nds->ARM9Read8(kFlagBytes), 0u);
    EXPECT_EQ(nds->ARM9Read8(kFlagBytes - 1), 1u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CartTest, TaskThreadStartsOnceAndRunsPostedTasks) {
    Fake(kFill, [this](u32* r) { log.push_back({'F', r[0], r[1], r[2]}); });
    Fake(SysThreadCreate_routine.address, [this](u32* r) {
        log.push_back({'C', r[0], r[1], r[2], r[3], Rd(r[13]), Rd(r[13] + 4)});
    });
    Fake(SysThreadWakeupDirect_routine.address, [this](u32* r) { log.push_back({'W', r[0]}); });
    Wr(kCell, 0), Wr(kThread + 192, 0x5A5A5A5A);
    // The cell, and no task posted yet; the fills are doubles.
    RunChanging(CartTaskThreadStart_routine.address, {kThread}, {At32(kCell, kThread), ZerosAt(kThread + 192, 4)});
    EXPECT_EQ(log, (Log{{'F', kThread + 196, 0, 36},
                        {'F', kSecondTask, 0, 36},
                        {'C', kThread, CartTaskThreadMain_routine.address, kThread, 0x02380000, 1024, 20},
                        {'W', kThread}}));
    EXPECT_EQ(Rd(kCell), kThread);
    ExpectCallsTo(kFill, {{kThread + 196, 0, 36}, {kSecondTask, 0, 36}});
    ExpectCallsTo(SysThreadCreate_routine,
                  {{kThread, CartTaskThreadMain_routine.address, kThread, 0x02380000, 1024, 20}});
    ExpectCallsTo(SysThreadWakeupDirect_routine, {{kThread}});
    ExpectCallsTo(SysIrqRestore_routine, {{0x80}});
    log.clear();
    RunChanging(CartTaskThreadStart_routine.address, {kThread + 8}, {});
    EXPECT_TRUE(log.empty());
    // The clear on its own, with other values in r1 and r2: the fill still gets 0 and 36.
    const size_t clearFrom = callLog.calls.size();
    RunChanging(CartTaskRecordClear_routine.address, {kSecondTask, 0x5A5A5A5A, 0xA5A5A5A5}, {});
    ExpectCallsTo(kFill, {{kSecondTask, 0, 36}}, clearFrom);
    log.clear();

    // Two posted tasks, the second without a routine; the thread exits after the second, when the
    // record's word is 0.
    Fake(SysByteFill_routine.address, [this](u32* r) {
        for (u32 i = 0; i < r[2]; i++) nds->ARM9Write8(r[0] + i, r[1]);
    });
    int posts = 0;
    Fake(SysThreadSleepOn_routine.address, [&](u32*) {
        posts++;
        Wr(kThread + 192, kPosted);
        if (posts == 2) Wr(kThreadRecord, 0), Wr(kPosted, 0);
    });
    Fake(kRoutine, [this](u32* r) {
        log.push_back({'r', Rd(r[0] + 12), r[0]});
        r[0] = 0x600DF00D; // a result past a halfword
    });
    // The busy byte and the byte beside it, which the clear leaves.
    Fake(kDoneCb, [this](u32* r) {
        log.push_back(
            {'d', Rd(r[0] + 8), nds->ARM9Read8(kThreadRecord + 38), nds->ARM9Read8(kThreadRecord + 39), r[0]});
    });
    Fake(SysThreadExit_routine.address, [this](u32*) { log.push_back({'X'}); });
    Wr(kPosted, kRoutine), Wr(kPosted + 4, kDoneCb), Wr(kPosted + 8, 0x5EED), Wr(kPosted + 12, 0xA1);
    // The record's word set in its upper half only: the thread goes on.
    Wr(kThreadRecord, 0x00010000), nds->ARM9Write8(kThreadRecord + 38, 9), nds->ARM9Write8(kThreadRecord + 39, 0x5C);
    Wr(kThread + 192, 0);
    log.clear();
    const size_t from = callLog.calls.size();
    expectHang = true;
    maxSlices = 300;
    Run(CartTaskThreadMain_routine.address, {kThread});
    ASSERT_GE(log.size(), 4u);
    // Both get the task's copy, 40 bytes below the four saved registers; with no routine the
    // callback sees the result word as posted.
    constexpr u32 kCopy = kStackTop - 16 - 40;
    EXPECT_EQ((Log{log.begin(), log.begin() + 4}),
              (Log{{'r', 0xA1, kCopy}, {'d', 0x600DF00D, 0, 0x5C, kCopy}, {'d', 0x5EED, 0, 0x5C, kCopy}, {'X'}}));
    // Every round clears the copy and sleeps on no queue; the routine and the callback are handed the copy.
    const size_t rounds = CallsTo(SysByteFill_routine.address, from).size();
    ASSERT_GE(rounds, 3u);
    ExpectCallsTo(SysByteFill_routine, std::vector<ArgList>(rounds, {kCopy, 0, 36}), from);
    ExpectCallsTo(SysThreadSleepOn_routine,
                  std::vector<ArgList>(CallsTo(SysThreadSleepOn_routine.address, from).size(), {0}), from);
    ExpectCallsTo(kRoutine, {{kCopy}}, from);
    const size_t callbacks = CallsTo(kDoneCb, from).size();
    ASSERT_GE(callbacks, 2u);
    ExpectCallsTo(kDoneCb, std::vector<ArgList>(callbacks, {kCopy}), from);
}

} // namespace
} // namespace cartridge_test
