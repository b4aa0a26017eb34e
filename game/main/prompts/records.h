// Record layouts and constants of the prompt library's save side: the save
// identity and header, the save image, backup requests, the options and link
// records, the message log and its windows. Byte offsets into guest records;
// the records themselves stay in guest memory. The prompts, panels and
// screens have theirs in screen_records.h.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace prompts {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kR3 = 1u << 3, kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9,
              kR10 = 1u << 10, kR11 = 1u << 11, kLr = 1u << 14;
constexpr u32 kR4ToR5 = kR4 | kR5, kR4ToR6 = 0x0070, kR4ToR7 = 0x00F0, kR4ToR8 = 0x01F0, kR4ToR9 = 0x03F0,
              kR4ToR10 = 0x07F0, kR4ToR11 = 0x0FF0;

// MemAlloc kinds.
constexpr u32 kHeapLog = 0, kHeapSave = 5, kHeapWork = 8;

// SaveIdent: the game id and the save mode.
constexpr u32 kIdentGameId = 0, kIdentMode = 4;
constexpr u32 kNoGameId = 0xFFFFFFFF;
// SaveHeaderBlock (48 bytes), also the first 48 bytes of the header area.
constexpr u32 kHeaderChecksum = 0, kHeaderSignature = 4, kHeaderVersion = 36, kHeaderState = 40,
              kHeaderProgressA = 44, kHeaderProgressB = 45;
constexpr u32 kHeaderBlockBytes = 48, kSignatureChars = 32;

// BitStream (16 bytes, on the caller's stack).
constexpr u32 kStreamBytes = 16, kStreamBitIndex = 8;

// GameOptions10 and LinkRecord.
constexpr u32 kOptionsBytes = 10, kLinkRecordBytes = 496;

// Backup memory: 256-byte pages, the card library's request words.
constexpr u32 kPageShift = 8, kPageBytes = 256;
constexpr u32 kBackupTries = 4, kBackupPriority = 19, kDeviceKindUsable = 1;
constexpr u32 kRequestRead = 6, kReadCount = 1, kReadMode = 0;
constexpr u32 kRequestWrite = 8, kWriteCount = 10, kWriteMode = 2;
constexpr u32 kProbeReadBytes = 128, kProbeBufferBytes = 512;
// Results of the raw requests and of the checked pair.
constexpr u32 kRawOk = 0, kRawFailed = 3, kRawProbeFailed = 4;
constexpr u32 kCheckedOk = 0, kCheckedReadFailed = 1, kCheckedBadSum = 2;
constexpr u32 kCheckedProbeFailed = 1, kCheckedWriteFailed = 2;
// Save and header statuses.
constexpr u32 kStatusVersion = 4, kStatusSignature = 5, kStatusSection = 3;
constexpr u32 kHeaderAreaBytes = 256;
// SaveProbeRecord: the probed mode, the probe status, the copy index.
constexpr u32 kProbeMode = 0, kProbeStatus = 4, kProbeCopyIndex = 8;
constexpr u32 kProbeBytes = 56;

// SaveImage.
constexpr u32 kImageSignature = 4, kImageVersion = 36, kImageGameId = 40, kImageMode = 44, kImageRandom = 48,
              kImagePrinterByte = 52, kImageGameVars = 56, kImageChecks = 1080, kImageArea = 1124;
constexpr u32 kGameVarAreaBytes = 1024;
constexpr u32 kCopy1Page = 200, kArea400Page = 400;
constexpr u32 kSaveKindNoHeader = 2, kSaveKindKeep = 3;

// MsgLogBlock (0x39C0 bytes) and its 212-byte entries.
constexpr u32 kLogBlockBytes = 0x39C0, kLogEntries = 60, kLogEntryBytes = 212;
constexpr u32 kLogChanged = 0x31B0, kLogWindowAttached = 0x31B2, kLogRecording = 0x31B3, kLogNext = 0x31B8,
              kLogOwner = 0x31BC, kLogRawText = 0x31C0, kLogLineText = 0x35C0;
constexpr u32 kLogTextBytes = 1024;
constexpr u32 kEntryUsed = 0, kEntryAttribute = 1, kEntrySecond = 2, kEntryLine = 3, kEntryParams = 132;
constexpr u32 kEntryLineChars = 127;

// MsgLogWindow.
constexpr u32 kWinState = 0x11C, kWinId = 0x120, kWinClosedByPlayer = 0x124, kWinFilling = 0x128,
              kWinNoRedraw = 0x129, kWinLines = 0x12C, kWinMaxLines = 0x1F68, kWinLineSize = 0x1F6C,
              kWinLineCount = 0x1F70, kWinVisible = 0x1F72, kWinFirstVisible = 0x1F74, kWinHighlight = 0x1F78,
              kWinByte7A = 0x1F7A, kWinByte7B = 0x1F7B, kWinIndex = 0x1F7C, kWinDrawnTop = 0x1F7E, kWinTopY = 0x1F80,
              kWinScrollMark = 0x1F82, kWinValue8C = 0x1F8C, kWinWord90 = 0x1F90, kWinFits = 0x201C;
constexpr u32 kWinLineBytes = 129, kWinLineText = 128, kWinLineSpacing = 0x18;
// MsgLogViewerRec (20 bytes) and MsgLogLiveRec (96 bytes).
constexpr u32 kViewerRing = 4, kViewerCount = 10, kViewerVisible = 12, kViewerState = 16, kViewerRecBytes = 20;
constexpr u32 kLiveParams = 0, kLiveWord76 = 76, kLiveRing = 80, kLiveVisible = 86, kLiveCount = 88,
              kLiveRecBytes = 0x60;
// Window template (16 bytes) and kind-I flags.
constexpr u32 kTemplateBytes = 16, kTemplateWidth = 6, kTemplateIndex = 8, kTemplateObject = 12;
constexpr u32 kHideUpArrow = 0x20000000, kHideDownArrow = 0x40000000;

} // namespace prompts
