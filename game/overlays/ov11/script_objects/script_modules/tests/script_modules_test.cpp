// The modules' start-up and shutdown orders against doubles of every module
// routine, and the shared reset over planted marks.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_modules_test {
namespace {
using namespace ov11test;

class ScriptModulesTest : public Ov11Test {};

TEST_F(ScriptModulesTest, StartUpAndShutdownOrders) {
    const u32 shared = PlantPool(0x022DC710), flag = PlantPool(0x022DC714);
    Plant32(0x022DC804, shared);
    const u32 init[] = {ScriptObjModule1Init_routine.address,
                        ScriptObjModule7Init_routine.address,
                        Ov11NopA_routine.address,
                        ScriptObjModule6Init_routine.address,
                        ScriptObjModule2Init_routine.address,
                        ScriptObjModule3Init_routine.address,
                        ScriptObjModule4Init_routine.address,
                        ScriptObjModule5Init_routine.address,
                        ScriptObjSharedReset_routine.address};
    const u32 free[] = {ScriptObjModule5Free_routine.address, ScriptObjModule4Free_routine.address,
                        ScriptObjModule3Free_routine.address, ScriptObjModule2Free_routine.address,
                        ScriptObjModule6Free_routine.address, ScriptModuleFreeNop_routine.address,
                        ScriptObjModule7Free_routine.address, Ov11NopB_routine.address,
                        ScriptObjModule1Free_routine.address};
    for (u32 a : init) Ov11Double(a);
    for (u32 a : free) {
        if (a == ScriptModuleFreeNop_routine.address)
            Spy(a);
        else
            Ov11Double(a);
    }
    Returns(MemAlloc_routine.address, 0x02160000);
    Spy(MemFree_routine.address);
    Plant32(shared + 4, 0x5A5A5A5A);
    Put8(flag, 0x5A);
    CallChanging(ScriptObjModulesInitAll_routine, {}, {At32(shared + 4, 0x02160000), At8(flag, 1)});
    // (size, kind), then every module's start, which takes nothing.
    std::vector<fentest::CallRow> expected = {{MemAlloc_routine.address, {1024, 6}}};
    for (u32 a : init) expected.push_back({a, {}});
    ExpectCallList(expected);
    for (u32 block : {0u, 0x02170000u}) {
        ForgetCalls();
        Plant32(shared, block);
        Plant32(shared + 4, 0x02160000);
        CallChanging(ScriptObjModulesFreeAll_routine, {}, {ZerosAt(shared, 8)});
        // The shared block first (when there is one), the work block last.
        SCOPED_TRACE(block);
        expected.clear();
        if (block) expected.push_back({MemFree_routine.address, {block}});
        for (u32 a : free) expected.push_back({a, {}});
        expected.push_back({MemFree_routine.address, {0x02160000}});
        ExpectCallList(expected);
    }
}

TEST_F(ScriptModulesTest, SharedResetClearsAllTwentyOneMarks) {
    const u32 descA = PlantPool(0x022DC788), descB = PlantPool(0x022DC78C), params = PlantPool(0x022DC790),
              marks = PlantPool(0x022DC794), bytes = kData, words = kData + 0x40;
    Plant32(0x022DC798, bytes);
    Plant32(0x022DC79C, words);
    Ov11Double(ScriptSetStateReset_routine.address);
    Spy(Rec16Init_routine.address);
    Spy(ParamBlockInit_routine.address);
    Fill(marks, 0x14, 0x5A);
    Fill(bytes, 0x40, 0x5A);
    Fill(words, 0x60, 0x5A);
    // Mark 0 stays, mark 1 clears, marks 2 to 19 none; both signal tables cleared to their last slot (20).
    std::vector<ChangedBytes> reset = {
        At8(marks + 1, 0), {marks + 2, std::vector<u8>(18, 0xFF)}, ZerosAt(bytes, 21), ZerosAt(words, 84)};
    CallChanging(ScriptObjSharedReset_routine, {}, reset);
    ExpectCallList({{ScriptSetStateReset_routine.address, {}},
                    {Rec16Init_routine.address, {descA}}, // (descriptor)
                    {Rec16Init_routine.address, {descB}},
                    {ParamBlockInit_routine.address, {params}}}); // (block)
    EXPECT_EQ(Bytes(marks, 0x14), (std::vector<u8>{0x5A, 0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::vector<u8> byteTable(21, 0), wordTable(84, 0);
    byteTable.push_back(0x5A);
    wordTable.insert(wordTable.end(), 4, 0x5A);
    EXPECT_EQ(Bytes(bytes, 22), byteTable);
    EXPECT_EQ(Bytes(words, 88), wordTable);
}

// The module steps that keep nothing: they change nothing and call nothing.
TEST_F(ScriptModulesTest, EmptyRoutinesLeaveEverythingAsItWas) {
    for (const fen::Routine* routine :
         {&ScriptObjModule4Init_routine, &ScriptObjModule4Free_routine, &ScriptObjModule5Init_routine,
          &ScriptObjModule5Free_routine, &ScriptObjModule7Free_routine, &Ov11NopA_routine, &Ov11NopB_routine}) {
        SCOPED_TRACE(fentest::RoutineNameAt(routine->address));
        CallDoingNothing(*routine, {0x02100000, 1, 2, 3});
    }
}

} // namespace
} // namespace script_modules_test
