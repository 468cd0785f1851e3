// The qelstudio program.

#include "app/startup.h"

int main(int argc, char** argv) {
    return StudioMain(argc, argv);
}
