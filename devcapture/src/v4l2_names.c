/* Names of V4L2 values, for the option strings and the dumps. */
#include "v4l2_names.h"

#include <sys/time.h>

#include <linux/videodev2.h>

/* Abbreviations resolve in this order: "video" picks VIDEO_CAPTURE, "video_o" VIDEO_OUTPUT and
   "video_ov" VIDEO_OVERLAY. */
const struct name_row buffer_type_names[] = {
    {1, "VIDEO_CAPTURE"},     {2, "VIDEO_OUTPUT"},
    {3, "VIDEO_OVERLAY"},     {4, "VBI_CAPTURE"},
    {5, "VBI_OUTPUT"},        {6, "SLICED_VBI_CAPTURE"},
    {7, "SLICED_VBI_OUTPUT"}, {8, "VIDEO_OUTPUT_OVERLAY"},
    {128, "PRIVATE"},         {0, 0},
};

/* Used for the "memory" option and the buffer dump; "m" alone selects MMAP and "u" selects
   USERPTR. */
const struct name_row memory_names[] = {
    {1, "MMAP"},
    {2, "USERPTR"},
    {0, 0},
};

/* These names keep the full V4L2_INPUT_TYPE_ prefix, so any symbol matched against them has to
   start with that prefix. */
const struct name_row input_type_names[] = {
    {1, "V4L2_INPUT_TYPE_TUNER"},
    {2, "V4L2_INPUT_TYPE_CAMERA"},
    {0, 0},
};

/* In the order the flags text lists them. */
const struct name_row buffer_flag_names[] = {
    {1, "MAPPED"},  {2, "QUEUED"},  {4, "DONE"},       {64, "ERROR"}, {8, "KEYFRAME"},
    {16, "PFRAME"}, {32, "BFRAME"}, {256, "TIMECODE"}, {0, 0},
};

/* Stringises only the suffix, so the row for V4L2_PIX_FMT_YUYV is named "YUYV" and takes the
   header's constant as its value. A format the installed header does not define stops the build.
   These codes are all far above 1000, so value_name shows them in hex. */
#define PIX(name) \
    { (int)V4L2_PIX_FMT_##name, #name }

/* The classic V4L2 formats in the header's order; a symbol matches the first name it begins, so the
 * order decides what a short symbol selects. */
const struct name_row pixel_format_names[] = {
    PIX(RGB332),       PIX(RGB444),       PIX(RGB555),       PIX(RGB565),
    PIX(RGB555X),      PIX(RGB565X),      PIX(BGR666),       PIX(BGR24),
    PIX(RGB24),        PIX(BGR32),        PIX(RGB32),        PIX(GREY),
    PIX(Y4),           PIX(Y6),           PIX(Y10),          PIX(Y12),
    PIX(Y16),          PIX(Y10BPACK),     PIX(PAL8),         PIX(YVU410),
    PIX(YVU420),       PIX(YUYV),         PIX(YYUV),         PIX(YVYU),
    PIX(UYVY),         PIX(VYUY),         PIX(YUV422P),      PIX(YUV411P),
    PIX(Y41P),         PIX(YUV444),       PIX(YUV555),       PIX(YUV565),
    PIX(YUV32),        PIX(YUV410),       PIX(YUV420),       PIX(HI240),
    PIX(HM12),         PIX(M420),         PIX(NV12),         PIX(NV21),
    PIX(NV16),         PIX(NV61),         PIX(NV24),         PIX(NV42),
    PIX(NV12M),        PIX(NV21M),        PIX(NV12MT),       PIX(NV12MT_16X16),
    PIX(YUV420M),      PIX(SBGGR8),       PIX(SGBRG8),       PIX(SGRBG8),
    PIX(SRGGB8),       PIX(SBGGR10),      PIX(SGBRG10),      PIX(SGRBG10),
    PIX(SRGGB10),      PIX(SBGGR12),      PIX(SGBRG12),      PIX(SGRBG12),
    PIX(SRGGB12),      PIX(SBGGR10DPCM8), PIX(SGBRG10DPCM8), PIX(SGRBG10DPCM8),
    PIX(SRGGB10DPCM8), PIX(SBGGR16),      PIX(MJPEG),        PIX(JPEG),
    PIX(DV),           PIX(MPEG),         PIX(H264),         PIX(H264_NO_SC),
    PIX(H264_MVC),     PIX(H263),         PIX(MPEG1),        PIX(MPEG2),
    PIX(MPEG4),        PIX(XVID),         PIX(VC1_ANNEX_G),  PIX(VC1_ANNEX_L),
    PIX(VP8),          PIX(CPIA1),        PIX(WNVA),         PIX(SN9C10X),
    PIX(SN9C20X_I420), PIX(PWC1),         PIX(PWC2),         PIX(ET61X251),
    PIX(SPCA501),      PIX(SPCA505),      PIX(SPCA508),      PIX(SPCA561),
    PIX(PAC207),       PIX(MR97310A),     PIX(JL2005BCD),    PIX(SN9C2028),
    PIX(SQ905C),       PIX(PJPG),         PIX(OV511),        PIX(OV518),
    PIX(STV0680),      PIX(TM6000),       PIX(CIT_YYVYUY),   PIX(KONICA420),
    PIX(JPGL),         PIX(SE401),        PIX(S5C_UYVY_JPG), {0, 0},
};
