/*
 * Holds the list of clocks with their last results for a Qt table, together with the proxy that
 * sorts and filters that table. Append adds rows, SetResult writes a result into its row at once,
 * and Flush, run by a timer or by hand, tells the views about the rows changed meanwhile.
 * Differences from the profile are worked out on each read and not stored, so setting another
 * profile needs no pass over the rows. The proxy sorts by calling SortsBefore with source rows and
 * filters by reading kFailedRole.
 */
#include "building/RowModel.h"

#include <QBrush>
#include <QColor>
#include <unordered_set>

#include "building/Labels.h"
#include "fleet/Parameters.h"
#include "fleet/Text.h"

namespace building {

namespace {

// How often the results that came in are shown while an action runs.
constexpr int kBatchMs = 150;

// The column must be kFirstParameter or later: column 5 gives parameter 2, while a fixed column
// would wrap round to a huge index.
std::size_t ParameterOf(int column) {
    return static_cast<std::size_t>(column - RowModel::kFirstParameter);
}

QString Shown(const std::string& text) {
    return QString::fromStdString(fleet::EscapedControls(text));
}

// A target's address as a key of the sort: its 32 bits and its port; 0 for a host name.
std::uint64_t AddressKey(const fleet::Target& t) {
    const auto ipv4 = fleet::ParseIpv4(t.host);
    // The added one keeps 0 free as the mark of a host name, so that address 0 with port 0 still
    // gets key 1. The address sits above the port's 16 bits and decides first: address value 1
    // with port 123 gives 65536 + 123 + 1 = 65660.
    return ipv4 ? (std::uint64_t{*ipv4} << 16 | t.port) + 1 : 0;
}

// The address column's key as a value.
QVariant TargetKey(const Row& r) {
    if (r.addressKey) return QVariant::fromValue(static_cast<qulonglong>(r.addressKey));
    return QString::fromStdString(r.target.host);
}

// Ascending by key, those without one first.
template <typename T>
bool Before(const std::optional<T>& a, const std::optional<T>& b) {
    // Two missing keys compare as false both ways, which a sort needs to treat them as equal. A
    // missing key comes before 5, and 5 does not come before a missing one.
    return b && (!a || *a < *b);
}

}  // namespace

RowModel::RowModel(QObject* parent) : QAbstractTableModel(parent) {
    batch_.setInterval(kBatchMs);
    batch_.setSingleShot(true);
    connect(&batch_, &QTimer::timeout, this, &RowModel::Flush);
}

int RowModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent, which would be a cell, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFirstParameter + static_cast<int>(fleet::kParameterCount);
}

bool RowModel::DiffersFromProfile(std::size_t row, std::size_t parameter) const {
    const Row& r = rows_[row];
    // Without a profile or without values read there is nothing to compare; a parameter missing on
    // either side does not count as a difference either.
    if (!profile_ || !r.values) return false;
    const std::optional<fleet::Value>& meant = profile_->values[parameter];
    const std::optional<fleet::Value>& held = r.values->values[parameter];
    return meant && held && *meant != *held;
}

QString RowModel::ValueText(std::size_t row, std::size_t parameter) const {
    const Row& r = rows_[row];
    if (!r.values || !r.values->values[parameter]) return {};
    QString text =
        QString::fromStdString(fleet::FormatValue(parameter, *r.values->values[parameter]));
    return DiffersFromProfile(row, parameter) ? QStringLiteral("≠ ") + text : text;
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const Row& r = rows_[row];
    const int column = index.column();
    // Answered before the columns are told apart, so that the filter can ask any cell of the row.
    // A row with no result yet gives false.
    if (role == kFailedRole) return r.result && !r.result->Succeeded();
    if (column == kName || column == kAddress) {
        if (role == Qt::DisplayRole) {
            return column == kName ? Shown(r.name) : Shown(r.target.Name());
        }
        if (role == kSortRole) {
            return column == kName ? QVariant(QString::fromStdString(r.name)) : TargetKey(r);
        }
        return {};
    }
    if (column == kState) {
        if (!r.result) return {};
        switch (role) {
            case Qt::DisplayRole:
                return KindText(r.result->kind);
            case Qt::ToolTipRole:
                // What the tool's table says beside the kind (its texts), or each difference.
                if (!r.result->differences.empty()) return Shown(fleet::DifferencesLine(*r.result));
                if (r.result->Succeeded() || r.result->detail.empty()) return {};
                return Shown(r.result->detail);
            case Qt::ForegroundRole:
                if (r.result->Succeeded()) return {};
                return QBrush(QColor(0xB0, 0x00, 0x00));
            // The kind goes out as its number, so the state column sorts in the order of the
            // enumeration and not by the translated text.
            case kSortRole:
                return static_cast<int>(r.result->kind);
            default:
                return {};
        }
    }
    const std::size_t parameter = ParameterOf(column);
    switch (role) {
        case Qt::DisplayRole:
            return ValueText(row, parameter);
        case Qt::ToolTipRole:
            if (!DiffersFromProfile(row, parameter)) return {};
            return QStringLiteral("в профиле: ") + QString::fromStdString(fleet::FormatValue(
                                                       parameter, *profile_->values[parameter]));
        case Qt::ForegroundRole:
            if (!DiffersFromProfile(row, parameter)) return {};
            return QBrush(QColor(0xB0, 0x00, 0x00));
        case kSortRole:
            // A value not read gives an invalid QVariant, where a zero would pass for a real
            // reading.
            if (!r.values || !r.values->values[parameter]) return {};
            return QVariant::fromValue(static_cast<qlonglong>(*r.values->values[parameter]));
        default:
            return {};
    }
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= rowCount()) return {};
        const Row& r = rows_[static_cast<std::size_t>(section)];
        if (role == Qt::DisplayRole) return section + 1;
        // A screen reader names the row by its clock.
        if (role == Qt::AccessibleTextRole) {
            return r.name.empty() ? Shown(r.target.Name())
                                  : Shown(r.name) + QStringLiteral(", ") + Shown(r.target.Name());
        }
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    switch (section) {
        case kName:
            return QStringLiteral("Имя");
        case kAddress:
            return QStringLiteral("Адрес");
        case kState:
            return QStringLiteral("Состояние");
        default:
            if (section < 0 || section >= columnCount()) return {};
            return ParameterLabel(ParameterOf(section));
    }
}

