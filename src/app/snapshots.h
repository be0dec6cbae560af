#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/output_naming.h"

namespace qiro {

// The snapshot files, in the order they are written.
inline constexpr const char* kSnapshotFullBmp = "Snapshot_full.bmp";
inline constexpr const char* kSnapshotSmallBmp = "Snapshot_small.bmp";
inline constexpr const char* kSnapshotFullJpg = "Snapshot_full.jpg";
inline constexpr const char* kSnapshotSmallJpg = "Snapshot_small.jpg";

// What saving snapshots does besides writing files; the windows show the warning and open the
// folder, tests record them.
struct TSnapshotActions {
  TWarningBox warn;
  std::function<void(const std::string& folder)> openFolder;
};

// Saves the full-size and the small picture into the snapshot folder as the snapshot settings
// choose ("snapFullSize", "snapSmallSize", "snapBmp", "snapJpg", "jpgCmp"), replacing the files
// of the same names; an empty picture is not saved. A snapshot folder that cannot be created is
// replaced, after the warning, by the default one, which is stored. Each file is written whole
// or not at all: a write that fails throws std::runtime_error naming the file, and the files
// written before it remain. Returns the paths written; with `openFolder`, the folder is opened
// afterwards.
std::vector<std::string> SaveSnapshots(const TIniFile& settings, const QImage& full,
                                       const QImage& small, bool openFolder,
                                       const TSnapshotActions& actions);

}  // namespace qiro
