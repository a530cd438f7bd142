// Calls into devcapture that may end through die(): each runs under a jump target of its own and
// returns 1 when die() unwound it, 0 otherwise. They are C functions so that the jump never crosses
// a C++ frame.
#pragma once

#include "capture_state.h"
#include "options.h"

#ifdef __cplusplus
extern "C" {
#endif

int trap_parse_format(const char* option, struct v4l2_format* format);
int trap_parse_reqbufs(const char* option, struct v4l2_requestbuffers* request);
int trap_parse_token(const struct token_row* table, const char** cursor, int* values, char* letter);
int trap_print_buffer(const struct v4l2_buffer* buffer);
int trap_write_saved_frames(const struct device_slot* slot);

#ifdef __cplusplus
}
#endif
