// The per-frame update: the order of its steps and their arguments (the
// translated steps run for real behind recorders, over states in which each
// has nothing to do; the view display and panel values doubled, not
// translated; the layer scroll and the transfer
// queue the main program's own, the message rows' state read from the real
// message state), the saturating frame count, the mode value's map
// layer, the turn timer, and the picture animation and the float marker on
// their own.
#include <algorithm>
#include <tuple>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/message_state.h"

namespace frame_update_test {
namespace {
using namespace ov29test;
using fentest::At16;
using fentest::At8;
using fentest::At32;
using fentest::MemoryWatch;

constexpr u32 kFlags = 0x02250000, kFrameRecord = 0x02250020, kPhaseRecord = 0x02250040, kMarker = 0x02250080;
constexpr u32 kGlobalBytes = 0x022500C0, kLayerSet = 0x02250100, kMapA = 0x02250200, kMapB = 0x02250240;
constexpr u32 kPanel = 0x02250300, kXferList = 0x02251000, kUnitTable = 0x022502F0, kTile = 0x022502C0;
constexpr u32 kEntity = 0x02252000, kEntityData = 0x02252100, kHolder = 0x02253000, kRows = 0x02254000;
constexpr u32 kPictureSource = 0x02260000, kPictureSourceWord = 0x022502E0, kPanelWord = 0x022502E4;
constexpr u32 kObjVram = 0x06400000, kUnit = 32;
constexpr u32 kViewOffset = 0x1A224, kFocusOffset = 0x1A21C, kMarkerViewOffset = 0x1A228;
constexpr u32 kXferCount = kXferList + 224 * 16, kLayerCell = 0x022500F0;
// The steps' own state: no sub-screen slot, no icon overlay, no active
// palette sequence.
constexpr u32 kNoBlock = 0x022502F8, kPaletteSeqs = 0x02255000, kPaletteSeqEntries = 0x02255040;
// The two scroll-layer objects (none in use), the overview record (no
// leader position), the word naming the default tile.
constexpr u32 kLayerObjects = 0x02256000, kOverviewRecord = 0x02257000, kDefaultTileWord = 0x02257100;
// The number's colour table behind the shade's record, its record of
// attributes, and the drawing routine behind the object veneer's word.
constexpr u32 kColourCell = 0x02257200, kColourRecord = 0x02257300, kCentredRecord = 0x02257400,
              kDrawQuad = 0x02257500;

constexpr u32 kRowsStep = MessageRowsStep_routine.address, kBgUpdate = ModeFrameBgUpdate_routine.address,
              kViewDisplay = UpdateViewDisplay_routine.address, kTurnCounters = StepTurnCounters_routine.address,
              kPanelValues = UpdatePanelValues_routine.address, kMapLayer = OverviewMarkerSprites_routine.address,
              kStatusLine = DrawStatusLine_routine.address, kTimerCheck = ForwardLayerTableBlock_routine.address,
              kTimerPrompt = LayerTableApply_routine.address, kTilePtr = GetTilePtr_routine.address,
              kTileDisplay = ModeTileDisplayUpdate_routine.address, kEffectDraw = LayerObjectsUpdate_routine.address,
              kCallbackStep = ModeFrameCallbackStep_routine.address, kViewStep = IconOverlayUpdate_routine.address,
              kMarkerDraw = DrawCentredNumber_routine.address;

class ModeFrameUpdateTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        SetMs8(kMsTimerFlag, 0); // the turn timer still runs
        Plant32(0x022EA294, kFlags);
        Plant32(0x022EA298, kViewOffset);
        Plant32(0x022EA29C, kFrameRecord);
        Plant32(kFrameRecord + 4, 0); // mode value 0: the overview's own markers
        Plant32(0x022EA2A0, kFocusOffset);
        Plant32(0x022EA708, kPhaseRecord);
        Plant32(0x022EA70C, kPictureSourceWord);
        Plant32(kPictureSourceWord, kPictureSource);
        Plant32(0x022EA710, kPanelWord);
        Plant32(kPanelWord, kPanel);
        Plant32(0x022EA714, 0x1F0);
        Plant32(0x022EA95C, kMarker);
        Plant32(0x022EA964, kMarkerViewOffset);
        Fill(kFlags, 16, 0);
        Put8(kFlags + 3, 1);
        // GlobalByte2Get's record, the display set of the layer scroll, the
        // panel of the transfer queue.
        Plant32(0x0204AEAC, kGlobalBytes);
        Plant32(0x02051E5C, kLayerCell); // the display set through its cell
        Plant32(kLayerCell, kLayerSet);
        Plant32(kLayerSet + 8, kMapA);      // layer 0, engine 0
        Plant32(kLayerSet + 24 + 8, kMapB); // layer 1, engine 0
        Plant32(kPanel + 4, kXferList);
        Put16(kPanel + 12, 0);
        Plant32(kPanel + 100, kObjVram);
        Plant32(0x0201BB1C, kUnitTable);
        Put16(kUnitTable, kUnit);
        Put16(kXferCount, 0);
        Double(HookDivS32_routine.address, &entity_fixture::Divide);
        // Not translated.
        for (u32 a : {kViewDisplay, kPanelValues}) Ov29Double(a);
        Plant32(0x022ED7F8, kColourCell);
        Plant32(kColourCell, kColourRecord);
        Plant32(kColourRecord + 0xE0, 0x05000000);
        Plant32(0x023360F8, kCentredRecord);
        Fill(kCentredRecord, 16, 0);
        Plant32(0x0201F2A8, kDrawQuad);
        Fake(kDrawQuad, [this](u32* r) { quadsX.push_back(static_cast<s16>(Peek16(r[0]))); });
        Ov29Through(kMarkerDraw, &DrawCentredNumber);
        // The overview's marker sprites with no leader on the map, the status
        // line with no followed entity, no scroll-layer object in use.
        Plant32(0x02339CB8, kModeStatePointerWord);
        Plant32(0x02339CBC, kOverviewRecord);
        Fill(kOverviewRecord, 0x20, 0);
        Put16(kOverviewRecord + 2, 100);
        Ov29Through(kMapLayer, &OverviewMarkerSprites);
        SetMs32(kMsFollowed, 0);
        Ov29Through(kStatusLine, &DrawStatusLine);
        Plant32(0x02338D28, kLayerObjects);
        Fill(kLayerObjects, 2 * 628, 0);
        Ov29Through(kEffectDraw, &LayerObjectsUpdate);
        Ov29Fake(kTimerCheck, [this](u32*) { return timerCheck; });
        // The message state behind its holder: the rows' state word; no row
        // window, nothing logged.
        ov29msg::PlantMessageState(*nds, kHolder, kRows);
        Ov29Through(kRowsStep, &MessageRowsStep);
        // The sub-screen slot's two words and the icon overlay's: no block.
        Plant32(kNoBlock, 0);
        for (u32 pool : {0x022E8BA0u, 0x022E8C48u, 0x022DD838u}) Plant32(pool, kNoBlock);
        Ov29Through(kBgUpdate, &ModeFrameBgUpdate);
        Ov29Through(kCallbackStep, &ModeFrameCallbackStep);
        Ov29Through(kViewStep, &IconOverlayUpdate);
        // The third list empty: no turn counter to step.
        Ov29Through(kTurnCounters, &StepTurnCounters);
        // The timer prompt's palette sequences: none active.
        Plant32(0x022DE158, kPaletteSeqs + 0x30);
        Plant32(kPaletteSeqs + 0x30, kPaletteSeqs);
        Fill(kPaletteSeqs, 0x30, 0);
        Plant32(kPaletteSeqs + 8, kPaletteSeqEntries);
        Fill(kPaletteSeqEntries, 0x800, 0);
        Ov29Through(kTimerPrompt, &LayerTableApply);
        // The view shade off.
        SetMs16(0x12AB0, 1);
        Ov29Through(kTileDisplay, &ModeTileDisplayUpdate);
        // The focus lies outside the grid: the lookup gives the default tile.
        Plant32(0x0233615C, kDefaultTileWord);
        Plant32(kDefaultTileWord, kTile);
        Ov29Through(kTilePtr, &GetTilePtr);
        Fill(kTile, 20, 0);
        Put8(kTile + 7, 0xAA); // its top bit set: handed on unsigned
    }
    std::vector<u32> Order() { return CallOrder(); }
    // The frame's own fields: the frame counter, the turn timer's bytes and
    // countdown, the mode's icon priority, floor count and timer flag, and
    // the scroll words of both map layers.
    static constexpr u32 Ms(u32 offset) { return kModeStateBlock + offset; }
    static std::vector<std::pair<u32, u32>> Own() {
        return {{kFrameRecord, kFrameRecord + 4},
                {kFlags, kFlags + 16},
                {kMapA, kMapA + 16},
                {kMapB, kMapB + 16},
                {Ms(kMsIconPriority) - 1, Ms(kMsIconPriority) + 2},
                {Ms(kMsFloorStart01C) - 2, Ms(kMsFloorStart01C) + 4},
                {Ms(kMsTimerFlag) - 1, Ms(kMsTimerFlag) + 2}};
    }
    // An update under a watch: of its own fields, `rows`, and those of
    // `asLeft` (another test's subject) as the call left them; the steps'
    // own state is theirs.
    void UpdateChanging(const std::vector<fentest::ChangedBytes>& rows,
                        const std::vector<std::pair<u32, u32>>& asLeft = {}) {
        MemoryWatch watch = WatchMemory();
        Call(ModeFrameUpdate_routine, {});
        watch.ExpectChangesWithin(Own(), watch.AsLeftWithin(asLeft) + rows);
    }
    // Own() but the mode's floor count and the timer's.
    static std::vector<std::pair<u32, u32>> AllBut(std::initializer_list<u32> kept) {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& range : Own())
            if (std::find(kept.begin(), kept.end(), range.first) == kept.end()) out.push_back(range);
        return out;
    }
    u32 timerCheck = 0;
    std::vector<s32> quadsX; // left x of each object the number drew
};

