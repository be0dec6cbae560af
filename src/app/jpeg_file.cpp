#include "app/jpeg_file.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

// jpeglib.h needs the standard I/O declarations first.
#include <jpeglib.h>

namespace qiro {
namespace {

// The coder's errors come back here instead of ending the process.
struct TJpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// Where the coder writes; it grows the buffer with malloc.
struct TJpegOutput {
  unsigned char* data = nullptr;
  unsigned long size = 0;
};

}  // namespace

std::string EncodeJpeg(const QImage& picture, int quality) {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
    throw std::runtime_error("An empty picture cannot be saved as JPEG");
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  // No object with a destructor may be created between setjmp and the coder's last call.
  TJpegOutput output;
  TJpegError error{};
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpOnError;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(output.data);
    throw std::runtime_error(std::string("Cannot encode the JPEG picture: ") + error.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output.data, &output.size);
  info.image_width = JDIMENSION(rgb.width());
  info.image_height = JDIMENSION(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const std::unique_ptr<unsigned char, decltype(&std::free)> owned(output.data, &std::free);
  return std::string(reinterpret_cast<const char*>(owned.get()), output.size);
}

}  // namespace qiro
