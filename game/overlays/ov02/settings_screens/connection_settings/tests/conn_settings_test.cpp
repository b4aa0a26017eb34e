// The connection settings block on the real heap, with the real CRC table
// builder, copies, comparisons and slot commits. Overlay 0's storage and
// address routines run in the interpreter and stand as doubles per their
// contracts, as does the decimal conversion (see below).
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace conn_settings_test {
namespace {
using namespace ov02test;

class Ov2ConnSettingsTest : public Ov2Test {
protected:
    static constexpr u32 kGlobal = 0x02118000, kZeroAddress = 0x02118010, kBlockBytes = 1784;
    static constexpr u32 kIdentity[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        for (u32 pool : {kSettingsCreatePool, kSettingsAutoAddrPool, kSettingsAutoServerPool, kSettingsSetNamePool,
                         kSettingsGetNamePool, kSettingsStatusPool, kSettingsEditLoadPool, kSettingsBuildPool,
                         kSettingsGetPool, kSettingsErasePool, kSettingsResetPool})
            Plant32(pool, kGlobal);
        Plant32(kSettingsSizePool, kBlockBytes), Plant32(kSettingsPolynomialPool, 0xA001);
        Plant32(kSettingsAutoValuePool, kZeroAddress), Plant32(kZeroAddress, 0);
        Spy(SvcAuxSettingsReadAll_routine.address);
        // SvcAuxMaskFromPrefix (length, destination): the mask of that many leading one bits.
        Fake(SvcAuxMaskFromPrefix_routine.address, [](u32* r) {
            const u32 mask = r[0] == 0 ? 0 : ~0u << (32 - std::min<u32>(r[0], 32));
            for (u32 i = 0; i < 4; i++) RecompWrite8(r[1] + i, mask >> (24 - 8 * i));
        });
        // SvcAuxPrefixFromMask (mask): its one bits.
        Fake(SvcAuxPrefixFromMask_routine.address, [](u32* r) {
            u32 n = 0;
            for (u32 i = 0; i < 4; i++) n += std::popcount(static_cast<unsigned>(RecompRead8(r[0] + i)));
            return n;
        });
        Fake(SvcAuxProfileBuild_routine.address, [](u32* r) {
            for (u32 i = 0; i < 14; i++) RecompWrite8(r[0] + i, kIdentity[i] - 1);
        });
        Fake(SvcAuxIdentityPack_routine.address, [](u32* r) {
            for (u32 i = 0; i < 14; i++) RecompWrite8(r[0] + i, RecompRead8(r[0] + i) + 1);
        });
        // SvcAuxSettingsWriteMarked (image, four flag words, work block): the slots flagged, per write.
        Fake(SvcAuxSettingsWriteMarked_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Block());
            std::vector<u32> slots;
            for (u32 k = 0; k < 4; k++)
                if (RecompRead32(r[1] + 4 * k) != 0) slots.push_back(k);
            written.push_back(slots);
        });
        // StrToInt (text): the decimal value after leading blanks (its converter's reader and
        // character tables are the C library's fixture).
        Fake(StrToInt_routine.address, [this](u32* r) {
            std::string text;
            for (u32 i = 0; i < 4; i++) text.push_back(static_cast<char>(RecompRead8(r[0] + i)));
            converted.push_back(text);
            u32 a = r[0], v = 0;
            while (RecompRead8(a) == ' ') a++;
            for (u8 c; (c = RecompRead8(a)) >= '0' && c <= '9'; a++) v = 10 * v + (c - '0');
            return v;
        });
        Call(Ov2SettingsCreate_routine, {});
        ForgetCalls();
    }
    u32 Block() { return Peek32(kGlobal); }
    u32 Slot(u32 i) { return Block() + 256 * i; }
    u32 Edit() { return Block() + kSettingsWork; }
    // The CRC-16 (reflected polynomial 0xA001, from 0) of a slot's first 254 bytes, and the one it holds.
    u32 Crc(u32 slot) {
        u32 crc = 0;
        for (u32 i = 0; i < 254; i++) {
            crc ^= Peek8(Slot(slot) + i);
            for (int b = 0; b < 8; b++) crc = crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1;
        }
        return crc;
    }
    u32 HeldCrc(u32 slot) { return Peek16(Slot(slot) + 254); }
    // Slot 0's in-use mask of slots 0 to 2.
    void InUse(u32 mask) { Put8(Slot(0) + 239, mask); }
    std::vector<std::vector<u32>> written;
    std::vector<std::string> converted; // the four bytes of each text StrToInt was given
    void PlantSlotPattern(u32 slot) {
        for (u32 i = 0; i < 256; i++) Put8(Slot(slot) + i, (i * 7 + slot) & 0xFF);
    }
};

