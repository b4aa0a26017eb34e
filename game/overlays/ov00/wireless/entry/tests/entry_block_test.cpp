// Overlay 0's entry block on a parameter record: the header's CRC-32 (the
// game's own CRC routines), the identification handle, the 16 slots, and the
// forwarders; the system glue's handle routines are doubled by their
// contracts (a handle's kind is a byte the test keeps in its first word).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace ov0_entry_block_test {
namespace {
using namespace ov00test;

constexpr u32 kOvlState = 0x02170200, kParams = 0x02171000, kHandle = 0x02172000, kSrc12 = 0x02172100;
constexpr u32 kSrc10 = 0x02172200, kTargetA = 0x02310000, kTargetB = 0x02310100, kTargetC = 0x02310200;

// The reflected CRC-32 with the usual polynomial, start and final inversion.
u32 HostCrc32(const std::vector<u8>& bytes) {
    u32 c = 0xFFFFFFFF;
    for (u8 b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

class Ov0EntryBlockTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        for (u32 pool : {0x022BCC88u, 0x022BCDA0u, 0x022BCFCCu, 0x022BD0D0u, 0x022BD19Cu, 0x022BD2BCu, 0x022BD334u,
                         0x022BD3F0u, 0x022BD438u, 0x022BD570u, 0x022BD790u})
            Wr(pool, kOvlState);
        Wr(kOvlState + 12, kParams);
        Wr(0x022DB7FC, 0xEDB88320);
        Wr(0x022BCC8C, 0xCC8C);
        Wr(0x022DB7B8, kTargetA), Wr(0x022DB25C, kTargetB), Wr(0x022BD794, kTargetC);
        Wr(0x022BD574, 0x12345678);
        Fill(kParams, 512, 0);
        Fake(SysgHandleKind_routine.address, [this](u32* r) { r[0] = nds->ARM9Read8(r[0]); });
        Fake(SysgHandleIsKind1_routine.address, [this](u32* r) { r[0] = nds->ARM9Read8(r[0]) == 1; });
        Fake(SysgHandleForward_routine.address, [this](u32* r) {
            log.push_back({"forward", r[0], r[1]});
            nds->ARM9Write8(r[0], static_cast<u8>(r[1]));
        });
        Fake(SysgStubStore_routine.address, [this](u32* r) {
            log.push_back({"stub", r[0], r[1], r[2]});
            Wr(r[0], r[1]), Wr(r[0] + 4, r[2]);
        });
        Fake(SysgIdDigest_routine.address, [this](u32* r) {
            log.push_back({"digest", r[0], r[1], r[2]});
            r[0] = 0xD0, r[1] = 0xD1;
        });
        Fake(SysgForward6B_routine.address, [this](u32* r) {
            log.push_back({"6b", r[0]});
            r[0] = forward6b;
        });
        Fake(Ovl0ParamRelease_routine.address, [this](u32* r) { log.push_back({"release", r[0]}); });
        Fake(Ovl0HandleClose_routine.address, [this](u32* r) {
            log.push_back({"close", r[0]});
            Fill(r[0], 12, 0);
        });
    }
    void SealHeader() { Wr(kParams + 60, HostCrc32(Bytes(kParams, 60))); }
    void SetKind(u32 slot, u32 kind) { nds->ARM9Write8(kParams + 224 + 12 * slot, static_cast<u8>(kind)); }
    struct Entry {
        std::string what;
        u32 a = 0, b = 0, c = 0;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> log;
    u32 forward6b = 0;
};

// Both veneers jump to the routine their literal names with every argument
// register as it was, and hand its result back.
TEST_F(Ov0EntryBlockTest, TheVeneersPassEverythingThrough) {
    constexpr u32 kTargetA = 0x02171000, kTargetB = 0x02171100;
    Wr(0x022DB7B8, kTargetA), Wr(0x022DB25C, kTargetB);
    Fake(kTargetA, [](u32*) { return 0xA0A0A0A5u; });
    Fake(kTargetB, [](u32*) { return 0xB0B0B0B5u; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(Ovl0ForwardA_routine.address, {0x11, 0x80000022, 0x33, 0x4400}), 0xA0A0A0A5u);
    EXPECT_EQ(Run(Ovl0ForwardB_routine.address, {0x55, 0x66, 0x80000077, 0x8800}), 0xB0B0B0B5u);
    watch.ExpectUnchanged();
    ExpectCallList({{kTargetA, {0x11, 0x80000022, 0x33, 0x4400}}, {kTargetB, {0x55, 0x66, 0x80000077, 0x8800}}});
    // Tail jumps: each target returns straight to the caller.
    for (const fentest::Call& c : fentest::callLog.calls) EXPECT_EQ(c.lr, fentest::kTestReturn);
}

TEST_F(Ov0EntryBlockTest, EntryCallAChecksTheHeaderOrForwards) {
    for (u32 i = 0; i < 60; i++) nds->ARM9Write8(kParams + i, static_cast<u8>(i * 3 + 1));
    SealHeader();
    std::vector<u32> forwarded;
    Fake(kTargetA, [&](u32* r) { forwarded = {r[0], r[1]}; });
    // The CRC table lives on the routine's own stack: nothing else changes.
    EXPECT_EQ(RunChanging(Ovl0EntryCallA_routine.address, {0}, {}), 1u);
    EXPECT_TRUE(forwarded.empty());
    EXPECT_EQ(log, (std::vector<Entry>{{"release", kParams}}));
    log.clear();
    EXPECT_EQ(RunChanging(Ovl0EntryCallA_routine.address, {1}, {}), 0u) << "forced";
    EXPECT_EQ(forwarded, (std::vector<u32>{kParams, 0xCC8C}));
    EXPECT_EQ(log, (std::vector<Entry>{{"release", kParams}}));
    nds->ARM9Write8(kParams + 59, 0);
    forwarded.clear();
    log.clear();
    EXPECT_EQ(RunChanging(Ovl0EntryCallA_routine.address, {0}, {}), 0u) << "CRC mismatch";
    EXPECT_EQ(forwarded, (std::vector<u32>{kParams, 0xCC8C}));
    EXPECT_EQ(log, (std::vector<Entry>{{"release", kParams}}));
}

TEST_F(Ov0EntryBlockTest, TheIdentifierTestCalledDirectly) {
    // 1 when the second handle (+16) is of kind 1 and the identifier word
    // (+28, signed) is above 0.
    const struct {
        u32 kind16, id, result;
    } cases[] = {{1, 7, 1},          {1, 0x100, 1},      {1, 0x7FFFFFFF, 1}, {1, 0, 0},
                 {1, 0xFFFFFFFF, 0}, {1, 0x80000000, 0}, {2, 7, 0},          {0, 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind16 << " " << c.id);
        nds->ARM9Write8(kParams + 16, static_cast<u8>(c.kind16));
        Wr(kParams + 28, c.id);
        fentest::callLog.calls.clear();
        EXPECT_EQ(RunChanging(Ovl0ParamHasId_routine.address, {kParams}, {}), c.result);
        ExpectCallsTo(SysgHandleIsKind1_routine.address, {{kParams + 16}});
    }
}

TEST_F(Ov0EntryBlockTest, IdentificationHandle) {
    struct Case {
        const char* what;
        u32 kind16;
        s32 id;
        u32 forward6b;
        std::vector<Entry> log;
        std::vector<fentest::ChangedBytes> handle; // over the handle cleared first
    } cases[] = {
        {"identifier: a kind-2 handle of the digest",
         1,
         7,
         0,
         {{"digest", 7, 0x3636, 0}, {"stub", kHandle, 0xD0, 0xD1}, {"forward", kHandle, 2}},
         {fentest::At32(kHandle, 0xD0), fentest::At32(kHandle + 4, 0xD1), fentest::At8(kHandle, 2)}},
        {"identifier -1 is none: the record's handle copied",
         1,
         -1,
         0,
         {{"6b", kParams}},
         {{kHandle, {0xA4, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8, 0xA8}}}},
        {"identifier 0 is none", 1, 0, 1, {{"6b", kParams}, {"forward", kHandle, 3}}, {fentest::At8(kHandle, 3)}},
        {"not kind 1: a kind-3 handle of the identifier",
         2,
         7,
         1,
         {{"6b", kParams}, {"forward", kHandle, 3}},
         {fentest::At32(kHandle + 4, 7), fentest::At8(kHandle, 3)}},
    };
    for (const Case& c : cases) {
        Fill(kParams + 4, 12, 0xA8);
        nds->ARM9Write8(kParams + 4, 0xA4);
        nds->ARM9Write8(kParams + 16, static_cast<u8>(c.kind16));
        Wr(kParams + 28, static_cast<u32>(c.id)), Wr(kParams + 36, 0x3636);
        Fill(kHandle, 12, 0xEE);
        forward6b = c.forward6b;
        log.clear();
        SCOPED_TRACE(c.what);
        RunChanging(Ovl0EntrySequence_routine.address, {kHandle},
                    std::vector<fentest::ChangedBytes>{fentest::ZerosAt(kHandle, 12)} + c.handle);
        EXPECT_EQ(log, c.log);
    }
    Wr(kParams + 28, 0);
    log.clear();
    OnGame([&] {
        recomp.regs[1] = 0x55;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ovl0ParamDigest_routine.address, {kParams}), 0u);
        watch.ExpectUnchanged();
        EXPECT_EQ(recomp.regs[1], 0u);
    });
    EXPECT_TRUE(log.empty());
    // An identifier: the digest (identifier, +36, mode 0) of both words whole, its two result
    // registers handed back as they are.
    Wr(kParams + 28, 0x12345678), Wr(kParams + 36, 0x9ABCDEF0);
    OnGame([&] {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ovl0ParamDigest_routine.address, {kParams}), 0xD0u);
        watch.ExpectUnchanged();
        EXPECT_EQ(recomp.regs[1], 0xD1u);
    });
    EXPECT_EQ(log, (std::vector<Entry>{{"digest", 0x12345678, 0x9ABCDEF0, 0}}));
}

