#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "media/bitmap24.h"

namespace qiro {

// The picture of an image watermark, decoded to 24 bits. A picture with an alpha channel of its
// own (a PNG logo, say) keeps it, one byte per pixel; a BMP is taken as its colours only.
struct TItemPicture {
  TBitmap24 pixels;
  std::vector<std::uint8_t> alpha;  // empty: every pixel opaque
};

// The picture as the editor shows it: its colours, and its own alpha where it has one.
QImage ItemPictureImage(const TItemPicture& picture);

// Reads any picture format the graphics kit knows. Throws std::runtime_error naming the file
// and the reason when it cannot.
std::shared_ptr<const TItemPicture> LoadItemPicture(const std::string& path);

// Decoded pictures per file, read again when the file's modification time or size changes, so
// a replaced picture shows from the next frame on without decoding it for every frame. Safe
// to use from several threads.
class TPictureCache {
 public:
  // Throws as LoadItemPicture, also when the file has gone.
  std::shared_ptr<const TItemPicture> Get(const std::string& path);

 private:
  struct TEntry {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    std::shared_ptr<const TItemPicture> picture;
  };
  std::mutex mutex_;
  std::map<std::string, TEntry> entries_;
};

}  // namespace qiro
