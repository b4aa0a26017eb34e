// The console's own handle and whether a handle holds its number, over the
// settings routines' real identity reader: the station identity is planted
// in its packed store (two 43-bit numbers), which the reader unpacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_glue_local_identity_test {
namespace {
using namespace ov00;

constexpr u32 kStore = 0x02108000, kHandle = 0x02108100, kRecord = 0x02108200;
constexpr std::uint64_t kPrimary = 0x2AB12345678ull, kSecondary = 0x0CD9ABCDEF0ull;

class GlueLocalIdentityTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kShHighGetMaskPool, 0x7FF);
        Plant32(kShFlagsGetMaskPool, 0x3F);
        // The station identity's store behind the reader's words.
        Plant32(0x022ED528, kStore), Plant32(0x022ED530, kStore + 5), Plant32(0x022ED534, kStore + 10);
        Plant32(0x022ED53C, kStore + 12), Plant32(0x022ED52C, 0x7FF), Plant32(0x022ED538, 0x3FF);
    }
    // The packed store: 43 + 43 + 10 bits little-endian, then the generator word.
    void Identity(std::uint64_t primary, std::uint64_t secondary) {
        std::vector<u8> out(14, 0);
        auto put = [&](u32 at, std::uint64_t v, u32 bits) {
            for (u32 i = 0; i < bits; i++)
                if (v >> i & 1) out[(at + i) / 8] |= static_cast<u8>(1u << ((at + i) % 8));
        };
        put(0, primary, 43), put(43, secondary, 43);
        for (u32 i = 0; i < out.size(); i++) Put8(kStore + i, out[i]);
    }
    // A handle of `kind` holding `number`; flag bits above the kind are set so
    // that they must not take part.
    void Handle(u32 at, u32 kind, std::uint64_t number) {
        Plant32(at, (0x38u | kind) << kShFlagShift | static_cast<u32>(number >> 32));
        Plant32(at + 4, static_cast<u32>(number));
        Plant32(at + 8, 0x5EED5EED);
    }
};

TEST_F(GlueLocalIdentityTest, AHandleIsLocalByThePrimaryNumberOrWithoutOneTheSecondary) {
    struct Case {
        std::uint64_t primary, handle;
        u32 local;
    };
    for (const Case& c :
         {Case{kPrimary, kPrimary, 1}, Case{kPrimary, kSecondary, 0}, Case{kPrimary, kPrimary ^ 0x100000000ull, 0},
          Case{kPrimary, kPrimary ^ 1, 0}, Case{kPrimary, kPrimary ^ 0x10000ull, 0}, // the low word's upper half
          Case{0, kSecondary, 1}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.primary << " " << c.handle);
        Identity(c.primary, kSecondary);
        Handle(kHandle, 1, c.handle);
        EXPECT_EQ(CallChanging(SysgHandleIsLocal_routine, {kHandle}, {}), c.local);
    }
}

TEST_F(GlueLocalIdentityTest, ARecordIsLocalWhenItsHandleIsEmptyOrHoldsThePrimaryNumber) {
    struct Case {
        std::uint64_t primary;
        u32 kind;
        std::uint64_t handle;
        u32 local;
    };
    for (const Case& c :
         {Case{kPrimary, 1, kPrimary, 1}, Case{kPrimary, 3, kPrimary, 1}, Case{kPrimary, 1, kSecondary, 0},
          Case{kPrimary, 2, kPrimary, 1}, Case{kPrimary, 1, kPrimary ^ 0x40000000000ull, 0},
          Case{kPrimary, 1, kPrimary ^ 0x80000000ull, 0}, Case{0, 1, kSecondary, 0}, Case{0, 0, kSecondary, 1},
          Case{0, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.primary << " " << c.kind << " " << c.handle);
        Identity(c.primary, kSecondary);
        Handle(kRecord + kSirHandle, c.kind, c.handle);
        EXPECT_EQ(CallChanging(SysgRecordIsLocal_routine, {kRecord}, {}), c.local);
    }
}

// The own handle over the system's real entropy gathering, its sources
// planted: the local number, the second word from the XOR of the eight
// gathered words, kind 1 with the other flags kept.
TEST_F(GlueLocalIdentityTest, TheOwnHandleTakesTheLocalNumberAndAWordFromTheEntropy) {
    constexpr u32 kSources = 0x02110000, kGathered = 0x02118000;
    constexpr std::uint64_t kMultiplier = 0x5851F42D4C957F2Dull;
    constexpr u32 kIncrement = 0x14057B7F;
    Plant32(0x0207BC10, kSources), Plant32(0x0207BC14, kSources + 0x1000), Plant32(0x0207BC18, kSources + 0x2000);
    Plant32(0x0207BC1C, kSources + 0x3600), Plant32(0x0207AEF0, kSources + 0x4000);
    for (u32 at = kSources; at < kSources + 0x4010; at += 4) Plant32(at, at * 0x9E3779B9u ^ 0x5BD1E995u);
    Plant32(0x022DB6EC, static_cast<u32>(kMultiplier)), Plant32(0x022DB6F0, static_cast<u32>(kMultiplier >> 32));
    Plant32(0x022DB6F4, kIncrement);
    Plant32(kShHighSetMaskPool, 0x7FF), Plant32(kShFlagsSetMaskPool, 0x3F);
    Plant32(kShFlagsSetRoutinePool, SysgBitFieldSet_routine.address);
    Call(SysEntropyGather_routine, {kGathered});
    u32 mixed = 0;
    for (u32 i = 0; i < 8; i++) mixed ^= Peek32(kGathered + 4 * i);
    const u32 extra = static_cast<u32>((mixed * kMultiplier + kIncrement) >> 32);
    for (const std::uint64_t primary : {kPrimary, std::uint64_t{0}}) {
        SCOPED_TRACE(primary);
        Identity(primary, kSecondary);
        Handle(kHandle, 2, 0x7FFFFFFFFFFull);
        PlantDistinct(kHandle + 12, 4, 1); // the word after the handle
        const std::uint64_t number = primary != 0 ? primary : kSecondary;
        // The handle's three words and nothing past them.
        EXPECT_EQ(
            CallChanging(SysgRandomRecordInit_routine, {kHandle},
                         {fentest::At32(kHandle, (0x38u | 1) << kShFlagShift | static_cast<u32>(number >> 32)),
                          fentest::At32(kHandle + 4, static_cast<u32>(number)), fentest::At32(kHandle + 8, extra)}),
            1u)
            << "the kind's store";
    }
}

} // namespace
} // namespace ov0_glue_local_identity_test
