/* Names of V4L2 values, for the option strings and the dumps. */
#ifndef DEVCAPTURE_V4L2_NAMES_H
#define DEVCAPTURE_V4L2_NAMES_H

#ifdef __cplusplus
extern "C" {
#endif

/* One value and its name; a table ends with a row without a name. */
struct name_row {
    int value;
    const char* name;
};

extern const struct name_row buffer_type_names[];
extern const struct name_row memory_names[];
extern const struct name_row input_type_names[];
extern const struct name_row buffer_flag_names[];
extern const struct name_row pixel_format_names[];

#ifdef __cplusplus
}
#endif

#endif
