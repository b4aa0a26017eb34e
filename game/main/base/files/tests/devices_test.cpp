// Device lookup and path parsing over a planted device table, with the game's
// real string routines and the completion format "%s:%s".
#include <string>

#include "game/tests/fixture/file_fixture.h"

namespace devices_test {
namespace {

using namespace filetest;

constexpr u32 kTable = 0x02100000, kDevices = 0x02100100, kDefaultWord = 0x02100080, kStrings = 0x02100400;
constexpr u32 kDevBuffer = 0x02100600, kDirBuffer = 0x02100680, kParsed = 0x02100800, kOut = 0x02100A00;
constexpr u32 kPath = 0x02100B00, kUnit = 0x02100C00;
constexpr u32 kInit = 0x02110000, kHook = 0x02110100;
constexpr u32 kDefaultArg = 0x0210F000;
const char* const kNames[] = {"dev", "rom", "card"};

u32 Device(u32 i) { return kDevices + 0x40 * i; }
std::string hooked;

class DevicesTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        for (u32 i = 0; i < 3; i++) {
            PlantString(kStrings + 0x20 * i, kNames[i]);
            Plant32(kTable + 4 * i, Device(i));
            Fill(Device(i), 0x40, 0);
            Plant32(Device(i), i);
            Plant32(Device(i) + 8, kStrings + 0x20 * i);
            Plant32(Device(i) + 12, kInit);
        }
        Plant32(kTable + 12, 0);
        Plant32(kDefaultWord, Device(1));
        Plant32(Device(1) + 16, kHook); // the ROM device sees completed paths first
        for (u32 a : {0x02007464u, 0x020074B0u, 0x0200753Cu, 0x020074D8u}) Plant32(a, kTable);
        for (u32 a : {0x020074B4u, 0x02007540u, 0x020074D4u}) Plant32(a, kDefaultWord);
        PlantString(kStrings + 0x80, "%s:%s");
        PlantString(kStrings + 0xA0, "rom");
        PlantString(kStrings + 0xC0, "/");
        PlantString(kStrings + 0xE0, "%s");
        Plant32(0x0200724C, kStrings + 0x80);
        Plant32(0x02007250, kStrings + 0xA0);
        Plant32(0x02007338, kStrings + 0xC0);
        Double(kHook, [] {
            hooked = "";
            for (u32 a = recomp.regs[0]; RecompRead8(a); a++) hooked.push_back(static_cast<char>(RecompRead8(a)));
            fen::ReturnToLr();
        });
        Log<kInit>();
        Log<DebugFormat256_routine.address>();
        Double(StrPrintFormat_routine.address, PrintFormat);
    }
    // A string as stored: its characters and the terminator.
    static ChangedBytes Str(u32 address, const std::string& text) {
        ChangedBytes c{address, std::vector<u8>(text.begin(), text.end())};
        c.bytes.push_back(0);
        return c;
    }
};