// Duplicates are told by Target::Name(), both against the list and within the new rows, and the
// first one wins. With A in the list, appending A, B, B adds one row and returns 1.
std::size_t RowModel::Append(std::vector<Row> rows) {
    std::unordered_set<std::string> known;
    known.reserve(rows_.size() + rows.size());
    for (const Row& r : rows_) known.insert(r.target.Name());
    std::vector<Row> added;
    added.reserve(rows.size());
    for (Row& r : rows) {
        r.addressKey = AddressKey(r.target);
        if (known.insert(r.target.Name()).second) added.push_back(std::move(r));
    }
    // beginInsertRows takes an inclusive range, and with nothing to add its last row would lie
    // before its first.
    if (added.empty()) return 0;
    const int first = rowCount();
    // Three rows added to a list of ten are announced as 10 to 12; rows_ may change only between
    // this call and endInsertRows.
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    endInsertRows();
    return added.size();
}

void RowModel::Clear() {
    beginResetModel();
    rows_.clear();
    // The batch timer may still be running; with the mark cleared its Flush finds nothing to do
    // and does not announce rows that are gone.
    dirty_ = false;
    endResetModel();
}

void RowModel::SetResult(std::size_t row, fleet::TargetResult result) {
    Row& r = rows_.at(row);
    // Read before the result is moved away below. A result without values leaves the earlier ones
    // in the row, so a failed action does not blank its cells.
    if (result.values) r.values = result.values;
    r.result = std::move(result);
    // The pending change is kept as one span and not as a set: results for rows 3 and 10 announce
    // 3 to 10, unchanged rows included.
    if (!dirty_) {
        dirtyFirst_ = dirtyLast_ = row;
        dirty_ = true;
    } else {
        dirtyFirst_ = std::min(dirtyFirst_, row);
        dirtyLast_ = std::max(dirtyLast_, row);
    }
    // A running timer is not started again, since a steady stream of results would then keep
    // putting the batch off.
    if (!batch_.isActive()) batch_.start();
}

void RowModel::Flush() {
    // A call by hand also ends the pending interval, so the next result starts a full one.
    batch_.stop();
    if (!dirty_) return;
    dirty_ = false;
    emit dataChanged(index(static_cast<int>(dirtyFirst_), 0),
                     index(static_cast<int>(dirtyLast_), columnCount() - 1));
}

// Takes row numbers of this model, not of the sorted view, and must stay a strict order: equal
// rows give false both ways.
bool RowModel::SortsBefore(int a, int b, int column) const {
    const Row& x = rows_[static_cast<std::size_t>(a)];
    const Row& y = rows_[static_cast<std::size_t>(b)];
    switch (column) {
        case kName:
            return x.name < y.name;
        case kAddress:
            // Addresses by their numbers, then host names by their text.
            if (x.addressKey && y.addressKey) return x.addressKey < y.addressKey;
            // Exactly one of the two has a key here, and the row that has it goes first.
            if (x.addressKey || y.addressKey) return x.addressKey != 0;
            return x.target.host < y.target.host;
        case kState: {
            const auto kind = [](const Row& r) {
                return r.result ? std::optional<int>(static_cast<int>(r.result->kind))
                                : std::nullopt;
            };
            return Before(kind(x), kind(y));
        }
        default: {
            const std::size_t p = ParameterOf(column);
            const auto value = [p](const Row& r) {
                return r.values ? r.values->values[p] : std::optional<fleet::Value>();
            };
            return Before(value(x), value(y));
        }
    }
}

void RowModel::SetProfile(std::optional<fleet::ParameterSet> profile) {
    profile_ = std::move(profile);
    // With no rows the last index would be row -1. The signal below covers the parameter columns
    // alone, as the name, address and state do not depend on the profile.
    if (rows_.empty()) return;
    emit dataChanged(index(0, kFirstParameter), index(rowCount() - 1, columnCount() - 1));
}

RowFilter::RowFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(RowModel::kSortRole);
    // Rows are sorted and filtered again on dataChanged, so a batch of results can also move rows
    // or let them in.
    setDynamicSortFilter(true);
}

void RowFilter::SetErrorsOnly(bool on) {
    errorsOnly_ = on;
    invalidateRowsFilter();
}

bool RowFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The proxy hands over indexes of the source model, so their row numbers go straight into
    // rows_. Another kind of source falls back to the base class, which compares by kSortRole.
    if (const auto* rows = qobject_cast<const RowModel*>(sourceModel()))
        return rows->SortsBefore(left.row(), right.row(), left.column());
    return QSortFilterProxyModel::lessThan(left, right);
}

bool RowFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!errorsOnly_) return true;
    return sourceModel()->index(sourceRow, 0, sourceParent).data(RowModel::kFailedRole).toBool();
}

}  // namespace building
