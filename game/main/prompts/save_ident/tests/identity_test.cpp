// The save identity words, the signature compare and copy, and the header
// template reset.
#include "game/main/prompts/tests/save_fixture.h"

namespace identity_test {
namespace {

using namespace promptstest;

constexpr u32 kText = 0x02200000;

class IdentityTest : public SaveTest {};

TEST_F(IdentityTest, GameIdAndModeWords) {
    PlantDistinct(kIdent, 8);
    struct Case {
        u32 id, isSet;
    } cases[] = {{0xFFFFFFFF, 0}, {0, 1}, {0x12345678, 1}, {0xFFFFFFFE, 1}};
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        Call(GameIdSet_routine, {c.id});
        watch.ExpectChanges({At32(kIdent, c.id)});
        EXPECT_EQ(CallChanging(GameIdGet_routine, {}, {}), c.id);
        EXPECT_EQ(CallChanging(GameIdIsSet_routine, {}, {}), c.isSet) << c.id;
    }
    // Any mode is stored, 3 included; the debug line shows the old and the new.
    for (u32 mode : {3u, 1u, 0x80000000u}) {
        const u32 old = Peek32(kIdent + 4);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SaveModeSet_routine, {mode});
        watch.ExpectChanges({At32(kIdent + 4, mode)});
        ExpectCallList({{DebugFormat256_routine.address, {kFormat, old, mode}}});
        EXPECT_EQ(CallChanging(GlobalWord4Get_routine, {}, {}), mode);
    }
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(SaveIdentClear_routine, {});
    watch.ExpectChanges({At32(kIdent, 0xFFFFFFFF), At32(kIdent + 4, 0)});
    ExpectCallList({{DebugFormat256_routine.address, {kFormat, 0x80000000u}}});
}

TEST_F(IdentityTest, SignatureMatchComparesAtMost32Characters) {
    const std::string sig = kSignatureText;
    struct Case {
        std::string text;
        u32 match;
    } cases[] = {
        {sig, 1}, {sig + "ANYTHING AFTER", 1}, {sig.substr(0, 31), 0}, {sig.substr(0, 31) + "?", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        PlantString(kText, c.text);
        EXPECT_EQ(CallChanging(SaveSignatureMatch_routine, {kText}, {}), c.match) << c.text;
    }
}

TEST_F(IdentityTest, HeaderResetRebuildsTheTemplate) {
    PlantDistinct(kHeaderBlock, 64);
    u32 versionAtCopy = 0;
    Fake(kCopyRoutine, [&](u32* r) {
        copies.push_back({r[0], r[1], r[2]});
        versionAtCopy = Peek32(kHeaderBlock + 36);
        for (u32 i = 0; i < r[2]; i++) Put8(r[0] + i, Peek8(r[1] + i));
        return r[0];
    });
    MemoryWatch watch = WatchMemory();
    Call(SaveHeaderReset_routine, {});
    const std::string sig = kSignatureText;
    // 48 bytes cleared, then the signature, version, state code and progress bytes.
    watch.ExpectChanges({ZerosAt(kHeaderBlock, 48),
                         {kHeaderBlock + 4, std::vector<u8>(sig.begin(), sig.end())},
                         At32(kHeaderBlock + 36, kVersion),
                         At32(kHeaderBlock + 40, kDefaultCode),
                         At8(kHeaderBlock + 44, 0xFF)});
    // The version goes in before the signature, and the byte 0 at +45 lands on the fill's 0, so only the
    // reset's own last stores show it (and +44 a byte wide).
    const std::vector<BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), 3u);
    EXPECT_EQ(std::vector<BusStore>(stores.end() - 3, stores.end()),
              (std::vector<BusStore>{
                  {kHeaderBlock + 40, 4, kDefaultCode}, {kHeaderBlock + 44, 1, 0xFF}, {kHeaderBlock + 45, 1, 0}}));
    EXPECT_EQ(versionAtCopy, kVersion) << "the version is stored before the signature is copied";
    // The copy routine of the game's data gets (destination, signature, 32).
    ExpectCallList({{kCopyRoutine, {kHeaderBlock + 4, kSignature, 32}}});
}

} // namespace
} // namespace identity_test
