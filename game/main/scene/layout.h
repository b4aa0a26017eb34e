// Record layouts of the scene controller and its entry family, shared by the
// scene library's routines: the 32-byte entries, the 1,024-byte block of five
// entry areas and the history that hangs off word +0x18 of the entry anchor,
// and the register masks of the routines' frames.
#pragma once

#include <initializer_list>

#include "game/declarations/main.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace scene {
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Entry32Anchor: the candidate lists of a regeneration run and the block.
constexpr u32 kAnchorList3 = 0x00, kAnchorList3Count = 0x04, kAnchorByteList = 0x08, kAnchorByteCount = 0x0C,
              kAnchorIdList = 0x10, kAnchorIdCount = 0x14, kAnchorBlock = 0x18;

// Entry32Block: five areas of entries, then the history.
constexpr u32 kArea0 = 0x000, kArea256 = 0x100, kArea512 = 0x200, kArea768 = 0x300, kArea800 = 0x320,
              kHistory = 0x340;
constexpr u32 kAreaEntries = 8;
constexpr u32 kHistoryRecords = 16, kHistoryRecordBytes = 12;
constexpr u32 kBlockBytes = 0x400;

// Entry32 fields.
constexpr u32 kEntryBytes = 32;
constexpr u32 kEntryState = 0x00, kEntryKind = 0x01, kEntryVariant = 0x02, kEntryKey = 0x04, kEntryKey2 = 0x05,
              kEntryTail6 = 0x06, kEntryRandom = 0x08, kEntrySymbol = 0x0C, kEntryIdA = 0x0E, kEntryIdB = 0x10,
              kEntryIdC = 0x12, kEntryIdD = 0x14, kEntryParamKind = 0x16, kEntryParam = 0x18, kEntryExtra = 0x1A,
              kEntryExtraValue = 0x1C;
constexpr u32 kAnyKey = 0xFF; // a reset entry's primary key
constexpr u32 kStateEmpty = 0, kStateStaged = 4, kStateStored = 5, kStateDone = 8;

// Entry32TailRec (one history record).
constexpr u32 kTailKey = 0x00, kTailKey2 = 0x01, kTailBytes6 = 0x02, kTailRandom = 0x04, kTailDigest = 0x08;

// SceneCtlAnchor: remembered cursor bytes, then the live work object.
constexpr u32 kCursorBytes = 0x00, kLiveWork = 0x14;

// SceneCtlWork fields.
constexpr u32 kWorkState = 0x000, kWorkMode = 0x004, kWorkCursor = 0x008, kWorkList = 0x00C, kWorkMarks = 0x04C,
              kWorkCount = 0x06C, kWorkMarkWalk = 0x070, kWorkTable = 0x074, kWorkValue = 0x078, kWorkMarking = 0x07C,
              kWorkMenu = 0x07D, kWorkRowCount = 0x080, kWorkRows = 0x084, kWorkRowsChanged = 0xD84,
              kWorkSideWindow = 0xD85, kWorkListView = 0xD88, kWorkRowFlags = 0xE20, kWorkMenuWordA = 0xE40,
              kWorkMenuWordB = 0xE44, kWorkPromptView = 0xE48, kWorkItemFlags = 0xEE0, kWorkPanel = 0xEE4,
              kWorkSavedPrompt = 0xEE8, kWorkSavedPanel = 0xEEC, kWorkCursorByte = 0xEF0, kWorkChoiceByte = 0xEF4;
constexpr u32 kMarkBytes = 32, kRowFlagBytes = 32, kItemFlagBytes = 4;
// The pool word of SceneCtlListBuild that names SceneCtlAnchor; the routines
// whose own anchor word is not known read the anchor through it.
constexpr u32 kSceneAnchorPool = 0x02068E14;
constexpr u32 kWorkHeap = 8;

// StateRec176: the global state table's records; byte +0 is the kind.
constexpr u32 kStateRecBytes = 176, kStateRecs = 32;
constexpr u32 kRowBytes = 104; // one row of the row table, an EntryView
// SceneCtlListView (152 bytes): word +0 initial cursor, halfword +8 set per
// mode, word +0x60 the address of its row-flag bytes.
constexpr u32 kListViewBytes = 152;
constexpr u32 kViewCursor = 0x00, kViewWord4 = 0x04, kViewHalf8 = 0x08, kViewWordC = 0x0C, kViewFlags = 0x60;

// EntryView (104 bytes): the description record of a shown entry or record.
constexpr u32 kViewKeyPart = 0x08, kViewName = 0x0C, kViewS16s = 0x10, kViewDetailKind = 0x1A, kViewForm = 0x44,
              kViewKindLine = 0x46, kViewHeading = 0x47, kViewValue = 0x48, kViewName16 = 0x54, kViewLines = 0x58,
              kViewEntry = 0x5C, kViewObject = 0x64;
// StateRec176 fields a row shows.
constexpr u32 kRecKind = 0x00, kRecPart = 0x04, kRecPrinter = 0x1C, kRecName = 0x1D, kRecName16 = 0x32,
              kRecLines = 0x56;

// Whether two entries agree in the fields that make them the same entry, in
// the order the game compares them, up to the parameter kind (the parameter
// value and the extra part are compared by their own routines).
inline bool EntryFieldsEqual(u32* r, u32 a, u32 b) {
    for (u32 at : {kEntryKind, kEntryVariant, kEntryKey, kEntryKey2})
        if (fen::Ld8(r, a + at) != fen::Ld8(r, b + at)) return false;
    if (fen::Ld32(r, a + kEntryRandom) != fen::Ld32(r, b + kEntryRandom)) return false;
    for (u32 at : {kEntryIdA, kEntryIdB, kEntryIdC, kEntryIdD})
        if (fen::LdS16(r, a + at) != fen::LdS16(r, b + at)) return false;
    return fen::Ld8(r, a + kEntryParamKind) == fen::Ld8(r, b + kEntryParamKind);
}

// Copies `n` bytes of guest memory a word at a time, as the routines' LDM/STM
// copies do (entries and history records are word-aligned).
inline void CopyWords(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i += 4) fen::St32(r, to + i, fen::Ld32(r, from + i));
}
// The heap the scene's text buffers come from.
constexpr u32 kTextHeap = 15;

} // namespace scene
