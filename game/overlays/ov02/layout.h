// Record layouts and literal words of overlay 2, the settings application over the stored wireless connection
// settings: its start-up, heap, text module, sound layer, screens and link control.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov02.h"
#include "game/overlays/shared/socket_records.h"
#include "runtime/kit.h"

namespace ov02 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;
using namespace sockrec;

// The V-blank bit of the interrupt-enable register: the only source overlay 2
// masks while it changes its heap, rings, lists and queues.
constexpr u32 kVBlankMask = 1;

// Ov2StepControl: the step control record (32 bytes).
constexpr u32 kStepMode = 0, kStepEnd = 1, kStepArea = 4, kStepFlags = 8, kStepCurrent = 12, kStepPairA = 16,
              kStepPairB = 24;
// Words naming the step control record: Ov2Main's, Ov2SetNextStep's, Ov2Byte0's and Ov2WordGetA's own.
// The accessors whose own word no description gives read the record through
// Ov2SetNextStep's (every such word names the same record).
constexpr u32 kMainStepControlPool = 0x02338950, kSetNextStepPool = 0x02338D74, kByte0Pool = 0x02338DFC,
              kWordGetAPool = 0x02338E14;

// Ov2HeapHead: the common header of every heap (36 bytes).
constexpr u32 kHeapKind = 0, kHeapLink = 4, kHeapChildren = 12, kHeapDataStart = 24, kHeapDataEnd = 28,
              kHeapOptions = 32;
// Ov2Heap: the header of overlay 2's general heap (56 bytes): the lists from +36.
constexpr u32 kHeapFreeList = 36, kHeapUsedList = 44, kHeapGroupId = 52, kHeapFeatures = 54, kHeapHeaderBytes = 56;
// Offsets from the free list (heap + 36), as the list routines receive it.
constexpr u32 kListsUsed = 8, kListsGroupId = 16;
// Ov2BlockList: first and last block.
constexpr u32 kBlockFirst = 0, kBlockLast = 4;
// Ov2MemBlock: the header in front of every block (16 bytes).
constexpr u32 kMemTag = 0, kMemAttr = 2, kMemSize = 4, kMemPrev = 8, kMemNext = 12, kMemHeaderBytes = 16;
// Ov2HeapHandle, the heap every allocation of the overlay goes to: its start-up's, Ov2Alloc's and
// Ov2FreeAndClear's words (Ov2FreeMasked reaches it through Ov2Alloc's).
constexpr u32 kHeapHandleStartPool = 0x0234E740, kHeapHandleAllocPool = 0x0234E7B0, kHeapHandleFreePool = 0x0234E818;
// Ov2HeapRootList and its ready flag.
constexpr u32 kHeapRootListPool = 0x02329840, kHeapRootListPoolB = 0x023297C4, kHeapRootReadyPool = 0x0232983C;

// Ov2FrameHeap (48 bytes): the common header, the low and high pointers and the latest saved
// state; its routines receive heap + 36. Ov2FrameHeapState: the saved high pointer and the previous state.
constexpr u32 kFrameLow = 36, kFrameHigh = 40, kFrameSaved = 44, kFrameHeaderBytes = 48;
constexpr u32 kFrameStateHigh = 8, kFrameStatePrev = 12;

// Ov2List (12 bytes) and the Ov2ListLink (previous, next) at the member's link offset.
constexpr u32 kListFirst = 0, kListLast = 4, kListCount = 8, kListLinkOffset = 10, kLinkPrev = 0, kLinkNext = 4;

// Ov2EntryRing: capacity, bottom and top index, then the slots.
constexpr u32 kRingCapacity = 0, kRingBottom = 2, kRingTop = 3, kRingSlots = 4;

// Ov2SpritePool (552 bytes, two of them): 32 group records, two sentinels, a record and the free-group ring.
constexpr u32 kPoolBytes = 552, kPoolHead = 512, kPoolTail = 528, kPoolRecord = 544, kPoolRing = 548;
// Ov2SpriteGroup: list links, first entry, entry count.
constexpr u32 kGroupPrev = 0, kGroupNext = 4, kGroupEntries = 8, kGroupCount = 12;
constexpr u32 kSpriteEntryBytes = 8;
// The sprite pool table's word (Ov2BlockAlloc's).
constexpr u32 kPoolTablePool = 0x0234D284;

// The sprite entry block: 128 entries per screen, then each screen's ring of single entries and
// the sprite task's node; its global's word is Ov2SpriteEntriesCreate's.
constexpr u32 kEntryRingScreen0 = 2048, kEntrySpriteTask = 0x808;
constexpr u32 kSpriteEntriesPool = 0x0234F224;
// The sprite pools' global (Ov2SpritePoolsCreate's word) and the range pools' (Ov2RangePoolsCreate's).
constexpr u32 kSpritePoolsPool = 0x0234D0D4, kRangePoolsPool = 0x0234F3E0;
// The range pools (two of 416 bytes): 32 range records, two sentinels, the list record, the ring.
constexpr u32 kRangePoolBytes = 416, kRangeRecordBytes = 12, kRangeHead = 384, kRangeTail = 396, kRangeList = 408,
              kRangeRing = 412, kRangeKey = 8;
// The sound block's global (Ov2InitSound's word): the sound task's node at +156.
constexpr u32 kSoundBlockPool = 0x023480A8, kSoundTaskNode = 156;
// The input holder (Ov2TouchSetUp's word): +4 the 58-byte input record the touch sampling fills.
constexpr u32 kInputHolderPool = 0x0234E8D0, kInputRecordBytes = 58;

// Ov2TaskQueue (64 bytes each) and Ov2TaskNode (20 bytes).
constexpr u32 kQueueBytes = 64, kQueueRing = 0, kQueueFirst = 16;
constexpr u32 kTaskPrev = 0, kTaskNext = 4, kTaskRoutine = 8, kTaskArg = 12, kTaskPriority = 16, kTaskFlag = 17;
// The word holding the address of the queue table (Ov2TaskPostCore's; Ov2TaskQueuesCreate's is
// 0x0234F998). The routines whose own word no description gives read the global through it.
constexpr u32 kQueueTablePool = 0x0234FB34;
// Ov2TaskQueue beyond the ring and the first node: the release ring, the list record, the two
// sentinels, the node count, the active flag and the node storage.
constexpr u32 kQueueReleaseRing = 4, kQueueListRecord = 8, kQueueHead = 12, kQueueTail = 32, kQueueNodes = 52,
              kQueueActive = 56, kQueueStorage = 60;
constexpr u32 kTaskNodeBytes = 20;

// The screen fade block (24 bytes): the record of selector 1, then the other's.
constexpr u32 kFadeRecordBytes = 12, kFadeNode = 0, kFadeDone = 4, kFadeFrames = 6, kFadeKind = 8, kFadeRunning = 9;
// Ov2EngineRecordWrite's words: the kind table, the fade block's global, the two blend registers and
// the fade task (Ov2FadeSetUp's word for the global is 0x0234D89C).
constexpr u32 kFadeKindTablePool = 0x0234D9A4, kFadeBlockPool = 0x0234D9A8, kBlendRegisterPoolA = 0x0234D9AC,
              kBlendRegisterPoolB = 0x0234D9B0, kFadeTaskPool = 0x0234D9B4, kFadeSetUpBlockPool = 0x0234D89C;

// Ov2State (1664 bytes): the two fonts, the stock of 32 OBJ text panels, the background text
// panel of each screen, the stock's ring, the two font files and each background panel's transfer
// flag. The font of number f is at +8 f; the background panel of screen s at +1552 + 48 s, its
// tile buffer at its +40 and its flag at +1660 + s. Every routine reaches the block through its own
// word for the one global: Ov2FontsLoad's, Ov2FontsFree's, Ov2BgCanvasOpen's, Ov2BgCanvasEnd's,
// Ov2BgCanvasMarkDirty's, Ov2ObjCanvasOpen's, Ov2ObjCanvasClose's, Ov2BgPanelTransfer's,
// Ov2BgPanelRelease's.
constexpr u32 kStateBytes = 1664, kStateFonts = 0, kStateFontBytes = 8, kStatePanelStock = 16, kStatePanels = 32,
              kTextPanelBytes = 48, kStateBgPanels = 1552, kStatePanelBuffer = 40, kStatePanelRing = 1648,
              kStateFontFiles = 1652, kStateTransferFlags = 1660;
