/*
 * Paints 64 list rows whose text comes entirely from the program: each item holds only its track
 * number, and the delegate asks the program for the row text and recording state on every paint.
 * RowCells splits that text at tabs and places each piece at a fixed tab stop. Selection changes
 * and double clicks go out as signals, and redrawRow or redrawAll only mark areas dirty so the
 * next paint reads the program again.
 */
#include "sequencer/ui/track_list_view.h"

#include "sequencer/program/program.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace sequencer::ui {
namespace {

// Extra pixels added to the font height for each row; the delegate's sizeHint and rowHeight both
// use the same formula.
constexpr int kRowPadding = 2;

// Drops one character at a time from the end until the text fits in `width` pixels, so the result
// is empty if no single character fits.
QString cutToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QString cut = text;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut) > width) {
        cut.chop(1);
    }
    return cut;
}

// Draws a row as the program words it; the list only knows its place.
class TrackRowDelegate final : public QStyledItemDelegate {
public:
    // Parenting the delegate to the list makes Qt delete it with the list, because setItemDelegate
    // does not take ownership.
    explicit TrackRowDelegate(TrackListView& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        SequencerProgram& program = list_.program();
        const int track = index.row();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QRect r = option.rect;
        QColor back = Qt::white;
        QColor ink = Qt::black;
        if (selected) {
            // Only the selected row changes colour: red while the program records and black
            // otherwise, with white text; other rows are black on white.
            back = program.recording() ? QColor(255, 0, 0) : QColor(0, 0, 0);
            ink = Qt::white;
        }
        painter->save();
        painter->fillRect(r, back);
        painter->setPen(ink);
        painter->setFont(option.font);
        const QFontMetrics metrics(option.font);
        // Centres the font's height in the row. For example, a row 18 high at top 0 with font
        // height 16 and ascent 13 gives a baseline of 0 + 1 + 13 = 14.
        const int baseline = r.top() + (r.height() - metrics.height()) / 2 + metrics.ascent();
        for (const RowCell& cell : RowCells(program.TrackRow(track), metrics)) {
            // Each cell is offset by a 2-pixel left margin inside the row.
            painter->drawText(r.left() + 2 + cell.x, baseline, cell.text);
        }
        // The -1 adjustment keeps the dotted rectangle's right and bottom lines inside the row
        // rather than on the next row's first pixel.
        if (selected && list_.hasFocus()) {
            QPen dotted(ink, 1, Qt::DotLine);
            painter->setPen(dotted);
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The width follows the viewport so every row spans it, which is possible because the
        // horizontal scroll bar is turned off.
        return QSize(list_.viewport()->width(), QFontMetrics(option.font).height() + kRowPadding);
    }

private:
    TrackListView& list_;
};

} // namespace

std::vector<RowCell> RowCells(const std::string& row, const QFontMetrics& metrics) {
    const QStringList pieces = QString::fromStdString(row).split(QLatin1Char('\t'));
    const int nameWidth =
        metrics.horizontalAdvance(QString(kNameColumnUnderscores, QLatin1Char('_')));
    std::vector<RowCell> cells;
    int x = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            // The first stop right of where the text so far ends.
            int next = x + metrics.averageCharWidth();
            for (int stop : kRowTabStops) {
                if (stop > x) {
                    next = stop;
                    break;
                }
            }
            x = next;
        }
        // Only the second piece is cut. For example, with "1\tPiano\t…", "1" starts at 0, "Piano"
        // starts at stop 25 and is cut to 20 underscores' width, and the next piece goes to the
        // first stop right of where "Piano" ends.
        const QString text = i == 1 ? cutToWidth(pieces[i], metrics, nameWidth) : pieces[i];
        cells.push_back(RowCell{x, text});
        x += metrics.horizontalAdvance(text);
    }
    return cells;
}

TrackListView::TrackListView(SequencerProgram& program, QWidget* parent)
    : QListWidget(parent), program_(program) {
    setObjectName(QStringLiteral("1016"));
    setItemDelegate(new TrackRowDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Uniform sizes let the view take one size hint for all 64 rows.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::Box);
    for (int track = 0; track < kTrackRows; ++track) {
        // The text is for accessibility only; the delegate draws the program's row.
        addItem(QString::number(track + 1));
    }
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row of -1 means there is no current item and is not passed on as a track.
        if (row >= 0) {
            emit trackSelected(row);
        }
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit rowDoubleClicked(); });
}

void TrackListView::redrawRow(int track) {
    // item() returns null for a track outside 0-63, so such a call repaints nothing.
    if (QListWidgetItem* row = item(track)) {
        viewport()->update(visualItemRect(row));
    }
}

void TrackListView::redrawAll() {
    viewport()->update();
}

int TrackListView::rowHeight() const {
    return fontMetrics().height() + kRowPadding;
}

} // namespace sequencer::ui
