// A row of overlay 29 in the test registry: the count test checks that the
// linker kept it.
#include "runtime/kit.h"

static void Ov29Placeholder() {}

FEN_REGISTER(Ov29Placeholder, 0x022E0000, 29, 0, 0, 0);