constexpr u32 kStateFontsLoadPool = 0x0234DC68, kStateFontsFreePool = 0x0234DCB8, kStateBgOpenPool = 0x0234DF24,
              kStateBgEndPool = 0x0234E048, kStateMarkDirtyPool = 0x0234E374, kStateObjOpenPool = 0x0234DD98,
              kStateObjClosePool = 0x0234DDC4, kStateTransferPool = 0x0234DFC4, kStateBgReleasePool = 0x0234E028;

// The link session's global (the word naming it: Ov2LinkSessionAbsent's; Ov2LinkSessionInfo's is
// 0x0233913C) and the session fields the base's small accessors reach.
constexpr u32 kLinkSessionPool = 0x02339100, kLinkSessionInfoPool = 0x0233913C;
constexpr u32 kSessionInfo = 0x1E280, kSessionCallback = 0x1E298;
// Ov2LinkSession beyond them: the link record's fields the session skeleton uses.
constexpr u32 kSessionLinkId = 0x648, kSessionHalf64A = 0x64A, kSessionAuxData = 0x64C, kSessionState = 0xA90,
              kSessionReported = 0xA91, kSessionParamByte = 0xA92, kSessionAttempts = 0xA98, kSessionWait = 0xA9C,
              kSessionApData = 0xAA4, kSessionRequest = 0xAAC, kSessionParams = 0xAB4, kSessionMode = 0xACC,
              kSessionReceive = 0xB00, kSessionTaskNode = 0x1E29C, kSessionUndelivered = 0x1E2A0,
              kSessionEndRequested = 0x1E2A1;
constexpr u32 kSessionInfoBytes = 22;
// The link record pointer of the wireless link control, as each routine's word names it.
constexpr u32 kLinkRecordInitPool = 0x0234BE20, kLinkRecordEndPool = 0x0234BEFC, kLinkRecordStartPool = 0x0234BFC4,
              kLinkRecordStepPool = 0x0234C378, kLinkRecordChangedPool = 0x0234C3C0;

// The archive pool block (100 bytes): eight Ov2ArchiveDesc records, then the ring handing them out.
constexpr u32 kArchivePoolBytes = 100, kArchivePoolRing = 96, kArchiveDescBytes = 12, kArchiveDescs = 8;
// Ov2ArchiveDesc: the offset table, the data base and the loaded file block.
constexpr u32 kArchiveTable = 0, kArchiveBase = 4, kArchiveFile = 8;

// The library request global (+0 done flag, +4 the Ov2TlibRequest) and the request's fields.
constexpr u32 kTlibDone = 0, kTlibRequest = 4;
constexpr u32 kTlibRequestBytes = 0x26C, kTlibKind = 0, kTlibIdentity = 2, kTlibIdentityBytes = 260,
              kTlibParams = 262, kTlibHardwareAddress = 272, kTlibState = 278, kTlibResult = 279;
// Ov2SetupResult: the worker's result record.
constexpr u32 kSetupResultBytes = 232, kSetupName = 0, kSetupKeyCode = 32, kSetupStatus = 36, kSetupKeys = 40,
              kSetupKeyBytes = 32;
// The settings work record (the 256-byte block at +1024 of the settings record).
constexpr u32 kSettingsWork = 1024, kWorkCleared = 239, kWorkName = 64, kWorkNameB = 96, kWorkKeys = 128,
              kWorkKeyStride = 16, kWorkShortKeys = 209, kWorkShortKeyStride = 5, kWorkKeyKind = 230,
              kWorkStatus = 231, kWorkReserved = 240, kWorkSlot = 244, kWorkFlagA = 245, kWorkFlagB = 246;

// Ov2InputRecord: the touch point, the button halfwords and the touch flags, filled once per frame.
constexpr u32 kInputTouchX = 40, kInputTouchY = 42, kInputHeld = 48, kInputPressed = 50, kInputRepeat = 52,
              kInputReleased = 54, kInputTouchFlags = 56;
// The input holder: word +4 is the input record. The lock halfword blocks every check while bit 15 is set.
constexpr u32 kHolderRecord = 4, kInputLocked = 0x8000;
// Ov2TouchRect, bounds inclusive.
constexpr u32 kRectLeft = 0, kRectTop = 2, kRectRight = 4, kRectBottom = 6;

// ---- Text module ------------------------------------------------------------
// The font file: signature, version, header size and block count; each block
// its kind and its size (with the 8-byte block header), then its data.
constexpr u32 kFontFileSignature = 0, kFontFileVersion = 6, kFontFileHeaderSize = 12, kFontFileBlockCount = 14;
constexpr u32 kBlockKind = 0, kBlockSize = 4, kBlockData = 8;
constexpr u32 kFontVersionOld = 0x0100;
// Ov2FontUnpack's words (signature, current version, the font-info kind) and
// Ov2FontRelocate's four block kinds.
constexpr u32 kFontSignaturePool = 0x0232BBBC, kFontVersionPool = 0x0232BBC0, kFontInfoKindPool = 0x0232BBC4;
constexpr u32 kRelocInfoKindPool = 0x0232BC94, kRelocWidthsKindPool = 0x0232BC98, kRelocCodeMapKindPool = 0x0232BC9C,
              kRelocGlyphKindPool = 0x0232BCA0;
// Ov2FontInfo: line feed, alternate glyph, default widths and the three data pointers.
constexpr u32 kInfoLineFeed = 1, kInfoAltGlyph = 2, kInfoDefaultWidths = 4, kInfoGlyphs = 8, kInfoWidths = 12,
              kInfoCodeMaps = 16;
// Ov2GlyphData: cell size, bytes per image, bits per pixel, rotation kind, images.
constexpr u32 kGlyphCellWidth = 0, kGlyphCellHeight = 1, kGlyphImageBytes = 2, kGlyphBpp = 6, kGlyphRotation = 7,
              kGlyphImages = 8;
// Ov2WidthsData: index range, next block, 3-byte Ov2CharWidths from +8.
constexpr u32 kWidthsFirst = 0, kWidthsLast = 2, kWidthsNext = 4, kWidthsEntries = 8, kCharWidthsBytes = 3;
constexpr u32 kCharLeft = 0, kCharWidth = 1, kCharAdvance = 2;
// Ov2CodeMapData: code range, method, next map, mapping data from +12.
constexpr u32 kMapFirst = 0, kMapLast = 2, kMapMethod = 4, kMapNext = 8, kMapData = 12;
constexpr u32 kMapDirect = 0, kMapTable = 1, kMapScan = 2;
// Ov2Font: the font info and the character reader.
constexpr u32 kFontInfo = 0, kFontReader = 4, kFontBytes = 8;
// The not-found glyph index as Ov2CodeMapLookup's, Ov2GlyphIndex's and
// Ov2TextLineWidth's words hold it; Ov2FontInit's word for the 16-bit reader.
constexpr u32 kMapNotFoundPool = 0x0232A0F0, kIndexNotFoundPool = 0x0232A15C, kWidthNotFoundPool = 0x0232A254,
              kFontReaderPool = 0x0232A114;
// Ov2TextCanvas: the character canvas, the font and the two spacings.
constexpr u32 kTextCanvasChars = 0, kTextCanvasFont = 4, kTextCanvasHSpace = 8, kTextCanvasVSpace = 12;
constexpr u32 kCodeNewLine = 10;
// Ov2CharCanvas (24 bytes): area, size in characters, bits per pixel, layout parameter, operations.
constexpr u32 kCanvasArea = 0, kCanvasWidth = 4, kCanvasHeight = 8, kCanvasBpp = 12, kCanvasParam = 16,
              kCanvasOps = 20, kCanvasBytes = 24;
