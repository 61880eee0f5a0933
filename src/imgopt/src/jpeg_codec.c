/* JPEG through libjpeg-turbo. As with PNG, the library's calls run below
 * guarded(), a frame that holds the jump target alone, and all state lives
 * in a job struct owned by the exported function. */
#include <setjmp.h>
#include <stdio.h> /* jpeglib.h needs FILE */
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include "codec_glue.h"

/* A progressive file may hold any number of scans, each a pass over the
 * whole picture; real encoders write about ten. */
#define JPEG_MAX_SCANS 500
/* The largest side a JPEG can declare. */
#define JPEG_MAX_SIDE 65500u

typedef struct jpeg_guard {
  struct jpeg_error_mgr manager; /* first: libjpeg hands this pointer back */
  jmp_buf jump;
} jpeg_guard;

typedef struct jpeg_job {
  jpeg_guard guard;
  struct jpeg_decompress_struct in;
  struct jpeg_compress_struct out;
  struct jpeg_progress_mgr progress;
  /* decode */
  const uint8_t* data;
  size_t size;
  uint64_t max_bytes;
  uint32_t min_width;
  imgopt_codec_header header;
  const imgopt_codec_header* expect;
  uint8_t* pixels;
  size_t pixels_size;
  /* encode */
  const uint8_t* rgb;
  uint32_t width, height;
  int quality;
  uint16_t orientation;
  imgopt_codec_buffer* buffer;
} jpeg_job;

static void on_error_exit(j_common_ptr cinfo) {
  jpeg_guard* guard = (jpeg_guard*)cinfo->err;
  longjmp(guard->jump, 1);
}

/* Level -1 is a warning: corrupt data, a premature end of the file, a
 * damaged marker. The picture would come out in part, so it fails. */
static void on_message(j_common_ptr cinfo, int level) {
  if (level < 0) on_error_exit(cinfo);
}

static void on_output(j_common_ptr cinfo) { (void)cinfo; }

static void on_progress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && ((j_decompress_ptr)cinfo)->input_scan_number > JPEG_MAX_SCANS)
    on_error_exit(cinfo);
}

static int guarded(jpeg_job* job, int (*body)(jpeg_job*)) {
  if (setjmp(job->guard.jump)) return IMGOPT_CODEC_DAMAGED;
  return body(job);
}

static void init_guard(jpeg_job* job) {
  jpeg_std_error(&job->guard.manager);
  job->guard.manager.error_exit = on_error_exit;
  job->guard.manager.emit_message = on_message;
  job->guard.manager.output_message = on_output;
}

static int read_header(jpeg_job* job) {
  struct jpeg_decompress_struct* in = &job->in;
  jpeg_create_decompress(in);
  /* Whole-picture buffers (progressive files) count against the limit;
   * past it the library fails instead of allocating. */
  in->mem->max_memory_to_use = (long)(job->max_bytes > 0x7fffffffu ? 0x7fffffffu : job->max_bytes);
  job->progress.progress_monitor = on_progress;
  in->progress = &job->progress;
  jpeg_mem_src(in, job->data, (unsigned long)job->size);
  jpeg_read_header(in, TRUE);

  uint8_t channels;
  if (in->jpeg_color_space == JCS_GRAYSCALE && in->num_components == 1) {
    in->out_color_space = JCS_GRAYSCALE;
    channels = 1;
  } else if ((in->jpeg_color_space == JCS_YCbCr || in->jpeg_color_space == JCS_RGB) && in->num_components == 3) {
    in->out_color_space = JCS_RGB;
    channels = 3;
  } else {
    return IMGOPT_CODEC_UNSUPPORTED; /* CMYK and YCCK */
  }
  const uint32_t width = in->image_width, height = in->image_height;
  if (width == 0 || height == 0) return IMGOPT_CODEC_DAMAGED;
  /* The full-size picture must fit, whatever the scale it is decoded at. */
  if ((uint64_t)width * channels > job->max_bytes / height) return IMGOPT_CODEC_TOO_LARGE;

  unsigned denom = 1;
  if (job->expect != NULL)
    denom = job->expect->scale_denom; /* the scale the header call chose */
  else if (job->min_width > 0)
    for (unsigned d = 8; d > 1; d /= 2)
      if ((width + d - 1) / d >= job->min_width) {
        denom = d;
        break;
      }
  in->scale_num = 1;
  in->scale_denom = denom;
  jpeg_calc_output_dimensions(in);
  job->header.width = in->output_width;
  job->header.height = in->output_height;
  job->header.channels = channels;
  job->header.bits = 8;
  job->header.scale_denom = (uint8_t)denom;
  return IMGOPT_CODEC_OK;
}

