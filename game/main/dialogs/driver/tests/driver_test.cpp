// The 77-state dialog driver: the opening, and whole runs frame by frame with
// every collaborator doubled from a host script: the state sequence of each
// path by mode (hand-written), the prompts' texts, sounds and handed values.
#include <algorithm>
#include <functional>
#include <map>

#include "game/declarations/ov11.h"
#include "game/main/dialogs/tests/dialog_fixture.h"

namespace driver_test {
namespace {

using namespace dialogtest;

constexpr u32 kCell = 0x02100000, kArgs = 0x02100100, kRecord = 0x02100200, kLookup = 0x02100300,
              kRankRows = 0x02100400, kResultText = 0x02100500;
// The window ids are signed bytes: these have the top bit set, as the creators hand them back.
constexpr u32 kMenuAId = 0xFFFFFF83, kMenuBId = 0xFFFFFF85, kPictureId = 0xFFFFFF89;
// Variable 105 past 16 bits: a text id built on it is the sum cut to 16 bits.
constexpr u32 kV105 = 0x1FFFE;
// A kind id (a signed halfword) below 0, its high byte not its low byte's sign.
constexpr u32 kKind = 0xFFFFFE4D;
constexpr s32 kKindId = static_cast<s32>(kKind);
constexpr u32 V105Text(u32 base) { return (base + kV105) & 0xFFFF; }

// What the doubles answer.
struct Script {
    std::map<u32, u32> query8;      // GameVarQuery8(n)
    u32 range = 0, half5028 = 0;    // RangeCheck384To552, GameHalf5028Get
    std::map<u32, u32> byte4;       // Rec16Byte4Cur(id)
    u32 kindItem = 0, nameItem = 1; // the two menus' items
    u32 record = kRecord;           // the member lookup
    u32 chooser = 0;                // the chooser's record
    std::vector<u32> entryResults;  // TextEntryUpdate, one per round
    std::vector<u32> stores;        // GameStoreAddRec, in order (then 1)
    std::vector<u32> promptSteps;   // StorageDlgUpdate, in order (then 1)
    u32 promptRecordId = 0;         // StorageDlgClose writes this id
    std::vector<u32> scans;         // RankTableScan, in order (then the last)
    u32 rand = 3;
};
Script script;
u32 entryRound = 0;
// The 6 bytes each StorageDlgOpen call was handed, read while the caller's frame still holds them.
std::vector<std::vector<u8>> choiceRecords;
// Each prompt's options and its first two parameter words, as the prompt found them.
std::vector<std::vector<u32>> promptParams;

u32 Next(std::vector<u32>& list, u32 otherwise) {
    if (list.empty()) return otherwise;
    const u32 v = list.front();
    list.erase(list.begin());
    return v;
}

class DriverTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        script = {};
        entryRound = 0;
        choiceRecords.clear();
        promptParams.clear();
        for (u32 pool : {0x0203D534u, 0x0203E4B0u, 0x0203F008u, 0x0203F058u}) Plant32(pool, kCell);
        Plant32(kCell, 0);
        // Text words: their own low halfword plus 0x10000, so a prompt names its word.
        for (u32 pool = 0x0203E4B4; pool <= 0x0203E514; pool += 4) Plant32(pool, 0x10000 | (pool & 0xFFFF));
        for (u32 pool = 0x0203EFA8; pool <= 0x0203EFD0; pool += 4) Plant32(pool, 0x10000 | (pool & 0xFFFF));
        // The options are the low halfwords of these words: top bits set, upper halves not 0.
        Plant32(0x0203E4B8, 0x18A55); // options
        Plant32(0x0203E4D0, 0x29C66); // kind-offer options
        Plant32(0x0203E4D8, kLookup);
        Plant32(0x0203E504, 400); // the id bound
        // Each halfword past a byte, two past 0x7FFF; the halfwords after the table are not its.
        const u16 lookup[] = {0x8100, 0x0181, 0xFF02, 0x7F83};
        for (u32 i = 0; i < 4; i++) Put16(kLookup + 2 * i, lookup[i]);
        Put16(kLookup + 8, 0x5A5A), Put16(kLookup + 10, 0xA5A5);
        // Full 10-character names: the copies' bound decides where each ends.
        PlantString(kRecord + 58, "OLDNAMEXYZ");
        PlantString(kResultText, "NEWNAMEABC");
        Stub(TextPromptInit_routine, [](u32* r) {
            promptParams.push_back({r[0], fen::Ld32(r[2]), fen::Ld32(r[2] + 4)});
        });
        Answer(TextPromptUpdate_routine, 1);
        Answer(TaskObjPoll_routine, 0);
        for (const fen::Routine* rt : {
                 &SndVeneer17c50_routine,      &GameSlotWordCall_routine,    &MenuAClose_routine,
                 &TextBoxClose_routine,        &WinKindGClose_routine,       &ForwardPromptA_routine,
                 &WinKindGUpdate_routine,      &KindListAGatherBase_routine, &RosterMemberInitA_routine,
                 &KindRecordEvaluate_routine,  &KindNameFormat_routine,      &KindNameCopy_routine,
                 &MenuBClose_routine,          &SceneTaskStart1_routine,     &SceneTaskStart9_routine,
                 &DlgA488Open_routine,         &TextEntryOpen_routine,       &MemberOfferDlgOpenA_routine,
                 &MemberOfferDlgOpenB_routine, &GameRecFormatNameA_routine,  &GameHalf5028Set_routine,
                 &GameHalf5032Set_routine,     &RankPointsAdd_routine,
             })
            Stub(*rt);
        Through(Rec16Init_routine.address, &Rec16Init);
        Through(Rec16InitId_routine.address, &Rec16InitId);
        Answer(WinKindGCreate_routine, kPictureId);
        Answer(GameVarGet_routine, kV105);
        Stub(GameVarQuery8_routine, [](u32* r) { return script.query8.count(r[0]) ? script.query8[r[0]] : 1u; });
        Stub(RangeCheck384To552_routine, [](u32*) { return script.range; });
        Stub(GameHalf5028Get_routine, [](u32*) { return script.half5028; });
        Stub(Rec16Byte4Cur_routine, [](u32* r) { return script.byte4.count(r[0]) ? script.byte4[r[0]] : 0u; });
        Answer(MenuAOpenTextIds_routine, kMenuAId);
        Answer(MenuAIsOpen_routine, 0);
        Stub(MenuASelectedItem_routine, [](u32*) { return script.kindItem; });
        Stub(RosterMemberAddPtr_routine, [](u32*) { return script.record; });
        Answer(MenuBCreate_routine, kMenuBId);
        Answer(MenuBIsOpen_routine, 0);
        Stub(MenuBSelectedItem_routine, [](u32*) { return script.nameItem; });
        Answer(DlgA488Update_routine, 3);
        Answer(DlgA488Close_routine, 1);
        Answer(DlgA488Result_routine, kResultText);
        Stub(TextEntryUpdate_routine, [](u32*) { return Next(script.entryResults, 0); });
        Answer(TextEntryClose_routine, 1);
        Answer(MemberOfferDlgUpdate_routine, 3);
        Stub(MemberOfferDlgRelease_routine, [](u32*) { return script.chooser; });
        Stub(Rec16IsClass0or1_routine, [](u32* r) { return r[0] == 7 ? 1u : 0u; });
        Stub(GameStoreAddRec_routine, [](u32*) { return Next(script.stores, 1); });
        Stub(StorageDlgOpen_routine, [](u32* r) {
            std::vector<u8> rec;
            for (u32 i = 0; i < 6; i++) rec.push_back(static_cast<u8>(fen::Ld8(r[0] + i)));
            choiceRecords.push_back(rec);
            return 1u;
        });
        Stub(StorageDlgUpdate_routine, [](u32*) { return Next(script.promptSteps, 1); });
        Stub(StorageDlgClose_routine, [](u32* r) {
            fen::St16(r[0] + 2, 0x99);
            fen::St16(r[0] + 4, script.promptRecordId);
        });
        Stub(Rand16BelowAlt_routine, [](u32*) { return script.rand; });
        Stub(RankTableScan_routine, [](u32*) {
            const u32 v = script.scans.empty() ? 0 : script.scans.front();
            if (script.scans.size() > 1) script.scans.erase(script.scans.begin());
            return v;
        });
        Stub(RankRowAddr_routine, [](u32* r) { return kRankRows + 16 * r[0]; });
    }

