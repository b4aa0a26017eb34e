// The screen launcher and poller over the real answer mailbox: which starter
// each selector opens and with what, the answers given at once, the area
// search, kind check and counter step against hand-worked tables, and the
// poller's mailbox, classification, pick and count-update answers.
#include <set>

#include "game/declarations/ov13.h"
#include "game/declarations/ov19.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace screens_test {
namespace {
using namespace ov11test;

constexpr u32 kWord = 0x02110000;
// What the answer word holds before: an answer stored narrower than its word leaves the upper half.
constexpr u32 kWordBefore = 0x5A5A0007;

class ScriptScreensTest : public Ov11Test {
protected:
    u32 ready = 0, result = 0;

    void SetUp() override {
        Ov11Test::SetUp();
        ready = PlantPool(0x022E68C8);
        result = PlantPool(0x022E68D0);
        for (u32 pool : {0x022E6E60u, 0x022E6E84u}) Plant32(pool, ready);
        for (u32 pool : {0x022E6E64u, 0x022E6E88u}) Plant32(pool, result);
        Plant32(0x022E68CC, 0x400);
        Spy(DebugFormat256_routine.address);
    }
    u32 Launch(u32 selector) { return Call(ScriptScreenLaunch_routine, {selector, kWord}).r0; }
    u32 Poll(u32 selector) { return Call(ScriptScreenPoll_routine, {selector, kWord}).r0; }
    s32 Word() { return static_cast<s32>(Peek32(kWord)); }
    // Each routine's frame lies below its saved r4-r7 and lr: the launcher's 0x868 bytes (an outgoing
    // word, two 1024-byte texts, the record R, the halfword, the block, the area pair, the byte b),
    // the poller's 0x18.
    static constexpr u32 kLaunchRec = 0x808, kLaunchFirst = 0x85C, kLaunchIndex = 0x860, kLaunchByte = 0x864;
    static u32 LaunchSp() { return fentest::CallChecks().outerSp - 20 - 0x868; }
    static u32 PollSp() { return fentest::CallChecks().outerSp - 20 - 0x18; }
    void Post(u32 v) { Call(ScriptObjHelperA_routine, {v}); }
};

TEST_F(ScriptScreensTest, SelectorsOpenTheirScreens) {
    struct Case {
        u32 selector, starter, r0;
    } cases[] = {
        {1, DlgA488ProcOpen_routine.address, 0},          {2, DlgA488ProcOpen_routine.address, 3},
        {12, TaskReqVeneerArg_routine.address, 0},        {13, TaskReqVeneerArg_routine.address, 1},
        {15, TaskReqVeneerC_routine.address, 1},          {16, TaskReqStoreArgA_routine.address, 0},
        {19, TaskReqStoreArgC_routine.address, 1},        {20, TaskReqStoreArgB_routine.address, 0},
        {27, TaskReqVeneerF_routine.address, 1},          {32, TaskReqIfIdle_routine.address, 1},
        {36, TaskStateDlgExitRequest_routine.address, 1}, {40, TaskChoiceCtlRequest_routine.address, 1},
        {56, TaskReqVeneerK_routine.address, 1},          {69, TaskListMenuRequest_routine.address, 2},
        {75, TaskReqVeneerN_routine.address, 1},          {18, TaskReqStoreArgC_routine.address, 0},
        {21, TaskReqVeneerD_routine.address, 1},          {23, TaskReqVeneerE_routine.address, 1},
        {25, TaskReqVeneerG_routine.address, 1},          {29, TaskReqClearFlagA_routine.address, 1},
        {30, TaskReqClearFlagB_routine.address, 1},       {31, TaskReqClearFlagSync_routine.address, 1},
        {39, TaskChoiceCtlRequest_routine.address, 0},    {54, TaskReqVeneerI_routine.address, 1},
        {55, TaskReqVeneerJ_routine.address, 1},          {74, TaskReqVeneerM_routine.address, 1},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Ov11Double(c.starter);
        Fake(DlgA488ProcOpen_routine.address, [](u32*) {});
        Put8(ready, 1);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Launch(c.selector), 1u) << c.selector;
        // The ready byte set, then cleared to wait: the answer word is left for the poll.
        watch.ExpectStores({{ready, 1, 1}, {ready, 1, 0}});
        ExpectCallsTo(c.starter, {{c.r0}});
        EXPECT_EQ(CallOrder(), std::vector<u32>{c.starter}) << c.selector;
        // The dialog of 1 and 2 opens with no text: (mode, initial text unset, default text 0).
        if (c.starter == DlgA488ProcOpen_routine.address) {
            EXPECT_EQ(CallsTo(c.starter).at(0).r2, 0u) << c.selector;
        }
    }
    // Nothing opens, and the script waits, for the silent selectors and any past 76.
    for (u32 selector : {0u, 17u, 51u, 72u, 77u, 0xFFFFFFFFu}) {
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Launch(selector), 1u);
        watch.ExpectStores({{ready, 1, 1}, {ready, 1, 0}});
        EXPECT_TRUE(fentest::callLog.calls.empty()) << selector;
    }
    // Text dialog of selector 4: the prompt formatted into one buffer, unescaped into another.
    ForgetCalls();
    Ov11Double(SceneTaskStart9_routine.address);
    Fake(TextFormatById_routine.address, [](u32*) {});
    Fake(TextCopyUnescape_routine.address, [](u32*) {});
    EXPECT_EQ(Launch(4), 1u);
    const u32 bufferA = CallsTo(TextFormatById_routine.address).at(0).r0,
              bufferB = CallsTo(TextCopyUnescape_routine.address).at(0).r0;
    // Buffer B lies outside the 1024 bytes of buffer A.
    EXPECT_TRUE(bufferB < bufferA || bufferB >= bufferA + 1024) << std::hex << bufferB << " " << bufferA;
    // The task first; (buffer, size, text id, caption flags, stack word 0); (to, from); (mode, initial, default).
    ExpectCallList({{SceneTaskStart9_routine.address, {}},
                    {TextFormatById_routine.address, {bufferA, 1024, 564, 0x400, 0}},
                    {TextCopyUnescape_routine.address, {bufferB, bufferA}},
                    {DlgA488ProcOpen_routine.address, {1, bufferB, bufferB}}});
}

