// Script images read from an in-memory file behind doubles of the file layer
// (the image layout against hand-built files, variants and the seek), the
// buffers' life, the set state reset, and the path each reader formats.
#include <map>

#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_files_test {
namespace {
using namespace ov11test;

constexpr u32 kPair = 0x02120000, kImage = 0x02121000, kPath = 0x02122000;

class ScriptFilesTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 a : {DebugPrintStub_routine.address, FileAccessBegin_routine.address, FileAccessEnd_routine.address,
                      FileInitVeneer_routine.address, FileCloseChecked_routine.address})
            Spy(a);
        Spy(FileOpenRetry_routine.address, [this](u32*) { position_ = 0; });
        Spy(FileSeekChecked_routine.address, [this](u32* r) { position_ = r[1]; });
        Spy(FileReadExact_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) fen::St8(r[1] + i, file_.at(position_ + i));
            position_ += r[2];
        });
        variants_ = PlantPool(0x022E5EF8);
        Plant32(0x022E48A8, variants_);
    }
    // A script file: header words, then `units` units numbered from 0x100.
    void File(std::vector<u16> header, u32 units) {
        file_.clear();
        for (u16 w : header) file_.push_back(w & 0xFF), file_.push_back(w >> 8);
        for (u32 i = 0; i < units; i++) file_.push_back(static_cast<u8>(i)), file_.push_back(1);
    }
    std::vector<u32> Units(u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek16(kImage + 2 * i));
        return out;
    }
    std::vector<u8> file_;
    u32 position_ = 0, variants_ = 0;
};

TEST_F(ScriptFilesTest, ImagesPutTheVariantBlockAroundTheCommonBlock) {
    // hasCommon 1, variantHead 1, code 3, common 2, variants 4 and 5: the file's units are
    // code 0x100-0x102, common 0x103-0x104, variant 0 0x105-0x108, variant 1 0x109-0x10D.
    File({1, 1, 3, 2, 4, 5}, 14);
    struct Case {
        u8 variant;
        std::vector<u32> image;
    } cases[] = {
        {0, {0x100, 0x101, 0x102, 0x105, 0x103, 0x104, 0x106, 0x107, 0x108}},
        {1, {0x100, 0x101, 0x102, 0x109, 0x103, 0x104, 0x10A, 0x10B, 0x10C, 0x10D}},
    };
    Plant32(0x022E5EF4, 0x02190300); // the diagnostic's format
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.variant));
        ForgetCalls();
        Put8(variants_ + 1, c.variant);
        Plant32(kPair, kImage);
        Fill(kImage, 0x40, 0xEE);
        PlantString(kPath, "a/b.bin");
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(ScriptImageRead_routine, {kPair, kPath}).r0, 1u);
        // The image's units and nothing else: the pair keeps its block and size.
        std::vector<ChangedBytes> units;
        for (u32 i = 0; i < c.image.size(); i++) units.push_back(At16(kImage + 2 * i, c.image[i]));
        diff.ExpectChanges(units);
        // The file object and the header lie in the frame.
        const auto opened = CallsTo(FileOpenRetry_routine.address);
        ASSERT_EQ(opened.size(), 1u);
        const u32 file = opened[0].r0, header = CallsTo(FileReadExact_routine.address).at(0).r1;
        const u32 L = c.variant ? 5 : 4, skip = 6 + 3 + 2 + (c.variant ? 4 : 0);
        ExpectCallList({{DebugPrintStub_routine.address, {2, 0x02190300, kPath}},
                        {FileAccessBegin_routine.address, {}},
                        {FileInitVeneer_routine.address, {file}},
                        {FileOpenRetry_routine.address, {file, kPath}},
                        {FileReadExact_routine.address, {file, header, 12}},
                        {FileReadExact_routine.address, {file, kImage, 3 * 2}},
                        {FileReadExact_routine.address, {file, kImage + (3 + 1) * 2, 2 * 2}},
                        {FileSeekChecked_routine.address, {file, skip * 2, 0}},
                        {FileReadExact_routine.address, {file, kImage + 3 * 2, 1 * 2}},
                        {FileReadExact_routine.address, {file, kImage + (3 + 1 + 2) * 2, (L - 1) * 2}},
                        {FileCloseChecked_routine.address, {file}},
                        {FileAccessEnd_routine.address, {}}});
    }
}