// Ov2CanvasOps: draw glyph, clear, clear area.
constexpr u32 kOpsDrawGlyph = 0, kOpsClear = 4, kOpsClearArea = 8;
// Ov2GlyphRef: the glyph's widths and its image.
constexpr u32 kRefWidths = 0, kRefImage = 4;
// Ov2GlyphBlitParams (40 bytes).
constexpr u32 kBlitDest = 0, kBlitImage = 4, kBlitX = 8, kBlitY = 12, kBlitWidth = 16, kBlitHeight = 20,
              kBlitRowBits = 24, kBlitSrcBpp = 28, kBlitDstBpp = 32, kBlitColour = 36, kBlitBytes = 40;
// Ov2BitReader (6 bytes): next byte's address, bits left of the current byte, the current byte.
constexpr u32 kBitsNext = 0, kBitsLeft = 4, kBitsByte = 5;
// The OBJ size tables as Ov2ObjCharIndex's and Ov2CanvasInitObj1D's words name them, and
// Ov2ObjShapeBits's shape table.
constexpr u32 kObjSizeTableIndexPool = 0x0232A454, kObjShapeTablePool = 0x0232A470,
              kObjSizeTableInitPool = 0x0232B1EC;
// The operation tables of the two layouts (Ov2CanvasInitRows's and Ov2CanvasInitObj1D's words).
constexpr u32 kRowsOpsPool = 0x0232B168, kObjOpsPool = 0x0232B1F0;
// Ov2TextPanel (48 bytes) beyond its character canvas: the text canvas, the video
// link (tile buffer or OBJ range record), the transfer task node or the OBJ
// character unit and size.
constexpr u32 kPanelText = 24, kPanelFont = 28, kPanelHSpace = 32, kPanelVSpace = 36, kPanelLink = 40,
              kPanelTask = 44, kPanelUnit = 44, kPanelObjWidth = 46, kPanelObjHeight = 47;
// Ov2BgCanvasOpen's words: the width, height and first-character tables, the
// background control registers of screen 1 and screen 0, the transfer task routine.
constexpr u32 kBgWidthTablePool = 0x0234DF2C, kBgHeightTablePool = 0x0234DF28, kBgFirstCharTablePool = 0x0234DF38,
              kBgControlSubPool = 0x0234DF30, kBgControlMainPool = 0x0234DF34, kBgTransferTaskPool = 0x0234DF3C;
// Ov2BgCanvasEnd's word for the panel release routine.
constexpr u32 kBgReleasePool = 0x0234E04C;
// The message archives' globals (words naming a descriptor's address): Ov2NoticeShow's,
// Ov2MessageShow's, Ov2MessageShowWithText's words for them.
constexpr u32 kNoticeArchivePool = 0x02334D0C, kMessageArchivePool = 0x02334EE0, kMessageTextArchivePool = 0x02334F90;
// The notice flag byte as Ov2NoticeShow's, Ov2NoticeHide's and Ov2NoticeReset's words name it.
constexpr u32 kNoticeFlagShowPool = 0x02334CF8, kNoticeFlagHidePool = 0x02334D44, kNoticeFlagResetPool = 0x02334C38;
// Ov2NoticeShow's named load (name, loader) and the word it stores at the address of another.
constexpr u32 kNoticeLoadNamePool = 0x02334CFC, kNoticeLoaderPool = 0x02334D00, kNoticeStoreValuePool = 0x02334D04,
              kNoticeStoreAtPool = 0x02334D08;
// The mode tables: text flags (Ov2ModeTextFlags's word), the extra string's X and Y and its flags.
constexpr u32 kModeFlagsTablePool = 0x02334FB4, kModeTextXTablePool = 0x02334F9C, kModeTextYTablePool = 0x02334F98,
              kModeTextFlagsPool = 0x02334F94;
// The OBJ character memory of the main and the sub engine, in 128-byte units.
constexpr u32 kObjCharsMain = 0x06400000, kObjCharsSub = 0x06600000, kObjUnitBytes = 128;
// Ov2DrawChar's not-found glyph word, and the flags of the text drawing routines.
// Ov2ObjArrangeArea's words: its OBJ size table and the masks kept of the first word
// before the position (A) and before the shape and size bits (B).
constexpr u32 kArrangeSizeTablePool = 0x0232B648, kArrangeMaskAPool = 0x0232B64C, kArrangeMaskBPool = 0x0232B650;
constexpr u32 kDrawCharNotFoundPool = 0x0232B13C;
constexpr u32 kTextOriginMiddle = 0x0002, kTextOriginBottom = 0x0004, kTextOriginCentre = 0x0010,
              kTextOriginRight = 0x0020, kTextRectMiddle = 0x0080, kTextRectBottom = 0x0100, kTextLineCentre = 0x0400,
              kTextLineRight = 0x0800;
// ---- Sprites, icons and keyboard ----
// Ov2SpriteEntry, in OAM layout: attribute 0 (Y, affine/hide bits 8-9, object mode bits 10-11),
// attribute 1 (X, affine parameter bits 9-13), attribute 2 (priority bits 10-11, palette bits 12-15).
constexpr u32 kSprAttr0 = 0, kSprAttr1 = 2, kSprAttr2 = 4, kSprAttr3 = 6;
constexpr u32 kSprY = 0xFF, kSprX = 0x1FF, kSprXShift = 16, kSprModeBits = 0x0C00, kSprPriorityBits = 0x0C00,
              kSprPaletteBits = 0xF000, kSprAffine = 0x100, kSprHidden = 0x200, kSprAffineDouble = 0x300;
// An Ov2FrameBank starts with 8-byte frame records: sprite count, then the offset of its 6-byte triples.
constexpr u32 kFrameCount = 0, kFrameData = 4, kFrameBytes = 8, kFrameTripleBytes = 6;
// Ov2TextPanel fields an OBJ group is laid over: first character name, width and height in characters.
constexpr u32 kPanelCharName = 44, kPanelCharWidth = 46, kPanelCharHeight = 47;

// Ov2ButtonBar (28 bytes): button groups, the bar group, the bar's and the press task's nodes, the
// frame counter, the choice (-2 sliding in, -1 none, else the button), kind, touch lock, closing.
constexpr u32 kBarButtons = 0, kBarGroup = 8, kBarTask = 12, kBarPressTask = 16, kBarFrames = 20, kBarChoice = 22,
              kBarKind = 23, kBarLocked = 24, kBarClosing = 25, kBarBytes = 28;
// ---- Sound layer ----
// Ov2SndHwMasks (12 bytes): the capture units, ARM7 alarms and hardware
// channels the layer holds, one bit each.
constexpr u32 kSndMaskCapture = 0, kSndMaskAlarm = 4, kSndMaskChannels = 8;
// Its words: Ov2SndHwMaskReset's and Ov2SndChannelsUnlock's (record start),
// Ov2SndCaptureRelease's (the capture word itself), Ov2SndAlarmRelease's (record start).
constexpr u32 kSndMasksResetPool = 0x0232BE98, kSndMasksUnlockPool = 0x0232BE40, kSndMaskCapturePool = 0x0232BE5C,
              kSndMasksAlarmPool = 0x0232BE7C;
// Ov2SndFader (16 bytes): a linear move from origin to target over a number of frames.
constexpr u32 kFaderOrigin = 0, kFaderTarget = 4, kFaderCounter = 8, kFaderFrames = 12, kFaderBytes = 16;

