// The high-level AAC and G.711 programs. The AAC program collects ten
// parameter words on command register 1, has the platform's decoder decode
// one frame from ARM memory and posts a result code on reply register 0; the
// G.711 program takes 8-word jobs from pipe 7, converts samples in ARM memory
// and reports each finished job in pipe 6.
#include <algorithm>
#include <iterator>

#include "core/dsi/dsi.h"
#include "core/dsi/dsp_hle.h"

namespace Tessarin::DSP_HLE {

namespace {

// Result codes of an AAC frame, and the time the DSP takes to reach them.
enum : u32 { kAacDone = 0, kAacBadParams = 1, kAacFailed = 2 };
constexpr u32 kAacBadParamsCycles = 256;
constexpr u32 kAacFailedCycles = 512;
constexpr u32 kAacMonoCycles = 60000;
constexpr u32 kAacStereoCycles = 115000;

constexpr u32 kG711JobWords = 8;
constexpr u32 kJobStartCycles = 200;

u32 Join(u16 high, u16 low) { return (u32(high) << 16) | low; }

} // namespace

const AacDecoderOps kPlatformAacDecoder = {PlatformAacInit, PlatformAacFree, PlatformAacConfigure,
                                           PlatformAacDecodeFrame};

// ---------------------------------------------------------------------------
// AAC

AACUcode::AACUcode(DSi& console, s32 version, const AacDecoderOps& decoder) : UcodeBase(console), Decoder(decoder) {
    ProgramClass = 0;
    ProgramVersion = u32(version);
    AacDecoder = Decoder.Init();
    if (!AacDecoder) PlatformLog(LogError, "DSP_HLE: failed to initialize AAC decoder\n");
    if (ProgramVersion == kSoundAppVersion)
        PlatformLog(LogInfo, "DSP_HLE: initializing AAC decoder ucode (DSi sound app)\n");
    else
        PlatformLog(LogInfo, "DSP_HLE: initializing AAC SDK ucode version %02X\n", ProgramVersion);
}

AACUcode::~AACUcode() {
    if (AacDecoder) Decoder.Free(AacDecoder);
}

void AACUcode::Reset() {
    UcodeBase::Reset();
    AacState = 0;
    AacCommand = 0;
    AacParamCount = 0;
    std::fill(std::begin(AacParams), std::end(AacParams), 0);
    std::fill(std::begin(AacFrame), std::end(AacFrame), 0);
    std::fill(std::begin(AacOutput), std::end(AacOutput), 0);
    AacConfiguredRate = AacConfiguredChannels = -1;
}

void AACUcode::DoSavestate(Savestate* s) {
    UcodeBase::DoSavestate(s);
    s->Var(AacState);
    s->Var(AacCommand);
    s->Var(AacParamCount);
    SavestateBytes(s, AacParams, sizeof(AacParams));
    if (!s->saving) {
        SavestateCheck(s, AacState <= 2 && AacParamCount <= 10, "AAC program state");
        AacConfiguredRate = AacConfiguredChannels = -1;
    }
}

void AACUcode::SendData(u8 index, u16 value) {
    UcodeBase::SendData(index, value);
    index %= 3;
    if (index == 2)
        CommandFull[2] = 0;
    else if (index == 1)
        AacTakeCommand();
}

void AACUcode::AacTakeCommand() {
    const u16 value = CommandWord[1];
    switch (AacState) {
    case 0:
        if (value == 1) {
            AacState = 1;
            AacCommand = 1;
            AacParamCount = 0;
        }
        CommandFull[1] = 0;
        break;
    case 1:
        AacParams[AacParamCount++] = value;
        CommandFull[1] = 0;
        if (AacParamCount == 10) {
            AacState = 2;
            AacDecodeFrame();
        }
        break;
    default:
        // The word waits in the register until the frame is finished.
        break;
    }
}

void AACUcode::AacDecodeFrame() {
    const u32 length = AacParams[0];
    const u32 rate = Join(AacParams[1], AacParams[2]);
    const u32 channels = AacParams[3];
    const u32 frame = Join(AacParams[4], AacParams[5]);
    const u32 left = Join(AacParams[6], AacParams[7]);
    const u32 right = Join(AacParams[8], AacParams[9]);

    if (length == 0 || length > kAacMaxFrame || rate == 0 || rate > kAacMaxRate || (channels != 1 && channels != 2) ||
        frame == 0 || left == 0 || (channels == 2 && right == 0)) {
        ScheduleJob(kAacBadParamsCycles, kAacBadParams);
        return;
    }
    for (u32 i = 0; i < length; i++) AacFrame[i] = Console.ARM9Read8(frame + i);
    // A frame shorter than four bytes is judged with what the buffer still
    // holds after it.
    if (!AacFrame[0] && !AacFrame[1] && !AacFrame[2] && !AacFrame[3]) {
        PlatformLog(LogWarn, "DSP_HLE: skipping zero AAC frame, addr=%08X len=%d\n", frame, int(length));
        ScheduleJob(kAacFailedCycles, kAacFailed);
        return;
    }
    if (s32(rate) != AacConfiguredRate || s32(channels) != AacConfiguredChannels) {
        if (!Decoder.Configure(AacDecoder, int(rate), int(channels))) {
            PlatformLog(LogWarn, "DSP_HLE: AAC decoder configuration failed, freq=%d chan=%d\n", int(rate),
                        int(channels));
            AacConfiguredRate = AacConfiguredChannels = -1;
            ScheduleJob(kAacFailedCycles, kAacFailed);
            return;
        }
        AacConfiguredRate = s32(rate);
        AacConfiguredChannels = s32(channels);
    }
    if (!Decoder.DecodeFrame(AacDecoder, AacFrame, int(length), AacOutput, int(sizeof(AacOutput)))) {
        PlatformLog(LogWarn, "DSP_HLE: AAC decoding failed, frame addr=%08X len=%d\n", frame, int(length));
        AacConfiguredRate = AacConfiguredChannels = -1;
        ScheduleJob(kAacFailedCycles, kAacFailed);
        return;
    }
    for (u32 i = 0; i < kAacFrameSamples; i++) {
        Console.ARM9Write16(left + 2 * i, u16(AacOutput[2 * i]));
        if (channels == 2) Console.ARM9Write16(right + 2 * i, u16(AacOutput[2 * i + 1]));
    }
    ScheduleJob(channels == 2 ? kAacStereoCycles : kAacMonoCycles, kAacDone);
}

void AACUcode::JobEvent(u32 result) {
    AacState = 0;
    AacParamCount = 0;
    PostReply(0, u16(result));
    if (CommandFull[1]) AacTakeCommand();
}

// ---------------------------------------------------------------------------
// G.711

u8 G711ALawEncode(s16 sample) {
    static constexpr s32 kSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    s32 v = sample >> 3;
    u8 mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        v = -v - 1;
    }
    if (v > 0xFFF) return 0x7F ^ mask;
    u32 s = 0;
    while (v > kSegmentEnd[s]) s++;
    const u32 step = s <= 1 ? (v >> 1) & 0xF : (v >> s) & 0xF;
    return u8(((s << 4) | step) ^ mask);
}

