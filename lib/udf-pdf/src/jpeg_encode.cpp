#include "jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace udf_pdf::detail {

namespace {

// The library reports a fatal error by calling error_exit, whose default
// ends the process. Ours jumps back to the encoder instead.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf resume;
};

[[noreturn]] void jump_back(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(errors->resume, 1);
}

void keep_quiet(j_common_ptr) {}

// Everything the encoder touches lives here, in memory that the jump leaves
// intact; nothing with a destructor is alive between setjmp and longjmp.
struct Job {
  jpeg_compress_struct info;
  ErrorManager errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const std::uint8_t* rgb = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int quality = 0;
};

// True when the whole picture was encoded into job.buffer.
bool run(Job* job) {
  job->info.err = jpeg_std_error(&job->errors.base);
  job->errors.base.error_exit = jump_back;
  job->errors.base.output_message = keep_quiet;
  if (setjmp(job->errors.resume) != 0) {
    jpeg_destroy_compress(&job->info);
    return false;
  }
  jpeg_create_compress(&job->info);
  jpeg_mem_dest(&job->info, &job->buffer, &job->size);
  job->info.image_width = job->width;
  job->info.image_height = job->height;
  job->info.input_components = 3;
  job->info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&job->info);
  jpeg_set_quality(&job->info, job->quality, TRUE);
  jpeg_start_compress(&job->info, TRUE);
  const std::size_t stride = std::size_t{job->width} * 3;
  while (job->info.next_scanline < job->info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(job->rgb + std::size_t{job->info.next_scanline} * stride);
    jpeg_write_scanlines(&job->info, &row, 1);
  }
  jpeg_finish_compress(&job->info);
  jpeg_destroy_compress(&job->info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                         std::uint32_t height, int quality) {
  if (width == 0 || height == 0 || rgb.size() / 3 / width < height) return std::nullopt;
  Job job{};
  job.rgb = rgb.data();
  job.width = width;
  job.height = height;
  job.quality = quality;
  const bool done = run(&job);
  std::optional<std::vector<std::uint8_t>> out;
  if (done && job.buffer != nullptr) out.emplace(job.buffer, job.buffer + job.size);
  std::free(job.buffer);
  return out;
}

}  // namespace udf_pdf::detail
