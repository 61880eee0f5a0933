/* PNG through libpng. Every libpng call runs below guarded(), whose frame
 * holds the jump target and nothing else; all state lives in a job struct
 * owned by the exported function, so nothing is clobbered by the jump. */
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "codec_glue.h"

/* Far above any real picture; the byte limit is the binding check. */
#define PNG_MAX_SIDE 1000000u
/* Ancillary chunks (text, profiles) are never needed: keep them small. */
#define PNG_MAX_CHUNK_BYTES (8u << 20)

/* Reads and writes PNG data held in memory. The two reading entry points fill a zeroed job and
   pass it to run_read, which checks the chunk lengths, creates the libpng structs, runs a body
   below guarded() and destroys the structs however the body ended; encoding follows the same
   pattern without the chunk check. Decoding repeats the header pass on a fresh struct, so the
   expected header and the pixel buffer must come from an earlier header call on the same data. The
   callbacks reach the job through libpng's I/O pointer. */
typedef struct png_job {
  png_structp png;
  png_infop info;
  /* input */
  const uint8_t* data;
  size_t size;
  /* Read position in `data`; it never passes `size`. */
  size_t at;
  uint64_t max_bytes;
  /* decode */
  imgopt_codec_header header;
  const imgopt_codec_header* expect;
  uint8_t* pixels;
  size_t pixels_size;
  /* encode */
  const uint8_t* source;
  uint32_t width, height;
  uint8_t channels, bits;
  imgopt_codec_buffer* out;
} png_job;

/* The data comes from realloc in write_memory, so plain free releases it. Resetting the fields
   makes a second call harmless and leaves an empty buffer that can be filled again. */
void imgopt_codec_buffer_free(imgopt_codec_buffer* buffer) {
  free(buffer->data);
  buffer->data = NULL;
  buffer->size = 0;
  buffer->capacity = 0;
}

static void on_error(png_structp png, png_const_charp message) {
  (void)message;
  /* libpng does not allow an error handler to return. The jump lands in guarded(), which turns it
     into IMGOPT_CODEC_DAMAGED. */
  png_longjmp(png, 1);
}

static void on_warning(png_structp png, png_const_charp message) {
  (void)png;
  (void)message;
}

static void read_memory(png_structp png, png_bytep out, size_t n) {
  png_job* job = (png_job*)png_get_io_ptr(png);
  /* `at` never exceeds `size`, so the subtraction cannot wrap. png_error does not return, so the
     copy below stays inside the input. */
  if (n > job->size - job->at) png_error(png, "cut short");
  memcpy(out, job->data + job->at, n);
  job->at += n;
}

static void write_memory(png_structp png, png_bytep data, size_t n) {
  png_job* job = (png_job*)png_get_io_ptr(png);
  imgopt_codec_buffer* out = job->out;
  /* Keeps size + n from wrapping in the comparisons below. */
  if (n > (unsigned long)-1 - out->size) png_error(png, "too long");
  if (out->size + n > out->capacity) {
    unsigned long capacity = out->capacity < 65536 ? 65536 : out->capacity;
    /* Doubling keeps reallocations rare: an empty buffer asked to take 100000 bytes starts at
       65536 and grows to 131072. */
    while (capacity < out->size + n) {
      if (capacity > (unsigned long)-1 / 2) png_error(png, "too long");
      capacity *= 2;
    }
    /* Kept apart from out->data because a failed realloc leaves the old block alive; the buffer
       still owns it and the caller can free it. */
    unsigned char* grown = (unsigned char*)realloc(out->data, capacity);
    if (grown == NULL) png_error(png, "out of memory");
    out->data = grown;
    out->capacity = capacity;
  }
  memcpy(out->data + out->size, data, n);
  out->size += n;
}

/* Must exist although it does nothing: given a null flush function, libpng falls back to its stdio
   one, which would take the job for a FILE. */
static void flush_memory(png_structp png) { (void)png; }

