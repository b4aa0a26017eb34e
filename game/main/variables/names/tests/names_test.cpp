// The name buffer and the name texts: the default through the real unescaping
// copy, the exact 10-byte setter, kind names by kind mod 600 through the real
// bounded string copy; text lookups are doubles that serve planted texts.
#include "game/main/variables/tests/vars_fixture.h"

namespace names_test {
namespace {
using namespace varstest;

constexpr u32 kName = 0x021D5000, kBlock = 0x021D5100, kTexts = 0x021D6000, kOut = 0x021D7000;

class NamesTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        Plant32(0x02050B08, kName);
        Plant32(0x02050B90, kName);
        Plant32(0x02050BB4, kName);
        Plant32(0x02050B0C, kBlock);
        Spy(HookDivS32_routine.address, SignedDivide);
    }
};

void CopyText564() {
    u32* r = recomp.regs;
    LogCall(0x02300000);
    const char* text = r[1] == 564 ? "Wanderer of Ashfen" : "?";
    for (u32 i = 0;; i++) {
        RecompWrite8(r[0] + i, static_cast<u8>(text[i]));
        if (!text[i]) break;
    }
    fen::ReturnToLr();
}

TEST_F(NamesTest, DefaultNameIsTheFirstTenBytesOfText564) {
    Plant32(0x020258C0, 0x02300000); // the text copy's own target
    Double(0x02300000, CopyText564);
    Fill(kName, 12, 0xEE);
    Fill(kBlock, 20, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(NameDefault50acc_routine, {});
    // The bounded copy writes 10 bytes, no terminator; the block gets its word +12 and byte +16.
    const std::string name = "Wanderer o";
    watch.ExpectChanges(
        {{kName, std::vector<u8>(name.begin(), name.end())}, At32(kBlock + 12, 0), At8(kBlock + 16, 0)});
}

TEST_F(NamesTest, SetCopiesAllTenBytes) {
    PlantBytes(kOut, {'A', 'b', 0, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    Fill(kName, 12, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(NameBufferSet_routine, {kOut});
    watch.ExpectChanges({{kName, {'A', 'b', 0, 'c', 'd', 'e', 'f', 'g', 'h', 'i'}}});
}

TEST_F(NamesTest, KindNamesByKindMod600) {
    Fake(TextByIdToScratch_routine.address, [this](u32* r) {
        const u32 at = kTexts + 0x40 * (r[0] - 0x221F);
        PlantString(at, r[0] == 0x221F ? "Lanternmoth the Long-Winged" : "Ash");
        return at;
    });
    for (u32 kind : {0u, 600u, 1200u}) {
        Fill(kOut, 24, 0xEE);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(KindNameCopy_routine, {kOut, kind});
        ExpectCallsTo(TextByIdToScratch_routine, {{0x221F}});
        const std::string name = "Lanternmoth the Long"; // 20 bytes, no terminator
        watch.ExpectChanges({{kOut, std::vector<u8>(name.begin(), name.end())}, {kTexts, Bytes(kTexts, 32)}});
        if (HasFailure()) FAIL() << kind;
    }
    Fill(kOut, 24, 0xEE);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(KindNameCopy_routine, {kOut, 605});
    ExpectCallsTo(TextByIdToScratch_routine, {{0x221F + 5}});
    // A short name is padded with zeros to the 20 bytes.
    watch.ExpectChanges({{kOut, {'A', 's', 'h'}}, ZerosAt(kOut + 3, 17), {kTexts + 0x140, Bytes(kTexts + 0x140, 4)}});
}

u32 gArrived[4];
void Target() {
    for (int i = 0; i < 3; i++) gArrived[i] = recomp.regs[i];
    gArrived[3] = recomp.regs[fen::LR];
    recomp.regs[0] = 0xB0;
    fen::ReturnToLr();
}

TEST_F(NamesTest, TextIdsAndForwarders) {
    EXPECT_EQ(CallChanging(TextId35CB_routine, {5}, {}), 0x35D0u);
    EXPECT_EQ(CallChanging(TextId35CB_routine, {0xCA35}, {}), 0u);
    Double(0x02300000, Target);
    Plant32(0x02050938, 0x02300000);
    EXPECT_EQ(CallChanging(TextCopy35DE_routine, {kOut, 0x22}, {}), 0xB0u);
    EXPECT_EQ((std::vector<u32>{gArrived[0], gArrived[1], gArrived[2], gArrived[3]}),
              (std::vector<u32>{kOut, 0x3600, 80, fentest::kTestReturn}));
    Plant32(0x02050B8C, 0x02300000);
    EXPECT_EQ(CallChanging(NameBufferCopyOut_routine, {kOut}, {}), 0xB0u);
    EXPECT_EQ((std::vector<u32>{gArrived[0], gArrived[1], gArrived[2], gArrived[3]}),
              (std::vector<u32>{kOut, kName, 10, fentest::kTestReturn}));
}

} // namespace
} // namespace names_test
