// The save screens, the backup tool and the notice screens frame by frame:
// texts printed, the write kinds and the marked header code, the result word,
// the callback of the parameter block, and the stop after a device that does
// not answer. SaveDataWrite is scripted; the header routines run for real over
// the card-library double.
#include <deque>

#include "game/main/prompts/tests/save_fixture.h"

namespace save_screens_test {
namespace {

using namespace promptstest;

constexpr u32 kPtr = 0x02130000, kVariant = 0x02130010, kFirstTexts = 0x02130100, kDoneTexts = 0x02130120,
              kKinds = 0x02130140, kToolRec = 0x02130200, kByteRec = 0x02130300, kCallback = 0x02180300;
constexpr u32 kCallbackArg = 0x021803A4; // the caller's word, an address past a halfword
// The box id is a signed byte; this one has the top bit set.
// The save-state codes are whole words: the marked one and the header code past 16 bits.
constexpr u32 kBox = 0xFFFFFF87, kMarked = 0x10030, kHeaderCode = 0x10050, kFailText = 0x3F3;
constexpr u32 kDescSave = 0x02131000, kDescB = 0x02131010, kDescTool = 0x02131020;

#define ADDR(name) name##_routine.address

class ScreensTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        // Save screen pools.
        Plant32(0x02049678, kDescSave), Plant32(0x0204967C, kVariant), Plant32(0x02049680, kPtr);
        for (u32 pool : {0x020496ECu, 0x0204972Cu, 0x02049A18u}) Plant32(pool, kPtr);
        Plant32(0x020496F0, kVariant);
        Plant32(0x02049A1C, kFirstTexts), Plant32(0x02049A20, 0xF1), Plant32(0x02049A24, kKinds);
        Plant32(0x02049A28, kHeaderCode), Plant32(0x02049A2C, kMarked), Plant32(0x02049A30, 0xF3);
        Plant32(0x02049A34, kDoneTexts), Plant32(0x02049A38, 0xF4), Plant32(0x02049A3C, kFailText);
        for (u32 i = 0; i < 4; i++) Put16(kFirstTexts + 2 * i, 100 + i), Put16(kDoneTexts + 2 * i, 200 + i);
        // Variant 4's texts have their top bit set: the ids are unsigned halfwords.
        Put16(kFirstTexts + 8, 0x8068), Put16(kDoneTexts + 8, 0x80CC);
        // Second screen.
        Plant32(0x02049A6C, kDescB), Plant32(0x02049A70, kPtr);
        for (u32 pool : {0x02049ACCu, 0x02049B08u, 0x02049D34u}) Plant32(pool, kPtr);
        Plant32(0x02049D38, 0xB1), Plant32(0x02049D3C, 0x301), Plant32(0x02049D40, 0xB3), Plant32(0x02049D44, 0xB4);
        Plant32(0x02049D48, kFailText);
        // Backup tool.
        Plant32(0x02049D78, kDescTool), Plant32(0x02049D7C, kVariant), Plant32(0x02049D80, kToolRec);
        for (u32 pool : {0x02049DECu, 0x02049E2Cu, 0x0204A004u}) Plant32(pool, kToolRec);
        Plant32(0x02049DF0, kVariant);
        Plant32(0x0204A008, kFirstTexts), Plant32(0x0204A00C, 0xC1), Plant32(0x0204A010, kDoneTexts);
        Plant32(0x0204A014, 0xC4);
        // Notice screens.
        for (u32 pool : {0x0204A078u, 0x0204A0B8u, 0x0204A0E4u, 0x0204A148u, 0x0204A18Cu}) Plant32(pool, kPtr);
        Plant32(0x0204A07C, 0xD1), Plant32(0x0204A14C, 0xD2), Plant32(0x0204A150, 0x777);

