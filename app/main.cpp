// The executable: the command-line words joined with blanks go to the program entry.
#include "app/entry.h"

int main(int argc, char** argv) {
    vzString commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += u' ';
        commandLine += WideFromNarrow(argv[i]);
    }
    return WinMain(nullptr, nullptr, commandLine, 1);
}
