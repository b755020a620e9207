/* The baseline of the footprint benchmark: a program that only sleeps, one
   second at a time like the daemon's cycle, built and linked like the daemon. */
#include <unistd.h>

int main(void) {
  for (;;) sleep(1);
}