TEST_F(DevicesTest, ParseSplitsDeviceUnitDirectoriesAndNameAndBuildRebuildsThePath) {
    struct Case {
        const char* path;
        u32 kind, unit;
        const char* device;
        std::vector<std::string> dirs;
        const char* name; // the stored name field
        const char* rest;
        const char* built;
        const char* hook; // the path the ROM device's hook saw, or "" when it was not called
    } cases[] = {
        {"dev2:a/b/c.bin", 0, 2, "dev", {"a", "b"}, "c         bin", "a/b/c.bin", "a/b/c.bin", ""},
        {"x:", 1, 0, "x", {}, "", "", "", "x:"},
        {"notes", 1, 0, "rom", {}, "notes", "notes", "notes", "rom:notes"},
        {"rom:abcdefghijk", 1, 0, "rom", {}, "abcdefghijk", "abcdefghijk", "abcdefghij.k", "rom:abcdefghijk"},
        {"rom:d/x.y.z", 1, 0, "rom", {"d"}, "y         z", "d/x.y.z", "d/y.z", "rom:d/x.y.z"},
        {"card1:w/x/y/z/save.dat",
         2,
         1,
         "card",
         {"w", "x", "y", "z"},
         "save      dat",
         "w/x/y/z/save.dat",
         "w/x/y/z/save.dat",
         ""},
        {"zzz9:f", 1, 9, "zzz", {}, "f", "f", "f", "zzz9:f"}, // unknown devices are the default device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        hooked = "";
        Fill(kParsed, 236, 0xEE);
        PlantString(kPath, c.path);
        MemoryWatch parse = WatchMemory();
        Call(FilePathParse_routine, {kParsed, kPath});
        // Each field as far as its string and terminator, nothing past them.
        std::vector<ChangedBytes> rows = {At32(kParsed, c.kind),
                                          At32(kParsed + 4, c.unit),
                                          At32(kParsed + 8, static_cast<u32>(c.dirs.size())),
                                          Str(kParsed + 12, c.device),
                                          Str(kParsed + 92, c.name),
                                          Str(kParsed + 108, c.rest)};
        for (u32 i = 0; i < c.dirs.size(); i++) rows.push_back(Str(kParsed + 28 + 16 * i, c.dirs[i]));
        parse.ExpectChanges(rows);
        EXPECT_EQ(hooked, c.hook);
        Fill(kOut, 64, 0xEE);
        MemoryWatch build = WatchMemory();
        Call(FilePathBuild_routine, {kParsed, kOut});
        build.ExpectChanges({Str(kOut, c.built)});
    }
    // A negative directory count joins nothing.
    Plant32(kParsed + 8, 0xFFFFFFFF);
    Fill(kOut, 64, 0xEE);
    MemoryWatch join = WatchMemory();
    Call(FilePathJoinDirs_routine, {kParsed, kOut});
    join.ExpectChanges({At8(kOut, 0)});
    // Three directories, the last one too, joined into an odd address whose byte before is
    // planted zero, so that a separator appended from there shows.
    Plant32(kParsed + 8, 3);
    PlantString(kParsed + 28, "ab"), PlantString(kParsed + 44, "c"), PlantString(kParsed + 60, "de");
    Fill(kOut, 64, 0xEE);
    Put8(kOut, 0);
    MemoryWatch joined = WatchMemory();
    Call(FilePathJoinDirs_routine, {kParsed, kOut + 1});
    joined.ExpectChanges({Str(kOut + 1, "ab/c/de")});
}

TEST_F(DevicesTest, SplitDeviceTakesATrailingDigitAsTheUnit) {
    struct Case {
        const char* path;
        const char* name;
        u32 unit;
        u32 restOffset;
    } cases[] =
        {
            {"card3:x", "card", 3, 6}, {"rom:", "rom", 0, 4},  {"abc", "abc", 0, 3},
            {"7:x", "", 7, 2},         {"", "", 0, 0},         {":q", "", 0, 1},
            {"dev0:x", "dev", 0, 5},   {"ab/:x", "ab/", 0, 4}, // '0' is a unit digit, '/' below it is not
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Put8(kPath - 1, '5'); // a digit in front of an empty device part is not its unit
        PlantString(kPath, c.path);
        Plant32(kUnit, 0xEEEEEEEE); // every byte set, so a narrow store of the unit shows
        Fill(kOut, 16, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FilePathSplitDevice_routine, {kOut, kUnit, kPath}).r0, kPath + c.restOffset);
        watch.ExpectChanges({Str(kOut, c.name), At32(kUnit, c.unit)});
    }
}

TEST_F(DevicesTest, NameDecodeStopsAtPaddingAndAtAZeroByte) {
    struct Case {
        std::vector<u8> field;
        const char* decoded;
    } cases[] = {
        {{'s', 'a', 'v', 'e', ' ', ' ', ' ', ' ', ' ', ' ', 'd', 'a', 't', 0}, "save.dat"},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'e', 'x', 't', 'e', 'n', 's', 'i'}, "abcdefghij.exten"},
        {{'n', 'o', 't', 'e', 's', 0}, "notes"},
        {{'b', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'x', ' ', 'y', 0}, "b.x"},
        {{' ', 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoded);
        Fill(kParsed + 92, 16, 0);
        PlantBytes(kParsed + 92, c.field);
        Fill(kOut, 32, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(FileNameDecode_routine, {kParsed, kOut});
        watch.ExpectChanges({Str(kOut, c.decoded)});
    }
}