        Returns<ADDR(TextBoxCreate)>(kBox);
        for (u32 a : {ADDR(TextBoxPrintId), ADDR(TextBoxStepB), ADDR(TextBoxClose), ADDR(PointerSpriteShow),
                      ADDR(PointerSpriteHide), ADDR(SleepModeDisable), ADDR(SleepModeEnable),
                      ADDR(BackupFailureNotice), ADDR(GameResetB), ADDR(TextFrameStyleSet), kCallback})
            Spy(a);
        Fake<ADDR(TextBoxBusy)>([this](u32* r) {
            EXPECT_EQ(r[0], kBox);
            if (busy.empty()) return 0u;
            const u32 b = busy.front();
            busy.pop_front();
            return b;
        });
        Fake<ADDR(SaveDataWrite)>([this](u32*) { return saveResult; });
        // The kept style byte has its top bit set: it is read back unsigned.
        Fake<ADDR(GlobalByte9Copy)>([](u32* r) { RecompWrite8(r[0], 0xA5); });
        Fake<ADDR(ProcParamGet)>([this](u32* r) {
            RecompWrite32(r[0] + 132, kCallback);
            RecompWrite32(r[0] + 136, kCallbackArg);
            return paramFlags;
        });
        Fake<ADDR(ProcRequestWithParam)>([this](u32*) { return requestTaken; });
    }
    // Runs update frames until the routine returns 4 or `frames` have gone.
    std::vector<u32> Frames(const fen::Routine& update, int frames) {
        std::vector<u32> out;
        for (int i = 0; i < frames; i++) {
            // A frame's own stores land in its screen's block, the result words and the heap's blocks.
            MemoryWatch watch = WatchMemory();
            out.push_back(Call(update, {}).r0);
            for (const BusStore& st : watch.Stores()) {
                const bool inRecords = st.address >= kPtr && st.address < kPtr + 8;
                const bool inTool = st.address >= kToolRec && st.address < kToolRec + 8;
                const bool inHeap = st.address >= kHeapBase && st.address < heapTop;
                EXPECT_TRUE(inRecords || inTool || inHeap) << "a store at " << std::hex << st.address;
            }
            ExpectFieldWidths(watch, BlockFields());
            if (out.back() == 4) break;
        }
        return out;
    }
    // Every screen's block: its box id a byte at +0, then words (the parameter block the
    // parameter double copies in among them); the pointer and result words.
    FieldMap BlockFields() {
        FieldMap f;
        for (const Alloc& a : allocs) {
            f[a.address] = 1;
            AddFields(f, a.address + 4, a.address + a.size, 4);
        }
        AddFields(f, kPtr, kPtr + 8, 4), AddFields(f, kToolRec, kToolRec + 8, 4);
        return f;
    }
    u32 CallChanging(const fen::Routine& routine, std::initializer_list<u32> args,
                     const std::vector<ChangedBytes>& changes) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChanges(changes);
        ExpectFieldWidths(watch, BlockFields());
        return result;
    }
    std::vector<u32> Texts() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(ADDR(TextBoxPrintId))) out.push_back(c.r2);
        return out;
    }
    // A screen's block as its start leaves it: the box, state 0, the parameter flags and the
    // callback words the parameter block brought (the block's own offsets given).
    std::vector<ChangedBytes> Opened(u32 block, u32 flagsAt, u32 callbackAt) {
        return {At8(block, kBox), ZerosAt(block + 4, 4), At32(block + flagsAt, paramFlags),
                At32(block + callbackAt, kCallback), At32(block + callbackAt + 4, kCallbackArg)};
    }
    std::deque<u32> busy;
    u32 saveResult = 0, paramFlags = 0x100, requestTaken = 1;
};

