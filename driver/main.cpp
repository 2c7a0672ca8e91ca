// tarvek: a cross-assembler for PIC microcontrollers with 12-bit and 14-bit
// instruction words.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tarvek::run_tarvek(args, stderr);
}