static int read_pixels(jpeg_job* job) {
  int result = read_header(job);
  if (result != IMGOPT_CODEC_OK) return result;
  const imgopt_codec_header* e = job->expect;
  if (job->header.width != e->width || job->header.height != e->height || job->header.channels != e->channels ||
      job->header.scale_denom != e->scale_denom)
    return IMGOPT_CODEC_DAMAGED;
  const size_t stride = (size_t)e->width * e->channels;
  if (job->pixels_size != stride * e->height) return IMGOPT_CODEC_DAMAGED;
  struct jpeg_decompress_struct* in = &job->in;
  jpeg_start_decompress(in);
  if (in->output_width != e->width || in->output_height != e->height ||
      (uint32_t)in->output_components != e->channels)
    return IMGOPT_CODEC_DAMAGED;
  while (in->output_scanline < in->output_height) {
    JSAMPROW row = job->pixels + (size_t)in->output_scanline * stride;
    if (jpeg_read_scanlines(in, &row, 1) != 1) return IMGOPT_CODEC_DAMAGED;
  }
  /* Reads on to the end marker, so a file cut after its last row fails too. */
  jpeg_finish_decompress(in);
  return IMGOPT_CODEC_OK;
}

/* "Exif\0\0", a big-endian TIFF header, one directory with the orientation
 * tag (type SHORT, count 1) and no next directory. */
static void exif_orientation_segment(uint16_t orientation, JOCTET out[32]) {
  static const JOCTET head[26] = {'E', 'x', 'i', 'f', 0, 0,          /* */
                                  'M', 'M', 0, 42, 0, 0, 0, 8,       /* TIFF header, directory at 8 */
                                  0, 1,                              /* one entry */
                                  0x01, 0x12, 0, 3, 0, 0, 0, 1};    /* tag 274, SHORT, count 1 */
  memcpy(out, head, 24);
  out[24] = (JOCTET)(orientation >> 8);
  out[25] = (JOCTET)(orientation & 0xff);
  out[26] = out[27] = 0;                        /* value padding */
  out[28] = out[29] = out[30] = out[31] = 0;   /* no next directory */
}

static int write_pixels(jpeg_job* job) {
  struct jpeg_compress_struct* out = &job->out;
  jpeg_create_compress(out);
  jpeg_mem_dest(out, &job->buffer->data, &job->buffer->size);
  out->image_width = job->width;
  out->image_height = job->height;
  out->input_components = 3;
  out->in_color_space = JCS_RGB;
  jpeg_set_defaults(out);
  jpeg_set_quality(out, job->quality, TRUE);
  out->optimize_coding = TRUE;
  /* An EXIF file carries no JFIF segment. */
  if (job->orientation != 1) out->write_JFIF_header = FALSE;
  jpeg_start_compress(out, TRUE);
  if (job->orientation != 1) {
    JOCTET segment[32];
    exif_orientation_segment(job->orientation, segment);
    jpeg_write_marker(out, JPEG_APP0 + 1, segment, sizeof segment);
  }
  const size_t stride = (size_t)job->width * 3;
  while (out->next_scanline < out->image_height) {
    JSAMPROW row = (JSAMPROW)(job->rgb + (size_t)out->next_scanline * stride);
    jpeg_write_scanlines(out, &row, 1);
  }
  jpeg_finish_compress(out);
  return IMGOPT_CODEC_OK;
}

static int run_read(jpeg_job* job, int (*body)(jpeg_job*)) {
  init_guard(job);
  job->in.err = &job->guard.manager;
  const int result = guarded(job, body);
  jpeg_destroy_decompress(&job->in);
  return result;
}

int imgopt_jpeg_header(const uint8_t* data, size_t size, uint64_t max_bytes, uint32_t min_width,
                       imgopt_codec_header* out) {
  jpeg_job* job = (jpeg_job*)calloc(1, sizeof(jpeg_job));
  if (job == NULL) return IMGOPT_CODEC_DAMAGED;
  job->data = data;
  job->size = size;
  job->max_bytes = max_bytes;
  job->min_width = min_width;
  const int result = run_read(job, read_header);
  if (result == IMGOPT_CODEC_OK) *out = job->header;
  free(job);
  return result;
}

int imgopt_jpeg_decode(const uint8_t* data, size_t size, uint64_t max_bytes, const imgopt_codec_header* expect,
                       uint8_t* pixels, size_t pixels_size) {
  jpeg_job* job = (jpeg_job*)calloc(1, sizeof(jpeg_job));
  if (job == NULL) return IMGOPT_CODEC_DAMAGED;
  job->data = data;
  job->size = size;
  job->max_bytes = max_bytes;
  job->expect = expect;
  job->pixels = pixels;
  job->pixels_size = pixels_size;
  const int result = run_read(job, read_pixels);
  free(job);
  return result;
}

int imgopt_jpeg_encode(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, uint16_t orientation,
                       imgopt_codec_buffer* out) {
  if (width == 0 || height == 0 || width > JPEG_MAX_SIDE || height > JPEG_MAX_SIDE) return IMGOPT_CODEC_UNSUPPORTED;
  if (orientation == 0 || orientation > 8) orientation = 1;
  jpeg_job* job = (jpeg_job*)calloc(1, sizeof(jpeg_job));
  if (job == NULL) return IMGOPT_CODEC_DAMAGED;
  job->rgb = rgb;
  job->width = width;
  job->height = height;
  job->quality = quality;
  job->orientation = orientation;
  job->buffer = out;
  init_guard(job);
  job->out.err = &job->guard.manager;
  const int result = guarded(job, write_pixels);
  jpeg_destroy_compress(&job->out);
  free(job);
  return result;
}
