/* Option strings ("name=value,...") into V4L2 records, and dumps of V4L2 records to the log. */
#ifndef DEVCAPTURE_OPTIONS_H
#define DEVCAPTURE_OPTIONS_H

#include <sys/time.h>

#include <linux/videodev2.h>

#include "v4l2_names.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TOKEN_ARG_ALLOWED = 1,
    TOKEN_ARG_REQUIRED = 2,
    TOKEN_ARG_TWO_INTS = 4,
    TOKEN_ARG_FOUR_INTS = 8,
};

/* One option name; a table ends with a row without a name. */
struct token_row {
    char letter;
    int flags;
    const char* name;
    const struct name_row* symbols; /* symbolic values, or none */
};

extern const struct token_row format_tokens[];
extern const struct token_row reqbufs_tokens[];

/* Reads one "name[=value]" at *cursor into values (up to 4 integers), leaves the cursor at the next
 * option and returns the row's letter. */
char parse_token(const struct token_row* table, const char** cursor, int* values);
void parse_int_list(int* values, int count, const char** cursor);

/* "<name> [<value>]", or the number alone; the text lives until the next call. */
const char* value_name(int value, const struct name_row* table);

/* A whole option string into the record's fields; options that name no field are skipped. */
void parse_format_option(const char* option, struct v4l2_format* format);
void parse_reqbufs_option(const char* option, struct v4l2_requestbuffers* request);

void print_format(int level, const struct v4l2_format* format, char prefix);
void print_buffer(const struct v4l2_buffer* buffer);

#ifdef __cplusplus
}
#endif

#endif
