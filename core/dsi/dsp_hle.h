// Tessarin::DSP_HLE: high-level replacements of the DSi's known DSP
// programs. They answer the ARM side through the same back-end operations as
// the interpreter: the base (UcodeBase) speaks the command, reply, semaphore
// and pipe protocol, the start-up handshake, the system messages of pipe 5
// (audio output from ARM memory, microphone capture into DSP memory) and the
// per-sample audio clock; each program adds its own jobs, which run on
// scheduler event 18 after a delay that models the DSP's running time.
//
// DSP data page 0 holds the pipe table at word 0x0800 (16 records of five
// words: buffer address, length in bytes, read and write position, pipe
// number), the pipe buffers at 0x1000 + 0x100 n and the microphone ring at
// 0x2000. Positions hold the word index times two in bits 1-14 and a wrap
// parity in bit 15.
#pragma once

#include "core/dsi/dsp_interface.h"
#include "core/platform.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class DSi;

namespace DSP_HLE {

constexpr u32 kPipeTable = 0x0800;
constexpr u32 kPipeBuffers = 0x1000;
constexpr u32 kPipeBufferBytes = 0x200;
constexpr u32 kMicRingDescriptor = 0x2000;
constexpr u32 kMicRingData = 0x2003;
constexpr u32 kMicRingLength = 0x1000;
// Pipes: the base reads 5 and writes 4; the programs read 7 and write 6.
enum : u32 { kPipeToArm = 4, kPipeSystem = 5, kPipeProgramOut = 6, kPipeProgramIn = 7 };
// ProgramVersion of the AAC program of the DSi sound application.
constexpr u32 kSoundAppVersion = 0xFFFFFFFF;

class UcodeBase : public DSPInterface {
public:
    explicit UcodeBase(DSi& console);

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    u32 GetStatusWord() const override { return (ProgramClass << 16) | (ProgramVersion & 0xFFFF); }
    bool SendDataIsEmpty(u8 index) const override { return !CommandFull[index % 3]; }
    void SendData(u8 index, u16 value) override;
    bool RecvDataIsReady(u8 index) const override { return ReplyFull[index % 3]; }
    u16 RecvData(u8 index) override;
    void SetSemaphore(u16 bits) override { SemaphoreFromArm |= bits; }
    void ClearSemaphore(u16 bits) override { SemaphoreToArm &= u16(~bits); }
    void MaskSemaphore(u16 bits) override { SemaphoreMask = bits; }
    u16 GetSemaphore() const override { return SemaphoreToArm; }
    u16 ProgramRead(u32 address) override;
    void ProgramWrite(u32 address, u16 value) override;
    u16 DataRead(u32 address) override;
    void DataWrite(u32 address, u16 value) override;
    u16 MmioRead(u16) override { return 0; }
    void MmioWrite(u16, u16) override {}
    u16 AhbmStatusSourceHigh() const override { return 0; }
    u16 AhbmStatusDestHigh() const override { return 0; }
    u16 AhbmStatusUnitSize(u16) const override { return 0; }
    u16 AhbmStatusDirection(u16) const override { return 0; }
    u16 AhbmStatusDmaChannelMask(u16) const override { return 0; }
    u16 AhbmRead16(u32) override { return 0; }
    void AhbmWrite16(u32, u16) override {}
    u32 AhbmRead32(u32) override { return 0; }
    void AhbmWrite32(u32, u32) override {}
    void Start() override;
    // The programs advance only through their scheduler event.
    void Run(u32) override {}
    void SampleClock(s16 output[2], s16 input) override;

    // Scheduler event 18, reached through the DSP unit.
    virtual void JobEvent(u32 param) { (void)param; }

    void PostReply(u32 index, u16 value);
    void SetReplyAction(u32 index, u8 action, u32 param);
    void RunReplyAction(u32 index);
    void RaiseSemaphore(u16 bits);
    // Pipes, by number 0-15, through their records in data page 0.
    s32 PipeWordCount(u32 pipe) const;
    u32 PipeReadWords(u32 pipe, u16* dest, u32 count);
    u32 PipeWriteWords(u32 pipe, const u16* source, u32 count);
    // Word of the DSP data or code space; unmapped pages read 0 and drop writes.
    u16 DataWord(u32 address) const;
    void SetDataWord(u32 address, u16 value);
    // ARM9 memory through the console's bus.
    void ArmReadBlock(u8* dest, u32 address, u32 bytes);
    void ArmWriteBlock(const u8* source, u32 address, u32 bytes);
    // Schedules the program's event; the delay is clamped to what the
    // scheduler takes.
    void ScheduleJob(u64 delay, u32 param);

