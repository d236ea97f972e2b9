// The building window's table at 16,000 rows, each read (a state and twelve values, one row in
// seven differing from the profile): sorting by a column and a page scrolled and painted, in the
// building window's own table (its model, its sorting proxy, its view settings) beside the floor,
// the same view over a minimal model handing out strings made beforehand, behind a plain
// sorting proxy, in the same process on the same platform plugin. Medians of the runs; the goal
// is within 1.5 times the floor and a page painted within a frame (16 ms).
//
//   building_table_bench [--rows N] [--runs N]      (default 16,000 rows, 7 runs)

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "building/BuildingWindow.h"
#include "building/RowModel.h"
#include "fleet/Parameters.h"

namespace {

constexpr double kGoal = 1.5;
constexpr double kFrameMs = 16.0;

fleet::ParameterSet Values(std::uint32_t n) {
    fleet::ParameterSet set;
    for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
        const auto& p = fleet::kParameters[i];
        set.values[i] =
            p.low + static_cast<std::int64_t>((n * 2654435761u + i) %
                                              static_cast<std::uint32_t>(p.high - p.low + 1));
    }
    return set;
}

// The floor's model: every cell's text and sort key made beforehand.
class Strings final : public QAbstractTableModel {
  public:
    explicit Strings(const building::RowModel& from) : columns_(from.columnCount()) {
        cells_.reserve(static_cast<std::size_t>(from.rowCount() * columns_));
        keys_.reserve(cells_.capacity());
        for (int r = 0; r < from.rowCount(); ++r) {
            for (int c = 0; c < columns_; ++c) {
                cells_.push_back(from.index(r, c).data().toString());
                keys_.push_back(from.index(r, c).data(building::RowModel::kSortRole));
            }
        }
        headers_.reserve(static_cast<std::size_t>(columns_));
        for (int c = 0; c < columns_; ++c)
            headers_.push_back(from.headerData(c, Qt::Horizontal, Qt::DisplayRole));
    }
    int rowCount(const QModelIndex& = {}) const override {
        return static_cast<int>(cells_.size()) / columns_;
    }
    int columnCount(const QModelIndex& = {}) const override { return columns_; }
    QVariant data(const QModelIndex& i, int role) const override {
        const auto at = static_cast<std::size_t>(i.row() * columns_ + i.column());
        if (role == Qt::DisplayRole) return cells_[at];
        if (role == building::RowModel::kSortRole) return keys_[at];
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return headers_[static_cast<std::size_t>(s)];
    }

  private:
    int columns_;
    std::vector<QString> cells_;
    std::vector<QVariant> keys_;
    std::vector<QVariant> headers_;
};

struct Figures {
    std::vector<double> sortMs;
    std::vector<double> pageMs;
};

// Sorts by each of a few columns in turn, then scrolls to 50 places and paints each page.
void Measure(QTableView& view, Figures& f) {
    QElapsedTimer t;
    const int columns[] = {building::RowModel::kAddress, building::RowModel::kState,
                           building::RowModel::kFirstParameter + 3,
                           building::RowModel::kFirstParameter + 7};
    for (const int c : columns) {
        t.start();
        view.sortByColumn(c, Qt::DescendingOrder);
        f.sortMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    QScrollBar* bar = view.verticalScrollBar();
    QRandomGenerator random(7);
    t.start();
    for (int i = 0; i < 50; ++i) {
        bar->setValue(static_cast<int>(random.bounded(bar->maximum() + 1)));
        view.viewport()->repaint();
    }
    f.pageMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6 / 50);
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 16000;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The building window, its list filled and read as after a read of the building.
    building::BuildingWindow window(building::LinkOptions{.localPort = 0});
    building::RowModel& model = window.Model();
    std::vector<building::Row> list;
    list.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const auto a = 0x7F000101u + static_cast<std::uint32_t>(r);
        list.push_back({"Этаж " + std::to_string(r / 40 + 1) + ", часы " + std::to_string(r % 40),
                        {bench::Dotted(a), 80},
                        std::nullopt,
                        {}});
    }
    model.Append(std::move(list));
    for (int r = 0; r < rows; ++r) {
        fleet::TargetResult result;
        result.kind = r % 50 == 0 ? fleet::ResultKind::NoAnswer : fleet::ResultKind::Ok;
        if (result.kind == fleet::ResultKind::Ok)
            result.values = Values(static_cast<std::uint32_t>(r));
        model.SetResult(static_cast<std::size_t>(r), std::move(result));
    }
    model.Flush();
    fleet::ParameterSet profile = Values(0);
    profile.values[fleet::kClockAddressIndex].reset();
    model.SetProfile(profile);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();

    // The floor: the same view settings over the minimal model.
    Strings strings(model);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&strings);
    proxy.setSortRole(building::RowModel::kSortRole);
    QTableView floor;
    floor.setModel(&proxy);
    floor.setSortingEnabled(true);
    floor.setWordWrap(false);
    floor.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    floor.verticalHeader()->setDefaultSectionSize(
        window.Table().verticalHeader()->defaultSectionSize());
    floor.resize(window.Table().size());
    for (int c = 0; c < strings.columnCount(); ++c)
        floor.setColumnWidth(c, window.Table().columnWidth(c));
    floor.show();
    QApplication::processEvents();

    Figures program, reference;
    for (int run = 0; run < runs; ++run) {
        Measure(floor, reference);
        Measure(window.Table(), program);
    }
    const double sort = bench::Median(program.sortMs), sortFloor = bench::Median(reference.sortMs);
    const double page = bench::Median(program.pageMs), pageFloor = bench::Median(reference.pageMs);
    std::printf("%d rows, read (%s, median of %d runs)\n", rows,
                qgetenv("QT_QPA_PLATFORM").constData(), runs);
    std::printf("  %-34s %10s %10s %9s\n", "", "building", "floor", "x floor");
    std::printf("  %-34s %10.1f %10.1f %8.2fx\n", "sort by a column (ms)", sort, sortFloor,
                sort / sortFloor);
    std::printf("  %-34s %10.2f %10.2f %8.2fx\n", "a page scrolled and painted (ms)", page,
                pageFloor, page / pageFloor);
    const bool met = sort / sortFloor <= kGoal && page / pageFloor <= kGoal && page <= kFrameMs;
    std::printf("  goal: within %.1fx the floor, a page within %.0f ms: %s\n", kGoal, kFrameMs,
                met ? "met" : "MISSED");
    return 0;
}