static int guarded(png_structp png, int (*body)(png_job*), png_job* job) {
  if (setjmp(png_jmpbuf(png))) return IMGOPT_CODEC_DAMAGED;
  return body(job);
}

/* Reads up to the image data and sets the transformations that give the
 * delivered layout. */
static int read_header(png_job* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_user_limits(png, PNG_MAX_SIDE, PNG_MAX_SIDE);
  png_set_chunk_malloc_max(png, PNG_MAX_CHUNK_BYTES);
  png_set_read_fn(png, job, read_memory);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, NULL, NULL, NULL);
  /* These expansions leave 8 or 16 bits per sample and 1 to 4 channels: a palette picture becomes
     RGB, or RGBA when it has a tRNS chunk. */
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  /* PNG stores 16-bit samples high byte first; the swap delivers them in machine order, as load16
     reads them. */
  if (depth == 16) png_set_swap(png);
#endif
  png_set_interlace_handling(png);
  /* Applies the transformations to `info`, so the channels, depth and row size read below describe
     the delivered rows, not the stored ones. Every transformation must be set before this call. */
  png_read_update_info(png, info);

  const unsigned channels = png_get_channels(png, info);
  const unsigned bits = png_get_bit_depth(png, info);
  if (channels < 1 || channels > 4 || (bits != 8 && bits != 16)) return IMGOPT_CODEC_UNSUPPORTED;
  const uint64_t row_bytes = (uint64_t)width * channels * (bits / 8);
  if (width == 0 || height == 0) return IMGOPT_CODEC_DAMAGED;
  /* Dividing avoids an overflowing product and needs the zero check above. With a limit of 1000
     bytes and 3 rows, 1000 / 3 = 333, so a row of 334 bytes is refused. */
  if (row_bytes > job->max_bytes / height) return IMGOPT_CODEC_TOO_LARGE;
  /* read_pixels spaces its rows by this computed size, so libpng must write exactly that many
     bytes per row. */
  if (png_get_rowbytes(png, info) != row_bytes) return IMGOPT_CODEC_UNSUPPORTED;
  job->header.width = width;
  job->header.height = height;
  job->header.channels = (uint8_t)channels;
  job->header.bits = (uint8_t)bits;
  job->header.scale_denom = 1;
  return IMGOPT_CODEC_OK;
}

static int read_pixels(png_job* job) {
  int result = read_header(job);
  if (result != IMGOPT_CODEC_OK) return result;
  const imgopt_codec_header* e = job->expect;
  /* The caller's buffer was laid out for the expected header; any difference would put rows in the
     wrong place or past its end. */
  if (job->header.width != e->width || job->header.height != e->height || job->header.channels != e->channels ||
      job->header.bits != e->bits)
    return IMGOPT_CODEC_DAMAGED;
  const size_t stride = (size_t)e->width * e->channels * (e->bits / 8);
  if (job->pixels_size != stride * e->height) return IMGOPT_CODEC_DAMAGED;
  /* Seven passes for an interlaced picture, otherwise one. Each pass goes over the same rows and
     fills in more pixels, so the buffer must keep its content between passes. */
  const int passes = png_set_interlace_handling(job->png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < e->height; ++y) png_read_row(job->png, job->pixels + y * stride, NULL);
  /* Up to the end marker: a file cut after its pixel data still fails. */
  png_read_end(job->png, NULL);
  return IMGOPT_CODEC_OK;
}

