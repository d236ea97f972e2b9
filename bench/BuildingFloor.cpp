// The floor of the building window's start-up: a bare program that builds and shows the same
// widgets as ntpclock-building (the menus and their actions, the tool bar, a table
// with the same columns over an empty model behind a sorting proxy, the status bar with its
// progress bar), with no logic, linked with the same Qt modules. It exits after its first paint
// (ShowProbe.h).

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <vector>

#include "ShowProbe.h"

namespace {

class Empty final : public QAbstractTableModel {
  public:
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex&) const override { return 15; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return QStringLiteral("Столбец %1").arg(section + 1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Здание: NTP-часы"));
    QToolBar* bar = window.addToolBar(QStringLiteral("Действия"));
    // The menus and their actions as the building window has them; '+' marks those on the bar.
    const std::vector<std::vector<const char*>> menus = {
        {"&Файл", "+&Открыть список…", "&Добавить…", "+&Найти часы…", "О&чистить список",
         "&Сохранить отчёт…", "В&ыход"},
        {"&Часы", "+&Считать", "+&Записать профиль…", "+&Проверить по профилю…",
         "Сбросить с&етевые параметры", "Сменить п&ароль…", "Открыть в &окне настройки",
         "&Ввод в эксплуатацию…", "+Ос&тановить"},
        {"&Профиль", "&Открыть профиль…", "&Сохранить профиль…", "Профиль из &выбранных часов"},
        {"&Вид", "+Только с &ошибками"},
    };
    int key = 0;
    for (const std::vector<const char*>& m : menus) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(m[0]));
        for (std::size_t i = 1; i < m.size(); ++i) {
            const bool onBar = m[i][0] == '+';
            QAction* a = menu->addAction(QString::fromUtf8(m[i] + (onBar ? 1 : 0)));
            a->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_A + key++ % 26)));
            window.addAction(a);
            if (onBar) bar->addAction(a);
        }
    }
    Empty model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    auto* table = new QTableView;
    table->setModel(&proxy);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setStretchLastSection(true);
    window.setCentralWidget(table);
    auto* progress = new QProgressBar;
    progress->setFormat(QStringLiteral("%v из %m"));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Готово")), 1);
    window.statusBar()->addPermanentWidget(progress);
    window.resize(1000, 560);
    new bench::ExitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
