// The program entry. The game's start-up lands here step by step; for now it names itself.
#include <cstdio>

int main() {
    std::printf("QZ9N: car-combat driving game and its engine (start-up not yet in place)\n");
    return 0;
}