// The routines a selector calls, in order, with the arguments their own
// contracts take; an address on the launcher's stack shows as kOnStack.
TEST_F(ScriptScreensTest, SelectorsCallTheirRoutinesInOrderWithTheirArguments) {
    constexpr u32 kOnStack = 0x57AC0000;
    const u32 group = OverlayGroupLoad_routine.address, unload = IdDispatch37B_routine.address,
              get = GameVarGet_routine.address, head = TaskReqOverlayHead_routine.address,
              list = TaskListMenuRequest_routine.address, point = PointPairEntryCall_routine.address,
              offer = TaskRecOfferRequest_routine.address, prompt = TaskPromptChoiceRequest_routine.address,
              member = PresetMemberBuild_routine.address, naming = TaskMemberNamingRequest_routine.address,
              head13 = Ov13Head_routine.address, copyH = HalfGet2Copy_routine.address,
              pick = TaskTablePickRequest_routine.address, var49 = GameVar49Get_routine.address,
              close19 = Ov19CloseTopWindow_routine.address, saved = ModeEntryAuxGet_routine.address,
              veneerL = TaskReqVeneerL_routine.address, exit = ScriptSceneExitPrepare_routine.address,
              textPrep = PoolJumpPoolArg_routine.address, dialog = DlgA488ProcOpen_routine.address,
              copyH0 = HalfGet0CopyB_routine.address, copyD = Bytes8CopyOut_routine.address,
              namePick = TaskNamePickRequest_routine.address;
    // How many arguments each callee takes by its contract.
    auto arity = [&](u32 a) -> u32 {
        if (a == head13 || a == var49) return 0;
        if (a == get || a == point || a == offer || a == prompt || a == naming || a == pick || a == textPrep ||
            a == namePick)
            return 2;
        return a == dialog ? 3 : 1;
    };
    struct Case {
        u32 selector, overlayMode, waits;
        std::vector<std::vector<u32>> calls; // address, then its arguments
    } cases[] = {
        {49, 0, 0, {{unload, 17, 0}}},
        {57, 0, 0, {{group, 18, 0}}},
        {58, 0, 0, {{unload, 18, 0}}},
        {60, 0, 1, {{group, 18, 0}, {head, 2, 0}}},
        {59, 1, 1, {{get, 0, 92}, {head, 1, 0}}},
        {59, 2, 1, {{get, 0, 92}, {head, 0, 0}}},
        {73, 0, 1, {{unload, 32, 0}}},
        {67, 0, 1, {{list, 0, 0}}},
        {70, 0, 1, {{list, 3, 0}}},
        {63, 0, 1, {{point, 0, kOnStack}, {offer, kOnStack, 0}}},
        {64, 0, 1, {{point, 0, kOnStack}, {prompt, kOnStack, 1}}},
        {65, 0, 1, {{member, kOnStack, 0}, {naming, kOnStack, 1}}},
        {48, 0, 1, {{group, 17, 0}, {head13, 0, 0}}},
        {52, 0, 1, {{copyH, kOnStack, 0}, {pick, 10, 0xFFFFFFF0}}}, // h as a signed halfword
        {53, 0, 1, {{copyH0, kOnStack, 0}, {copyD, kOnStack, 0}, {namePick, 0xFFFFFF85, kOnStack}}},
        {71, 0, 1, {{group, 32, 0}, {var49, 0, 0}, {close19, 1, 0}}}, // code v + 1 for v 0 to 4
        {71, 4, 1, {{group, 32, 0}, {var49, 0, 0}, {close19, 5, 0}}},
        {71, 5, 1, {{group, 32, 0}, {var49, 0, 0}, {close19, 0, 0}}}, // else 0
        {71, 0xFFFFFFFF, 1, {{group, 32, 0}, {var49, 0, 0}, {close19, 0, 0}}},
        {66, 0x123, 1, {{saved, 0, 0}, {veneerL, 0x123, 0}}}, // a saved outcome opens its screen
        {11, 0, 1, {{exit, 0, 0}}},
        {3, 0, 1, {{textPrep, kOnStack, 10}, {dialog, 2, kOnStack, kOnStack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector << " " << c.overlayMode);
        fentest::callLog.Reset();
        for (u32 a : {group, unload, head, list, point, offer, prompt, member, naming, pick, veneerL, exit, namePick})
            Ov11Double(a);
        PlantOverlaySignature(13);
        PlantOverlaySignature(19);
        OverlayDouble(13, head13);
        OverlayDouble(19, close19);
        Fake(copyH, [](u32* r) { fen::St16(r[0], 0xFFF0); });
        Fake(copyH0, [](u32* r) { fen::St16(r[0], 0xFF85); });
        Fake(copyD, [](u32*) {});
        Fake(textPrep, [](u32*) {});
        Fake(dialog, [](u32*) {});
        Fake(get, [m = c.overlayMode](u32*) { return m; });
        Fake(var49, [m = c.overlayMode](u32*) { return m; });
        Fake(saved, [m = c.overlayMode](u32*) { return m; });
        Plant32(result, 0x2C);
        Plant32(kWord, kWordBefore);
        Put8(ready, 1);
        EXPECT_EQ(Launch(c.selector), c.waits);
        // A waiting script clears the ready byte; 73 waits with it left set,
        // so the first poll answers.
        EXPECT_EQ(Peek8(ready), c.waits && c.selector != 73 ? 0u : 1u);
        // Each expected call with as many arguments as its callee takes; an address on the stack stands as
        // the one the call passed, when it lies there.
        const auto& log = fentest::callLog.calls;
        std::vector<fentest::CallRow> want;
        for (size_t i = 0; i < c.calls.size(); i++) {
            const u32 callee = c.calls[i][0], n = arity(callee);
            fentest::ArgList args;
            for (u32 k = 0; k < n; k++) {
                const u32 v = c.calls[i][1 + k];
                const u32 got = i < log.size() ? log[i].Arg(k) : 0;
                args.push_back(v == kOnStack && ov11test::InStack(got) ? got : v);
            }
            want.push_back({callee, args});
        }
        ExpectCallList(want);
        // One buffer serves the calls of a selector, but 53's two blocks.
        std::set<u32> buffers;
        for (size_t i = 0; i < c.calls.size(); i++)
            for (u32 k = 0; k < arity(c.calls[i][0]); k++)
                if (c.calls[i][1 + k] == kOnStack) buffers.insert(want[i].args[k]);
        EXPECT_LE(buffers.size(), c.selector == 53 ? 2u : 1u);
        if (c.selector == 53) {
            EXPECT_EQ(CallsTo(namePick).at(0).r1, CallsTo(copyD).at(0).r0) << "the block just filled";
            EXPECT_NE(CallsTo(copyD).at(0).r0, CallsTo(copyH0).at(0).r0);
        }
        if (c.selector == 73) {
            EXPECT_EQ(Peek32(kWord), 0x2Cu) << "the current result";
        } else if (!c.waits) {
            EXPECT_EQ(Peek32(kWord), 0u);
        }
    }
}

TEST_F(ScriptScreensTest, AnswersGivenAtOnce) {
    // 35: no entry found answers 2 through the mailbox's result; an entry opens the choice.
    Ov11Double(TaskSceneCtlChoiceRequest_routine.address);
    for (u32 found : {0u, 0xFFFFFFFFu, 3u}) {
        SCOPED_TRACE(found);
        Fake(StateTableCountKind_routine.address, [found](u32*) { return found; });
        ForgetCalls();
        Plant32(kWord, kWordBefore);
        Plant32(result, 8);
        Put8(ready, 0x5A); // set on entry, cleared again by a wait
        MemoryWatch watch = WatchMemory();
        const u32 waits = Launch(35);
        EXPECT_EQ(waits, found == 3 ? 1u : 0u);
        if (waits) {
            watch.ExpectChanges({At8(ready, 0)});
            ExpectCallList(
                {{StateTableCountKind_routine.address, {2}}, {TaskSceneCtlChoiceRequest_routine.address, {3}}});
        } else {
            watch.ExpectChanges({At8(ready, 1), At32(kWord, 2), At32(result, 2)});
            ExpectCallList({{StateTableCountKind_routine.address, {2}}});
        }
    }
    // Overlay groups loaded and unloaded, each answering 0.
    Fake(OverlayGroupLoad_routine.address, [](u32*) {});
    Fake(IdDispatch37B_routine.address, [](u32*) {});
    for (u32 selector : {49u, 57u, 58u, 62u}) {
        ForgetCalls();
        Plant32(kWord, kWordBefore);
        EXPECT_EQ(Launch(selector), 0u);
        EXPECT_EQ(Word(), 0);
    }
    EXPECT_TRUE(CallsTo(IdDispatch37B_routine.address).empty()) << "62 touches no group";
    // 61: the probe's first word turns the scene's input back on.
    Ov11Double(SceneLeaveInputEnable_routine.address);
    for (u32 probe : {0u, 5u}) {
        ForgetCalls();
        Fake(SaveProbeResultGet_routine.address, [probe](u32* r) { fen::St32(r[0], probe); });
        EXPECT_EQ(Launch(61), 0u);
        // (the launcher's word past its two text buffers); then (enable).
        std::vector<fentest::CallRow> calls = {{SaveProbeResultGet_routine.address, {LaunchSp() + kLaunchRec}}};
        if (probe) calls.push_back({SceneLeaveInputEnable_routine.address, {1}});
        ExpectCallList(calls);
    }
    // 66 without a saved outcome answers -1.
    Fake(ModeEntryAuxGet_routine.address, [](u32*) { return 0u; });
    EXPECT_EQ(Launch(66), 0u);
    EXPECT_EQ(Word(), -1);
    // 73 unloads its group and answers at the first poll with the current result.
    Put8(ready, 1);
    Plant32(result, 44);
    EXPECT_EQ(Launch(73), 1u);
    EXPECT_EQ(Word(), 44);
    Plant32(kWord, kWordBefore);
    EXPECT_EQ(Poll(73), 1u);
    EXPECT_EQ(Word(), 44);
}

TEST_F(ScriptScreensTest, CounterStepsAndAreaChecks) {
    // Selector 76: (count n, stored v) -> the answer and the new stored value (none: unchanged).
    struct Step {
        u32 n, v;
        s32 answer, stored;
    } steps[] = {{3, 3, 0, -1}, {2, 5, 0, -1}, {5, 2, 0, 5},   {8, 0, 0, 8},
                 {9, 3, 1, 9},  {12, 3, 1, 9}, {12, 9, 2, 10}, {12, 0x10A, 3, 11}};
    for (const Step& s : steps) {
        ForgetCalls();
        Fake(RankTableScan_routine.address, [n = s.n](u32*) { return n; });
        Fake(GameVarGet_routine.address, [v = s.v](u32*) { return v; });
        Spy(GameVarSet_routine.address);
        SCOPED_TRACE(testing::Message() << s.n << " " << s.v);
        Put8(ready, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Launch(76), 0u);
        watch.ExpectChanges({At8(ready, 1), At32(kWord, static_cast<u32>(s.answer))});
        std::vector<fentest::CallRow> calls = {{RankTableScan_routine.address, {}},
                                               {GameVarGet_routine.address, {0, 110}}};
        if (s.stored >= 0) calls.push_back({GameVarSet_routine.address, {0, 110, static_cast<u32>(s.stored)}});
        ExpectCallList(calls);
    }

    // Selector 42: the kind of the entry at the stored index from R's halfwords +2 and +4.
    const u32 entries = kData;
    Fake(GameVarPairGet_routine.address, [](u32* r) {
        fen::St32(r[1], 0x51);
        fen::St32(r[2], 6);
    });
    Fake(Area256Entry32At_routine.address, [entries](u32* r) { return entries + 0x20 * r[0]; });
    // A failed byte check or an entry without a result answers 0 and leaves the mailbox's result.
    struct Kind {
        u32 check, found, half2, half4;
        s32 answer;
    } kinds[] = {{1, 1, 0, 0, 3}, {1, 1, 1, 0, 1}, {1, 1, 0, 0xFFFF, 2},
                 {1, 1, 2, 2, 3}, {1, 0, 1, 1, 0}, {0, 1, 1, 1, 0}};
    for (const Kind& k : kinds) {
        Fake(GameVar215Check_routine.address, [k](u32* r) {
            fen::St8(r[0], 0x21);
            return k.check;
        });
        Fake(RecordKindDispatch13_routine.address, [k](u32* r) {
            fen::St16(r[0] + 2, k.half2);
            fen::St16(r[0] + 4, k.half4);
            return k.found;
        });
        SCOPED_TRACE(testing::Message() << k.check << " " << k.found << " " << k.half2 << " " << k.half4);
        ForgetCalls();
        Put8(ready, 0);
        Plant32(kWord, kWordBefore);
        Plant32(result, 8);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Launch(42), 0u);
        const u32 answer = static_cast<u32>(k.answer);
        if (k.answer)
            watch.ExpectChanges({At8(ready, 1), At32(kWord, answer), At32(result, answer)});
        else
            watch.ExpectChanges({At8(ready, 1), At32(kWord, 0)});
        // The byte b, the pair's words and R are the launcher's own stack slots.
        const u32 b = LaunchSp() + kLaunchByte;
        if (!k.check) {
            ExpectCallList({{GameVar215Check_routine.address, {b}}});
            continue;
        }
        const fentest::Call pairGet = CallsTo(GameVarPairGet_routine.address).at(0);
        const u32 record = LaunchSp() + kLaunchRec;
        ExpectCallList({{GameVar215Check_routine.address, {b}},
                        {GameVarPairGet_routine.address, {2, LaunchSp() + kLaunchFirst, LaunchSp() + kLaunchIndex}},
                        {Area256Entry32At_routine.address, {6}},
                        {RecordKindDispatch13_routine.address, {record, entries + 0xC0, 0x21}}});
        EXPECT_NE(pairGet.r1, pairGet.r2);
    }
    Fake(GameVar215Check_routine.address, [](u32* r) {
        fen::St8(r[0], 0x21);
        return 1u;
    });

    // Selector 43: an entry byte in R starts that entry's screen and waits; none answers 0 at once.
    constexpr u32 kEntryFormat = 0x022E9300;
    Plant32(0x022E68E0, kEntryFormat);
    Ov11Double(TaskReqVeneerH_routine.address);
    for (u32 byte : {0u, 0x85u}) {
        SCOPED_TRACE(byte);
        Fake(RecordKindDispatch13_routine.address, [byte](u32* r) {
            fen::St8(r[0], byte);
            return 1u;
        });
        ForgetCalls();
        Plant32(kWord, kWordBefore);
        Put8(ready, 0x5A);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Launch(43), byte ? 1u : 0u);
        watch.ExpectChanges(byte ? std::vector<fentest::ChangedBytes>{At8(ready, 0)}
                                 : std::vector<fentest::ChangedBytes>{At8(ready, 1), At32(kWord, 0)});
        const u32 b = LaunchSp() + kLaunchByte;
        const u32 record = LaunchSp() + kLaunchRec;
        std::vector<fentest::CallRow> calls = {
            {GameVar215Check_routine.address, {b}},
            {GameVarPairGet_routine.address, {2, LaunchSp() + kLaunchFirst, LaunchSp() + kLaunchIndex}},
            {Area256Entry32At_routine.address, {6}},
            {RecordKindDispatch13_routine.address, {record, entries + 0xC0, 0x21}},
            {DebugFormat256_routine.address, {kEntryFormat}}};
        if (byte) calls.push_back({TaskReqVeneerH_routine.address, {byte}});
        ExpectCallList(calls);
    }

    // Selector 41: the walk from the stored index 6 finds the entry at 7.
    constexpr u32 kLineFormat = 0x022E9311, kMissFormat = 0x022E9322;
    Plant32(0x022E68D8, kLineFormat);
    Plant32(0x022E68DC, kMissFormat);
    Spy(GameVarSet_routine.address);
    Spy(GameVarUpdatePair_routine.address);
    Spy(ValueRecSet16And14_routine.address);
    Spy(Area256Settle_routine.address);
    Put8(entries + 0xE1, 0x33);
    Put8(entries + 0xC1, 0x90), Put8(entries + 0xC2, 0xA5), Put8(entries + 0xE2, 0x81); // unsigned bytes
    Fake(RecordKindDispatch13_routine.address, [entries](u32* r) {
        fen::St8(r[0], r[1] == entries + 0xE0);
        fen::St16(r[0] + 2, 0xFFFE);
        fen::St16(r[0] + 4, 0x8009); // both signed halfwords below -0x80
        return 0u;
    });
    // Each entry walked: (index); (R, entry, b); two variables (context, id, unsigned byte); a diagnostic line.
    const auto walk = [entries](u32 record, u32 byte) {
        std::vector<fentest::CallRow> calls;
        for (u32 i : {6u, 7u}) {
            const u32 e = entries + 0x20 * i;
            calls.insert(calls.end(), {{Area256Entry32At_routine.address, {i}},
                                       {RecordKindDispatch13_routine.address, {record, e, byte}},
                                       {GameVarSet_routine.address, {0, 104, i == 6 ? 0x90u : 0x33u}},
                                       {GameVarSet_routine.address, {0, 105, i == 6 ? 0xA5u : 0x81u}},
                                       {DebugFormat256_routine.address, {kLineFormat}}});
        }
        return calls;
    };
    ForgetCalls();
    EXPECT_EQ(Launch(41), 0u);
    EXPECT_EQ(Word(), 0x33);
    EXPECT_EQ(Peek32(result), 0x33u);
    {
        // (the area pair, its two cells); the pair updated (area pair, first, index found); the found entry's
        // two signed halfwords. b, the pair's cells and R are the launcher's own stack slots.
        const u32 b = LaunchSp() + kLaunchByte;
        const u32 record = LaunchSp() + kLaunchRec;
        std::vector<fentest::CallRow> calls = {
            {GameVar215Check_routine.address, {b}},
            {GameVarPairGet_routine.address, {2, LaunchSp() + kLaunchFirst, LaunchSp() + kLaunchIndex}}};
        for (const fentest::CallRow& c : walk(record, 0x21)) calls.push_back(c);
        calls.insert(calls.end(), {{GameVarUpdatePair_routine.address, {2, 0x51, 7}},
                                   {ValueRecSet16And14_routine.address, {0xFFFFFFFE, 0xFFFF8009}}});
        ExpectCallList(calls);
    }
    fentest::Call pair;
    // None from the index on (or a failed check): -1, and the scene's entries are refreshed.
    for (bool check : {true, false}) {
        ForgetCalls();
        Fake(RecordKindDispatch13_routine.address, [](u32* r) { fen::St8(r[0], 0); });
        Fake(GameVar215Check_routine.address, [check](u32* r) {
            fen::St8(r[0], 0xA1); // below 180, past 0x7F: an unsigned byte
            return check ? 1u : 0u;
        });
        EXPECT_EQ(Launch(41), 0u);
        EXPECT_EQ(Word(), -1);
        EXPECT_EQ(Peek32(result), 0xFFFFFFFFu);
        // The walk ends with the last of the eight entries; the pair's first word is what the refresh left in r1.
        pair = CallsTo(GameVarUpdatePair_routine.address).at(0);
        std::vector<fentest::CallRow> calls = {{GameVar215Check_routine.address, {LaunchSp() + kLaunchByte}}};
        if (check) {
            calls.push_back(
                {GameVarPairGet_routine.address, {2, LaunchSp() + kLaunchFirst, LaunchSp() + kLaunchIndex}});
            for (const fentest::CallRow& c : walk(LaunchSp() + kLaunchRec, 0xA1)) calls.push_back(c);
        }
        calls.insert(calls.end(), {{DebugFormat256_routine.address, {kMissFormat}},
                                   {Area256Settle_routine.address, {}},
                                   {GameVarUpdatePair_routine.address, {2, pair.r1, 0}}});
        ExpectCallList(calls);
    }
}

