// The label windows: the formatted label's text, window size, edges and
// centred text position from hand-worked cases; both kinds frame by frame
// through opening, the one drawing, closing and the busy query; the text-id
// label's plain building.
#include "game/main/windows/tests/kinds_fixture.h"

namespace labels_test {
namespace {
using namespace winkindstest;
using fentest::MemoryWatch;

constexpr u32 kLabelTemplate = 0x02120000, kIdTemplate = 0x02120080, kTemplate = 0x02120100, kLayout = 0x02120200;
constexpr u32 kFixedText = 0x02120300, kFormatFlags = 0x00854321, kReference = 0x02120400;
constexpr u32 kStateShown = 2, kStateClosing = 3, kStateClosed = 4;

class LabelsTest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        blocks.clear();
        PlantString(kFixedText, "Floor {0}");
        Plant32(0x0202FD2C, kFixedText);
        Plant32(0x0202FD30, kFormatFlags);
        Plant32(0x0202FD34, LabelWinHandler_routine.address);
        Plant32(0x0202FD38, Template(kLabelTemplate, 22, 20, 0, 0));
        Plant32(kLabelTemplate, LabelWinHandler_routine.address);
        Plant32(0x0202FECC, Template(kIdTemplate, 1, 2, 10, 2));
        Plant32(kIdTemplate, IdLabelWinHandler_routine.address);
        Plant32(0x0202FED0, IdLabelWinHandler_routine.address);
        for (u32 i = 0; i < kParamsSize; i += 4) Plant32(kLayout + i, 0x01010101 * (i / 4 + 1));
        // The formatter puts the value in place of the tag; the width routine
        // measures whatever the test asks for.
        Fake(TextTagFormat_routine.address, [this](u32* r) {
            const u32 block = fen::StackArg(0);
            blocks.push_back(Bytes(block, kParamBlockSize));
            std::string s = String(r[2]);
            s.replace(s.find("{0}"), 3, std::to_string(RecompRead32(block + text::kParamRefCodes)));
            PlantString(r[0], s.substr(0, r[1] - 1));
        });
        Fake(Veneer265a8_routine.address, [this](u32*) { return textWidth; });
        Spy(TextDrawString_routine.address);
        Spy(TextDrawId_routine.address);
    }
    u32 State() { return Peek32(obj + kLabState); }

    std::vector<std::vector<u8>> blocks;
    u32 textWidth = 50;
    u32 id = 0, obj = 0;
};

TEST_F(LabelsTest, TheFormattedLabelSizesAndCentresItsWindow) {
    struct Case {
        const char* what;
        bool caller;
        u8 x, y, w, h;
        u32 flags, textWidth;
        u8 wantX, wantY, wantW, wantH;
        u32 textX, textY;
    };
    // clang-format off
    const Case cases[] = {
        {"sized from a 50-pixel text", true, 5, 6, 0, 0, 0, 50, 5, 6, 7, 2, 3, 2},
        {"text wider than the window", true, 5, 6, 4, 3, 0, 50, 5, 6, 4, 3, 0, 6},
        {"odd margin", true, 5, 6, 0, 4, 0, 1, 5, 6, 1, 4, 3, 10},
        {"one pixel over", true, 5, 6, 5, 1, 0, 41, 5, 6, 5, 1, 0, 0xFFFFFFFE},
        {"right edge", true, 3, 6, 0, 0, kFlagRightEdge, 50, 252, 6, 7, 2, 3, 2},
        {"bottom edge", true, 5, 6, 9, 5, kFlagBottomEdge, 50, 5, 1, 9, 5, 11, 14},
        {"size bytes above 0x7F", true, 5, 6, 0x81, 0x82, 0, 50, 5, 6, 0x81, 0x82, (0x81 * 8 - 50) / 2, (0x82 * 8 - 12) / 2},
        {"default template: both edges", false, 0, 0, 0, 0, 0x40, 50, 15, 18, 7, 2, 3, 2},
        // (-20 + 7) / 8 toward zero is -1: a 255-tile byte, the text then centred in it.
        {"a width below 0", true, 5, 6, 0, 0, 0, static_cast<u32>(-20), 5, 6, 0xFF, 2, (0xFF * 8 + 20) / 2, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        created.clear();
        blocks.clear();
        textWidth = c.textWidth;
        Template(kTemplate, c.x, c.y, c.w, c.h);
        Plant32(kTemplate, 0x11111111);
        id = Call(LabelWinCreate_routine, {c.caller ? kTemplate : 0, c.flags, kLayout, 1234}).r0;
        obj = Object(id);
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].mode, kCreateMode);
        const std::vector<u8>& tpl = created[0].tpl;
        EXPECT_EQ(tpl[kTplX], c.wantX);
        EXPECT_EQ(tpl[kTplY], c.wantY);
        EXPECT_EQ(tpl[kTplWidth], c.wantW);
        EXPECT_EQ(tpl[kTplHeight], c.wantH);
        EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), LabelWinHandler_routine.address);
        EXPECT_EQ(Peek32(Slot(id) + kTplObject), obj);
        EXPECT_EQ(Peek32(kTemplate), 0x11111111u) << "the caller's template is not written";
        EXPECT_EQ(Peek32(obj + kLabTextX), c.textX);
        EXPECT_EQ(Peek32(obj + kLabTextY), c.textY);
        EXPECT_EQ(Peek32(obj + kLabTextWidth), c.textWidth);
        EXPECT_EQ(Peek32(obj + kLabFlags), c.flags | (c.caller ? 0 : kFlagDefaultEdges));
    }
}

