/*
 * Fills a tree list with tile types, sorts its rows by a header column and fits the widths to the
 * text. Filling the list and clicking a header both end in a sort and a new fit. The event filter
 * notes in Dragged whether the last press on the header became a drag, and the click handler reads
 * it. Rows find their type through the hidden ID text, so sorting does not break the link.
 */
#include "TileTypeListView.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>

#include "GridLineDelegate.h"

namespace skewpave {

namespace {

constexpr int IdColumn = 4;
// The loops index this array up to IdColumn, so the two must change together.
constexpr int ColumnWidths[] = {50, 44, 44, 44};

}  // namespace

// FormWidth is read before FitColumns first changes the minimum width, so it holds the form's own
// value.
TTileTypeListView::TTileTypeListView(QTreeWidget* List, std::function<void()> Grown)
    : Lv(List), Widened(std::move(Grown)), FormWidth(List->minimumWidth()) {
  for (int Column = 0; Column < IdColumn; ++Column) Lv->setColumnWidth(Column, ColumnWidths[Column]);
  Lv->setColumnHidden(IdColumn, true);
  QHeaderView* Header = Lv->header();
  Header->setSectionsClickable(true);
  Header->setSectionsMovable(false);
  Header->setSortIndicatorShown(true);
  Header->setSortIndicator(Sorter.Column(), Qt::AscendingOrder);
  // The filter gets a press before the header does, so Dragged is settled when sectionClicked
  // arrives.
  Header->viewport()->installEventFilter(this);
  connect(Header, &QHeaderView::sectionClicked, this, &TTileTypeListView::HeaderClicked);
  Lv->setItemDelegate(new TGridLineDelegate(Lv));
  FitColumns();
}

// Uses the list, which must therefore outlive this view.
TTileTypeListView::~TTileTypeListView() { Lv->header()->viewport()->removeEventFilter(this); }

void TTileTypeListView::Fill(TTileTypeList Listed, const QStringList& Tips) {
  Types = std::move(Listed);
  Lv->clear();
  const QTreeWidgetItem* Header = Lv->headerItem();
  QList<QTreeWidgetItem*> Rows;
  for (const TTileTypeEntry& Entry : Types.All()) {
    // Rows.size() is the index of the entry at hand; entries past the end of Tips get an empty
    // hint.
    const QString Tip = Rows.size() < Tips.size() ? Tips[Rows.size()] : QString();
    auto* Row = new QTreeWidgetItem(
        QStringList{QString::fromStdString(Entry.AngleCaption), QString::fromStdString(Entry.WidthText),
                    QString::fromStdString(Entry.HeightText), QString::fromStdString(Entry.CopiesText),
                    QString::fromStdString(Entry.IdText)});
    // On every cell of the row; the list's delegate puts a cut-off cell's
    // whole text above it.
    for (int Column = 0; Column < Lv->columnCount(); ++Column) {
      Row->setTextAlignment(Column, Qt::Alignment(Header->textAlignment(Column)));
      Row->setToolTip(Column, Tip);
    }
    Rows << Row;
  }
  Lv->addTopLevelItems(Rows);
  Sorter.Sort(*Lv);
  FitColumns();
}

// The pointer leads into Types and holds only until the next Fill. Text that is no number counts
// as ID 0.
const TTileType* TTileTypeListView::TypeOf(const QTreeWidgetItem* Row) const {
  bool IsNumber = false;
  int Id = Row->text(IdColumn).toInt(&IsNumber);
  if (!IsNumber) Id = 0;
  return Id >= 0 && Id < Types.Count() ? &Types[Id].Type : nullptr;
}

bool TTileTypeListView::eventFilter(QObject* Watched, QEvent* Event) {
  // The second press of a double click comes as MouseButtonDblClick and must start a fresh drag
  // check too.
  const bool Press = Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick;
  if (Watched == Lv->header()->viewport() && (Press || Event->type() == QEvent::MouseMove)) {
    const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
    if (Press) {
      PressedAt = At;
      Dragged = false;
    } else if ((At - PressedAt).manhattanLength() >= QApplication::startDragDistance()) {
      // Stays set until the next press, even if the pointer returns. With a drag distance of 10,
      // moving from (40, 8) to (46, 13) gives 6 + 5 = 11 and sets it.
      Dragged = true;
    }
  }
  return QObject::eventFilter(Watched, Event);
}

void TTileTypeListView::HeaderClicked(int Column) {
  if (Dragged) return;
  Sorter.HeaderClicked(Column);
  Sorter.Sort(*Lv);
  // Room for the indicator, without undoing the widths the user set.
  FitColumns(true);
}

void TTileTypeListView::FitColumns(bool KeepWider) {
  const QStyle* Style = Lv->style();
  const QFontMetrics Rows(Lv->font()), Header(Lv->header()->font());
  // What the cells and the header leave around their text.
  const int CellPadding = 2 * (Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Lv) + 1) + 4;
  // The header's margins, and the sort indicator beside the sort column's.
  const int HeaderPadding = 2 * Style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Lv->header());
  const int Indicator = Style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, Lv->header());
  // The list's frame and a scroll bar.
  int Width = 2 * Lv->frameWidth() + Style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Lv);
  for (int Column = 0; Column < IdColumn; ++Column) {
    int Widest = Header.horizontalAdvance(Lv->headerItem()->text(Column)) + HeaderPadding +
                 (Column == Sorter.Column() ? Indicator : 0);
    for (int Row = 0; Row < Lv->topLevelItemCount(); ++Row)
      Widest = std::max(Widest, Rows.horizontalAdvance(Lv->topLevelItem(Row)->text(Column)) + CellPadding);
    // With a form width of 50, text needing 61 and a user's 80, the column gets 80 with KeepWider
    // and 61 without.
    Lv->setColumnWidth(Column, std::max({ColumnWidths[Column], Widest, KeepWider ? Lv->columnWidth(Column) : 0}));
    Width += Lv->columnWidth(Column);
  }
  Width = std::max(Width, FormWidth);
  // The minimum width holds the last total set, so an unchanged one ends here without calling
  // Widened.
  if (Width == Lv->minimumWidth()) return;
  Lv->setMinimumWidth(Width);
  Lv->setMaximumWidth(Width);
  if (Widened) Widened();
}

}  // namespace skewpave