// Ov2SndSeqPlayer (68 bytes, 16 of them, record i for ARM7 player i).
constexpr u32 kSndPlayerHandle = 0, kSndPlayerGroup = 4, kSndPlayerGroupHeap = 8, kSndPlayerGroupLink = 12,
              kSndPlayerLink = 20, kSndPlayerFader = 28, kSndPlayerStatus = 44, kSndPlayerStarted = 45,
              kSndPlayerByte46 = 46, kSndPlayerStartPending = 47, kSndPlayerTag = 48, kSndPlayerSourceKind = 52,
              kSndPlayerSourceId = 56, kSndPlayerSourceIndex = 58, kSndPlayerNumber = 60, kSndPlayerPriority = 61,
              kSndPlayerLevel = 62, kSndPlayerVolume = 64, kSndPlayerVolume2 = 65, kSndPlayerBytes = 68;
constexpr u32 kSndPlayerCount = 16;
// Player status byte.
constexpr u32 kSndStatusFree = 0, kSndStatusPlaying = 1, kSndStatusFading = 2;
// Ov2SndGroup (36 bytes, 32 of them): its player list (link +12), its free group heaps (link +0).
constexpr u32 kSndGroupPlayers = 0, kSndGroupHeaps = 12, kSndGroupPlayable = 24, kSndGroupChannels = 28,
              kSndGroupVolume = 32, kSndGroupBytes = 36, kSndGroupCount = 32;
// Ov2SndGroupHeap (20 bytes): list link, its sound heap, the bound player, the group number.
constexpr u32 kSndGroupHeapLink = 0, kSndGroupHeapHeap = 8, kSndGroupHeapPlayer = 12, kSndGroupHeapGroup = 16,
              kSndGroupHeapBytes = 20;
constexpr u32 kSndVolumeMax = 127, kSndFaderFull = 127 << 8;
// Ov2SndHeap (16 bytes): its frame heap, then the list of its levels (link at level +12).
constexpr u32 kSndHeapFrame = 0, kSndHeapLevels = 4, kSndHeapBytes = 16;
// Ov2SndHeapLevel (20 bytes): the list of its blocks (link at block +0), its link in the heap's list.
constexpr u32 kSndLevelBlocks = 0, kSndLevelLink = 12, kSndLevelBytes = 20;
// Ov2SndHeapBlock: the 32-byte header in front of the caller's memory.
constexpr u32 kSndBlockLink = 0, kSndBlockSize = 8, kSndBlockDispose = 12, kSndBlockData1 = 16, kSndBlockData2 = 20,
              kSndBlockHeaderBytes = 32;
// Ov2SndArc: the header copy, the open archive file, the blocks it points at and the read chunk.
constexpr u32 kSndArcHeaderBytes = 48, kSndArcHdrUnknownBlock = 16, kSndArcHdrInfo = 24, kSndArcHdrFiles = 32;
constexpr u32 kSndArcWord48 = 48, kSndArcFile = 52, kSndArcFiles = 132, kSndArcBlock16 = 136, kSndArcInfo = 140,
              kSndArcChunk = 144;
// The file-table block: the count, then 16-byte Ov2SndFileEntry records.
constexpr u32 kSndFilesCount = 8, kSndFilesEntries = 12, kSndFileOffset = 0, kSndFileSize = 4, kSndFileAddress = 8,
              kSndFileEntryBytes = 16;
// The info block's table offsets; each table: the count, then an entry offset per id.
constexpr u32 kSndInfoSeqArcs = 12, kSndInfoBanks = 16, kSndInfoWaveArcs = 20, kSndInfoGroups = 24;
constexpr u32 kSndTableCount = 0, kSndTableEntries = 4;
// The current archive's words, each holding the pointer's address, by routine.
constexpr u32 kSndArcCurInitMem = 0x0232CB80, kSndArcCurSwap = 0x0232CB98, kSndArcCurGet = 0x0232CBA8,
              kSndArcCurSeqArc = 0x0232CC0C, kSndArcCurBank = 0x0232CC70, kSndArcCurWaveArc = 0x0232CCD4,
              kSndArcCurGroup = 0x0232CD38, kSndArcCurFileSize = 0x0232CD60, kSndArcCurRead = 0x0232CE28,
              kSndArcCurFileAddress = 0x0232CE50, kSndArcCurSetAddress = 0x0232CE6C;
// The group table's words (Ov2SndGroupHeapAdd's, Ov2SndPlayerAcquire's, Ov2SndGroupHeapBind's,
// Ov2SndGroupHeapDispose's); Ov2SndGroupSetCount's and Ov2SndGroupSetChannels' name group 0's field.
constexpr u32 kSndGroupsPoolHeapAdd = 0x0232BF64, kSndGroupsPoolAcquire = 0x0232C2E4,
              kSndGroupsPoolHeapBind = 0x0232C3E0, kSndGroupsPoolHeapDispose = 0x0232C640;
constexpr u32 kSndGroupCountFieldPool = 0x0232BEB8, kSndGroupChannelsFieldPool = 0x0232BED0;
// A sequence-archive file: the data block's offset, the count, then 12-byte Ov2SndSeqArcEntry records.
constexpr u32 kSeqArcData = 24, kSeqArcCount = 28, kSeqArcEntries = 32, kSeqArcEntryBytes = 12;
constexpr u32 kSeqEntryOffset = 0, kSeqEntryBank = 4, kSeqEntryVolume = 6, kSeqEntryParam = 7, kSeqEntryPriority = 8,
              kSeqEntryGroup = 9;
// Player source kind of a sequence of a sequence archive.
constexpr u32 kSndSourceSeqArc = 2;
// A player-group info entry: playable count, channel mask, sub-heap size.
constexpr u32 kSndGroupInfoCount = 0, kSndGroupInfoChannels = 2, kSndGroupInfoHeapSize = 4;
// Ov2SndChannelSet, the first part of a stream player: two sleep callbacks, the set flags,
// the level, alarm, channel mask, count and channel numbers.
constexpr u32 kChanSleepA = 8, kChanSleepB = 20, kChanFlags = 36, kChanLevel = 60, kChanAlarm = 64, kChanMask = 68,
              kChanCount = 72, kChanNumbers = 76;
constexpr u32 kChanInUse = 1, kChanRunning = 2;
// Ov2SndStrm (372 bytes, four of them): the fader, flags, keep-playing and ready words, the
// channel-set references, the handle, volumes, last level, shutdown and close routines.
constexpr u32 kStrmFader = 232, kStrmFlags = 272, kStrmKeep = 276, kStrmReady = 280, kStrmChanRefs = 288,
              kStrmHandle = 332, kStrmVolumeA = 340, kStrmVolumeB = 344, kStrmLevel = 348, kStrmShutdown = 360,
              kStrmCloseRoutine = 368, kStrmBytes = 372, kStrmCount = 4;
constexpr u32 kStrmActive = 1, kStrmPlaying = 2, kStrmStartRequested = 4, kStrmStopAtFadeEnd = 8;
// Stream words: the array and volume table (Ov2SndStrmFrame's), the channel table
// (Ov2SndStrmSetVolume's), the channel-set list (Ov2SndStrmFree's), the stream mutex and the
// loading worker (Ov2SndStrmClose's), the worker and the main request list (Ov2SndStrmShutdown's).
constexpr u32 kStrmArrayPool = 0x0232DA98, kStrmVolumeTablePool = 0x0232DA9C, kChanTablePool = 0x0232C7A4,
              kChanSetListPool = 0x0232C848, kStrmMutexPool = 0x0232DB5C, kStrmWorkerPoolClose = 0x0232DB60,
              kStrmWorkerPoolShutdown = 0x0232DBC4, kStrmRequestsPool = 0x0232DBC0;
// The loading worker: its mutex and its request list.
constexpr u32 kWorkerMutex = 1224, kWorkerRequests = 1248;
// Ov2SndCaptureCtl: a word cleared at start-up and the active word.
constexpr u32 kCapCtlWord0 = 0, kCapCtlActive = 72;
// Ov2SndCapture: kind, buffers and their size, the masks, the alarm, the fader, the stop flag, last volume.
constexpr u32 kCapWord0 = 0, kCapKind = 4, kCapBufferA = 12, kCapBufferB = 16, kCapBufferBytes = 20, kCapWord28 = 28,
              kCapLocked = 32, kCapChannels = 36, kCapUnits = 40, kCapAlarm = 44, kCapFader = 60,
              kCapStopAtFadeEnd = 76, kCapVolume = 80;
