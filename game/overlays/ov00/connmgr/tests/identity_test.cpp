// The station identity's packed form against a bit-string model, and its
// save into blocks 0 and 1 of the settings area on the scripted flash.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connmgr/tests/flash_fixture.h"

namespace {
using namespace flashtest;

class SvcAuxIdentityTest : public SvcAuxFlashTest {
protected:
    static constexpr u32 kStore = 0x0219A000, kRecordA = 0x0219A100, kRecordB = 0x0219A200, kWork = 0x0219B000,
                         kArea = 0x3F400, kCrcPolynomial = 0xA001;
    void SetUp() override {
        SvcAuxFlashTest::SetUp();
        for (u32 pool : {0x022EE000u, 0x022ED528u, 0x022ED618u, 0x022EE014u}) Wr(pool, kStore);
        Wr(0x022ED530, kStore + 5), Wr(0x022ED534, kStore + 10);
        Wr(0x022EE004, kStore + 6);
        for (u32 pool : {0x022EE008u, 0x022ED53Cu}) Wr(pool, kStore + 12);
        Wr(0x022ED52C, 0x7FF), Wr(0x022ED538, 0x3FF);
        Wr(0x022ED614, kCrcPolynomial);
        Wr(kAreaRecord + kSettingsAreaAddress, kArea);
        idleStatus = kFlashWriteEnabled; // writes go through at once
    }
    void PutIdentity(u32 at, fen::u64 primary, fen::u64 secondary, u32 shortValue, u32 generator) {
        Wr(at, static_cast<u32>(primary)), Wr(at + 4, static_cast<u32>(primary >> 32));
        Wr(at + 8, static_cast<u32>(secondary)), Wr(at + 12, static_cast<u32>(secondary >> 32));
        Wr16(at + 16, shortValue), Wr16(at + 18, generator);
    }
    // The 112-bit little-endian bit string: 43 + 43 + 10 bits, then the generator word.
    static std::vector<u8> Packed(fen::u64 primary, fen::u64 secondary, u32 shortValue, u32 generator) {
        std::vector<u8> out(14, 0);
        auto put = [&](u32 at, fen::u64 v, u32 bits) {
            for (u32 i = 0; i < bits; i++)
                if (v >> i & 1) out[(at + i) / 8] |= static_cast<u8>(1u << ((at + i) % 8));
        };
        put(0, primary, 43), put(43, secondary, 43), put(86, shortValue, 10), put(96, generator, 16);
        return out;
    }
    // The reflected CRC-16 with start 0, as the area's blocks are sealed.
    static u32 Crc16(const std::vector<u8>& data) {
        u32 crc = 0;
        for (u8 b : data) {
            crc ^= b;
            for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
        }
        return crc;
    }
};

TEST_F(SvcAuxIdentityTest, PackAndUnpackFollowTheBitString) {
    struct Case {
        fen::u64 primary, secondary;
        u32 shortValue, generator;
    };
    for (const Case& c : {Case{0x7FFFFFFFFFFull, 0, 0x3FF, 0xABCD}, Case{0, 0x7FFFFFFFFFFull, 0, 0},
                          Case{0x123456789ABull, 0x0FEDCBA9876ull, 0x2A5, 0x0102}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(c.primary);
        PutIdentity(kRecordA, c.primary, c.secondary, c.shortValue, c.generator);
        EXPECT_EQ(Run(SvcAuxIdentityPack_routine.address, {kRecordA}), kStore);
        EXPECT_EQ(Bytes(kStore, 14), Packed(c.primary, c.secondary, c.shortValue, c.generator));
        Fill(kRecordB, 20, 0xEE);
        Run(SvcqStationIdBuild_routine.address, {kRecordB});
        EXPECT_EQ(Bytes(kRecordB, 20), Bytes(kRecordA, 20));
    }
    EXPECT_EQ(Packed(0x7FFFFFFFFFFull, 0, 0x3FF, 0xABCD),
              (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0, 0, 0xC0, 0xFF, 0xCD, 0xAB}));
    // Wider values lose their upper bits.
    PutIdentity(kRecordA, 0xFFFFFFFFFFFFFFFFull, 0xFFFFF80000000000ull, 0xFC00, 7);
    Run(SvcAuxIdentityPack_routine.address, {kRecordA});
    EXPECT_EQ(Bytes(kStore, 14), Packed(0x7FFFFFFFFFFull, 0, 0, 7));
    EXPECT_EQ(Run(SvcAuxPackedIdentityStore_routine.address, {}), kStore);
}

TEST_F(SvcAuxIdentityTest, TheStoredNumbersAndWhetherTheyAreEmpty) {
    nds->Load(kStore, Packed(0, 0, 5, 6));
    EXPECT_EQ(Run(SvcAuxIdentityIsEmpty_routine.address, {}), 1u);
    Run(SvcAuxIdentityNumbersGet_routine.address, {kRecordA});
    EXPECT_EQ(Bytes(kRecordA, 20), std::vector<u8>(20, 0));
    nds->Load(kStore, Packed(0, 0x40000000000ull, 5, 6));
    EXPECT_EQ(Run(SvcAuxIdentityIsEmpty_routine.address, {}), 0u);
    nds->Load(kStore, Packed(0x100000000ull, 9, 5, 6));
    EXPECT_EQ(Run(SvcAuxIdentityIsEmpty_routine.address, {}), 0u);
    Run(SvcAuxIdentityNumbersGet_routine.address, {kRecordA});
    EXPECT_EQ((std::vector<u32>{Rd(kRecordA), Rd(kRecordA + 4), Rd(kRecordA + 8), Rd(kRecordA + 12), Rd(kRecordA + 16)}),
              (std::vector<u32>{0, 1, 9, 0, 1}));
}

TEST_F(SvcAuxIdentityTest, SaveRewritesBothBlocksWithTheIdentityAndTheirSeals) {
    for (u32 i = 0; i < 512; i++) flash[kArea + i] = static_cast<u8>(i * 3 + 1);
    for (u32 i = 512; i < 1024; i++) flash[kArea + i] = 0x99;
    PutIdentity(kRecordA, 0x55, 0x123456789ull, 0x3E7, 0x4242);
    EXPECT_EQ(Run(SvcAuxIdentitySave_routine.address, {kRecordA, kWork}), 1u);
    const std::vector<u8> packed = Packed(0x55, 0x123456789ull, 0x3E7, 0x4242);
    for (u32 block = 0; block < 2; block++) {
        SCOPED_TRACE(block);
        std::vector<u8> expect;
        for (u32 i = 0; i < 256; i++) expect.push_back(static_cast<u8>((block * 256 + i) * 3 + 1));
        std::copy(packed.begin(), packed.end(), expect.begin() + 240);
        const u32 crc = Crc16(std::vector<u8>(expect.begin(), expect.begin() + 254));
        expect[254] = static_cast<u8>(crc), expect[255] = static_cast<u8>(crc >> 8);
        std::vector<u8> got;
        for (u32 i = 0; i < 256; i++) got.push_back(flash[kArea + block * 256 + i]);
        EXPECT_EQ(got, expect);
    }
    EXPECT_EQ(flash[kArea + 512], 0x99) << "blocks 2 and 3 untouched";
    EXPECT_EQ(batches.back(), Word(kU)) << "closed";
}

TEST_F(SvcAuxIdentityTest, ResaveKeepsTheStoredNumbersAndRenewSavesOnlyAMadeIdentity) {
    nds->Load(kStore, Packed(0x77, 0x88, 1, 2));
    PutIdentity(kRecordA, 0x11, 0x22, 0x155, 0x9999);
    EXPECT_EQ(Run(SvcAuxIdentityResave_routine.address, {kRecordA, kWork}), 1u);
    EXPECT_EQ(Bytes(kStore, 14), Packed(0x77, 0x88, 0x155, 0x9999));
    EXPECT_EQ(flash[kArea + 240], 0x77);
    // The maker is left to the interpreter; (record) -> 1 made, 0 clock failure.
    for (u32 made : {0u, 1u}) {
        SCOPED_TRACE(made);
        batches.clear();
        Fake(SvcAuxProfileBuild_routine.address, [this, made](u32* r) {
            PutIdentity(r[0], 0, 0x3456, 0x2A, 0x77);
            return made;
        });
        EXPECT_EQ(Run(SvcAuxIdentityRenew_routine.address, {kWork}), made);
        EXPECT_EQ(batches.empty(), made == 0) << "nothing written without an identity";
        if (made) EXPECT_EQ(Bytes(kStore, 14), Packed(0, 0x3456, 0x2A, 0x77));
    }
}

} // namespace
