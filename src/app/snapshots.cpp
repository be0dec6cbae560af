/*
 * Writes the snapshot pictures that the settings choose into the snapshot folder. SaveSnapshots
 * gets the folder through EnsureStoredFolder, which may warn and store a replacement. It reads the
 * four on/off choices and the JPEG quality, then walks a fixed table of four files in order. Each
 * wanted, non-empty picture is encoded as BMP or JPEG and replaces its file through
 * ReplaceFileContents. The first failure throws; the folder is opened only after every file is
 * written.
 */
#include "app/snapshots.h"

#include <QBuffer>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/atomic_file.h"
#include "app/jpeg_file.h"
#include "app/platform.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

// The JPEG quality used when jpgCmp is not stored.
constexpr int kDefaultJpgQuality = 30;

std::string EncodeBmp(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Converting to RGB32 first gives the BMP encoder one pixel format whatever the source is; a
  // failed encoding throws before any file is touched.
  if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
    throw std::runtime_error("Cannot encode the BMP picture");
  return bytes.toStdString();
}

void WriteSnapshot(const std::string& path, const std::string& contents) {
  std::string error;
  if (!ReplaceFileContents(path, contents, &error))
    throw std::runtime_error("Cannot write the snapshot " + path + ": " + error);
}

}  // namespace

std::vector<std::string> SaveSnapshots(const TIniFile& settings, const QImage& full,
                                       const QImage& small, bool openFolder,
                                       const TSnapshotActions& actions) {
  std::string folder = EnsureStoredFolder(settings, kSnapshotFolderKey, actions.warn);
  // A choice is on only when stored as exactly 1, so a stored 0 or 2 turns it off; a missing key
  // counts as 1, so a settings file without these keys writes all four files.
  const bool fullSize = settings.ReadInteger(kSettingsSection, kFullSizeKey, 1) == 1;
  const bool smallSize = settings.ReadInteger(kSettingsSection, kSmallSizeKey, 1) == 1;
  const bool bmp = settings.ReadInteger(kSettingsSection, kBmpKey, 1) == 1;
  const bool jpg = settings.ReadInteger(kSettingsSection, kJpgKey, 1) == 1;
  const int quality = settings.ReadInteger(kSettingsSection, kJpgQualityKey, kDefaultJpgQuality);
  // File names are appended directly, so the folder must end in exactly one '/'.
  if (folder.empty() || folder.back() != '/')
    folder += '/';

  struct TSnapshotFile {
    bool wanted;
    const QImage& picture;
    bool isJpg;
    const char* name;
  };
  // The order here is the writing order, both BMPs before both JPEGs, so a failing JPEG write
  // leaves the BMPs already written; each entry refers to its picture instead of holding one.
  const TSnapshotFile files[] = {
      {fullSize && bmp, full, false, kSnapshotFullBmp},
      {smallSize && bmp, small, false, kSnapshotSmallBmp},
      {fullSize && jpg, full, true, kSnapshotFullJpg},
      {smallSize && jpg, small, true, kSnapshotSmallJpg},
  };
  std::vector<std::string> written;
  for (const TSnapshotFile& file : files) {
    // An unwanted or empty picture is skipped and left out of the returned paths, and the old file
    // of that name stays as it is.
    if (!file.wanted || file.picture.isNull() || file.picture.width() <= 0 ||
        file.picture.height() <= 0)
      continue;
    const std::string path = folder + file.name;
    WriteSnapshot(path, file.isJpg ? EncodeJpeg(file.picture, quality) : EncodeBmp(file.picture));
    written.push_back(path);
  }
  // Reached only when no write threw, and only when the caller asked and supplied a callback.
  if (openFolder && actions.openFolder)
    actions.openFolder(folder);
  return written;
}

}  // namespace qiro