    struct Args {
        s32 desc = -460, eval = 0, amount = 0;    // 0xFE34: a signed halfword, its high byte not the low byte's sign
        std::vector<std::pair<u32, u32>> entries; // (value, id)
        u32 kindFlag = 0;
        s32 kindId = 0;
        u32 closing = 0;
    };
    u32 Open(const Args& a, u32 mode, u32 flags = 0) {
        PlantArgs(a);
        EXPECT_EQ(Run(StateDispatch77Open_routine, {kArgs, mode, flags}), 1u);
        work = Peek32(kCell);
        return work;
    }
    void PlantArgs(const Args& a) {
        Fill(kArgs, 44, 0xCC);
        Put16(kArgs, static_cast<u32>(a.desc));
        Plant32(kArgs + 4, static_cast<u32>(a.eval));
        Plant32(kArgs + 8, static_cast<u32>(a.amount));
        Plant32(kArgs + 12, static_cast<u32>(a.entries.size()));
        for (u32 i = 0; i < a.entries.size() && i < 3; i++) {
            Put8(kArgs + 16 + 6 * i, 0);
            Put16(kArgs + 18 + 6 * i, a.entries[i].first);
            Put16(kArgs + 20 + 6 * i, a.entries[i].second);
        }
        Put8(kArgs + 34, a.kindFlag);
        Put16(kArgs + 36, static_cast<u32>(a.kindId));
        Plant32(kArgs + 40, a.closing);
    }
    // One frame of the driver. Unless the test watches it itself, every store to the work block's
    // words and its table byte is of the field's width: the block starts zeroed, so a narrower store
    // of a small value would leave the same bytes.
    u32 Step() {
        if (nds->openWatches != 0) return Run(StateDispatch77_routine);
        const u32 w = Peek32(kCell);
        MemoryWatch watch = WatchMemory();
        const u32 done = Run(StateDispatch77_routine);
        using namespace dialogs::driver;
        const std::map<u32, u32> widths = {{w + kState, 4},
                                           {w + kMode, 4},
                                           {w + kTableIndex, 1},
                                           {w + kEntry, 4},
                                           {w + kFlags, 4},
                                           {w + kCountdown, 4},
                                           {w + kRecord, 4},
                                           {w + kEntryResult, 4},
                                           {w + kParams, 4},
                                           {w + kParams + text::kParamValues, 4},
                                           {w + kParams + text::kParamStrings, 4}};
        watch.ExpectFieldWidths([&widths](u32 a) {
            const auto it = widths.find(a);
            return it != widths.end() ? it->second : 0u;
        });
        return done;
    }
    // Runs to the end; the states in order, repeats folded.
    // The states the driver goes through; `frame`, when given, runs each frame in its place.
    std::vector<u32> Run77(u32 limit = 400, const std::function<u32(u32 state)>& frame = {}) {
        const u32 w = Peek32(kCell);
        std::vector<u32> states{Peek32(w)};
        for (u32 i = 0; i < limit; i++) {
            const u32 done = frame ? frame(Peek32(w)) : Step();
            if (Peek32(w) != states.back()) states.push_back(Peek32(w));
            if (done) return states;
        }
        ADD_FAILURE() << "no end";
        return states;
    }
    // The prompts' texts in order; each prompt's options are checked against its text's.
    // Each prompt's parameter block is the work block's +140, but the closing value's three, which
    // build one in the step's own frame.
    // The texts come back for the caller to compare; the calls are compared whole here, each text's
    // options and block being what its text asks for.
    std::vector<u32> Texts() {
        std::vector<u32> out;
        std::vector<fentest::ArgList> rows;
        for (const fentest::Call& c : Calls(TextPromptInit_routine)) {
            u32 block = work + 140;
            if (c.r1 == Word(0x0203EFC8) || c.r1 == Word(0x0203EFCC) || c.r1 == Word(0x0203EFD0)) {
                block = kStepParams;
            }
            rows.push_back({OptionsFor(c.r1), c.r1, block});
            out.push_back(c.r1);
        }
        ExpectCallsTo(TextPromptInit_routine, rows);
        return out;
    }
    static u32 OptionsFor(u32 text) {
        if (text == Word(0x0203E4E8)) return 0xE4E4; // the name prompt's own word
        if (text == Word(0x0203EFA8)) return 0x1C;   // an entry stored
        if (text == Word(0x0203E4C8) || text == Word(0x0203E4CC) || text == V105Text(667)) return kOfferOptions;
        return kOptions;
    }
    static constexpr u32 kOptions = 0x8A55, kOfferOptions = 0x9C66;
    // Every call to `rt` so far, each with these arguments.
    static void ExpectEach(const fen::Routine& rt, const fentest::ArgList& args) {
        ExpectCallsTo(rt, std::vector<fentest::ArgList>(Count(rt), args));
    }
    static void ExpectSoundNumbers(const std::vector<u32>& numbers) {
        ExpectCallsTo(SndVeneer17c50_routine, Rows(numbers));
    }
    static std::vector<u32> Range(u32 a, u32 b) {
        std::vector<u32> out;
        for (u32 s = a; s <= b; s++) out.push_back(s);
        return out;
    }
    static std::vector<u32> Cat(std::initializer_list<std::vector<u32>> parts) {
        std::vector<u32> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    static u32 Word(u32 pool) { return 0x10000 | (pool & 0xFFFF); }
    u32 work = 0; // the work block of the last opening
    // The step's SP: six saved words and 104 bytes of locals below the caller's; its local game
    // record at +88, its own parameter block at +8.
    static constexpr u32 kStepSp = kStackTop - 6 * 4 - 104, kStepRecord = kStepSp + 88, kStepParams = kStepSp + 8;
    // An opening's whole effect on a fresh block w: zeroed, the word and the arguments, the
    // parameter block's fixed words and every window as none; then `own` (a mode's fields).
    std::vector<ChangedBytes> Opened(u32 w, const std::vector<ChangedBytes>& own) {
        return std::vector<ChangedBytes>{ZerosAt(w, 960),        At32(kCell, w),   {w + 20, Bytes(kArgs, 44)},
                                         At32(w + 216, 0x70000), At32(w + 404, 2), At32(w + 408, 9),
                                         At8(w + 4, 0xFE),       At8(w + 5, 0xFE), At8(w + 6, 0xFE),
                                         At8(w + 416, 0xFE)} +
               own;
    }
};

TEST_F(DriverTest, OpeningCopiesTheArgumentsAndClears) {
    Args a;
    a.desc = -5, a.amount = 30, a.entries = {{1, 2}}, a.kindId = kKind, a.closing = 9;
    PlantArgs(a);
    MemoryWatch open = WatchMemory();
    EXPECT_EQ(Run(StateDispatch77Open_routine, {kArgs, 3, 0xC3C3C31F}), 1u);
    const u32 w = Peek32(kCell);
    EXPECT_EQ(w, kHeapBase);
    ExpectAllocations(std::vector<std::pair<u32, u32>>{{960, 8}});
    // The block zeroed, then the arguments, the mode and flags, the parameter block's speaker and
    // description, the picture descriptor of the description and every window as none.
    open.ExpectChanges(
        Opened(w, {At32(w + 8, 3), At32(w + 228, 0xC3C3C31F), At32(w + 140, 0xFFFFFFFB), At16(w + 400, 0xFFFB)}));
    ExpectCallsTo(Rec16InitId_routine, {{w + 400, 0xFFFFFFFB}});
    // The descriptor's own init on its own address, before the id one runs it again.
    ExpectCallsTo(Rec16Init_routine, {{w + 400}, {w + 400}});
    // Over the allocator's fill (the zeroing a double): the state and entry words' zeros show at their width.
    {
        Spy(MemZero8_routine.address);
        const u32 wf = heapNext;
        ClearCalls();
        MemoryWatch fill = WatchMemory();
        EXPECT_EQ(Run(StateDispatch77Open_routine, {kArgs, 3, 0xC3C3C31F}), 1u);
        ASSERT_EQ(Peek32(kCell), wf);
        ExpectCallsTo(MemZero8_routine, {{wf, 960}});
        fill.ExpectChanges(std::vector<ChangedBytes>{At32(kCell, wf), {wf, std::vector<u8>(960, 0xA5)}} +
                           fill.AsLeftWithin({{wf + 140, wf + 220}, {wf + 400, wf + 416}}) +
                           std::vector<ChangedBytes>{At32(wf, 0),
                                                     At8(wf + 4, 0xFE),
                                                     At8(wf + 5, 0xFE),
                                                     At8(wf + 6, 0xFE),
                                                     At32(wf + 8, 3),
                                                     At32(wf + 16, 0),
                                                     {wf + 20, Bytes(kArgs, 44)},
                                                     At32(wf + 140, 0xFFFFFFFB),
                                                     At32(wf + 216, 0x70000),
                                                     At32(wf + 228, 0xC3C3C31F),
                                                     At8(wf + 416, 0xFE)});
        Through(MemZero8_routine.address, &MemZero8);
    }
    // Without a description the descriptor stays empty: no kind, no variant.
    ClearCalls();
    Fill(kCell, 4, 0);
    a.desc = 0;
    PlantArgs(a);
    MemoryWatch blank = WatchMemory();
    EXPECT_EQ(Run(StateDispatch77Open_routine, {kArgs, 0, 0}), 1u);
    const u32 w0 = Peek32(kCell);
    blank.ExpectChanges(Opened(w0, {At8(w0 + 402, 0xFE)}));
    EXPECT_EQ(Count(Rec16InitId_routine), 0u);
    Plant32(kCell, w);
    // A state above 76 runs nothing (the whole word: its low half alone would be state 64); 76
    // returns 1, and neither stores.
    Plant32(w, 0x10040);
    EXPECT_EQ(CallChanging(StateDispatch77_routine, {}, {}), 0u);
    Plant32(w, 76);
    EXPECT_EQ(CallChanging(StateDispatch77_routine, {}, {}), 1u);
    // The teardown closes the text box alone when only it is open.
    ClearCalls();
    Put8(w + 5, 0x85);
    CallChanging(StateDispatch77TearDown_routine, {}, {At8(w + 5, 0xFE)});
    ExpectCallList({{TextBoxClose_routine.address, {0xFFFFFF85}}, {ForwardPromptA_routine.address, {}}});
    // The kind window comes up once: created on the descriptor while +6 is none, left alone after.
    ClearCalls();
    Put8(w + 6, 0xFE);
    CallChanging(StateDispatch77WinGShow_routine, {}, {At8(w + 6, 0x89)});
    ExpectCallList(
        {{WinKindGCreate_routine.address, {0, 3, 1}}, {WinKindGUpdate_routine.address, {kPictureId, w + 400}}});
    for (const u32 shown : {0x89u, 0xFFu, 0x00u}) {
        SCOPED_TRACE(shown);
        ClearCalls();
        Put8(w + 6, shown);
        CallChanging(StateDispatch77WinGShow_routine, {}, {});
        ExpectCallList({});
    }
    // The close: teardown of what is open, then the free.
    ClearCalls();
    Put8(w + 4, 0x83), Put8(w + 6, 0x89);
    CallChanging(StateDispatch77Close_routine, {}, {At8(w + 4, 0xFE), At8(w + 6, 0xFE), At32(kCell, 0)});
    ExpectCallsTo(MenuAClose_routine, {{0xFFFFFF83}});
    EXPECT_EQ(Count(TextBoxClose_routine), 0u);
    ExpectCallsTo(WinKindGClose_routine, {{0xFFFFFF89}});
    EXPECT_EQ(Count(ForwardPromptA_routine), 1u);
    ExpectFreed(std::vector<u32>{w});
    CallChanging(StateDispatch77Close_routine, {}, {});
    EXPECT_EQ(Freed().size(), 1u);
}

TEST_F(DriverTest, AmountAndKindPathsByMode) {
    struct Case {
        const char* what;
        u32 mode;
        s32 amount, kindId;
        u32 kindItem, nameItem, record;
        bool window;
        std::vector<u32> states;
        std::vector<u32> texts;
    };
    const std::vector<u32> amount = Range(0, 7), tail = {41, 58, 64, 76};
    const std::vector<u32> kept = Cat({Range(15, 17), Range(32, 34)});
    const std::vector<Case> cases = {
        {"mode 0 skips its prompts",
         0,
         5,
         kKindId,
         0,
         1,
         kRecord,
         false,
         Cat({{0, 1, 4, 5, 6, 7, 11, 12}, kept, tail}),
         {Word(0x0203E4C4), Word(0x0203E4E8), Word(0x0203E4FC)}},
        {"other mode, name kept", // an amount past 16 bits; a mode whose low half alone is 2
         0x10002,
         70000,
         kKindId,
         0,
         1,
         kRecord,
         false,
         Cat({amount, Range(8, 12), kept, tail}),
         {648, Word(0x0203E4C4), Word(0x0203E4CC), Word(0x0203E4E8), Word(0x0203E4FC)}},
        {"mode 2 announces the evaluated record",
         2,
         0,
         kKindId,
         0,
         1,
         kRecord,
         true,
         Cat({{0, 1}, Range(7, 17), Range(32, 34), tail}),
         {Word(0x0203E4C8), Word(0x0203E4E0), Word(0x0203E4E8), Word(0x0203E4F8)}},
        {"mode 3 declined",
         3,
         -4,
         kKindId,
         1,
         1,
         kRecord,
         false,
         Cat({{0, 1}, Range(7, 10), Range(35, 40), tail}),
         {Word(0x0203E4CC), 644, Word(0x0203E500)}},
        {"mode 3 declined by an item with an empty low halfword", // the item is read whole
         3,
         -4,
         kKindId,
         0x10000,
         1,
         kRecord,
         false,
         Cat({{0, 1}, Range(7, 10), Range(35, 40), tail}),
         {Word(0x0203E4CC), 644, Word(0x0203E500)}},
        {"mode 3 declined, a kind id with its sign bit set", // kept whole as the offer's second word
         3,
         -4,
         -2,
         1,
         1,
         kRecord,
         false,
         Cat({{0, 1}, Range(7, 10), Range(35, 40), tail}),
         {Word(0x0203E4CC), 644, Word(0x0203E500)}},
        {"mode 4, no record, chooser gives none",
         4,
         7,
         kKindId,
         0,
         1,
         0,
         true,
         Cat({amount, Range(8, 11), {30, 31}, Range(35, 40), tail}),
         {V105Text(651), Word(0x0203E4C0), V105Text(667), 644, Word(0x0203E500)}},
        {"no kind", 2, 3, 0, 0, 1, kRecord, true, Cat({amount, tail}), {Word(0x0203E4B4), Word(0x0203E4BC)}},
        {"mode 3 announces and hands over with its own texts, offers with the other modes' text",
         3,
         5,
         kKindId,
         0,
         1,
         kRecord,
         true,
         Cat({amount, Range(8, 12), kept, tail}),
         {650, 624, Word(0x0203E4CC), Word(0x0203E4E8), Word(0x0203E4FC)}},
        {"mode 4 announces the evaluated record",
         4,
         0,
         kKindId,
         0,
         1,
         kRecord,
         true,
         Cat({{0, 1}, Range(7, 17), Range(32, 34), tail}),
         {V105Text(667), V105Text(635), Word(0x0203E4E8), Word(0x0203E4FC)}},
    };
    // What the member lookup is handed, seen as it is called: the local array's four halfwords, then the
    // word past it (the first saved register).
    std::vector<std::vector<u32>> gathered;
    Stub(KindListAGatherBase_routine, [&gathered](u32* r) {
        gathered.push_back(
            {fen::Ld16(r[0]), fen::Ld16(r[0] + 2), fen::Ld16(r[0] + 4), fen::Ld16(r[0] + 6), fen::Ld32(r[0] + 8)});
    });
    for (const Case& c : cases) {
        ClearCalls();
        Fill(kCell, 4, 0);
        script.kindItem = c.kindItem, script.nameItem = c.nameItem, script.record = c.record;
        Args a;
        a.amount = c.amount, a.kindId = c.kindId;
        const u32 w = Open(a, c.mode);
        // A stale first parameter word: the offer names the descriptor id anew, as a whole word.
        if (c.kindId != 0) Plant32(w + 140, 0x5A5A5A5A);
        gathered.clear();
        EXPECT_EQ(Run77(), c.states) << c.what;
        EXPECT_EQ(Texts(), c.texts) << c.what;
        if (c.kindId != 0) {
            // The offer's text parameters: the descriptor id, then the kind id sign-extended.
            EXPECT_EQ(Peek32(w + 144), static_cast<u32>(c.kindId)) << c.what;
            for (const std::vector<u32>& p : promptParams)
                if (p[0] == kOfferOptions) {
                    EXPECT_EQ(p, (std::vector<u32>{kOfferOptions, 0xFFFFFE34, static_cast<u32>(c.kindId)})) << c.what;
                }
        }
        promptParams.clear();
        // Each amount handed over with sound 4 and the slot-word call: the announced one in state 4, the
        // declined kind's 1000 in state 38; sound 5 with the name confirmed in state 32. The kind menu
        // comes up in state 8 only, on its literal item list.
        std::vector<fentest::ArgList> sounds, slots, menus;
        for (const u32 s : c.states) {
            if (s == 4) sounds.push_back({4}), slots.push_back({static_cast<u32>(c.amount)});
            if (s == 38) sounds.push_back({4}), slots.push_back({1000});
            if (s == 32) sounds.push_back({5});
            if (s == 8) menus.push_back({0, 17, 0, Word(0x0203E4D4)});
        }
        ExpectCallsTo(SndVeneer17c50_routine, sounds);
        ExpectCallsTo(GameSlotWordCall_routine, slots);
        ExpectCallsTo(MenuAOpenTextIds_routine, menus);
        if (c.amount > 0) {
            EXPECT_EQ(Calls(GameSlotWordCall_routine).at(0).r0, static_cast<u32>(c.amount)) << c.what;
            EXPECT_EQ(Peek32(w + 180), static_cast<u32>(c.amount * 10)) << c.what;
        }
        if (c.kindItem != 0) {
            ASSERT_FALSE(Calls(GameSlotWordCall_routine).empty());
            EXPECT_EQ(Calls(GameSlotWordCall_routine).back().r0, 1000u) << c.what;
            EXPECT_EQ(Peek32(w + 176), 1000u);
        }
        if (std::find(c.states.begin(), c.states.end(), 11u) != c.states.end()) {
            // The member record of the kind: the lookup's four halfwords gathered into one local array.
            ASSERT_EQ(Count(KindListAGatherBase_routine), 1u) << c.what;
            const u32 array = Calls(KindListAGatherBase_routine)[0].r0;
            ExpectCallsTo(KindListAGatherBase_routine, {{array, kKind, 1, 0}});
            // The array is the step's own, right below its saved registers; it holds the table's halfwords
            // whole, and its copy stops at the fourth: the saved r4 past it is still the caller's (0xC84...).
            EXPECT_EQ(array, kStepSp + 96) << c.what;
            ASSERT_EQ(gathered.size(), 1u) << c.what;
            EXPECT_EQ(std::vector<u32>(gathered[0].begin(), gathered[0].begin() + 4),
                      (std::vector<u32>{0x8100, 0x0181, 0xFF02, 0x7F83}))
                << c.what;
            EXPECT_EQ(gathered[0][4] >> 20, 0xC84u) << c.what;
            ExpectCallsTo(RosterMemberInitA_routine, {{w + 64, kKind, 0, Word(0x0203E4DC), array}});
            ExpectCallsTo(RosterMemberAddPtr_routine, {{w + 64}});
        }
        // The name prepared and the declined kind's name take the kind id sign-extended.
        const u32 kind = static_cast<u32>(c.kindId);
        SCOPED_TRACE(c.what);
        ExpectEach(KindNameFormat_routine, {w + 693, kind, 78});
        ExpectEach(KindNameCopy_routine, {w + 232, kind});
        // The kind window comes with the prompts of modes 2 to 4 only.
        EXPECT_EQ(Count(WinKindGCreate_routine) != 0, c.window) << c.what;
        if (c.window && c.amount > 0) {
            // Shown with the amount prompt, not only later with the kind offer.
            const std::vector<u32> order = CallOrder();
            const auto shown = std::find(order.begin(), order.end(), WinKindGCreate_routine.address);
            const auto prompt = std::find(order.begin(), order.end(), TextPromptInit_routine.address);
            EXPECT_TRUE(shown < prompt) << c.what;
        }
        // Every window is addressed by its id as the signed byte it was stored as; the kind window, each
        // time a path brings it up again, is created on screen 0, bank 3, framed, and shown on the driver's
        // descriptor.
        ExpectEach(WinKindGCreate_routine, {0, 3, 1});
        EXPECT_EQ(Count(WinKindGUpdate_routine), Count(WinKindGCreate_routine)) << c.what;
        ExpectEach(WinKindGUpdate_routine, {kPictureId, w + 400});
        for (const fen::Routine* rt : {&MenuAIsOpen_routine, &MenuASelectedItem_routine, &MenuAClose_routine})
            ExpectEach(*rt, {kMenuAId});
        // The name menu from its three literal words, no start word, and 2 on the stack.
        const bool named = std::find(c.states.begin(), c.states.end(), 17u) != c.states.end();
        ExpectCallsTo(MenuBCreate_routine, named ? std::vector<fentest::ArgList>{{Word(0x0203E4EC), Word(0x0203E4F0),
                                                                                  0, Word(0x0203E4F4), 2}}
                                                 : std::vector<fentest::ArgList>{});
        for (const fen::Routine* rt : {&MenuBIsOpen_routine, &MenuBSelectedItem_routine, &MenuBClose_routine})
            ExpectEach(*rt, {kMenuBId});
        ExpectEach(GameVarGet_routine, {0, 105});
        ExpectEach(WinKindGClose_routine, {kPictureId});
        if (c.mode == 3) {
            const fentest::Call menu = Calls(MenuAOpenTextIds_routine).at(0);
            EXPECT_EQ((std::vector<u32>{menu.r0, menu.r1, menu.r2, menu.r3}),
                      (std::vector<u32>{0, 17, 0, Word(0x0203E4D4)}));
            EXPECT_EQ(Peek32(w + 396), c.kindItem) << c.what;
        }
    }
}

TEST_F(DriverTest, NameEntryLoopsUntilConfirmedThenWritesTheName) {
    script.entryResults = {0xFFFFFFFF, 1, 0xFFFFFFFF, 0}; // running, "edit again", running, "keep"
    script.nameItem = 0;
    Args a;
    a.kindId = kKind, a.eval = 9;
    const u32 w = Open(a, 1);
    const std::vector<u32> round = Range(18, 29);
    // The shown name as the preparation (15) and each confirmed keyboard (22) leave it.
    std::vector<std::string> shown;
    const auto noteShown = [&](u32 state) {
        const u32 done = Step();
        if (state == 15 || state == 22) shown.push_back(String(w + 437));
        return done;
    };
    EXPECT_EQ(Run77(400, noteShown),
              Cat({{0, 1}, Range(7, 12), Range(15, 17), round, round, Range(32, 34), {41, 58, 64, 76}}));
    EXPECT_EQ(shown, (std::vector<std::string>{"OLDNAMEXYZ", "NEWNAMEABC", "NEWNAMEABC"}));
    ExpectCallsTo(KindRecordEvaluate_routine, {{kRecord, 9, 1}});
    EXPECT_EQ(String(kRecord + 58), "NEWNAMEABC");
    const std::string oldName = "OLDNAMEXYZ";
    EXPECT_EQ(Bytes(w + 417, 10), std::vector<u8>(oldName.begin(), oldName.end())) << "the default name";
    EXPECT_EQ(String(w + 437), "NEWNAMEABC");
    const fentest::Call open = Calls(DlgA488Open_routine).at(0);
    EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.r3}), (std::vector<u32>{2, w + 427, 0, w + 417}));
    EXPECT_EQ(Calls(TextEntryOpen_routine).at(0).r0, w + 437);
    EXPECT_EQ(Count(SceneTaskStart1_routine), 6u);
    EXPECT_EQ(Count(SceneTaskStart9_routine), 2u);
    EXPECT_EQ(Peek32(w + 140), kKind | 0x80000u);
    EXPECT_EQ(Peek32(w + 196), w + 437);
    ExpectSoundNumbers(std::vector<u32>{5});
    // The chooser picks a record in mode 2; it ends on done (3) and on gone (4) alike.
    for (auto [mode, ending] : {std::pair{2u, 3u}, {2u, 4u}, {3u, 3u}, {1u, 3u}}) {
        SCOPED_TRACE(mode * 10 + ending);
        ClearCalls();
        Fill(kCell, 4, 0);
        script.record = 0;
        script.chooser = kRecord;
        script.nameItem = 1;
        Answer(MemberOfferDlgUpdate_routine, ending);
        const u32 w2 = Open(a, mode);
        // Mode 2 alone announces the evaluated record (13, 14).
        const std::vector<u32> evaluated = mode == 2 ? Range(12, 17) : Cat({{12}, Range(15, 17)});
        EXPECT_EQ(Run77(), Cat({{0, 1}, Range(7, 11), {30, 31}, evaluated, Range(32, 34), {41, 58, 64, 76}}));
        // Modes 2 and 3 open the chooser's first form with (kind list, 1), the others its second (kind list).
        ExpectCallsTo(MemberOfferDlgOpenA_routine,
                      mode != 1 ? std::vector<fentest::ArgList>{{w2 + 64, 1}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(MemberOfferDlgOpenB_routine,
                      mode == 1 ? std::vector<fentest::ArgList>{{w2 + 64}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek32(w2 + 952), kRecord);
    }
    Answer(MemberOfferDlgUpdate_routine, 3);
    // The evaluation value is signed and must pass 1; it is handed over as a signed halfword.
    const std::pair<s32, std::vector<fentest::ArgList>> evaluations[] = {
        {1, {}}, {2, {{kRecord, 2, 1}}}, {-5, {}}, {0x18009, {{kRecord, 0xFFFF8009, 1}}}};
    for (const auto& [eval, evaluated] : evaluations) {
        ClearCalls();
        Fill(kCell, 4, 0);
        script.record = kRecord, script.nameItem = 1;
        Args b;
        b.kindId = kKind, b.eval = eval;
        Open(b, 0);
        EXPECT_EQ(Run77(), Cat({{0, 1, 7, 11, 12}, Range(15, 17), Range(32, 34), {41, 58, 64, 76}})) << eval;
        ExpectCallsTo(KindRecordEvaluate_routine, evaluated);
    }
}

TEST_F(DriverTest, SignInversionsInStateZero) {
    struct Case {
        u32 flag;
        s32 kindId;
        u32 q29, q30, q31, range, half5028, flags;
        std::vector<u32> byte4Ids; // entries whose class is 15, by their sign-extended ids
        s32 amount;                // after state 0
        s32 kindAfter;
    };
    constexpr u32 kId1 = 0xFFFF8006; // entry 1's id, top bit set
    constexpr s32 kAmount = 0x12345; // negated whole
    const Case cases[] = {
        {0, kKindId, 1, 1, 1, 0, 0, 0, {}, kAmount, kKindId},
        {0, kKindId, 0, 1, 1, 0, 0, 0, {}, -kAmount, 0},
        {0, kKindId, 1, 1, 1, 1, 0, 0, {}, -kAmount, 0},
        {0, 0, 0, 1, 1, 1, 0, 0, {}, kAmount, 0},
        {1, kKindId, 1, 1, 1, 0, 1, 0, {}, -kAmount, 0},
        {1, kKindId, 1, 0, 1, 0, 0, 0, {}, -kAmount, 0},
        {1, kKindId, 1, 1, 1, 0, 0, 0, {}, kAmount, kKindId},
        {0, kKindId, 0, 1, 0, 0, 0, 0, {5}, kAmount, 0}, // two reasons
        {0, 0, 1, 1, 0, 0, 0, 0, {5, kId1}, kAmount, 0},
        {0, 0, 1, 1, 0, 0, 0, 0x10, {5, kId1}, kAmount, 0},
        {0, 0, 1, 1, 1, 0, 0, 0, {5}, kAmount, 0},
        {0, -300, 1, 1, 1, 0, 0, 0, {}, kAmount, -300},
        {0, -300, 1, 1, 1, 1, 0, 0, {}, -kAmount, 0},
    };
    for (const Case& c : cases) {
        ClearCalls();
        Fill(kCell, 4, 0);
        script.query8 = {{29, c.q29}, {30, c.q30}, {31, c.q31}};
        script.range = c.range, script.half5028 = c.half5028;
        script.byte4 = {};
        for (u32 id : c.byte4Ids) script.byte4[id] = 15;
        Args a;
        a.amount = kAmount, a.kindId = c.kindId, a.kindFlag = c.flag, a.entries = {{1, 5}, {1, kId1 & 0xFFFF}};
        const u32 w = Open(a, 0, c.flags);
        ClearCalls();
        SCOPED_TRACE(testing::Message() << c.flag << c.kindId << c.q29 << c.q30 << c.q31 << c.range << c.flags);
        MemoryWatch watch = WatchMemory();
        Step();
        const bool ranged = c.flag == 0 && c.kindId != 0 && c.q29 != 0;
        ExpectCallsTo(RangeCheck384To552_routine, ranged ? std::vector<std::vector<u32>>{{static_cast<u32>(c.kindId)}}
                                                         : std::vector<std::vector<u32>>{});
        // The queries in order: the kind offer (or the flag when the kind is flagged), then the entries.
        std::vector<std::vector<u32>> queries;
        if (c.flag == 0 && c.kindId != 0) queries.push_back({29});
        if (c.flag != 0 && c.half5028 == 0) queries.push_back({30});
        if ((c.flags & 0x10) == 0) queries.push_back({31});
        ExpectCallsTo(GameVarQuery8_routine, queries);
        const bool scanned = (c.flags & 0x10) == 0 && c.q31 == 0;
        ExpectCallsTo(Rec16Byte4Cur_routine,
                      scanned ? std::vector<std::vector<u32>>{{5}, {kId1}} : std::vector<std::vector<u32>>{});
        std::vector<ChangedBytes> rows = {At32(w + 28, static_cast<u32>(c.amount)),
                                          At16(w + 56, static_cast<u32>(c.kindAfter)),
                                          At8(w + 54, c.kindAfter != 0 ? c.flag : 0u), At32(w, 1)};
        for (u32 i = 0; i < 2; i++) {
            const u32 id = i == 0 ? 5 : kId1;
            rows.push_back(At16(w + 40 + 6 * i, scanned && script.byte4.count(id) ? 0u : id));
        }
        watch.ExpectChanges(rows);
    }
}

TEST_F(DriverTest, EntriesStoredRefusedAndReplaced) {
    // Entry 0 (id 7: its value kept) is stored; entry 1 (id 183) is skipped; entry 2 (id -300, a signed
    // halfword below the 364..400 range: value 0) cannot be stored, the choice dialog returns 2, and the
    // retry stores it.
    script.stores = {1, 0, 1};
    script.promptSteps = {1, 1, 2};
    script.promptRecordId = 44;
    Args a;
    a.entries = {{11, 7}, {12, 183}, {13, 0xFED4}};
    const u32 w = Open(a, 1);
    // The retry's frame watched whole, over a ref code and value that differ from what it stores.
    const auto retry = [this](u32 state) {
        if (state == 41) {
            // Each entry's step names the descriptor id anew, a whole sign-extended word over a stale one.
            const u32 w = Peek32(kCell);
            Plant32(w + 140, 0x5A5A5A5A);
            const u32 done = Step();
            EXPECT_TRUE(Peek32(w + 140) == 0x5A5A5A5A || Peek32(w + 140) == 0xFFFFFE34)
                << std::hex << "0x" << Peek32(w + 140);
            return done;
        }
        if (state != 55) return Step();
        const u32 w = Peek32(kCell);
        Plant32(w + 156, 0x5A5A5A5A), Plant32(w + 176, 0x5A5A5A5A);
        Plant32(w + 196, 0x5A5A5A5A), Plant32(w + 204, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        const u32 done = Step();
        watch.ExpectChanges({At32(w + 156, 0xFFFFFED4), At32(w + 176, 0), At32(w + 196, w + 232),
                             At32(w + 204, w + 312), At32(w, 46)});
        return done;
    };
    EXPECT_EQ(Run77(400, retry), Cat({{0, 1, 7},
                                      Range(41, 44),
                                      {46, 47, 51, 41, 51},
                                      Range(41, 44),
                                      Range(52, 55),
                                      {46, 47, 51},
                                      {58, 64, 76}}));
    // The entries as handed to the store: flags 1 and the value kept only where allowed.
    EXPECT_EQ(Bytes(w + 36, 6), (std::vector<u8>{1, 0, 11, 0, 7, 0}));
    EXPECT_EQ(Bytes(w + 48, 6), (std::vector<u8>{1, 0, 0, 0, 0xD4, 0xFE}));
    const std::vector<fentest::Call> stores = Calls(GameStoreAddRec_routine);
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ((std::vector<u32>{stores[1].r0, stores[1].r1, stores[1].r2}), (std::vector<u32>{w + 48, 2, w + 36}));
    // Entry 2 retried after the dialog that closed into the block's choice record.
    EXPECT_EQ(stores[2].r0, w + 48);
    ExpectCallsTo(StorageDlgClose_routine, {{w + 222}});
    const fentest::Call choice = Calls(StorageDlgOpen_routine).at(0);
    EXPECT_EQ(choice.r1, 1u);
    // The dialog describes entry 2 from a fresh record: flags 0 (the entry's own flag byte is 1).
    EXPECT_EQ(choiceRecords, (std::vector<std::vector<u8>>{{0, 0, 0, 0, 0xD4, 0xFE}}));
    EXPECT_EQ(Peek16(w + 224), 0x99u);
    EXPECT_EQ(Peek16(w + 226), 44u);
    EXPECT_EQ(Texts(), (std::vector<u32>{Word(0x0203E514), Word(0x0203EFA8), Word(0x0203E514), Word(0x0203EFAC)}));
    ASSERT_FALSE(promptParams.empty());
    EXPECT_EQ(promptParams[0][1], 0xFFFFFE34u) << "the entry's prompt names the descriptor id sign-extended";
    EXPECT_EQ(Peek32(w + 204), w + 312);
    ExpectSoundNumbers(std::vector<u32>{4, 4});
    // The retried store names the entry: its id as the ref code, no value, its name and the
    // dialog's record in the two texts.
    EXPECT_EQ((std::vector<u32>{Peek32(w + 156), Peek32(w + 176), Peek32(w + 196)}),
              (std::vector<u32>{0xFFFFFED4, 0, w + 232}));
    const std::vector<fentest::Call> names = Calls(GameRecFormatNameA_routine);
    ASSERT_GE(names.size(), 2u);
    // Each entry is named into text A from its local copy, with the whole argument word.
    for (size_t i = 0; i + 2 < names.size(); i++)
        EXPECT_EQ((std::vector<u32>{names[i].r0, names[i].r1, names[i].r2}),
                  (std::vector<u32>{w + 232, kStepRecord, Word(0x0203E508)}))
            << i;
    // The retry names the stored entry into text A and the dialog's local record into text B.
    const fentest::Call second = names.back(), first = names[names.size() - 2];
    EXPECT_EQ((std::vector<u32>{first.r0, first.r1, first.r2, second.r0, second.r1, second.r2}),
              (std::vector<u32>{w + 232, w + 48, Word(0x0203E508), w + 312, kStepRecord, Word(0x0203E508)}));

    // Dropped by the dialog (4): states 45 to 47; quiet flags; bit 2 with and without bit 3.
    struct Case {
        u32 flags;
        std::vector<u32> stores, steps, states, sounds;
    };
    const Case cases[] = {
        {0x1, {0}, {4}, Cat({{0, 1, 7, 41, 44, 52, 53}, Range(45, 47), {51, 41, 58, 64, 76}}), {}},
        {0x2, {1}, {}, {0, 1, 7, 41, 44, 46, 47, 51, 41, 58, 64, 76}, {}},
        {0x4, {1}, {}, {0, 1, 7, 41, 44, 51, 41, 58, 64, 76}, {4}},
        {0xC, {1}, {}, Cat({{0, 1, 7, 41, 44}, Range(48, 51), {41, 58, 64, 76}}), {4}},
        {0x0, {0}, {3}, {0, 1, 7, 41, 44, 52, 53, 56, 57, 46, 47, 51, 41, 58, 64, 76}, {4}},
        // The retry of 57 still not stored: the choice dialog again.
        {0x0, {0, 0}, {3, 3}, {0, 1, 7, 41, 44, 52, 53, 56, 57, 52, 53, 56, 57, 46, 47, 51, 41, 58, 64, 76}, {4}},
    };
    for (const Case& c : cases) {
        ClearCalls();
        choiceRecords.clear();
        Fill(kCell, 4, 0);
        script.stores = c.stores, script.promptSteps = c.steps;
        Args b;
        // A class entry keeps its value whole: the high byte set shows a byte-wide copy.
        b.entries = {{0x8105, 7}};
        const u32 wb = Open(b, 0, c.flags);
        EXPECT_EQ(Run77(), c.states) << c.flags;
        {
            SCOPED_TRACE(c.flags);
            ExpectSoundNumbers(c.sounds);
            // Every store and every retry is of entry 0; each dialog closes into the block's choice record.
            ExpectEach(GameStoreAddRec_routine, {wb + 36});
            Texts(); // each prompt with its options halfword
        }
        // One choice dialog per failed store, each over the entry's value and id with flags 0.
        const std::vector<fentest::Call> opens = Calls(StorageDlgOpen_routine);
        const size_t failed = static_cast<size_t>(std::count(c.stores.begin(), c.stores.end(), 0u));
        ASSERT_EQ(opens.size(), failed) << c.flags;
        ASSERT_EQ(choiceRecords.size(), failed) << c.flags;
        for (size_t i = 0; i < failed; i++) {
            EXPECT_EQ(opens[i].r1, (c.flags & 1) ? 0u : 1u) << c.flags;
            EXPECT_EQ(choiceRecords[i], (std::vector<u8>{0, 0, 0x05, 0x81, 7, 0})) << c.flags;
        }
        ExpectCallsTo(StorageDlgClose_routine, std::vector<fentest::ArgList>(failed, {wb + 222}));
        // The dialog polled once for each answer it gives.
        ExpectCallsTo(StorageDlgUpdate_routine, std::vector<fentest::ArgList>(c.steps.size(), fentest::ArgList{}));
    }
    // The entry's prompt by mode, before the stored text.
    const std::pair<u32, u32> entryTexts[] = {{2, Word(0x0203E50C)}, {3, Word(0x0203E510)}, {4, 664}};
    for (auto [mode, text] : entryTexts) {
        ClearCalls();
        Fill(kCell, 4, 0);
        script.stores = {1}, script.promptSteps = {};
        Args b;
        b.entries = {{5, 7}};
        Open(b, mode);
        EXPECT_EQ(Run77(), (std::vector<u32>{0, 1, 7, 41, 42, 43, 44, 46, 47, 51, 41, 58, 64, 76})) << mode;
        EXPECT_EQ(Texts(), (std::vector<u32>{text, Word(0x0203EFA8)})) << mode;
        EXPECT_EQ(Count(WinKindGCreate_routine), 1u) << mode;
    }
    // A count above 3 stops after entry 2; values are kept for the class or within 364 to the bound.
    // Both ends of the range are in it; an id below it (a negative one too) or past the bound is not.
    const std::pair<std::vector<std::pair<u32, u32>>, std::vector<u32>> ranges[] = {
        {{{1, 7}, {2, 364}, {3, 401}}, {1, 2, 0}},
        {{{4, 363}, {5, 400}, {6, 0xFFFB}}, {0, 5, 0}},
    };
    for (const auto& [entries, kept] : ranges) {
        ClearCalls();
        Fill(kCell, 4, 0);
        Args c;
        c.entries = entries;
        const u32 w3 = Open(c, 0);
        Plant32(w3 + 32, 9);
        Run77();
        EXPECT_EQ(Count(GameStoreAddRec_routine), 3u);
        EXPECT_EQ((std::vector<u32>{Peek16(w3 + 38), Peek16(w3 + 44), Peek16(w3 + 50)}), kept);
    }
}

TEST_F(DriverTest, KindAssignmentAndClosingValue) {
    Args a;
    a.kindFlag = 1, a.kindId = kKind, a.closing = 0x12345; // a closing value past 16 bits
    script.scans = {2, 2};
    // The counted prompt's options and its local block's value word, read while the frame holds them.
    std::vector<std::vector<u32>> counted;
    Stub(TextPromptInit_routine, [this, &counted](u32* r) {
        if (r[1] == Word(0x0203EFC8)) counted.push_back({r[0], Peek32(r[2] + 36)});
        return 0u;
    });
    const u32 w = Open(a, 4);
    Put8(w + 13, 0x7B); // the unused byte after the table index
    EXPECT_EQ(Run77(), Cat({{0, 1, 7, 41}, Range(58, 65), {76}}));
    ExpectCallsTo(GameHalf5028Set_routine, {{kKind}});
    ExpectCallsTo(Rand16BelowAlt_routine, {{4}});
    ExpectCallsTo(GameHalf5032Set_routine, {{9}});
    ExpectCallsTo(RankPointsAdd_routine, {{0x12345}});
    EXPECT_EQ(counted, (std::vector<std::vector<u32>>{{kOptions, 0x12345}}));
    Stub(TextPromptInit_routine);
    EXPECT_EQ(Peek8(w + 12), 2u);
    EXPECT_EQ(Peek8(w + 13), 0x7Bu) << "the table index is stored as a byte";
    EXPECT_EQ(Texts(), (std::vector<u32>{660, Word(0x0203EFC4), Word(0x0203EFC8)}));
    ExpectSoundNumbers(std::vector<u32>{5, 4});
    // The assignment's prompt by mode; mode 0 assigns without one.
    struct KindCase {
        u32 mode;
        std::vector<u32> states, texts;
        bool window;
    };
    const KindCase kinds[] = {
        {0, {0, 1, 7, 41, 58, 61, 62, 63, 64, 65, 76}, {Word(0x0203EFC4), Word(0x0203EFC8)}, false},
        {2, Cat({{0, 1, 7, 41}, Range(58, 65), {76}}), {Word(0x0203EFB8), Word(0x0203EFC4), Word(0x0203EFC8)}, true},
        {3, Cat({{0, 1, 7, 41}, Range(58, 65), {76}}), {Word(0x0203EFBC), Word(0x0203EFC4), Word(0x0203EFC8)}, true},
        // Modes are whole words: this one's low half alone would be mode 0.
        {0x10000,
         Cat({{0, 1, 7, 41}, Range(58, 65), {76}}),
         {Word(0x0203EFC0), Word(0x0203EFC4), Word(0x0203EFC8)},
         false},
    };
    for (const KindCase& k : kinds) {
        ClearCalls();
        Fill(kCell, 4, 0);
        script.scans = {2, 2};
        const u32 wk = Open(a, k.mode);
        EXPECT_EQ(Run77(), k.states) << k.mode;
        EXPECT_EQ(Texts(), k.texts) << k.mode;
        ExpectCallsTo(GameHalf5028Set_routine, {{kKind}});
        EXPECT_EQ(Count(WinKindGCreate_routine) != 0, k.window) << k.mode;
        // The kind window: created (screen 0, bank 3, framed) and shown once on the driver's descriptor.
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(WinKindGCreate_routine, k.window ? Rows{{0, 3, 1}} : Rows{});
        ExpectCallsTo(WinKindGUpdate_routine, k.window ? Rows{{kPictureId, wk + 400}} : Rows{});
    }
    Through(IdNotIn178_183_187_routine.address, &IdNotIn178_183_187);
    // A new rank whose row names record 5: shown, stored at the second try after the dialog.
    for (u32 row = 0; row < 8; row++) Plant32(kRankRows + 16 * row + 8, 0x10000 * row + 100 * row);
    Put16(kRankRows + 16 * 3 + 12, 0x8005); // a signed record id
    struct Case {
        std::vector<u32> stores, steps, states;
    };
    // What the doubles below note; declared here so they outlive the doubles, which stay installed after the loop.
    std::vector<std::vector<u32>> prompts;
    std::vector<std::vector<u8>> named;
    const Case cases[] = {
        {{1}, {}, Cat({Range(64, 72), {76}})},
        {{0, 1}, {1, 2}, Cat({Range(64, 74), {72, 76}})},
        {{0, 1}, {1, 3}, Cat({Range(64, 74), {72, 76}})}, // the second retry answer
        {{0}, {4}, Cat({Range(64, 76)})},
    };
    for (const Case& c : cases) {
        ClearCalls();
        Fill(kCell, 4, 0);
        choiceRecords.clear();
        script.scans = {2, 3};
        script.stores = c.stores, script.promptSteps = c.steps;
        script.promptRecordId = 0;
        Args b;
        b.closing = 1;
        const u32 w2 = Open(b, 1);
        Plant32(w2, 64);
        // A value word left by an earlier prompt: the closing record's prompt must get it cleared.
        Plant32(w2 + 176, 0x5A5A5A5A);
        // The closing record's owner byte and its value's high byte planted: the flags go in as a byte,
        // the value as a halfword, beside them.
        Put8(w2 + 133, 0x3C), Put8(w2 + 135, 0x7E);
        // Each prompt's options and block words: the rank pair (+24, +28), the values (+36, +40),
        // and for the closing record the work object's ref code and value words.
        prompts.clear();
        Stub(TextPromptInit_routine, [this, &prompts, w2](u32* r) {
            if (r[1] == 676)
                prompts.push_back({r[0], r[1], r[2] == w2 + 140 ? Peek32(w2 + 156) : 0xBAD, Peek32(w2 + 176)});
            else if (r[1] == Word(0x0203EFCC))
                prompts.push_back({r[0], r[1], Peek32(r[2] + 24), Peek32(r[2] + 28)});
            else if (r[1] == Word(0x0203EFD0))
                prompts.push_back({r[0], r[1], Peek32(r[2] + 36), Peek32(r[2] + 40)});
            return 0u;
        });
        named.clear();
        Stub(GameRecFormatNameA_routine, [&named](u32* r) {
            std::vector<u8> rec;
            for (u32 i = 0; i < 6; i++) rec.push_back(static_cast<u8>(fen::Ld8(r[1] + i)));
            named.push_back(rec);
        });
        EXPECT_EQ(Run77(), c.states);
        EXPECT_EQ(prompts, (std::vector<std::vector<u32>>{{kOptions, Word(0x0203EFCC), 2, 3},
                                                          {kOptions, Word(0x0203EFD0), 0x20000 + 200, 0x30000 + 300},
                                                          {kOptions, 676, 0xFFFF8005, 0}}));
        EXPECT_EQ(Bytes(w2 + 132, 6), (std::vector<u8>{1, 0x3C, 0, 0, 0x05, 0x80}));
        ExpectCallsTo(RankRowAddr_routine, {{2}, {3}, {3}});
        ExpectCallsTo(GameStoreAddRec_routine, std::vector<std::vector<u32>>(c.stores.size(), {w2 + 132}));
        // The row's record id asked about sign-extended; a dialog closes into the step's local record.
        ExpectCallsTo(IdNotIn178_183_187_routine, {{0xFFFF8005}});
        ExpectCallsTo(Rec16IsClass0or1_routine, {{0xFFFF8005}});
        ExpectCallsTo(StorageDlgClose_routine, c.steps.empty() ? std::vector<fentest::ArgList>{}
                                                               : std::vector<fentest::ArgList>{{kStepRecord}});
        // The dialog polled a frame for each answer, up to its result: "open" (1) closes nothing.
        ExpectCallsTo(StorageDlgUpdate_routine, std::vector<fentest::ArgList>(c.steps.size(), fentest::ArgList{}));
        ExpectSoundNumbers(std::vector<u32>{4, 2, 4});
        // A failed store opens the choice dialog once over a fresh record {flags 0, value, id}.
        const size_t failed = c.stores.front() == 0 ? 1 : 0;
        EXPECT_EQ(choiceRecords, std::vector<std::vector<u8>>(failed, {0, 0, 0, 0, 0x05, 0x80}));
        for (const fentest::Call& open : Calls(StorageDlgOpen_routine)) EXPECT_EQ(open.r1, 1u);
        if (c.steps == std::vector<u32>{4}) {
            // The dropped record's text is the closing record (the dialog gave no id).
            ASSERT_FALSE(Calls(GameRecFormatNameA_routine).empty());
            const fentest::Call text = Calls(GameRecFormatNameA_routine).back();
            EXPECT_EQ((std::vector<u32>{text.r0, text.r2}), (std::vector<u32>{w2 + 232, Word(0x0203E508)}));
            EXPECT_EQ(named.back(), (std::vector<u8>{1, 0x3C, 0, 0, 0x05, 0x80}));
            ASSERT_FALSE(Texts().empty());
            EXPECT_EQ(Texts().back(), Word(0x0203EFB4));
        }
    }
    // A rank row without a record id ends at state 70.
    ClearCalls();
    Fill(kCell, 4, 0);
    script.scans = {2, 4};
    PlantZero(kRankRows + 16 * 4 + 12, 2); // row 4's record id: none
    Args d;
    d.closing = 1;
    const u32 w4 = Open(d, 1);
    Plant32(w4, 64);
    EXPECT_EQ(Run77(), Cat({Range(64, 70), {76}}));
    EXPECT_EQ(Count(ForwardPromptA_routine), 1u);
    // The old and the new rank's values compared whole: equal ones give no value prompt before 70;
    // ones that differ only past 16 bits are shown, both words whole.
    struct ValueCase {
        u32 oldValue, newValue;
        std::vector<u32> states, texts;
    };
    std::vector<std::vector<u32>> shown;
    Through(ParamBlockInit_routine.address, &ParamBlockInit);
    const ValueCase values[] = {
        {0x186A0, 0x186A0, Cat({Range(64, 68), {70, 76}}), {Word(0x0203EFC8), Word(0x0203EFCC)}},
        {0x186A0, 0x286A0, Cat({Range(64, 70), {76}}), {Word(0x0203EFC8), Word(0x0203EFCC), Word(0x0203EFD0)}},
    };
    for (const ValueCase& v : values) {
        ClearCalls();
        Fill(kCell, 4, 0);
        script.scans = {2, 4};
        Plant32(kRankRows + 16 * 2 + 8, v.oldValue);
        Plant32(kRankRows + 16 * 4 + 8, v.newValue);
        shown.clear();
        Stub(TextPromptInit_routine, [this, &shown](u32* r) {
            if (r[1] == Word(0x0203EFD0)) shown.push_back({r[0], Peek32(r[2] + 36), Peek32(r[2] + 40)});
            return 0u;
        });
        const u32 w5 = Open(d, 1);
        Plant32(w5, 64);
        EXPECT_EQ(Run77(), v.states) << v.newValue;
        EXPECT_EQ(Texts(), v.texts) << v.newValue;
        const std::vector<std::vector<u32>> prompted =
            v.oldValue == v.newValue ? std::vector<std::vector<u32>>{}
                                     : std::vector<std::vector<u32>>{{kOptions, v.oldValue, v.newValue}};
        EXPECT_EQ(shown, prompted) << v.newValue;
        // The rows by the saved index, then by the new rank (twice: the values, then its record).
        ExpectCallsTo(RankRowAddr_routine, {{2}, {4}, {4}});
        EXPECT_EQ(Count(ForwardPromptA_routine), 1u);
        // The opening's block in the work block; each of the rank steps' in the step's own frame.
        ExpectCallsTo(ParamBlockInit_routine, {{w5 + 140}, {kStepParams}, {kStepParams}, {kStepParams}});
    }
}

} // namespace
} // namespace driver_test