    DSi& Console;
    u32 ProgramClass = 0;
    u32 ProgramVersion = 0;
    bool StopReceived = false;
    u16 CommandWord[3] = {};
    u8 CommandFull[3] = {};
    u16 ReplyWord[3] = {};
    u8 ReplyFull[3] = {};
    u8 ReplyAction[3] = {};
    u32 ReplyActionParam[3] = {};
    u16 SemaphoreFromArm = 0;
    u16 SemaphoreToArm = 0;
    u16 SemaphoreMask = 0;
    bool AudioActive = false;
    bool AudioHalve = false;
    u32 AudioAddress = 0;
    u32 AudioRemaining = 0;
    s16 AudioRing[16] = {};
    u32 AudioRingFill = 0;
    u32 AudioRingRead = 0;
    u32 AudioRingWrite = 0;
    bool MicActive = false;
    s16 MicBatch[8] = {};
    u32 MicBatchFill = 0;
    u32 MicBatchRead = 0;
    u32 MicBatchWrite = 0;

private:
    void ProcessSystemPipe();
    void FillAudioRing();
    void PushAudio(s16 sample);
    void FlushMicBatch();
    void InitMicRing();
};

// The AAC decoder behind the AAC program: the platform's, unless a caller
// names another.
struct AacDecoderOps {
    PlatformAacDecoder* (*Init)();
    void (*Free)(PlatformAacDecoder* decoder);
    bool (*Configure)(PlatformAacDecoder* decoder, int sampleRate, int channels);
    bool (*DecodeFrame)(PlatformAacDecoder* decoder, const u8* frame, int length, s16* output, int outputSize);
};
extern const AacDecoderOps kPlatformAacDecoder;

constexpr u32 kAacMaxFrame = 1700;
constexpr u32 kAacMaxRate = 48000;
constexpr u32 kAacFrameSamples = 1024;

class AACUcode final : public UcodeBase {
public:
    AACUcode(DSi& console, s32 version, const AacDecoderOps& decoder = kPlatformAacDecoder);
    ~AACUcode() override;

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void SendData(u8 index, u16 value) override;
    void JobEvent(u32 result) override;

    void AacTakeCommand();
    void AacDecodeFrame();

    u8 AacState = 0;
    u16 AacCommand = 0;
    u8 AacParamCount = 0;
    u16 AacParams[10] = {};
    PlatformAacDecoder* AacDecoder = nullptr;
    u8 AacFrame[kAacMaxFrame] = {};
    s16 AacOutput[2 * kAacFrameSamples] = {};
    s32 AacConfiguredRate = -1;
    s32 AacConfiguredChannels = -1;

private:
    AacDecoderOps Decoder;
};

// ITU-T G.711 conversions between 16-bit samples and 8-bit codes.
u8 G711ALawEncode(s16 sample);
u8 G711MuLawEncode(s16 sample);
s16 G711ALawDecode(u8 code);
s16 G711MuLawDecode(u8 code);

class G711Ucode final : public UcodeBase {
public:
    G711Ucode(DSi& console, s32 version);

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void SendData(u8 index, u16 value) override;
    void JobEvent(u32 param) override;

    void G711StartJob();
    void G711RunJob();

    u8 G711Busy = 0;
    u16 G711Params[8] = {};
};

// Weight of the bicubic kernel (parameter -1) at distance t / 1024, before
// it is halved.
s32 CubicWeight(u32 t);

class GraphicsUcode final : public UcodeBase {
public:
    GraphicsUcode(DSi& console, s32 version);

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void SendData(u8 index, u16 value) override;
    void JobEvent(u32 param) override;

    void GraphicsAdvance();
    void GraphicsRunJob();
    void ScaleNearest();
    void ScaleBilinear();
    void ScaleBicubic();
    void ScaleOneThird();
    void ConvertYuvToRgb();

    u8 JobState = 0;
    u16 JobCommand = 0;
    u16 JobParams[14] = {};

private:
    template <typename Pixel>
    void ScaleByRatio(u32 maxWidth, u32 rowsHeld, u32 start, u32 margin, Pixel pixel);
};

} // namespace DSP_HLE
} // namespace Tessarin