// The control record's words (Ov2SndCaptureReset's, Frame's, Stop's, Pause's, Resume's), the capture
// record's (Frame's, Stop's, Pause's, Resume's) and the message queue's (Stop's).
constexpr u32 kCapCtlPoolReset = 0x0232C860, kCapCtlPoolFrame = 0x0232C8E4, kCapCtlPoolStop = 0x0232C9D0,
              kCapCtlPoolPause = 0x0232CA34, kCapCtlPoolResume = 0x0232CAB8;
constexpr u32 kCapPoolFrame = 0x0232C8E8, kCapPoolStop = 0x0232C9D4, kCapPoolPause = 0x0232CA38,
              kCapPoolResume = 0x0232CABC, kCapQueuePool = 0x0232C9D8;
// The active and free player lists' words, by routine.
constexpr u32 kSndActivePoolInit = 0x0232C0DC, kSndActivePoolFrame = 0x0232C244,
              kSndActivePoolPrioInsert = 0x0232C4CC, kSndActivePoolAlloc = 0x0232C56C,
              kSndActivePoolRelease = 0x0232C5EC, kSndActivePoolSetPrio = 0x0232C6A0;
constexpr u32 kSndFreePoolInit = 0x0232C0E0, kSndFreePoolAlloc = 0x0232C568, kSndFreePoolRelease = 0x0232C5F0;
// The player array's and group table's words (Ov2SndPlayerPoolInit's).
constexpr u32 kSndPlayersPoolInit = 0x0232C0E4, kSndGroupsPoolInit = 0x0232C0E8;
// Ov2SndPlayersFrame's volume table and level maximum, Ov2SndPlayerStop's stop level and
// Ov2SndPlayerPrepare's channel-restriction constant (the last three are the values themselves).
constexpr u32 kSndVolumeTablePoolFrame = 0x0232C248, kSndLevelMaxPool = 0x0232C24C, kSndStopLevelPool = 0x0232C504,
              kSndChannelRestrictPool = 0x0232C340;

// ---- Screen steps: the other screens -----------------------------------------
// The timed search's record: the outcome and the frame counter of its timer.
constexpr u32 kSearchOutcome = 0, kSearchFrames = 2;
constexpr u32 kSearchNone = 0, kSearchFoundOther = 1, kSearchNothing = 2, kSearchAllTwo = 3;
// A found station (42 bytes, 20 of them): its byte +40 is the one the search judges.
constexpr u32 kStationBytes = 42, kStationKind = 40;
// Ov2StepMenuState, the four-item menu: the item a move to item 0 leaves behind, the current item,
// the chosen flag and the loaded palette file.
constexpr u32 kMenuRemembered = 0, kMenuItem = 1, kMenuChosen = 2, kMenuPalette = 4;
// The peer session screen's outcome byte.
constexpr u32 kPeerNone = 0, kPeerResultOne = 1, kPeerCancelled = 2, kPeerResultZero = 3;

// ---- Wireless link control ----
// The base words of the masked memory and list routines: the heap handle as Ov2Release's word
// names it, the task queue table as Ov2MaskedReleaseA's, the range channels as Ov2BlockAllocB's
// and Ov2ResourceDropB's. A range node's size in 4-byte units beside its offset (kRangeKey).
constexpr u32 kHeapHandleReleasePool = 0x0234E854, kQueueTableReleasePool = 0x0234FBAC,
              kRangePoolsAllocPool = 0x0234F558, kRangePoolsReleasePool = 0x0234F598;
constexpr u32 kRangeSize = 10;

// Ov2WlLinkAnchor (8 bytes): the trace routine (0 = none) and the link record. The link control's
// routines reach it through Ov2WlLinkRecordReset's word (the others' own words no description gives).
constexpr u32 kWlAnchorPool = 0x0234ABCC, kWlAnchorTrace = 0, kWlAnchorLink = 4;
// The first argument of every trace call.
constexpr u32 kWlTraceTag = 0x08000000;
// Ov2WlLink, inside the connection sequence's work area: the host parameters (+0x0C to +0x36),
// state, mode, peer filter and mask, the first failure code, the channel choice, the driver's
// areas and the data source with its buffer.
constexpr u32 kWlUserWord = 0x08, kWlHostId = 0x0C, kWlHost0E = 0x0E, kWlHost10 = 0x10, kWlHost12 = 0x12,
              kWlHostMode0 = 0x14, kWlHost16 = 0x16, kWlHostHash = 0x18, kWlHostChannel = 0x32, kWlHost34 = 0x34,
              kWlHostRecordBytes = 0x36;
constexpr u32 kWlState = 0x40, kWlMode = 0x44, kWlWord48 = 0x48, kWlPeerFilter = 0x4C, kWlHalf50 = 0x50,
              kWlPeerMask = 0x52, kWlResult = 0x54, kWlSeed = 0x58, kWlChannel = 0x5C, kWlBestValue = 0x5E,
              kWlBestChannels = 0x60, kWlDriverWork = 0x80, kWlAreaB = 0xF80, kWlAreaA = 0x1060,
              kWlAreaSizeB = 0x12A0, kWlAreaSizeA = 0x12A4, kWlWord13A8 = 0x13A8, kWlDataSource = 0x13AC,
              kWlWord13B0 = 0x13B0, kWlDataBuffer = 0x13C0, kWlExchangeA = 0x13E0, kWlExchangeB = 0x1C00,
              kWlExchangeC = 0x1E00;
// Link states: closed, ready, a command outstanding, active, exchanging, sequence A started,
// channels measured, failed, failed while opening, resetting or stopping.
constexpr u32 kWlClosed = 0, kWlReady = 1, kWlBusy = 3, kWlActive = 4, kWlExchanging = 5, kWlSequenceA = 6,
              kWlMeasured = 7, kWlFailed = 9, kWlFailedOpen = 10;
// Ov2WlDrvEvent: result code (0 = success), the two event codes, the measured value, the peer index.
constexpr u32 kWlEvResult = 2, kWlEvCodeA = 4, kWlEvCode = 8, kWlEvValue = 10, kWlEvPeer = 16;
// A driver command's answer when it took the request.
constexpr u32 kWlAccepted = 2;
// Ov2WlExchange is the link session (kLinkRecordStepPool names its pointer): beyond the session's
// fields, the peer records, the frame counters, the valid flags, the transfer flag, the code-16
// count, the peer entries, the outgoing record's address, the sequence's word and its work area.
constexpr u32 kXchPeerRecords = 256, kXchFrameIndex = 512, kXchIdleCode = 514, kXchIdle = 516, kXchValid = 520,
              kXchApCopy = 0xA50, kXchTransfer = 0xA93, kXchCode16 = 0xA94, kXchPeerEntries = 0xAA0,
              kXchOutgoing = 0xAB0, kXchSeqWord = 0xAC8, kXchWorkArea = 0xB00;
constexpr u32 kXchRecordBytes = 68, kXchFrameBytes = 64;
// Ov2WlWorkArea: the link record inside it.
constexpr u32 kWorkLink = 0x1B160;
// Ov2WlWorkArea, the host sequence's (at Ov2WlExchange + 0xB00): the sequence state, the six
// stage masks (bit n = client n), client 1's slot record, the image buffer, the wireless
// manager's work area and the two pointers to them. Every routine reaches it through a word
// naming its pointer; all these words hold the same value.
constexpr u32 kSeqState = 0x0, kSeqConnected = 0x2, kSeqEntryRequested = 0x4, kSeqEntryAccepted = 0x6,
              kSeqSending = 0x8, kSeqSent = 0xA, kSeqFinished = 0xC, kSeqSlots = 0xE, kSeqImage = 0x2C,
              kSeqManagerWork = 0x10040, kSeqManagerWorkPtr = 0x1B140, kSeqImagePtr = 0x1B144;
