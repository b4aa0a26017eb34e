// The DSi DSP unit's register window, data port, timing and choice of back
// end, against a back end that records what reaches it.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dsi/dsp_hle.h"
#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_dsp_test {
namespace {

using dsi_test::MakeDsi;
using dsi_test::MakeDsiArgs;

constexpr u32 kDspBase = 0x04004300;

std::string Hex(u32 v, int digits = 1) {
    char text[16];
    std::snprintf(text, sizeof(text), "%0*X", digits, v);
    return text;
}

// Records every call; memory reads answer with a value derived from the
// address so the test can tell where a word came from.
class RecordingBackend final : public DSPInterface {
public:
    void Reset() override { Note("Reset"); }
    void DoSavestate(Savestate* s) override {
        SavestateSection(s, "FAKE");
        s->Var(semaphore);
    }
    u32 GetStatusWord() const override { return kDspInterpreterStatus; }
    bool SendDataIsEmpty(u8 i) const override { return !commandPending[i]; }
    void SendData(u8 i, u16 v) override { Note("SendData(" + Hex(i) + "," + Hex(v) + ")"); }
    bool RecvDataIsReady(u8 i) const override { return replyReady[i]; }
    u16 RecvData(u8 i) override {
        Note("RecvData(" + Hex(i) + ")");
        return u16(0xAA00 + i);
    }
    void SetSemaphore(u16 v) override { Note("SetSemaphore(" + Hex(v) + ")"); }
    void ClearSemaphore(u16 v) override {
        Note("ClearSemaphore(" + Hex(v) + ")");
        semaphore &= u16(~v);
    }
    void MaskSemaphore(u16 v) override { Note("MaskSemaphore(" + Hex(v) + ")"); }
    u16 GetSemaphore() const override { return semaphore; }
    u16 ProgramRead(u32 a) override { return Read("ProgramRead", a, 0x5000); }
    void ProgramWrite(u32 a, u16 v) override { Note("ProgramWrite(" + Hex(a) + "," + Hex(v) + ")"); }
    u16 DataRead(u32 a) override { return Read("DataRead", a, 0xD000); }
    void DataWrite(u32 a, u16 v) override { Note("DataWrite(" + Hex(a) + "," + Hex(v) + ")"); }
    u16 MmioRead(u16 a) override { return Read("MmioRead", a, 0x1000); }
    void MmioWrite(u16 a, u16 v) override { Note("MmioWrite(" + Hex(a) + "," + Hex(v) + ")"); }
    u16 AhbmStatusSourceHigh() const override { return 0x7777; }
    u16 AhbmStatusDestHigh() const override { return destHigh; }
    u16 AhbmStatusUnitSize(u16) const override { return unitSize; }
    u16 AhbmStatusDirection(u16) const override { return direction; }
    u16 AhbmStatusDmaChannelMask(u16) const override { return channelMask; }
    u16 AhbmRead16(u32 a) override { return Read("AhbmRead16", a, 0x6000); }
    void AhbmWrite16(u32 a, u16 v) override { Note("AhbmWrite16(" + Hex(a) + "," + Hex(v) + ")"); }
    u32 AhbmRead32(u32 a) override { return Read("AhbmRead32", a, 0x7000); }
    void AhbmWrite32(u32 a, u32 v) override { Note("AhbmWrite32(" + Hex(a) + "," + Hex(v) + ")"); }
    void Start() override { Note("Start"); }
    void Run(u32 cycles) override {
        runs.push_back(cycles);
        if (throwOnRun) throw std::runtime_error("trap");
    }
    void SampleClock(s16 output[2], s16 input) override {
        output[0] = s16(input + 1);
        output[1] = s16(-input);
    }

    u16 Read(const char* what, u32 a, u16 tag) {
        Note(std::string(what) + "(" + Hex(a) + ")");
        return u16(tag | (a & 0xFFF));
    }
    void Note(const std::string& call) { calls += (calls.empty() ? "" : " ") + call; }
    std::string Take() {
        std::string c = calls;
        calls.clear();
        return c;
    }