TEST_F(ScriptFilesTest, CodeAloneAllocatedWhenThePairIsEmptyAndTheTwinReturnsTheSize) {
    File({0, 0, 2, 3, 1, 0}, 6);
    Returns(MemAlloc_routine.address, kImage);
    Put8(variants_, 0);
    Plant32(kPair, 0);
    Fill(kImage, 0x20, 0xEE);
    Plant32(kPair + 4, 0x5A5A5A5A);
    // The pair names the new image and its size; the units are the file's reads.
    EXPECT_EQ(CallChanging(ScriptImageReadAlt_routine, {kPair, kPath},
                           {At32(kPair, kImage), At32(kPair + 4, 12), At16(kImage, 0x100), At16(kImage + 2, 0x101)}),
              (1u + 2 + 3) * 2);
    ExpectCallsTo(MemAlloc_routine, {{12, 1}}); // (size, kind): the image's size
    EXPECT_EQ(Units(3), (std::vector<u32>{0x100, 0x101, 0xEEEE}));
    EXPECT_TRUE(CallsTo(FileSeekChecked_routine.address).empty());
}

TEST_F(ScriptFilesTest, LengthsPastTheSignBitAreUnsignedUnits) {
    // Every length and the head at 0x8000 or more: each size and offset is twice the unsigned sum.
    File({1, 0x8001, 0x8003, 0x8002, 0x8004, 0x9005}, 0);
    Spy(FileReadExact_routine.address, [this](u32* r) {
        if (r[2] == 12)
            for (u32 i = 0; i < 12; i++) fen::St8(r[1] + i, file_.at(i));
    });
    Returns(MemAlloc_routine.address, kImage);
    Put8(variants_, 1);
    Plant32(kPair, 0);
    Plant32(kPair + 4, 0x5A5A5A5A);
    const u32 size = (0x9005 + 0x8003 + 0x8002) * 2;
    EXPECT_EQ(CallChanging(ScriptImageReadAlt_routine, {kPair, kPath}, {At32(kPair, kImage), At32(kPair + 4, size)}),
              size);
    const u32 file = CallsTo(FileOpenRetry_routine.address).at(0).r0,
              header = CallsTo(FileReadExact_routine.address).at(0).r1;
    ExpectCallsTo(MemAlloc_routine, {{size, 1}});
    ExpectCallsTo(FileSeekChecked_routine, {{file, (6 + 0x8003 + 0x8002 + 0x8004) * 2, 0}});
    ExpectCallsTo(FileReadExact_routine, {{file, header, 12},
                                          {file, kImage, 0x8003 * 2},
                                          {file, kImage + (0x8003 + 0x8001) * 2, 0x8002 * 2},
                                          {file, kImage + 0x8003 * 2, 0x8001 * 2},
                                          {file, kImage + (0x8003 + 0x8001 + 0x8002) * 2, (0x9005 - 0x8001) * 2}});
}

