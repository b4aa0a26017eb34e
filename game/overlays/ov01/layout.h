// Record layouts and literal words of overlay 1, the local wireless play front layer: the link layer over overlay 0's
// driver commands, the block exchange, the entry points other overlays call and the player-facing screens.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "runtime/kit.h"

namespace ov01 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// ---- Screens and panels ----------------------------------------------------
using fen::s64;
using fen::u64;

// Window, menu and text-box ids are signed bytes; this one marks a slot with none.
constexpr u32 kNoWindow = 0xFE;
// Heap kinds of the screens' blocks: panels, and screen work blocks and lists.
constexpr u32 kPanelHeapKind = 15, kScreenHeapKind = 8;
// The host request and creation/frame notices overlay 0's glue takes from a panel.
constexpr u32 kHostPanelCode = 16;
// Update routines of overlay 1's processes: go on, or end the process.
constexpr u32 kProcContinue = 1, kProcEnd = 4;

// Ov1PanelHandlers (36 bytes) and Ov1PanelRegistry.
constexpr u32 kPanelHandlersBytes = 36;
constexpr u32 kPhRelease = 8, kPhStatus = 12;
constexpr u32 kPrPending = 0, kPrPendingRec = 4, kPrBusy = 40, kPrCurrent = 44, kPrState = 80;
// The registry's pointer variable, through each routine's literal word; the default record.
constexpr u32 kRegistryResetPool = 0x0232E8D0, kRegistryBusyPool = 0x0232E998, kRegistryRegisterPool = 0x0232EA2C;
constexpr u32 kDefaultHandlersResetPool = 0x0232E8D4, kDefaultHandlersEqualPool = 0x0232E948;

// Ov1PanelC (12 bytes; family D's record has the same form).
constexpr u32 kPanelCBytes = 12;
constexpr u32 kPcFrameFlag = 0, kPcState = 4, kPcWindow = 8, kPcBusy = 9, kPcRedraw = 10, kPcClose = 11;
// The literal word that holds the address of family C's pointer variable.
constexpr u32 kPanelCPtrPool = 0x0232F97C;

// Ov1SeqGlobal: the main menu process's static record, through each routine's literal word.
constexpr u32 kSgWork = 0, kSgExitAction = 4, kSgSelection = 8;
constexpr u32 kSeqRequestPool = 0x023310E0, kSeqStartPool = 0x0233154C, kSeqListAAddPool = 0x023315F0,
              kSeqListAPickPool = 0x0233162C, kSeqListBAddPool = 0x023316C8, kSeqExitPool = 0x02331780,
              kSequencePool = 0x02332508;
constexpr u32 kSeqDescriptorPool = 0x023310DC;

// Ov1SeqWork (388 bytes): the main menu's windows, state and its three lists.
constexpr u32 kSeqWorkBytes = 388;
constexpr u32 kSwMainMenu = 0, kSwListBMenu = 1, kSwFixedMenu = 2, kSwListCMenu = 3, kSwTextBox = 4;
constexpr u32 kSwState = 8, kSwPending = 12, kSwHelpIndex = 16, kSwSelCurrent = 20;
constexpr u32 kSwListACount = 24, kSwListA = 28, kSwListAAttrs = 116, kSwListAHelp = 126;
constexpr u32 kSwListBCount = 148, kSwListB = 152, kSwListBAttrs = 240, kSwListBHelp = 250;
constexpr u32 kSwNoCurrent = 270, kSwFixedValue = 272, kSwListCCount = 276, kSwListCCursor = 280, kSwListC = 284,
              kSwListCAttrs = 372, kSwDelay = 384;
// A menu item list entry: u16 text id, u32 value.
constexpr u32 kItemBytes = 8, kItemText = 0, kItemValue = 4;
// Menu parameter record: value to pre-select, kind C settings, per-item attribute bytes.
constexpr u32 kMpSelect = 0, kMpHalf = 8, kMpWord = 12, kMpAttrs = 96, kMenuParamBytes = 100;

// Ov1InfoWork (1584 bytes): the information process's block.
constexpr u32 kInfoWorkBytes = 1584;
constexpr u32 kIwMode = 0, kIwElement = 4, kIwCurrentMode = 8, kIwLines = 12, kIwLineBytes = 256;
constexpr u32 kIwInfoWindow = 1548, kIwQuestionWindow = 1549, kIwAnswerMenu = 1550, kIwIcons = 1551,
              kIwIconCount = 13;
constexpr u32 kIwStatus = 1564; // six status bytes, then the overlay-0 flag at +1570
constexpr u32 kIwOvl0Flag = 1570, kIwState = 1572, kIwFrames = 1576, kIwAnswer = 1580;
// The block's static word, through each routine's literal word.
constexpr u32 kInfoStartPool = 0x023329C8, kInfoExitPool = 0x02332A7C, kInfoUpdatePool = 0x02332EDC;

// Ov1DigitEntry: the digit-entry dialog's work object.
constexpr u32 kDePrompt = 0, kDeDigitWindow = 1, kDeKeypadWindow = 2, kDeTitle = 3, kDeDone = 4, kDeDigits = 8,
              kDeKeyCursor = 20, kDePosCursor = 21, kDeRects = 22, kDeMode = 216, kDeWord220 = 220, kDePrefix = 224,
              kDePressTimer = 228;
constexpr u32 kDePositions = 12, kDeEmpty = 10, kDeRectBytes = 8, kDeKeyRectBase = 12, kDeRectCount = 24;
constexpr u32 kRectX = 0, kRectY = 2, kRectW = 4, kRectH = 6;

// Ov1PhraseRefs (8 bytes): the word text id table and the editor's work object.
constexpr u32 kRefsWordTable = 0, kRefsWork = 4;
// Ov1PhraseWork: the fields overlay 1's routines use.
constexpr u32 kPwMenuWindow = 0, kPwTextBox = 1, kPwPhraseWindow = 2, kPwLeave = 4, kPwActive = 8, kPwKindCount = 428,
              kPwKinds = 432, kPwResult = 440, kPwDefIds = 444, kPwDefCount = 2444, kPwPhraseA = 2448,
              kPwPhraseB = 2452;
// Ov1WordList (32 bytes).
constexpr u32 kWordListBytes = 32, kWordSlotBytes = 256;
constexpr u32 kWlSlots = 0, kWlEntries = 4, kWlHalves = 8, kWlCount = 12, kWlCapacity = 16, kWlCursor = 20,
              kWlCursorChars = 24, kWlLimit = 28;
// Words 0 to 251 come from the text id table; kind words and definition words follow.
constexpr u32 kTableWords = 252;

} // namespace ov01
