// The pause of the report cycle between two reports.
#pragma once

// Waits the given number of seconds in one sleep, going on with what remains
// when a signal cuts it short. The shipped daemon sleeps (report_wait.cpp);
// the footprint benchmark's build links a version that returns at once, so
// that its reports follow one another without a pause.
void report_wait(unsigned int seconds);
