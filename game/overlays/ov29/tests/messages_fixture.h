// The fixture of overlay 29's message routines: the overlay loaded (its
// signature words planted), a ModeState block behind its pointer word, the
// message state's holder and SecondState block behind the pool words that name
// the holder, the message box's pointer word behind its pool words, and the
// mode's real frame waits and steps (recorded on the way) over a frame-flag
// record, whose co-task yield runs the test's frame step, and the real
// leader-flag reset (recorded); screen modes are recorded. The heap, the
// texts by id and the window slot table with its layers' cells are the main
// program's own (game/tests/fixture/main_services.h), texts from the test's table.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/grid_colours.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/tests/fixture/grid_mode_state.h"
#include "game/tests/fixture/running_thread.h"
#include "game/tests/fixture/guest_string.h"

namespace ov29msgtest {

using namespace ov29;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kHolder = 0x02190000, kBoxWord = 0x02190040, kSecond = 0x02191000;
constexpr u32 kScratch = 0x021C0000;
// The frame waits' flag record: +3 the redraw step, +6 the wait count (off).
constexpr u32 kFrameFlags = 0x021C7100;
// The held buttons the leader-flag reset reads (none held).
constexpr u32 kHeldButtons = 0x021C7200;
// The running thread's records, the touch mutex and the touch gesture record
// of the main program's touch reset.
constexpr u32 kThreads = 0x021C7800, kTouchMutex = 0x021C7B00, kTouchGestures = 0x021C7B40;

// The line sink and the other routines behind veneer words: test addresses.
constexpr u32 kLineSink = 0x02300000;

// The row window's slot and the box's text box's.
constexpr u32 kRowWindowId = 5, kTextBoxId = 3;
constexpr u32 kBoxBlockBytes = 0x478;
constexpr u32 kBoxColourSet = 5; // the grid kind's colour set, put back after a box
// The mode's button record and the hold count its close restores.
constexpr u32 kButtonRecord = 0x021C7000, kHoldCount = 0x1E;
// The visibility test behind EntityShownCheck's word.
constexpr u32 kShownTest = 0x02311000;
// The box's windows: the text box's object and its printing state; menu kind
// A's object (436 bytes, its entries' block at +408); the picture and log
// templates, their handlers (never run), the printer template and the
// routines behind the printer forwarders' words.
constexpr u32 kTextBoxObjectBytes = 0x400, kTextBoxPrinting = 2, kTextBoxEnded = 3;
constexpr u32 kMenuObjectBytes = 436, kMenuEntries = 408;
constexpr u32 kPictureTemplate = 0x021C7C00, kPictureHandler = 0x021C7C20, kLogTemplate = 0x021C7C40,
              kLogHandler = 0x021C7C60, kPrinterTemplate = 0x021C7C80;
constexpr u32 kPrinterReset = 0x020F1000, kPrinterStart = 0x020F1100;

// The box's portrait window: its slot, layer, colour bank, frame choice and
// style, the first word of the descriptor handed in, the show and close
// requests.
struct Picture {
    bool open = false;
    u32 window = 0, layer = 0, bank = 0, frameChoice = 0;
    bool flushStyle = false;
    u32 descriptor = 0, showRequest = 0, closeRequest = 0;
    bool operator==(const Picture&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Picture& p) {
    if (!p.open) return os << "no picture";
    return os << "picture " << p.window << " layer " << p.layer << " bank " << p.bank << " frame " << p.frameChoice
              << (p.flushStyle ? " flush" : "") << " descriptor " << std::hex << p.descriptor << std::dec << " show "
              << p.showRequest << " close " << p.closeRequest;
}

// What a message box's print saw: its five arguments, the choice spec and the
// portrait then.
struct Printed {
    std::string text;
    u32 params, spec, extra, waitBit;
    std::vector<u8> specBytes;
    Picture picture;
};

// Runs the guest routine at `address` from inside a double with r0-r3 given;
// every register comes back as it was, as the mode's task switch keeps them.
inline u32 GuestCallFromDouble(u32 address, u32 r0 = 0, u32 r1 = 0, u32 r2 = 0, u32 r3 = 0) {
    u32* const r = recomp.regs;
    u32 kept[15];
    for (int i = 0; i < 15; i++) kept[i] = r[i];
    r[fen::SP] = (r[fen::SP] & ~7u) - 16;
    r[0] = r0, r[1] = r1, r[2] = r2, r[3] = r3;
    r[fen::LR] = fentest::kTestReturn;
    RecompCallAddress(address);
    const u32 result = r[0];
    for (int i = 0; i < 15; i++) r[i] = kept[i];
    return result;
}

// Overlay 29 loaded and a ModeState block bound. Every double at the
// overlay's addresses is a test row of overlay 29, which answers before a
// routine of the overlay linked there; doubles elsewhere are main rows.
template <class Self>
class Ov29BaseTestPart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kOverlayFirst = 0x022DC240, kOverlayEnd = 0x02360000;

