// The connection-settings area: the slot rules and address tests with
// hand-worked cases, and the start-up check's repairs on the scripted flash
// of flash_fixture.h, with the CRC-16 worked out in the test.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/flash_fixture.h"

namespace {
using namespace flashtest;

class SvcAuxSettingsTest : public SvcAuxFlashTest {
protected:
    static constexpr u32 kSlot = 0x0219A000, kUnset = 0x0219A200, kOut = 0x0219A210, kWork = 0x0219B000,
                         kStore = 0x0219A300, kArea = 0x3F400, kCrcPolynomial = 0xA001;
    static constexpr u32 kReadFailed = 0xFFFFFF01, kWriteFailed = 0xFFFFFF02, kIdentityLost = 0xFFFFFF03,
                         kSlotDropped = 0xFFFFFF04;
    // The store's identity: secondary 0x123456789 from bit 43, short 0x2A from bit 86, then 0x0E0D.
    std::vector<u8> madeIdentity = {0, 0, 0, 0, 0, 0x48, 0x3C, 0x2B, 0x1A, 0x09, 0x80, 0x0A, 0x0D, 0x0E};

    void SetUp() override {
        SvcAuxFlashTest::SetUp();
        idleStatus = kFlashWriteEnabled;
        Wr(0x022EE41C, kUnset), Wr(kUnset, 0);
        Wr(0x022EE30C, kReadFailed), Wr(0x022EE310, kCrcPolynomial), Wr(0x022EE314, kWriteFailed);
        Wr(0x022EE318, kIdentityLost), Wr(0x022EE31C, kSlotDropped);
        Wr(0x022ED7B8, SysByteCopy_routine.address), Wr(0x022ED7BC, kStore);
        // The real maker and packer over the store; the clock client (left to the
        // interpreter) reads no date, so the made record is the unpacked store.
        for (u32 pool : {0x022EE000u, 0x022ED528u}) Wr(pool, kStore);
        Wr(0x022ED530, kStore + 5), Wr(0x022ED534, kStore + 10), Wr(0x022EE004, kStore + 6);
        for (u32 pool : {0x022EE008u, 0x022ED53Cu}) Wr(pool, kStore + 12);
        Wr(0x022ED52C, 0x7FF), Wr(0x022ED538, 0x3FF);
        Fake(SysRtcInit_routine.address, [](u32*) {});
        Fake(SysRtcGetDate_routine.address, [](u32*) { return 1u; }); // (date record) -> nonzero: no clock
        nds->Load(kStore, madeIdentity);
        // The area pointer at 0x20: 0x7F00 x 8 - 0x400.
        flash[0x20] = 0x00, flash[0x21] = 0x7F;
    }
    void Slot(u32 kind, bool named, std::vector<u8> address, std::vector<u8> gateway, u32 prefix,
              std::vector<u8> dns1, std::vector<u8> dns2) {
        Fill(kSlot, 256, 0);
        // The second name's key right after the prefix byte, the key mode before the kind: both
        // bytes are single ones.
        nds->Load(kSlot + 209, std::vector<u8>{0xA1, 0xB2, 0xC3, 0xD4, 0xE5});
        nds->ARM9Write8(kSlot + 230, 0x02);
        nds->ARM9Write8(kSlot + kSsKind, kind);
        if (named) nds->ARM9Write8(kSlot + kSsName + 31, 'x');
        nds->Load(kSlot + kSsAddress, address), nds->Load(kSlot + kSsGateway, gateway);
        nds->ARM9Write8(kSlot + kSsPrefix, prefix);
        nds->Load(kSlot + kSsDns1, dns1), nds->Load(kSlot + kSsDns2, dns2);
    }
    static u32 Crc16(const std::vector<u8>& data) {
        u32 crc = 0;
        for (u8 b : data) {
            crc ^= b;
            for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
        }
        return crc;
    }
    // A block of the flash: kind (slots), mask and identity (blocks 0, 1), sealed or not.
    std::vector<u8> Block(u32 i, u32 kind, u8 mask, u8 identityByte, bool sealed) {
        std::vector<u8> b(256, 0);
        if (i < 3) b[kSsKind] = static_cast<u8>(kind), b[kSsName] = kind == 255 ? 0 : 'n';
        if (i < 2) {
            b[kSsInUseMask] = mask;
            for (u32 k = 0; k < 14; k++) b[240 + k] = static_cast<u8>(identityByte + k);
        }
        if (i == 3) b[10] = 0x33;
        const u32 crc = Crc16(std::vector<u8>(b.begin(), b.begin() + 254));
        b[254] = static_cast<u8>(crc ^ (sealed ? 0 : 1)), b[255] = static_cast<u8>(crc >> 8);
        return b;
    }
    void PutFlash(u32 i, const std::vector<u8>& b) {
        for (u32 k = 0; k < 256; k++) flash[kArea + 256 * i + k] = b[k];
    }
    std::vector<u8> FlashBlock(u32 i) {
        std::vector<u8> out;
        for (u32 k = 0; k < 256; k++) out.push_back(flash[kArea + 256 * i + k]);
        return out;
    }
    bool Sealed(const std::vector<u8>& b) {
        return Crc16(std::vector<u8>(b.begin(), b.begin() + 254)) == (b[254] | static_cast<u32>(b[255]) << 8);
    }
    u32 Check() { return Run(SvcAuxSettingsStartupCheck_routine.address, {kWork}); }
};

TEST_F(SvcAuxSettingsTest, SlotRules) {
    const std::vector<u8> none{0, 0, 0, 0};
    struct Case {
        const char* name;
        u32 kind;
        bool named;
        std::vector<u8> address, gateway;
        u32 prefix;
        std::vector<u8> dns1, dns2;
        u32 valid;
    };
    for (const Case& c :
         std::vector<Case>{{"unused, whatever it holds", 255, false, {127, 0, 0, 1}, none, 40, none, none, 1},
                           {"kind 3", 3, true, none, none, 0, none, none, 0},
                           {"no name", 1, false, none, none, 0, none, none, 0},
                           {"dynamic address", 0, true, none, none, 0, none, none, 1},
                           {"no host bits", 2, true, {10, 0, 0, 0}, {10, 0, 0, 254}, 8, none, none, 0},
                           {"host address", 2, true, {10, 0, 0, 1}, {10, 0, 0, 254}, 8, none, none, 1},
                           {"loopback address", 2, true, {127, 0, 0, 1}, {10, 0, 0, 254}, 8, none, none, 0},
                           {"loopback gateway", 2, true, {10, 0, 0, 1}, {127, 0, 0, 1}, 8, none, none, 0},
                           {"prefix 33", 2, true, {10, 0, 0, 1}, {10, 0, 0, 254}, 33, none, none, 0},
                           {"class E gateway", 2, true, {10, 0, 0, 1}, {224, 0, 0, 1}, 8, none, none, 0},
                           {"second name server", 1, true, none, none, 0, {0, 1, 2, 3}, {8, 8, 8, 8}, 1},
                           {"no usable name server", 1, true, none, none, 0, {0, 1, 2, 3}, {0, 8, 8, 8}, 0},
                           {"first name server", 1, true, none, none, 0, {8, 8, 4, 4}, {0, 0, 0, 0}, 1}}) {
        SCOPED_TRACE(c.name);
        Slot(c.kind, c.named, c.address, c.gateway, c.prefix, c.dns1, c.dns2);
        EXPECT_EQ(RunChanging(SvcAuxEntryValid_routine.address, {kSlot}, {}), c.valid);
    }
}

TEST_F(SvcAuxSettingsTest, AddressHelpers) {
    for (auto [n, mask] :
         {std::pair{24u, std::vector<u8>{255, 255, 255, 0}}, std::pair{0u, std::vector<u8>(4, 0)},
          std::pair{40u, std::vector<u8>(4, 255)}, std::pair{0x101u, std::vector<u8>{128, 0, 0, 0}}}) {
        SCOPED_TRACE(n);
        Fill(kOut, 8, 0xEE); // the four bytes and not one past
        RunChanging(SvcAuxMaskFromPrefix_routine.address, {n, kOut}, {{kOut, mask}});
    }
    nds->Load(kOut, std::vector<u8>{255, 0, 255, 0});
    EXPECT_EQ(RunChanging(SvcAuxPrefixFromMask_routine.address, {kOut}, {}), 16u);
    nds->Load(kOut, std::vector<u8>{255, 255, 255, 255});
    EXPECT_EQ(RunChanging(SvcAuxPrefixFromMask_routine.address, {kOut}, {}), 32u);
    for (auto [first, valid] : {std::pair{0u, 0u}, std::pair{1u, 1u}, std::pair{126u, 1u}, std::pair{127u, 0u},
                                std::pair{223u, 1u}, std::pair{224u, 0u}}) {
        nds->Load(kOut, std::vector<u8>{static_cast<u8>(first), 1, 2, 3});
        EXPECT_EQ(RunChanging(SvcAuxAddressClassValid_routine.address, {kOut}, {}), valid) << first;
    }
    Fill(kSlot, 32, 0);
    EXPECT_EQ(RunChanging(SvcAuxAnyNonZero32_routine.address, {kSlot}, {}), 0u);
    nds->ARM9Write8(kSlot + 31, 1);
    EXPECT_EQ(RunChanging(SvcAuxAnyNonZero32_routine.address, {kSlot}, {}), 1u);
    // The allocator hooks: their four words, the neighbours kept.
    Wr(0x022F5AE0, kOut + 0x40);
    Fill(kOut + 0x44, 0x18, 0xEE);
    RunChanging(ULibAllocHooksSet_routine.address, {0x11, 0x22, 0x33, 0x44},
                {fentest::At32(kOut + 0x48, 0x11), fentest::At32(kOut + 0x4C, 0x22), fentest::At32(kOut + 0x50, 0x33),
                 fentest::At32(kOut + 0x54, 0x44)});
}

TEST_F(SvcAuxSettingsTest, TheStartupCheckRepairsOrRecreatesByWhichBlocksAreSound) {
    struct Case {
        const char* name;
        bool sealed[4];
        u8 mask;
        u32 result;
        bool recreated;
    };
    for (const Case& c :
         std::vector<Case>{{"all sound", {true, true, true, true}, 0x07, 0, false},
                           {"blank", {false, false, false, false}, 0, 0, true},
                           {"block 0 lost, slot 0 in use", {false, true, true, true}, 0x01, kSlotDropped, false},
                           {"block 1 lost, no slot dropped", {true, false, true, true}, 0x04, 0, false},
                           {"both identity blocks lost", {false, false, true, true}, 0x07, kIdentityLost, true},
                           {"blocks 1 and 2 lost", {true, false, false, true}, 0x07, 0, true},
                           {"block 3 lost", {true, true, true, false}, 0x03, 0, false},
                           {"block 2 lost, slot 2 in use", {true, true, false, true}, 0x05, kSlotDropped, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<u8>> before;
        for (u32 i = 0; i < 4; i++) {
            before.push_back(Block(i, i == 1 ? 255 : 1, c.mask, 0x40, c.sealed[i]));
            PutFlash(i, before[i]);
        }
        nds->Load(kStore, madeIdentity);
        Wr(kAreaRecord + kSettingsAreaAddress, 0x5A5A5A5A);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Check(), c.result);
        // The blocks as they now stand in the flash, the identity loaded, the area found, the
        // CRC table whole; the verify scratch past the blocks is the work buffer's own.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kAreaRecord + kSettingsAreaAddress, kArea)};
        for (u32 i = 0; i < 256; i++)
            rows.push_back(fentest::At16(kWork + 0x500 + 2 * i, Crc16({static_cast<u8>(i)})));
        for (u32 i = 0; i < 4; i++) rows.push_back({kWork + 256 * i, FlashBlock(i)});
        const std::vector<u8> loaded = c.recreated ? madeIdentity
                                                   : std::vector<u8>(before[c.sealed[0] ? 0 : 1].begin() + 240,
                                                                     before[c.sealed[0] ? 0 : 1].begin() + 254);
        rows.push_back({kStore, loaded});
        ExpectFlashEffect(watch, rows + watch.AsLeftWithin({{kWork + 0x400, kWork + 0x500}}));
        for (u32 i = 0; i < 4; i++) EXPECT_TRUE(Sealed(FlashBlock(i))) << i;
        if (c.recreated) {
            for (u32 i = 0; i < 3; i++) EXPECT_EQ(FlashBlock(i)[kSsKind], 255u);
            for (u32 i = 0; i < 2; i++) {
                const std::vector<u8> b = FlashBlock(i);
                EXPECT_EQ(std::vector<u8>(b.begin() + 240, b.begin() + 254), madeIdentity);
                EXPECT_EQ(b[kSsInUseMask], 0u);
            }
            EXPECT_EQ(FlashBlock(3), std::vector<u8>(256, 0));
            continue;
        }
        // The identity of the sound twin is loaded and kept in both blocks.
        std::vector<u8> identity(before[c.sealed[0] ? 0 : 1].begin() + 240,
                                 before[c.sealed[0] ? 0 : 1].begin() + 254);
        EXPECT_EQ(Bytes(kStore, 14), identity);
        u8 mask = c.mask;
        for (u32 i = 0; i < 3; i++) {
            if (!c.sealed[i]) mask &= static_cast<u8>(~(1u << i));
        }
        for (u32 i = 0; i < 2; i++) {
            const std::vector<u8> b = FlashBlock(i);
            EXPECT_EQ(std::vector<u8>(b.begin() + 240, b.begin() + 254), identity);
            EXPECT_EQ(b[kSsInUseMask], mask);
        }
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(FlashBlock(i)[kSsKind], c.sealed[i] ? before[i][kSsKind] : 255u) << i;
        EXPECT_EQ(FlashBlock(3)[10], c.sealed[3] ? 0x33u : 0u);
    }
}

// The flash reader never fails today, but the check must still give up with the
// read failure code when either read does, before any block is looked at.
TEST_F(SvcAuxSettingsTest, AFailedReadEndsTheStartupCheckWithTheReadFailure) {
    // The whole area's read first (the area found by the real locate), then the locate itself.
    for (u32 failing : {SvcAuxSettingsReadAll_routine.address, SvcAuxSettingsLocate_routine.address}) {
        SCOPED_TRACE(failing == SvcAuxSettingsLocate_routine.address ? "locate" : "read all");
        fentest::callLog.calls.clear();
        Returns(failing, 0);
        EXPECT_EQ(Check(), kReadFailed);
        ExpectCallsTo(failing, {{kWork}});
    }
    ExpectCallsTo(SvcAuxSettingsReadAll_routine.address, {}); // nothing read once the area is not found
}

// Every block sealed with its CRC in the work buffer, then written: the table
// the start-up check would have built, built first by the real routine.
TEST_F(SvcAuxSettingsTest, AllBlocksAreSealedAndWritten) {
    for (u32 i = 0; i < 4; i++) PutFlash(i, std::vector<u8>(256, 0xEE));
    Wr(kAreaRecord + kSettingsAreaAddress, kArea);
    Run(Crc16TableBuild_routine.address, {kWork + 0x500, kCrcPolynomial});
    std::vector<std::vector<u8>> sealed;
    std::vector<fentest::ChangedBytes> rows;
    for (u32 i = 0; i < 4; i++) {
        std::vector<u8> b(256, static_cast<u8>(i + 1));
        nds->Load(kWork + 256 * i, b);
        const u32 crc = Crc16(std::vector<u8>(b.begin(), b.begin() + 254));
        b[254] = static_cast<u8>(crc), b[255] = static_cast<u8>(crc >> 8);
        rows.push_back({kWork + 256 * i + 254, {b[254], b[255]}});
        sealed.push_back(b);
    }
    rows.push_back({kWork + 0x400, sealed[3]}); // the last block's verify read
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxSettingsWriteAll_routine.address, {kWork}), 1u);
        ExpectFlashEffect(watch, rows);
    }
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(FlashBlock(i), sealed[i]) << i;
}