TEST_F(Ov2ConnSettingsTest, CreateBuildsTheReflectedCrcTableAndFillsTheBlockFromStorage) {
    const u32 block = Block();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block % 32, 0u);
    for (u32 i : {0u, 1u, 0x80u, 0xFFu}) {
        u32 crc = i;
        for (int b = 0; b < 8; b++) crc = crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1;
        EXPECT_EQ(Peek16(block + kSettingsCrcTable + 2 * i), crc) << i;
    }
    CreateHeap();
    Plant32(kGlobal, 0x5A5A5A5A);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SettingsCreate_routine, {});
    ExpectAllocation(Block(), kBlockBytes, 32);
    // The block zeroed, its word, the whole table (the last entry too), then the storage read into it.
    ChangedBytes table{Block() + kSettingsCrcTable, {}};
    for (u32 i = 0; i < 256; i++) {
        u32 crc = i;
        for (int b = 0; b < 8; b++) crc = crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1;
        table.bytes.push_back(static_cast<u8>(crc)), table.bytes.push_back(static_cast<u8>(crc >> 8));
    }
    watch.ExpectChanges(HeapBookkeeping() +
                        std::vector{ZerosAt(Block(), kBlockBytes), table, At32(kGlobal, Block())});
    ExpectCallsTo(SvcAuxSettingsReadAll_routine, {{Block()}});
}

TEST_F(Ov2ConnSettingsTest, EditLoadCopiesTheSlotAndMarksAutomaticAddressesAndServers) {
    struct Case {
        bool address, server1, server2;
        u32 autoAddr, autoServer;
    } cases[] = {
        {true, true, true, 1, 1}, {true, true, false, 1, 0}, {false, false, true, 0, 0}, {false, true, true, 0, 1}};
    for (const Case& c : cases) {
        PlantSlotPattern(2);
        if (c.address) Plant32(Slot(2) + kSlotAddress, 0);
        if (c.server1) Plant32(Slot(2) + kSlotServers, 0);
        if (c.server2) Plant32(Slot(2) + kSlotServer2, 0);
        Put8(Slot(2) + kSlotMaskLength, 20);
        PlantDistinct(Edit(), 256, 0x3B); // the edit copy's tail past the flags stays
        CallChanging(Ov2SettingsEditLoad_routine, {2},
                     {{Edit(), Bytes(Slot(2), 240)},
                      {Edit() + kWorkReserved, {0xFF, 0xFF, 0xF0, 0x00}},
                      At8(Edit() + kWorkSlot, 2),
                      At8(Edit() + kWorkFlagA, c.autoAddr),
                      At8(Edit() + kWorkFlagB, c.autoServer)});
        ExpectCallsTo(SvcAuxMaskFromPrefix_routine, {{20, Edit() + kWorkReserved}});
        ForgetCalls();
    }
}