    // Ov29BaseTest's own set-up, after ModeStateTest's.
    void SetUpOv29BaseTest() { self().BindModeState(); }
    void Spy(u32 address, fentest::DoubleAction action = {}) {
        if (address >= kOverlayFirst && address < kOverlayEnd) return self().Ov29Double(address, std::move(action));
        self().ModeStateTest::Spy(address, std::move(action));
    }
    template <class Body>
    void Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            Spy(address, fentest::DoubleAction(std::move(body)));
        else
            Spy(address, fentest::ResultOf(std::move(body)));
    }
};

class Ov29BaseTest : public ov29test::ModeStateTest, public Ov29BaseTestPart<Ov29BaseTest> {
public:
    // The overlay's rows for doubles at its addresses.
    using Ov29BaseTestPart<Ov29BaseTest>::Spy, Ov29BaseTestPart<Ov29BaseTest>::Fake;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpOv29BaseTest();
    }
};

template <class Self>
class Ov29MessagesTestPart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // Ov29MessagesTest's set-up: Ov29BaseTest's, then its own.
    void SetUpOv29MessagesTest() {
        self().SetUpOv29BaseTest();
        ov29msg::PlantMessageState(*self().nds, kHolder, kSecond);
        for (u32 pool : {kBoxPointerPool, kPortraitResetBoxPool, kTextEndBoxPool, kMenuHookBoxPool})
            self().Plant32(pool, kBoxWord);
        self().Plant32(kBoxWord, 0);
        frames = 0;
        onFrame = nullptr;
        self().UseGameHeap();
        self().UseTextsById();
        self().UseWindowSlots();
        self().UseWindowLayers();

        self().Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u})
            self().Plant32(pool, kFrameFlags);
        SetRedraw(1);
        self().Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame);
        self().Ov29Through(ModeWaitFrames_routine.address, &ModeWaitFrames);
        self().Ov29Through(ModeRedrawFlagGet_routine.address, &ModeRedrawFlagGet);
        self().Fake(CoTaskYield_routine.address, [this](u32*) { Frame(); });
        self().Ov29Through(OverviewFlagsClear_routine.address, &OverviewFlagsClear);
        self().Spy(SetScreenMode_routine.address);
        self().Plant32(0x022F3088, kHeldButtons);
        self().Put16(kHeldButtons, 0);
        self().Ov29Through(ResetLeaderFlags_routine.address, &ResetLeaderFlags);
    }

    // The box over real windows of the main program's slot table, hidden so
    // that nothing is drawn. Doubled are the box's steps that are not
    // translated, as their callers rely on them: the block as MessageBoxAlloc
    // leaves it, the print (on the first print the text box, a hidden window
    // in slot kTextBoxId that is printing; the choice flag of a spec), the
    // wait (the test's action, answer 1). The real text-box steps and close
    // take the text box down; a portrait's picture window is created, handed
    // its descriptor, withdrawn and closed by the real window kind G (its
    // frame handler, which draws, never runs); a choice menu is a hidden
    // window of menu kind A (ChoiceMenu); the row window a hidden log window
    // (RowWindow). The touch reset is the main program's own (recorded),
    // under its real mutex; the grid's colour set kBoxColourSet is loaded for
    // real (grid_colours.h).
    void UseBoxDoubles() {
        printed.clear();
        waitAction = nullptr;
        self().UseWindowCreation();
        self().Plant32(0x0202F648, kPictureTemplate);
        self().Fill(kPictureTemplate, windows::kTplSize, 0);
        self().Put8(kPictureTemplate + windows::kTplWidth, 2);
        self().Put8(kPictureTemplate + windows::kTplHeight, 1);
        self().Plant32(0x0202F64C, kPictureHandler);
        // MessageBoxAlloc: a kind-8 block from MemAlloc.
        self().Fake(MessageBoxAlloc_routine.address, [](u32*) {
            const u32 block = ov29services::GuestCall(MemAlloc_routine.address, {kBoxBlockBytes, 8});
            for (u32 i = 0; i < kBoxBlockBytes; i++) RecompWrite8(block + i, 0);
            RecompWrite32(block + kBoxResult, 0xFFFFFFFF);
            RecompWrite32(block + kBoxParams + 76, 0x60000);
            for (u32 at : {kBoxText, kBoxMenu, kBoxPortrait}) RecompWrite8(block + at, kNoWindowWord);
            RecompWrite32(kBoxWord, block);
        });
        // MessageBoxPrint (text, parameter block, choice spec, flag word; wait byte).
        self().Fake(MessageBoxPrint_routine.address, [this](u32* r) {
            const u32 box = RecompRead32(kBoxWord);
            std::vector<u8> spec;
            for (u32 i = 0; i < kSpecBytes && r[2] != 0; i++) spec.push_back(RecompRead8(r[2] + i));
            printed.push_back(
                {fentest::GuestString(r[0]), r[1], r[2], r[3], fen::StackArg(0) & 0xFF, spec, PictureNow()});
            if (static_cast<fen::s8>(RecompRead8(box + kBoxText)) == -2) {
                const u32 object = self().HiddenWindow(kTextBoxId, kTextBoxObjectBytes, true);
                RecompWrite32(object + windows::kBoxState, kTextBoxPrinting);
                RecompWrite8(box + kBoxText, kTextBoxId);
            }
            if (r[2] != 0) RecompWrite8(box + kBoxHasChoice, 1);
        });
        self().Fake(MessageBoxWait_routine.address, [this](u32*) {
            rowsHeldInWait = RecompRead8(kSecond + kSsRowsHeld);
            if (waitAction) waitAction();
            return 1u;
        });
        self().Plant32(0x022E0B58, kHoldCount);
        self().Plant32(0x022E0B5C, kButtonRecord);
        self().Plant32(kButtonRecord + 8, 0);
        self().Plant32(kButtonRecord + 12, 0);
        self().UseGridColours(kBoxColourSet);
        ov29real::PlantRunningThread(*self().nds, kThreads);
        ov29real::PlantPrioMutex(*self().nds, 0x02006B90, kTouchMutex, 32);
        self().Plant32(0x02006B94, kTouchGestures);
        self().Fill(kTouchGestures, 12, 0xEE);
        self().MainThrough(TouchReset_routine.address, &TouchReset);
    }

    // The box's portrait window as the real kind G leaves it, or none.
    Picture PictureNow() {
        const u32 box = self().Peek32(kBoxWord);
        const fen::s32 id = box != 0 ? static_cast<fen::s8>(self().Peek8(box + kBoxPortrait)) : -2;
        if (id < 0) return {};
        using namespace windows;
        const u32 slot = ov29services::kWindowSlots + kSlotSize * static_cast<u32>(id),
                  object = self().WindowObject(static_cast<u32>(id));
        return {true,
                static_cast<u32>(id),
                self().Peek8(slot + kSlotLayer),
                self().Peek32(object + kPicBank),
                self().Peek8(object + kPicFrameChoice),
                self().Peek8(slot + kSlotStyle) == (kStyleFlushBack & 0xFF),
                self().Peek32(object + kPicPending),
                self().Peek8(object + kPicShowRequest),
                self().Peek8(object + kPicCloseRequest)};
    }
    // The row window: a hidden log window in slot kRowWindowId in `state`
    // (3: scrolling), its id in the message state; returns its object.
    u32 RowWindow(u32 state = 0) {
        const u32 object = self().HiddenWindow(kRowWindowId, windows::kLogObjectSize);
        self().Fill(object, windows::kLogObjectSize, 0);
        self().Put8(object + windows::kLogId, kRowWindowId);
        self().Plant32(object + windows::kLogState, state);
        self().Put8(kSecond + kSsRowWindow, kRowWindowId);
        return object;
    }
    // A choice menu of kind A in slot `id`: a hidden window, its object and
    // its entries' block on the heap.
    void ChoiceMenu(u32 id) {
        const u32 object = self().HiddenWindow(id, kMenuObjectBytes);
        self().Plant32(object + kMenuEntries, self().Call(MemAlloc_routine, {64, 8}).r0);
    }
    // Whether the row window's cells (2 x 1 at the corner of layer 1) were
    // erased to cell 0.
    bool RowCellsErased() { return self().WindowMapCell(1, 0, 0) == 0 && self().WindowMapCell(1, 1, 0) == 0; }
    // Log windows created and printed to for real: the default template
    // (2 x 1 tiles on layer 1, its handler never run) and an empty printer
    // template; the printer's reset and start behind their forwarders' words
    // are recorded doubles, the start with the text it is handed (the
    // printer engine draws with the game's font).
    void UseLogWindows() {
        self().UseWindowCreation();
        self().Plant32(0x0203003C, kLogTemplate);
        self().Fill(kLogTemplate, windows::kTplSize, 0);
        self().Plant32(kLogTemplate + windows::kTplRoutine, kLogHandler);
        self().Put8(kLogTemplate + windows::kTplWidth, 2);
        self().Put8(kLogTemplate + windows::kTplHeight, 1);
        self().Put8(kLogTemplate + windows::kTplLayer, 1);
        self().Plant32(0x02030040, kLogHandler);
        self().Plant32(0x02025EE4, kPrinterTemplate);
        self().Fill(kPrinterTemplate, 84, 0);
        self().Plant32(TextPrinterFwd613c_routine.address + 12, kPrinterReset);
        self().Spy(kPrinterReset);
        self().Plant32(TextPrinterFwd6194_routine.address + 12, kPrinterStart);
        self().Fake(kPrinterStart, [this](u32* r) { printerTexts.push_back(fentest::GuestString(r[2])); });
    }
    // Line `i` of a log window's ring: its text, print flags and rule byte.
    std::string LogLine(u32 object, u32 i) {
        return self().String(object + windows::kLogRing + windows::kLineSize * i + windows::kLineText);
    }
    u32 LogLineFlags(u32 object, u32 i) {
        return self().Peek16(object + windows::kLogRing + windows::kLineSize * i + windows::kLineFlags);
    }
    u32 LogLineRule(u32 object, u32 i) {
        return self().Peek8(object + windows::kLogRing + windows::kLineSize * i + windows::kLineRuleAbove);
    }

    // Whether the touch gestures were reset (state 6, no flags or counts)
    // with the mutex given back; marks them again.
    bool TouchWasReset() {
        const bool reset = self().Peek16(kTouchGestures) == 6 && self().Peek16(kTouchGestures + 2) == 0 &&
                           self().Peek32(kTouchGestures + 4) == 0 && self().Peek32(kTouchGestures + 8) == 0 &&
                           self().Peek32(kTouchMutex + ov29real::kMutexOwner) == 0;
        self().Fill(kTouchGestures, 12, 0xEE);
        return reset;
    }

    // The hold counters of the button record, as the box's close leaves them.
    std::vector<u32> HoldCounters() { return {self().Peek16(kButtonRecord + 10), self().Peek16(kButtonRecord + 12)}; }

    // Whether the frame waits take the redraw step (the grid on screen).
    void SetRedraw(u32 on) { self().Put8(kFrameFlags + 3, on); }
    // One frame as the frame steps' yield gives it: the test's step, if any.
    void Frame() {
        frames++;
        if (onFrame) onFrame();
    }

    // The arguments of every call a recording double saw, r0 first.
    static std::vector<std::vector<u32>> ArgsOf(u32 address, int n) {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : Self::CallsTo(address)) {
            const u32 all[] = {c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1]};
            out.emplace_back(all, all + n);
        }
        return out;
    }
    // Every SetScreenMode call (mode) the doubles saw, in order, compared whole.
    static void ExpectScreenModes(const std::vector<u32>& modes) {
        std::vector<fentest::ArgList> rows;
        for (u32 mode : modes) rows.push_back({mode});
        fentest::ExpectCallsTo(SetScreenMode_routine.address, rows);
    }
    static std::vector<u32> ScreenModes() {
        std::vector<u32> out;
        for (const fentest::Call& c : Self::CallsTo(SetScreenMode_routine.address)) out.push_back(c.r0);
        return out;
    }
    u32 Row(u32 i) const { return kSecond + i * kRowBytes; }
    s32 S16At(u32 address) { return static_cast<s16>(self().Peek16(address)); }

    int frames = 0;
    std::function<void()> onFrame;
    std::map<u32, std::string>& texts = ov29services::texts;
    std::vector<Printed> printed;
    std::function<void()> waitAction;
    u32 rowsHeldInWait = 0;
    std::vector<std::string> printerTexts; // the texts the log windows' printers were started with
};

class Ov29MessagesTest : public ov29test::ModeStateTest,
                         public Ov29BaseTestPart<Ov29MessagesTest>,
                         public fentest::ClibFormat<Ov29MessagesTest>,
                         public ov29services::MainServices<Ov29MessagesTest>,
                         public ov29colours::WithGridColours<Ov29MessagesTest>,
                         public Ov29MessagesTestPart<Ov29MessagesTest> {
public:
    // The overlay's rows for doubles at its addresses.
    using Ov29BaseTestPart<Ov29MessagesTest>::Spy, Ov29BaseTestPart<Ov29MessagesTest>::Fake;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpOv29MessagesTest();
    }
};

} // namespace ov29msgtest