    std::string calls;
    std::vector<u32> runs;
    bool replyReady[3] = {};
    bool commandPending[3] = {};
    u16 semaphore = 0;
    u16 destHigh = 0, unitSize = 0, direction = 0, channelMask = 0;
    bool throwOnRun = false;
};

std::unique_ptr<DSPInterface> MakeRecording(DSi_DSP&) { return std::make_unique<RecordingBackend>(); }

struct Fixture {
    std::unique_ptr<DSi> d;
    Fixture(bool hle = false) {
        DSiArgs args = MakeDsiArgs();
        args.dspInterpreter = MakeRecording;
        args.dspHle = hle;
        d = MakeDsi(std::move(args));
    }
    RecordingBackend* Back() const { return dynamic_cast<RecordingBackend*>(d->Dsp.Backend.get()); }
    u16 R16(u32 o) { return d->ARM9IORead16(kDspBase + o); }
    void W16(u32 o, u16 v) { d->ARM9IOWrite16(kDspBase + o, v); }
    bool Irq() {
        const bool raised = d->IF[0] & (1u << IRQ_DSi_Dsp);
        d->IF[0] &= ~(1u << IRQ_DSi_Dsp);
        return raised;
    }
};

TEST(DsiDsp, RegisterWindow) {
    struct Case {
        u32 size; // 8, 16 or 32
        bool write;
        u32 offset;
        u32 value; // written, or expected on a read
        const char* calls;
    };
    // Applied in order on one unit; the window repeats every 0x40 bytes.
    const Case cases[] = {
        {16, true, 0x10, 0x1234, "SetSemaphore(1234)"},
        {16, false, 0x10, 0x1234, ""},
        {8, false, 0x11, 0x12, ""},
        {16, true, 0x54, 0x00F0, "MaskSemaphore(F0)"},
        {16, false, 0x14, 0x00F0, ""},
        {8, false, 0x14, 0xF0, ""},
        {16, true, 0x18, 0x0003, "ClearSemaphore(3)"},
        {16, false, 0x18, 0, ""},
        {16, true, 0x04, 0x0ABC, ""},
        {16, false, 0x04, 0, ""},
        {16, true, 0x20, 0x1111, "SendData(0,1111)"},
        {16, true, 0x28, 0x2222, "SendData(1,2222)"},
        {32, true, 0xB0, 0xFFFF3333, "SendData(2,3333)"},
        {16, false, 0x20, 0x1111, ""},
        {16, false, 0xE8, 0x2222, ""},
        {32, false, 0x30, 0x3333, ""},
        {16, false, 0x24, 0xAA00, "RecvData(0)"},
        {16, false, 0x2C, 0xAA01, "RecvData(1)"},
        {32, false, 0x34, 0xAA02, "RecvData(2)"},
        {8, false, 0x24, 0, ""},
        {8, true, 0x10, 0x55, ""},
        {16, false, 0x10, 0x1234, ""},
        {16, true, 0x0C, 0xFFFF, ""},
        {16, true, 0x1C, 0xFFFF, ""},
        {16, true, 0x3E, 0xFFFF, ""},
        {16, false, 0x38, 0, ""},
    };
    Fixture f;
    RecordingBackend* b = f.Back();
    ASSERT_NE(b, nullptr);
    b->Take();
    for (const Case& c : cases) {
        const u32 addr = kDspBase + c.offset;
        u32 read = 0;
        if (c.write) {
            if (c.size == 8)
                f.d->ARM9IOWrite8(addr, u8(c.value));
            else if (c.size == 16)
                f.d->ARM9IOWrite16(addr, u16(c.value));
            else
                f.d->ARM9IOWrite32(addr, c.value);
        } else {
            read = c.size == 8    ? f.d->ARM9IORead8(addr)
                   : c.size == 16 ? f.d->ARM9IORead16(addr)
                                  : f.d->ARM9IORead32(addr);
            EXPECT_EQ(read, c.value) << "read " << c.size << " at " << Hex(c.offset);
        }
        EXPECT_EQ(b->Take(), c.calls) << (c.write ? "write " : "read ") << c.size << " at " << Hex(c.offset);
    }
}

TEST(DsiDsp, StatusRegister) {
    struct Case {
        bool backend;
        u32 fifoWords;
        bool reply[3];
        bool command[3];
        u16 status;
    };
    const Case cases[] = {
        {false, 0, {}, {}, 0x0100},
        {true, 0, {}, {}, 0x0100},
        {true, 1, {}, {}, 0x0141},
        {true, 16, {}, {}, 0x0161},
        {true, 0, {true, false, true}, {}, 0x1500},
        {true, 0, {}, {false, true, false}, 0x4100},
        {true, 0, {true, true, true}, {true, true, true}, 0xFD00},
        {false, 3, {true}, {true}, 0x0141},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (!c.backend) {
            f.d->Dsp.DeleteBackend();
        } else {
            for (int i = 0; i < 3; i++) {
                f.Back()->replyReady[i] = c.reply[i];
                f.Back()->commandPending[i] = c.command[i];
            }
        }
        for (u32 i = 0; i < c.fifoWords; i++) f.d->Dsp.ReadFifo.Push(0);
        EXPECT_EQ(f.R16(0x0C), c.status) << "case status " << Hex(c.status);
        EXPECT_EQ(f.d->ARM9IORead8(kDspBase + 0x0D), c.status >> 8);
    }
}

TEST(DsiDsp, ReplyAndSemaphoreInterrupts) {
    struct Case {
        u16 config;
        u32 reply;
        bool irq;
    };
    const Case cases[] = {
        {0x0000, 0, false}, {0x0200, 0, true},  {0x0200, 1, false}, {0x0400, 1, true},
        {0x0800, 2, true},  {0x0600, 2, false}, {0x0E00, 2, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.W16(0x08, c.config);
        f.Irq();
        if (c.reply == 0)
            f.d->Dsp.IrqReply0();
        else if (c.reply == 1)
            f.d->Dsp.IrqReply1();
        else
            f.d->Dsp.IrqReply2();
        EXPECT_EQ(f.Irq(), c.irq) << "config " << Hex(c.config) << " reply " << c.reply;
    }

    // The semaphore interrupt stays pending in the status until the DSP's
    // semaphore word is clear.
    Fixture f;
    f.Back()->semaphore = 0x8001;
    f.d->Dsp.IrqSemaphore();
    EXPECT_TRUE(f.Irq());
    EXPECT_EQ(f.R16(0x0C) & 0x0200, 0x0200);
    f.W16(0x18, 0x8000);
    EXPECT_EQ(f.R16(0x0C) & 0x0200, 0x0200) << "bit 0 still set";
    EXPECT_EQ(f.R16(0x1C), 0x0001);
    f.W16(0x18, 0x0001);
    EXPECT_EQ(f.R16(0x0C) & 0x0200, 0);
}

TEST(DsiDsp, DataPortMemorySelects) {
    struct Case {
        u16 config; // memory select in bits 12-14, increment in bit 1
        u16 destHigh, unitSize, direction, channelMask;
        u16 read; // what a one-word auto-read fetches
        const char* readCalls;
        const char* writeCalls; // a data-port write of 0x4321
        bool moves;             // the write interrupts, and the address steps when bit 1 asks
    };
    // Address register 0x1234 throughout.
    const Case cases[] = {
        {0x0012, 0, 0, 0, 0, 0xD234, "DataRead(1234)", "DataWrite(1234,4321)", true},
        {0x0012, 1, 0, 0, 0, 0xD234, "DataRead(11234)", "DataWrite(11234,4321)", true},
        {0x5012, 0, 0, 0, 0, 0x5234, "ProgramRead(1234)", "ProgramWrite(1234,4321)", true},
        {0x1012, 0, 0, 0, 0, 0x1234, "MmioRead(234)", "MmioWrite(234,4321)", true},
        {0x7012, 0x0200, 1, 0, 0, 0x6234, "AhbmRead16(2001234)", "", true},
        {0x7012, 0x0200, 1, 1, 0, 0, "", "AhbmWrite16(2001234,4321)", true},
        {0x7012, 0x0200, 2, 1, 0, 0, "", "AhbmWrite32(2001234,4321)", true},
        {0x7012, 0x0200, 2, 0, 0, 0x7234, "AhbmRead32(2001234)", "", true},
        {0x7012, 0x0200, 1, 0, 1, 0, "", "", true},
        {0x7012, 0x0200, 3, 0, 0, 0, "", "", true},
        {0x3012, 0, 0, 0, 0, 0, "", "", false},
        {0x6012, 0, 0, 0, 0, 0, "", "", false},
        {0x0010, 0, 0, 0, 0, 0xD234, "DataRead(1234)", "DataWrite(1234,4321)", true},
    };
    for (const Case& c : cases) {
        Fixture f;
        RecordingBackend* b = f.Back();
        b->destHigh = c.destHigh;
        b->unitSize = c.unitSize;
        b->direction = c.direction;
        b->channelMask = c.channelMask;
        const bool steps = c.moves && (c.config & 2);
        f.W16(0x04, 0x1234);
        b->Take();
        f.W16(0x08, c.config);
        EXPECT_EQ(b->Take(), c.readCalls) << "config " << Hex(c.config);
        EXPECT_TRUE(f.Irq()) << "an auto-read always interrupts";
        EXPECT_EQ(f.R16(0x00), c.read) << "config " << Hex(c.config);
        EXPECT_EQ(f.d->Dsp.AddressRegister, steps ? 0x1235 : 0x1234);

        f.W16(0x08, c.config & ~0x10);
        f.W16(0x04, 0x1234);
        b->Take();
        f.Irq();
        f.W16(0x00, 0x4321);
        EXPECT_EQ(b->Take(), c.writeCalls) << "config " << Hex(c.config);
        EXPECT_EQ(f.Irq(), c.moves) << "config " << Hex(c.config);
        EXPECT_EQ(f.d->Dsp.AddressRegister, steps ? 0x1235 : 0x1234);
    }
}

TEST(DsiDsp, DataPortByteReadsTheArm9Bus) {
    Fixture f;
    f.d->ARM9Write32(0x02100000, 0x44332211);
    RecordingBackend* b = f.Back();
    b->destHigh = 0x0210;
    f.W16(0x04, 0x0001);
    f.W16(0x08, 0x7016); // ARM9 bus, eight bytes, incrementing
    for (u16 expected : {0x22, 0x33, 0x44}) EXPECT_EQ(f.R16(0x00), expected);
}

TEST(DsiDsp, AutoReadLengths) {
    struct Case {
        u16 config;
        u32 fetchedAtOnce;
        u32 fetchedAfterTwoReads; // in total
    };
    const Case cases[] = {
        {0x0010, 1, 1},
        {0x0014, 8, 8},
        {0x0018, 16, 16},
        {0x001C, 16, 18}, // no limit: every read tops the FIFO up again
    };
    for (const Case& c : cases) {
        Fixture f;
        RecordingBackend* b = f.Back();
        b->Take();
        auto fetches = [&] {
            u32 n = 0;
            for (size_t at = 0; (at = b->calls.find("DataRead", at)) != std::string::npos; at++) n++;
            return n;
        };
        f.W16(0x08, c.config);
        EXPECT_EQ(fetches(), c.fetchedAtOnce) << Hex(c.config);
        EXPECT_EQ(f.d->Dsp.ReadFifo.Level(), c.fetchedAtOnce);
        f.R16(0x00);
        f.R16(0x00);
        EXPECT_EQ(fetches(), c.fetchedAfterTwoReads) << Hex(c.config);
        if (c.config == 0x001C) {
            EXPECT_EQ(f.d->Dsp.ReadFifo.Level(), 16u);
        }
        f.W16(0x08, 0);
        EXPECT_EQ(f.d->Dsp.ReadFifo.Level(), 0u) << "clearing bit 4 empties the FIFO";
        EXPECT_EQ(f.R16(0x00), 0) << "an empty FIFO reads 0";
    }
}

TEST(DsiDsp, BackEndRunsWithTheArm9Clock) {
    struct Case {
        bool released;
        u16 clock9;
        u16 config;
        bool runs;
    };
    const Case cases[] = {
        {true, 0x0187, 0, true},
        {false, 0x0187, 0, false},
        {true, 0x0185, 0, false}, // DSP clock off
        {true, 0x0187, 1, false}, // held in reset by the configuration
    };
    for (const Case& c : cases) {
        Fixture f;
        f.d->ARM9IOWrite16(0x04004006, c.released);
        f.d->ScfgClock9 = c.clock9;
        f.d->Dsp.Configuration = c.config;
        RecordingBackend* b = f.Back();
        const u64 start = f.d->arm9Timestamp;
        f.d->arm9Timestamp += 1000;
        f.R16(0x08);
        f.d->arm9Timestamp += 24;
        f.R16(0x08);
        EXPECT_EQ(b->runs, c.runs ? std::vector<u32>({1000, 24}) : std::vector<u32>()) << c.released << c.clock9;
        EXPECT_EQ(f.d->Dsp.TimeStamp, start + 1024) << "the time stamp follows the ARM9 either way";
        // A released DSP keeps its catch-up event, so it starts on its own once
        // its clock or configuration lets it.
        EXPECT_EQ(bool(f.d->armedEvents & (1u << Event_DSi_Dsp)), c.released);
        if (c.runs) {
            EXPECT_EQ(f.d->events[Event_DSi_Dsp].due, f.d->CurrentSysTime() + kDspCatchUpCycles);
        }
    }
}

TEST(DsiDsp, BacklogPast32BitsRunsInSlices) {
    Fixture f;
    f.d->ARM9IOWrite16(0x04004006, 1);
    f.d->Dsp.RunCycles((u64(1) << 33) + 5);
    u64 total = 0;
    for (u32 r : f.Back()->runs) total += r;
    EXPECT_EQ(total, (u64(1) << 33) + 5);
    EXPECT_EQ(f.Back()->runs.size(), 3u);
}

TEST(DsiDsp, StoppedInterpreterHaltsUntilReset) {
    Fixture f;
    f.d->ARM9IOWrite16(0x04004006, 1);
    RecordingBackend* b = f.Back();
    b->throwOnRun = true;
    f.d->arm9Timestamp += 100;
    std::string log = testing::Logged([&] { f.R16(0x08); });
    EXPECT_EQ(log, "DSP: the program stopped: trap\n");
    f.d->arm9Timestamp += 100;
    f.R16(0x08);
    EXPECT_EQ(b->runs.size(), 1u) << "a stopped program is not run again";
    b->throwOnRun = false;
    f.W16(0x08, 1);
    f.W16(0x08, 0);
    f.d->arm9Timestamp += 100;
    f.R16(0x08);
    EXPECT_EQ(b->runs.size(), 2u) << "resetting it through the configuration lets it run";
}

TEST(DsiDsp, ConfigurationResetBitInInterpreterMode) {
    Fixture f;
    RecordingBackend* b = f.Back();
    b->Take();
    f.W16(0x08, 1);
    EXPECT_EQ(b->Take(), "Reset");
    f.W16(0x08, 0);
    EXPECT_EQ(b->Take(), "") << "releasing selects nothing without high-level programs";
    EXPECT_EQ(f.d->Dsp.Backend.get(), b);
}

// High-level mode: the back end exists only while the DSP runs and is chosen
// by the CRC-32 of the DSP's code pages.
TEST(DsiDsp, HighLevelProgramChoice) {
    Fixture f(true);
    DSi& d = *f.d;
    EXPECT_EQ(d.Dsp.Backend, nullptr);
    d.WriteNwramBankByte(4, 0x82);  // B bank 0: the DSP's code page 0
    d.WriteNwramBankByte(12, 0x82); // C bank 0: the DSP's data page 0
    ASSERT_NE(d.Dsp.CodePage(0), nullptr);
    for (u32 i = 0; i < 64; i++) d.Dsp.CodePage(0)[i] = u8(i * 7);
    const u32 crc = d.Dsp.CodeCrc();
    u32 expected = 0;
    for (u32 page = 0; page < 8; page++) expected = Crc32(page == 0 ? d.NwramB : nullptr, 0x8000, expected);
    EXPECT_EQ(crc, expected) << "unmapped pages count as zeros";

    struct Case {
        DspProgramKind kind;
        s32 version;
        u32 status;
    };
    const Case cases[] = {
        {kDspProgramAac, -1, 0x0000FFFF},
        {kDspProgramGraphics, 0x10, 0x00010010},
        {kDspProgramG711, 0x50, 0x00020050},
    };
    for (const Case& c : cases) {
        d.Dsp.KnownPrograms = {{crc ^ 1, kDspProgramAac, 0}, {crc, c.kind, c.version}};
        f.W16(0x08, 1);
        EXPECT_EQ(d.Dsp.Backend, nullptr) << "holding the DSP in reset deletes the program";
        std::string log = testing::Logged([&] { f.W16(0x08, 0); });
        ASSERT_NE(d.Dsp.Backend, nullptr);
        EXPECT_EQ(d.Dsp.Backend->GetStatusWord(), c.status);
        EXPECT_NE(log.find("DSP_HLE: CRC = " + Hex(crc, 8) + "\n"), std::string::npos) << log;
        EXPECT_TRUE(d.Dsp.Backend->RecvDataIsReady(2)) << "the program was started";
    }

    d.Dsp.KnownPrograms.clear();
    f.W16(0x08, 1);
    std::string log = testing::Logged([&] { f.W16(0x08, 0); });
    EXPECT_NE(log.find("DSP_HLE: unknown ucode, falling back to DspCore\n"), std::string::npos);
    ASSERT_NE(f.Back(), nullptr);
    EXPECT_EQ(f.Back()->Take(), "Reset Start");

    // A byte write takes the configuration without its effects.
    d.ARM9IOWrite8(kDspBase + 0x08, 1);
    EXPECT_NE(d.Dsp.Backend, nullptr);
    d.ARM9IOWrite8(kDspBase + 0x08, 0);
    f.W16(0x08, 0);
    EXPECT_NE(f.Back(), nullptr);
    EXPECT_EQ(f.Back()->Take(), "") << "bit 0 did not go from 1 to 0 in a 16-bit write";
}

TEST(DsiDsp, HighLevelSavestateRebuildsTheBackEnd) {
    // A high-level program, then the interpreter taking an unknown one's place.
    for (bool program : {false, true}) {
        Fixture f(true);
        DSi& d = *f.d;
        d.WriteNwramBankByte(12, 0x82);
        if (program) d.Dsp.KnownPrograms = {{d.Dsp.CodeCrc(), kDspProgramG711, 0x20}};
        f.W16(0x08, 1);
        f.W16(0x08, 0);
        ASSERT_NE(d.Dsp.Backend, nullptr);
        d.Dsp.Backend->SetSemaphore(0x0040);
        if (!program) f.Back()->semaphore = 0x0042;
        d.Dsp.Backend->ClearSemaphore(0);
        std::vector<u8> state = dsi_test::Save(d);

        Fixture other(true);
        ASSERT_EQ(other.d->Dsp.Backend, nullptr);
        ASSERT_TRUE(dsi_test::Load(*other.d, state));
        ASSERT_NE(other.d->Dsp.Backend, nullptr);
        EXPECT_EQ(other.d->Dsp.Backend->GetStatusWord(), program ? 0x00020020u : kDspInterpreterStatus);
        if (program) {
            auto* g711 = dynamic_cast<DSP_HLE::G711Ucode*>(other.d->Dsp.Backend.get());
            ASSERT_NE(g711, nullptr);
            EXPECT_EQ(g711->SemaphoreFromArm, 0x0040);
            EXPECT_EQ(g711->ReplyFull[0], 1);
        } else {
            EXPECT_EQ(other.Back()->semaphore, 0x0042);
        }

        // Held in reset: no back end, recorded as -1.
        f.W16(0x08, 1);
        state = dsi_test::Save(d);
        ASSERT_TRUE(dsi_test::Load(*other.d, state));
        EXPECT_EQ(other.d->Dsp.Backend, nullptr);
    }
}

TEST(DsiDsp, SampleClockFeedsTheMix) {
    Fixture f;
    f.d->ARM7IOWrite16(0x04004700, 0x8000); // mix on, ratio 0: the DSP alone
    s16 left = 0, right = 0;
    f.d->I2S.MixSample(&left, &right);
    EXPECT_EQ(left, 1) << "the microphone sample is silence, plus one";
    EXPECT_EQ(right, 0);
    f.d->Dsp.DeleteBackend();
    left = right = 5;
    f.d->I2S.MixSample(&left, &right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

} // namespace
} // namespace dsi_dsp_test
} // namespace Tessarin
