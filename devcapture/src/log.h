/* Levelled log on standard output and the fatal-error exit of the capture steps. */
#ifndef DEVCAPTURE_LOG_H
#define DEVCAPTURE_LOG_H

#include <setjmp.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lines above this level are not printed; 0 until the set-up step raises it. */
extern int verbosity;

/* argv[0], put in front of every fatal message. */
extern const char* program_name;

/* The return point of the step that runs: each step sets it with setjmp before its first call
 * that can fail, and die() jumps there with the value 1. */
extern jmp_buf die_target;
extern int die_target_set;

void log_msg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* Prints "<program>: <message>[: <error text> (<errno>)]" and unwinds to the step's return point. */
void die(const char* format, ...) __attribute__((format(printf, 1, 2), noreturn));

#ifdef __cplusplus
}
#endif

#endif
