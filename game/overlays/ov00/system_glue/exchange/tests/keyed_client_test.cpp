// The keyed client's routines that stand without its record: the support
// layer's exchange lookup over a planted list, the base64 length, and the
// request build without the direct answer, whose callee (not translated)
// is a recording double checked against its own arguments.
#include <gtest/gtest.h>

#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"
#include "game/tests/fixture/game_test.h"

namespace keyed_client_test {
namespace {
using namespace ov00;

class KeyedClientTest : public fentest::GameTest {
protected:
    static constexpr u32 kHead = 0x02108000, kNodes = 0x02108100;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSvcAuxListHeadPool, kHead);
    }
    // The list of nodes with these keys, first to last.
    void PlantList(std::initializer_list<u32> keys) {
        u32 next = 0, i = static_cast<u32>(keys.size());
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
            const u32 node = kNodes + 32 * --i;
            Plant32(node + kSalKey, *it);
            Plant32(node + kSalNext, next);
            next = node;
        }
        Plant32(kHead, next);
    }
};

TEST_F(KeyedClientTest, ListWalkFindsTheFirstNodeWithTheKey) {
    PlantList({});
    EXPECT_EQ(Call(SvcAuxListWalk_routine, {5}).r0, 0u) << "empty list";
    PlantList({5, 9, 9, 0xFFFFFFFF});
    const std::pair<u32, u32> cases[] = {{5, kNodes}, {9, kNodes + 32}, {0xFFFFFFFF, kNodes + 96}, {7, 0}, {0, 0}};
    fentest::MemoryWatch watch = WatchMemory();
    for (auto [key, node] : cases) EXPECT_EQ(Call(SvcAuxListWalk_routine, {key}).r0, node) << key;
    watch.ExpectUnchanged(); // a lookup
}

TEST_F(KeyedClientTest, Base64LengthCountsFourCharactersPerStartedGroup) {
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 4},  {2, 4},   {3, 4},       {4, 8},
                                         {6, 8}, {7, 12}, {52, 72}, {1000, 1336}, {0x80000001, 0xAAAAAAAC}};
    fentest::MemoryWatch watch = WatchMemory();
    for (auto [n, length] : cases) EXPECT_EQ(Call(SvcAuxBase64Length_routine, {n}).r0, length) << n;
    watch.ExpectUnchanged();
}

TEST_F(KeyedClientTest, DefaultRequestBuildAsksForNoDirectAnswer) {
    Fake(SvcAuxAuthRequestBuild_routine.address, [](u32* r) { r[0] = 2; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(
        Call(SvcAuxAuthRequestBuildDefault_routine, {0x02109000, 0x8001E2D4, 0x0210A000, 0x00010028}, {0x022EEE3C})
            .r0,
        2u)
        << "the build's result";
    // (text, number, data, length; callback, direct flag 0)
    ExpectCallsTo(SvcAuxAuthRequestBuild_routine, {{0x02109000, 0x8001E2D4, 0x0210A000, 0x00010028, 0x022EEE3C, 0}});
    watch.ExpectUnchanged(); // its stack words apart
}


TEST_F(KeyedClientTest, EmptyEntryReturnsAtOnce) {
    for (const fen::Routine* routine : {&SvcAuxAuthNoop_routine})
        EXPECT_EQ(CallDoingNothing(*routine, {0x02345678, 0x5A5B5C5D, 3, 4}).r0, 0x02345678u) << "r0 as it came";
}

} // namespace
} // namespace keyed_client_test
