// Program entry.
#include "frontend/frontend.h"

int main(int argc, char** argv) { return FrontendMain(argc, argv); }
