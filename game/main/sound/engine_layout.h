// Record layouts of the sequence engine and the engine side of the sound
// manager: the engine header of channel masks, the engine block with its note
// pool and channel table, the 348-byte channel records with their envelope and
// modulators, player blocks with their 200-byte tracks, sequences with their
// byte-code readers, streams, the live MIDI ring and the capture effect block;
// and the few idioms every engine routine shares (the guard halfword, the
// compiler's divisions by constants, the track outputs).
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace sndeng {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// SndEngHeader: the channel count and the masks of the next start and stop commands.
constexpr u32 kHdrChannelCount = 46, kHdrStarted = 48, kHdrStartMask = 50, kHdrStopMaskA = 52, kHdrStopMaskB = 54;

// SndEngBlock
constexpr u32 kBlkTicks = 44;      // u32 engine ticks run
constexpr u32 kBlkOutputMode = 57; // u8: 1 mono, 7 the auxiliary-volume mode
constexpr u32 kBlkNotePool = 80;   // 128 SndNote
constexpr u32 kBlkFreeNotes = 1616, kBlkCleared = 1620;
constexpr u32 kBlkSeqListA = 1636, kBlkSeqListB = 1640, kBlkDefSets = 1644;
constexpr u32 kBlkDefBank = 1652, kBlkDefModDepth = 1653, kBlkDefVolume = 1659, kBlkDefPan = 1662,
              kBlkDefTrackVolume = 1663, kBlkDefBankLow = 1684;
constexpr u32 kBlkAlarmStart = 1848, kBlkAlarmStop = 1849, kBlkUnitStart = 1850, kBlkUnitStop = 1851;
constexpr u32 kBlkChannels = 1852;
// The s16 tick length (microseconds) at +40 of the block several pool words name.
constexpr u32 kTickLength = 40;

// SndEngWork
constexpr u32 kWorkSounding = 3324, kWorkPeak = 3328, kWorkPeakHold = 3332;
constexpr u32 kWorkEnginePriority = 3344, kWorkRunFlag = 3345, kWorkWaiting = 3347;
constexpr u32 kWorkLoad = 3772, kWorkLoadPeak = 3776, kWorkTickStart = 3784, kWorkTickEnd = 3788, kWorkMeterOn = 3792;
constexpr u32 kWorkPanTable = 3796;
constexpr u32 kLoadPeakHold = 196; // s16 in the block of the load meter's hold counter
constexpr u32 kPeakHoldTicks = 100;

// SndChannel
constexpr u32 kChOwner = 0, kChNoteState = 4, kChRequests = 6, kChNumber = 8, kChBit = 10, kChManaged = 12,
              kChKey = 13, kChWaveByte = 14, kChBendRange = 15, kChBendOffset = 16, kChBasePitch = 18, kChTune = 20,
              kChVolume = 22, kChPan = 23, kChGroupKey = 24;
constexpr u32 kChWave = 28, kChWaveKind = 31, kChLoopFlag = 33, kChDuty = 37, kChData = 48, kChLoopStart = 52,
              kChLoopLength = 56;
constexpr u32 kChEnvelope = 60, kChMod = 92;
constexpr u32 kChTimer = 316, kChVolumeWord = 320, kChPanWord = 324, kChAlloc = 332, kChAllocPriority = 334,
              kChNext = 340, kChTrack = 344;
constexpr u32 kChannelBytes = 348, kWaveBytes = 32;
constexpr u32 kNoteReleased = 0x2, kManagedChannel = 0x1000;
// Update requests (+6)
constexpr u32 kReqStart = 0x01, kReqStop = 0x02, kReqTimer = 0x10, kReqVolume = 0x20, kReqPan = 0x40,
              kReqNoteOn = 0xFF0;
// Allocation value (+332): level byte 0xFF and the sounding bit, right after a start.
constexpr u32 kAllocStarted = 0x1FF;

// SndEnvelope (channel +60)
constexpr u32 kEnvMode = 0, kEnvTimeScale = 1, kEnvStartLevel = 8, kEnvAttack = 9, kEnvDecay = 10, kEnvSustain = 11,
              kEnvHold = 12, kEnvFade = 13, kEnvRelease = 14, kEnvLevel = 16, kEnvStep = 20, kEnvTicks = 24,
              kEnvPhase = 28, kEnvTarget = 29, kEnvRunning = 30;
constexpr u32 kPhaseOff = 0, kPhaseFixed = 1, kPhaseHeld = 2, kPhaseAttack = 3, kPhaseHold = 4, kPhaseDecay = 5,
              kPhaseFade = 6, kPhaseRelease = 7, kPhaseDone = 8;
constexpr u32 kFullLevel = 0x3F800000, kLevelCeiling = 0x3FFFFFFF, kEndlessTime = 127, kEndlessTicks = 0x7FFFFFFF;
constexpr u32 kEnvBytes = 16; // the bytes a region's envelope gives
// SndEnvOverride (track +100): flag +0, then bytes +1 and +8..+14 over the envelope's.
constexpr u32 kOvFlag = 0, kOvBytes = 16;

// SndModBlock (channel +92) and its SndLfo records
constexpr u32 kModOutputs = 0, kModHead = 12, kModLfos = 16, kLfoBytes = 52, kLfos = 4;
constexpr u32 kModPitch = 2, kModVolume = 4, kModPan = 6; // outputs 1 to 3
constexpr u32 kLfoPhase = 0, kLfoKind = 1, kLfoBits = 2, kLfoPeriod = 4, kLfoCountdown = 6, kLfoValue = 8,
              kLfoAmplitude = 12, kLfoSlope = 20, kLfoDelay = 26, kLfoFade = 30, kLfoDepth = 32, kLfoDepthStep = 36,
              kLfoTarget = 40, kLfoWave = 44, kLfoNext = 48;
constexpr u32 kLfoFadedIn = 1, kLfoFollowsDepth = 3;
constexpr u32 kFullDepth = 0x1000000;
// SndLfoDesc (16 bytes, four at track +116)
constexpr u32 kDescKind = 1, kDescTarget = 2, kDescWave = 3, kDescAmplitude = 4, kDescPeriod = 8, kDescDelay = 10,
              kDescFadeIn = 12, kDescSpare = 14, kDescBytes = 16;

// SndPlayerHeader and the tracks after it
constexpr u32 kPlFirst = 0, kPlTrackCount = 1, kPlVolume = 2, kPlVolumeIndex = 3, kPlPitch = 4, kPlVolumeFactor = 6,
              kPlPan = 7, kPlEffVolume = 8, kPlPaused = 9, kPlByte10 = 10, kPlChannelCount = 11, kPlNext = 12,
              kPlTracks = 16;

// SndTrack
constexpr u32 kTrOwner = 0, kTrFlags = 4, kTrIndex = 5, kTrByte6 = 6, kTrVoiceMode = 7, kTrByte8 = 8,
              kTrChannelCount = 9, kTrDetune = 10, kTrKeyLow = 12, kTrKeyHigh = 13, kTrBankId = 14, kTrProgram = 16,
              kTrHalf20 = 20, kTrPitchOut = 22, kTrVolumeOut = 24, kTrPanOut = 26;
constexpr u32 kTrPitchSweep = 28, kTrVolumeSweep = 44, kTrPanSweep = 60;
constexpr u32 kTrVolume = 80, kTrModDepth = 81, kTrBend = 82, kTrTranspose = 84, kTrHalf86 = 86, kTrAuxVolume = 88,
              kTrBendRange = 89, kTrModSelect = 97, kTrEnvOverride = 100, kTrLfoDescs = 116;
constexpr u32 kTrChannels = 180, kTrNotes = 184, kTrBank = 188, kTrInstrument = 192, kTrPlayer = 196;
constexpr u32 kTrackBytes = 200;
constexpr u32 kTrPedal = 0x01, kTrTie = 0x02, kTrPaused = 0x40;
// A sweep: current (16.16), step, target, u16 ticks left.
constexpr u32 kSwCurrent = 0, kSwStep = 4, kSwTarget = 8, kSwTicks = 12;

// SndNote (12 bytes) and SndNoteEvent (8 bytes)
constexpr u32 kNoteInUse = 1, kNoteKey = 2, kNoteVelocity = 3, kNoteLength = 4, kNoteNext = 8, kNoteBytes = 12,
              kNotePool = 128;
constexpr u32 kEvKind = 0, kEvKey = 2, kEvVelocity = 3, kEvLength = 4, kEventBytes = 8;

// Bank records of the manager
constexpr u32 kBankAllocCount = 12, kBankAllocTable = 24, kBankWaveBase = 28;
constexpr u32 kInstVolume = 4, kInstLfoDescs = 16;
constexpr u32 kRgnBendRange = 2, kRgnWave = 18, kRgnFineTune = 20, kRgnCoarseTune = 23, kRgnVolume = 24, kRgnPan = 25,
              kRgnGroup = 26, kRgnEnvelope = 32;
// SndAllocInfo (8 bytes)
constexpr u32 kAiGroupLimit = 0, kAiGroupVoices = 2, kAiPriority = 3, kAiLow = 4, kAiHigh = 5, kAllocInfoBytes = 8;

// SndSeqTrack (92 bytes from sequence +168)
constexpr u32 kStIndex = 0, kStRunning = 2, kStIndexByte = 3, kStOctave = 4, kStGate = 5, kStDepth = 6,
              kStLastKey = 7, kStMute = 8, kStLoops = 10, kStWait = 12, kStLastRest = 16, kStLastLength = 20,
              kStWord24 = 24, kStPosition = 28, kStLoopPoint = 32, kStRepeats = 36, kStTrack = 84;
constexpr u32 kSeqTrackBytes = 92;
// SndRepeatFrame (12 bytes, four of them)
constexpr u32 kRfStart = 0, kRfEnd = 4, kRfPasses = 8, kRfOctave = 9, kRepeatFrameBytes = 12, kRepeatFrames = 4;

// SndSequence
constexpr u32 kSqLooped = 3, kSqInUse = 4, kSqState = 5, kSqPaused = 6, kSqFadeMode = 7, kSqClearRunning = 10,
              kSqSweepMask = 12, kSqRunning = 13, kSqTrackCount = 15, kSqPriority = 18, kSqGroup = 20, kSqMarker = 22,
              kSqTempo = 23, kSqHold = 26, kSqPlayer = 36, kSqSoundId = 40, kSqKey = 44, kSqStamp = 48, kSqTicks = 52,
              kSqSteps = 56, kSqAccumulator = 60, kSqPerTick = 64, kSqThreshold = 68;
constexpr u32 kSqTempoSweep = 72, kSqPitchSweep = 88, kSqVolumeSweep = 104, kSqPanSweep = 120;
constexpr u32 kSqCallback = 156, kSqCallbackArg = 160, kSqNext = 164, kSqTracks = 168;
constexpr u32 kSweepTempo = 0x01, kSweepPitch = 0x02, kSweepVolume = 0x04, kSweepPan = 0x10;
constexpr u32 kSeqEnded = 1, kSeqStopped = 2, kSeqPaused = 3, kSeqMarker = 8;

// SndDefSet and its header
constexpr u32 kDsHeader = 0, kDsId = 6, kDsNext = 8, kDsTable = 12;
constexpr u32 kDhCount = 48, kDhOutsideTable = 53, kDhTable = 64;

// SndMgrBlock (the stream module)
constexpr u32 kMgStarted = 4, kMgBuffer24 = 24, kMgBuffer28 = 28, kMgBuffer36 = 36, kMgBlock236 = 236,
              kMgBlock440 = 440, kMgRelease = 452, kMgReleaseArg = 456, kMgStreams = 460;
// SndStream
constexpr u32 kSmHandle = 0, kSmActive = 4, kSmRemove = 5, kSmClosing = 6, kSmKind2Closed = 7, kSmReady = 8,
              kSmByte9 = 9, kSmPlaying = 10, kSmByte13 = 13, kSmRemove16 = 16, kSmStarted = 18, kSmHeld = 19,
              kSmStopAtFadeEnd = 20, kSmClearBuffer = 21, kSmKind = 26, kSmBuffers = 30, kSmChannelCount = 31,
              kSmVolumeB = 34, kSmByte42 = 42, kSmByte43 = 43, kSmLevel = 44, kSmFadeStep = 48, kSmFadeTarget = 52,
              kSmFadeTicks = 56, kSmRate = 60, kSmVolumeA = 188, kSmBufferBytes = 440, kSmChannelBufferBytes = 444,
              kSmPeriodSamples = 448, kSmBuffer = 452, kSmChannelBuffers = 456, kSmChannels = 472, kSmByte484 = 484,
              kSmEvent = 504, kSmEventArg = 508, kSmBufferWords = 528, kSmNext = 1280;
constexpr u32 kStreamStoppedEvent = 9;
constexpr u32 kStreamAlarm = 2, kStreamAlarmBit = 0x04;
// SndStreamThreadFlags
constexpr u32 kStfFirstRun = 41, kStfFirstStop = 42, kStfSecondRun = 245, kStfSecondStop = 246;

// SndLiveInput
constexpr u32 kLiPlayer = 0, kLiRing = 4, kLiRead = 133, kLiUnread = 134, kLiLength = 135, kLiCollected = 136,
              kLiStatus = 138, kLiChannel = 139, kLiData1 = 140, kLiData2 = 141, kLiRingBytes = 128;

// SndFxBlock
constexpr u32 kFxCapture = 0, kFxCaptureRight = 4, kFxDelay = 8, kFxDelayRight = 12, kFxSize = 16, kFxHalf = 20,
              kFxQuarter = 24, kFxMode = 28, kFxVolume = 30, kFxC = 31, kFxPhase = 32, kFxA = 33, kFxFeedback = 34,
              kFxOn = 36, kFxProcessing = 37, kFxStop = 38, kFxChannels = 40, kFxRoutine = 48, kFxStack = 52;
constexpr u32 kFxModeEntryBytes = 12;
constexpr u32 kFxAlarm = 4, kFxAlarmBit = 0x10, kFxUnitBits = 0x03;
constexpr u32 kFxStackBytes = 1024;

// The engine's guard halfword: read it, store 0, and give back the value read
// for GuardRestore. Its address is a word of the caller's pool.
inline u32 GuardTake(u32* r, u32 pool) {
    const u32 guard = fen::Ld32(r, pool);
    const u32 kept = fen::Ld16(r, guard);
    fen::St16(r, guard, 0);
    return kept;
}
inline void GuardRestore(u32* r, u32 pool, u32 kept) { fen::St16(r, fen::Ld32(r, pool), kept); }

// x / D for the constant D that the reciprocal K encodes: the high word of
// the signed product plus x, shifted, plus 1 for a negative x.
inline u32 DivByReciprocal(u32 k, u32 x, u32 shift) { return fen::Asr(fen::SMulHi(k, x) + x, shift) + (x >> 31); }

inline s32 S(u32 v) { return static_cast<s32>(v); }

// The track outputs: pitch, volume (divided by a constant through the
// reciprocal in the routine's pool word) and pan.
inline u32 TrackPitchOutput(u32* r, u32 track) {
    const u32 player = fen::Ld32(r, track + kTrPlayer);
    return fen::Asr(fen::Ld32(r, track + kTrPitchSweep), 16) + fen::LdS16(r, player + kPlPitch) +
           fen::LdS16(r, track + kTrTranspose);
}
inline u32 TrackVolumeOutput(u32* r, u32 track, u32 reciprocal) {
    const u32 player = fen::Ld32(r, track + kTrPlayer);
    const u32 x = fen::Ld8(r, track + kTrVolume) * fen::Sext16(fen::Asr(fen::Ld32(r, track + kTrVolumeSweep), 16)) *
                  fen::LdS8(r, player + kPlEffVolume);
    return DivByReciprocal(reciprocal, x, 13);
}
inline u32 TrackPanOutput(u32* r, u32 track) {
    const u32 player = fen::Ld32(r, track + kTrPlayer);
    return fen::Asr(fen::Ld32(r, track + kTrPanSweep), 16) + fen::LdS8(r, player + kPlPan) - 64;
}
// One tick of a sweep; the last tick lands on the target exactly. Gives
// whether ticks are left.
inline bool SweepAdvance(u32* r, u32 sweep) {
    const u32 ticks = (fen::Ld16(r, sweep + kSwTicks) - 1) & 0xFFFF;
    fen::St16(r, sweep + kSwTicks, ticks);
    fen::St32(r, sweep + kSwCurrent,
              ticks == 0 ? fen::Ld32(r, sweep + kSwTarget)
                         : fen::Ld32(r, sweep + kSwCurrent) + fen::Ld32(r, sweep + kSwStep));
    return ticks != 0;
}

// Returns a track's whole note list to the front of the engine's free list.
inline void ReturnNoteList(u32* r, u32 track, u32 block) {
    const u32 head = fen::Ld32(r, track + kTrNotes);
    if (head == 0) return;
    u32 note = head;
    for (;;) {
        FEN_CYCLES(5);
        fen::St8(r, note + kNoteInUse, 0);
        fen::St32(r, note + kNoteLength, 0xFFFFFFFF);
        if (fen::Ld32(r, note + kNoteNext) == 0) break;
        note = fen::Ld32(r, note + kNoteNext);
    }
    fen::St32(r, note + kNoteNext, fen::Ld32(r, block + kBlkFreeNotes));
    fen::St32(r, block + kBlkFreeNotes, head);
    fen::St32(r, track + kTrNotes, 0);
}

// ORs request bits into every channel of a track, the guard halfword held at 0.
inline void FlagTrackChannels(u32* r, u32 track, u32 bits, u32 guardPool) {
    const u32 kept = GuardTake(r, guardPool);
    for (u32 ch = fen::Ld32(r, track + kTrChannels); ch != 0; ch = fen::Ld32(r, ch + kChNext)) {
        FEN_CYCLES(5);
        fen::St16(r, ch + kChRequests, fen::Ld16(r, ch + kChRequests) | bits);
    }
    GuardRestore(r, guardPool, kept);
    FEN_CYCLES(2); // the guard store may let an interrupt in
}

// The volume sweep jumps to v (0..127): current and target v, no ticks left;
// the volume output follows and the channels are told.
inline void SetVolumeNow(u32* r, u32 track, u32 v, u32 reciprocalPool, u32 guardPool) {
    fen::St32(r, track + kTrVolumeSweep + kSwCurrent, fen::Lsl(v, 16));
    fen::St32(r, track + kTrVolumeSweep + kSwTarget, fen::Lsl(v, 16));
    fen::St16(r, track + kTrVolumeSweep + kSwTicks, 0);
    fen::St16(r, track + kTrVolumeOut, TrackVolumeOutput(r, track, fen::Ld32(r, reciprocalPool)));
    FlagTrackChannels(r, track, kReqVolume, guardPool);
}
// The same for the pan sweep.
inline void SetPanNow(u32* r, u32 track, u32 p, u32 guardPool) {
    fen::St32(r, track + kTrPanSweep + kSwCurrent, fen::Lsl(p, 16));
    fen::St32(r, track + kTrPanSweep + kSwTarget, fen::Lsl(p, 16));
    fen::St16(r, track + kTrPanSweep + kSwTicks, 0);
    fen::St16(r, track + kTrPanOut, TrackPanOutput(r, track));
    FlagTrackChannels(r, track, kReqPan, guardPool);
}
// A new transpose; the pitch output follows and the channels are told.
inline void SetTranspose(u32* r, u32 track, u32 transpose, u32 guardPool) {
    fen::St16(r, track + kTrTranspose, transpose);
    fen::St16(r, track + kTrPitchOut, TrackPitchOutput(r, track));
    FlagTrackChannels(r, track, kReqTimer, guardPool);
}
// The arguments of a stream's event routine for "stopped"; its address is
// the stream's +504.
inline void StreamStoppedArguments(u32* r, u32 stream) {
    r[0] = fen::Ld32(r, stream + kSmHandle), r[1] = kStreamStoppedEvent, r[2] = 0,
    r[3] = fen::Ld32(r, stream + kSmEventArg);
}

inline u32 Clamp0To127(u32 v) { return S(v) < 0 ? 0 : S(v) > 127 ? 127 : v; }

} // namespace sndeng
