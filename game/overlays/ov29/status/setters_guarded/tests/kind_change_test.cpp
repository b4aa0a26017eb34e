// The random kind change: a target that has changed already, an empty
// candidate list, and twenty draws that find only the target's own kind end
// it without a change; a fresh kind with a look is taken with the target's
// new class, animation, +0xEF value and counter, and both names in the
// message; the target's name cut to the routine's buffer. The candidate
// list, the id by modulus, the form kind, the generator, the naming, the
// kind name, the class, the animation start and the log are the real
// routines; the untranslated tile and grid-kind lookups answer by their
// contracts.
#include <string>

#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_gate_fixture.h"

namespace kind_change_test {
namespace {
using namespace status_gate_fixture;

constexpr u32 kAlready = 0x7601, kFail = 0x7602, kSet = 0x7603;
constexpr u32 kQualifyOffset = 0x2C000; // the candidates' qualifying halfwords, 8 bytes apart
constexpr u32 kSideTable = 0x02252000;

class TargetKindChangeTest : public StatusGateFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Put(u32 slot) { return FreshPut(slot); }
    void SetUp() override {
        StatusGateFixture::SetUp();
        SetMs16(kMsLayoutId, 0);
        // Second-side creatures go by their own names.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        const std::pair<u32, u32> words[] = {{0x023173FC, kAlready},       {0x02317400, kFail},
                                             {0x02317408, kSet},           {0x022E7CF4, kModeStatePointerWord},
                                             {0x022E7CF8, kQualifyOffset}, {0x0205449C, 10000},
                                             {0x022F94E0, 9000},           {0x022F94E8, 9100}};
        for (auto [pool, value] : words) Plant32(pool, value);
        // The kinds' side table of the candidate filter: every kind of no blocks.
        Plant32(0x02052818, kSideTable);
        PlantZero(kSideTable, 2 * 600);
        user = Put(1);
        target = Put(5);
        d = Data(target);
        shown.insert(target);
        Put16(d + kDataKindId, 40);
    }
    // Candidate entry i of kind id `kind` (0 ends the list).
    void Candidate(u32 i, u32 kind) {
        Put16(Ms(0x2C964) + 8 * i + 6, kind);
        Put16(Ms(kQualifyOffset) + 8 * i, 1);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(TargetKindChangeTest, NoChangeWithoutAFreshKind) {
    const struct {
        const char* what;
        u32 ef;
        std::vector<u32> kinds;
        u32 text, draws;
        bool live = true;
    } cases[] = {
        {"changed already", 2, {41}, kAlready, 0},
        {"no candidates", 0, {}, kFail, 0},
        {"only its own kind, twenty draws", 3, {40, 40}, kFail, 20},
        {"a target not live, silent (the last row)", 0, {41}, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.live) Free(target);
        Put8(d + kDataHidden, c.ef);
        Put8(d + kDataCounterF0, 9);
        for (u32 i = 0; i < 4; i++) Candidate(i, i < c.kinds.size() ? c.kinds[i] : 0);
        PlantSeed(77);
        ForgetCalls();
        Drain();
        ov29watch::MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        Call(ChangeTargetKind_routine, {user, target});
        watch.ExpectUnchanged();
        EXPECT_EQ(Texts(), c.text ? std::vector<u32>{c.text} : std::vector<u32>{});
        EXPECT_EQ(DrawsTaken(), c.draws);
        EXPECT_EQ(S16(d + kDataKindId), 40);
        EXPECT_EQ(Peek8(d + kDataHidden), c.ef);
        EXPECT_EQ(Peek8(d + kDataCounterF0), 9u);
    }
}

// The target's name goes into a 64-byte buffer on the routine's stack, in
// front of the candidate list: a longer name is cut to 63 characters.
TEST_F(TargetKindChangeTest, LongNameIsCutToItsBuffer) {
    constexpr u32 kRecords = 0x0224E000;
    std::string name;
    for (u32 i = 0; i < 100; i++) name += static_cast<char>('A' + i % 26);
    Plant32(0x02024FC4, kRecords);
    PlantString(kRecords, name);
    Put8(d + kDataHidden, 3);
    for (u32 i = 0; i < 4; i++) Candidate(i, i < 2 ? 40 : 0);
    PlantSeed(77);
    Drain();
    Call(ChangeTargetKind_routine, {user, target});
    EXPECT_EQ(Texts(), std::vector<u32>{kFail});
    EXPECT_EQ(DrawsTaken(), 20u) << "the candidate list behind the name is intact";
    // The copy is left on the stack below the caller's.
    const std::string kept = name.substr(0, 63);
    u32 at = 0;
    for (u32 a = kStackTop - 0x1000; a + 64 <= kStackTop && at == 0; a += 4)
        if (String(a) == kept) at = a;
    ASSERT_NE(at, 0u) << "the name's copy on the stack";
    EXPECT_EQ(Peek8(at + 63), 0u);
}

TEST_F(TargetKindChangeTest, AFreshKindIsTakenWithItsLookAndBothNames) {
    constexpr u32 kRecords = 0x0224E000, kLookCell = 0x0224F000, kLooks = 0x0224F010, kRandCell = 0x0224F400,
                  kTile = 0x0224F410, kKinds = 0x02250000, kKindCell = 0x0224F440, kFormat = 0x0224F450,
                  kRate = 0x0224F460;
    UseFormatter();
    Plant32(0x02024FC4, kRecords);
    Fill(kRecords, 8 * 128, 0);
    // The kinds' table (kind 41's class byte 0: the second format), its name text.
    Plant32(kKindCell, kKinds);
    for (u32 pool : entity_grid_fixture::kKindTablePools) Plant32(pool, kKindCell);
    Fill(kKinds, 68 * 0x130, 0);
    PlantString(kFormat, "%d:%s");
    Plant32(0x020524F8, kFormat);
    Plant32(0x020524FC, kFormat);
    ov29services::texts[0x221F + 41] = "Wolf";
    // The old kind has a high byte of its own, which the new kind's store covers.
    Put16(d + kDataKindId, 0x128);
    ov29services::texts[0x221F + 0x128] = "Bat";
    // A creature: its name is the formatted name of its kind.
    Plant32(target + kEntKind, kKindActor);
    // ModeTable16B: the look of kind k, 0x100 + k.
    Plant32(0x022F73A0, kLookCell);
    Plant32(kLookCell, kLooks);
    Plant32(0x022F73A4, 0);
    for (u32 k = 0; k < 64; k++) Put16(kLooks + 2 * k, 0x100 + k);
    Plant32(0x02002270, kRandCell);
    // The tile under the target in the real grid: open; no grid-kind remap
    // of its class.
    Fill(kTile, 20, 0);
    PlantTileLookups(Ms(kMsTiles), kTile, kTile + 0x14, kTile + 0x18);
    const u32 under =
        Ms(kMsTiles) + Peek16(target + kEntTileY) * kTileRowBytes + Peek16(target + kEntTileX) * kTileBytes;
    Put16(under + kTrFlags, kTerrainOpen);
    Plant32(0x022E163C, GetTilePtr_routine.address);
    UseGridKindTable(0);
    Put8(kKinds + 68 * 41 + 46, 5); // kind 41's class byte
    Plant32(0x02317404, kRate);
    Put16(kRate, 4);
    Put16(kRate + 2, 4);
    Put8(d + kDataHidden, 0);
    for (u32 i = 0; i < 4; i++) Candidate(i, i == 0 ? 41 : 0);
    // The text shows both message arguments ("sn": argument n's text).
    constexpr u32 kKeywords = 0x0224F480;
    const std::pair<u32, const char*> keywords[] = {
        {0x02023518, "sitem"}, {0x0202351C, "sz"}, {0x02023520, "sn"}, {0x02023524, "snum"}};
    for (u32 i = 0; i < 4; i++) {
        PlantString(kKeywords + 16 * i, keywords[i].second);
        Plant32(keywords[i].first, kKeywords + 16 * i);
    }
    ov29services::texts[kSet] = "[sn:0] is [sn:1] now";
    PlantSeed(77);
    Drain();
    // The bytes beside the stored fields hold values of their own.
    Put8(d + kDataSide, 1);
    Put8(d + kDataLeader, 0x47);
    Put8(d + kDataTileClass + 1, 0x48);
    Put8(d + kDataCounterF0 + 1, 0x49);
    Put8(target + kEntAllocIndex, 0x4A);
    Put8(target + kEntAllocIndex + 1, 0x4B);
    Ov29Through(ClearStatusEF_routine.address, &ClearStatusEF); // recorded: (user, target, log flag)
    Ov29Through(RefreshStatusMask_routine.address, &RefreshStatusMask);
    const size_t from = fentest::callLog.calls.size();
    ov29watch::MemoryRecordWatch watch(*nds, {{d, kDataBytes}, {target + kEntGfxResource, 4}});
    Call(ChangeTargetKind_routine, {user, target});
    ExpectCallsTo(ClearStatusEF_routine, {{user, target, 0}}, from);
    // The mask taken as left below: the clear's rebuild, then the change's own.
    ExpectCallsTo(RefreshStatusMask_routine, {{target}, {target}}, from);
    watch.ExpectChanges({fentest::At16(d + kDataKindId, 41), fentest::At8(d + kDataTileClass, 5),
                         fentest::At8(d + kDataHidden, 2), fentest::At8(d + kDataCounterF0, 5),
                         fentest::At16(target + kEntGfxResource, 0x100 + 41),
                         fentest::At32(d + kDataStatusMask, Mask(target)),
                         fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))});
    EXPECT_EQ(S16(d + kDataKindId), 41);
    EXPECT_EQ(Peek16(target + kEntGfxResource), 0x100u + 41) << "the new kind's look";
    EXPECT_EQ(Peek8(d + kDataTileClass), 5u) << "the class of the new kind on open terrain";
    EXPECT_EQ(Peek8(d + kDataHidden), 2u) << "+0xEF value 2";
    EXPECT_EQ(Peek8(d + kDataCounterF0), 5u) << "the drawn turns and one";
    // The old name, then the new kind's.
    const auto lines = Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "78:Bat is 78:Wolf now");
}

} // namespace
} // namespace kind_change_test
