#pragma once
// The building's clocks as a table model: one row a target (its name, HOST:PORT, and the result
// of the last action with the values last read), a column for its state and one per parameter.
// Results that stream in while an action runs are stored at once and shown in batches (one
// dataChanged for the rows changed, a few times a second), so that 16,000 rows stay fluid.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/Result.h"
#include "fleet/Targets.h"

namespace building {

// One clock of the list.
struct Row {
    std::string name;  // a plan's row name; empty for a hosts file's line
    fleet::Target target;
    std::optional<fleet::TargetResult> result;  // the last action's; none before the first
    fleet::Boxed<fleet::ParameterSet> values;   // the values last read from the clock
    // The address's 32 bits and the port, as the address column sorts (0: a host name, which
    // sorts after every address, by its text); set when the row is appended.
    std::uint64_t addressKey = 0;
};

class RowModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kName, kAddress, kState, kFirstParameter };
    // The role a column sorts by: numbers as numbers, addresses by their 32 bits.
    static constexpr int kSortRole = Qt::UserRole;
    // Whether the row's last result is anything but ok (bool).
    static constexpr int kFailedRole = Qt::UserRole + 1;

    explicit RowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<Row>& Rows() const { return rows_; }
    // Rows appended at the end; those whose target is listed already are left out. The number
    // added.
    std::size_t Append(std::vector<Row> rows);
    void Clear();
    // The last result of row (its values kept as the values last read when it has any); shown
    // with the next batch.
    void SetResult(std::size_t row, fleet::TargetResult result);
    // Every pending change shown now.
    void Flush();
    // Whether row a comes before row b sorted by the column (the order kSortRole gives), without
    // a QVariant made for either: a sort of 16,000 rows asks this some 200,000 times.
    bool SortsBefore(int a, int b, int column) const;

    // The profile the values are compared with; a value that differs is marked.
    void SetProfile(std::optional<fleet::ParameterSet> profile);
    const std::optional<fleet::ParameterSet>& Profile() const { return profile_; }

    // The text of a parameter's cell: its value, "≠ " before it when it differs from the profile.
    QString ValueText(std::size_t row, std::size_t parameter) const;
    bool DiffersFromProfile(std::size_t row, std::size_t parameter) const;

  private:
    std::vector<Row> rows_;
    std::optional<fleet::ParameterSet> profile_;
    // The rows changed since the last batch was shown.
    std::size_t dirtyFirst_ = 0;
    std::size_t dirtyLast_ = 0;
    bool dirty_ = false;
    QTimer batch_;
};

// The rows as the table shows them: sorted by any column, and "только с ошибками" leaving the
// rows whose last result was ok (and those never asked) out.
class RowFilter final : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit RowFilter(QObject* parent = nullptr);
    void SetErrorsOnly(bool on);
    bool ErrorsOnly() const { return errorsOnly_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    bool errorsOnly_ = false;
};

}  // namespace building