TEST_F(ScriptScreensTest, PollsDeliverTheScreensAnswer) {
    // A waiting selector answers once a screen posts; the never-answered ones stay silent.
    Ov11Double(TaskReqVeneerD_routine.address);
    EXPECT_EQ(Launch(21), 1u);
    EXPECT_EQ(Poll(21), 0u);
    Post(0x12345); // the whole word, past a halfword
    EXPECT_EQ(Poll(21), 1u);
    EXPECT_EQ(Word(), 0x12345);
    for (u32 selector : {0u, 41u, 56u, 76u, 200u}) EXPECT_EQ(Poll(selector), 0u) << selector;

    // 39 and 40 post the follow-up global script for a non-zero answer.
    Ov11Double(ScriptHostPostScript_routine.address);
    Fake(HalfGet2Copy_routine.address, [](u32* r) { fen::St16(r[0], 0xFFF0); });
    for (u32 answer : {0u, 4u}) {
        ForgetCalls();
        Post(answer);
        EXPECT_EQ(Poll(39), 1u);
        // (the poller's halfword at SP); the halfword signed, not kept.
        std::vector<fentest::CallRow> calls;
        if (answer) {
            calls = {{HalfGet2Copy_routine.address, {PollSp()}},
                     {ScriptHostPostScript_routine.address, {0xFFFFFFF0u, 0}}};
        }
        ExpectCallList(calls);
    }

    // 52: the pick's own state answers; a pick posts its script, none (-1) does not.
    for (u32 picked : {5u, 0xFF85u, 0xFFFFu}) {
        SCOPED_TRACE(picked);
        ForgetCalls();
        Ov11Double(TaskTablePickQuery_routine.address, [picked](u32* r) {
            fen::St16(r[0], picked);
            r[0] = 1;
        });
        Fake(HalfSet2_routine.address, [](u32*) {});
        Fake(NewGameSetUp_routine.address, [](u32*) {});
        Put8(ready, 0);
        EXPECT_EQ(Poll(52), 1u);
        EXPECT_EQ(Word(), static_cast<s16>(picked));
        EXPECT_EQ(Peek8(ready), 1u);
        // (the poller's halfword); a pick resets and sets up the new game, then posts its script, signed,
        // with no argument.
        std::vector<fentest::CallRow> calls = {{TaskTablePickQuery_routine.address, {PollSp()}}};
        if (picked != 0xFFFF)
            calls.insert(calls.end(), {{HalfSet2_routine.address, {}},
                                       {NewGameSetUp_routine.address, {}},
                                       {ScriptHostPostScript_routine.address, {fen::Sext16(picked), 0}}});
        ExpectCallList(calls);
    }
    Ov11Double(TaskTablePickQuery_routine.address, [](u32* r) { r[0] = 0; });
    Put8(ready, 0);
    Plant32(kWord, kWordBefore);
    {
        // No pick: nothing stored, not even the ready flag.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(52), 0u);
        watch.ExpectUnchanged();
    }

    // 53: as 52 with the name block: a pick puts the block back and posts its kind-6 script with it.
    Spy(HalfSet0B_routine.address);
    Spy(Bytes8CopyIn_routine.address);
    Spy(NewGameSetUp_routine.address);
    Ov11Double(ScriptHostPostKind6_routine.address);
    for (u32 picked : {0xFF85u, 0xFFFFu}) {
        SCOPED_TRACE(picked);
        ForgetCalls();
        Ov11Double(TaskNamePickQuery_routine.address, [picked](u32* r) {
            fen::St16(r[0], picked);
            r[0] = 1;
        });
        Put8(ready, 0);
        Plant32(kWord, kWordBefore);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(53), 1u);
        watch.ExpectChanges({At8(ready, 1), At32(kWord, fen::Sext16(picked))});
        const fentest::Call query = CallsTo(TaskNamePickQuery_routine.address).at(0);
        EXPECT_NE(query.r0, query.r1);
        std::vector<fentest::CallRow> calls = {{TaskNamePickQuery_routine.address, {query.r0, query.r1}}};
        if (picked != 0xFFFF)
            calls.insert(calls.end(), {{HalfSet0B_routine.address, {}},
                                       {Bytes8CopyIn_routine.address, {query.r1}},
                                       {NewGameSetUp_routine.address, {}},
                                       {ScriptHostPostKind6_routine.address, {0xFFFFFF85, query.r1, 0, 0}}});
        ExpectCallList(calls);
    }
    Ov11Double(TaskNamePickQuery_routine.address, [](u32* r) { r[0] = 0; });
    Put8(ready, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(53), 0u);
        watch.ExpectUnchanged();
    }

    // 60 unloads group 18 once the screen has posted, then answers by the mailbox; 61 and 62 answer 0.
    Spy(IdDispatch37B_routine.address);
    for (u32 posted : {0u, 1u}) {
        SCOPED_TRACE(posted);
        ForgetCalls();
        Put8(ready, posted);
        Plant32(result, 0x2D);
        Plant32(kWord, kWordBefore);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(60), posted);
        watch.ExpectChanges(posted ? std::vector<fentest::ChangedBytes>{At32(kWord, 0x2D)}
                                   : std::vector<fentest::ChangedBytes>{});
        ExpectCallsTo(IdDispatch37B_routine,
                      posted ? std::vector<fentest::ArgList>{{18}} : std::vector<fentest::ArgList>{});
    }
    for (u32 selector : {61u, 62u}) {
        ForgetCalls();
        Put8(ready, 0);
        Plant32(kWord, kWordBefore);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(selector), 1u) << selector;
        watch.ExpectChanges({At32(kWord, 0)});
        EXPECT_TRUE(fentest::callLog.calls.empty()) << selector;
    }

    // 43: a non-negative answer counts a visit (up to 100) and moves the area index on.
    Spy(GameVarSet_routine.address);
    Spy(GameVarUpdatePair_routine.address);
    Spy(Entry32CheckDone_routine.address);
    Fake(GameVarPairGet_routine.address, [](u32* r) {
        fen::St32(r[1], 0x51);
        fen::St32(r[2], 3);
    });
    Fake(Area256Entry32At_routine.address, [](u32* r) { return kData + 0x20 * r[0]; });
    struct Count {
        u32 answer, visits, sets;
        s32 word;
    } counts[] = {{0, 99, 2, 1}, {2, 100, 1, 1}, {0xFFFFFFFF, 0, 0, 0}};
    for (const Count& c : counts) {
        SCOPED_TRACE(c.answer);
        Fake(GameVarGet_routine.address, [v = c.visits](u32*) { return v; });
        Post(c.answer);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(43), 1u);
        watch.ExpectChanges({At32(kWord, static_cast<u32>(c.word))});
        std::vector<fentest::CallRow> calls;
        if (c.sets) calls.push_back({GameVarGet_routine.address, {0, 51}});
        if (c.sets == 2) calls.push_back({GameVarSet_routine.address, {0, 51, c.visits + 1}});
        if (c.sets) calls.push_back({GameVarSet_routine.address, {0, 92, 1}});
        calls.insert(calls.end(), {{GameVarPairGet_routine.address, {2, PollSp() + 0x10, PollSp() + 0x14}},
                                   {Area256Entry32At_routine.address, {3}},
                                   {Entry32CheckDone_routine.address, {kData + 0x60}},
                                   {GameVarUpdatePair_routine.address, {2, 0x51, 4}}});
        ExpectCallList(calls);
    }
    // Before the screen is ready, 43 answers 0 at once: a posted answer neither counts nor moves on.
    Post(2);
    Put8(ready, 0);
    ForgetCalls();
    MemoryWatch waiting = WatchMemory();
    EXPECT_EQ(Poll(43), 0u);
    waiting.ExpectUnchanged();
    ExpectCallList({});
}