TEST_F(Ov0EntryBlockTest, SlotsCopyCountAndClear) {
    for (u32 i = 0; i < 12; i++) nds->ARM9Write8(kSrc12 + i, static_cast<u8>(0xC0 + i));
    for (u32 i = 0; i < 10; i++) nds->ARM9Write8(kSrc10 + i, static_cast<u8>(0xA0 + i));
    fentest::MemoryWatch copy = WatchMemory();
    EXPECT_EQ(Run(Ovl0CopyRecord16_routine.address, {15, kSrc12, kSrc10}), 1u);
    // The last slot's handle entry and record, nothing past them.
    copy.ExpectChanges({{kParams + 404, Bytes(kSrc12, 12)}, {kParams + 214, Bytes(kSrc10, 10)}});
    EXPECT_EQ(Bytes(kParams + 404, 12), Bytes(kSrc12, 12));
    EXPECT_EQ(Bytes(kParams + 214, 10), Bytes(kSrc10, 10));
    const std::vector<u8> before = Bytes(kParams, 512);
    EXPECT_EQ(Run(Ovl0CopyRecord16_routine.address, {16, kSrc12, kSrc10}), 0u);
    EXPECT_EQ(Run(Ovl0CopyRecord16_routine.address, {3, 0, kSrc10}), 0u);
    EXPECT_EQ(Run(Ovl0CopyRecord16_routine.address, {3, kSrc12, 0}), 0u);
    EXPECT_EQ(Bytes(kParams, 512), before);
    // Slot 15's handle has kind 0xC0; slots 2 and 3 get kinds too.
    SetKind(2, 1), SetKind(3, 3);
    EXPECT_EQ(RunChanging(Ovl0IndexScan_routine.address, {}, {}), 3u);
    struct InUse {
        u32 slot, result;
    } inUse[] = {{2, 1}, {4, 0}, {15, 1}, {16, 0}, {0xFFFFFFFF, 0}, {0, 1}};
    SetKind(0, 1); // slot 0 in use while asked: a slot past 15 is not slot 0
    for (const InUse& c : inUse)
        EXPECT_EQ(RunChanging(Ovl0IndexCallA_routine.address, {c.slot}, {}), c.result) << c.slot;
    SetKind(0, 0);
    Fill(kParams + 64, 16 * 10, 0x5A); // every slot's record holds something
    fentest::MemoryWatch clear = WatchMemory();
    Run(Ovl0SlotsClearUsed_routine.address, {});
    // The slots in use, 2, 3 and the last: records cleared, handles closed.
    std::vector<fentest::ChangedBytes> cleared;
    for (u32 slot : {2u, 3u, 15u}) {
        cleared.push_back(fentest::ZerosAt(kParams + 64 + 10 * slot, 10));
        cleared.push_back(fentest::ZerosAt(kParams + 224 + 12 * slot, 12));
    }
    clear.ExpectChanges(cleared);
    EXPECT_EQ(log,
              (std::vector<Entry>{
                  {"close", kParams + 224 + 24}, {"close", kParams + 224 + 36}, {"close", kParams + 224 + 180}}));
    EXPECT_EQ(Bytes(kParams + 214, 10), std::vector<u8>(10, 0));
    EXPECT_EQ(RunChanging(Ovl0IndexScan_routine.address, {}, {}), 0u);
    log.clear();
    Run(Ovl0SlotsClearUsed_routine.address, {});
    EXPECT_TRUE(log.empty());
}

