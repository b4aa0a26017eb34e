// The status setters' gate (three tests in order, the first that blocks ends
// it, at most one message), the +0xD0 check with its leader bypass, and the
// existence copies. The three blocking tests, the condition bit and leader
// tests, naming, logging, the shield's record search (the class-15 record of
// group 89), the action-tile class (the mode's code), the held-record flag
// test and the record argument are the real ones; the ROM's condition test
// behind its veneer's word answers by its contract.
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/level_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"

namespace target_block_test {
namespace {
using namespace level_fixture;

constexpr u32 kArg = StatusCheck5E_routine.address, kShow = ShowMessageArg_routine.address,
              kTileClass = AmbientIndexFor_routine.address, kFlags62 = EntityFlags62_routine.address;
constexpr u32 kShieldText = 0x0B21, kTraitText = 0x0B22, kTileBitText = 0x0B23;
constexpr u32 kClassBits = 0x0220A000, kConditionTest = 0x023D5000;
// The tile classes: 1 is the class of trait 123, class 2's shield bit is 40.
constexpr u32 kTraitClass = 1, kBitClass = 2, kClassBit = 40;

class TargetBlockTest : public LevelFixture, public class15_records::WithClass15<TargetBlockTest> {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        SetMs8(kMsAreaProperty012, 0);
        Plant32(0x023024DC, kShieldText);
        user = PutActor(0);
        target = PutActor(1);
        shown.insert(user);
        Plant32(0x02301A08, kTraitText);
        Plant32(0x02301B28, kTileBitText);
        // AmbientIndexFor(entity): the mode's action-tile code (TileClass).
        Ov29Through(kTileClass, &AmbientIndexFor, [this](u32* r) { EXPECT_EQ(r[0], target); });
        Plant32(0x02301B24, kClassBits);
        Fill(kClassBits, 16, 0);
        Put8(kClassBits + kBitClass, kClassBit);
        // The ROM's condition test: condition 111 only when a test says so.
        Plant32(0x02301D80, kConditionTest);
        Fake(kConditionTest, [this](u32* r) {
            EXPECT_LT(r[1], 128u) << "a condition number";
            return r[1] == 111 && hides ? 1u : 0u;
        });
        Ov29Through(kFlags62, &EntityFlags62);
        UseClass15();
        Put8(Data(target) + kDataKindBytes, 4);
        Put8(Data(target) + kDataKindBytes + 1, 7);
        Class15Id(452, 89, 7);
        Record(0, 0x01, 0, 3, 452);
        Ov29Through(kArg, &StatusCheck5E);
        UseTextEntries();
        Ov29Through(kShow, &ShowMessageArg, [this](u32* r) { shownId = RecompRead16(r[1] + 4); });
    }
    u32 shownId = 0;
    // The target's shield bit 89 and class 2's bit 40.
    void Bits(bool shield, bool classBit) {
        Plant32(Data(target) + kDataStatsBits + 4, classBit ? 1u << (kClassBit - 32) : 0);
        Plant32(Data(target) + kDataStatsBits + 8, shield ? 1u << (89 - 64) : 0);
    }
    void ShieldBit(bool on) { Bits(on, false); }
    u32 Check(u32 log) {
        ForgetCalls();
        lines.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 blocked = Call(TargetBlockCheckB_routine, {user, target, log}).r0;
        // Nothing of its own: the message log's, the text entries' and the
        // naming's bytes are theirs (their tests check them).
        std::vector<std::pair<u32, u32>> theirs = ov29services::TextScratchRanges();
        const std::vector<std::pair<u32, u32>> logged = {
            {kHolder, kHolder + 0x100},
            {kSecond, kSecond + 0x2000},
            {kTextEntryHalves, kTextEntryWords + 20 * kTextEntrySlots},
            {ov29planted::kNameRecords, ov29planted::kNameRecords + 8 * 128},
            {kModeStateBlock + kMsHalf1D8, kModeStateBlock + kMsHalf1DA + 2},
            {kModeStateBlock + kMsByte78B, kModeStateBlock + kMsByte78C + 1}};
        theirs.insert(theirs.end(), logged.begin(), logged.end());
        watch.ExpectChanges(watch.AsLeftWithin(theirs));
        return blocked;
    }
    u32 user = 0, target = 0;
    bool hides = false;
};

TEST_F(TargetBlockTest, FirstBlockingTestDecides) {
    const struct {
        const char* what;
        u32 tileClass;
        bool trait, shield, classBit;
        u32 want, text;
    } cases[] = {
        {"trait 123 on its class", kTraitClass, true, true, true, 1, kTraitText},
        {"trait 123 elsewhere", kBitClass, true, false, false, 0, 0},
        {"the shield bit before the class bit", kBitClass, false, true, true, 1, kShieldText},
        {"the class bit", kBitClass, false, false, true, 1, kTileBitText},
        {"a class without a bit", kTraitClass, false, false, true, 0, 0},
        {"nothing", kBitClass, false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        for (u32 log : {0u, 1u, 0x100u}) { // a log flag is the whole register
            SetMs8(kMsEventByteCD38, c.tileClass);
            Put8(Data(target) + kDataTraits, c.trait ? 123 : 0);
            Bits(c.shield, c.classBit);
            EXPECT_EQ(Check(log), c.want) << c.what << " log " << log;
            EXPECT_EQ(LoggedPairs(),
                      log && c.text ? (std::vector<Logged>{{user, target, c.text}}) : std::vector<Logged>{})
                << c.what << ": one message, of the test that blocks, only with the log flag";
        }
    }
}

TEST_F(TargetBlockTest, ShieldBitLogsItsArgumentAndMessage) {
    ShieldBit(true);
    EXPECT_EQ(Check(1), 1u);
    EXPECT_EQ(Named(), (std::vector<std::pair<u32, u32>>{{0, target}}));
    // (target, the shield bit, the record buffer), then (slot 1, that
    // buffer): the 8 bytes of the gate's own frame below its four pushed
    // registers.
    const u32 buffer = kStackTop - 4 * 4 - 8;
    ExpectCallsTo(kArg, {{target, 89, buffer}});
    ExpectCallsTo(kShow, {{1, buffer}});
    EXPECT_EQ(shownId, 452u) << "the shield's record";
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, target, kShieldText}}));
    EXPECT_EQ(lines, (std::vector<std::string>{"T" + std::to_string(kShieldText)}));

    // Silent: the same answer and nothing shown or logged.
    EXPECT_EQ(Check(0), 1u);
    EXPECT_TRUE(CallsTo(kName).empty());
    EXPECT_TRUE(CallsTo(kArg).empty());
    EXPECT_TRUE(CallsTo(kShow).empty());
    EXPECT_TRUE(LoggedPairs().empty());
}