TEST_F(ScriptFilesTest, BuffersAndSetState) {
    const u32 buffers = PlantPool(0x022E4AFC), variant = PlantPool(0x022E4AF8), state = PlantPool(0x022E4BC8),
              nameA = PlantPool(0x022E4BCC), nameB = PlantPool(0x022E4BD0);
    Plant32(0x022E4B84, buffers);
    Returns(TextGlobalByte0_routine.address, 0x101);
    u32 next = 0x02130000;
    Fake(MemAlloc_routine.address, [&next](u32* r) {
        const u32 at = next;
        next += r[0];
        return at;
    });
    PlantDistinct(state, 14, 1);
    PlantString(nameA, "set");
    PlantString(nameB, "other");
    const u32 order[] = {0x28, 0x20, 0x00, 0x08, 0x10, 0x18}, sizes[] = {4096, 4096, 4096, 8192, 8192, 32768};
    // The variant byte, each pair as allocated in this order, the set state reset, both names cleared.
    std::vector<ChangedBytes> want = {At8(variant + 1, 1)};
    std::vector<CallRow> allocs;
    for (u32 i = 0, at = 0x02130000; i < 6; at += sizes[i], i++) {
        want.push_back(At32(buffers + order[i], at));
        want.push_back(At32(buffers + order[i] + 4, sizes[i]));
        allocs.push_back({MemAlloc_routine.address, {sizes[i], 6}});
    }
    want.insert(want.end(), {At8(state, 0), At16(state + 2, 0xFFFF), At16(state + 4, 0xFFFF), At16(state + 6, 0xFFFF),
                             At16(state + 8, 0xFFFF), At16(state + 10, 0xFFFF), At16(state + 12, 0xFFFF),
                             At8(nameA, 0), At8(nameB, 0)});
    ForgetCalls();
    MemoryWatch diff = WatchMemory();
    Call(ScriptObjModule2Init_routine, {});
    diff.ExpectChanges(want);
    allocs.insert(allocs.begin(), {TextGlobalByte0_routine.address, {}});
    ExpectCallList(allocs);

    // The free gives every block back in the same order; the size words and the state stay.
    Spy(MemFree_routine.address);
    ForgetCalls();
    MemoryWatch diff2 = WatchMemory();
    Call(ScriptObjModule2Free_routine, {});
    std::vector<ChangedBytes> zeros;
    std::vector<CallRow> frees;
    for (u32 i = 0, at = 0x02130000; i < 6; at += sizes[i], i++) {
        zeros.push_back(At32(buffers + order[i], 0));
        frees.push_back({MemFree_routine.address, {at}});
    }
    diff2.ExpectChanges(zeros);
    ExpectCallList(frees);
}

TEST_F(ScriptFilesTest, PlacementFilesByClass) {
    const u32 area = kData, set2 = kData + 0x10, set3 = kData + 0x20, block = 0x02140000;
    for (u32 p : {area, set2, set3}) Plant32(p, block), Plant32(p + 4, 0x10);
    Plant32(0x022E4CCC, area);
    Plant32(0x022E4CBC, set2);
    Plant32(0x022E4CC4, set3);
    Plant32(0x022E4CB8, 0x02150002);
    Plant32(0x022E4CC0, 0x02150003);
    Plant32(0x022E4CC8, 0x02150001);
    Fake(OvlRecord12At_routine.address, [](u32* r) { return 0x5000 + r[0]; });
    Spy(StrPrintFormat_routine.address);
    Spy(MemZero8_routine.address);
    Spy(FileReadToRange_routine.address);
    Fake(CharToLowerAscii_routine.address, [](u32* r) { return r[0] >= 'A' && r[0] <= 'Z' ? r[0] + 0x20 : r[0]; });
    Plant32(0x022E4CD0, 0x02150009); // the diagnostic's format
    PlantString(kPath, "SetA");
    // A missing area file (no bytes, or -1: the size is signed): nothing cleared or read.
    for (u32 size : {0u, 0xFFFFFFFFu}) {
        ForgetCalls();
        Returns(FileGetSize_routine.address, size);
        EXPECT_EQ(CallChanging(ScriptLayoutLoad_routine, {1, 7, kPath}, {}), 0u) << size;
        EXPECT_TRUE(CallsTo(MemZero8_routine.address).empty());
        EXPECT_TRUE(CallsTo(FileReadToRange_routine.address).empty());
    }
    Returns(FileGetSize_routine.address, 100);
    struct Case {
        u32 cls, format, pair;
        bool named;
    } cases[] = {{1, 0x02150001, area, false},
                 {9, 0x02150001, area, false},
                 {2, 0x02150002, set2, true},
                 {3, 0x02150003, set3, true}};
    for (const Case& c : cases) {
        ForgetCalls();
        // The path is formatted on the stack; the clear and the read are the callees'.
        EXPECT_EQ(CallChanging(ScriptLayoutLoad_routine, {c.cls, 7, kPath}, {}), 1u) << c.cls;
        const auto print = CallsTo(StrPrintFormat_routine.address).at(0);
        const u32 path = print.r0;
        if (c.named) {
            EXPECT_EQ(String(print.r3), "seta") << c.cls;
            ExpectCallsTo(StrPrintFormat_routine, {{path, c.format, 0x5007, print.r3}});
        } else {
            ExpectCallsTo(StrPrintFormat_routine, {{path, c.format, 0x5007}});
        }
        ExpectCallsTo(OvlRecord12At_routine, {{7}}); // (index)
        ExpectCallsTo(FileGetSize_routine, c.named ? std::vector<ArgList>{} : std::vector<ArgList>{{path}});
        ExpectCallsTo(DebugPrintStub_routine, {{2, 0x02150009, c.cls, path}}); // (level, format, class, path)
        ExpectCallsTo(MemZero8_routine, {{block, 0x10}});                      // (destination, bytes)
        ExpectCallsTo(FileReadToRange_routine, {{c.pair, path}});              // (range, path)
    }
}