TEST_F(Ov0EntryBlockTest, SlotBytesResetAndForwarders) {
    Fill(kParams + 416, 100, 0xEE);
    struct Set {
        u32 slot, value;
        bool stored;
    };
    for (const Set& c : {Set{5, 0x1FF, true}, Set{15, 0x42, true}, Set{16, 7, false}, Set{0xFFFFFFFF, 7, false}}) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(Ovl0SlotSetByte_routine.address, {c.slot, c.value});
        if (c.stored)
            watch.ExpectChanges({fentest::At8(kParams + 416 + c.slot, c.value)});
        else
            watch.ExpectUnchanged();
    }
    EXPECT_EQ(nds->ARM9Read8(kParams + 421), 0xFFu);
    EXPECT_EQ(nds->ARM9Read8(kParams + 432), 0xEEu);
    fentest::MemoryWatch reset = WatchMemory();
    Run(Ovl0SlotsReset_routine.address, {});
    // Every slot's byte, the area, both constants, the three flags and the clear flag.
    reset.ExpectChanges({fentest::ZerosAt(kParams + 416, 16),
                         fentest::ZerosAt(kParams + 432, 54),
                         fentest::At16(kParams + 486, 0x5678),
                         fentest::At16(kParams + 488, 0x5678),
                         {kParams + 490, {1, 1, 1, 0}}});
    EXPECT_EQ(Bytes(kParams + 416, 16), std::vector<u8>(16, 0));
    EXPECT_EQ(Bytes(kParams + 432, 54), std::vector<u8>(54, 0));
    EXPECT_EQ(Rd16(kParams + 486), 0x5678u);
    EXPECT_EQ(Rd16(kParams + 488), 0x5678u);
    EXPECT_EQ(Bytes(kParams + 490, 5), (std::vector<u8>{1, 1, 1, 0, 0xEE}));
    std::vector<u32> seen;
    Fake(kTargetB, [&](u32* r) {
        seen = {r[0], r[1], r[2]};
        r[0] = 0x77;
    });
    EXPECT_EQ(RunChanging(Ovl0IndexCallB_routine.address, {4}, {}), 0x77u);
    EXPECT_EQ(seen, (std::vector<u32>{kParams + 224 + 48, 12, kParams + 224}));
    EXPECT_EQ(RunChanging(Ovl0IndexCallB_routine.address, {15}, {}), 0x77u);
    EXPECT_EQ(seen, (std::vector<u32>{kParams + 224 + 180, 12, kParams + 224}));
    seen.clear();
    EXPECT_EQ(RunChanging(Ovl0IndexCallB_routine.address, {16}, {}), 0u);
    EXPECT_EQ(RunChanging(Ovl0IndexCallB_routine.address, {0xFFFFFFFF}, {}), 0u);
    EXPECT_TRUE(seen.empty());
    Fake(kTargetC, [&](u32* r) {
        seen = {r[0], r[1], r[2], r[3]};
        r[0] = 0x99;
    });
    EXPECT_EQ(RunChanging(Ovl0EntryForward_routine.address, {1, 2, 3, 4}, {}), 0x99u);
    EXPECT_EQ(seen, (std::vector<u32>{kParams, 2, 3, 4}));
}

} // namespace
} // namespace ov0_entry_block_test