constexpr u32 kSeqImageBytes = 0x10000;
// Ov2WlClientSlotRecord (30 bytes): the client's user information, its address and its id.
constexpr u32 kClientInfo = 0, kClientAddress = 22, kClientId = 28, kClientSlotBytes = 30, kClientInfoBytes = 22;
// Sequence states.
constexpr u32 kSeqIdle = 0, kSeqStarted = 1, kSeqOpen = 2, kSeqClosed = 3, kSeqWaiting = 4, kSeqEnded = 5,
              kSeqFinishing = 6, kSeqFailed = 7;
// Driver command 38: the reply record (command, result, state, entry count, entry addresses,
// a value per entry) and its states; the access-point search record (the station block A of
// the screens, its pointer named by the words below) and the peer search record (block B).
constexpr u32 kScanCommand = 0, kScanResult = 2, kScanState = 8, kScanCount = 14, kScanEntries = 16, kScanValues = 80;
constexpr u32 kScanCommand38 = 38, kScanCommandClose = 2, kScanGoOn = 4, kScanCollect = 5;
constexpr u32 kApSearchPool = 0x02347280, kApStopFlag = 0x1E5C;
constexpr u32 kPeerSearchPool = 0x02348F60, kPeerCallback = 0x1370, kPeerStopFlag = 0x1B94, kPeerLatch = 0x1B95,
              kPeerPass = 0x1B96;

// ---- Screen steps: connection form and settings screens ----
// The settings work record's address fields, the mask's bit count and the mask (also kWorkReserved).
constexpr u32 kWorkAddress = 192, kWorkGateway = 196, kWorkServerA = 200, kWorkServerB = 204, kWorkMaskBits = 208,
              kWorkMask = 240;
// Ov2ConnFormState (static: a return to the form keeps its place): selected item, variant, visible
// slot of the selected row (0xFF off screen), scroll offset in pixels, the work record.
constexpr u32 kFormItem = 0, kFormVariant = 1, kFormSlot = 2, kFormScroll = 4, kFormWork = 8;
// Ov2ConnFormWork (72 bytes, zeroed): flash task and the four choice buttons' flash counters, the
// list's map, files B and C, the text canvas, the five row-frame objects and the two extra yes
// choices, the mark object, the scroll and background-offset tasks, the exit code, the drag redraw
// countdown, the button Down on item 10 goes to, the remembered automatic-server flag, the
// background offset request, dragging, and the end-cue latches of the arrows and the keys.
constexpr u32 kCfFlashTask = 0, kCfFlash = 4, kCfMap = 8, kCfFileB = 12, kCfFileC = 16, kCfCanvas = 20,
              kCfFrames = 24, kCfYesRow2 = 44, kCfYesRow6 = 48, kCfMark = 52, kCfScrollTask = 56, kCfBgTask = 60,
              kCfExit = 64, kCfDragWait = 65, kCfDownButton = 66, kCfServerMemo = 67, kCfBgRequest = 68,
              kCfDragging = 69, kCfArrowLatch = 70, kCfKeyLatch = 71, kCfWorkBytes = 72;
// The form's geometry: 29-pixel rows, nine of them, four in view; the thumb runs 0 to 55.
constexpr u32 kFormRowHeight = 29, kFormRows = 9, kFormScrollMax = 145, kFormThumbMax = 55;
// Item codes: rows 0 to 8 with two per choice row, the three buttons, and none.
constexpr u32 kItemName = 0, kItemKey = 1, kItemAutoAddrYes = 2, kItemAutoAddrNo = 3, kItemAutoServerYes = 7,
              kItemAutoServerNo = 8, kItemServerB = 10, kItemOk = 11, kItemTest = 12, kItemCancel = 13,
              kItemNone = 14;
// The word naming Ov2ConnFormState (the load step's; the form's routines whose own word no
// description gives read the record through it).
constexpr u32 kConnFormStatePool = 0x023404B0;

// Ov2SlotMenuState: the selected item (0 to 6) and the work record.
constexpr u32 kSlotItem = 0, kSlotWork = 4;
// Ov2SlotMenuWork (32 bytes, zeroed): the loaded file, the icon and extra entries of the three
// slots, the remembered column and the outcome (0 none, 1 confirmed, 2 cancelled).
constexpr u32 kSmFile = 0, kSmIcons = 4, kSmExtras = 16, kSmColumn = 28, kSmOutcome = 29, kSmWorkBytes = 32;
constexpr u32 kSlotEmpty = 255;

// Ov2StepConnTestState: the success flag and ConnMgrStart's result.
constexpr u32 kConnTestDone = 0, kConnTestManager = 4;
// ---- Peer-protocol library (the Thumb library of the request side and the worker side) ----
// TlibRequest: the fields the library core reads; the settings block and the
// status byte sit at offsets its literal words also hold.
constexpr u32 kTlibReqKinds = 0, kTlibReqByte = 2, kTlibReqPayloadLength = 4, kTlibReqPayload = 6,
              kTlibReqScanTries = 0x106, kTlibReqScanInterval = 0x108, kTlibReqExchangeTries = 0x10A,
              kTlibReqExchangeInterval = 0x10C, kTlibReqReplyTimeout = 0x10E, kTlibReqOwnAddress = 0x110,
              kTlibReqStatus = 0x116;
// TlibRequest status values of a failed request.
constexpr u32 kTlibStatusFailed = 15, kTlibStatusNoPeer = 1, kTlibStatusPeers = 2, kTlibStatusResult = 6;
// TlibCoreState: the core's state block.
constexpr u32 kCoreBodyMode = 0, kCoreScanList = 4, kCoreJoinBuffer = 0xC, kCoreLastError = 0x10, kCoreBuffer = 0x14,
              kCorePayload = 0x24, kCorePayloadLength = 0x28, kCoreRequested = 0x2C, kCoreOffered = 0x30,
              kCorePeerAddress = 0x34, kCoreNetmask = 0x38;
// TlibLinkFlags: the second network joined, and the copy of the request byte.
constexpr u32 kLinkSecondNetwork = 0x1C, kLinkRequestByte = 0x1D;
// TlibReceiveBuffer: the socket, the swapped length, the datagram.
constexpr u32 kRecvSocket = 0, kRecvLength = 4, kRecvDatagram = 12;
// The socket-layer configuration block and the random generator block.
constexpr u32 kSockCfgAddress = 0x18, kSockCfgNetmask = 0x1C, kSockCfgGateway = 0x20;
constexpr u32 kRandomSeeded = 8, kRandomValue = 0x18, kRandomMultiplier = 0x1C, kRandomIncrement = 0x20;
// The stage block: the last reported stage.
constexpr u32 kStageWord = 4;

// Literal words of the library core, by routine.
constexpr u32 kTlibAllocWordPool = 0x0232DD78, kTlibFreeWordPool = 0x0232DD88;
constexpr u32 kStepSettingsOffsetPool = 0x0232DE60, kStepNeededWordPoolA = 0x0232DE64,
              kStepNeededWordPoolB = 0x0232DE68, kStepStatusOffsetPool = 0x0232DE6C,
              kStepBufferBytesPool = 0x0232DE70, kStepCorePool = 0x0232DE74, kStepSocketPool = 0x0232DE78;
constexpr u32 kReleaseCorePool = 0x0232E8D4, kInitBlock8Pool = 0x0232E91C, kInitCorePool = 0x0232E920,
              kInitBlock28Pool = 0x0232E924, kInitLinkFlagsPool = 0x0232E928, kInitPeerAddressPool = 0x0232E92C,
              kErrorSetCorePool = 0x0232E938, kErrorGetCorePool = 0x0232E944, kStageBlockPool = 0x0232EC7C;
