/* Levelled log on standard output and the fatal-error exit of the capture steps. */
#include "log.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int verbosity;
const char* program_name = "devcapture";
jmp_buf die_target;
int die_target_set;

void log_msg(int level, const char* format, ...) {
    if (level > verbosity) return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

void die(const char* format, ...) {
    /* Taken first: the prints below may change errno. */
    const int error = errno;
    printf("%s: ", program_name);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    if (error != 0) printf(": %s (%i)", strerror(error), error);
    printf("\n");
    fflush(stdout);
    /* Without a step to return to there is nothing to unwind; end as the program always does. */
    if (!die_target_set) exit(1);
    longjmp(die_target, 1);
}
