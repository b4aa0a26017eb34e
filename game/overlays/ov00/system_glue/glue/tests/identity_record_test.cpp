// The identity record's seal against a host CRC-32 (reflected, 0xEDB88320,
// start 0xFFFFFFFF, inverted) through the game's own CRC routines; the own
// identity's maker, left to the interpreter here, is doubled by its contract.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_glue_identity_record_test {
namespace {
using namespace ov00;

constexpr u32 kRecord = 0x02108000, kAssigned = 0x02108100;

u32 HostCrc32(const std::vector<u8>& bytes) {
    u32 c = 0xFFFFFFFF;
    for (u8 b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

class GlueIdentityRecordTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        for (u32 pool : {kSirInitPolynomialPool, kSirAssignPolynomialPool, kSirSealPolynomialPool})
            Plant32(pool, 0xEDB88320);
        Plant32(kShFlagsGetMaskPool, 0x3F);
        Plant32(kShFlagsSetMaskPool, 0x3F);
        Plant32(kShFlagsSetRoutinePool, SysgBitFieldSet_routine.address);
        // SysgRandomRecordInit: r0 handle; makes a kind-1 handle of the local number and a random word.
        Fake(SysgRandomRecordInit_routine.address, [this](u32* r) {
            Plant32(r[0], 1u << 11 | 0x12), Plant32(r[0] + 4, 0x3456789A), Plant32(r[0] + 8, 0xBCDEF012);
            r[0] = 1;
        });
        Fill(kRecord, 64, 0xEE);
    }
    bool Sound() { return Peek32(kRecord + kSirCrc) == HostCrc32(Bytes(kRecord, 60)); }
    u32 Modified() {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(SysgIdentityRecordModified_routine, {kRecord}).r0;
        watch.ExpectUnchanged();
        return out;
    }
};

// The last store of the code under test to `address` (a field written over the fill).
fentest::BusStore LastStore(fentest::MemoryWatch& watch, u32 address) {
    fentest::BusStore found{};
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address == address) found = st;
    return found;
}

void Put32(std::vector<u8>& b, u32 at, u32 v) {
    for (u32 i = 0; i < 4; i++) b[at + i] = static_cast<u8>(v >> 8 * i);
}