TEST_F(ScreensTest, SaveScreenShowsTheResultAndEnds) {
    struct Case {
        const char* name;
        u32 kind, result;
        std::vector<u32> texts;
        std::vector<u32> flags;
        bool ends;
        u32 variant = 1;
    } cases[] = {
        {"saved", 0, 0, {101, 201}, {0xF1, 0xF4}, true},
        {"saved, variant 4", 0, 0, {0x8068, 0x80CC}, {0xF1, 0xF4}, true, 4},
        {"failed", 0, 2, {101, kFailText}, {0xF1, 0xF4}, true},
        {"device silent", 0, 1, {101, 568}, {0xF1, 0xF3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        Plant32(kVariant, c.variant);
        PlantZero(kKinds, 20);
        saveResult = c.result;
        busy = {1, 0};
        const u32 w = heapTop;
        Plant32(kPtr + 4, 0xEEEEEEEE);
        EXPECT_EQ(CallChanging(SaveScreenStart_routine, {},
                               Opened(w, 24, 160) + std::vector<ChangedBytes>{At32(kPtr, w), At32(w + 8, c.variant),
                                                                              ZerosAt(kPtr + 4, 4)}),
                  1u);
        ExpectCallsTo(ADDR(MemAlloc), {{180, 8}});
        ExpectCallsTo(ADDR(ProcParamGet), {{w + 28}});
        busy = {1, 0, 1, 0, 1, 0};
        const std::vector<u32> results = Frames(SaveScreenUpdate_routine, 14);
        EXPECT_EQ(Texts(), c.texts);
        std::vector<u32> flags;
        for (const fentest::Call& p : CallsTo(ADDR(TextBoxPrintId))) {
            flags.push_back(p.r1);
            EXPECT_EQ(p.r0, kBox);
            EXPECT_EQ(p.r3, 0u) << "no parameter block";
        }
        EXPECT_EQ(flags, c.flags);
        ASSERT_FALSE(CallsTo(ADDR(SaveDataWrite)).empty());
        EXPECT_EQ(CallsTo(ADDR(SaveDataWrite))[0].r0, 0u);
        ExpectCallsTo(ADDR(SaveDataWrite), {{0}}); // once, the kind the variant's table gives
        // The result text's second step on the box once it is shown; none after the stop text.
        ExpectCallsTo(ADDR(TextBoxStepB),
                      c.ends ? std::vector<fentest::ArgList>{{kBox}} : std::vector<fentest::ArgList>{});
        // The parameter block's callback with its own word and result 2, only at the end.
        ExpectCallsTo(kCallback,
                      c.ends ? std::vector<fentest::ArgList>{{kCallbackArg, 2}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(CallsTo(ADDR(SleepModeDisable)).size(), 1u);
        EXPECT_EQ(CallsTo(ADDR(SleepModeEnable)).size(), 1u);
        // (x, y, blink): the blinking pointer at its place, once.
        ExpectCallsTo(ADDR(PointerSpriteShow), {{0xE0, 0x88, 1}});
        if (c.ends) {
            ASSERT_FALSE(results.empty());
            EXPECT_EQ(results.back(), 4u);
            EXPECT_EQ(Peek32(kPtr + 4), 2u);
            ASSERT_EQ(CallsTo(kCallback).size(), 1u);
            EXPECT_EQ(CallsTo(kCallback)[0].r0, kCallbackArg);
            EXPECT_EQ(CallsTo(kCallback)[0].r1, 2u);
            EXPECT_EQ(Peek32(w + 4), 9u);
            EXPECT_EQ(Call(SaveScreenUpdate_routine, {}).r0, 1u) << "ended: nothing more";
        } else {
            EXPECT_EQ(std::count(results.begin(), results.end(), 4u), 0);
            EXPECT_EQ(Peek32(w + 4), 8u);
            EXPECT_GE(CallsTo(ADDR(BackupFailureNotice)).size(), 3u) << "each idle frame";
            EXPECT_TRUE(CallsTo(kCallback).empty());
        }
        frees.clear();
        {
            MemoryWatch watch = WatchMemory();
            Call(SaveScreenExit_routine, {});
            watch.ExpectChanges({At32(kPtr, 0)}); // the block let go, the result word kept
        }
        ExpectCallsTo(ADDR(TextBoxClose), {{kBox}});
        EXPECT_EQ(frees, (std::vector<u32>{w}));
        MemoryWatch watch = WatchMemory();
        Call(SaveScreenExit_routine, {});
        watch.ExpectUnchanged();
        ExpectCallsTo(ADDR(TextBoxClose), {{kBox}}); // a second exit does nothing
        EXPECT_EQ(frees, (std::vector<u32>{w}));
    }
}

TEST_F(ScreensTest, WriteKindsAndTheMarkedHeaderCode) {
    struct Case {
        const char* name;
        u32 kind, codeBefore, result;
        std::vector<u32> headerCodes; // SaveHeaderWrite calls, in order
        u32 saveKind;
    } cases[] = {
        {"kind 4 writes the header first", 4, 0x10, 0, {kHeaderCode}, 2},
        {"kind 2 with an ordinary code", 2, 0x10, 0, {}, 2},
        {"kind 2 with the marked code", 2, kMarked, 0, {kMarked + 1, kMarked}, 2},
        {"kind 2, only the low half marked", 2, kMarked & 0xFFFF, 0, {}, 2},
        {"kind 2 marked, save failed", 2, kMarked, 2, {kMarked + 1}, 2},
        {"any other kind is passed on, the whole word", 0x80010007, kMarked, 0, {}, 0x80010007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        requests.clear();
        Plant32(kVariant, 2);
        Plant32(kKinds + 8, c.kind);
        Plant32(kHeaderBlock + 40, c.codeBefore);
        saveResult = c.result;
        // Each header write's code as it goes out (the backup keeps only the last).
        std::vector<u32> written;
        fail = [this, &written](const BackupRequest& q) {
            const u32 at = kHeaderPage * 256 + 40;
            if (q.kind != 6 && q.second <= at && at + 4 <= q.second + q.length)
                written.push_back(Peek32(q.first + at - q.second));
            return false;
        };
        Call(SaveScreenStart_routine, {});
        const u32 w = Peek32(kPtr);
        Plant32(w + 4, 3);
        Call(SaveScreenUpdate_routine, {});
        fail = nullptr;
        EXPECT_EQ(written, c.headerCodes);
        ExpectCallsTo(ADDR(SaveDataWrite), {{c.saveKind}});
        EXPECT_EQ(Peek32(w + 16), c.kind);
        ASSERT_FALSE(CallsTo(ADDR(SaveDataWrite)).empty());
        EXPECT_EQ(CallsTo(ADDR(SaveDataWrite))[0].r0, c.saveKind);
        std::vector<u32> codes;
        for (const BackupRequest& q : requests)
            if (q.kind == 8) codes.push_back(BackupWord(kHeaderPage * 256 + 40));
        // Each header write leaves its code in the header area; check the last.
        EXPECT_EQ(codes.size(), c.headerCodes.size());
        if (!codes.empty() && !c.headerCodes.empty()) {
            EXPECT_EQ(codes.back(), c.headerCodes.back());
        }
        if (c.kind == 2) {
            EXPECT_EQ(Peek32(w + 20), c.codeBefore);
        }
        Call(SaveScreenExit_routine, {});
    }
}

TEST_F(ScreensTest, SecondSaveScreenResetsThenSavesWithModeZero) {
    paramFlags = 0x100;
    const u32 w = heapTop;
    Plant32(kPtr + 4, 0xEEEEEEEE);
    EXPECT_EQ(CallChanging(SaveScreenBStart_routine, {},
                           Opened(w, 12, 148) + std::vector<ChangedBytes>{At32(kPtr, w), ZerosAt(kPtr + 4, 4)}),
              1u);
    ExpectCallsTo(ADDR(MemAlloc), {{168, 8}});
    ExpectCallsTo(ADDR(ProcParamGet), {{w + 16}});
    ExpectCallsTo(ADDR(TextBoxCreate), {{0}});
    const std::vector<u32> results = Frames(SaveScreenBUpdate_routine, 12);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), 4u);
    EXPECT_EQ(Texts(), (std::vector<u32>{0x301, 592}));
    const std::vector<u32> order = CallOrder();
    const auto reset = std::find(order.begin(), order.end(), ADDR(GameResetB));
    const auto save = std::find(order.begin(), order.end(), ADDR(SaveDataWrite));
    ASSERT_NE(reset, order.end());
    EXPECT_LT(reset, save) << "the game is reset before it is saved";
    ASSERT_FALSE(CallsTo(ADDR(SaveDataWrite)).empty());
    EXPECT_EQ(CallsTo(ADDR(SaveDataWrite))[0].r0, 0u);
    ASSERT_FALSE(CallsTo(ADDR(TextFrameStyleSet)).empty());
    EXPECT_EQ(CallsTo(ADDR(TextFrameStyleSet))[0].r0, 0xA5u);
    // Saved once with mode 0, the frame style put back once from the kept byte, called back with 8.
    ExpectCallsTo(ADDR(SaveDataWrite), {{0}});
    ExpectCallsTo(ADDR(TextFrameStyleSet), {{0xA5}});
    ExpectCallsTo(kCallback, {{kCallbackArg, 8}});
    ASSERT_FALSE(CallsTo(kCallback).empty());
    EXPECT_EQ(CallsTo(kCallback)[0].r0, kCallbackArg);
    EXPECT_EQ(CallsTo(kCallback)[0].r1, 8u);
    EXPECT_EQ(Peek32(kPtr + 4), 2u);
    {
        frees.clear();
        const u32 block = Peek32(kPtr);
        MemoryWatch watch = WatchMemory();
        Call(SaveScreenBExit_routine, {});
        watch.ExpectChanges({At32(kPtr, 0)});
        EXPECT_EQ(frees, (std::vector<u32>{block}));
    }

    // Without the callback bit nothing is called back.
    callLog.calls.clear();
    paramFlags = 0;
    saveResult = 2;
    Call(SaveScreenBStart_routine, {});
    Frames(SaveScreenBUpdate_routine, 12);
    EXPECT_EQ(Texts(), (std::vector<u32>{0x301, kFailText}));
    EXPECT_TRUE(CallsTo(kCallback).empty());

    // A device that did not answer its probe: the stopping text with its own flags, then the
    // failure notice on every frame that finds the box idle, and no end.
    callLog.calls.clear();
    saveResult = 1;
    const u32 stopped = heapTop;
    Call(SaveScreenBStart_routine, {});
    busy = {1, 0, 1, 0, 0, 1};
    const std::vector<u32> frames = Frames(SaveScreenBUpdate_routine, 10);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 4u), 0);
    EXPECT_EQ(Texts(), (std::vector<u32>{0x301, 568}));
    std::vector<u32> flags;
    for (const fentest::Call& p : CallsTo(ADDR(TextBoxPrintId))) flags.push_back(p.r1);
    EXPECT_EQ(flags, (std::vector<u32>{0xB1, 0xB3}));
    EXPECT_EQ(Peek32(stopped + 4), 8u);
    callLog.calls.clear();
    busy = {1, 0, 0};
    for (int i = 0; i < 3; i++) EXPECT_EQ(CallChanging(SaveScreenBUpdate_routine, {}, {}), 1u);
    ExpectCallsTo(ADDR(TextBoxBusy), {{kBox}, {kBox}, {kBox}});
    ExpectCallsTo(ADDR(BackupFailureNotice), {{}, {}}); // each frame that finds the box idle
    EXPECT_TRUE(CallsTo(kCallback).empty());
}

TEST_F(ScreensTest, RequestsSetVariantAndResultOnlyWhenTaken) {
    for (u32 taken : {1u, 0u}) {
        requestTaken = taken;
        // Upper halves set, so a narrower store shows.
        Plant32(kVariant, 0xEEEEEEEE);
        Plant32(kPtr + 4, 0xEEEEEEEE);
        Plant32(kToolRec, 0xEEEEEEEE);
        // Taken: the variant and the cleared result word; refused: nothing.
        auto effect = [taken](std::vector<ChangedBytes> stores) {
            return taken ? stores : std::vector<ChangedBytes>{};
        };
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(ProcParamSetDefault_routine, {3, 0x11, 0x22}).r0, taken);
            watch.ExpectChanges(effect({At32(kVariant, 3), At32(kPtr + 4, 0)}));
        }
        ASSERT_FALSE(CallsTo(ADDR(ProcRequestWithParam)).empty());
        const fentest::Call req = CallsTo(ADDR(ProcRequestWithParam)).back();
        EXPECT_EQ(req.r0, kDescSave);
        EXPECT_EQ(req.r1, 0x11u);
        EXPECT_EQ(req.r2, 0x22u);
        Plant32(kVariant, 0xEEEEEEEE);
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(BackupToolRequest_routine, {1, 0x33, 0x44}).r0, taken);
            watch.ExpectChanges(effect({At32(kVariant, 1), At32(kToolRec, 0)}));
        }
        ASSERT_FALSE(CallsTo(ADDR(ProcRequestWithParam)).empty());
        const fentest::Call tool = CallsTo(ADDR(ProcRequestWithParam)).back();
        EXPECT_EQ((std::vector<u32>{tool.r0, tool.r1, tool.r2}), (std::vector<u32>{kDescTool, 0x33, 0x44}));
        Plant32(kPtr + 4, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SaveScreenBRequest_routine, {0x44, 0x55}).r0, taken);
        watch.ExpectChanges(effect({At32(kPtr + 4, 0)}));
        const fentest::Call b = CallsTo(ADDR(ProcRequestWithParam)).back();
        EXPECT_EQ((std::vector<u32>{b.r0, b.r1, b.r2, b.r3}), (std::vector<u32>{kDescB, 0x44, 0x55, 0x44}));
    }
}

