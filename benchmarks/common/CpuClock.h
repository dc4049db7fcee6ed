#pragma once

#include <ctime>

/** CPU time in seconds on a POSIX clock: CLOCK_THREAD_CPUTIME_ID for the calling thread,
    CLOCK_PROCESS_CPUTIME_ID for the whole process. */
inline double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}
