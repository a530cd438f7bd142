// Calls into devcapture that may end through die(), each under a jump target of its own.
#include "die_trap.h"

#include "frame_files.h"
#include "log.h"

// Runs devcapture calls that may end in die() so that a test gets a return code instead. TRAPPED
// sets die_target with setjmp and raises die_target_set while the call runs. A longjmp back to
// die_target lands in the setjmp branch, clears the flag and yields 1; a normal return yields 0.
#define TRAPPED(call)             \
    do {                          \
        if (setjmp(die_target)) { \
            die_target_set = 0;   \
            return 1;             \
        }                         \
        die_target_set = 1;       \
        call;                     \
        die_target_set = 0;       \
        return 0;                 \
    } while (0)

int trap_parse_format(const char* option, struct v4l2_format* format) {
    TRAPPED(parse_format_option(option, format));
}

int trap_parse_reqbufs(const char* option, struct v4l2_requestbuffers* request) {
    TRAPPED(parse_reqbufs_option(option, request));
}

int trap_parse_token(const struct token_row* table, const char** cursor, int* values, char* letter) {
    // The letter is stored only when parse_token returns; after a jump it keeps its earlier value.
    TRAPPED(*letter = parse_token(table, cursor, values));
}

int trap_print_buffer(const struct v4l2_buffer* buffer) {
    TRAPPED(print_buffer(buffer));
}

int trap_write_saved_frames(const struct device_slot* slot) {
    TRAPPED(write_saved_frames(slot));
}
