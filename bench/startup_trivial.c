/* The yardstick of the start-up figures: the least a C program does to start, print a line
 * and exit. */
#include <stdio.h>

int main(void) {
  puts("ok");
  return 0;
}
