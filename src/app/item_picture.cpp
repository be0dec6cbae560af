#include "app/item_picture.h"

#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qiro {

std::shared_ptr<const TItemPicture> LoadItemPicture(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  reader.setDecideFormatFromContent(true);
  // Asked before reading: once the picture is read, the reader no longer names its format.
  const bool bmp = reader.format().toLower() == "bmp";
  QImage image = reader.read();
  if (image.isNull()) {
    // Qt calls a folder "File not found"; say what it is.
    const std::string reason = std::filesystem::is_directory(path)
                                   ? std::string("it is a folder")
                                   : reader.errorString().toStdString();
    throw std::runtime_error("Cannot read picture \"" + path + "\": " + reason);
  }
  // Only the colours of a BMP count, whatever its depth (a 32-bit one may carry an alpha mask,
  // often all zero); other formats keep their alpha.
  const bool withAlpha = !bmp && image.hasAlphaChannel();
  image = image.convertToFormat(QImage::Format_ARGB32);
  auto picture = std::make_shared<TItemPicture>();
  picture->pixels.SetSize(image.width(), image.height());
  if (withAlpha)
    picture->alpha.resize(std::size_t(image.width()) * std::size_t(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::uint8_t* target = picture->pixels.ScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      target[3 * x] = std::uint8_t(qBlue(source[x]));
      target[3 * x + 1] = std::uint8_t(qGreen(source[x]));
      target[3 * x + 2] = std::uint8_t(qRed(source[x]));
      if (withAlpha)
        picture->alpha[std::size_t(y) * std::size_t(image.width()) + std::size_t(x)] =
            std::uint8_t(qAlpha(source[x]));
    }
  }
  return picture;
}

QImage ItemPictureImage(const TItemPicture& picture) {
  const int width = picture.pixels.Width();
  const int height = picture.pixels.Height();
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = picture.pixels.ScanLine(y);
    QRgb* target = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int alpha =
          picture.alpha.empty() ? 255 : picture.alpha[std::size_t(y) * std::size_t(width) + x];
      target[x] = qRgba(source[3 * x + 2], source[3 * x + 1], source[3 * x], alpha);
    }
  }
  return image;
}

std::shared_ptr<const TItemPicture> TPictureCache::Get(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
  const std::uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
  if (error)
    throw std::runtime_error("Cannot read picture \"" + path + "\": " + error.message());
  std::lock_guard lock(mutex_);
  TEntry& entry = entries_[path];
  if (!entry.picture || entry.modified != modified || entry.size != size) {
    entry.picture = nullptr;  // a picture that cannot be read now is not drawn from before
    entry.picture = LoadItemPicture(path);
    entry.modified = modified;
    entry.size = size;
  }
  return entry.picture;
}

}  // namespace qiro