TEST_F(Ov2ConnSettingsTest, BuildWritesTheEditCopyBackWithAutomaticFieldsAsZeros) {
    struct Case {
        u32 autoAddr, autoServer;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        ForgetCalls(), written.clear();
        Fill(Slot(1), 256, 0xEE);
        InUse(0b010);
        for (u32 i = 0; i < 240; i++) Put8(Edit() + i, i);
        PlantBytes(Edit() + kWorkReserved, {0xFF, 0xFF, 0xFF, 0x00});
        Put8(Edit() + kWorkSlot, 1), Put8(Edit() + kWorkFlagA, c.autoAddr), Put8(Edit() + kWorkFlagB, c.autoServer);
        Put8(Edit() + kWorkFlagB + 1, 0x5C); // the flags are bytes: a wider read takes this one in
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepSettingsBuild_routine, {});
        std::vector<u8> slot(240);
        for (u32 i = 0; i < 240; i++) {
            const bool address = i >= kSlotAddress && i < kSlotAddress + 8, servers = i >= kSlotServers && i < 208;
            slot[i] = i == kSlotMaskLength                                   ? (c.autoAddr ? 0 : 24)
                      : (address && c.autoAddr) || (servers && c.autoServer) ? 0
                                                                             : i;
        }
        // Over the settings block (the commit's flag words are its own heap block): the identification
        // record (+240) stays, the checksum follows the new bytes.
        watch.ExpectChangesWithin({{Block(), Block() + kBlockBytes}}, {{Slot(1), slot}, At16(Slot(1) + 254, Crc(1))});
        // The addresses and servers are written as words after the copy, whether zeros or the copy's own
        // bytes again: the last store to each is a whole word.
        for (u32 field : {kSlotAddress, kSlotAddress2, kSlotServers, kSlotServer2}) {
            u32 width = 0;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address == Slot(1) + field) width = st.width;
            EXPECT_EQ(width, 4u) << field;
        }
        // The length of the edit copy's 4-byte mask, unless the address is automatic.
        ExpectCallsTo(SvcAuxPrefixFromMask_routine, c.autoAddr
                                                        ? std::vector<std::vector<u32>>{}
                                                        : std::vector<std::vector<u32>>{{Edit() + kWorkReserved}});
        EXPECT_EQ(written, (std::vector<std::vector<u32>>{{1}})) << "slot 1 committed, still in use";
        EXPECT_EQ(HeldCrc(1), Crc(1));
    }
}

TEST_F(Ov2ConnSettingsTest, EraseFreesTheSlotAndKeepsItsTail) {
    PlantSlotPattern(1);
    InUse(0b011);
    const auto before = Bytes(Slot(1), 256);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SettingsSlotErase_routine, {1});
    // The tail kept but for the in-use mask's copy (bit 1 cleared) and the checksum.
    std::vector<u8> slot(240, 0);
    slot[kWorkStatus] = 0xFF, slot[239] = before[239] & ~2u;
    watch.ExpectChangesWithin(
        {{Block(), Block() + kBlockBytes}},
        {{Slot(1), slot}, At16(Slot(1) + 254, Crc(1)), At8(Slot(0) + 239, 0b001), At16(Slot(0) + 254, Crc(0))});
    EXPECT_EQ(CallChanging(Ov2SettingsSlotStatus_routine, {1}, {}), 0xFFu);
    EXPECT_EQ(Peek8(Slot(0) + 239), 0b001u);
    EXPECT_EQ(written, (std::vector<std::vector<u32>>{{0, 1}})) << "slot 1 and the mask's two copies";
    EXPECT_EQ(HeldCrc(0), Crc(0));
    EXPECT_EQ(HeldCrc(1), Crc(1));
    // Each slot's own status byte, read unsigned (slot 2 the last).
    for (u32 i = 0; i < 3; i++) Put8(Slot(i) + kWorkStatus, 0x81 + i);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(CallChanging(Ov2SettingsSlotStatus_routine, {i}, {}), 0x81 + i) << i;
}

