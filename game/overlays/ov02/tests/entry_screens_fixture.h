// The ground of the pick-list, text entry, address entry and code message
// screens: overlay 2's fixture with the real task queues, heap, sprite pools and
// mark set, the screen-state record (the button bar's) behind its word, the
// input record behind the input checks' words, the fades, and the feedback
// cue's target recorded. The shared step services run for real over planted
// records (scroll bar, message panel, notice, planes and delay, palette line,
// map staging, text drawing, single entries, canvas release, settings block,
// wireless block A); the routines under them without a translation, or of
// the text module's fonts and canvases, are doubles held to their contracts.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace ov02test {

// A text drawn with Ov2TextDraw.
struct Drawn {
    u32 canvas, x, y, colour, cell, font;
    std::u16string text;
};

class Ov2ScreenStepTest : public Ov2StepGround {
protected:
    static constexpr u32 kBarGlobal = 0x02110000, kBar = 0x02110010, kBarNode = 0x02110040;
    static constexpr u32 kCueVar = 0x02110060, kCueObject = 0x02110100, kCueTarget = 0x02360000;
    static constexpr u32 kLock = 0x02110200, kHolder = 0x02110210, kInput = 0x02110220;
    static constexpr u32 kDisplayVar = 0x02110280, kDisplay = 0x02114000;
    static constexpr u32 kSingles = 0x02123000;
    static constexpr u32 kSettingsEdit = 0x02125400, kSettingsVar = 0x02110500, kNoticeFlag = 0x02110504;

    void SetUp() override {
        Ov2StepGround::SetUp();
        PlantSpritePools();
        UseListDoubles();
        PlantQueues(8);
        CreateHeap();
        Plant32(0x0234FB5C, Ov2RingPush_routine.address);
        Plant32(0x0234FB68, Ov2TaskRemove_routine.address);
        // The screen-state record: choice "none yet", its task node.
        Plant32(0x023346A0, kBarGlobal), Plant32(kBarGlobal, kBar);
        Fill(kBar, kBarBytes, 0);
        Put8(kBar + kBarChoice, 0xFF);
        Plant32(kBar + kBarTask, kBarNode);
        Plant32(0x023346D4, Ov2StoreWord8_routine.address), Plant32(0x023346D8, 0x0233A000);
        // Feedback cues: Ov2ObjectField148 hands (sound block + 148, 0, cue) to its target.
        Plant32(0x023480FC, kCueVar), Plant32(kCueVar, kCueObject);
        Plant32(0x02348100, kCueTarget);
        Ov2Double(kCueTarget);
        // The input checks' words: the lock halfword, the holder of the input record.
        for (u32 pool : {0x0234EBF4u, 0x0234EC34u, 0x0234EC74u, 0x0234ECFCu, 0x0234ED84u, 0x0234EE94u}) {
            Plant32(pool, kLock);
            Plant32(pool + 4, kHolder);
        }
        Plant32(kHolder + kHolderRecord, kInput);
        Put16(kLock, 0);
        NoInput();
        Plant32(kStateMarkDirtyPool, kDisplayVar), Plant32(kDisplayVar, kDisplay);
        Plant32(kStateBgEndPool, kDisplayVar);
        UseFrameBankAndMarks();
        // The single entries: the main screen's ring holds the stock kSingles + 8 i (the sub screen's
        // is empty), handed out in order through Ov2ForwardE and its ring pop. A release goes back to
        // its screen's ring, recorded.
        Plant32(0x0234F300, 0xFFFFFCFF), Plant32(0x0234F304, kEntryBlockVar), Plant32(kEntryBlockVar, kSingles);
        Plant32(0x0234F2B8, kEntryBlockVar), Plant32(0x0234F2BC, Ov2RingPop_routine.address);
        Plant32(kSingles + 0x800, kSinglesRing), Plant32(kSingles + 0x804, kSinglesRing + 0x200); // the rings' words
        RefillSingles(), PlantRing(kSinglesRing + 0x200, 65, {});
        Plant32(0x0234F308, kEntryRingPush);
        Ov2Fake(kEntryRingPush, [this](u32* r) {
            EXPECT_EQ(r[0], kSinglesRing) << "the main screen's ring";
            released.push_back(r[1]);
        });
        // The settings block behind Ov2RecordAt1024's word; the notice flag clear.
        Plant32(0x02347528, kSettingsVar), Plant32(kSettingsVar, kSettingsEdit - kSettingsWork);
        Plant32(kNoticeFlagHidePool, kNoticeFlag), Put8(kNoticeFlag, 0);
        Plant32(kSettingsGetNamePool, kSettingsVar), Plant32(kSettingsGetNameCopyPool, SysByteCopy_routine.address);
        // The end of a background canvas goes to the panel release.
        Plant32(kBgReleasePool, Ov2EntryRelease_routine.address);
        PlantFades();
        UseSharedServices();
    }

