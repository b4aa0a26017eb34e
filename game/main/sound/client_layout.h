// Record layouts of the game's sound client and of the first half of its
// sound manager: the manager's state block and parameter block, the heap block
// header, sample files and load progress, instrument banks, sequence players
// and their parameter block, song banks, the engine block fields the manager
// touches, the client's state block and the request records. Byte offsets into
// guest records; the records stay in guest memory.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/sound/engine_layout.h"
#include "runtime/kit.h"

namespace sndclient {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

// The register masks and the reciprocal division are the engine's.
using sndeng::kLr, sndeng::kR4, sndeng::kR5, sndeng::kR6, sndeng::kR7, sndeng::kR8, sndeng::kR9, sndeng::kR10,
    sndeng::kR11, sndeng::kR4ToR5, sndeng::kR4ToR6, sndeng::kR4ToR7, sndeng::kR4ToR8, sndeng::kR4ToR9,
    sndeng::kR4ToR10, sndeng::kR4ToR11;
using sndeng::DivByReciprocal;

// Where a routine names no word of its own for a global, it is read through
// another routine's word for the same global: the manager's state block and
// its thread part through the start-up routine's, the interrupt master enable
// through the heap allocator's.
constexpr u32 kStatePool = 0x0206C5F8, kThreadPartPool = 0x0206C608, kImePool = 0x0206CAC8;

// Interrupts are masked through the master enable: read and kept, cleared,
// read once more after the walk, then the kept value written back.
inline u32 MaskIrq(u32* r, u32 ime) {
    const u32 kept = fen::Ld16(r, ime);
    fen::St16(r, ime, 0);
    return kept;
}
inline void RestoreIrq(u32* r, u32 ime, u32 kept) {
    fen::Ld16(r, ime);
    fen::St16(r, ime, kept);
}

// A chunk tag: its four bytes as a big-endian word.
inline u32 TagAt(u32* r, u32 chunk) {
    return fen::Ld8(r, chunk) << 24 | fen::Ld8(r, chunk + 1) << 16 | fen::Ld8(r, chunk + 2) << 8 |
           fen::Ld8(r, chunk + 3);
}
// The chunk after this one: its 16-byte head and data rounded up to its alignment.
inline u32 NextChunk(u32* r, u32 chunk) {
    const u32 align = fen::Ld8(r, chunk + 8);
    return chunk + ((fen::Ld32(r, chunk + 12) + 16 + align - 1) & ~(align - 1));
}


// SndMgrParams (64 bytes, the caller's).
namespace params {
constexpr u32 kFaults = 0, kHeapBuffer = 8, kHeapSize = 12, kThreadPriority = 16, kTickSource = 17,
              kWorkerPriority = 18, kFirstChannel = 20, kLastChannel = 22, kPoolPlayers = 24, kPoolTracks = 26,
              kHeapWords = 28, kInitWords = 40;
constexpr u32 kNoBlock = 2; // fault bits for a null or unaligned block
constexpr u32 kBadBuffer = 0x4, kBadSize = 0x8, kBadTickSource = 0x100, kBadThreadPriority = 0x200,
              kBadWorkerPriority = 0x400, kBadFirstChannel = 0x4000, kBadLastChannel = 0x8000,
              kBadChannelOrder = 0xC000;
} // namespace params

// SndMgrState: the manager's global record, and its thread, file and tick part
// (fields from +3328 up, reached through words of their own).
namespace mgr {
constexpr u32 kStarted = 0, kPaused = 1, kCleared2 = 2, kErrorCode = 4, kErrorDetail = 8, kErrorDetail2 = 12,
              kWarnCode = 16, kWarnDetail = 20, kWarnDetail2 = 24, kErrorRoutine = 28, kWarnRoutine = 32,
              kTickPeriod = 40, kTickCounter = 44, kTicksPerSecond = 48, kRandState = 52, kRunState = 56,
              kByte57 = 57, kPoolPlayers = 58, kPoolTracks = 59, kByte60 = 60, kByte61 = 61, kResumeMask = 62,
              kByte64 = 64, kStreams = 460, kListWords = 1620, kInstBanks = 1632, kDedicated = 1636, kPooled = 1640,
              kSongBanks = 1644, kLevel1659 = 1659, kLevel1662 = 1662, kLevel1663 = 1663, kHeapStart = 1780,
              kHeapEnd = 1784, kHeapSize = 1788, kCleared1820 = 1820, kAlarmStart = 1848, kAlarmStop = 1849;
constexpr u32 kThreadPriority = 3344, kThreadRunning = 3345, kThread3346 = 3346, kThread3347 = 3347,
              kThreadStack = 3540, kTickSource = 3544, kSampleFiles = 3548, kChunkSize = 3552,
              kProgressRoutine = 3556, kProgressArgument = 3560, kWorkerPriority = 3564, kWorker3565 = 3565,
              kWorkerQuit = 3566, kWorkerSleeping = 3567, kWorkerStack = 3760, kPostedBank = 3764, kPostedDest = 3768,
              kWord3772 = 3772, kWord3776 = 3776, kWord3784 = 3784, kWord3788 = 3788, kByte3792 = 3792,
              kWord3796 = 3796;
constexpr u32 kRunning = 1, kHeld = 2;
} // namespace mgr

// Error and warning codes of the manager.
namespace err {
constexpr u32 kBadMagic = static_cast<u32>(-17), kBadVersion = static_cast<u32>(-19),
              kBadArgument = static_cast<u32>(-24), kBadParams = static_cast<u32>(-30),
              kOpenFailed = static_cast<u32>(-40), kPlayerBusy = static_cast<u32>(-62),
              kNoInstBank = static_cast<u32>(-65), kNoPlayer = static_cast<u32>(-66),
              kNoSongChunk = static_cast<u32>(-67), kNoBank = static_cast<u32>(-68), kNoEntry = static_cast<u32>(-69),
              kIdRegistered = static_cast<u32>(-72), kPlayerIdInUse = static_cast<u32>(-73),
              kBankRegistered = static_cast<u32>(-74), kNoSampleFile = static_cast<u32>(-76),
              kNotFromFile = static_cast<u32>(-77), kNoEntryLists = static_cast<u32>(-78),
              kBindFailed = static_cast<u32>(-79), kStreamsClosed = static_cast<u32>(-90),
              kNoMemory = static_cast<u32>(-128), kNoPlayerMemory = static_cast<u32>(-132),
              kNoEngineBlock = static_cast<u32>(-134), kFreeHead = static_cast<u32>(-140),
              kStarted = static_cast<u32>(-192), kNotStarted = static_cast<u32>(-193),
              kNoHeap = static_cast<u32>(-194);
}

// SndHeapBlock: the 16-byte header in front of every block's data.
namespace heap {
constexpr u32 kTag = 0, kKind = 4, kByte5 = 5, kByte6 = 6, kAlign = 7, kDataEnd = 8, kNext = 12, kHeader = 16;
constexpr u32 kHeadKind = 0x82, kBottomKind = 0x02, kTopKind = 0x22;
constexpr u32 kDefaultAlign = 16;
} // namespace heap

// Every sound data format starts with the same header; chunks follow.
namespace data {
constexpr u32 kMagic = 0, kVersion = 12, kId = 14;
constexpr u32 kChunkMagic = 0, kChunkAlign = 8, kChunkSize = 12, kChunkHead = 16;
} // namespace data

// The sample file on the card and its SndSampleFile record.
namespace sample {
constexpr u32 kFileId = 14, kFileWord70 = 70, kFileIndexSize = 76, kFileIndexChunk = 80, kFileHeader = 80;
constexpr u32 kId = 0, kHalf2 = 2, kRegion = 4, kIndex = 8, kFile = 20, kNext = 92, kChunkHead = 96, kIndexData = 112;
constexpr u32 kFileObject = 72;
constexpr u32 kDefaultChunk = 0x4000;
constexpr u32 kSampleOffset = 36; // in an index entry: the sample's offset in the region
} // namespace sample

// SndLoadProgress, built on the reader's stack.
namespace progress {
constexpr u32 kTotal = 0, kDone = 4, kRequest = 8, kRequestDone = 12, kParts = 16, kPart = 20, kSize = 24;
}

// Instrument bank data and the SndInstBank record.
namespace inst {
constexpr u32 kDataSampleFile = 64, kDataCount = 70, kDataCountB = 72, kDataByte74 = 74, kDataKind = 75,
              kDataChunks = 80;
constexpr u32 kData = 0, kId = 4, kSampleFile = 6, kCount = 8, kCountB = 10, kByte12 = 12, kKind = 13, kChunks = 16,
              kTotal = 32, kNext = 36, kSize = 40;
constexpr u32 kFromFile = 2;
constexpr u32 kSampleAddress = 36, kLengthA = 40, kLengthB = 44; // instrument fields
constexpr u32 kRegionCount = 2, kRegions = 96, kRegionSize = 48, kRegionNumber = 1, kKeyLow = 4, kKeyHigh = 5,
              kVelocityLow = 8, kVelocityHigh = 9;
} // namespace inst

// SndPlayer (168-byte head, then 92-byte track slots) and SndPlayerTrack.
namespace player {
constexpr u32 kBound = 0, kStopLock = 1, kStartPending = 2, kByte3 = 3, kPlaying = 4, kEngineRunning = 5,
              kOwnHold = 6, kFadeOutKind = 7, kHeld = 8, kPausable = 9, kBankStart = 10, kSongFlag = 11,
              kFadeBits = 12, kRunningTracks = 13, kCapacity = 14, kTrackCount = 15, kEngineValue = 16,
              kSongByte4 = 17, kPriority = 18, kSongByte25 = 19, kGroup = 20, kResolution = 21, kByte22 = 22,
              kTempo = 23, kStartDelay = 26, kBankFile = 28, kSong = 32, kEngineBlock = 36, kHandle = 40, kTag = 44,
              kStartStamp = 48, kElapsed = 52, kWord56 = 56, kTempoAccumulator = 60, kTickIncrement = 64,
              kTickThreshold = 68, kTempoFade = 72, kPitchFade = 88, kVolumeFade = 104, kPanFade = 120,
              kVolumeSetting = 152, kHandler = 156, kHandlerArgument = 160, kNext = 164, kTracks = 168;
constexpr u32 kHeadSize = 168, kTrackSize = 92;
// A fade: current (16.16), step, target, remaining ticks (u16).
constexpr u32 kFadeCurrent = 0, kFadeStep = 4, kFadeTarget = 8, kFadeRemaining = 12;
constexpr u32 kFadeTempo = 0x01, kFadePitch = 0x02, kFadeVolume = 0x04, kFadePan = 0x10;
// SndPlayerTrack
constexpr u32 kTrackId = 0, kTrackActive = 2, kTrackEngineIndex = 3, kTrackByte4 = 4, kTrackByte5 = 5,
              kTrackByte6 = 6, kTrackCounter = 10, kTrackWord12 = 12, kTrackWord20 = 20, kTrackData = 24,
              kTrackRead = 28, kTrackWord32 = 32, kTrackState = 84;
constexpr u32 kDefaultTempo = 120, kDefaultResolution = 6;
constexpr u32 kHandleBase = 0x10000; // dedicated players: song id + this
} // namespace player

// SndParamBlock (20 bytes, the caller's).
namespace params_block {
constexpr u32 kFlags = 0, kDelay = 2, kTempo = 4, kTempoFade = 6, kPitch = 8, kPitchFade = 10, kVolume = 12,
              kVolumeFade = 14, kPan = 16, kPanFade = 18, kSize = 20;
constexpr u32 kTempoFlag = 0x01, kPitchFlag = 0x02, kVolumeFlag = 0x04, kPanFlag = 0x08, kTagGate = 0x40;
} // namespace params_block

// Song headers and chunk walks.
namespace song {
constexpr u32 kResolution = 2, kByte4 = 4, kTrackCount = 6, kByte7 = 7, kFlags = 24, kByte25 = 25, kGroup = 26,
              kPriority = 27, kLimit = 28, kChunks = 48;
constexpr u32 kFileChunks = 64; // a sequence file's chunks
constexpr u32 kTrackChunkId = 16, kTrackChunkIndex = 17, kTrackEvents = 20;
} // namespace song

// SndBank (28 bytes) and its bank file.
namespace bank {
constexpr u32 kFile = 0, kCount = 4, kSlot = 6, kNext = 8, kEntries = 12, kSecond = 16, kLists = 20, kFlag = 24,
              kSize = 28;
constexpr u32 kFileCount = 48, kFileInChunks = 53, kFileChunks = 64;
constexpr u32 kListCount = 0, kListValues = 4;
} // namespace bank

// The engine block of a player and its 200-byte track states.
namespace eng {
constexpr u32 kTrackCount = 1, kScale = 2, kPitch = 4, kVolume = 6, kPan = 7, kScaledVolume = 8, kPaused = 9,
              kTracks = 16, kTrackSize = 200;
constexpr u32 kPitchSum = 22, kVolumeOut = 24, kPanSum = 26, kTrackPitch = 28, kTrackVolume = 44, kTrackPan = 60,
              kTrackVolumeByte = 80, kTrackPitchOffset = 84, kVoices = 180, kNotes = 184, kOwner = 196;
constexpr u32 kVoiceDirty = 6, kVoiceNext = 340, kNoteNext = 8;
constexpr u32 kDirtyPitch = 0x10, kDirtyVolume = 0x20, kDirtyPan = 0x40;
} // namespace eng

// The tick's channel header, channel records, stream and module blocks.
namespace tick {
constexpr u32 kHeaderCount16 = 44, kHeaderChannels = 46, kHeader48 = 48, kHeader50 = 50, kHeader52 = 52,
              kHeader54 = 54;
constexpr u32 kBlock3324 = 3324, kBlock3328 = 3328, kBlock3332 = 3332, kBlockPeriod = 3336, kBlock3340 = 3340;
constexpr u32 kChannelSize = 348, kChannelIndex = 8, kChannelBit = 10, kChannelPan = 23, kChannelSubA = 60,
              kChannelSubB = 92;
constexpr u32 kTableWord1620 = 1620;
constexpr u32 kMaxChannels = 16;
constexpr u32 kStreamHandle = 0, kStreamActive = 10, kStreamHeld = 19, kStreamNext = 1280;
constexpr u32 kModuleReady = 0, kModuleOpen = 4, kModuleByte8 = 8;
constexpr u32 kAuxWork = 14, kAuxCounter = 16, kAuxActive = 36;
constexpr u32 kThreadStackSize = 2048;
} // namespace tick

// SndClientState: what the game asked its three players and its sequence
// banks to do. Player slots A (+0, +4, +28..+64), B (+8, +12, +68..+99) and C.
namespace client {
constexpr u32 kHandleA = 0, kBankA = 4, kHandleB = 8, kBankB = 12, kHandleC = 16, kBankC = 20, kCActive = 24,
              kStateA = 28, kIdA = 32, kVolumeA = 34, kBankFileA = 36, kSamplesA = 44, kSamplesSizeA = 48,
              kSongFileA = 52, kEventsA = 60, kQueryMaxA = 64, kStateB = 68, kIdB = 72, kVolumeB = 74,
              kBankFileB = 76, kSamplesB = 84, kSamplesSizeB = 88, kSongFileB = 92, kStateC = 100, kIdC = 104,
              kBankFileC = 108, kSongFileC = 116, kSlot3F = 124, kInstBank3F = 128, kHandle3F = 132, kSlot01 = 136,
              kInstBank01 = 140, kHandle01 = 144, kSeqState = 148, kSeqRequested = 152, kSeqLoaded = 154,
              kSeqBankFile = 156, kSeqInstFiles = 164, kSeqInstCount = 196, kSeqSlot = 200, kSeqInstBanks = 204,
              kSeqHandle = 220;
constexpr u32 kIdle = 0, kLoading = 1, kPlaying = 2;
constexpr u32 kNoSequence = 0x3F00;
constexpr u32 kResidentGroupA = 0x3F, kResidentGroupB = 1;
constexpr u32 kMaxSongId = 201, kMaxCId = 13, kMaxSeqInstBanks = 4;
constexpr u32 kResumeFadeMs = 1000;
// FileBuffer {data, size}; the pool record's +4 holds the client's pool handle.
constexpr u32 kBufferData = 0, kBufferSize = 4, kPoolHandle = 4;
constexpr u32 kAllocMode = 2;
// Where a client routine names no word of its own for the client's mutex or
// state block, it reads them through the set-up routine's.
constexpr u32 kMutexPool = 0x02018E44, kStatePool = 0x02018E54;
constexpr u32 kFramesPerSecond = 60;

// Game volumes (0 to 256) and pans (-256 to 256, 0 = centre) on the manager's
// 0 to 127 scale, pan 64 = centre; the pan's /256 rounds toward zero.
inline u32 Volume7(u32 volume) { return fen::Asr(volume * 127, 8); }
inline u32 Pan7(u32 pan) { return fen::DivPow2(pan * 63, 8) + 64; }
} // namespace client

// SndRequest slots and SndRequestState.
namespace request {
constexpr u32 kKind = 0, kId = 4, kVolumeOrFade = 6, kFadeOrVolume = 8, kPan = 10, kSize = 32, kSlots = 16;
constexpr u32 kFull = 256;
// SndRequestState
constexpr u32 kRequestedA = 0, kPlayingA = 2, kVolumeA = 4, kRequestedB = 6, kPlayingB = 8, kVolumeB = 10, kIdC = 12,
              kWord16 = 16;
} // namespace request

} // namespace sndclient

// Fade frames (60 a second) to milliseconds, a signed division through the
// game's division routine; in a routine body.
#define SND_FRAMES_TO_MS(dst, frames, nth)      \
    r[0] = (frames)*1000;                       \
    r[1] = sndclient::client::kFramesPerSecond; \
    FEN_CALL_NTH(HookDivS32, nth);              \
    dst = r[0]
