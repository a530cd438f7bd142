/* Option strings ("name=value,...") into V4L2 records, and dumps of V4L2 records to the log. */
#include "options.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "log.h"

/* Rows are searched in order for the first name the typed text begins, so "p" picks pixelformat
   and "pr" is needed for priv. Every row requires an argument; type and pixelformat also take
   symbolic names. */
const struct token_row format_tokens[] = {
    {'t', TOKEN_ARG_REQUIRED, "type", buffer_type_names},
    {'w', TOKEN_ARG_REQUIRED, "width", 0},
    {'h', TOKEN_ARG_REQUIRED, "height", 0},
    {'p', TOKEN_ARG_REQUIRED, "pixelformat", pixel_format_names},
    {'f', TOKEN_ARG_REQUIRED, "field", 0},
    {'b', TOKEN_ARG_REQUIRED, "bytesperline", 0},
    {'s', TOKEN_ARG_REQUIRED, "sizeimage", 0},
    {'c', TOKEN_ARG_REQUIRED, "colorspace", 0},
    {'r', TOKEN_ARG_REQUIRED, "priv", 0},
    {0, 0, 0, 0},
};

/* The three first letters differ, so "c", "t" and "m" alone select count, type and memory. */
const struct token_row reqbufs_tokens[] = {
    {'c', TOKEN_ARG_REQUIRED, "count", 0},
    {'t', TOKEN_ARG_REQUIRED, "type", buffer_type_names},
    {'m', TOKEN_ARG_REQUIRED, "memory", memory_names},
    {0, 0, 0, 0},
};

/* A digit ends a token name, so "w640" reads the name "w" and then dies, because width requires
   '=' or ':' before its value. */
static int is_token_char(char c) {
    return isalpha((unsigned char)c) || c == '_' || c == '.';
}

/* Digits are allowed after the first character, so a name such as "RGB565X" is read whole; a
   leading digit never reaches here because parse_symbol reads it as a number. */
static int is_symbol_char(char c) {
    return isalnum((unsigned char)c) || c == '_';
}

/* A name matches when it begins with the text, regardless of case. */
static int name_begins_with(const char* name, const char* text, size_t length) {
    /* Only the typed length is compared, so "rgb5" matches RGB555, the first pixel format in table
       order that begins with it. */
    return strncasecmp(name, text, length) == 0;
}

/* Decimal, "0x" hexadecimal or leading-0 octal; returns 0 when no digits are there. */
static int read_int(const char** cursor, int* value) {
    char* end = 0;
    const long v = strtol(*cursor, &end, 0);
    /* When strtol consumes nothing, the cursor stays where it was, which is how parse_int_list
       detects the end of a list. */
    if (end == *cursor) return 0;
    *value = (int)v;
    *cursor = end;
    return 1;
}

/* Reads exactly count integers, each optionally followed by one ',', '/' or ';', with optional
   parentheses around the list; e.g. "(640/480)" with count 2 fills 640 and 480 and leaves the
   cursor after ')'. */
void parse_int_list(int* values, int count, const char** cursor) {
    if (!cursor || !*cursor || !**cursor) die("missing integer values");
    const char* p = *cursor;
    const int parenthesised = *p == '(';
    if (parenthesised) ++p;
    int given = 0;
    /* Stops after count values even if more numbers follow, leaving them for the caller. */
    while (given < count && read_int(&p, &values[given])) {
        ++given;
        /* The separator after the last value is consumed too, so in "width=640,height=480" the
           comma is already gone when parse_token continues. */
        if (*p == ',' || *p == '/' || *p == ';') ++p;
    }
    if (parenthesised) {
        if (*p != ')') die("missing closing parenthesis");
        ++p;
    }
    if (given < count) die("too little arguments, %i given but %i expected", given, count);
    *cursor = p;
}