constexpr u32 kSocketCfgPool = 0x0232FD9C, kSocketStartupBlockPool = 0x0232FDA0, kSocketReadyPool = 0x0232FDA4,
              kMemCopyRoutinePool = 0x0232FDF8, kMemFillRoutinePool = 0x0232FE04, kPollTicksPool = 0x0232FE6C,
              kSocketOpenRoutinePool = 0x0232FE88, kSocketBindRoutinePool = 0x0232FE94,
              kSocketCloseRoutinePool = 0x0232FE9C, kRandomBlockPool = 0x0232FF94, kRandomMultiplierPool = 0x0232FF98,
              kRandomIncrementPool = 0x0232FF9C, kRandomScalePool = 0x0232FFA0;
// TlibResult: 340 bytes in the request, filled from four source blocks
// (+4 value length, +8 name text, +0x30 the values 64 bytes apart).
constexpr u32 kTlibResultAreaBytes = 340, kResultFillExtra = 61;
constexpr u32 kResultSourceLength = 4, kResultSourceName = 8, kResultSourceValue = 0x30,
              kResultSourceValueStride = 0x40;
constexpr u32 kResultKind2Pool = 0x0232EB20, kResultOffsetPool = 0x0232EB24, kResultKind3Pool = 0x0232EB28,
              kResultKind0Pool = 0x0232EB2C, kResultKind1Pool = 0x0232EB30, kResultCorePool = 0x0232EB34,
              kResultKind3NameOffsetPool = 0x0232EB38, kResultEndByteOffsetPool = 0x0232EB3C;
// TlibApEntry (84 bytes) of a scan list (u32 count, then the entries).
constexpr u32 kApEntryBytes = 84, kApNameLength = 0, kApName = 4, kApField36 = 36, kApAddress = 48, kApRateCount = 56,
              kApRates = 60, kApField76 = 76, kApMode = 80;
// TlibJoinParams (60 bytes) and the fixed texts they are filled from.
constexpr u32 kJoinParamsBytes = 60, kJoinNameLength = 0, kJoinName = 4, kJoinMode = 0x24, kJoinKeyLength = 0x28,
              kJoinKey = 0x2C;
constexpr u32 kPeerCountNamePool = 0x0232EBDC, kJoinNamePool = 0x0232EC1C, kJoinKeyPool = 0x0232EC20;
// TlibNonceRecord: 6 identifier bytes and a big-endian sequence number.
constexpr u32 kNonceBytes = 8, kNonceSequence = 6;
// TlibPeerHeader (24 bytes) of a peer datagram, then the body.
constexpr u32 kPeerVersion = 0, kPeerType = 6, kPeerBodyLength = 10, kPeerFlags = 12, kPeerCheck = 14,
              kPeerMarker = 15, kPeerIdentity = 16, kPeerHeaderBytes = 24;
// The reply types TlibPacketAccept hands to the three reply handlers.
constexpr u32 kAcceptType0Pool = 0x0232ED14, kAcceptType1Pool = 0x0232ED18, kAcceptType2Pool = 0x0232ED1C;
// ---- Screen steps: shared step services ----
// Display planes, map staging, palette lines and the frame delay. The map staging block: the
// upload task, a 32 x 24 map, the upload request. Its variable as Ov2MapStageCreate's,
// Ov2MapStageRelease's (read, then freed), Ov2MapStageUpload's and Ov2MapStageWrite's words name it.
constexpr u32 kMapStageTask = 0, kMapStageEntries = 4, kMapStageRequest = 1540;
constexpr u32 kMapStageSizePool = 0x023467A4, kMapStageCreatePool = 0x023467A8, kMapStageTaskPool = 0x023467AC,
              kMapStageReleasePool = 0x023467D4, kMapStageFreePool = 0x023467D8, kMapStageUploadPool = 0x023467F0,
              kMapStageWritePool = 0x02346848;
// The palette-line job (source, destination) and its V-blank routine; the V-blank job's
// record, the posting routine it jumps to and the routine it posts.
constexpr u32 kPaletteJobSource = 4, kPaletteJobDestination = 8, kVblankJobValue = 4;
constexpr u32 kPaletteJobPool = 0x023468D4, kPaletteJobTaskPool = 0x023468D8, kVblankJobPool = 0x02346928,
              kVblankJobPostPool = 0x0234692C, kVblankJobRoutinePool = 0x02346930;
// Ov2FrameDelayStart's words: the pointer to the sub engine's fade record, the counting routine.
// The sub engine's display control as Ov2SetVisiblePlanes's and Ov2ClearVisiblePlanes's words hold it.
constexpr u32 kFrameDelayRecordPool = 0x0234DB30, kFrameDelayTaskPool = 0x0234DB34,
              kSubDisplayControlShowPool = 0x0234E420, kSubDisplayControlHidePool = 0x0234E47C;

// Ov2MessagePanel (32 bytes): frame group, entry block, two extra groups, the OBJ text panel,
// its V-blank routine's node, answer (-2 just opened), kind and mode.
constexpr u32 kMsgPanelFrame = 0, kMsgPanelEntries = 4, kMsgPanelExtras = 8, kMsgPanelCanvas = 16, kMsgPanelTask = 20,
              kMsgPanelAnswer = 27, kMsgPanelKind = 28, kMsgPanelMode = 30, kMsgPanelBytes = 32;
// Ov2MessagePanelOpen's words: per-kind tables (effect bytes from +4, frame entry, extra count,
// two extra entries, text width and height with stride 4, window 1's rectangle), the message
// archive's variable, the panel pointer, the blend register, the answering routines of mode
// non-0 and 0; the panel pointer as the accessors' words name it, the closing routine.
constexpr u32 kMsgPanelEffectTablePool = 0x02349690, kMsgPanelMessagesPool = 0x02349694,
              kMsgPanelOpenPool = 0x02349698, kMsgPanelBlendRegisterPool = 0x0234969C,
              kMsgPanelFrameEntryPool = 0x023496A0, kMsgPanelExtraCountPool = 0x023496A4,
              kMsgPanelExtraEntriesPool = 0x023496A8, kMsgPanelLayoutHeightPool = 0x023496AC,
              kMsgPanelLayoutWidthPool = 0x023496B0, kMsgPanelWindowRectPool = 0x023496B4,
              kMsgPanelRoutinePool = 0x023496B8, kMsgPanelRoutineMode0Pool = 0x023496BC,
              kMsgPanelSlotCallPool = 0x023496FC, kMsgPanelCloseRoutinePool = 0x02349700,
              kMsgPanelWordGetPool = 0x02349714, kMsgPanelWordGetBPool = 0x02349730;

// Ov2ScrollBar (32 bytes): thumb group, per-frame node, track x and top y, track length,
// thumb offset, mode, event (written by its routine) and lock.
constexpr u32 kScrollThumb = 0, kScrollTask = 12, kScrollX = 16, kScrollY = 18, kScrollLength = 25,
              kScrollOffset = 26, kScrollMode = 27, kScrollEvent = 29, kScrollLock = 30, kScrollBarBytes = 32;
// Its pointer as each routine's word names it (create, release read and free, thumb offset,
// event, unlock, lock), the thumb entry table, the per-frame routine and the thumb mover.
constexpr u32 kScrollCreatePool = 0x02346A30, kScrollThumbTablePool = 0x02346A34, kScrollRoutinePool = 0x02346A38,
              kScrollReleasePool = 0x02346A70, kScrollFreePool = 0x02346A74, kScrollOffsetPool = 0x02346A88,
              kScrollEventPool = 0x02346A9C, kScrollMoverPool = 0x02346AA8, kScrollUnlockPool = 0x02346AC0,
              kScrollLockPool = 0x02346AD8;