TEST_F(ScreensTest, BackupToolRunsItsVariant) {
    struct Case {
        u32 variant;
        bool writes;
        u32 first, done;
    } cases[] = {{0, true, 100, 200},
                 {1, true, 101, 201},
                 {2, false, 102, 202},
                 {0x10000, false, 0x9234, 0xA345}}; // a whole word
    // The texts of the variant beyond a halfword, far past the others, with ids past the sign bit.
    Put16(kFirstTexts + 2 * 0x10000, 0x9234), Put16(kDoneTexts + 2 * 0x10000, 0xA345);
    Returns(Rand16Below_routine.address, 300); // the scramble's span: none, as every span reads
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        callLog.calls.clear();
        requests.clear();
        Plant32(kVariant, c.variant);
        Plant32(kToolRec, 0xEEEEEEEE);
        const u32 w = heapTop;
        CallChanging(BackupToolStart_routine, {},
                     Opened(w, 12, 148) + std::vector<ChangedBytes>{At32(kToolRec + 4, w), At32(w + 8, c.variant),
                                                                    ZerosAt(kToolRec, 4)});
        const std::vector<u32> results = Frames(BackupToolUpdate_routine, 12);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back(), 4u);
        EXPECT_EQ(Texts(), (std::vector<u32>{c.first, c.done}));
        EXPECT_EQ(!requests.empty(), c.writes);
        if (c.variant == 0) {
            EXPECT_EQ(backup[66303], 0xFF);
        }
        if (c.variant == 1) { // the scramble: every span read back, none of them written
            ASSERT_EQ(requests.size(), 256u);
            for (const BackupRequest& q : requests) EXPECT_EQ(q.kind, 6u);
            ExpectCallsTo(Rand16Below_routine, {{1024}});
        }
        EXPECT_EQ(Peek32(kToolRec), 2u);
        ASSERT_FALSE(CallsTo(kCallback).empty());
        EXPECT_EQ(CallsTo(kCallback)[0].r0, kCallbackArg);
        EXPECT_EQ(CallsTo(kCallback)[0].r1, 2u);
        frees.clear();
        const u32 block = Peek32(kToolRec + 4);
        MemoryWatch watch = WatchMemory();
        Call(BackupToolExit_routine, {});
        watch.ExpectChanges({At32(kToolRec + 4, 0)}); // the result word stays
        EXPECT_EQ(frees, (std::vector<u32>{block}));
    }
}