TEST_F(LabelsTest, TheFormattedLabelsObjectAndText) {
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    // A value above 0xFFFF: the block's number slot is a word.
    id = Call(LabelWinCreate_routine, {0, 0, kLayout, 74565}).r0;
    obj = Object(id);
    // The slot is the window module's; every field of the object, the text's tail as allocated.
    const std::string floor = "Floor 74565";
    watch.ExpectChanges(
        watch.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}}) +
        std::vector{fentest::At32(obj + kLabHandler, LabelWinHandler_routine.address),
                    fentest::At32(obj + kLabFlags, kFlagDefaultEdges),
                    fentest::ChangedBytes{obj + kLabLayout, Bytes(kLayout, kParamsSize)},
                    fentest::At32(obj + kLabState, 0), fentest::At32(obj + kLabValue, 74565),
                    fentest::At32(obj + kLabTextWidth, 50),
                    fentest::ChangedBytes{obj + kLabText, std::vector<u8>(floor.begin(), floor.end())},
                    fentest::At8(obj + kLabText + floor.size(), 0), fentest::At32(obj + kLabTextY, 2),
                    fentest::At32(obj + kLabTextX, 3)});
    ExpectCallsTo(MemAlloc_routine, {{kLabObjectSize, kKindMemory}});
    ExpectCallsTo(Veneer265a8_routine, {{obj + kLabText}});
    // (template, mode): the sized copy at the top of the creator's frame, below its six saved registers.
    ExpectCallsTo(WindowCreate_routine, {{kStackTop - 24 - kTplSize, kCreateMode}});
    EXPECT_EQ(Peek32(obj + kLabHandler), LabelWinHandler_routine.address);
    EXPECT_EQ(Peek32(obj + kLabValue), 74565u);
    EXPECT_EQ(Peek32(obj + kLabState), 0u);
    EXPECT_EQ(String(obj + kLabText), "Floor 74565");
    EXPECT_EQ(Bytes(obj + kLabLayout, kParamsSize), Bytes(kLayout, kParamsSize));
    const auto format = CallsTo(TextTagFormat_routine.address);
    ASSERT_EQ(format.size(), 1u);
    // (buffer, its size, format, flags; the parameter block in the creator's frame)
    const u32 block = format[0].stack[0];
    EXPECT_GT(block, format[0].sp);
    ExpectCallsTo(TextTagFormat_routine, {{obj + kLabText, 256, kFixedText, kFormatFlags, block}});
    // The parameter block holds the value and otherwise the block defaults,
    // whatever was on the stack before.
    Call(ParamBlockInit_routine, {kReference});
    Plant32(kReference + text::kParamRefCodes, 74565);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], Bytes(kReference, kParamBlockSize));

    // No layout: the object's copy is not written.
    id = Call(LabelWinCreate_routine, {0, 0, 0, 7}).r0;
    obj = Object(id);
    EXPECT_EQ(Bytes(obj + kLabLayout, kParamsSize), std::vector<u8>(kParamsSize, kHeapFill));
    EXPECT_EQ(String(obj + kLabText), "Floor 7");
}