// The wireless driver work blocks. Block A: the buffer named in the parameter record, the
// hardware address area, 20 found stations of 42 bytes (identifier at +32), the parameter
// record (its +8 the driver's value), the driver's shared data (state first) and the stop flag.
constexpr u32 kWlBuffer = 3840, kWlMacArea = 4096, kWlStations = 4864, kWlStationBytes = 42, kWlStationId = 32,
              kWlStationCount = 20, kWlParamsA = 5704, kWlParamsBytes = 68, kWlParamsMac = 8, kWlSharedA = 5772,
              kWlStopFlagA = 7772;
// Block B: start argument, parameter record, 8 bytes of the word's data, a flag, the owner's
// name, the driver's shared data, the start tick count, its per-frame node and the stop state.
constexpr u32 kWlArgB = 4976, kWlParamsB = 4980, kWlTagB = 5000, kWlTagBytes = 8, kWlFlagB = 5009,
              kWlOwnerNameB = 5012, kWlSharedB = 5048, kWlTicksB = 7048, kWlTaskB = 7056, kWlStopStateB = 7060;
// The driver's ready state and its not-ready status; its accepted command result.
constexpr u32 kDrvStateReady = 2, kDrvNotReady = 0x8000, kDrvAccepted = 2;
// Block A's pointer as each routine's words name it, its size, the start's driver value and
// template, the stop's command value, the comparison identifier.
constexpr u32 kWlBlockASizePool = 0x02347058, kWlBlockAAllocPool = 0x02347054, kWlBlockAFreePool = 0x02347088,
              kWlStartAPool = 0x02347150, kWlStartAValuePool = 0x02347154, kWlStartATemplatePool = 0x02347158,
              kWlStopAPool = 0x02347224, kWlStopAValuePool = 0x02347228, kWlCountAPool = 0x02347280,
              kWlCountIdPool = 0x02347284;
// Block B's: size, pointer (start, failed start's free), driver value, template, tag data and
// per-frame routine; the stop's pointer, command value and free; Ov2WlSetArgB's pointer.
constexpr u32 kWlBlockBSizePool = 0x02348E18, kWlStartBPool = 0x02348E1C, kWlStartBValuePool = 0x02348E20,
              kWlStartBTemplatePool = 0x02348E24, kWlStartBTagPool = 0x02348E28, kWlStartBRoutinePool = 0x02348E2C,
              kWlStartBFreePool = 0x02348E30, kWlStopBPool = 0x02348F40, kWlStopBValuePool = 0x02348F44,
              kWlStopBFreePool = 0x02348F48, kWlSetArgBPool = 0x02348F60;

// The connection settings block: three 256-byte profile slots and a fourth area, the edit
// copy (the settings work record above at +1024) and the CRC-16 table. A slot's addresses,
// servers, mask length and identification record.
constexpr u32 kSlotBytes = 256, kSlotCopied = 240, kSlotAddress = 192, kSlotAddress2 = 196, kSlotServers = 200,
              kSlotServer2 = 204, kSlotMaskLength = 208, kSlotIdentity = 240, kSlotIdentityBytes = 14,
              kSettingsSlotsBytes = 1024, kSettingsCrcTable = 1272, kSlotFree = 0xFF;
// The block's pointer as each routine's word names it; its size and CRC polynomial; the
// comparison address of Ov2SettingsEditLoad; Ov2SettingsEditGetName's copy routine.
constexpr u32 kSettingsSizePool = 0x023474F8, kSettingsCreatePool = 0x023474FC, kSettingsPolynomialPool = 0x02347500,
              kSettingsAutoAddrPool = 0x0234753C, kSettingsAutoServerPool = 0x02347550,
              kSettingsSetNamePool = 0x02347580, kSettingsGetNamePool = 0x023477D0,
              kSettingsGetNameCopyPool = 0x023477D4, kSettingsStatusPool = 0x02347938,
              kSettingsEditLoadPool = 0x02347A14, kSettingsAutoValuePool = 0x02347A18,
              kSettingsBuildPool = 0x02347AF4, kSettingsGetPool = 0x02347D28, kSettingsErasePool = 0x02347D64,
              kSettingsResetPool = 0x02347E14;

// Small services: the forwarders' routines and values, the feedback object's variable, the
// start step's file table, Ov2StepLoadNamed's name table, variable and routine, Ov2TextDraw's
// font table and not-found glyph, Ov2TouchInRect's touch word; the job structure (+4 the job
// record: +20 its node, +24 busy) as each routine's word names it, and the job's routine.
constexpr u32 kForwardARoutinePool = 0x02347510, kForwardAValuePool = 0x02347514, kFeedbackObjectPool = 0x02348160,
              kFeedbackResetPool = 0x02348164, kFeedbackMember = 148, kFileTablePool = 0x0234D5EC,
              kLoadNamedTablePool = 0x02348C58, kLoadNamedBlockPool = 0x02348C5C, kLoadNamedRoutinePool = 0x02348C60,
              kTextDrawFontsPool = 0x0234E1E0, kTextDrawNotFoundPool = 0x0234E1E4, kTouchWordPool = 0x0234EF00;
constexpr u32 kJobRecord = 4, kJobTask = 20, kJobBusy = 24;
constexpr u32 kJobStartPool = 0x02348700, kJobRoutinePool = 0x02348704, kJobRunningPool = 0x023487EC,
              kJobIdlePool = 0x02348C18;

// ---- Screen steps: pick list, text entry, address entry, code message ----
// Ov2PickListState: the cursor (0-3 a visible row, 4 the button), the scroll offset in pixels and
// the work record; the load step's word names it, the cursor placement's names its cursor byte.
constexpr u32 kPickCursor = 0, kPickScroll = 2, kPickWork = 4;
constexpr u32 kPickStatePool = 0x0233CFB8, kPickCursorPool = 0x0233E1B0;
constexpr u32 kPickButton = 4, kPickRows = 4, kPickSlots = 5, kPickRowHeight = 28;
// Ov2PickListWork (92 bytes, zeroed): the listed table, the two files, the text canvas, the kind
// and level icons of the five slots, the scroll and background-offset tasks, the scroll maximum, the
// icon tiles, the pressed slot, count, picked index, thumb travel, picked flag, drag countdown,
// offset request, dragging flag and the two end-cue latches.
constexpr u32 kPickTable = 0, kPickGfxFile = 4, kPickPaletteFile = 8, kPickCanvas = 12, kPickKindIcons = 16,
              kPickLevelIcons = 36, kPickScrollTask = 56, kPickBgTask = 60, kPickScrollMax = 64, kPickKindTiles = 66,
              kPickLevelTiles = 72, kPickPressed = 80, kPickCount = 81, kPickIndex = 82, kPickTravel = 83,
              kPickPicked = 84, kPickDragWait = 85, kPickBgRequest = 86, kPickDragging = 87, kPickArrowLatch = 88,
              kPickKeyLatch = 89, kPickWorkBytes = 0x5C;
// Ov2PickListEntry (42 bytes, 20 of them): name, identifier, level, kind.
constexpr u32 kPickEntryName = 0, kPickEntryNameBytes = 32, kPickEntryId = 32, kPickEntryLevel = 38,
              kPickEntryKind = 40, kPickEntryBytes = 42;
// Ov2TextEntryWork (44 bytes): canvas, cursor object, the 32 text bytes, length and outcome.
constexpr u32 kTextCanvas = 0, kTextCursor = 4, kTextBytes = 8, kTextMax = 32, kTextLength = 41, kTextOutcome = 42,
              kTextWorkBytes = 44;
// Ov2AddressEntryWork (24 bytes): canvas, cursor object, four fields of three digit characters,
// the current field and the outcome.
constexpr u32 kAddrCanvas = 0, kAddrCursor = 4, kAddrDigits = 8, kAddrField = 20, kAddrOutcome = 21,
              kAddrWorkBytes = 24, kAddrFields = 4, kAddrFieldBytes = 3;
// Entry outcomes: cancelled, accepted by the check, refused by it.
constexpr u32 kEntryCancelled = 0, kEntryAccepted = 1, kEntryRefused = 2;

} // namespace ov02