static void parse_symbol(const struct name_row* symbols, const char** cursor, int* value) {
    const char* p = *cursor;
    /* An empty value such as "type=" or "type=,x" dies here. */
    if (*p == '\0' || *p == ',') die("zero-length symbol value");
    /* A value that starts with a digit bypasses the table, so "type=1" stores 1 directly. */
    if (isdigit((unsigned char)*p)) {
        read_int(&p, value);
        *cursor = p;
        return;
    }
    size_t length = 0;
    while (is_symbol_char(p[length]))
        ++length;
    /* A value that starts with a sign or punctuation, such as "-1", reaches here with length 0 and
       dies. */
    if (length == 0) die("zero-length symbol");
    /* The first row whose name begins with the symbol wins, so table order decides what an
       abbreviation means. */
    for (const struct name_row* row = symbols; row->name; ++row) {
        if (name_begins_with(row->name, p, length)) {
            *value = row->value;
            *cursor = p + length;
            return;
        }
    }
    die("symbol `%s' not found", p);
}

char parse_token(const struct token_row* table, const char** cursor, int* values) {
    if (!cursor || !*cursor || !**cursor) die("token missing");
    const char* start = *cursor;
    size_t length = 0;
    while (is_token_char(start[length]))
        ++length;
    if (length == 0) die("zero-length token");

    /* Linear search in table order; the terminating row has no name, so reaching it means no
       option begins with the text. */
    const struct token_row* row = table;
    while (row->name && !name_begins_with(row->name, start, length))
        ++row;
    if (!row->name) die("unrecognized token `%s'", start);

    const char* p = start + length;
    /* Either '=' or ':' may separate a name from its value. */
    if (*p == '=' || *p == ':') {
        ++p;
        if (!(row->flags & (TOKEN_ARG_ALLOWED | TOKEN_ARG_REQUIRED)))
            die("token has argument but should not have");
        if (row->symbols) {
            parse_symbol(row->symbols, &p, &values[0]);
        } else {
            /* FOUR_INTS takes precedence over TWO_INTS; no row in the two tables here sets either
               flag, so both read a single integer. */
            const int count = (row->flags & TOKEN_ARG_FOUR_INTS)  ? 4
                              : (row->flags & TOKEN_ARG_TWO_INTS) ? 2
                                                                  : 1;
            parse_int_list(values, count, &p);
        }
    } else if (row->flags & TOKEN_ARG_REQUIRED) {
        die("token does not have an argument but should have");
    }
    /* Skips the comma after a symbolic value; after an integer list parse_int_list has already
       consumed it. */
    if (*p == ',') ++p;
    *cursor = p;
    return row->letter;
}

static int at_end(const char* cursor) {
    /* A '?' ends the option string as well, so anything after it is never parsed. */
    return *cursor == '\0' || *cursor == '?';
}

/* Fields not named keep the values the caller put there. Each pass either advances the cursor past
   a non-empty name or dies, so the loop always ends. */
void parse_format_option(const char* option, struct v4l2_format* format) {
    struct v4l2_pix_format* pix = &format->fmt.pix;
    const char* cursor = option;
    while (!at_end(cursor)) {
        /* The array is cleared for each token, but only values[0] is stored in a field. */
        int values[4] = {0, 0, 0, 0};
        switch (parse_token(format_tokens, &cursor, values)) {
            case 't':
                format->type = (unsigned int)values[0];
                break;
            case 'w':
                pix->width = (unsigned int)values[0];
                break;
            case 'h':
                pix->height = (unsigned int)values[0];
                break;
            case 'p':
                pix->pixelformat = (unsigned int)values[0];
                break;
            case 'f':
                pix->field = (unsigned int)values[0];
                break;
            case 'b':
                pix->bytesperline = (unsigned int)values[0];
                break;
            case 's':
                pix->sizeimage = (unsigned int)values[0];
                break;
            case 'c':
                pix->colorspace = (unsigned int)values[0];
                break;
            case 'r':
                pix->priv = (unsigned int)values[0];
                break;
            default:
                break;
        }
    }
}

void parse_reqbufs_option(const char* option, struct v4l2_requestbuffers* request) {
    const char* cursor = option;
    while (!at_end(cursor)) {
        int values[4] = {0, 0, 0, 0};
        switch (parse_token(reqbufs_tokens, &cursor, values)) {
            case 'c':
                request->count = (unsigned int)values[0];
                break;
            case 't':
                request->type = (unsigned int)values[0];
                break;
            case 'm':
                request->memory = (unsigned int)values[0];
                break;
            default:
                break;
        }
    }
}

/* Returns the first row with an equal value; values below 1000 are shown in decimal and others in
   hex, e.g. buffer type 1 gives "VIDEO_CAPTURE [1]". The static buffer is why each log call here
   passes at most one value_name result, since a second call would overwrite the first. */