    // ---- Input ----
    void NoInput() { Fill(kInput, kInputRecordBytes, 0); }
    void Keys(u32 pressed, u32 repeat = 0, u32 released = 0) {
        Put16(kInput + kInputPressed, pressed), Put16(kInput + kInputRepeat, repeat | pressed);
        Put16(kInput + kInputReleased, released);
    }
    // Touch flags: bit 1 began this frame, bit 3 ended this frame.
    void Touch(u32 x, u32 y, u32 flags) {
        Put16(kInput + kInputTouchX, x), Put16(kInput + kInputTouchY, y), Put8(kInput + kInputTouchFlags, flags);
    }
    static constexpr u32 kTouchBegan = 2, kTouchEnded = 8;

    // ---- The screen-state record and the step control ----
    s32 Choice() { return static_cast<s8>(Peek8(kBar + kBarChoice)); }
    void SetChoice(s32 v) { Put8(kBar + kBarChoice, static_cast<u32>(v)); }
    u32 NextStep() { return Peek32(kStepControl + kStepCurrent); }
    std::vector<u32> PairA() { return {Peek32(kStepControl + kStepPairA), Peek32(kStepControl + kStepPairA + 4)}; }
    std::vector<u32> PairB() { return {Peek32(kStepControl + kStepPairB), Peek32(kStepControl + kStepPairB + 4)}; }
    void SetPairB(u32 a, u32 b) { Plant32(kStepControl + kStepPairB, a), Plant32(kStepControl + kStepPairB + 4, b); }
    // Plants a successor word: the step it names is its own address with the top bit set, so each word is told apart.
    u32 PlantNext(u32 pool) {
        Plant32(pool, pool | 0x80000000);
        return pool | 0x80000000;
    }
    void FadeBusy(u32 engine, u32 busy) {
        Put8(kFadeBlock + (engine == 1 ? 0 : kFadeRecordBytes) + kFadeRunning, busy);
    }
    // The fade block with both records idle; kinds 0-3 start at brightness 0, blend registers in RAM.
    static constexpr u32 kFadeBlockVar = 0x02110300, kFadeBlock = 0x02110310, kFadeKinds = 0x02110330;
    static constexpr u32 kBlendSub = 0x02110340, kBlendMain = 0x02110350, kFadeTask = 0x02362000;
    void PlantFades() {
        Plant32(kFadeBlockPool, kFadeBlockVar), Plant32(kFadeSetUpBlockPool, kFadeBlockVar);
        Plant32(kFadeBlockVar, kFadeBlock);
        Fill(kFadeBlock, 2 * kFadeRecordBytes, 0);
        Plant32(kFadeKindTablePool, kFadeKinds), Fill(kFadeKinds, 12, 0);
        Plant32(kBlendRegisterPoolA, kBlendSub), Plant32(kBlendRegisterPoolB, kBlendMain);
        Plant32(kFadeTaskPool, kFadeTask);
    }
    // A started fade: {kind, frames, busy} of the engine's record and the targets its blend register got.
    std::vector<u32> FadeOf(u32 engine) {
        const u32 rec = kFadeBlock + (engine == 1 ? 0 : kFadeRecordBytes);
        return {Peek8(rec + kFadeKind), Peek16(rec + kFadeFrames), Peek8(rec + kFadeRunning),
                Peek16(engine == 1 ? kBlendSub : kBlendMain) & 0x3Fu};
    }
    // What a step that starts the fades leaves for their own routines: the fade records, the blend
    // and display registers, the task queues and the divider (FadeOf reads the fades back).
    std::vector<fentest::ChangedBytes> FadeStepAsLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{kFadeBlock, kFadeBlock + 2 * kFadeRecordBytes},
                                   {kBlendSub, kBlendMain + 0x10},
                                   {kSubDisplayControl, kSubDisplayControl + 4},
                                   {0x04000000, 0x04000004},
                                   {kQueueTable, kQueueData + 2 * kQueueDataBytes},
                                   {0x04000280, 0x040002C0}});
    }

    // The main screen's stock of single entries, full again (the ring pops from its top: kSingles
    // first); how many were handed out since.
    void RefillSingles() {
        std::vector<u32> stock;
        for (u32 i = 0; i < 64; i++) stock.push_back(kSingles + 8 * (63 - i));
        PlantRing(kSinglesRing, 65, stock);
    }
    u32 SinglesHanded() { return 64 - Peek8(kSinglesRing + kRingTop); }

    // Glyphs 10 pixels apart on one line, of one font and colour, make one drawn text.
    void OnGlyph(const GlyphDrawn& g) override {
        const u32 font = (g.font - kFonts) / 8, x = g.x - (kTextCell - kGlyphWidth) / 2;
        Drawn* last = drawn.empty() ? nullptr : &drawn.back();
        if (last && last->canvas == g.canvas && last->y == g.y && last->font == font && last->colour == g.colour &&
            x == last->x + kTextCell * last->text.size())
            last->text.push_back(static_cast<char16_t>(g.glyph));
        else
            drawn.push_back(
                {g.canvas, x, g.y, g.colour, kTextCell, font, std::u16string(1, static_cast<char16_t>(g.glyph))});
    }

    // ---- Cues ----
    std::vector<u32> Cues() {
        std::vector<u32> out;
        for (const auto& c : fentest::callLog.To(kCueTarget)) {
            EXPECT_EQ(c.r0, kCueObject + 148) << "the sound block's handle";
            EXPECT_EQ(c.r1, 0u);
            out.push_back(c.r2);
        }
        return out;
    }

    // ---- The shared step services' doubles ----
    std::u16string Text16(u32 a, u32 limit = 64) {
        std::u16string s;
        for (u32 i = 0; i < limit; i++) {
            const u16 c = Peek16(a + 2 * i);
            if (c == 0) break;
            s.push_back(static_cast<char16_t>(c));
        }
        return s;
    }
    // The shared step services run for real over planted records: the scroll bar behind its words
    // (its per-frame routine and the base's thumb mover recorded), the message panel's pointer, the
    // sub engine's display control, the palette job, the frame delay on engine 1's record, the
    // settings block's name and load, the map staging and the wireless block A (none allocated).
    void UseSharedServices() {
        for (u32 pool : {kScrollCreatePool, kScrollReleasePool, kScrollFreePool, kScrollOffsetPool, kScrollEventPool,
                         kScrollUnlockPool, kScrollLockPool})
            Plant32(pool, kScrollVar);
        Plant32(kScrollVar, kScroll), Fill(kScroll, kScrollBarBytes, 0);
        Plant32(kScrollThumbTablePool, kScrollThumbs), PlantBytes(kScrollThumbs, {3, 4, 5});
        Plant32(kScrollRoutinePool, kScrollRoutine), Ov2Double(kScrollRoutine);
        // The base's thumb mover (new offset): the thumb moves there.
        Plant32(kScrollMoverPool, kThumbMover);
        Ov2Fake(kThumbMover, [this](u32* r) { RecompWrite8(Peek32(kScrollVar) + kScrollOffset, r[0]); });
        // The message panel: open, no answer yet, its answering routine in queue 1.
        for (u32 pool : {kMsgPanelOpenPool, kMsgPanelSlotCallPool, kMsgPanelWordGetPool, kMsgPanelWordGetBPool})
            Plant32(pool, kPanelVar);
        Plant32(kPanelVar, kPanel), Fill(kPanel, kMsgPanelBytes, 0);
        Put8(kPanel + kMsgPanelAnswer, 0xFE);
        Plant32(kPanel + kMsgPanelTask, Call(Ov2TaskPost_routine, {1, kPanelAnswering, 0, 120}).r0);
        Plant32(kMsgPanelCloseRoutinePool, kPanelClosing);
        Ov2Double(kPanelAnswering), Ov2Double(kPanelClosing);
        UseMessagePanel();
        // The notice and the message box for real; the background canvases' open (the text
        // module's) hands out the screen's panel of the display state.
        UseNotices(kNoticeFlag);
        Ov2Fake(Ov2BgCanvasOpen_routine.address,
                [](u32* r) { return kDisplay + kStateBgPanels + kTextPanelBytes * r[0]; });
        // Display control: the main engine's register, the sub engine's behind its words.
        Plant32(kSubDisplayControlShowPool, kSubDisplayControl),
            Plant32(kSubDisplayControlHidePool, kSubDisplayControl);
        Plant32(kSubDisplayControl, 0), nds->ARM9Write32(0x04000000, 0);
        // The palette-line job and its V-blank routine; the frame delay on engine 1's record.
        Plant32(kPaletteJobPool, kPaletteJob), Plant32(kPaletteJobTaskPool, kPaletteTask);
        Plant32(kFrameDelayRecordPool, kFadeBlockVar), Plant32(kFrameDelayTaskPool, kDelayTask);
        // Block A's pointer: none; the found-station table and comparison identifier for the count.
        for (u32 pool : {kWlBlockAAllocPool, kWlBlockAFreePool, kWlCountAPool}) Plant32(pool, kWlBlockVar);
        Plant32(kWlBlockVar, 0);
        Plant32(kWlCountIdPool, kWlNoStation), Fill(kWlNoStation, 6, 0);
        Plant32(kSettingsSetNamePool, kSettingsVar);
        // Ov2TextDraw runs for real down to the canvas's glyph operation over the text module's glyph
        // lookups, doubled here: every character is its own glyph, 6 pixels wide. Glyphs 10 pixels
        // apart on one line make one drawn text.
        Plant32(kTextDrawFontsPool, kFonts), Plant32(kTextDrawNotFoundPool, 0xFFFF);
        Ov2Fake(Ov2GlyphIndex_routine.address, [](u32* r) {
            EXPECT_EQ((r[0] - kFonts) % 8, 0u) << "a font entry";
            return r[1];
        });
        PlantBytes(kGlyphRecord, {0, kGlyphWidth, kGlyphWidth}); // left bearing 0, width, advance
        Ov2Fake(Ov2GlyphWidths_routine.address, [](u32*) { return kGlyphRecord; });
        UseGlyphDrawing(kFonts, 4);
        UseGlyphCanvas(kDisplay + kStateBgPanels, kCanvasOpsTable);
        // The canvases' operation table: the second operation (clear) is recorded.
        Plant32(kCanvasOpsTable + kOpsClear, kCanvasClear);
        Ov2Fake(kCanvasClear, [](u32* r) {
            EXPECT_EQ(r[0], kDisplay + kStateBgPanels);
            EXPECT_EQ(r[1], 0u);
        });
        // The map staging block behind its words, its V-blank upload recorded.
        for (u32 pool :
             {kMapStageCreatePool, kMapStageReleasePool, kMapStageFreePool, kMapStageUploadPool, kMapStageWritePool})
            Plant32(pool, kMapStageVar);
        Plant32(kMapStageVar, 0), Plant32(kMapStageSizePool, 1544), Plant32(kMapStageTaskPool, kMapStageUpload);
        // The edit copy's load: the block, its comparison address (none matches), overlay 0's mask builder.
        Plant32(kSettingsEditLoadPool, kSettingsVar), Plant32(kSettingsAutoValuePool, kAutoValue);
        Plant32(kAutoValue, 0xFFFFFFFF);
        Fake(SvcAuxMaskFromPrefix_routine.address, [](u32* r) {
            for (u32 i = 0; i < 4; i++) RecompWrite8(r[1] + i, r[0] >= 8 * (i + 1) ? 0xFF : 0);
        });
        // The canvas release: its characters (BG0's, at 0x06004000) cleared, its task and buffer gone.
        Plant32(kStateBgReleasePool, kDisplayVar);
        Plant32(0x020775C8, 0x04000008), Put16(0x04000008, 0x0004);
    }
    void UseMessagePanel() { UseMessagePanelOpen(kPanelVar, kPanelAnswering); }
    // The scroll bar's event and thumb offset as its per-frame routine leaves them, and its lock.
    void BarEvent(u32 e) { Put8(Peek32(kScrollVar) + kScrollEvent, e); }
    void Thumb(u32 t) { Put8(Peek32(kScrollVar) + kScrollOffset, t); }
    u32 Thumb() { return Peek8(Peek32(kScrollVar) + kScrollOffset); }
    void BarLocked(u32 v) { Put8(Peek32(kScrollVar) + kScrollLock, v); }
    u32 BarLocked() { return Peek8(Peek32(kScrollVar) + kScrollLock); }
    // The message panel's answer and presence; whether it was switched to its closing routine.
    void PanelAnswer(u32 v) { Put8(kPanel + kMsgPanelAnswer, v); }
    void PanelPresent(bool on) { Plant32(kPanelVar, on ? kPanel : 0); }
    u32 PanelClosing() { return Peek32(Peek32(kPanel + kMsgPanelTask) + kTaskRoutine) == kPanelClosing ? 1 : 0; }
    // The visible planes (bits 0-4) of an engine.
    u32 Planes(u32 engine) {
        return (engine == 1 ? Peek32(kSubDisplayControl) : nds->ARM9Read32(0x04000000)) >> 8 & 0x1F;
    }
    void SetPlanes(u32 engine, u32 planes) {
        if (engine == 1)
            Plant32(kSubDisplayControl, planes << 8);
        else
            nds->ARM9Write32(0x04000000, planes << 8);
    }
    // A frame delay on engine 1's record: its duration, while busy.
    u32 DelayFrames() {
        return Peek8(kFadeBlock + kFadeRunning) != 0 &&
                       Peek32(Peek32(kFadeBlock + kFadeNode) + kTaskRoutine) == kDelayTask
                   ? Peek16(kFadeBlock + kFadeFrames)
                   : 0;
    }
    // The palette line job: {source, destination} when its routine was posted.
    std::vector<u32> PaletteJob() {
        for (u32 n : Queued(1))
            if (Peek32(n + kTaskRoutine) == kPaletteTask)
                return {Peek32(kPaletteJob + kPaletteJobSource), Peek32(kPaletteJob + kPaletteJobDestination)};
        return {};
    }
    // The arguments of every call to a double, as (r0, r1, r2, r3).
    static std::vector<std::vector<u32>> Args(u32 address, u32 n = 4) {
        std::vector<std::vector<u32>> out;
        for (const auto& c : fentest::callLog.To(address)) {
            const u32 all[] = {c.r0, c.r1, c.r2, c.r3, c.stack[0]};
            out.emplace_back(all, all + n);
        }
        return out;
    }

    static constexpr u32 kEntryBlockVar = 0x02110400, kEntryRingPush = 0x02361000, kSinglesRing = 0x02123900;
    static constexpr u32 kCanvasOpsTable = 0x02110600, kCanvasClear = 0x02364000;
    static constexpr u32 kScrollVar = 0x02110800, kScroll = 0x02110810, kScrollThumbs = 0x02110840,
                         kScrollRoutine = 0x02368000, kThumbMover = 0x02368100;
    static constexpr u32 kPanelVar = 0x02110880, kPanel = 0x02110890, kPanelAnswering = 0x02368200,
                         kPanelClosing = 0x02368300;
    static constexpr u32 kFonts = 0x02110A00, kGlyphRecord = 0x02110A40, kGlyphWidth = 6, kTextCell = 10;
    static constexpr u32 kMapStageVar = 0x02110900, kMapStageUpload = 0x02368600, kAutoValue = 0x02110904;
    static constexpr u32 kSubDisplayControl = 0x021108C0, kPaletteJob = 0x021108D0, kPaletteTask = 0x02368400,
                         kDelayTask = 0x02368500, kWlBlockVar = 0x021108E0, kWlNoStation = 0x021108F0;
    std::vector<u32> released;
    std::vector<Drawn> drawn;
};

} // namespace ov02test
