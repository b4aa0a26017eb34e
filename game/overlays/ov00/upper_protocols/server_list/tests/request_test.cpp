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
    Fill(kFrame, 64, 0xAA);
    Plant32(kPos, kFrame + 2);
    Plant32(kCount, 2);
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
    std::vector<ChangedBytes> changes{At32(kPos, kFrame + 25), At32(kCount, 25)};
    for (u32 i = 0; i < expected.size(); i++) changes.push_back(At8(kFrame + i, expected[i]));
    watch.ExpectChanges(changes); // the source and the frame past the cursor as they were
}

} // namespace
} // namespace srvlist_request_test