TEST_F(ModeFrameUpdateTest, StepsInOrderWithTheirArguments) {
    SetMs16(kViewOffset, 0x0123);
    SetMs16(kViewOffset + 2, 0x0040);
    SetMs32(kMsViewOffsetY, 0x50); // y - offset = -16
    SetMs16(kFocusOffset, 12);
    SetMs16(kFocusOffset + 2, 0xFFFF);
    SetMs8(kMsSecondLayerScroll, 0);
    Plant32(kFrameRecord, 41);
    Plant32(kMapA + 4, 0xDEAD);
    Plant32(kMapA + 8, 0xBEEF);
    Plant32(kMapB + 4, 0xDEAD);
    Plant32(kMapB + 8, 0xBEEF);
    SetMs8(kMsIconPriority, 0x5A);
    // The scroll words, the priority and the count first-hand; the floor
    // count and the timer are theirs below.
    UpdateChanging({At32(kMapB + 4, 0x123), At32(kMapB + 8, 0xFFFFFFF0), At32(kMapA + 4, 0), At32(kMapA + 8, 0),
                    At8(Ms(kMsIconPriority), 3), At32(kFrameRecord, 42)},
                   {{kFlags, kFlags + 16}, {Ms(kMsFloorStart01C), Ms(kMsFloorStart01C) + 2}});
    EXPECT_EQ(Order(),
              (std::vector<u32>{kRowsStep, kBgUpdate, kViewDisplay, kTurnCounters, kPanelValues, kMapLayer,
                                kStatusLine, kTilePtr, kTileDisplay, kEffectDraw, kCallbackStep, kViewStep}));
    EXPECT_EQ(CallsTo(kViewDisplay)[0].r0, 1u);
    EXPECT_EQ(CallsTo(kMapLayer)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kTilePtr)[0].r0, 12u);
    EXPECT_EQ(CallsTo(kTilePtr)[0].r1, 0xFFFFFFFFu);
    const auto display = CallsTo(kTileDisplay)[0];
    EXPECT_EQ(display.r0, kModeStateBlock + 0x40C4);
    EXPECT_EQ(display.r1, 0xAAu);
    EXPECT_EQ(display.r2, kModeStateBlock + 0x1A21C);
    EXPECT_EQ(CallsTo(kViewStep)[0].r0, kModeStateBlock + 0x1A224);
    // The whole list, each step with every argument its row takes (none for
    // the steps that take none): a focus y read unsigned or an argument
    // from its neighbour shows here.
    ExpectCallList({{kRowsStep, {}},
                    {kBgUpdate, {}},
                    {kViewDisplay, {1}},
                    {kTurnCounters, {}},
                    {kPanelValues, {}},
                    {kMapLayer, {0}},
                    {kStatusLine, {}},
                    {kTilePtr, {12, 0xFFFFFFFF}},
                    {kTileDisplay, {kModeStateBlock + 0x40C4, 0xAA, kModeStateBlock + 0x1A21C}},
                    {kEffectDraw, {}},
                    {kCallbackStep, {}},
                    {kViewStep, {kModeStateBlock + 0x1A224}}});
    // Layer 1 follows the view; layer 0 is fixed at the origin in scroll mode 3.
    EXPECT_EQ(Peek32(kMapB + 4), 0x123u);
    EXPECT_EQ(Peek32(kMapB + 8), 0xFFFFFFF0u);
    EXPECT_EQ(Peek32(kMapA + 4), 0u);
    EXPECT_EQ(Peek32(kMapA + 8), 0u);
    EXPECT_EQ(Ms8(kMsIconPriority), 3u);
    EXPECT_EQ(Peek16(kXferCount), 2u) << "the picture animation's two blocks";
    EXPECT_EQ(Peek32(kFrameRecord), 42u);

    // With the second-layer switch on, layer 0 scrolls with the view too.
    Plant32(kMapA + 4, 0xDEAD);
    SetMs8(kMsSecondLayerScroll, 1);
    SetMs32(kMsViewOffsetY, 0xFFFF0040); // a y difference of 0x10000 is cut to 16 bits
    SetMs16(kViewOffset, 0xFFF8);        // the view left of the origin: x is signed
    Plant32(kMapB + 8, 0xBEEF);
    UpdateChanging({At32(kMapB + 4, 0xFFFFFFF8), At32(kMapB + 8, 0), At32(kMapA + 4, 0xFFFFFFF8), At32(kMapA + 8, 0),
                    At8(Ms(kMsIconPriority), 2), At32(kFrameRecord, 43)},
                   {{kFlags, kFlags + 16}, {Ms(kMsFloorStart01C), Ms(kMsFloorStart01C) + 2}});
    EXPECT_EQ(Ms8(kMsIconPriority), 2u);
    EXPECT_EQ(Peek32(kMapA + 4), 0xFFFFFFF8u);
    EXPECT_EQ(Peek32(kMapA + 8), 0u);
    EXPECT_EQ(Peek32(kMapB + 8), 0u);
}