TEST_F(Ov2ConnSettingsTest, ResetFreesEverySlotAndGivesTheFirstTwoTheIdentificationRecord) {
    Fill(Block(), 1024, 0x5A);
    MemoryWatch watch = WatchMemory();
    Call(Ov2SettingsReset_routine, {});
    const std::vector<u8> identity(std::begin(kIdentity), std::end(kIdentity));
    std::vector<ChangedBytes> rows;
    for (u32 s = 0; s < 4; s++) {
        std::vector<u8> slot(254, 0);
        if (s < 3) slot[kWorkStatus] = 0xFF;
        if (s < 2) std::copy(identity.begin(), identity.end(), slot.begin() + 240);
        rows.push_back({Slot(s), slot}), rows.push_back(At16(Slot(s) + 254, Crc(s)));
    }
    // Over the settings block: the four slots whole, the edit copy untouched.
    watch.ExpectChangesWithin({{Block(), Block() + kBlockBytes}}, rows);
    EXPECT_EQ(written, (std::vector<std::vector<u32>>{{0}, {1}, {2}, {3}})) << "each slot committed on its own";
    // The record is built and packed in one local buffer of the reset's frame.
    const auto built = CallsTo(SvcAuxProfileBuild_routine.address);
    ASSERT_EQ(built.size(), 1u);
    const u32 buffer = built[0].r0;
    EXPECT_LT(buffer, kStackTop);
    EXPECT_GE(buffer, built[0].sp);
    ExpectCallsTo(SvcAuxProfileBuild_routine, {{buffer}});
    ExpectCallsTo(SvcAuxIdentityPack_routine, {{buffer}});
}

TEST_F(Ov2ConnSettingsTest, NameAndFlagAccessorsWorkOnTheEditCopy) {
    constexpr u32 kName = 0x02119000, kCopy = 0x0234AC00, kOut = 0x02119100;
    for (u32 i = 0; i < 40; i++) Put8(kName + i, 'a' + i % 26);
    PlantDistinct(Edit(), 256, 0x45);
    // 32 bytes of the name (no end of its own) and the slot's status: in use.
    CallChanging(Ov2SettingsEditSetName_routine, {kName},
                 {{Edit() + kWorkName, Bytes(kName, 32)}, At8(Edit() + kWorkStatus, 0)});
    Plant32(kSettingsGetNameCopyPool, kCopy);
    Ov2Double(kCopy);
    CallChanging(Ov2SettingsEditGetName_routine, {kOut}, {});
    ExpectCallsTo(kCopy, {{Edit() + kWorkName, kOut, 32}});
    CallChanging(Ov2SettingsEditSetAutoAddr_routine, {1}, {At8(Edit() + kWorkFlagA, 1)});
    CallChanging(Ov2SettingsEditSetAutoServer_routine, {0}, {At8(Edit() + kWorkFlagB, 0)});
    EXPECT_EQ(CallChanging(Ov2StepWordGetC_routine, {}, {}), Block());
}

TEST_F(Ov2ConnSettingsTest, AddressTextGivesFourBytesFromFieldsOfThreeCharacters) {
    constexpr u32 kText = 0x02119200, kOut = 0x02119300;
    struct Case {
        std::vector<u8> text, bytes;
        std::vector<std::string> converted; // each field's local text, leading zero bytes as blanks
    };
    const std::string z(1, '\0');
    const Case cases[] = {
        {{'1', '9', '2', '1', '6', '8', '0', '0', '1', '0', '1', '0'},
         {192, 168, 1, 10},
         {"192" + z, "168" + z, "001" + z, "010" + z}},
        {{0, '4', '2', 0, 0, '7', 0, 0, 0, '2', '5', '5'},
         {42, 7, 0, 255},
         {" 42" + z, "  7" + z, "   " + z, "255" + z}},
        {{'0', '0', '0', '3', '0', '0', '0', '9', '9', 0, 0, 0},
         {0, 44, 99, 0},
         {"000" + z, "300" + z, "099" + z, "   " + z}},
        // Only the leading zeros become blanks: a zero after a digit ends the number there.
        {{'2', 0, '5', 0, '3', 0, '9', '9', '9', '1', '2', '8'},
         {2, 3, 999 & 0xFF, 128},
         {"2" + z + "5" + z, " 3" + z + z, "999" + z, "128" + z}},
    };
    for (const Case& c : cases) {
        PlantBytes(kText, c.text);
        Fill(kOut, 8, 0xCC);
        converted.clear();
        CallChanging(Ov2AddressTextParse_routine, {kText, kOut}, {{kOut, c.bytes}});
        EXPECT_EQ(converted, c.converted);
    }
}

} // namespace
} // namespace conn_settings_test
