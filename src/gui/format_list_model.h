#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "app/ini_file.h"

namespace qiro {

// The name the format text shows when none is stored.
inline constexpr char kDefaultFormatName[] = "Apple iPod Video MPEG-4 Movie (*.mp4)";
inline constexpr int kFormatRowHeight = 20;
// Mouse presses on a header this close to the list's left edge hit the expander.
inline constexpr int kExpanderWidth = 20;

// One row of the format list: a group header or a format entry.
struct TItemInfo {
  bool IsFormat = false;
  bool IsGroup = false;
  bool Collapsed = false;  // header only: its entries are not in the list
  int Code = 0;            // header: group index; entry: group x 100 + entry index
  QString Text;
};

// The output formats grouped by target, with collapsible group headers whose states are kept in
// the settings ("lstformat").
class TFormatListModel : public QAbstractListModel {
 public:
  enum TRole { IsGroupRole = Qt::UserRole + 1, CollapsedRole, CodeRole };

  using QAbstractListModel::QAbstractListModel;

  // Rebuilds the rows from the groups and their stored states (collapsed when not stored).
  void Build(const TIniFile& settings);
  // Expands a collapsed header (its entries inserted below it) or collapses an expanded one.
  void Toggle(int row);
  // Stores the entry as the chosen format ("FormatName", "FormatCode"); returns its name.
  QString Pick(int row, const TIniFile& settings) const;
  // Writes every header's state to "lstformat".
  void SaveGroupStates(const TIniFile& settings) const;
  // The row whose text equals the trimmed name, letter case ignored; -1 when none does.
  int RowOfName(const QString& name) const;

  const TItemInfo& Item(int row) const { return rows_.at(std::size_t(row)); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<TItemInfo> EntriesOf(int group) const;

  std::vector<TItemInfo> rows_;
};

// The list's height after a build: 20 per row plus one row while that is below 363, else 362.
int BuiltListHeight(int rows);
// Its height when the picker is opened: 20 per row plus one row, at most 358.
int OpenedListHeight(int rows);

}  // namespace qiro