u8 G711MuLawEncode(s16 sample) {
    static constexpr s32 kSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    s32 v = sample >> 2;
    u8 mask = 0xFF;
    if (v < 0) {
        mask = 0x7F;
        v = -v;
    }
    if (v > 8158) return 0x7F ^ mask;
    v += 33;
    u32 s = 0;
    while (v > kSegmentEnd[s]) s++;
    return u8(((s << 4) | ((v >> (s + 1)) & 0xF)) ^ mask);
}

s16 G711ALawDecode(u8 code) {
    const u32 c = code ^ 0x55u;
    s32 t = s32(c & 0xF) << 4;
    const u32 s = (c >> 4) & 7;
    if (s == 0)
        t += 8;
    else
        t = (t + 0x108) << (s - 1);
    return s16((code & 0x80) ? t : -t);
}

s16 G711MuLawDecode(u8 code) {
    const u32 c = u8(~code);
    const s32 t = ((s32(c & 0xF) << 3) + 0x84) << ((c >> 4) & 7);
    return s16((c & 0x80) ? 0x84 - t : t - 0x84);
}

G711Ucode::G711Ucode(DSi& console, s32 version) : UcodeBase(console) {
    ProgramClass = 2;
    ProgramVersion = u32(version);
    PlatformLog(LogInfo, "DSP_HLE: initializing G711 SDK ucode version %02X\n", ProgramVersion);
}

void G711Ucode::Reset() {
    UcodeBase::Reset();
    G711Busy = 0;
    std::fill(std::begin(G711Params), std::end(G711Params), 0);
}

void G711Ucode::DoSavestate(Savestate* s) {
    UcodeBase::DoSavestate(s);
    s->Var(G711Busy);
    SavestateBytes(s, G711Params, sizeof(G711Params));
}

void G711Ucode::SendData(u8 index, u16 value) {
    UcodeBase::SendData(index, value);
    if (index % 3 != 2) return;
    if (value == kPipeProgramIn) G711StartJob();
    CommandFull[2] = 0;
}

void G711Ucode::G711StartJob() {
    if (G711Busy) return;
    if (PipeWordCount(kPipeProgramIn) < s32(kG711JobWords)) return;
    PipeReadWords(kPipeProgramIn, G711Params, kG711JobWords);
    const u64 count = Join(G711Params[6], G711Params[7]);
    const u32 law = G711Params[1] & 0xFF;
    const bool encode = ((G711Params[1] >> 8) & 0xF) == 1;
    const u64 delay = (law != 1 && law != 2) ? 1000 : count * (encode ? 31 : 14);
    G711Busy = 1;
    ScheduleJob(delay + kJobStartCycles, 0);
}

void G711Ucode::JobEvent(u32) { G711RunJob(); }

void G711Ucode::G711RunJob() {
    if (!G711Busy) return;
    const u32 law = G711Params[1] & 0xFF;
    const bool encode = ((G711Params[1] >> 8) & 0xF) == 1;
    const u32 source = Join(G711Params[2], G711Params[3]);
    const u32 dest = Join(G711Params[4], G711Params[5]);
    const u32 count = Join(G711Params[6], G711Params[7]);
    if (law == 1 || law == 2) {
        for (u32 i = 0; i < count; i++) {
            if (encode) {
                const s16 x = s16(Console.ARM9Read16(source + 2 * i));
                Console.ARM9Write8(dest + i, law == 1 ? G711ALawEncode(x) : G711MuLawEncode(x));
            } else {
                const u8 code = Console.ARM9Read8(source + i);
                Console.ARM9Write16(dest + 2 * i, u16(law == 1 ? G711ALawDecode(code) : G711MuLawDecode(code)));
            }
        }
    }
    const u16 done[2] = {G711Params[6], G711Params[7]};
    PipeWriteWords(kPipeProgramOut, done, 2);
    G711Busy = 0;
    G711StartJob();
}

} // namespace Tessarin::DSP_HLE