TEST_F(ScriptScreensTest, ClassificationOfTheChosenEntry) {
    const u32 entry = kData;
    Fake(StateTableEntryAt_routine.address, [entry](u32*) { return entry; });
    Fake(IdByteTableGet_routine.address, [](u32* r) { return r[0] + 1; });
    Spy(ModeEntryParamsFromState_routine.address);
    // The result's low byte (signed) picks the entry and the mode record; its
    // low halfword (signed) the id: 0x5A83 and 0x8305 tell the two apart.
    struct Case {
        s32 result;
        u32 flags, level, id;
        s32 answer;
        bool prepares; // the mode record filled from the entry
    } cases[] = {
        {-1, 0, 1, 0, 1, false},
        {3, 0x1C, 1, 0, 3, false},
        {0x5A83, 0x18, 1, 0, 5, false},
        {0x8305, 0x08, 1, 0, 4, false},
        {3, 0x4001, 0, 0, 6, false},
        {0x5A83, 0x4001, 1, 99, 23, true},
        {3, 0x4000, 1, 105, static_cast<s32>(kWordBefore), true}, // no case: the word stays
        {0x8305, 0x4000, 1, 174, 33, true},
        {3, 0x0001, 1, 0, 18, false},
        {0x5A83, 0, 1, 0, 0, true},
        {0x8305, 0x20, 1, 0, 19, true},
        // The level is a signed byte: -1 and -128 are no level at all.
        {3, 0x4001, 0xFF, 99, 6, false},
        {3, 0x0001, 0x80, 0, 6, false},
    };
    for (const Case& c : cases) {
        Fake(StateEntryWordsGet_routine.address, [c](u32* r) { fen::St8(r[0], c.id), fen::St8(r[0] + 1, 0x82); });
        Fake(DefIdEntryCheckEx_routine.address, [c](u32*) { return c.flags; });
        Put8(entry + 172, c.level);
        Plant32(kWord, kWordBefore);
        Post(static_cast<u32>(c.result));
        ForgetCalls();
        EXPECT_EQ(Poll(35), 1u);
        EXPECT_EQ(Word(), c.answer) << c.flags << " " << c.id;
        if (c.result < 0) {
            EXPECT_TRUE(fentest::callLog.calls.empty()) << c.result;
            continue;
        }
        const u32 index = static_cast<u32>(static_cast<int8_t>(c.result));
        const u32 id = static_cast<u32>(static_cast<s16>(c.result));
        // The record P is the poller's stack word +12; its bytes are checked through the flags query.
        const u32 record = PollSp() + 12;
        std::vector<CallRow> calls = {
            {StateTableEntryAt_routine.address, {index}},
            {IdByteTableGet_routine.address, {id}},
            {StateEntryWordsGet_routine.address, {record, static_cast<u32>(static_cast<int8_t>(id + 1))}},
            {DefIdEntryCheckEx_routine.address, {c.id, 0x82, 0}}};
        if (c.prepares) calls.push_back({ModeEntryParamsFromState_routine.address, {index}});
        ExpectCallList(calls);
    }
    ForgetCalls();
    Put8(ready, 0);
    EXPECT_EQ(Poll(35), 0u);
}

} // namespace
} // namespace screens_test