TEST_F(ModeFrameUpdateTest, UpdateOffOrNoModeState) {
    Put8(kFlags + 3, 0);
    Put8(kFlags + 0, 1);
    SetMs8(kMsTimerFlag, 1);
    SetMs16(kMsFloorStart01C, 5);
    Plant32(kFrameRecord, 0xFFFFFFFF);
    UpdateChanging({At32(kFrameRecord, 0)});
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(Peek32(kFrameRecord), 0u) << "only the frame counter advances";
    EXPECT_EQ(Ms16(kMsFloorStart01C), 5u);
    EXPECT_EQ(Peek16(kXferCount), 0u);

    Put8(kFlags + 3, 1);
    Plant32(kModeStatePointerWord, 0);
    UpdateChanging({});
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(Peek32(kFrameRecord), 0u) << "no block: not even the counter";
}

TEST_F(ModeFrameUpdateTest, FrameCountSaturatesAndModeValueChoosesTheLayer) {
    struct Case {
        u32 modeValue, byte2;
        s32 countBefore, countAfter;
        std::vector<u32> layerDraws; // r0 of each map-layer draw
    };
    // clang-format off
    const Case cases[] = {
        {0,  0, 99,  100, {0}},
        {3,  3, 100, 100, {0}},
        {12, 1, -5,  -4,  {0}},
        {5,  3, 0,   1,   {1}},
        {5,  1, 0,   1,   {}},
        {1,  4, 0x7FFF, 0x7FFF, {}},
        {5,  1, -1,  0,   {}},              // -1 to 0: both bytes of the halfword stored
        {0x103, 1, 0, 1, {}},               // the whole word: not mode value 3
        {0x8000000C, 3, 0, 1, {1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(kFrameRecord + 4, c.modeValue);
        Put8(kGlobalBytes + 2, c.byte2);
        SetMs16(kMsFloorStart01C, static_cast<u32>(c.countBefore));
        UpdateChanging(c.countAfter != c.countBefore
                           ? std::vector{At16(Ms(kMsFloorStart01C), static_cast<u32>(c.countAfter))}
                           : std::vector<fentest::ChangedBytes>{},
                       AllBut({Ms(kMsFloorStart01C) - 2}));
        EXPECT_EQ(static_cast<s16>(Ms16(kMsFloorStart01C)), c.countAfter) << c.countBefore;
        SCOPED_TRACE(testing::Message() << "mode value " << c.modeValue);
        std::vector<fentest::ArgList> draws;
        for (u32 layer : c.layerDraws) draws.push_back({layer});
        ExpectCallsTo(kMapLayer, draws);
    }
}

TEST_F(ModeFrameUpdateTest, TurnTimerRaisesTheFlagAndPrompts) {
    struct Case {
        u32 timerOn, flag;
        s32 countdown;
        u32 check, row;
        u32 wantFlag;
        s32 wantCountdown;
        bool checked, prompted;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, 1,  0, 0, 1, 0,  false, true},    // runs out and prompts in the same frame
        {1, 0, 5,  0, 0, 0, 4,  false, false},
        {1, 0, 0,  0, 0, 1, -1, false, true},
        {1, 0, 1,  0, 3, 1, 0,  false, false},   // sub-state 3: no prompt
        {1, 1, 9,  0, 0, 1, 9,  true,  true},
        {1, 1, 0x10009, 1, 0, 0, 0x2003C, true, false}, // met: lowered and reloaded, the whole word
        {1, 0, 0x10000, 0, 0, 0, 0xFFFF, false, false}, // a countdown past a halfword is far from 0
        {0, 1, 9,  1, 0, 1, 9,  false, true},    // timer off: the raised flag still prompts
        {0, 0, 1,  0, 0, 0, 1,  false, false},
    };
    // clang-format on
    Put8(kFlags + 1, 0x5A);       // the byte after the timer's enable is not its
    Put8(kFlags + 2, 0xDC);       // its top bit set: handed on unsigned
    Plant32(kFlags + 8, 0x2003C); // a reload past a halfword
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(kFlags + 0, c.timerOn);
        SetMs8(kMsTimerFlag, c.flag);
        Plant32(kFlags + 12, static_cast<u32>(c.countdown));
        timerCheck = c.check;
        Plant32(kRows + ov29::kSsRowState, c.row);
        std::vector<fentest::ChangedBytes> rows;
        if (c.wantFlag != c.flag) rows.push_back(At8(Ms(kMsTimerFlag), c.wantFlag));
        if (c.wantCountdown != c.countdown) rows.push_back(At32(kFlags + 12, static_cast<u32>(c.wantCountdown)));
        UpdateChanging(rows, AllBut({kFlags, Ms(kMsTimerFlag) - 1}));
        EXPECT_EQ(Ms8(kMsTimerFlag), c.wantFlag) << c.countdown << " flag " << c.flag;
        EXPECT_EQ(static_cast<s32>(Peek32(kFlags + 12)), c.wantCountdown) << c.countdown << " flag " << c.flag;
        SCOPED_TRACE(testing::Message() << c.countdown << " flag " << c.flag);
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(kTimerCheck, c.checked ? Rows{{}} : Rows{});
        // The prompt (x, y, the mode's layer block, the value byte) at its corner.
        ExpectCallsTo(kTimerPrompt, c.prompted ? Rows{{160, 32, kModeStateBlock + 0x1E0, 0xDC}} : Rows{});
    }
}