TEST_F(ScriptFilesTest, ScriptImagePathsByClass) {
    const u32 shared = kData, class2 = kData + 0x10, area = kData + 0x20;
    Plant32(0x022E5130, shared);
    Plant32(0x022E5140, class2);
    Plant32(0x022E5144, area);
    Plant32(0x022E512C, 0x02150000);
    Plant32(0x022E5134, 0x02150002);
    Plant32(0x022E5138, 0x02150003);
    Plant32(0x022E513C, 0x02150004);
    Fake(OvlRecord12At_routine.address, [](u32* r) { return 0x5000 + r[0]; });
    Spy(StrPrintFormat_routine.address);
    Fake(CharToLowerAscii_routine.address, [](u32* r) { return r[0]; });
    Ov11Double(ScriptImageRead_routine.address, [](u32* r) { r[0] = 1; });
    Returns(FileGetSize_routine.address, 1);
    PlantString(kPath, "nm");
    struct Case {
        u32 cls, format;
        bool tabled, named;
        u32 r3, stack0; // kNameArg: the name buffer
        u32 pair;
    } cases[] = {
        {3, 0x02150000, true, true, ~0u, 0, shared}, {5, 0x02150002, true, true, ~0u, 11, shared},
        {4, 0x02150003, true, false, 11, 0, shared}, {6, 0x02150004, false, true, 0, 0, shared},
        {2, 0x02150002, true, true, ~0u, 0, class2}, {1, 0x02150003, true, false, 0, 0, area},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        EXPECT_EQ(CallChanging(ScriptCodeLoad_routine, {c.cls, 7, 11, kPath}, {}), 1u) << c.cls;
        const auto print = CallsTo(StrPrintFormat_routine.address).at(0);
        EXPECT_EQ(print.r1, c.format) << c.cls;
        EXPECT_EQ(CallsTo(OvlRecord12At_routine.address).size(), c.tabled ? 1u : 0u) << c.cls;
        if (c.cls == 6) {
            EXPECT_EQ(String(print.r2), "nm");
        } else {
            EXPECT_EQ(print.r2, 0x5007u) << c.cls;
            if (c.r3 == ~0u)
                EXPECT_EQ(String(print.r3), "nm") << c.cls;
            else
                EXPECT_EQ(print.r3, c.r3) << c.cls;
        }
        if (c.cls == 5 || c.cls == 2) {
            EXPECT_EQ(print.stack[0], c.stack0) << c.cls;
        }
        if (c.tabled) ExpectCallsTo(OvlRecord12At_routine, {{7}}); // (index)
        ExpectCallsTo(FileGetSize_routine, c.cls == 1 ? std::vector<ArgList>{{print.r0}} : std::vector<ArgList>{});
        ExpectCallsTo(ScriptImageRead_routine, {{c.pair, print.r0}}); // (pair, path)
    }
    for (u32 size : {0u, 0xFFFFFFFFu}) { // no bytes, or no file (-1)
        Returns(FileGetSize_routine.address, size);
        ForgetCalls();
        EXPECT_EQ(CallChanging(ScriptCodeLoad_routine, {1, 7, 11, kPath}, {}), 0u) << size;
        EXPECT_TRUE(CallsTo(ScriptImageRead_routine.address).empty());
    }
}

} // namespace
} // namespace script_files_test
