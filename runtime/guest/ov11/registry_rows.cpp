// Rows of overlay 11 in the test registry: the count test checks that the
// linker kept them.
#include "runtime/kit.h"

static void Ov11Placeholder() {}

FEN_REGISTER(Ov11Placeholder, 0x022E0000, 11, 0, 0, 0);
FEN_REGISTER(Ov11Placeholder, 0x022E0100, 11, 0, 0, 0);
