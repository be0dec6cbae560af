/*
 * Turns one table of file types into the open dialog's filter strings and into a set of media
 * extensions. Dropped paths are expanded with that set: files pass through as absolute paths, and
 * folders are searched recursively for media files, which are then sorted. A list of skipped files
 * with their reasons is joined into one message.
 */
#include "gui/file_adding.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "app/batch.h"

namespace qiro {
namespace {

struct TFilter {
  const char* description;
  const char* patterns;  // separated by ";"
};

// Patterns mix upper and lower case and may repeat, because MediaExtensions lower-cases them into
// a set.
constexpr TFilter kFilters[] = {
    {"All Supported Video Formats",
     "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.3G2;*.M4V;*.MP4;*.MPG;*.MPEG;*.DAT;"
     "*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;"},
    {"All Supported Audio Formats",
     "*.MP3;*.AAC;*.WAV;*.WMA;*.OGG;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;"
     "*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;"},
    {"AVI files (*.avi)", "*.avi"},
    {"MPEG4 files (*.mp4)", "*.mp4"},
    {"MPEG files (*.mpg,*.mpeg)", "*.mpg;*.mpeg"},
    {"3GP files (*.3gp,*.3g2)", "*.3gp;*.3g2"},
    {"Itunes Video files (*.m4v)", "*.m4v"},
    {"Windows Media files (*.wmv,*.asf)", "*.wmv;*.asf"},
    {"Real Media files (*.rm,*.rmvb)", "*.rm;*.rmvb"},
    {"Video CD files (*.dat)", "*.dat"},
    {"Quick Time files (*.mov)", "*.mov"},
    {"Flash Video files (*.flv)", "*.flv"},
    {"Matroska Video files (*.mkv)", "*.mkv"},
    {"MJPEG Video files (*.mjpg,*.mjpeg)", "*.mjpg;*.mjpeg"},
    {"Animated GIF files (*.gif)", "*.gif"},
    {"H.264/MPEG4 AVC Video files (*.mts,*.m2ts)", "*.mts;*.m2ts"},
    {"DVD video object files (*.vob)", "*.vob"},
    {"MPEG-1 Video files (*.mpv)", "*.mpv"},
    {"Video Transport Stream files (*.ts)", "*.ts"},
    {"TP Video files (*.tp)", "*.tp"},
    {"Maceomeida Flash files (*.swf)", "*.swf"},
    {"MP3 Audio files (*.mp3)", "*.mp3"},
    {"Advanced Audio Coding files (*.aac)", "*.aac"},
    {"Monkey's Audio files (*.ape)", "*.ape"},
    {"Ogg Vorbis Audio files (*.ogg)", "*.ogg"},
    {"Windows Media Audio files (*.wma)", "*.wma"},
    {"MusePack Audio files (*.mpc)", "*.mpc"},
    {"MPEG Audio files (*.mpa)", "*.mpa"},
    {"MPEG-4 Audio files (*.m4a)", "*.m4a"},
    {"Matroska Audio files (*.mka)", "*.mka"},
    {"DTS Audio files (*.dts)", "*.dts"},
    {"Audio Codec 3 files (*.ac3)", "*.ac3"},
    {"Speex Audio files (*.spx)", "*.spx"},
    {"Real Audio files (*.ra,*.ram)", "*.ra;*.ram"},
    {"MPEG Layer II Compressed Audio files (*.mp2)", "*.mp2"},
    {"All files (*.*)", "*.*"},
};

QStringList Patterns(const TFilter& filter) {
  // A trailing semicolon leaves an empty last piece, which SkipEmptyParts drops.
  return QString::fromLatin1(filter.patterns).split(';', Qt::SkipEmptyParts);
}

// Lower-case extensions of every filter but "All files".
const QSet<QString>& MediaExtensions() {
  // Built once, on the first call. mid(2) strips the leading two characters, so "*.MP4" and
  // "*.mp4" both become "mp4". "*.*" is skipped so that "All files" does not make every name count
  // as media.
  static const QSet<QString> extensions = [] {
    QSet<QString> set;
    for (const TFilter& filter : kFilters) {
      for (const QString& pattern : Patterns(filter)) {
        if (pattern != QLatin1String("*.*"))
          set.insert(pattern.mid(2).toLower());
      }
    }
    return set;
  }();
  return extensions;
}

}  // namespace

QStringList OpenDialogFilters() {
  QStringList filters;
  // The dialog reads the patterns from the last brackets; it shows the description alone.
  for (const TFilter& filter : kFilters)
    filters << QString::fromLatin1(filter.description) + " (" + Patterns(filter).join(' ') + ")";
  return filters;
}

bool IsMediaFileName(const QString& path) {
  // The suffix is the text after the last dot, so "clip.final.MKV" matches through "mkv".
  return MediaExtensions().contains(QFileInfo(path).suffix().toLower());
}

// A path that is not a directory is added as its absolute path, media or not. Each directory adds
// its own sorted block of media files, in the order the paths come.
std::vector<std::string> PathsToAdd(const QStringList& paths) {
  std::vector<std::string> result;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (!info.isDir()) {
      result.push_back(info.absoluteFilePath().toStdString());
      continue;
    }
    QStringList found;
    // Only readable regular files are listed, recursing into subfolders. Hidden files are skipped
    // because QDir::Hidden is not given.
    QDirIterator files(info.absoluteFilePath(), QDir::Files | QDir::Readable,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString file = files.next();
      if (IsMediaFileName(file))
        found << file;
    }
    // Sorting with the locale's comparison makes the order independent of the file system's
    // listing order.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
      return QString::localeAwareCompare(a, b) < 0;
    });
    for (const QString& file : found)
      result.push_back(file.toStdString());
  }
  return result;
}

// With nothing skipped the result is an empty string. Otherwise a singular or plural heading is
// followed by one "path: reason" line per entry, where the reason first goes through
// WithoutFilePrefix.
QString SkippedFilesMessage(const std::vector<std::pair<std::string, std::string>>& skipped) {
  if (skipped.empty())
    return {};
  QString text = skipped.size() == 1 ? QStringLiteral("This file could not be added:")
                                     : QStringLiteral("These files could not be added:");
  for (const auto& [path, reason] : skipped) {
    text += "\n" + QString::fromStdString(path) + ": " +
            QString::fromStdString(WithoutFilePrefix(path, reason));
  }
  return text;
}

}  // namespace qiro
