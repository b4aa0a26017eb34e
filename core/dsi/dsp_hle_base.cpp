// The high-level DSP programs' common part: command and reply registers,
// semaphores, pipes in DSP data memory, the system pipe's audio and
// microphone messages, and the audio clock.
#include <algorithm>
#include <cstdio>

#include "core/dsi/dsi.h"
#include "core/dsi/dsp_hle.h"

namespace Tessarin::DSP_HLE {

namespace {

constexpr u32 kPageWords = 0x4000;
constexpr u16 kPositionParity = 0x8000;
constexpr u16 kReplyStarted = 0x0800;
constexpr u16 kSemaphorePipe = 0x8000;
constexpr u16 kCommandStop = 0x8000;
constexpr u32 kMaxScheduleDelay = 0x7FFFFFFF;

u16 PageWord(u8* const* pages, u32 address) {
    const u8* page = pages[(address >> 14) & 7];
    return page ? LoadLE<u16>(page + (address & (kPageWords - 1)) * 2) : 0;
}

void SetPageWord(u8* const* pages, u32 address, u16 value) {
    u8* page = pages[(address >> 14) & 7];
    if (page) StoreLE<u16>(page + (address & (kPageWords - 1)) * 2, value);
}

// The pipe record n, read from data page 0 each time: the ARM side may
// rewrite the table.
struct Pipe {
    u32 record;
    u16 buffer;
    u16 lengthBytes;
    u16 lengthWords;
    u16 readPos;
    u16 writePos;
    u16 number;
};

Pipe LoadPipe(const UcodeBase& p, u32 n) {
    const u32 r = kPipeTable + 5 * (n & 15);
    const u16 length = p.DataWord(r + 1);
    return {r, p.DataWord(r), length, u16(length / 2), p.DataWord(r + 2), p.DataWord(r + 3), p.DataWord(r + 4)};
}

u32 PositionIndex(u16 pos) { return (pos & 0x7FFF) >> 1; }

} // namespace

UcodeBase::UcodeBase(DSi& console) : Console(console) {}

void UcodeBase::Reset() {
    StopReceived = false;
    for (u32 i = 0; i < 3; i++) {
        CommandWord[i] = ReplyWord[i] = 0;
        CommandFull[i] = ReplyFull[i] = ReplyAction[i] = 0;
        ReplyActionParam[i] = 0;
    }
    SemaphoreFromArm = SemaphoreToArm = SemaphoreMask = 0;
    AudioActive = AudioHalve = false;
    AudioAddress = AudioRemaining = 0;
    AudioRing[0] = 0;
    AudioRingFill = AudioRingRead = AudioRingWrite = 0;
    MicActive = false;
    MicBatch[0] = 0;
    MicBatchFill = MicBatchRead = MicBatchWrite = 0;
}

void UcodeBase::DoSavestate(Savestate* s) {
    SavestateSection(s, "DSPH");
    SavestateBool32(s, StopReceived);
    SavestateBytes(s, CommandWord, sizeof(CommandWord));
    SavestateBytes(s, CommandFull, sizeof(CommandFull));
    SavestateBytes(s, ReplyWord, sizeof(ReplyWord));
    SavestateBytes(s, ReplyFull, sizeof(ReplyFull));
    SavestateBytes(s, ReplyAction, sizeof(ReplyAction));
    SavestateBytes(s, ReplyActionParam, sizeof(ReplyActionParam));
    s->Var(SemaphoreFromArm);
    s->Var(SemaphoreToArm);
    s->Var(SemaphoreMask);
    SavestateBool32(s, AudioActive);
    SavestateBool32(s, AudioHalve);
    s->Var(AudioAddress);
    s->Var(AudioRemaining);
    s->Var(AudioRingFill);
    s->Var(AudioRingRead);
    s->Var(AudioRingWrite);
    SavestateBytes(s, AudioRing, sizeof(AudioRing));
    SavestateBool32(s, MicActive);
    s->Var(MicBatchFill);
    s->Var(MicBatchRead);
    s->Var(MicBatchWrite);
    SavestateBytes(s, MicBatch, sizeof(MicBatch));
    if (!s->saving) {
        SavestateCheck(s, AudioRingFill <= 16 && AudioRingRead < 16 && AudioRingWrite < 16, "DSP audio ring");
        SavestateCheck(s, MicBatchFill <= 8 && MicBatchRead < 8 && MicBatchWrite < 8, "DSP microphone batch");
    }
}

u16 UcodeBase::ProgramRead(u32 address) { return PageWord(Console.NwramMapB[2], address); }
void UcodeBase::ProgramWrite(u32 address, u16 value) { SetPageWord(Console.NwramMapB[2], address, value); }
u16 UcodeBase::DataRead(u32 address) { return DataWord(address); }
void UcodeBase::DataWrite(u32 address, u16 value) { SetDataWord(address, value); }
u16 UcodeBase::DataWord(u32 address) const { return PageWord(Console.NwramMapC[2], address); }
void UcodeBase::SetDataWord(u32 address, u16 value) { SetPageWord(Console.NwramMapC[2], address, value); }

void UcodeBase::SendData(u8 index, u16 value) {
    index %= 3;
    if (CommandFull[index]) {
        std::printf("??? trying to write cmd but there's already one");
        return;
    }
    CommandWord[index] = value;
    CommandFull[index] = 1;
    if (index != 2 || StopReceived) return;
    if (value == kPipeSystem) {
        ProcessSystemPipe();
    } else if (value == kCommandStop) {
        PostReply(2, kCommandStop);
        StopReceived = true;
    }
    CommandFull[2] = 0;
}

u16 UcodeBase::RecvData(u8 index) {
    index %= 3;
    if (ReplyFull[index] != 1) return 0;
    const u16 value = ReplyWord[index];
    ReplyFull[index] = 0;
    if (ReplyAction[index]) {
        RunReplyAction(index);
        ReplyAction[index] = 0;
    }
    return value;
}

void UcodeBase::PostReply(u32 index, u16 value) {
    if (ReplyFull[index]) {
        std::printf("??? trying to write reply but there's already one");
        return;
    }
    ReplyWord[index] = value;
    ReplyFull[index] = 1;
    if (index == 0)
        Console.Dsp.IrqReply0();
    else if (index == 1)
        Console.Dsp.IrqReply1();
    else
        Console.Dsp.IrqReply2();
}

void UcodeBase::SetReplyAction(u32 index, u8 action, u32 param) {
    ReplyAction[index] = action;
    ReplyActionParam[index] = param;
    if (!ReplyFull[index]) {
        RunReplyAction(index);
        ReplyAction[index] = 0;
    }
}

void UcodeBase::RunReplyAction(u32 index) {
    if (index != 2) return;
    const u32 param = ReplyActionParam[2];
    switch (ReplyAction[2]) {
    case 1:
        PostReply(2, kReplyStarted);
        RaiseSemaphore(kSemaphorePipe);
        break;
    case 2: {
        const u16 done[4] = {0x0000, 0x1200, u16(param >> 16), u16(param)};
        PipeWriteWords(kPipeToArm, done, 4);
        break;
    }
    case 3: {
        const u16 ack[4] = {u16(param >> 16), u16(param), 0x0000, 0x2000};
        PipeWriteWords(kPipeToArm, ack, 4);
        break;
    }
    }
}

void UcodeBase::RaiseSemaphore(u16 bits) {
    SemaphoreToArm |= bits;
    if (SemaphoreToArm & ~SemaphoreMask) Console.Dsp.IrqSemaphore();
}

s32 UcodeBase::PipeWordCount(u32 n) const {
    const Pipe p = LoadPipe(*this, n);
    s32 bytes = s32(p.writePos & 0x7FFF) - s32(p.readPos & 0x7FFF);
    if ((p.writePos ^ p.readPos) & kPositionParity) bytes += p.lengthBytes;
    if (bytes & 1) std::printf("HUH? pipe length is odd? (%d)\n", bytes);
    return bytes / 2;
}

// Buffer word `index` of a pipe. The sum picks the page, so an index past
// the page the buffer starts in reaches the next page instead of running
// off the end of this one.
u32 UcodeBase::PipeReadWords(u32 n, u16* dest, u32 count) {
    const Pipe p = LoadPipe(*this, n);
    u32 index = PositionIndex(p.readPos);
    u16 parity = p.readPos & kPositionParity;
    u32 copied = 0;
    while (copied < count && u16((index << 1) | parity) != (p.writePos & 0xFFFE)) {
        dest[copied++] = DataWord(p.buffer + index);
        if (++index == p.lengthWords) {
            index = 0;
            parity ^= kPositionParity;
        }
    }
    SetDataWord(p.record + 2, u16(((index << 1) & 0x7FFE) | parity));
    PostReply(2, p.number);
    RaiseSemaphore(kSemaphorePipe);
    return copied;
}

u32 UcodeBase::PipeWriteWords(u32 n, const u16* source, u32 count) {
    const Pipe p = LoadPipe(*this, n);
    const u32 readIndex = PositionIndex(p.readPos);
    const u16 readParity = p.readPos & kPositionParity;
    u32 index = PositionIndex(p.writePos);
    u16 parity = p.writePos & kPositionParity;
    u32 written = 0;
    if (index == readIndex && parity != readParity) {
        PlatformLog(LogError, "DSP_HLE: PIPE %d IS FULL!!\n", int(p.number));
    } else {
        while (written < count) {
            SetDataWord(p.buffer + index, source[written++]);
            if (++index == p.lengthWords) {
                index = 0;
                parity ^= kPositionParity;
            }
            if (index == readIndex) {
                PlatformLog(LogError, "DSP_HLE: PIPE %d IS FULL!!\n", int(p.number));
                break;
            }
        }
    }
    SetDataWord(p.record + 3, u16(((index << 1) & 0x7FFE) | parity));
    PostReply(2, p.number);
    RaiseSemaphore(kSemaphorePipe);
    return written;
}

void UcodeBase::ArmReadBlock(u8* dest, u32 address, u32 bytes) {
    if ((address & 2) && bytes >= 2) {
        StoreLE<u16>(dest, Console.ARM9Read16(address));
        dest += 2, address += 2, bytes -= 2;
    }
    for (; bytes >= 4; dest += 4, address += 4, bytes -= 4) StoreLE<u32>(dest, Console.ARM9Read32(address));
    if (bytes >= 2) StoreLE<u16>(dest, Console.ARM9Read16(address));
}

void UcodeBase::ArmWriteBlock(const u8* source, u32 address, u32 bytes) {
    if ((address & 2) && bytes >= 2) {
        Console.ARM9Write16(address, LoadLE<u16>(source));
        source += 2, address += 2, bytes -= 2;
    }
    for (; bytes >= 4; source += 4, address += 4, bytes -= 4) Console.ARM9Write32(address, LoadLE<u32>(source));
    if (bytes >= 2) Console.ARM9Write16(address, LoadLE<u16>(source));
}

void UcodeBase::ScheduleJob(u64 delay, u32 param) {
    Console.ScheduleEvent(Event_DSi_DspHle, false, s32(std::min<u64>(delay, kMaxScheduleDelay)), 0, param);
}

void UcodeBase::Start() {
    for (u32 n = 0; n < 16; n++) {
        const u32 r = kPipeTable + 5 * n;
        SetDataWord(r, u16(kPipeBuffers + 0x100 * n));
        SetDataWord(r + 1, kPipeBufferBytes);
        SetDataWord(r + 2, 0);
        SetDataWord(r + 3, 0);
        SetDataWord(r + 4, u16(n));
    }
    PostReply(0, 1);
    PostReply(1, 1);
    PostReply(2, 1);
    SetReplyAction(2, 1, 0);
}

void UcodeBase::InitMicRing() {
    SetDataWord(kMicRingDescriptor, kMicRingData);
    SetDataWord(kMicRingDescriptor + 1, kMicRingLength);
    SetDataWord(kMicRingDescriptor + 2, 0);
    for (u32 i = 0; i < kMicRingLength; i++) SetDataWord(kMicRingData + i, 0);
}

void UcodeBase::ProcessSystemPipe() {
    if (PipeWordCount(kPipeSystem) < 8) return;
    u16 w[8];
    PipeReadWords(kPipeSystem, w, 8);
    const u32 kind = w[1] >> 12, subKind = (w[1] >> 8) & 0xF;
    if (kind == 1 && subKind == 1) {
        AudioHalve = (w[1] >> 1) & 1;
        AudioAddress = (u32(w[2]) << 16) | w[3];
        AudioRemaining = (u32(w[4]) << 16) | w[5];
        AudioActive = true;
        if (AudioRingFill == 0) FillAudioRing();
    } else if (kind == 2) {
        if (subKind == 1) {
            MicActive = true;
            MicBatchFill = MicBatchRead = MicBatchWrite = 0;
            MicBatch[0] = 0;
            MicStart(Console.mic, kMicUserDsp);
            InitMicRing();
        } else if (subKind == 2) {
            MicResetUser(Console.mic, kMicUserDsp);
            MicActive = false;
            InitMicRing();
        }
        SetReplyAction(2, 3, (u32(w[0]) << 16) | w[1]);
    }
}

void UcodeBase::PushAudio(s16 sample) {
    AudioRing[AudioRingWrite] = sample;
    AudioRingWrite = (AudioRingWrite + 1) & 15;
    AudioRingFill++;
}

void UcodeBase::FillAudioRing() {
    while (AudioRingFill <= 15) {
        s32 sample = s16(Console.ARM9Read16(AudioAddress));
        if (AudioHalve && ProgramVersion != kSoundAppVersion) sample = (sample + (sample >> 15)) >> 1;
        // Each source sample fills two entries: the DSP plays at twice the
        // rate of the data it is given.
        PushAudio(s16(sample));
        if (AudioRingFill < 16) PushAudio(s16(sample));
        AudioAddress += 2;
        if (--AudioRemaining == 0) {
            AudioActive = false;
            SetReplyAction(2, 2, 0);
            return;
        }
    }
}

void UcodeBase::FlushMicBatch() {
    u32 write = DataWord(kMicRingDescriptor + 2);
    const u32 length = DataWord(kMicRingDescriptor + 1);
    for (u32 i = 0; i < 8; i++) {
        SetDataWord(kMicRingData + (write & 0x3FFF), u16(MicBatch[MicBatchRead]));
        MicBatchRead = (MicBatchRead + 1) & 7;
        if (++write == length) write = 0;
    }
    SetDataWord(kMicRingDescriptor + 2, u16(write));
    MicBatchFill = 0;
}

void UcodeBase::SampleClock(s16 output[2], s16 input) {
    if (MicActive && MicBatchFill <= 7) {
        MicBatch[MicBatchWrite] = input;
        MicBatchWrite = (MicBatchWrite + 1) & 7;
        if (++MicBatchFill == 8) FlushMicBatch();
    }
    if (AudioRingFill == 0 && AudioActive) FillAudioRing();
    if (AudioRingFill == 0) {
        output[0] = output[1] = 0;
        return;
    }
    output[0] = AudioRing[AudioRingRead];
    AudioRingRead = (AudioRingRead + 1) & 15;
    AudioRingFill--;
    if (AudioRingFill == 0) {
        output[1] = output[0];
        return;
    }
    output[1] = AudioRing[AudioRingRead];
    AudioRingRead = (AudioRingRead + 1) & 15;
    AudioRingFill--;
}

} // namespace Tessarin::DSP_HLE
