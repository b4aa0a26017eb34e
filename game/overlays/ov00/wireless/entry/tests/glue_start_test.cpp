// The system glue's start-up on the temporary block: the real settings check,
// identity test and renewal over the scripted flash of flash_fixture.h (the
// clock and the identity scramble, which the game keeps to itself, doubled
// as in their own tests), the real hook setter, and the code it makes of
// them.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/connection_manager/driver_layer/tests/flash_fixture.h"

namespace glue_start_test {
namespace {
using namespace flashtest;

constexpr u32 kBlock = 0x0219B000; // (t + 31) with the low five bits cleared
constexpr u32 kStore = 0x0219A300, kUnset = 0x0219A200, kHooks = 0x0219A400, kArea = 0x3F400, kCrcPolynomial = 0xA001;
constexpr u32 kHookArg = 0x5EED0001, kHookWords[4] = {0x02201111, 0x02202222, 0x02203333, 0x02204444};
constexpr u32 kSlotDropped = 0xFFFFFF04;
constexpr u32 kEmpty = StartEmptyHook_routine.address, kCheck = SvcAuxSettingsStartupCheck_routine.address,
              kIsEmpty = SvcAuxIdentityIsEmpty_routine.address, kRenew = SvcAuxIdentityRenew_routine.address,
              kHooksSet = ULibAllocHooksSet_routine.address;

// Packed identities: numbers held, and numbers 0 with a short value and a
// generator word (only the numbers make an identity empty).
const std::vector<u8> kHeld = {0x21, 0x43, 0x65, 0x07, 0, 0x48, 0x3C, 0x2B, 0x1A, 0x09, 0x80, 0x0A, 0x0D, 0x0E};
const std::vector<u8> kNone = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x05, 0x34, 0x12};

class Ovl0GlueStartTest : public SvcAuxFlashTest {
protected:
    void SetUp() override {
        SvcAuxFlashTest::SetUp();
        idleStatus = kFlashWriteEnabled;
        Wr(0x022DB0CC, kHookArg);
        for (u32 i = 0; i < 4; i++) Wr(0x022DB0D0 + 4 * i, kHookWords[i]);
        Wr(0x022F5AE0, kHooks);
        // The settings check's words (its result words, the CRC, the identity load).
        Wr(0x022EE41C, kUnset), Wr(kUnset, 0);
        Wr(0x022EE30C, 0xFFFFFF01), Wr(0x022EE310, kCrcPolynomial), Wr(0x022EE314, 0xFFFFFF02);
        Wr(0x022EE318, 0xFFFFFF03), Wr(0x022EE31C, kSlotDropped);
        Wr(0x022ED7B8, SysByteCopy_routine.address), Wr(0x022ED7BC, kStore);
        // The stored identity's packer and unpacker, and the save's CRC.
        for (u32 pool : {0x022EE000u, 0x022ED528u, 0x022ED618u, 0x022EE014u}) Wr(pool, kStore);
        Wr(0x022ED530, kStore + 5), Wr(0x022ED534, kStore + 10), Wr(0x022EE004, kStore + 6);
        for (u32 pool : {0x022EE008u, 0x022ED53Cu}) Wr(pool, kStore + 12);
        Wr(0x022ED52C, 0x7FF), Wr(0x022ED538, 0x3FF), Wr(0x022ED614, kCrcPolynomial);
        // The identity maker's generator and the clock.
        Wr(0x022EE81C, 0x100), Wr(0x022EE820, 1103515245), Wr(0x022EE824, 12345), Wr(0x022EE828, 0x0009BF);
        Wr(0x0207ADD8, 0x0219C020), nds->ARM9Write16(0x0219C020, 0);
        Fake(SysRtcInit_routine.address, [](u32*) {});
        Fake(SysRtcGetDate_routine.address, [this](u32* r) {
            Wr(r[0], 26), Wr(r[0] + 4, 12), Wr(r[0] + 8, 19), Wr(r[0] + 12, 0);
            return clockFails ? 1u : 0u;
        });
        Fake(SysRtcGetTime_routine.address, [this](u32* r) {
            Wr(r[0], 23), Wr(r[0] + 4, 5), Wr(r[0] + 8, 48);
            return 0u;
        });
        Fake(SysRtcToSeconds_routine.address, [](u32* r) { r[0] = 0x31F0A2B4, r[1] = 0; });
        // (generator word, 24-bit value, flag, 2-bit value) -> a 43-bit number.
        Fake(SvcAuxIdentityScramble_routine.address, [](u32* r) {
            r[0] = (r[0] & 0xFFFF) << 8 | (r[1] & 0xFF) | 1;
            r[1] = 0x5;
        });
        flash[0x20] = 0x00, flash[0x21] = 0x7F;
        for (u32 callee : {kEmpty, kCheck, kIsEmpty, kRenew, kHooksSet}) Through(callee);
    }
    // A recording double that runs the linked routine.
    void Through(u32 address) { fentest::RegistryTest::Through(address, Linked(address)); }
    RecompNative Linked(u32 address) {
        for (const RegistryEntry& e : linked_)
            if (e.address == address) return e.native;
        ADD_FAILURE() << "nothing linked at " << std::hex << address;
        return nullptr;
    }
    static u32 Crc16(const std::vector<u8>& data) {
        u32 crc = 0;
        for (u8 b : data) {
            crc ^= b;
            for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
        }
        return crc;
    }
    // Block i of the area: slots 0 and 2 used, slot 0 marked in use (mask
    // 0x01), the identity in blocks 0 and 1.
    void PutBlock(u32 i, const std::vector<u8>& identity, bool sealed) {
        std::vector<u8> b(256, 0);
        if (i < 3) b[kSsKind] = i == 1 ? 255 : 1, b[kSsName] = i == 1 ? 0 : 'n';
        if (i < 2) {
            b[kSsInUseMask] = 0x01;
            std::copy(identity.begin(), identity.end(), b.begin() + 240);
        }
        const u32 crc = Crc16(std::vector<u8>(b.begin(), b.begin() + 254));
        b[254] = static_cast<u8>(crc ^ (sealed ? 0 : 1)), b[255] = static_cast<u8>(crc >> 8);
        for (u32 k = 0; k < 256; k++) flash[kArea + 256 * i + k] = b[k];
    }
    std::vector<u8> FlashIdentity(u32 block) {
        std::vector<u8> out;
        for (u32 k = 240; k < 254; k++) out.push_back(flash[kArea + 256 * block + k]);
        return out;
    }
    // The routine on a fresh fiber, with distinct r4-r11 that must come back
    // and SP as it went in.
    u32 Start() {
        u32 out = 0;
        OnGame([&] {
            u32* r = recomp.regs;
            u32 kept[8];
            for (int i = 4; i <= 11; i++) kept[i - 4] = r[i] = 0xC4000000u | static_cast<u32>(i) << 16 | 0x1D;
            const u32 sp = r[fen::SP];
            out = Call(Ovl0GlueStart_routine.address, {kBlock});
            EXPECT_EQ(r[fen::SP], sp) << "SP back";
            for (int i = 4; i <= 11; i++) EXPECT_EQ(r[i], kept[i - 4]) << "r" << i << " back";
        });
        return out;
    }
    std::vector<u32> GlueCalls() {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (a == kEmpty || a == kCheck || a == kIsEmpty || a == kRenew || a == kHooksSet) out.push_back(a);
        return out;
    }
    bool clockFails = false;
};

// The code says whether the check held (0, 1) or reported a loss (2, 3), and
// whether a new identity was asked for (1, 2), made or not.
TEST_F(Ovl0GlueStartTest, TheCodeOfTheCheckAndTheRenewal) {
    const struct {
        const char* name;
        bool block0Sound;
        const std::vector<u8>& identity;
        bool clockFails;
        u32 check, code;
    } cases[] = {
        {"sound, identity held", true, kHeld, false, 0, 0},
        {"sound, empty identity renewed", true, kNone, false, 0, 1},
        {"sound, empty identity not made", true, kNone, true, 0, 1},
        {"slot dropped, identity held", false, kHeld, false, kSlotDropped, 3},
        {"slot dropped, empty identity renewed", false, kNone, false, kSlotDropped, 2},
        {"slot dropped, empty identity not made", false, kNone, true, kSlotDropped, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flash.clear();
        flash[0x20] = 0x00, flash[0x21] = 0x7F;
        for (u32 i = 0; i < 4; i++) PutBlock(i, c.identity, i != 0 || c.block0Sound);
        clockFails = c.clockFails;
        Fill(kStore, 14, 0xEE);
        Fill(kBlock, 0x740, 0xEE);
        for (u32 i = 0; i < 6; i++) Wr(kHooks + 4 * i, 0xEEEEEEEE);
        fentest::callLog.calls.clear();

        {
            // The check's work buffer and area record, the renewal's identity,
            // the flash client's own bytes (their own tests read them) and the
            // four hook words; nothing else.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Start(), c.code);
            ExpectFlashEffect(
                watch, watch.AsLeftWithin(
                           {{kBlock, kBlock + 0x720}, {kStore, kStore + 14}, {kAreaRecord, kAreaRecord + 0x40}}) +
                           std::vector<fentest::ChangedBytes>{
                               fentest::At32(kHooks + 8, kHookWords[0]), fentest::At32(kHooks + 12, kHookWords[1]),
                               fentest::At32(kHooks + 16, kHookWords[2]), fentest::At32(kHooks + 20, kHookWords[3])});
        }
        const bool renewed = &c.identity == &kNone;
        std::vector<u32> order{kEmpty, kCheck, kIsEmpty};
        if (renewed) order.push_back(kRenew);
        order.push_back(kHooksSet);
        EXPECT_EQ(GlueCalls(), order);
        ASSERT_EQ(CallsTo(kEmpty).size(), 1u);
        EXPECT_EQ(CallsTo(kEmpty)[0].r0, kHookArg);
        ASSERT_EQ(CallsTo(kCheck).size(), 1u);
        EXPECT_EQ(CallsTo(kCheck)[0].r0, kBlock) << "the block is the check's work buffer";
        ASSERT_EQ(CallsTo(kIsEmpty).size(), 1u);
        EXPECT_EQ(CallsTo(kIsEmpty)[0].r0, c.check) << "handed the check's result";
        if (renewed) {
            EXPECT_EQ(CallsTo(kRenew)[0].r0, kBlock) << "renewed on the same buffer";
            for (u32 b = 0; b < 2; b++) {
                if (c.clockFails) {
                    EXPECT_EQ(FlashIdentity(b), kNone) << "nothing made, nothing saved";
                } else {
                    EXPECT_NE(FlashIdentity(b), kNone) << "a new identity in block " << b;
                    EXPECT_EQ(FlashIdentity(b), Bytes(kStore, 14)) << b;
                }
            }
        } else {
            for (u32 b = 0; b < 2; b++) EXPECT_EQ(FlashIdentity(b), kHeld) << b;
        }
        // Each step by its own arguments: the hook and the emptiness test take none, the check and the
        // renewal the work buffer, the hooks' setter its four words.
        ExpectCallsTo(kEmpty, {{}});
        ExpectCallsTo(kCheck, {{kBlock}});
        ExpectCallsTo(kIsEmpty, {{}});
        ExpectCallsTo(kRenew, renewed ? std::vector<fentest::ArgList>{{kBlock}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kHooksSet, {{kHookWords[0], kHookWords[1], kHookWords[2], kHookWords[3]}});
        EXPECT_EQ(
            (std::vector<u32>{Rd(kHooks), Rd(kHooks + 4), Rd(kHooks + 8), Rd(kHooks + 12), Rd(kHooks + 16),
                              Rd(kHooks + 20)}),
            (std::vector<u32>{0xEEEEEEEE, 0xEEEEEEEE, kHookWords[0], kHookWords[1], kHookWords[2], kHookWords[3]}));
        // The check's 0x700-byte work buffer stays inside the 0x720-byte block.
        EXPECT_EQ(Bytes(kBlock + 0x700, 0x40), std::vector<u8>(0x40, 0xEE));
    }
}

} // namespace
} // namespace glue_start_test