TEST_F(LabelsTest, BothKindsOpenDrawOnceAndClose) {
    struct Case {
        const char* what;
        const fen::Routine &create, &busy, &close;
        u32 value;
    };
    const Case cases[] = {
        {"formatted", LabelWinCreate_routine, LabelWinIsBusy_routine, LabelWinClose_routine, 1234},
        {"text id", IdLabelWinCreate_routine, LabelWinIsBusy_at_0202FEF0_routine, IdLabelWinClose_routine, 0x1A345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        const bool formatted = &c.create == &LabelWinCreate_routine;
        const u32 draw = formatted ? TextDrawString_routine.address : TextDrawId_routine.address;
        Template(kTemplate, 5, 6, 0, 0);
        id = Call(c.create, {kTemplate, 0, 0, c.value}).r0;
        obj = Object(id);
        Plant32(Slot(id) + kSlotStatus, 0);
        Wait(WindowOpenVeneer_routine, 1);
        Wait(WindowHide_routine, 1);
        struct Expect {
            u32 state, busy, result, draws;
        };
        // clang-format off
        const Expect frames[] = {
            {0, 1, 0, 0},               // opening
            {2, 0, kStatusChoosing, 1},  // opened, drawn and shown in one frame
            {2, 0, kStatusChoosing, 1},
        };
        // clang-format on
        size_t draws = 0;
        for (size_t i = 0; i < std::size(frames); i++) {
            fentest::callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            Frame();
            if (i == 1) {
                // Opened: drawn through state 1 and shown in the same frame.
                watch.ExpectStores(
                    {{obj + kLabState, 4, 1}, {obj + kLabState, 4, 2}, {Slot(id) + kSlotStatus, 4, kStatusChoosing}});
                ExpectCallList({{WindowOpenVeneer_routine.address, {id}},
                                {WindowClearContent_routine.address, {id}},
                                formatted ? fentest::CallRow{draw, {id, 3, 2, obj + kLabText}}
                                          : fentest::CallRow{draw, {id, 4, 2, 0xA345}}, // the text id is a u16
                                {WindowRewind_routine.address, {id}}});
            } else if (i == 2) {
                watch.ExpectUnchanged();
            }
            EXPECT_EQ(State(), frames[i].state) << i;
            EXPECT_EQ(Call(c.busy, {id}).r0, frames[i].busy) << i;
            EXPECT_EQ(Result(id), frames[i].result) << i;
            draws += CallsTo(draw).size();
            EXPECT_EQ(draws, frames[i].draws) << i;
        }

        fentest::callLog.calls.clear();
        MemoryWatch request = WatchMemory();
        Call(LabelWinRequestClose_routine, {id});
        request.ExpectStores({{obj + kLabState, 4, kStateClosing}});
        ExpectCallsTo(SlotObjectById_routine, {{id}});
        fentest::callLog.calls.clear();
        EXPECT_EQ(Call(c.busy, {id}).r0, 1u);
        ExpectCallList({{SlotObjectById_routine.address, {id}}});
        // A hide still running: the state and result stay, nothing else is called.
        fentest::callLog.calls.clear();
        MemoryWatch hiding = WatchMemory();
        Frame();
        hiding.ExpectUnchanged();
        ExpectCallList({{WindowHide_routine.address, {id}}});
        EXPECT_EQ(State(), kStateClosing);
        EXPECT_EQ(Result(id), kStatusChoosing);
        fentest::callLog.calls.clear();
        MemoryWatch closed = WatchMemory();
        Frame();
        closed.ExpectStores({{Slot(id) + kSlotStatus, 4, kStatusCancelled}, {obj + kLabState, 4, kStateClosed}});
        ExpectCallList({{WindowHide_routine.address, {id}}});
        EXPECT_EQ(Call(c.busy, {id}).r0, 0u);
        Frame();
        EXPECT_EQ(State(), kStateClosed);
        EXPECT_TRUE(CallsTo(draw).empty()) << "drawn once";

        fentest::callLog.calls.clear();
        CallChanging(c.close, {id}, {});
        ExpectCallList({{SlotObjectById_routine.address, {id}},
                        {MemFree_routine.address, {obj}},
                        {WindowClose_routine.address, {id}}});
    }
}

TEST_F(LabelsTest, ACloseRequestWhileOpeningNeverDraws) {
    id = Call(LabelWinCreate_routine, {0, 0, 0, 1}).r0;
    obj = Object(id);
    Wait(WindowOpenVeneer_routine, 5);
    Frame();
    Call(LabelWinRequestClose_routine, {id});
    Frame();
    EXPECT_EQ(State(), kStateClosed);
    EXPECT_EQ(Result(id), kStatusCancelled);
    EXPECT_TRUE(CallsTo(TextDrawString_routine.address).empty());

    // States past the last are left alone; the request serves either kind.
    Plant32(obj + kLabState, 9);
    Frame();
    EXPECT_EQ(State(), 9u);
    EXPECT_EQ(Call(LabelWinIsBusy_routine, {id}).r0, 1u);
    const u32 label = id;
    id = Call(IdLabelWinCreate_routine, {0, 0, 0, 7}).r0;
    obj = Object(id);
    Call(LabelWinRequestClose_routine, {id});
    EXPECT_EQ(State(), kStateClosing);
    EXPECT_EQ(Peek32(Object(label) + kLabState), 9u);
}

TEST_F(LabelsTest, TheTextIdLabelKeepsItsTemplateAndFlags) {
    Template(kTemplate, 5, 6, 0, 0);
    Plant32(kTemplate, 0x11111111);
    struct Case {
        u32 tpl, layout;
    };
    for (const Case& c : {Case{kTemplate, kLayout}, Case{0, 0}}) {
        SCOPED_TRACE(c.tpl);
        created.clear();
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        id = Call(IdLabelWinCreate_routine, {c.tpl, kFlagRightEdge | kFlagBottomEdge | 0x40, c.layout, 0xBEEF}).r0;
        obj = Object(id);
        // The slot is the window module's; the object's fields, the value a halfword (its neighbours as
        // allocated), the layout copy only when given.
        std::vector<fentest::ChangedBytes> fields = {
            fentest::At32(obj + kLabHandler, IdLabelWinHandler_routine.address),
            fentest::At32(obj + kLabFlags, kFlagRightEdge | kFlagBottomEdge | 0x40),
            fentest::At32(obj + kLabState, 0), fentest::At16(obj + kLabValue, 0xBEEF)};
        if (c.layout) fields.push_back(fentest::ChangedBytes{obj + kLabLayout, Bytes(kLayout, kParamsSize)});
        watch.ExpectChanges(watch.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}}) + fields);
        // (size, kind), then (template, mode): the copy fills the creator's frame, below its six saved registers.
        ExpectCallList({{MemAlloc_routine.address, {kIdLabObjectSize, kKindMemory}},
                        {WindowCreate_routine.address, {kStackTop - 24 - kTplSize, kCreateMode}}});
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].mode, kCreateMode);
        const std::vector<u8> want = Bytes(c.tpl ? kTemplate : kIdTemplate, kTplSize);
        for (u32 i = kTplX; i < kTplObject; i++) EXPECT_EQ(created[0].tpl[i], want[i]) << i;
        EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), IdLabelWinHandler_routine.address);
        EXPECT_EQ(Peek32(Slot(id) + kTplObject), obj);
        ASSERT_FALSE(allocations.empty());
        EXPECT_EQ(allocations.back().size, kIdLabObjectSize);
        EXPECT_EQ(allocations.back().kind, kKindMemory);
        EXPECT_EQ(Peek32(obj + kLabHandler), IdLabelWinHandler_routine.address);
        EXPECT_EQ(Peek32(obj + kLabFlags), kFlagRightEdge | kFlagBottomEdge | 0x40u) << "stored as passed";
        EXPECT_EQ(Peek16(obj + kLabValue), 0xBEEFu);
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Bytes(obj + kLabLayout, kParamsSize),
                  c.layout ? Bytes(kLayout, kParamsSize) : std::vector<u8>(kParamsSize, kHeapFill));
    }
    EXPECT_TRUE(CallsTo(TextTagFormat_routine.address).empty());
    EXPECT_TRUE(CallsTo(Veneer265a8_routine.address).empty());
}

} // namespace
} // namespace labels_test
