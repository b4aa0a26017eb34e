// The list request's put routines, laid end to end on a cursor as the
// composer uses them, checked byte for byte.
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_request_test {
namespace {
using namespace srvlist_test;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class SrvListRequestTest : public SrvListTest {
protected:
    static constexpr u32 kPos = kData, kCount = kData + 4, kFrame = kData + 0x100, kSource = kData + 0x80;
};

TEST_F(SrvListRequestTest, PutsAppendAtTheCursorAndAdvanceBothWords) {
    // Both words are whole: each row carries the count, or the cursor, past a
    // 64 KiB line inside one kind of put (bytes, the run of bytes, the word).
    struct Case {
        u32 frame, count;
    } cases[] = {{kFrame, 2},      {kFrame, 0xFFFE},     {kFrame, 0xFFF5},     {kFrame, 0xFFEF},
                 {0x0212FFFB, 40}, {0x0212FFF5, 0x1234}, {0x0212FFEE, 0x10020}};
    for (const auto [frame, count] : cases) {
        SCOPED_TRACE(testing::Message() << frame << " " << count);
        Fill(frame, 64, 0xAA);
        Plant32(kPos, frame + 2);
        Plant32(kCount, count);
        PlantBytes(kSource, {'3', '4', '!', '~', 'a', 'Z', '0', 'q'});
        MemoryWatch watch = WatchMemory();
        for (u32 b : {0u, 1u, 0x103u}) Call(UpLinkPutByte_routine, {kPos, b, kCount});
        Call(UpLinkPutWordBE_routine, {kPos, 0x81020304, kCount}); // lands unaligned
        Call(UpLinkPutBytes_routine, {kPos, kSource, 8, kCount});
        Call(UpLinkPutWord_routine, {kPos, 0x0100007F, kCount});
        Call(UpLinkPutBytes_routine, {kPos, kSource, 0, kCount});
        Call(UpLinkPutWordBE_routine, {kPos, 0x80, kCount});
        const std::vector<u8> expected{0xAA, 0xAA, 0,   1,   3,    0x81, 2, 3, 4, '3', '4', '!',  '~',
                                       'a',  'Z',  '0', 'q', 0x7F, 0,    0, 1, 0, 0,   0,   0x80, 0xAA};
        std::vector<ChangedBytes> changes{At32(kPos, frame + 25), At32(kCount, count + 23)};
        for (u32 i = 0; i < expected.size(); i++) changes.push_back(At8(frame + i, expected[i]));
        watch.ExpectChanges(changes); // the source and the frame past the cursor as they were
    }
}

} // namespace
} // namespace srvlist_request_test
