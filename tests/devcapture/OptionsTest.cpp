// The option strings as tables: each string to the record it fills or to the exact message it dies
// with; the value names; and the layouts of the format and buffer dumps.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "die_trap.h"
#include "log.h"
#include "options.h"

namespace {

// Tests the option parsers through trap_ wrappers, which return 1 when the parser ended in die().
// The die line goes to stdout, so every call runs inside captured() and the text is compared
// exactly. The fixture sets program_name and verbosity 2, so messages start with "devcapture: "
// and level-2 dumps print, and it restores both afterwards. Each table row gives either the fields
// the option should fill or the die line it should produce. The value-name table and the dump
// layouts are checked against fixed text.
constexpr unsigned kYuyv = 0x56595559;  // 'Y' 'U' 'Y' 'V'

// Runs `call` with standard output captured; the die line, if any, is the printed text.
template <typename Call>
std::string captured(Call call) {
    testing::internal::CaptureStdout();
    // Cleared so die lines carry no error text. The test at DieAddsTheErrorNumberItWasCalledWith
    // shows that a nonzero errno is appended.
    errno = 0;
    call();
    return testing::internal::GetCapturedStdout();
}

class DevcaptureOptions : public ::testing::Test {
protected:
    void SetUp() override {
        savedName_ = program_name;
        savedVerbosity_ = verbosity;
        program_name = "devcapture";
        verbosity = 2;
    }
    void TearDown() override {
        program_name = savedName_;
        verbosity = savedVerbosity_;
    }

private:
    const char* savedName_ = nullptr;
    int savedVerbosity_ = 0;
};

struct FormatCase {
    const char* option;
    // type, width, height, pixelformat, field, bytesperline, sizeimage, colorspace, priv
    std::vector<unsigned> fields;
    const char* dies;  // the printed line when it dies, else null
};

// The order matches the comment on FormatCase.fields, so bytesperline is index 5 and priv is last.
std::vector<unsigned> fieldsOf(const v4l2_format& f) {
    const v4l2_pix_format& p = f.fmt.pix;
    return {f.type,         p.width,     p.height,     p.pixelformat, p.field,
            p.bytesperline, p.sizeimage, p.colorspace, p.priv};
}

TEST_F(DevcaptureOptions, FormatOptionStrings) {
    // Names match case-insensitively, ':' works like '=', and integers take hex 0x and a leading 0
    // for octal ("010" is 8). Parentheses are optional, and a plain number is taken where a symbol
    // is expected. Parsing stops at '?'. An unknown symbol's message quotes the rest of the
    // string, commas included. A value starting with a non-letter such as "-1" counts as a
    // zero-length symbol.
    const std::vector<FormatCase> cases = {
        {"type=1,width=480,height=480,pixelformat=YUYV,sizeimage=460800",
         {1, 480, 480, kYuyv, 0, 0, 460800, 0, 0},
         nullptr},
        {"pix=yuyv", {0, 0, 0, kYuyv, 0, 0, 0, 0, 0}, nullptr},
        {"size=1", {0, 0, 0, 0, 0, 0, 1, 0, 0}, nullptr},
        {"WIDTH=640,h:0x1E0,f=010", {0, 640, 480, 0, 8, 0, 0, 0, 0}, nullptr},
        {"w=(32),b=64", {0, 32, 0, 0, 0, 64, 0, 0, 0}, nullptr},
        {"type=VIDEO_OUTPUT,colorspace=8,priv=3", {2, 0, 0, 0, 0, 0, 0, 8, 3}, nullptr},
        {"t=vid", {1, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},  // the first name it begins
        {"t=priv", {128, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"p=SBGGR1", {0, 0, 0, V4L2_PIX_FMT_SBGGR10, 0, 0, 0, 0, 0}, nullptr},
        {"p=1234", {0, 0, 0, 1234, 0, 0, 0, 0, 0}, nullptr},
        {"r=3", {}, "devcapture: unrecognized token `r=3'\n"},  // matched by name, not by letter
        {"width=640?height=1", {0, 640, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"q=1", {}, "devcapture: unrecognized token `q=1'\n"},
        {"width=1,q=1", {}, "devcapture: unrecognized token `q=1'\n"},
        {"width", {}, "devcapture: token does not have an argument but should have\n"},
        {"width,height=1", {}, "devcapture: token does not have an argument but should have\n"},
        {"pixelformat=XXXX", {}, "devcapture: symbol `XXXX' not found\n"},
        {"pixelformat=XXXX,width=1", {}, "devcapture: symbol `XXXX,width=1' not found\n"},
        {"type=", {}, "devcapture: zero-length symbol value\n"},
        {"type=,width=1", {}, "devcapture: zero-length symbol value\n"},
        {"type=-1", {}, "devcapture: zero-length symbol\n"},
        {"width=", {}, "devcapture: missing integer values\n"},
        {"width=x", {}, "devcapture: too little arguments, 0 given but 1 expected\n"},
        {"width=(1", {}, "devcapture: missing closing parenthesis\n"},
        {"=1", {}, "devcapture: zero-length token\n"},
        {"9=1", {}, "devcapture: zero-length token\n"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.option);
        v4l2_format format;
        // Zeroed so any field the option does not name is expected to stay 0.
        std::memset(&format, 0, sizeof format);
        int died = 0;
        const std::string out = captured([&] { died = trap_parse_format(c.option, &format); });
        if (c.dies) {
            EXPECT_EQ(died, 1);
            EXPECT_EQ(out, c.dies);
        } else {
            EXPECT_EQ(died, 0);
            EXPECT_EQ(out, "");
            EXPECT_EQ(fieldsOf(format), c.fields);
        }
    }
}

TEST_F(DevcaptureOptions, BufferRequestOptionStrings) {
    struct Case {
        const char* option;
        std::vector<unsigned> countTypeMemory;
        const char* dies;
    };
    // Memory names match by prefix too ("u" is USERPTR 2), and so do type names ("vbi_c" is 4).
    // DMABUF has no entry, and format tokens are not known here.
    const std::vector<Case> cases = {
        {"type=VIDEO_CAPTURE,count=4,memory=USERPTR", {4, 1, 2}, nullptr},
        {"m=mmap,c=2", {2, 0, 1}, nullptr},
        {"memory=u,type=vbi_c", {0, 4, 2}, nullptr},
        {"memory=DMABUF", {}, "devcapture: symbol `DMABUF' not found\n"},
        {"width=1", {}, "devcapture: unrecognized token `width=1'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        v4l2_requestbuffers request;
        std::memset(&request, 0, sizeof request);
        int died = 0;
        const std::string out = captured([&] { died = trap_parse_reqbufs(c.option, &request); });
        if (c.dies) {
            EXPECT_EQ(died, 1);
            EXPECT_EQ(out, c.dies);
        } else {
            EXPECT_EQ(died, 0);
            EXPECT_EQ((std::vector<unsigned>{request.count, request.type, request.memory}),
                      c.countTypeMemory);
        }
    }
}

// The argument kinds that the program's own tables do not use: none, optional, two and four integers.
TEST_F(DevcaptureOptions, TokenArgumentKinds) {
    // Each row gives the letter returned, the argument flags and the name. The all-zero row ends
    // the table.
    const token_row table[] = {
        {'a', 0, "alpha", nullptr},
        {'o', TOKEN_ARG_ALLOWED, "optional", nullptr},
        {'p', TOKEN_ARG_REQUIRED | TOKEN_ARG_TWO_INTS, "pair", nullptr},
        {'q', TOKEN_ARG_REQUIRED | TOKEN_ARG_FOUR_INTS, "quad", nullptr},
        {0, 0, nullptr, nullptr},
    };
    struct Case {
        const char* text;
        char letter;
        std::vector<int> values;
        const char* rest;  // where the cursor is left
        const char* dies;
    };
    // One call consumes one token and the comma after it, leaving the cursor at the next token.
    // Integers may be separated by ',', ';' or '/'. After "quad:" the commas are read as value
    // separators, so all four values are taken and the cursor ends at "".
    const std::vector<Case> cases = {
        {"alpha,optional", 'a', {0, 0, 0, 0}, "optional", nullptr},
        {"optional", 'o', {0, 0, 0, 0}, "", nullptr},
        {"o=5,alpha", 'o', {5, 0, 0, 0}, "alpha", nullptr},
        {"pair=1/2,quad=0", 'p', {1, 2, 0, 0}, "quad=0", nullptr},
        {"quad=(1,2;3/-4),a", 'q', {1, 2, 3, -4}, "a", nullptr},
        {"quad:0x10,010,3,4", 'q', {16, 8, 3, 4}, "", nullptr},
        {"alpha=1", 0, {}, nullptr, "devcapture: token has argument but should not have\n"},
        {"pair=1", 0, {}, nullptr, "devcapture: too little arguments, 1 given but 2 expected\n"},
        {"quad=(1,2,3)", 0, {}, nullptr, "devcapture: too little arguments, 3 given but 4 expected\n"},
        {"", 0, {}, nullptr, "devcapture: token missing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Zero at the start, so a token with no argument is expected to leave all four zero.
        int values[4] = {0, 0, 0, 0};
        const char* cursor = c.text;
        char letter = 0;
        int died = 0;
        const std::string out = captured([&] { died = trap_parse_token(table, &cursor, values, &letter); });
        if (c.dies) {
            EXPECT_EQ(died, 1);
            EXPECT_EQ(out, c.dies);
            continue;
        }
        EXPECT_EQ(died, 0);
        EXPECT_EQ(letter, c.letter);
        EXPECT_EQ(std::vector<int>(values, values + 4), c.values);
        // A comparison of strings, not pointers, so it checks where in the text the cursor was
        // left.
        EXPECT_STREQ(cursor, c.rest);
    }
}

TEST_F(DevcaptureOptions, NoCursorIsAMissingToken) {
    int values[4] = {};
    char letter = 0;
    int died = 0;
    // A null cursor pointer is reported the same way as an empty string.
    const std::string out =
        captured([&] { died = trap_parse_token(format_tokens, nullptr, values, &letter); });
    EXPECT_EQ(died, 1);
    EXPECT_EQ(out, "devcapture: token missing\n");
}

TEST_F(DevcaptureOptions, DieAddsTheErrorNumberItWasCalledWith) {
    int values[4] = {};
    char letter = 0;
    const char* cursor = "q";
    testing::internal::CaptureStdout();
    // Set after capturing starts, so nothing between here and the call can overwrite it. The die
    // line then ends with the error text and its number.
    errno = ENOENT;
    trap_parse_token(format_tokens, &cursor, values, &letter);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "devcapture: unrecognized token `q': No such file or directory (2)\n");
}

// A known value prints as its name followed by the value in brackets: decimal for enums, 0x and
// eight hex digits for pixel formats. An unknown value, including 0 and negative ones, prints as a
// plain decimal. The input-type names keep their full prefix.
TEST(DevcaptureValueName, Table) {
    struct Case {
        int value;
        const name_row* table;
        const char* name;
    };
    const std::vector<Case> cases = {
        {1, buffer_type_names, "VIDEO_CAPTURE [1]"},
        {128, buffer_type_names, "PRIVATE [128]"},
        {9, buffer_type_names, "9"},
        {0, buffer_type_names, "0"},
        {2, memory_names, "USERPTR [2]"},
        {3, memory_names, "3"},
        {2, input_type_names, "V4L2_INPUT_TYPE_CAMERA [2]"},
        {int(kYuyv), pixel_format_names, "YUYV [0x56595559]"},
        {int(V4L2_PIX_FMT_RGB332), pixel_format_names, "RGB332 [0x31424752]"},
        {int(V4L2_PIX_FMT_S5C_UYVY_JPG), pixel_format_names, "S5C_UYVY_JPG [0x49433553]"},
        {int(V4L2_PIX_FMT_SBGGR16), pixel_format_names, "SBGGR16 [0x32525942]"},
        {int(V4L2_PIX_FMT_H264), pixel_format_names, "H264 [0x34363248]"},
        {1234, pixel_format_names, "1234"},
        {-5, pixel_format_names, "-5"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(value_name(c.value, c.table), c.name) << c.value;
}

TEST_F(DevcaptureOptions, PrintFormatLayout) {
    v4l2_format format;
    std::memset(&format, 0, sizeof format);
    format.type = 1;
    // Braced order: width, height, pixelformat, field, bytesperline, sizeimage, colorspace, priv,
    // then the rest zero. Labels are padded so values start in column 16.
    format.fmt.pix = {640, 480, kYuyv, 1, 1280, 614400, 8, 7, 0, {0}, 0, 0};
    EXPECT_EQ(captured([&] { print_format(2, &format, '<'); }),
              "< type:          VIDEO_CAPTURE [1]\n"
              "< width:         640\n"
              "< height:        480\n"
              "< pixelformat:   YUYV [0x56595559]\n"
              "< field:         1\n"
              "< bytesperline:  1280\n"
              "< sizeimage:     614400\n"
              "< colorspace:    8\n"
              "< priv:          7\n");
    // Level 3 is above verbosity 2, so nothing is printed, not even the prefix.
    EXPECT_EQ(captured([&] { print_format(3, &format, '>'); }), "");  // above the verbosity
}

v4l2_buffer mmapBuffer() {
    v4l2_buffer b;
    std::memset(&b, 0, sizeof b);
    b.index = 3;
    b.type = 1;
    b.bytesused = 460800;
    b.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_QUEUED | V4L2_BUF_FLAG_TIMECODE;
    b.field = 1;
    b.timestamp.tv_sec = 12;
    b.timestamp.tv_usec = 3456;
    // Printed as hours:minutes:seconds.frames, which gives 03:04:05.7, with flags as two hex
    // digits.
    b.timecode = {2, 0x1A, 7, 5, 4, 3, {0, 0, 0, 0}};  // type, flags, frames, seconds, minutes, hours
    b.sequence = 99;
    b.memory = V4L2_MEMORY_MMAP;
    b.m.offset = 0x1000;
    b.length = 460800;
    return b;
}

TEST_F(DevcaptureOptions, PrintBufferLayout) {
    v4l2_buffer b = mmapBuffer();
    // The timestamp prints as seconds, a dot and six microsecond digits, so 3456 becomes 003456.
    EXPECT_EQ(captured([&] { trap_print_buffer(&b); }),
              "> index:     3\n"
              "> type:      VIDEO_CAPTURE [1]\n"
              "> bytesused: 460800\n"
              "> flags:     MAPPED QUEUED TIMECODE [0x00000103]\n"
              "> field:     1\n"
              "> timestamp: 12.003456\n"
              "> timecode:  type:2 flags:0x1A 03:04:05.7\n"
              "> sequence:  99\n"
              "> memory:    MMAP [1]\n"
              "> offset:    0x00001000\n"
              "> length:    460800\n");

    // The union m prints as offset or as userptr, depending on memory.
    b.memory = V4L2_MEMORY_USERPTR;
    b.m.userptr = 0x12345000;
    const std::string out = captured([&] { trap_print_buffer(&b); });
    EXPECT_NE(out.find("> memory:    USERPTR [2]\n> userptr:   0x12345000\n> length:    460800\n"),
              std::string::npos)
        << out;
}

TEST_F(DevcaptureOptions, PrintBufferFlagsText) {
    struct Case {
        unsigned flags;
        const char* text;
    };
    // Named flags print in the table's order, not bit order, followed by the whole value in hex.
    // Bits with no name show only in the hex, and a value with no named bits prints only the hex.
    const std::vector<Case> cases = {
        {0, "0x00000000"},
        {0x1000, "0x00001000"},                                                         // no named flag
        {V4L2_BUF_FLAG_KEYFRAME | V4L2_BUF_FLAG_ERROR, "ERROR KEYFRAME [0x00000048]"},  // the table's order
        {0x1F7, "MAPPED QUEUED DONE ERROR PFRAME BFRAME TIMECODE [0x000001F7]"},
        {V4L2_BUF_FLAG_DONE | 0x4000, "DONE [0x00004004]"},
    };
    for (const Case& c : cases) {
        v4l2_buffer b = mmapBuffer();
        b.flags = c.flags;
        const std::string out = captured([&] { trap_print_buffer(&b); });
        EXPECT_NE(out.find(std::string("> flags:     ") + c.text + "\n"), std::string::npos) << out;
    }
}

TEST_F(DevcaptureOptions, LogLevelsAboveTheVerbosityAreNotPrinted) {
    // Level 0 and level 1 print because they are at or below 1; level 2 is dropped.
    verbosity = 1;
    EXPECT_EQ(captured([] {
                  log_msg(0, "zero %d\n", 0);
                  log_msg(1, "one\n");
                  log_msg(2, "two\n");
              }),
              "zero 0\none\n");
}

}  // namespace