TEST_F(ScreensTest, NoticeScreensStopTheGameOnceShown) {
    struct Case {
        const fen::Routine &start, &exit;
        u32 flags, text;
    } cases[] = {{NoticeScreenStart_routine, NoticeScreenExit_routine, 0xD1, 568},
                 {NoticeScreenBStart_routine, NoticeScreenBExit_routine, 0xD2, 0x777}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        u32 block = 0;
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(c.start, {}).r0, 1u);
            ASSERT_FALSE(allocs.empty());
            block = allocs.back().address;
            EXPECT_EQ(allocs.back().size, 1u);
            EXPECT_EQ(allocs.back().kind, 8u);
            watch.ExpectChanges({At32(kPtr, block), At8(block, kBox)}); // the block and its one byte, the box
        }
        ExpectCallsTo(ADDR(TextBoxPrintId), {{kBox, c.flags, c.text, 0}});
        busy = {1};
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(NoticeScreenUpdate_routine, {}).r0, 1u);
            EXPECT_TRUE(CallsTo(ADDR(BackupFailureNotice)).empty());
            EXPECT_EQ(Call(NoticeScreenUpdate_routine, {}).r0, 1u);
            EXPECT_EQ(CallsTo(ADDR(BackupFailureNotice)).size(), 1u);
            watch.ExpectUnchanged();
        }
        frees.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.exit, {});
        watch.ExpectChanges({At32(kPtr, 0)});
        EXPECT_EQ(frees, (std::vector<u32>{block}));
        ExpectCallsTo(ADDR(TextBoxClose), {{kBox}});
    }
}

TEST_F(ScreensTest, ForwardersPassTheirArguments) {
    constexpr u32 kTarget = 0x02180400;
    Spy(kTarget);
    Plant32(0x0204A024, kTarget), Plant32(0x0204A028, 0x28);
    Plant32(0x0204A0F4, kTarget), Plant32(0x0204A0F8, 0xF8);
    Plant32(0x0204A1A0, kTarget);
    // r0 from the literal word (the last one keeps its own), r1 to r3 as they came.
    CallChanging(ForwardLit4a024_routine, {1, 2, 3, 4}, {});
    CallChanging(ForwardLit4a0f4_routine, {1, 5, 6, 7}, {});
    CallChanging(ForwardLit4a1a0_routine, {0x1A0, 8, 9, 10}, {});
    ExpectCallsTo(kTarget, {{0x28, 2, 3, 4}, {0xF8, 5, 6, 7}, {0x1A0, 8, 9, 10}});
}

#undef ADDR

} // namespace
} // namespace save_screens_test
