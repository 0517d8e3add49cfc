// The hex grid model under a real QTableView: cell texts, a byte patched in place, and
// a 128 MiB range that costs no more than a small one. Plain functions with a
// checking macro, so the program needs no meta-object compiler.
#include "gui/data_view_form.h"
#include "gui/hex_grid_model.h"
#include "support/fakes.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace tqv;

namespace {

// Both checking macros count here and main() turns the total into the exit status, so a failed
// check does not end the program.
int failures = 0;

// Prints the two expressions as written, not their values, and lets the test go on. The do-while
// makes the macro a single statement, so it can stand under an if without braces.
#define CHECK_EQ(actual, expected)                                                                           \
    do {                                                                                                     \
        if (!((actual) == (expected))) {                                                                     \
            std::fprintf(stderr, "%s:%d: %s != %s\n", __FILE__, __LINE__, #actual, #expected);               \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)
#define CHECK(cond) CHECK_EQ(static_cast<bool>(cond), true)
// As CHECK_EQ, and the test function stops there: what follows reads entries of a list
// whose length this checks.
#define REQUIRE_EQ(actual, expected)                                                                         \
    do {                                                                                                     \
        if (!((actual) == (expected))) {                                                                     \
            std::fprintf(stderr, "%s:%d: %s != %s\n", __FILE__, __LINE__, #actual, #expected);               \
            ++failures;                                                                                      \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)

// The eighteen columns are the address, sixteen bytes and the text, so the byte at offset n of a
// row is in column n + 1. The model exists only once AttachHexViewer has run, and has no rows
// until a range is filled.
void cellsAndHeader() {
    test::Rig rig;
    Station& st = rig.st();
    QTableView view;
    AttachHexViewer(&view, st);
    auto* model = view.model();
    CHECK_EQ(model->rowCount(), 0);
    CHECK_EQ(model->columnCount(), 18);
    st.buffer[0] = 0x41;
    st.buffer[1] = 0x0D;
    DataRecords d = st.Data();
    // Both ends of the range are included: 0 to 0xFF is 256 bytes, which makes 16 rows.
    FillHexGrid(d, 0, 0xFF);
    CHECK_EQ(model->rowCount(), 16);
    CHECK_EQ(model->data(model->index(0, 0)).toString(), QString("0x00000000"));
    CHECK_EQ(model->data(model->index(0, 1)).toString(), QString("41"));
    CHECK_EQ(model->data(model->index(0, 2)).toString(), QString("0D"));
    // 0x0D has no printable form and shows as a dot, as do the fourteen bytes after it that the
    // test leaves unset.
    CHECK_EQ(model->data(model->index(0, 17)).toString(), QString("A..............."));
    CHECK_EQ(model->headerData(1, Qt::Horizontal).toString(), QString("  0"));
    CHECK_EQ(model->headerData(16, Qt::Horizontal).toString(), QString("  F"));
    CHECK_EQ(view.columnWidth(0), 70);
    CHECK_EQ(view.columnWidth(17), 130);
    CHECK_EQ(view.columnWidth(5), 25);
    CHECK(st.panel.TabSheetFlash.visible);
}

void patchedByteShowsAtOnce() {
    test::Rig rig;
    Station& st = rig.st();
    QTableView view;
    AttachHexViewer(&view, st);
    DataRecords d = st.Data();
    FillHexGrid(d, 0, 0x3FF);
    // Attached after the fill, so that only signals caused by the patch are counted.
    QSignalSpy spy(view.model(), &QAbstractItemModel::dataChanged);
    st.buffer[0x123] = 0x5A;
    // The model reports the change when it is told the first and last address touched. Address
    // 0x123 lies in row 0x123 / 16 = 0x12 at offset 3, hence column 4 below.
    st.grid.BytesChanged(0x123, 0x123);
    REQUIRE_EQ(spy.count(), 1);
    // The signal carries the two corner indexes and the list of roles.
    REQUIRE_EQ(spy[0].size(), 3);
    const auto topLeft = spy[0][0].value<QModelIndex>();
    const auto bottomRight = spy[0][1].value<QModelIndex>();
    CHECK_EQ(topLeft.row(), 0x12);
    CHECK_EQ(bottomRight.row(), 0x12);
    CHECK_EQ(view.model()->data(view.model()->index(0x12, 4)).toString(), QString("5A"));
    st.grid.BytesChanged(0x5000, 0x5001); // outside the shown range
    CHECK_EQ(spy.count(), 1);
}

void hugeRangeIsCheap() {
    test::Rig rig;
    Station& st = rig.st();
    QTableView view;
    view.resize(800, 600);
    AttachHexViewer(&view, st);
    view.show();
    DataRecords d = st.Data();
    // The last address is included, hence the minus one. 0x8000000 bytes at sixteen to a row give
    // 0x800000 rows, and the last row starts at 0x7FFFFF * 16 = 0x07FFFFF0.
    FillHexGrid(d, 0, 0x8000000 - 1);
    CHECK_EQ(view.model()->rowCount(), 0x800000);
    view.scrollToBottom();
    // Lets the view handle its pending events at the bottom of the range, where row numbers are
    // largest.
    QApplication::processEvents();
    CHECK_EQ(view.model()->data(view.model()->index(0x7FFFFF, 0)).toString(), QString("0x07FFFFF0"));
}

// Every cell shows its whole text in the fixed column widths: the widest address, a
// byte and a full text column, in the font the grid really paints with.
void cellsFitTheirColumns() {
    test::Rig rig;
    Station& st = rig.st();
    QTableView view;
    AttachHexViewer(&view, st);
    // The last sixteen bytes give one row, with a wide letter in every place of the text column.
    for (uint32_t a = 0x8000000 - 16; a < 0x8000000; ++a)
        st.buffer[a] = 'W';
    DataRecords d = st.Data();
    FillHexGrid(d, 0x8000000 - 16, 0x8000000 - 1);
    const QFontMetrics metrics(view.font());
    for (int column = 0; column < view.model()->columnCount(); ++column) {
        const QString text = view.model()->data(view.model()->index(0, column)).toString();
        CHECK(!text.isEmpty());
        // The margin is taken off on both sides, since the text can use only what lies between.
        const int room = view.columnWidth(column) - 2 * HexCellMargin;
        // CHECK prints only the expression, so the column and its pixel figures are printed here
        // first.
        if (metrics.horizontalAdvance(text) > room)
            std::fprintf(stderr, "column %d: \"%s\" needs %d of %d pixels\n", column, qPrintable(text),
                         metrics.horizontalAdvance(text), room);
        CHECK(metrics.horizontalAdvance(text) <= room);
        const QString header = view.model()->headerData(column, Qt::Horizontal).toString();
        CHECK(metrics.horizontalAdvance(header) <= room);
    }
    CHECK(metrics.height() <= 20);
    CHECK_EQ(view.rowHeight(0), 20);
    // Without eliding, a text that is too wide would not be marked by dots, so the widths
    // themselves have to be right.
    CHECK_EQ(view.textElideMode(), Qt::ElideNone);
}

void viewerFormMirrorsTheModel() {
    test::Rig rig;
    Station& st = rig.st();
    st.load.RangeEnd = 0xFFFF;
    TDataViewForm form(st, nullptr);
    // FormShow prepares the model and Sync carries it to the widgets; the memo is read only after
    // both.
    st.dataView.FormShow();
    form.Sync();
    auto* memo = form.findChild<QPlainTextEdit*>("DataViewMemo");
    REQUIRE_EQ(memo != nullptr, true);
    REQUIRE_EQ(memo->toPlainText().split('\n').size(), 33);
    // A whole line of sixteen bytes is readable without scrolling sideways.
    form.show();
    // The layout must have run before the viewport's width and height mean anything.
    QApplication::processEvents();
    const QString line = memo->toPlainText().split('\n')[1];
    CHECK(QFontMetrics(memo->font()).horizontalAdvance(line) <= memo->viewport()->width());
    // All 33 lines fit the height as well, so a page needs no scrolling within the memo.
    CHECK(33 * QFontMetrics(memo->font()).lineSpacing() <= memo->viewport()->height());
    form.hide();
    QTest::keyClick(memo, Qt::Key_PageDown);
    // One page further is 32 * 16 = 0x200.
    CHECK_EQ(st.dataView.ViewOffset, 0x200u);
    const QStringList paged = memo->toPlainText().split('\n');
    REQUIRE_EQ(paged.size(), 33);
    CHECK(paged[1].startsWith("0x00000200"));
    form.findChild<QLineEdit*>("EditAddr")->setText("zz");
    form.findChild<QPushButton*>("BitBtnGo")->click();
    // Text that is no number leaves the offset alone and brings up one box, which the fake seams
    // record without waiting for an answer.
    CHECK_EQ(st.dataView.ViewOffset, 0x200u);
    CHECK_EQ(rig.ui.boxes.size(), size_t{1});
    form.findChild<QLineEdit*>("EditAddr")->setText("0x1234");
    form.findChild<QPushButton*>("BitBtnGo")->click();
    // The address is rounded down to the start of its line: 0x1234 becomes 0x1230.
    CHECK_EQ(st.dataView.ViewOffset, 0x1230u);
}

} // namespace

// Where the first dark pixel of a column's text lies, from the column's left edge.
int FirstInk(const QImage& image, int left, int width, int top, int height) {
    // Goes through the columns of pixels from left to right, so the first hit is the leftmost one
    // whatever its height. The caller keeps the rectangle inside the image.
    for (int x = left; x < left + width; ++x)
        for (int y = top; y < top + height; ++y)
            if (qGray(image.pixel(x, y)) < 128) return x - left;
    // Tells a blank column apart from ink at the very edge, which gives 0.
    return -1;
}

// The headings start where their cells' text starts, the text column's included.
void headingsStartWhereTheirCellsStart() {
    test::Rig rig;
    Station& st = rig.st();
    QTableView view;
    // Wide enough to have every column in the grabbed images: 70 for the address, 16 * 25 for the
    // bytes and 130 for the text make 600.
    view.resize(700, 200);
    AttachHexViewer(&view, st);
    for (uint32_t a = 0; a < 16; ++a)
        st.buffer[a] = 0x30; // "30" and "0": both start with a glyph of the same width
    DataRecords d = st.Data();
    FillHexGrid(d, 0, 15);
    CHECK_EQ(view.model()->headerData(17, Qt::Horizontal).toString(), QString("0123456789ABCDEF"));
    view.show();
    // Runs the event loop for a moment so that the shown view is laid out before it is grabbed.
    QTest::qWait(50);
    QHeaderView* header = view.horizontalHeader();
    const QImage heads = header->grab().toImage();
    const QImage cells = view.viewport()->grab().toImage();
    for (int column = 1; column < 18; ++column) {
        // Measured from the viewport's left edge and used for both images, as the header's
        // sections stand above their columns.
        const int left = view.columnViewportPosition(column);
        const int width = view.columnWidth(column);
        const int head = FirstInk(heads, left, width, 0, heads.height());
        const int cell = FirstInk(cells, left, width, 0, view.rowHeight(0));
        if (head < 0 || cell < 0 || std::abs(head - cell) > 1)
            std::fprintf(stderr, "column %d: heading from %d, cells from %d\n", column, head, cell);
        // The signs are tested first because two blank columns, both -1, would otherwise count as
        // aligned. One pixel of difference is allowed for the drawing of the glyphs.
        CHECK(head >= 0 && cell >= 0 && std::abs(head - cell) <= 1);
    }
}

int main(int argc, char** argv) {
    // Qt needs the application object before the first widget, so it comes ahead of every test.
    QApplication app(argc, argv);
    cellsAndHeader();
    patchedByteShowsAtOnce();
    hugeRangeIsCheap();
    cellsFitTheirColumns();
    viewerFormMirrorsTheModel();
    headingsStartWhereTheirCellsStart();
    std::printf("%s: %d failure(s)\n", argv[0], failures);
    // Returns 1 and not the count, because POSIX systems keep only eight bits of the status and
    // 256 failures would read as success.
    return failures == 0 ? 0 : 1;
}
