// The mission editor's start until the editor exists.
#include "app/services.h"

#include <cstdio>

int AfxWinMain(HINSTANCE, HINSTANCE, const char16_t*, int) {
    std::fprintf(stderr, "QZ9N: the mission editor is not built yet\n");
    return 1;
}
