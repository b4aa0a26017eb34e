#include <cstdlib>
#include <functional>
#include <string>

#include "core/tests/bus_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace io_log_test {
namespace {

using test::MakeConsole;
using testing::Logged;

TEST(IoLog, UnknownAccessesNameTheAddress) {
    auto n = MakeConsole();
    n->arm9.R[15] = 0x02001234;
    n->arm7.R[15] = 0x03800010;
    struct Case {
        std::function<void()> access;
        const char* message;
    };
    const Case cases[] = {
        {[&] { n->ARM9Read8(0x01000000); }, "unknown arm9 read8 01000000\n"},
        {[&] { n->ARM9Write8(0x01000000, 0x5A); }, "unknown arm9 write8 01000000 5A\n"},
        {[&] { n->ARM9IORead16(0x04000284); }, "unknown ARM9 IO read16 04000284 02001234\n"},
        {[&] { n->ARM9IOWrite16(0x04000290, 0xBEEF); }, "unknown ARM9 IO write16 04000290 BEEF 02001234\n"},
        {[&] { n->ARM9IOWrite32(0x04000700, 1); }, "unknown ARM9 IO write32 04000700 00000001 02001234\n"},
        {[&] { n->ARM7IORead8(0x04000600); }, "unknown ARM7 IO read8 04000600 03800010\n"},
        {[&] { n->ARM7IOWrite16(0x04000214, 1); }, "unknown ARM7 IO write16 04000214 0001 03800010\n"},
        {[&] { n->ARM7Read16(0x05000000); }, "unknown arm7 read16 05000000 03800010\n"},
        {[&] { n->ARM7Write8(0x04800000, 1); }, "unknown arm7 write8 04800000 01 @ 03800010\n"},
        {[&] { n->ARM9IOWrite8(0x04FFFA1C, 'A'); }, "A"},
    };
    for (const Case& c : cases) EXPECT_NE(Logged(c.access).find(c.message), std::string::npos) << c.message;

    // Silent cases: wide unknown ARM9 accesses and the DSi-only block.
    EXPECT_EQ(Logged([&] { n->ARM9Read32(0x01000000); }), "");
    EXPECT_EQ(Logged([&] { n->ARM9IORead32(0x04004010); }), "");
    EXPECT_EQ(Logged([&] { n->ARM7Write32(0x00100000, 1); }), "");
}

TEST(IoLog, DebugPrintFillsPlaceholders) {
    auto n = MakeConsole();
    n->currentCpu = 1;
    n->arm7Timestamp = 5000;
    n->frameCount = 42;
    n->arm9.R[3] = 0xDEADBEEF;
    n->arm9.R[13] = 0x02FFFF00;
    const char text[] = "r3=%r3% sp=%sp% f=%frame% %zeroclks%t=%lastclks% %what%!";
    for (u32 i = 0; i < sizeof(text); i++) n->ARM9Write8(0x02000000 + i, u8(text[i]));
    n->lastClockMark = 1000;
    std::string out = Logged([&] { n->ARM9IOWrite32(0x04FFFA18, 0x02000000); });
    EXPECT_EQ(out, "r3=DEADBEEF sp=02FFFF00 f=42 t=0 what!\n");
    EXPECT_EQ(n->lastClockMark, 5000u);

    // The plain string window logs the text as it is, placeholders included.
    out = Logged([&] { n->ARM9IOWrite32(0x04FFFA10, 0x02000000); });
    EXPECT_EQ(out, text);
}

TEST(IoLog, DebugPrintStopsAfter120InputCharacters) {
    auto n = MakeConsole();
    for (u32 i = 0; i < 200; i++) n->ARM9Write8(0x02000000 + i, 'x');
    std::string out = Logged([&] { n->ARM9IOWrite32(0x04FFFA14, 0x02000000); });
    EXPECT_EQ(out, std::string(120, 'x'));
}

TEST(IoLog, UnservedDmaStartModeIsReported) {
    auto n = MakeConsole();
    n->dmas[1].source = 0x02000000;
    n->dmas[1].destination = 0x08000000;
    std::string out = Logged([&] { n->ARM9IOWrite32(0x040000C4, 0xB0000004); });
    EXPECT_NE(out.find("UNIMPLEMENTED ARM9 DMA1 START MODE 06, 02000000->08000000\n"), std::string::npos);
}

} // namespace
} // namespace io_log_test
} // namespace Tessarin