TEST_F(TargetBlockTest, StatusD0WithLeaderBypass) {
    const u32 d = Data(target);
    const struct {
        bool cond7;
        u32 flag, leader, d0, want;
    } cases[] = {
        {false, 0, 1, 2, 1},     {false, 0, 1, 4, 1}, {false, 0, 1, 3, 0},
        {false, 0, 1, 0, 0},     {false, 1, 1, 0, 1},                     // the leader test passes with the flag
        {false, 1, 0, 4, 1},     {false, 1, 0, 1, 0}, {true, 1, 1, 2, 0}, // condition 7 refuses before anything else
        {false, 0x100, 1, 0, 1},                                          // the flag is the whole register
    };
    for (const auto& c : cases) {
        ov29conditions::SetConditionBit(target, 7, c.cond7);
        // A leader only to a leader test asked with its flag set.
        Put8(d + kDataHeldItem + kGameRecFlags, c.leader ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, 14);
        Put8(d + kDataStatusD0, c.d0);
        EXPECT_EQ(CallChanging(StatusD0Check24_routine, {target, c.flag}, {}), c.want)
            << c.cond7 << " flag " << c.flag << " leader " << c.leader << " d0 " << c.d0;
    }
    // Condition 111 hides the held record from the leader test.
    hides = true;
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    Put8(d + kDataStatusD0, 0);
    EXPECT_EQ(CallChanging(StatusD0Check24_routine, {target, 1}, {}), 0u);
}

TEST_F(TargetBlockTest, ExistenceCopies) {
    for (u32 address : {EntityExists_at_02302A38_routine.address, EntityExists_at_023047B8_routine.address,
                        EntityExists_at_0230558C_routine.address}) {
        EXPECT_EQ(CallAt(address, {0}).r0, 0u);
        // The kind word is tested whole: a kind in its upper half alone exists.
        for (u32 kind : {0u, 1u, 2u, 6u, 0x100u, 0x10000u, 0x80000000u}) {
            Plant32(target + kEntKind, kind);
            EXPECT_EQ(CallAt(address, {target}).r0, kind != 0 ? 1u : 0u) << std::hex << address << " kind " << kind;
        }
    }
}

// The +0xBC classes, with class 4 asking the real kind flag of the block's
// signed id.
TEST_F(TargetBlockTest, DataBCClasses) {
    constexpr u32 kFlagged = 0x109, kPlain = 10; // the flagged one past a byte
    const u32 block = Data(target);
    MainThrough(KindDefFlag26Bit7_routine.address, &KindDefFlag26Bit7);
    Put8(KindEntry(kFlagged) + 26, 0x80);
    Put8(KindEntry(kPlain) + 26, 0x7F); // every other bit
    const struct {
        u32 bc, id, want;
        bool asks;
    } cases[] = {
        {0, kFlagged, 0, false},  {1, kPlain, 1, false},     {2, kPlain, 1, false},   {3, kPlain, 1, false},
        {4, kFlagged, 1, true},   {4, kPlain, 0, true},      {5, kFlagged, 0, false}, {10, kFlagged, 0, false},
        {11, kPlain, 1, false},   {12, kPlain, 1, false},    {13, kPlain, 1, false},  {14, kPlain, 1, false},
        {15, kFlagged, 0, false}, {255, kFlagged, 0, false},
    };
    Put8(block + kDataByteBC + 1, 0x5A); // the next byte differs: +0xBC is read alone
    for (const auto& c : cases) {
        Put8(block + kDataByteBC, c.bc);
        Put16(block + kDataId, c.id);
        ForgetCalls();
        EXPECT_EQ(CallChanging(EntityDataBCTest_routine, {block}, {}), c.want) << "byte " << c.bc << " id " << c.id;
        const auto asked = CallsTo(KindDefFlag26Bit7_routine.address);
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u) << "byte " << c.bc;
        if (c.asks) {
            EXPECT_EQ(asked[0].r0, c.id) << "the block's id";
        }
    }
    // A negative id goes to the kind flag sign-extended.
    Put8(block + kDataByteBC, 4);
    Put16(block + kDataId, 0xFFFE);
    ForgetCalls();
    Call(EntityDataBCTest_routine, {block});
    ASSERT_EQ(CallsTo(KindDefFlag26Bit7_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(KindDefFlag26Bit7_routine.address)[0].r0, 0xFFFFFFFEu);
}

} // namespace
} // namespace target_block_test
