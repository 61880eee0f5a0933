/* The calls into libpng and libjpeg-turbo. Both libraries report errors by
 * longjmp, which must never unwind a C++ frame (destructors would be skipped:
 * undefined behaviour and leaks). So every call into them lives in the C files
 * behind this header, each function a frame of plain data that sets its own
 * jump target; the C++ side sees only return codes.
 *
 * Decoding runs in two steps: the header call reports the size and layout
 * that the decode call will deliver, the caller allocates that buffer, and
 * the decode call fills it (parsing the header again, which is cheap). */
#ifndef IMGOPT_CODEC_GLUE_H
#define IMGOPT_CODEC_GLUE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  IMGOPT_CODEC_OK = 0,
  IMGOPT_CODEC_DAMAGED = 1,     /* the library failed or warned of corrupt data */
  IMGOPT_CODEC_TOO_LARGE = 2,   /* over the byte limit, refused before allocating */
  IMGOPT_CODEC_UNSUPPORTED = 3, /* a valid file of a kind we do not decode */
};

/* What a decode delivers: rows top to bottom without padding; 16-bit samples
 * in the machine's byte order. */
typedef struct imgopt_codec_header {
  uint32_t width;
  uint32_t height;
  uint8_t channels; /* 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA */
  uint8_t bits;     /* 8 or 16 */
  uint8_t scale_denom; /* JPEG: the file is decoded at 1/scale_denom (1, 2, 4, 8) */
} imgopt_codec_header;

/* A growing output buffer owned by the caller; release with
 * imgopt_codec_buffer_free (also after a failure). */
typedef struct imgopt_codec_buffer {
  unsigned char* data;
  unsigned long size;
  unsigned long capacity;
} imgopt_codec_buffer;

void imgopt_codec_buffer_free(imgopt_codec_buffer* buffer);

/* PNG: palettes and low bit depths expanded, the transparency chunk turned
 * into an alpha channel, 16-bit samples kept. `max_bytes` bounds the decoded
 * size. */
int imgopt_png_header(const uint8_t* data, size_t size, uint64_t max_bytes, imgopt_codec_header* out);
int imgopt_png_decode(const uint8_t* data, size_t size, uint64_t max_bytes, const imgopt_codec_header* expect,
                      uint8_t* pixels, size_t pixels_size);
/* Writes `pixels` in their own layout, adaptive row filters, fast deflate. */
int imgopt_png_encode(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t channels, uint8_t bits,
                      imgopt_codec_buffer* out);

/* JPEG: grey or RGB, 8 bits. `min_width` > 0 lets the decoder scale by 1/2,
 * 1/4 or 1/8 in the DCT as long as the decoded width stays at or above it.
 * Any warning of the library (a file cut short, corrupt entropy data) fails
 * the decode: the library would otherwise answer a full-size picture with
 * grey where the data ran out. */
int imgopt_jpeg_header(const uint8_t* data, size_t size, uint64_t max_bytes, uint32_t min_width,
                       imgopt_codec_header* out);
int imgopt_jpeg_decode(const uint8_t* data, size_t size, uint64_t max_bytes, const imgopt_codec_header* expect,
                       uint8_t* pixels, size_t pixels_size);
/* Baseline JPEG of 8-bit RGB at `quality`; an `orientation` other than 1
 * is written as an EXIF segment holding that tag alone. */
int imgopt_jpeg_encode(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, uint16_t orientation,
                       imgopt_codec_buffer* out);

#ifdef __cplusplus
}
#endif

#endif