TEST_F(GlueIdentityRecordTest, CreatedRecordVerifiesOnlyOnceSealed) {
    {
        // The 64 bytes whole: size, own identity, no handle or number, the code, the seal of the
        // bytes as they stood before the modified bit was set, then the bit.
        std::vector<u8> rec(kSysgIdentityRecordBytes, 0);
        Put32(rec, kSirSize, 64), Put32(rec, kSirOwn, 1u << 11 | 0x12), Put32(rec, kSirOwn + 4, 0x3456789A);
        Put32(rec, kSirOwn + 8, 0xBCDEF012), Put32(rec, kSirCode, 0x51463745);
        Put32(rec, kSirCrc, HostCrc32(std::vector<u8>(rec.begin(), rec.begin() + kSirSealedBytes)));
        Put32(rec, kSirFlags, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SysgIdentityRecordInit_routine, {kRecord, 0x51463745});
        watch.ExpectChanges({{kRecord, rec}});
        // Over the cleared record the size, number, code and flags go in as words.
        for (auto [field, value] : std::vector<std::pair<u32, u32>>{
                 {kSirSize, 64}, {kSirNumber, 0}, {kSirCode, 0x51463745}, {kSirFlags, 1}})
            EXPECT_EQ(LastStore(watch, kRecord + field), (fentest::BusStore{kRecord + field, 4, value})) << field;
    }
    EXPECT_EQ(Peek32(kRecord + kSirSize), 64u);
    EXPECT_EQ(Peek32(kRecord + kSirOwn), 1u << 11 | 0x12);
    ExpectCallsTo(SysgRandomRecordInit_routine, {{kRecord + kSirOwn}});
    EXPECT_EQ(Bytes(kRecord + kSirHandle, 16), std::vector<u8>(16, 0));
    EXPECT_EQ(Peek32(kRecord + kSirCode), 0x51463745u);
    EXPECT_EQ(Bytes(kRecord + 40, 20), std::vector<u8>(20, 0));
    EXPECT_EQ(Modified(), 1u);
    EXPECT_FALSE(Sound()) << "sealed before the modified bit was set";
    {
        // The seal clears the modified bit, then stores the CRC of the 60 bytes
        // before it: the one Init stored before it set the bit.
        const u32 flags = Peek32(kRecord + kSirFlags), crc = Peek32(kRecord + kSirCrc);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SysgIdentityRecordSeal_routine, {kRecord});
        watch.ExpectStores({{kRecord + kSirFlags, 4, flags & ~1u}, {kRecord + kSirCrc, 4, crc}});
    }
    EXPECT_EQ(Modified(), 0u);
    {
        // Other flag bits in every byte stay through the seal and sit under the CRC.
        Plant32(kRecord + kSirFlags, 0xC3A55A81);
        std::vector<u8> rec = Bytes(kRecord, kSysgIdentityRecordBytes);
        Put32(rec, kSirFlags, 0xC3A55A80);
        Put32(rec, kSirCrc, HostCrc32(std::vector<u8>(rec.begin(), rec.begin() + kSirSealedBytes)));
        fentest::MemoryWatch watch = WatchMemory();
        Call(SysgIdentityRecordSeal_routine, {kRecord});
        watch.ExpectChanges({{kRecord, rec}});
        EXPECT_EQ(LastStore(watch, kRecord + kSirFlags), (fentest::BusStore{kRecord + kSirFlags, 4, 0xC3A55A80}));
    }
    EXPECT_EQ(Modified(), 0u) << "only bit 0 tells";
    EXPECT_TRUE(Sound());
    Put8(kRecord + 45, 1);
    EXPECT_FALSE(Sound());
}

TEST_F(GlueIdentityRecordTest, AssignmentsStoreTheHandleAndNumber) {
    Call(SysgIdentityRecordInit_routine, {kRecord, 0x41424344});
    Call(SysgIdentityRecordSeal_routine, {kRecord});
    Plant32(kAssigned, 2u << 11 | 0x7F), Plant32(kAssigned + 4, 0x89AB1234), Plant32(kAssigned + 8, 0xF0E1D255);
    Plant32(kRecord + kSirFlags, 0x8C3A5A50); // other flag bits in every byte, the modified bit clear
    {
        // The handle's twelve bytes and the number, sealed over the flags as they were, then the bit.
        std::vector<u8> rec = Bytes(kRecord, kSysgIdentityRecordBytes);
        const std::vector<u8> handle = Bytes(kAssigned, 12);
        std::copy(handle.begin(), handle.end(), rec.begin() + kSirHandle);
        Put32(rec, kSirNumber, 0x80561234);
        Put32(rec, kSirCrc, HostCrc32(std::vector<u8>(rec.begin(), rec.begin() + kSirSealedBytes)));
        Put32(rec, kSirFlags, Peek32(kRecord + kSirFlags) | 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SysgRecordCrc_routine, {kRecord, kAssigned, 0x80561234});
        watch.ExpectChanges({{kRecord, rec}});
        EXPECT_EQ(LastStore(watch, kRecord + kSirFlags), (fentest::BusStore{kRecord + kSirFlags, 4, 0x8C3A5A51}));
    }
    EXPECT_EQ(Bytes(kRecord + kSirHandle, 12), Bytes(kAssigned, 12));
    EXPECT_EQ(Peek32(kRecord + kSirNumber), 0x80561234u);
    EXPECT_EQ(Modified(), 1u);
    EXPECT_FALSE(Sound());
    // A second assignment seals with the bit already set: sound while modified.
    Call(SysgRecordCrc_routine, {kRecord, kAssigned, 0xF7654321});
    EXPECT_EQ(Modified(), 1u);
    EXPECT_TRUE(Sound());
}

} // namespace
} // namespace ov0_glue_identity_record_test
