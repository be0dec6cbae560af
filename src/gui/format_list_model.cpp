/*
 * Keeps the format list as one flat vector of rows: a header for each group, followed, while that
 * header is expanded, by the group's non-empty format names from FormatGroups. Build fills the
 * rows from the table and the stored header states. Toggle inserts or removes a group's entries in
 * place with the model's insert and remove notifications. SaveGroupStates writes the states back,
 * and Pick stores a chosen entry in the settings.
 */
#include "gui/format_list_model.h"

#include <QSize>

#include "app/format_table.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

constexpr std::string_view kGroupStatesSection = "lstformat";

}  // namespace

// Empty names are skipped but still counted, so codes keep the table position: entry 3 of group 2
// has code 203 even when entry 1 is empty.
std::vector<TItemInfo> TFormatListModel::EntriesOf(int group) const {
  std::vector<TItemInfo> entries;
  const TFormatGroup& formats = FormatGroups()[std::size_t(group)];
  for (std::size_t entry = 0; entry < formats.formats.size(); ++entry) {
    if (formats.formats[entry].empty())
      continue;
    TItemInfo item;
    item.IsFormat = true;
    item.Code = group * 100 + int(entry);
    item.Text =
        QString::fromUtf8(formats.formats[entry].data(), int(formats.formats[entry].size()));
    entries.push_back(item);
  }
  return entries;
}

void TFormatListModel::Build(const TIniFile& settings) {
  // The settings are read once; each group's key is its index, and a missing key leaves the group
  // collapsed.
  const TIniDocument stored = settings.Read();
  beginResetModel();
  rows_.clear();
  for (int group = 0; group < int(FormatGroups().size()); ++group) {
    TItemInfo header;
    header.IsGroup = true;
    header.Code = group;
    int collapsed = 1;
    if (const auto value = stored.Value(kGroupStatesSection, std::to_string(group)))
      ParseIniInteger(*value, collapsed);
    // Any nonzero stored value counts as collapsed.
    header.Collapsed = collapsed != 0;
    const std::string_view caption = FormatGroups()[std::size_t(group)].caption;
    header.Text = QString::fromUtf8(caption.data(), int(caption.size()));
    rows_.push_back(header);
    if (!header.Collapsed) {
      for (const TItemInfo& entry : EntriesOf(group))
        rows_.push_back(entry);
    }
  }
  endResetModel();
}

void TFormatListModel::Toggle(int row) {
  if (row < 0 || row >= rowCount() || !rows_[std::size_t(row)].IsGroup)
    return;
  TItemInfo& header = rows_[std::size_t(row)];
  if (header.Collapsed) {
    const std::vector<TItemInfo> entries = EntriesOf(header.Code);
    header.Collapsed = false;
    if (!entries.empty()) {
      // Entries go right below the header: a header at row 4 with 3 entries takes rows 5 to 7.
      beginInsertRows({}, row + 1, row + int(entries.size()));
      rows_.insert(rows_.begin() + row + 1, entries.begin(), entries.end());
      endInsertRows();
    }
  } else {
    header.Collapsed = true;
    int last = row;
    // Entries run until the next header or the end of the list, since only entries have IsFormat
    // set.
    while (last + 1 < rowCount() && rows_[std::size_t(last + 1)].IsFormat)
      ++last;
    if (last > row) {
      beginRemoveRows({}, row + 1, last);
      rows_.erase(rows_.begin() + row + 1, rows_.begin() + last + 1);
      endRemoveRows();
    }
  }
  // Repaints the header so its expander glyph follows the new state.
  emit dataChanged(index(row), index(row));
}

QString TFormatListModel::Pick(int row, const TIniFile& settings) const {
  // A header or an out-of-range row stores nothing and returns an empty name.
  if (row < 0 || row >= rowCount() || !rows_[std::size_t(row)].IsFormat)
    return {};
  const TItemInfo& entry = rows_[std::size_t(row)];
  settings.Update([&entry](TIniDocument& document) {
    document.SetValue(kSettingsSection, kFormatNameKey, entry.Text.toStdString());
    document.SetValue(kSettingsSection, kFormatCodeKey, std::to_string(entry.Code));
    return true;
  });
  return entry.Text;
}

void TFormatListModel::SaveGroupStates(const TIniFile& settings) const {
  settings.Update([this](TIniDocument& document) {
    for (const TItemInfo& row : rows_) {
      if (row.IsGroup)
        document.SetValue(kGroupStatesSection, std::to_string(row.Code), row.Collapsed ? "1" : "0");
    }
    return true;
  });
}

int TFormatListModel::RowOfName(const QString& name) const {
  const QString wanted = name.trimmed();
  // Only rows now in the list are searched, so a format inside a collapsed group gives -1; header
  // captions are compared too.
  for (int row = 0; row < rowCount(); ++row) {
    if (rows_[std::size_t(row)].Text.compare(wanted, Qt::CaseInsensitive) == 0)
      return row;
  }
  return -1;
}

int TFormatListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: no row has children.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TFormatListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  const TItemInfo& item = rows_[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return item.Text;
    case IsGroupRole:
      return item.IsGroup;
    case CollapsedRole:
      return item.Collapsed;
    case CodeRole:
      return item.Code;
    case Qt::SizeHintRole:
      return QSize(0, kFormatRowHeight);
    default:
      return {};
  }
}

// Example: 6 rows give 120, below 363, so 140; 20 rows give 400, so 362.
int BuiltListHeight(int rows) {
  const int height = rows * kFormatRowHeight;
  return height < 363 ? height + kFormatRowHeight : 362;
}

// Example: 6 rows give 120, so 140; 20 rows give 400, above 358, so 358.
int OpenedListHeight(int rows) {
  const int height = rows * kFormatRowHeight;
  return height > 358 ? 358 : height + kFormatRowHeight;
}

}  // namespace qiro
