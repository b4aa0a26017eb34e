// Program entry.
#include <cstdio>
#include <memory>

#include "core/nds.h"

int main(int argc, char** argv) {
    std::fprintf(stderr, "FenRecomp: the front end is not built yet.\n");
    return 1;
}
