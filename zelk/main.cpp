// Entry point of the zelk tool.
#include "zelk/shell/zelkMain.h"

int main(int argc, char** argv) { return zelk_main(argc, argv); }