TEST_F(ModeFrameUpdateTest, NoTileNoTileDisplay) {
    Plant32(kDefaultTileWord, 0);
    // A focus off the grid on both axes, past a byte: the lookup's own
    // arguments, signed.
    SetMs16(kFocusOffset, 0xFF70);
    SetMs16(kFocusOffset + 2, 0x0123);
    UpdateChanging({}, AllBut({}));
    // Every step but the tile display, in order, with its arguments.
    ExpectCallList({{kRowsStep, {}},
                    {kBgUpdate, {}},
                    {kViewDisplay, {1}},
                    {kTurnCounters, {}},
                    {kPanelValues, {}},
                    {kMapLayer, {0}},
                    {kStatusLine, {}},
                    {kTilePtr, {0xFFFFFF70, 0x123}},
                    {kEffectDraw, {}},
                    {kCallbackStep, {}},
                    {kViewStep, {kModeStateBlock + 0x1A224}}});
    EXPECT_TRUE(CallsTo(kTileDisplay).empty());
    EXPECT_EQ(CallsTo(kEffectDraw).size(), 1u);
    EXPECT_EQ(CallsTo(kCallbackStep).size(), 1u);
    EXPECT_EQ(CallsTo(kViewStep).size(), 1u);
}

TEST_F(ModeFrameUpdateTest, PictureAnimationCyclesThreePictures) {
    // Phase after the step -> picture; each picture is 768 bytes of the source.
    struct Case {
        s32 phaseBefore;
        u32 picture;
        s32 phaseAfter;
    };
    // clang-format off
    const Case cases[] = {
        {-1, 0, 0}, {2, 0, 3}, {3, 1, 4}, {7, 2, 8}, {10, 2, 11}, {11, 0, 0}, {-7, 0, 0}, {0x7FFFFFFF, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Put16(kXferCount, 0);
        Plant32(kPhaseRecord + 8, static_cast<u32>(c.phaseBefore));
        const u32 source = kPictureSource + 768 * c.picture;
        // The phase, then two transfer records (size, source, destination,
        // the stacked 11 and 0) and the queue's count: nothing else.
        std::vector<fentest::ChangedBytes> effect = {At32(kPhaseRecord + 8, static_cast<u32>(c.phaseAfter))};
        for (const auto& [i, size, from, to] : {std::tuple{0u, 256u, source, kObjVram + kUnit * 488},
                                                std::tuple{1u, 512u, source + 256, kObjVram + kUnit * 0x1F0}})
            effect.insert(effect.end(), {At32(kXferList + 16 * i, size), At32(kXferList + 16 * i + 4, from),
                                         At32(kXferList + 16 * i + 8, to), At16(kXferList + 16 * i + 12, 11),
                                         At8(kXferList + 16 * i + 14, 0)});
        effect.push_back(At16(kXferCount, 2));
        SCOPED_TRACE(c.phaseBefore);
        CallChanging(ModeTileAnimationStep_routine, {}, effect);
    }
}

class FloatMarkerTest : public ModeFrameUpdateTest {
protected:
    void SetUp() override {
        ModeFrameUpdateTest::SetUp();
        Fill(kMarker, 0x38, 0);
        Fill(kEntity, kGridEntityBytes, 0);
        Plant32(kEntity + kEntKind, kKindActor);
        Put16(kEntity + kEntSerial, 0x9234);     // its top bit set: an unsigned halfword
        Put16(kEntity + kEntSerial + 2, 0x5A5A); // and a neighbour of its own
        Plant32(kEntity + kEntData, kEntityData);
        Put16(kEntityData + kDataDisplayX, 100);
        Put16(kEntityData + kDataDisplayY, 80);
        SetMs16(kMarkerViewOffset, 20);
        SetMs16(kMarkerViewOffset + 2, 10);
        Plant32(kMarker + 0x28, kEntity);
        Plant32(kMarker + 0x2C, 0x9234);
        Put16(kMarker + 0x1E, 0xBEEF);
        Plant32(kMarker + 0x20, 0xABCD8001);
        Put8(kMarker + 0x24, 0xF7);              // its top bit set: handed on unsigned
        Put8(kMarker + 0x25, 0x6B);              // and the byte after it another's
        Put16(kEntity + kEntSerial - 2, 0x3C5A); // the other half of the serial's word
    }
    // Runs the marker with `frames` left and offsets (1/256 pixel); its
    // whole effect is the count and the rise, or the count alone for an
    // entity gone, or nothing for a marker already ended.
    void Run(s32 frames, s32 ox, s32 oy, bool live = true) {
        ForgetCalls();
        quadsX.clear();
        Put16(kMarker + 0x1C, static_cast<u32>(frames));
        Plant32(kMarker + 0x30, static_cast<u32>(ox));
        Plant32(kMarker + 0x34, static_cast<u32>(oy));
        std::vector<fentest::ChangedBytes> effect;
        if (frames != 0) effect.push_back(At16(kMarker + 0x1C, live ? static_cast<u32>(frames - 1) : 0));
        if (frames != 0 && live) effect.push_back(At32(kMarker + 0x34, static_cast<u32>(oy - 46)));
        CallChanging(UpdateEntityFloatMarker_routine, {}, effect);
    }
    s32 Frames() { return static_cast<s16>(Peek16(kMarker + 0x1C)); }
};

TEST_F(FloatMarkerTest, DrawnAtItsScreenPlaceFadingAtTheEnd) {
    // x = 100 + (ox >> 8) - 20; y = 80 + (oy - 46 >> 8) - 24 - 10.
    Run(40, 5 << 8, 46 + (3 << 8));
    EXPECT_EQ(Frames(), 39);
    EXPECT_EQ(static_cast<s32>(Peek32(kMarker + 0x34)), 3 << 8);
    // (x, y, opaque, alpha; the three display words), whole.
    ExpectCallsTo(kMarkerDraw, {{85, 49, 255, 255, 0xBEEF, 0xFFFF8001, 0xF7}});
    auto draws = CallsTo(kMarkerDraw);
    // -32767 with its sign: the sign, then five digits drawn right to left.
    EXPECT_EQ(quadsX, (std::vector<s32>{65, 105, 97, 89, 81, 73}));

    struct Fade {
        s32 before, alpha;
    };
    // A count below zero fades signed: -6 x 255 / 31 toward zero.
    // A count of 0x100 counted down as a whole halfword.
    // 22 x 255 = 5610 falls one short of 181 x 31.
    for (const Fade& f :
         {Fade{21, 164}, Fade{23, 180}, Fade{32, 255}, Fade{31, 246}, Fade{1, 0}, Fade{-5, -49}, Fade{0x100, 255}}) {
        Run(f.before, 0, 0);
        draws = CallsTo(kMarkerDraw);
        ASSERT_EQ(draws.size(), 1u) << f.before;
        EXPECT_EQ(draws[0].r3, static_cast<u32>(f.alpha)) << f.before;
    }
    // Negative screen coordinates reach the drawing as signed halfwords.
    Run(40, -(100 << 8), 46 - (51 << 8));
    draws = CallsTo(kMarkerDraw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].r0, static_cast<u32>(-20));
    EXPECT_EQ(draws[0].r1, static_cast<u32>(-5));
    // A display place past a byte under a view scrolled as far, and a view
    // origin left of and above the grid: each read as the signed halfword it is.
    struct Place {
        s32 dx, dy, vx, vy, x, y;
    };
    for (const Place& p :
         {Place{400, 300, 380, 250, 25, 29}, Place{5, 13, -20, -10, 30, 2}, Place{-10, -6, -40, -30, 35, 3}}) {
        Put16(kEntityData + kDataDisplayX, static_cast<u32>(p.dx));
        Put16(kEntityData + kDataDisplayY, static_cast<u32>(p.dy));
        SetMs16(kMarkerViewOffset, static_cast<u32>(p.vx));
        SetMs16(kMarkerViewOffset + 2, static_cast<u32>(p.vy));
        Run(40, 5 << 8, 46 + (3 << 8));
        draws = CallsTo(kMarkerDraw);
        ASSERT_EQ(draws.size(), 1u) << p.dx;
        EXPECT_EQ(draws[0].r0, static_cast<u32>(p.x)) << p.dx;
        EXPECT_EQ(draws[0].r1, static_cast<u32>(p.y)) << p.dx;
    }
}