TEST_F(DevicesTest, LookupsFallBackToTheDefaultDevice) {
    struct Case {
        const char* name;
        u32 device;
    } cases[] = {{"dev", Device(0)}, {"card", Device(2)}, {"ro", Device(1)}, {"", Device(1)}};
    for (u32 i = 0; i < 4; i++) PlantString(kPath + 0x10 * i, cases[i].name);
    PlantString(kPath + 0x40, "card2:x/y");
    Plant32(kOut, 2);
    Plant32(kUnit, 0xEEEEEEEE); // every byte set, so a narrow store of the unit shows
    MemoryWatch watch = WatchMemory();
    for (u32 i = 0; i < 4; i++)
        EXPECT_EQ(Call(FileDeviceFind_routine, {kPath + 0x10 * i}).r0, cases[i].device) << cases[i].name;
    EXPECT_EQ(Call(FileHandleDevice_routine, {0}).r0, Device(1));
    EXPECT_EQ(Call(FileHandleDevice_routine, {kOut}).r0, Device(2));
    EXPECT_EQ(Call(FileDeviceFindByPath_routine, {kUnit, kPath + 0x40}).r0, Device(2));
    watch.ExpectChanges({At32(kUnit, 2)}); // the name is split into a local of its own
}

// A completed path goes to its device's path routine first, when the device has one: the ROM device (also
// the default, for a path without a device) does, the first device does not; the path is left as it was.
TEST_F(DevicesTest, PathPrepareHandsThePathToItsDevicesRoutine) {
    struct Case {
        const char* path;
        bool hooks;
    } cases[] = {{"rom:a/b.bin", true}, {"dev:x", false}, {"plain/c.bin", true}, {"card1:y", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PlantString(kPath, c.path);
        hooked = "(not called)";
        MemoryWatch watch = WatchMemory();
        Call(FilePathPrepare_routine, {kPath});
        watch.ExpectUnchanged();
        EXPECT_EQ(hooked, c.hooks ? std::string(c.path) : std::string("(not called)"));
    }
}

TEST_F(DevicesTest, DefaultPathSetFillsDeviceAndDirectoryThenReports) {
    Plant32(0x02007074, kDevBuffer);
    Plant32(0x02007078, kDirBuffer);
    Plant32(0x0200707C, kStrings + 0xE0);
    Plant32(0x02007080, kStrings + 0x100);
    struct Case {
        bool given;
        const char* path;
        const char* device;
        const char* dir;
    } cases[] = {
        {true, "card:/save/slots", "card", "/save/slots"},
        {true, "rom:", "rom", "-"},
        {true, "files", "-", "files"},
        {false, "", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        doubles.events.clear();
        PlantString(kDevBuffer, "-");
        PlantString(kDirBuffer, "-");
        PlantString(kPath, c.path);
        MemoryWatch watch = WatchMemory();
        Call(FileDefaultPathSet_routine, {c.given ? kPath : 0});
        watch.ExpectChanges({Str(kDevBuffer, c.device), Str(kDirBuffer, c.dir)});
        ExpectCallsTo(DebugFormat256_routine, {{kStrings + 0x100, kDevBuffer, kDirBuffer}});
    }
}

TEST_F(DevicesTest, DevicesInitGivesTheStartArgumentToTheDefaultKindOnly) {
    PlantString(kStrings + 0x100, "card");
    Plant32(0x0200708C, kStrings + 0x100);
    Plant32(0x02007098, kDefaultArg);
    MemoryWatch watch = WatchMemory();
    Call(FileDevicesInit_routine, {});
    watch.ExpectUnchanged();
    ExpectCallsTo(kInit, {{0}, {0}, {kDefaultArg}}); // every device of the table, the last one the default kind
    EXPECT_EQ(CallChanging(FileDefaultNameGet_routine, {}, {}), kStrings + 0x100);
    EXPECT_EQ(CallChanging(FileDefaultArgGet_routine, {}, {}), kDefaultArg);
}

} // namespace
} // namespace devices_test
