#include "sbinfo.h"

int main(int argc, char** argv) { return sbinfo_main(argc, argv); }
