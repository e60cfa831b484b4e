// The executable: the command-line words joined with blanks go to the program entry.
#include <malloc.h>

#include "app/entry.h"

int main(int argc, char** argv) {
    // The software GL driver allocates and frees its per-draw memory every frame; with fixed heap
    // thresholds that memory stays in the heap instead of being returned to the system and
    // faulted back in on the next frame.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    vzString commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += u' ';
        commandLine += WideFromNarrow(argv[i]);
    }
    return WinMain(nullptr, nullptr, commandLine, 1);
}
