// The DSi wireless module: SD commands through the SDIO controller, its two
// register spaces and mailboxes, the boot loader, and HTC/WMI exchanges as
// the host sees them: request bytes into mailbox 0, reply bytes out of it.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/dsi/nwifi.h"
#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"
#include "core/wifi/wifi_ap.h"

namespace Tessarin {
namespace nwifi_test {
namespace {

using dsi_test::MakeDsi;
using Bytes = std::vector<u8>;

// Keeps the module's warnings about the garbage it is fed out of the output.
struct StderrQuiet {
    testing::StderrCapture capture;
};

constexpr u8 kMac[6] = {0x00, 0x09, 0xBF, 0x11, 0x22, 0x33}; // the generated firmware's
constexpr u8 kAp[6] = {0x00, 0xF0, 0x77, 0x77, 0x77, 0x77};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes U16(u16 v) { return {u8(v), u8(v >> 8)}; }
Bytes U32(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
Bytes Mac(const u8* m) { return Bytes(m, m + 6); }

// Messages as they reach the host: each padded to a 128-byte block.
Bytes Block(Bytes message) {
    message.resize((message.size() + 127) / 128 * 128, 0);
    return message;
}
Bytes Event(u8 endpoint, u16 id, const Bytes& payload) {
    return Cat({{endpoint, 0x02}, U16(u16(payload.size() + 10)), {8, 0}, U16(id), payload, {2, 6, 0, 0, 0, 0, 0, 0}});
}
Bytes Credit(u8 endpoint) {
    return {0x00, 0x02, 0x0C, 0x00, 0x0C, 0x00, 0x01, 0x02, endpoint, 0x01, 0x02, 0x06, 0, 0, 0, 0, 0, 0};
}
// Requests from the host.
Bytes Htc(u8 endpoint, u8 flags, const Bytes& payload) {
    return Cat({{endpoint, flags}, U16(u16(payload.size())), {0, 0}, payload});
}
Bytes Wmi(u16 command, const Bytes& params, u8 flags = 0) { return Htc(1, flags, Cat({U16(command), params})); }

struct Module {
    std::unique_ptr<DSi> d = MakeDsi();
    DSi_NWifi& w = static_cast<DSi_NWifi&>(*d->Sdio.Device(0));
    std::deque<Bytes> network; // frames waiting for the module
    std::vector<Bytes> sent;   // frames it handed to the network

    Module() {
        w.SendFrame = [this](const u8* frame, int length) {
            sent.emplace_back(frame, frame + length);
            return length;
        };
        w.ReceiveFrame = [this](u8* frame) {
            if (network.empty()) return 0;
            Bytes f = network.front();
            network.pop_front();
            std::copy(f.begin(), f.end(), frame);
            return int(f.size());
        };
    }

    // A message into mailbox 0 ending at its end address, as the host's
    // block writes place it.
    void Send(const Bytes& bytes) {
        for (u32 i = 0; i < bytes.size(); i++) w.SdioWrite(1, u32(0x1000 - bytes.size() + i), bytes[i]);
    }
    // Everything mailbox 0 holds for the host, read up to its end address.
    Bytes Receive() {
        const u32 n = w.Mailboxes[DSi_NWifi::kRingToHost].Level;
        Bytes out;
        for (u32 i = 0; i < n; i++) out.push_back(w.SdioRead(1, 0x1000 - n + i));
        return out;
    }
    void Boot() {
        Send(U32(1));
        Receive();
    }
    void Setup() {
        Boot();
        Send(Htc(0, 0, Cat({U16(4), U16(0), U16(0)})));
        Receive();
    }
    void Connect() {
        Setup();
        Send(Wmi(0x0001, Cat({{1, 1, 1, 1, 16, 1, 16, 7}, Bytes(32, 'x'), U16(2437), Mac(kAp), U32(0)})));
        Receive();
    }
    void Tick() { d->RunSystem(d->events[Event_DSi_NWifi].due); }
};

// The SDIO controller's registers on the ARM7's bus.
struct SdioHost {
    DSi& d;
    void W(u32 offset, u16 v) { d.ARM7IOWrite16(0x04004A00 + offset, v); }
    u16 R(u32 offset) { return d.ARM7IORead16(0x04004A00 + offset); }
    u32 Command(u8 command, u32 argument) {
        W(0x04, u16(argument));
        W(0x06, u16(argument >> 16));
        W(0x00, command);
        return R(0x0C) | (u32(R(0x0E)) << 16);
    }
    // CMD53, byte mode, incrementing, function 1; `count` even.
    Bytes BlockRead(u32 address, u32 count) {
        W(0x26, u16(count));
        W(0x0A, 1);
        EXPECT_EQ(Command(53, (1u << 28) | (1u << 26) | (address << 9) | count), 0x1000u);
        d.RunSystem(d.events[kSdioEvent].due);
        Bytes out;
        for (u32 i = 0; i < count; i += 2) {
            const u16 half = R(0x30);
            out.push_back(u8(half));
            out.push_back(u8(half >> 8));
        }
        return out;
    }
    void BlockWrite(u32 address, const Bytes& bytes) {
        W(0x26, u16(bytes.size()));
        W(0x0A, 1);
        EXPECT_EQ(Command(53, (1u << 31) | (1u << 28) | (1u << 26) | (address << 9) | u32(bytes.size())), 0x1000u);
        for (u32 i = 0; i < bytes.size(); i += 2) W(0x30, u16(bytes[i] | (bytes[i + 1] << 8)));
        d.RunSystem(d.events[kSdioEvent].due);
    }
};

// ---------------------------------------------------------------------------
// SDIO side

TEST(NWifi, SdCommandsThroughTheController) {
    struct Case {
        u8 command;
        u32 argument;
        u32 response;
        const char* log;
    };
    const Case cases[] = {
        {3, 0, 0, ""},
        {5, 0, 0x80FFFF00, ""},
        {7, 0x12340000, 0, ""},
        {52, 0x00000000, 0x1011, ""},                        // function 0 register 0
        {52, 0x1000u << 9, 0x1001, ""},                      // CIS 0 byte 0
        {52, 0x80000000 | (0x04u << 9) | 0x03, 0x1003, ""},  // write, answer the written byte
        {52, 0x88000000 | (0x04u << 9) | 0x05, 0x1005, ""},  // write, read back
        {52, 0x88000000 | (0x06u << 9) | 0x05, 0x1000, ""},  // unknown register reads back 0
        {52, 0x90000000 | (0x418u << 9) | 0xFF, 0x10FF, ""}, // function 1 enables
        {52, 0xA0000000 | (0x10u << 9) | 0x01, 0x1001, "NWIFI: unknown SDIO write 2 00010 01\n"},
        {60, 0x55, 0xEEEE, "NWIFI: unknown CMD 60 00000055\n"},
    };
    for (const Case& c : cases) {
        Module m;
        SdioHost host{*m.d};
        m.d->Sdio.response[0] = m.d->Sdio.response[1] = 0xEEEE;
        u32 response = 0;
        std::string log = testing::Logged([&] { response = host.Command(c.command, c.argument); });
        if (c.response != 0xEEEE)
            EXPECT_EQ(response, c.response) << "CMD" << int(c.command) << " " << std::hex << c.argument;
        else
            EXPECT_EQ(response & 0xFFFF, 0xEEEEu) << "no response";
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

TEST(NWifi, Function0Registers) {
    Module m;
    struct Case {
        u32 address;
        u8 value;
    };
    const Case cases[] = {
        {0x00, 0x11},   {0x01, 0x00},   {0x02, 0x02},   {0x03, 0x02},   {0x08, 0x17},   {0x09, 0x00},
        {0x0A, 0x10},   {0x0B, 0x00},   {0x12, 0x03},   {0x109, 0x00},  {0x10A, 0x11},  {0x10B, 0x00},
        {0x1000, 0x01}, {0x1001, 0x03}, {0x1028, 0xFF}, {0x1044, 0xFF}, {0x1045, 0x00}, {0x1100, 0x20},
        {0x1140, 0x01}, {0x1141, 0x00}, {0x11FF, 0x00},
    };
    for (const Case& c : cases) EXPECT_EQ(m.w.SdioRead(0, c.address), c.value) << std::hex << c.address;
    std::string log = testing::Logged([&] { EXPECT_EQ(m.w.SdioRead(0, 0x20), 0); });
    EXPECT_EQ(log, "NWIFI: unknown func0 read 00020\n");
    log = testing::Logged([&] { m.w.SdioWrite(0, 0x02, 0xFF); });
    EXPECT_EQ(log, "NWIFI: unknown func0 write 00002 FF\n");
    EXPECT_EQ(m.w.SdioRead(0, 0x02), 0x02);
}

TEST(NWifi, ChipIdentityFromTheBoardType) {
    struct Case {
        u8 board;
        u32 targetVersion, chipId, hostArea;
        u8 cisId;
        const char* log;
    };
    const Case cases[] = {
        {1, 0x20000188, 0x02000001, 0x00500400, 0, ""},
        {2, 0x23000024, 0x0D000000, 0x00520000, 1, ""},
        {3, 0x2300006F, 0x0D000001, 0x00520000, 1, "NWifi: hardware is 3DS type, unchecked\n"},
        {0x42, 0x20000188, 0x02000001, 0x00500400, 0, "NWifi: unknown hardware type 0x42, assuming AR6002\n"},
    };
    for (const Case& c : cases) {
        Module m;
        m.d->spi.GetFirmwareMem()->GetImage().data[0x1FD] = c.board;
        std::string log = testing::Logged([&] { m.w.Reset(); });
        EXPECT_NE(log.find("NWifi MAC: 00:09:BF:11:22:33\n"), std::string::npos);
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        EXPECT_EQ(m.w.TargetVersion, c.targetVersion);
        EXPECT_EQ(m.w.ReadWindow(0x40EC), c.chipId);
        EXPECT_EQ(m.w.ReadWindow(c.hostArea + 0x54), 0x001FFC00u);
        EXPECT_EQ(m.w.SdioRead(0, 0x1009), c.cisId);
        EXPECT_EQ(m.w.SdioRead(0, 0x1104), c.cisId);
    }
}

TEST(NWifi, EepromThroughTheWindow) {
    Module m;
    // The host reads a window word: address bytes 1-3, then byte 0 starts
    // the read; the value is in registers 0x474-0x477.
    auto windowRead = [&](u32 address) {
        for (u32 i = 3; i < 4; i--) m.w.SdioWrite(1, 0x47C + i, u8(address >> (8 * i)));
        u32 v = 0;
        for (u32 i = 0; i < 4; i++) v |= u32(m.w.SdioRead(1, 0x474 + i)) << (8 * i);
        return v;
    };
    u16 checksum = 0xFFFF;
    for (u32 i = 0; i < 0x300; i += 2) checksum ^= u16(i == 4 ? 0 : windowRead(0x1FFC00 + i) & 0xFFFF);
    EXPECT_EQ(windowRead(0x1FFC04) & 0xFFFF, checksum);
    EXPECT_EQ(windowRead(0x1FFC00), 0x00000300u);
    EXPECT_EQ(windowRead(0x1FFC08), 0x09008348u);
    EXPECT_EQ(windowRead(0xFFFC0C), 0x332211BFu) << "any address with bits 10-20 set";
    EXPECT_EQ(windowRead(0x1FFC3C), 0xFFFFFFFFu);
    EXPECT_EQ(windowRead(0x1FFCAC), 0u);
    EXPECT_EQ(windowRead(0x1FFFFE), 0u) << "past the image reads zeros";
    EXPECT_EQ(windowRead(0x40C0), 2u);
    EXPECT_EQ(windowRead(0x1234), 0u);

    // The EEPROM-loaded word: 0 until the boot loader's last command, and
    // it stays 1 across a reset.
    EXPECT_EQ(windowRead(0x00500458), 0u);
    m.Boot();
    EXPECT_EQ(windowRead(0x00500458), 1u);
    m.w.Reset();
    EXPECT_EQ(windowRead(0x00500458), 1u);
}

TEST(NWifi, MailboxFillAndInterrupts) {
    Module m;
    ByteRing& in = m.w.Mailboxes[0];
    for (u32 i = 0; i < 1536; i++) m.w.SdioWrite(1, 0x800 + (i % 0x7FF), u8(i));
    EXPECT_EQ(in.Level, 1536u);
    std::string log = testing::Logged([&] { m.w.SdioWrite(1, 0x100, 0xAB); });
    EXPECT_EQ(log, "") << "mailbox 1 has room";
    log = testing::Logged([&] { m.w.SdioWrite(1, 0x0FF, 0xAB); });
    EXPECT_NE(log.find("!!! NWIFI: MBOX0 FULL\n"), std::string::npos);
    EXPECT_NE(log.find("unknown BMI command 03020100\n"), std::string::npos) << "the end address still dispatches";
    EXPECT_EQ(in.Level, 1532u);

    // Function 1 interrupts reach the controller's card interrupt.
    Module n;
    SdioHost host{*n.d};
    host.W(0x34, 0x0001); // card interrupt function on
    host.W(0x38, 0x0000);
    n.w.SdioWrite(0, 0x04, 0x03); // master and function 1 enables
    n.w.SdioWrite(1, 0x418, 0x01);
    n.d->IF2 = 0;
    EXPECT_FALSE(n.w.IrqPending);
    n.Send(U32(8));
    EXPECT_EQ(n.w.SdioRead(1, 0x400), 0x01);
    EXPECT_EQ(n.w.SdioRead(1, 0x405), 0x01);
    EXPECT_EQ(n.w.SdioRead(0, 0x05), 0x02);
    EXPECT_TRUE(n.w.IrqPending);
    EXPECT_EQ(host.R(0x36) & 1, 1);
    EXPECT_TRUE(n.d->IF2 & (1u << 11)) << "the SDIO card interrupt";
    n.Receive();
    EXPECT_FALSE(n.w.IrqPending);
    EXPECT_EQ(n.w.SdioRead(1, 0x400), 0x00);

    // The counter interrupt is cleared by any access of 0x440.
    n.w.SdioWrite(1, 0x41B, 0x01);
    n.w.SetCounterIrq(0);
    EXPECT_EQ(n.w.SdioRead(1, 0x400), 0x10);
    EXPECT_TRUE(n.w.IrqPending == false) << "the counter bit is not enabled in 0x418";
    EXPECT_EQ(n.w.SdioRead(1, 0x440), 0);
    EXPECT_EQ(n.w.SdioRead(1, 0x400), 0x00);
}

TEST(NWifi, ByteRingRules) {
    ByteRing ring(4);
    for (u8 b : {1, 2, 3, 4}) EXPECT_TRUE(ring.Write(b));
    EXPECT_FALSE(ring.Write(5)) << "full";
    EXPECT_EQ(ring.Peek(1), 2);
    EXPECT_EQ(ring.Peek(5), 2) << "peeking wraps";
    for (u8 b : {1, 2, 3, 4}) EXPECT_EQ(ring.Read(), b);
    EXPECT_EQ(ring.Read(), 1) << "empty: the byte still at the read position";
    EXPECT_EQ(ring.Level, 0u);
    EXPECT_EQ(ring.ReadPos, 0u);
    ring.Write(9);
    ring.Write(8);
    ring.Discard();
    EXPECT_EQ(ring.Level, 0u);
    EXPECT_EQ(ring.ReadPos, 2u);
    ring.Clear();
    EXPECT_EQ(ring.Read(), 0);
    ring.Write(0x11);
    ring.Write(0x22);
    EXPECT_EQ(MailboxRead32(ring), 0x03032211u) << "missing bytes repeat the stale byte at the read position";
    ByteRing small(3);
    MailboxWrite32(small, 0xAABBCCDD);
    EXPECT_EQ(small.Level, 3u);
    EXPECT_EQ(MailboxRead16(small), 0xCCDD);
}

TEST(NWifi, MailboxHeaderPeek) {
    Module m;
    m.Send(U32(8));
    EXPECT_EQ(m.w.SdioRead(1, 0x408), 0xFF);
    EXPECT_EQ(m.w.SdioRead(1, 0x40B), 0xFF);
    EXPECT_EQ(m.w.Mailboxes[4].Level, 16u) << "peeking takes nothing";
    EXPECT_EQ(m.w.SdioRead(1, 0x100), 0) << "mailbox 1 after a clear";
    EXPECT_EQ(m.w.SdioRead(1, 0x450), 1);
}

// ---------------------------------------------------------------------------
// Boot loader

TEST(NWifi, BootLoaderExchanges) {
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
        u32 leftInMailbox;
        const char* log;
    };
    const Case cases[] = {
        {"target info", U32(8), Cat({U32(0xFFFFFFFF), U32(0x0C), U32(0x20000188), U32(2)}), 0, ""},
        {"execute", Cat({U32(4), U32(0x00915000), U32(7)}), U32(0), 0, "BMI_EXECUTE 00915000 00000007\n"},
        {"window read", Cat({U32(6), U32(0x1FFC0A)}), U32(0x11BF0900), 0, "NWifi: window read 001FFC0A\n"},
        {"window write", Cat({U32(7), U32(0x1234), U32(0x5678)}), {}, 0, "NWifi: window write 00001234 00005678\n"},
        {"memory write",
         Cat({U32(3), U32(0x00502000), U32(6), Bytes(6, 0xEE), U32(8)}),
         {},
         4,
         "BMI mem write 00502000 00000006\n"},
        {"memory write longer than sent", Cat({U32(3), U32(0x00502000), U32(100), Bytes(6, 0xEE)}), {}, 0, ""},
        {"LZ stream", Cat({U32(13), U32(0x00502000)}), {}, 0, "BMI_LZ_STREAM_START 00502000\n"},
        {"LZ data", Cat({U32(14), U32(2), {9, 9, 9}}), {}, 1, "BMI LZ write 00000002\n"},
        {"unknown", Cat({U32(99), U32(5)}), {}, 4, "unknown BMI command 00000063\n"},
    };
    for (const Case& c : cases) {
        Module m;
        std::string log = testing::Logged([&] { m.Send(c.request); });
        EXPECT_EQ(m.Receive(), c.reply) << c.name;
        EXPECT_EQ(m.w.Mailboxes[0].Level, c.leftInMailbox) << c.name;
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
        }
        EXPECT_EQ(m.w.Stage, 0u);
    }
}

TEST(NWifi, BootLoaderDoneSendsHtcReady) {
    Module m;
    m.Send(U32(1));
    EXPECT_EQ(m.w.Stage, 1u);
    EXPECT_EQ(m.Receive(), Block(Event(0, 0x0001, {0x0A, 0x00, 0x08, 0x06, 0x16, 0x00})));
}

TEST(NWifi, BlockTransfersThroughTheController) {
    Module m;
    SdioHost host{*m.d};
    host.BlockWrite(0x1000 - 4, U32(8));
    EXPECT_EQ(m.w.Mailboxes[4].Level, 16u) << "the command ran at the end address";
    EXPECT_EQ(host.BlockRead(0x1000 - 16, 16), Cat({U32(0xFFFFFFFF), U32(0x0C), U32(0x20000188), U32(2)}));

    // Byte mode with a count of 0 moves 512 bytes; block mode with a count
    // of 0 has no limit.
    host.W(0x26, 0x200);
    host.W(0x0A, 1);
    host.Command(53, (1u << 28) | (0x400u << 9));
    EXPECT_EQ(m.w.XferRemaining, 0u);
    host.Command(53, (1u << 28) | (1u << 27) | (0x400u << 9));
    EXPECT_EQ(m.w.XferRemaining, 0u);
    m.w.SendCommand(53, (1u << 28) | (1u << 27) | (0x400u << 9) | 2);
    EXPECT_EQ(m.w.XferRemaining, 512u) << "two blocks, one moved";
}

// ---------------------------------------------------------------------------
// HTC and WMI

TEST(NWifi, HtcServiceConnectAndSetup) {
    Module m;
    m.Send(U32(1));
    std::string log = testing::Logged([&] {
        m.Send(Htc(0, 0, Cat({U16(2), U16(0x0100), U16(0x0004), U16(0x0009)})));
    });
    EXPECT_NE(log.find("service connect 0100 0004 0009\n"), std::string::npos);
    const Bytes ready = Block(Event(0, 0x0001, {0x0A, 0x00, 0x08, 0x06, 0x16, 0x00}));
    EXPECT_EQ(m.Receive(),
              Cat({ready, Block(Event(0, 0x0003, Cat({U16(0x0100), {0x00, 0x01}, U16(0x0602), {0, 0}})))}));
    m.Send(Cat({Htc(0, 0, Cat({U16(2), U16(0x0101), U16(0), U16(0)})), {1, 2, 3}}));
    EXPECT_EQ(m.Receive(), Block(Event(0, 0x0003, Cat({U16(0x0101), {0x00, 0x02}, U16(0x0600), {0, 0}}))));
    EXPECT_EQ(m.w.Mailboxes[0].Level, 0u) << "the rest of the write is discarded";

    m.Send(Htc(0, 0, Cat({U16(4), U16(0), U16(0)})));
    EXPECT_EQ(m.w.Stage, 2u);
    EXPECT_EQ(m.Receive(), Cat({Block(Event(1, 0x1001, Cat({Mac(kMac), {0x02, 0x00}, U32(0x2300006C)}))),
                                Block(Event(1, 0x1006, U32(0x80000348)))}));
    ASSERT_TRUE(m.d->armedEvents & (1u << Event_DSi_NWifi));
    EXPECT_EQ(m.d->events[Event_DSi_NWifi].due, m.d->CurrentSysTime() + 33611);
}

TEST(NWifi, UnknownHtcMessage) {
    Module m;
    m.Boot();
    ::testing::internal::CaptureStdout();
    std::string log = testing::Logged([&] { m.Send(Htc(0, 0, Cat({U16(9), {0xAA, 0xBB}}))); });
    // The dump covers the payload length, the message id included: past the
    // message the empty mailbox repeats the byte at its read position.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "AA BB 00 00 \n");
    EXPECT_NE(log.find("unknown HTC command 0009\n"), std::string::npos);
    EXPECT_EQ(m.Receive(), Bytes{});
    EXPECT_EQ(m.w.Stage, 1u);
}

TEST(NWifi, WmiCommandExchanges) {
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
        const char* log;
    };
    Bytes channels = {0x00, 0x0B};
    for (u16 f = 2412; f <= 2462; f += 5) channels = Cat({channels, U16(f)});
    channels = Cat({channels, {0, 0}});
    const Case cases[] = {
        {"channel list", Wmi(0x000E, {}), Block(Event(1, 0x000E, channels)), ""},
        {"extension", Wmi(0x002E, Cat({U32(0x2008), U32(0x11), U32(0x22)})),
         Block(Event(1, 0x1010, Cat({U32(0x3007), U32(0x11), U32(0x22)}))), ""},
        {"unknown extension", Wmi(0x002E, U32(0x2009)), {}, "WMI: unknown ext cmd 002E:2009\n"},
        {"BSS filter",
         Wmi(0x0009, Cat({U32(0x104), U32(0xABCDEF01)})),
         {},
         "WMI: set BSS filter, filter=04, iemask=ABCDEF01\n"},
        {"accepted, no effect", Wmi(0x0047, U32(1)), {}, ""},
        {"credit report after the events", Wmi(0x000E, {}, 1),
         Cat({Block(Event(1, 0x000E, channels)), Block(Credit(1))}), ""},
        {"credit report on endpoint 0", Htc(0, 1, U16(0x0004)), Block(Credit(0)), ""},
        {"disconnect while not connected", Wmi(0x0003, {}),
         Block(Event(1, 0x1003, Cat({U16(3), Mac(kAp), {3, 0, 0}}))),
         "WMI: ?? trying to disconnect while not connected\n"},
        {"unknown command", Wmi(0x0777, {1, 2, 3}), {}, "unknown WMI command 0777 (header: 0001:0005:0000)\n"},
        {"channel parameters",
         Wmi(0x0011, Cat({{0, 1, 3, 2}, U16(2412), U16(2437)})),
         {},
         "WMI: set channel params: scan=1, phymode=3, len=2, channels="},
        {"channel count past 32",
         Wmi(0x0011, Cat({{0, 0, 0, 200}, Bytes(64, 0x09)})),
         {},
         "WMI: set channel params: scan=0, phymode=0, len=200, channels="},
        {"error report mask", Wmi(0x0022, U32(0x5A)), {}, ""},
    };
    for (const Case& c : cases) {
        Module m;
        m.Setup();
        ::testing::internal::CaptureStdout();
        std::string log = testing::Logged([&] { m.Send(c.request); });
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.Receive(), c.reply) << c.name;
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
        }
        EXPECT_EQ(m.w.Mailboxes[0].Level, 0u) << c.name;
    }
    Module m;
    m.Setup();
    m.Send(Wmi(0x0022, U32(0x5A)));
    EXPECT_EQ(m.w.ErrorReportMask, 0x5Au);
}

TEST(NWifi, ConnectChecksModesAndBssid) {
    struct Case {
        Bytes modes;
        const u8* bssid;
        bool accepted;
    };
    const u8 other[6] = {0x00, 0xF0, 0x77, 0x77, 0x77, 0x78};
    const Case cases[] = {
        {{1, 1, 1, 1, 0, 1, 0, 7}, kAp, true},
        {{1, 1, 1, 1, 99, 1, 99, 40}, kAp, true}, // key lengths ignored; an SSID length past 32
        {{2, 1, 1, 1, 0, 1, 0, 7}, kAp, false},
        {{1, 1, 1, 1, 0, 4, 0, 7}, kAp, false},
        {{1, 3, 1, 1, 0, 1, 0, 7}, kAp, false},
        {{1, 1, 1, 1, 0, 1, 0, 7}, other, false},
    };
    for (const Case& c : cases) {
        Module m;
        m.Setup();
        std::string log = testing::Logged([&] {
            m.Send(Wmi(0x0001, Cat({c.modes, Bytes(32, 'Q'), U16(1), Mac(c.bssid), U32(0)})));
        });
        if (c.accepted) {
            EXPECT_EQ(m.Receive(),
                      Block(Event(1, 0x1002,
                                  Cat({U16(2437), Mac(kAp), U16(128), U16(128), U32(1), {0x16, 0x2F, 0x16, 0}}))));
            EXPECT_EQ(m.w.Connected, 1u);
            EXPECT_NE(log.find("WMI: connecting to network " + std::string(c.modes[7] <= 32 ? 7 : 32, 'Q') + "\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(m.Receive(), Bytes{});
            EXPECT_EQ(m.w.Connected, 0u);
            EXPECT_NE(log.find("WMI_Connect: bad parameters\n"), std::string::npos);
        }
    }
    Module m;
    m.Connect();
    m.Send(Wmi(0x0003, {}));
    EXPECT_EQ(m.w.Connected, 0u);
    EXPECT_EQ(m.Receive(), Block(Event(1, 0x1003, Cat({U16(3), Mac(kAp), {3, 0, 0}}))));
}

// The beacon a scan reports, in its BSS-info event.
Bytes BeaconReport() {
    const Bytes body = Cat({Bytes(8, 0),
                            {0x80, 0x00, 0x21, 0x00, 0x01, 0x08, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18,
                             0x24, 0x03, 0x01, 0x06, 0x05, 0x04, 0,    0,    0,    0,    0x00, 0x07},
                            Bytes{'T', 'e', 's', 's', 'a', 'A', 'P'}});
    return Block(Cat(
        {{0x01, 0x00}, U16(58), {0xFF, 0xFF}, U16(0x1004), U16(2437), {1, 27}, U16(0xFFBC), Mac(kAp), U32(0), body}));
}

Bytes StartScan(u32 scanTime) { return Wmi(0x0007, Cat({U32(0), U32(0), U32(scanTime), U32(0), {0, 6}})); }

TEST(NWifi, ScanReportsTheAccessPoint) {
    // The tick count starts at 0x10A2220, so tick 96 is the first multiple of 128.
    struct Case {
        u32 scanTime;
        bool probedOther;
        u32 ticks;
        Bytes reply;
    };
    const Bytes done = Block(Event(1, 0x100A, U32(0)));
    const Case cases[] = {
        {1, false, 8, done},
        {12, false, 96, Cat({BeaconReport(), done})},
        {12, true, 96, done},
        {13, false, 104, Cat({BeaconReport(), done})},
    };
    for (const Case& c : cases) {
        Module m;
        m.Setup();
        if (c.probedOther) m.Send(Wmi(0x000A, Cat({{0, 1, 4}, Bytes{'H', 'o', 'm', 'e'}})));
        m.Send(StartScan(c.scanTime));
        EXPECT_EQ(m.w.ScanTicksLeft, c.scanTime * 8);
        Bytes got;
        for (u32 t = 0; t < c.ticks; t++) {
            m.Tick();
            Bytes r = m.Receive();
            got.insert(got.end(), r.begin(), r.end());
            if (t + 1 < c.ticks) {
                EXPECT_NE(m.w.ScanTicksLeft, 0u);
            }
        }
        EXPECT_EQ(got, c.reply) << "scan time " << c.scanTime;
        EXPECT_EQ(m.w.ScanTicksLeft, 0u);
        EXPECT_TRUE(m.d->armedEvents & (1u << Event_DSi_NWifi)) << "the timer goes on";
    }
}

TEST(NWifi, ProbedSsidDecidesVisibility) {
    struct Case {
        u8 flags;
        Bytes ssid;
        bool visible;
    };
    const Case cases[] = {
        {0, {'H', 'o', 'm', 'e'}, true},
        {1, {'H', 'o', 'm', 'e'}, false},
        {1, {'T', 'e', 's', 's', 'a', 'A', 'P'}, true},
        {1, {'T', 'e', 's', 's', 'a'}, false},
        {1, Bytes(40, 'T'), false},
    };
    for (const Case& c : cases) {
        Module m;
        m.Setup();
        std::string log = testing::Logged([&] {
            m.Send(Wmi(0x000A, Cat({{2, c.flags, u8(c.ssid.size())}, c.ssid})));
        });
        EXPECT_EQ(m.w.ApVisible, c.visible);
        const std::string text(c.ssid.begin(), c.ssid.begin() + std::min<size_t>(c.ssid.size(), 32));
        char expected[128];
        std::snprintf(expected, sizeof(expected), "WMI: set probed SSID: id=2, flags=%02X, len=%d, SSID=%s\n",
                      c.flags, int(c.ssid.size()), text.c_str());
        EXPECT_NE(log.find(expected), std::string::npos) << log;
    }
}

// ---------------------------------------------------------------------------
// Data frames

// A data message from the host: HTC header, WMI data header, 802.3 frame
// with an LLC/SNAP header.
Bytes DataMessage(const Bytes& payload, u16 etherType = 0x0800, Bytes llc = {0xAA, 0xAA, 0x03, 0, 0, 0},
                  s32 lengthAdjust = 0, u8 dataHeaderLow = 0x00) {
    const u16 length = u16(8 + payload.size() + lengthAdjust);
    return Htc(2, 0,
               Cat({{0x00, dataHeaderLow},
                    Bytes(6, 0xFF),
                    Mac(kMac),
                    {u8(length >> 8), u8(length)},
                    llc,
                    {u8(etherType >> 8), u8(etherType)},
                    payload}));
}

TEST(NWifi, FramesFromTheHost) {
    Bytes payload(46);
    for (u32 i = 0; i < payload.size(); i++) payload[i] = u8(i * 5);
    struct Case {
        const char* name;
        bool connected;
        Bytes message;
        bool sent;
        const char* log;
    };
    const Case cases[] = {
        {"frame", true, DataMessage(payload), true, "WMI: send packet, hdr=0000, len=70\n"},
        {"not connected", false, DataMessage(payload), false, "WMI: !! trying to send shit while not connected\n"},
        {"length past the message", true, DataMessage(payload, 0x0800, {0xAA, 0xAA, 3, 0, 0, 0}, 1), false,
         "WMI: bad packet length 55 > 54\n"},
        {"bad LLC/SNAP", true, DataMessage(payload, 0x0800, {0xAA, 0xAA, 3, 0, 0, 1}), false,
         "WMI: bad LLC/SLIP header\n"},
        {"data sync", true, DataMessage(payload, 0x0800, {0xAA, 0xAA, 3, 0, 0, 0}, 0, 0x02), false,
         "WMI: data sync\n"},
        {"special frame", true, DataMessage({1, 2}, 0x0800, {0xAA, 0xAA, 3, 0, 0, 0}, 0, 0x01), false,
         "WMI: special frame 0001 len=26\n"},
    };
    for (const Case& c : cases) {
        Module m;
        if (c.connected)
            m.Connect();
        else
            m.Setup();
        ::testing::internal::CaptureStdout();
        std::string log = testing::Logged([&] { m.Send(c.message); });
        ::testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
        if (c.sent) {
            ASSERT_EQ(m.sent.size(), 1u) << c.name;
            EXPECT_EQ(m.sent[0], Cat({Bytes(6, 0xFF), Mac(kMac), {0x08, 0x00}, payload})) << c.name;
        } else {
            EXPECT_TRUE(m.sent.empty()) << c.name;
        }
        EXPECT_EQ(m.w.Mailboxes[0].Level, 0u);
    }
}

TEST(NWifi, OversizedFrameFromTheHostIsDropped) {
    Module m;
    m.Connect();
    // An 802.3 length of 2043 describes a 2049-byte Ethernet frame.
    Bytes message = DataMessage(Bytes(2035, 0x5A));
    message.resize(1536); // all mailbox 0 takes; the length field still claims more
    message[2] = u8(2100), message[3] = u8(2100 >> 8);
    std::string log = testing::Logged([&] { m.Send(message); });
    EXPECT_NE(log.find("WMI: packet of 2049 bytes too long, dropped\n"), std::string::npos) << log;
    EXPECT_TRUE(m.sent.empty());
}

// An Ethernet frame to the module of n bytes in all.
Bytes Frame(const u8* dest, const u8* source, u32 n, u8 fill = 0x3C) {
    Bytes f = Cat({Mac(dest), Mac(source), {0x08, 0x06}});
    f.resize(n, fill);
    return f;
}

TEST(NWifi, FramesToTheHost) {
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const u8 someone[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    Module m;
    m.Connect();
    m.network = {Frame(broadcast, kMac, 60), Frame(someone, someone, 60), Frame(broadcast, someone, 60, 0x77),
                 Frame(kMac, someone, 100, 0x88)};
    std::string log = testing::Logged([&] { m.Tick(); });
    EXPECT_NE(log.find("WMI: receive packet 0608, len=60\n"), std::string::npos) << log;
    const Bytes expected = Cat({{0x02, 0x00},
                                U16(70),
                                {0x00, 0x00},
                                {0x80, 0x00},
                                Mac(broadcast),
                                Mac(someone),
                                {0x00, 0x36},
                                {0xAA, 0xAA, 0x03, 0, 0, 0},
                                {0x08, 0x06},
                                Bytes(46, 0x77)});
    EXPECT_EQ(expected.size(), 76u);
    EXPECT_EQ(m.Receive(), Block(expected)) << "own frame and one for another station skipped";
    EXPECT_EQ(m.network.size(), 1u) << "one frame per tick";
    m.Tick();
    Bytes second = m.Receive();
    ASSERT_EQ(second.size(), 128u);
    EXPECT_EQ(Bytes(second.begin() + 20, second.begin() + 22), (Bytes{0x00, 100 - 6}));

    // Frames that cannot be messages are dropped.
    m.network = {Bytes(10, 1), Frame(broadcast, someone, 1515), Frame(broadcast, someone, 1514)};
    log = testing::Logged([&] { m.Tick(); });
    EXPECT_NE(log.find("WMI: dropping received frame of 10 bytes\n"), std::string::npos);
    EXPECT_NE(log.find("WMI: dropping received frame of 1515 bytes\n"), std::string::npos);
    EXPECT_EQ(m.Receive().size(), 1536u) << "the largest frame fills mailbox 0 exactly";
}

TEST(NWifi, NothingIsPolledWhileDisconnected) {
    Module m;
    m.Setup();
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    m.network = {Frame(broadcast, kAp, 60)};
    m.Tick();
    EXPECT_EQ(m.network.size(), 1u);
}

TEST(NWifi, MessagesWaitForRoomInMailbox0) {
    Module m;
    m.Setup();
    // Channel lists: 42-byte messages in 128-byte blocks; mailbox 0 takes
    // twelve of fourteen.
    for (int i = 0; i < 14; i++) m.Send(Wmi(0x000E, {}));
    EXPECT_EQ(m.w.Mailboxes[4].Level, 1536u);
    EXPECT_EQ(m.w.Mailboxes[8].Level, 2u * 42);
    // Reading the end address moves what now fits.
    for (int i = 0; i < 127; i++) m.w.SdioRead(1, 0x800);
    EXPECT_EQ(m.w.Mailboxes[8].Level, 2u * 42);
    m.w.SdioRead(1, 0xFFF);
    EXPECT_EQ(m.w.Mailboxes[8].Level, 42u);
    EXPECT_EQ(m.w.Mailboxes[4].Level, 1536u);
}

TEST(NWifi, StagingOverflowDropsEvents) {
    Module m;
    m.Setup();
    // 1536 bytes of mailbox 0 and the 32 KiB staging ring: 12 + 780 channel
    // lists fit, the next is dropped.
    for (int i = 0; i < 12 + 780; i++) m.Send(Wmi(0x000E, {}));
    std::string log = testing::Logged([&] { m.Send(Wmi(0x000E, {})); });
    EXPECT_NE(log.find("NWifi: !! not enough space in RX buffer for WMI event 000E\n"), std::string::npos) << log;
    log = testing::Logged([&] { m.Send(Wmi(0x0047, {}, 1)); });
    EXPECT_NE(log.find("NWifi: !! not enough space in RX buffer for WMI ack (ep #1)\n"), std::string::npos) << log;
    EXPECT_EQ(m.w.Mailboxes[8].Free(), 32768u - 780 * 42);
}

TEST(NWifi, RandomMessagesKeepTheMailboxesWhole) {
    // Whatever the host writes, mailbox 0 is emptied after each message and
    // the host only ever sees whole 128-byte blocks.
    for (int stage : {1, 2}) {
        Module m;
        if (stage == 1)
            m.Boot();
        else
            m.Connect();
        u32 seed = 0x2545F491u + u32(stage);
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        ::testing::internal::CaptureStdout();
        StderrQuiet quiet;
        for (int i = 0; i < 2000; i++) {
            Bytes message(1 + next() % 120);
            for (u8& b : message) b = u8(next());
            message[0] = u8(next() % 4);
            // Mostly short claimed lengths: a long one is dumped byte by byte.
            if (message.size() > 3 && next() % 8) message[3] = 0;
            if (message.size() > 7 && next() % 2) {
                message[6] = u8(next() % 0x50); // a known command now and then
                message[7] = 0;
            }
            m.Send(message);
            ASSERT_EQ(m.w.Mailboxes[0].Level, 0u) << i;
            ASSERT_EQ(m.w.Mailboxes[4].Level % 128, 0u) << i;
            if (next() % 4 == 0) m.Receive();
        }
        ::testing::internal::GetCapturedStdout();
        for (const Bytes& frame : m.sent) EXPECT_LE(frame.size(), 2048u);
    }
}

TEST(NWifi, SavestateRoundTrip) {
    Module m;
    m.Connect();
    m.Send(StartScan(3));
    m.Send(Wmi(0x000E, {}));
    std::vector<u8> state = dsi_test::Save(*m.d);
    Module other;
    ASSERT_TRUE(dsi_test::Load(*other.d, state));
    EXPECT_EQ(other.w.Stage, 2u);
    EXPECT_EQ(other.w.Connected, 1u);
    EXPECT_EQ(other.w.ScanTicksLeft, 24u);
    EXPECT_EQ(other.w.EepromLoaded, 1u);
    EXPECT_EQ(other.Receive(), m.Receive());

    // A ring position out of range refuses the state.
    m.w.Mailboxes[3].ReadPos = 5000;
    state = dsi_test::Save(*m.d);
    EXPECT_FALSE(dsi_test::Load(*other.d, state));
}

} // namespace
} // namespace nwifi_test
} // namespace Tessarin
