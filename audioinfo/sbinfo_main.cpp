/*
 * Prepares the standard descriptors, then returns sbinfo_main's exit status.
 */
#include "sbinfo.h"
#include "std_output.h"

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  return sbinfo_main(argc, argv);
}