static int write_pixels(png_job* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  /* Indexed by channels - 1, so 2 channels select grey with alpha. imgopt_png_encode has already
     limited channels to 1 to 4. */
  static const int colour_types[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(png, job, write_memory, flush_memory);
  png_set_IHDR(png, info, job->width, job->height, job->bits, colour_types[job->channels - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  /* Turns machine-order samples into PNG's high-byte-first order; it must be set before the first
     row is written. */
  if (job->bits == 16) png_set_swap(png);
#endif
  const size_t stride = (size_t)job->width * job->channels * (job->bits / 8);
  for (uint32_t y = 0; y < job->height; ++y) png_write_row(png, (png_const_bytep)(job->source + y * stride));
  png_write_end(png, NULL);
  return IMGOPT_CODEC_OK;
}

/* Whether every chunk up to IEND lies inside the input. libpng allocates a
 * text chunk's stated length before reading it, so a damaged length would
 * ask for up to 2 GiB for a file of a few hundred bytes. */
static int chunks_fit(const uint8_t* data, size_t size) {
  size_t at = 8; /* the signature */
  /* A chunk takes 12 bytes besides its data: length, type and checksum. This condition also keeps
     size - at - 12 from wrapping. In a 100-byte file the first chunk, at 8, may state at most 80
     bytes. */
  while (at + 12 <= size) {
    const size_t length = ((size_t)data[at] << 24) | ((size_t)data[at + 1] << 16) | ((size_t)data[at + 2] << 8) |
                          (size_t)data[at + 3];
    if (length > size - at - 12) return 0;
    if (memcmp(data + at + 4, "IEND", 4) == 0) return 1;
    at += 12 + length;
  }
  return 1; /* a cut end is for libpng to report */
}

static int run_read(png_job* job, int (*body)(png_job*)) {
  /* Done before any libpng struct exists, so this return has nothing to release. */
  if (!chunks_fit(job->data, job->size)) return IMGOPT_CODEC_DAMAGED;
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, on_error, on_warning);
  if (job->png == NULL) return IMGOPT_CODEC_DAMAGED;
  job->info = png_create_info_struct(job->png);
  int result = job->info == NULL ? IMGOPT_CODEC_DAMAGED : guarded(job->png, body, job);
  /* Also reached after a libpng error, because guarded() returns normally then. */
  png_destroy_read_struct(&job->png, job->info ? &job->info : NULL, NULL);
  return result;
}

int imgopt_png_header(const uint8_t* data, size_t size, uint64_t max_bytes, imgopt_codec_header* out) {
  png_job job;
  memset(&job, 0, sizeof job);
  job.data = data;
  job.size = size;
  job.max_bytes = max_bytes;
  const int result = run_read(&job, read_header);
  /* On failure the caller's header stays untouched. */
  if (result == IMGOPT_CODEC_OK) *out = job.header;
  return result;
}

int imgopt_png_decode(const uint8_t* data, size_t size, uint64_t max_bytes, const imgopt_codec_header* expect,
                      uint8_t* pixels, size_t pixels_size) {
  png_job job;
  memset(&job, 0, sizeof job);
  job.data = data;
  job.size = size;
  job.max_bytes = max_bytes;
  job.expect = expect;
  job.pixels = pixels;
  job.pixels_size = pixels_size;
  return run_read(&job, read_pixels);
}

int imgopt_png_encode(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t channels, uint8_t bits,
                      imgopt_codec_buffer* out) {
  if (width == 0 || height == 0 || channels < 1 || channels > 4 || (bits != 8 && bits != 16))
    return IMGOPT_CODEC_UNSUPPORTED;
  png_job job;
  memset(&job, 0, sizeof job);
  job.source = pixels;
  job.width = width;
  job.height = height;
  job.channels = channels;
  job.bits = bits;
  /* write_memory appends, so the buffer must be initialised on entry and anything already in it
     stays in front. After a failure it may hold part of a PNG, which the caller still has to free. */
  job.out = out;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, on_error, on_warning);
  if (job.png == NULL) return IMGOPT_CODEC_DAMAGED;
  job.info = png_create_info_struct(job.png);
  int result = job.info == NULL ? IMGOPT_CODEC_DAMAGED : guarded(job.png, write_pixels, &job);
  png_destroy_write_struct(&job.png, job.info ? &job.info : NULL);
  return result;
}
