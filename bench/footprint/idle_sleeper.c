/* The baseline of the footprint benchmark: a program that only sleeps, built
   and linked like the daemon. It sleeps one second at a time, as the daemon's
   cycle once did, so its wake-ups show what such a timer costs. */
#include <unistd.h>

int main(void) {
  for (;;) sleep(1);
}