const char* value_name(int value, const struct name_row* table) {
    static char text[80];
    for (const struct name_row* row = table; row->name; ++row) {
        if (row->value != value) continue;
        if (value < 1000)
            snprintf(text, sizeof text, "%s [%i]", row->name, value);
        else
            snprintf(text, sizeof text, "%s [0x%08X]", row->name, (unsigned int)value);
        return text;
    }
    snprintf(text, sizeof text, "%i", value);
    return text;
}

void print_format(int level, const struct v4l2_format* format, char prefix) {
    const struct v4l2_pix_format* pix = &format->fmt.pix;
    log_msg(level, "%c type:          %s\n", prefix, value_name((int)format->type, buffer_type_names));
    log_msg(level, "%c width:         %i\n", prefix, (int)pix->width);
    log_msg(level, "%c height:        %i\n", prefix, (int)pix->height);
    log_msg(level, "%c pixelformat:   %s\n", prefix, value_name((int)pix->pixelformat, pixel_format_names));
    log_msg(level, "%c field:         %i\n", prefix, (int)pix->field);
    log_msg(level, "%c bytesperline:  %i\n", prefix, (int)pix->bytesperline);
    log_msg(level, "%c sizeimage:     %i\n", prefix, (int)pix->sizeimage);
    log_msg(level, "%c colorspace:    %i\n", prefix, (int)pix->colorspace);
    log_msg(level, "%c priv:          %i\n", prefix, (int)pix->priv);
}

/* The names of the set flags, then the raw value. */
static void flags_text(unsigned int flags, char* text, size_t capacity) {
    size_t used = 0;
    text[0] = '\0';
    for (const struct name_row* row = buffer_flag_names; row->name; ++row) {
        if (!(flags & (unsigned int)row->value)) continue;
        const int n = snprintf(text + used, capacity - used, "%s%s", used ? " " : "", row->name);
        /* A negative result or output that would be truncated ends the program rather than
           printing a cut-off name. */
        if (n < 0 || (size_t)n >= capacity - used) die("buffer outrun while printing flags");
        used += (size_t)n;
    }
    const int n = used ? snprintf(text + used, capacity - used, " [0x%08X]", flags)
                       : snprintf(text, capacity, "0x%08X", flags);
    if (n < 0 || (size_t)n >= capacity - used) die("buffer outrun while printing flags");
}

void print_buffer(const struct v4l2_buffer* buffer) {
    const char prefix = '>';
    char flags[481];
    flags_text(buffer->flags, flags, sizeof flags);
    const struct v4l2_timecode* tc = &buffer->timecode;
    log_msg(2, "%c index:     %i\n", prefix, (int)buffer->index);
    log_msg(2, "%c type:      %s\n", prefix, value_name((int)buffer->type, buffer_type_names));
    log_msg(2, "%c bytesused: %i\n", prefix, (int)buffer->bytesused);
    log_msg(2, "%c flags:     %s\n", prefix, flags);
    log_msg(2, "%c field:     %i\n", prefix, (int)buffer->field);
    /* Prints the timestamp as seconds and microseconds, with the microseconds padded to 6 digits. */
    log_msg(2, "%c timestamp: %li.%06li\n", prefix, (long)buffer->timestamp.tv_sec,
            (long)buffer->timestamp.tv_usec);
    log_msg(2, "%c timecode:  type:%i flags:0x%X %02i:%02i:%02i.%i\n", prefix, (int)tc->type, tc->flags,
            tc->hours, tc->minutes, tc->seconds, tc->frames);
    log_msg(2, "%c sequence:  %i\n", prefix, (int)buffer->sequence);
    log_msg(2, "%c memory:    %s\n", prefix, value_name((int)buffer->memory, memory_names));
    /* Only the union member that matches the memory type is printed; any other memory type prints
       neither field. */
    if (buffer->memory == V4L2_MEMORY_MMAP) log_msg(2, "%c offset:    0x%08X\n", prefix, buffer->m.offset);
    if (buffer->memory == V4L2_MEMORY_USERPTR)
        log_msg(2, "%c userptr:   0x%08lX\n", prefix, (unsigned long)buffer->m.userptr);
    log_msg(2, "%c length:    %i\n", prefix, (int)buffer->length);
}