TEST_F(FloatMarkerTest, DrawnOnlyInsideTheScreenBounds) {
    // Offsets that put the marker at a given screen x (y = 46) or y (x = 80).
    struct Case {
        s32 x, y;
        bool drawn;
    };
    // clang-format off
    const Case cases[] = {
        {-32, 46, true}, {-33, 46, false}, {254, 46, true}, {255, 46, false}, {380, 46, false},
        {80, -8, true},  {80, -9, false},  {80, 191, true}, {80, 192, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        Run(20, (c.x - 80) * 256, 46 + (c.y - 46) * 256);
        EXPECT_EQ(CallsTo(kMarkerDraw).size(), c.drawn ? 1u : 0u) << c.x << ", " << c.y;
        EXPECT_EQ(Frames(), 19) << "counted down whether drawn or not";
        EXPECT_EQ(static_cast<s32>(Peek32(kMarker + 0x34)), (c.y - 46) * 256);
    }
}

TEST_F(FloatMarkerTest, EndsWithoutDrawingWhenItsEntityIsGone) {
    Run(0, 0, 0);
    EXPECT_EQ(Frames(), 0);
    EXPECT_EQ(Peek32(kMarker + 0x34), 0u) << "no marker: nothing moves";

    struct Case {
        u32 entity, kind, stamp;
    };
    const Case cases[] = {{0, kKindActor, 0x9234}, {kEntity, kKindFree, 0x9234}, {kEntity, kKindActor, 0x19234}};
    for (const Case& c : cases) {
        Plant32(kMarker + 0x28, c.entity);
        Plant32(kEntity + kEntKind, c.kind);
        Plant32(kMarker + 0x2C, c.stamp);
        Run(25, 0, 0x100, false);
        EXPECT_EQ(Frames(), 0) << std::hex << c.entity << " " << c.stamp;
        EXPECT_EQ(Peek32(kMarker + 0x34), 0x100u);
        EXPECT_TRUE(CallsTo(kMarkerDraw).empty());
    }
}

TEST_F(ModeFrameUpdateTest, TheFrameRecordsWordFourThroughItsPoolWord) {
    constexpr u32 kRecord = 0x02250F00;
    Plant32(0x022EA414, kRecord);
    Plant32(kRecord + 4, 0x8000ABCD);
    EXPECT_EQ(CallChanging(ModeRecordWord4Get_routine, {}, {}), 0x8000ABCDu);
}

} // namespace
} // namespace frame_update_test