TEST_F(SvcAuxSettingsTest, MarkedBlocksAreWrittenAsTheyStand) {
    for (u32 i = 0; i < 4; i++) PutFlash(i, std::vector<u8>(256, 0xEE));
    Wr(kAreaRecord + kSettingsAreaAddress, kArea);
    for (u32 i = 0; i < 4; i++) nds->Load(kWork + 256 * i, std::vector<u8>(256, static_cast<u8>(i + 1)));
    // Marks are whole words: one set only above its low halfword still marks.
    for (u32 i = 0; i < 4; i++) Wr(kOut + 4 * i, i == 1 ? 0x100 : i == 3 ? 0x00010000 : 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxSettingsWriteMarked_routine.address, {kWork, kOut, kWork + 0x400}), 1u);
        // The blocks and marks only read; the scratch holds the last block's verify read.
        ExpectFlashEffect(watch, {{kWork + 0x400, std::vector<u8>(256, 4)}});
    }
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(FlashBlock(i), std::vector<u8>(256, i == 1 || i == 3 ? i + 1 : 0xEE)) << i;
    EXPECT_EQ(batches.back(), Word(kU));
    // Clear and reset in memory: slot 2 to its last byte, its neighbours kept.
    std::vector<u8> unused(256, 0);
    unused[kSsKind] = 255;
    RunChanging(SvcAuxEntryClear_routine.address, {kWork, 2}, {{kWork + 512, unused}});
    // The four blocks whole: three unused slots, the made identity in blocks 0 and 1, block 3 zero.
    std::vector<u8> blocks(1024, 0);
    for (u32 i = 0; i < 3; i++) blocks[256 * i + kSsKind] = 255;
    for (u32 i = 0; i < 2; i++) std::copy(madeIdentity.begin(), madeIdentity.end(), blocks.begin() + 256 * i + 240);
    Fill(kWork, 0x410, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SvcAuxSettingsReset_routine.address, {kWork}), 0u);
    watch.ExpectChanges({{kWork, blocks}, {kStore, madeIdentity}}); // the packer's store written as it stands
}

} // namespace
