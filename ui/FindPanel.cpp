/*
 * Turns an angle typed into a field into a list of matching tiles. Search parses the text with
 * TypedDegrees, runs TTileFinder and hands the matches to Fill, which builds the rows and fits the
 * panel to them; a search that fails gives its reason and leaves the previous rows in place. Found
 * and the rows belong together: a row carries an index into Found, which TypeOf reads back, so
 * Fill and Clear replace both. The key handlers move the focus themselves, but report closing and
 * choosing to the caller.
 */
#include "FindPanel.h"

#include <algorithm>
#include <cmath>

#include <new>

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTreeWidget>

#include "BusyCursor.h"
#include "GridLineDelegate.h"
#include "geometry/TileSeam.h"

namespace skewpave {

namespace {

// The widest texts of the columns: angle, size, copies, seam.
const char* const Samples[] = {"359.99", "16384 × 16384", "×99", "99.99"};

}  // namespace

// Keeps the form's widgets by pointer without owning them, so they must outlive this object. The
// widths are worked out here once, from the list's font at this moment.
TFindPanel::TFindPanel(QWidget* ThePanel, QLabel* TheCaption, QTreeWidget* TheList, QLineEdit* TheField,
                       int PanelMargin)
    : Panel(ThePanel), Caption(TheCaption), List(TheList), Field(TheField), Margin(PanelMargin) {
  const QFontMetrics Metrics(List->font());
  int Width = 2 * List->frameWidth();
  // Samples is indexed by column, so the list may have no more columns than Samples has texts.
  for (int Column = 0; Column < List->columnCount(); ++Column) {
    const int Text = std::max(Metrics.horizontalAdvance(QString::fromUtf8(Samples[Column])),
                              Metrics.horizontalAdvance(List->headerItem()->text(Column)));
    List->setColumnWidth(Column, Text + 2 * Metrics.averageCharWidth());
    // The width is read back rather than taken from the request, as the header may hold a section
    // to its own limits.
    Width += List->columnWidth(Column);
  }
  List->header()->setSectionsClickable(false);
  List->header()->setSectionsMovable(false);
  List->setItemDelegate(new TGridLineDelegate(List));
  Caption->setContentsMargins(Margin, 0, Margin, 0);
  Caption->setGeometry(Margin, Margin, Width, Metrics.height() + Margin);
  // QRect's bottom is its last row of pixels: a caption at 6, 20 high, has its bottom at 25, and
  // the list starts at 26.
  List->setGeometry(Margin, Caption->geometry().bottom() + 1, Width, List->height());
  Panel->resize(Width + 2 * Margin, Panel->height());
}

std::optional<double> TFindPanel::TypedDegrees(const QString& Text, const QLocale& Typing) {
  // Compatibility normalization folds full-width characters into plain ones, so “１８．４度” becomes
  // “18.4度” and, once the unit is cut off, “18.4”. Trimming again after the cut lets a space stand
  // before the unit.
  QString Number = Text.normalized(QString::NormalizationForm_KC).trimmed();
  for (const QString& Unit : {QStringLiteral("°"), QStringLiteral("度")})
    if (Number.endsWith(Unit)) Number = Number.chopped(Unit.size()).trimmed();
  // The user's own decimal separator stands for the list's point; a point
  // beside it then makes the number two, as it would to the user.
  const QString Separator = Typing.decimalPoint();
  if (Separator != QStringLiteral(".") && !Separator.isEmpty()) {
    // With a decimal comma, “45,5” becomes “45.5” and “45.5” passes as it is, but “1.234,5” has
    // both marks and is refused.
    if (Number.contains(QLatin1Char('.')) && Number.contains(Separator)) return std::nullopt;
    Number.replace(Separator, QStringLiteral("."));
  }
  // No group separators: "18,4" in English is a mistyped 18.4, not 184.
  QLocale Plain = QLocale::c();
  Plain.setNumberOptions(QLocale::RejectGroupSeparator);
  bool IsNumber = false;
  const double Degrees = Plain.toDouble(Number, &IsNumber);
  if (!IsNumber || !std::isfinite(Degrees)) return std::nullopt;
  return Degrees;
}

// Reason is written on the failing paths alone; after Listed it still holds whatever the caller
// put in.
TFindPanel::TSearch TFindPanel::Search(int PictureWidth, int PictureHeight, QString& Reason) {
  const QString Text = Field->text();
  const std::optional<double> Degrees = TypedDegrees(Text);
  if (!Degrees) {
    Reason = Text.trimmed().isEmpty()
                 ? tr("Type the angle to look for in degrees, such as 18.4.")
                 : tr("“%1” is not an angle: type it in degrees as a number, such as 18.4.").arg(Text.trimmed());
    return TSearch::NotAnAngle;
  }
  std::vector<TTileMatch> Matches;
  try {
    TBusyCursor Busy;
    // Matches is a local list, so running out of memory here leaves Found and the rows shown
    // untouched.
    Matches = TTileFinder(PictureWidth, PictureHeight).Find(*Degrees, MaxSide, Rows);
  } catch (const std::bad_alloc&) {
    Reason = tr("Not enough memory to look for tiles.");
    return TSearch::NoneFound;
  }
  if (Matches.empty()) {
    Reason = tr("This picture has no tile with sides of at most %1 pixels.").arg(MaxSide);
    return TSearch::NoneFound;
  }
  Fill(*Degrees, std::move(Matches), PictureWidth, PictureHeight);
  return TSearch::Listed;
}

// While the panel is hidden the field keeps every key, Escape included.
TFindPanel::TKey TFindPanel::FieldKey(const QKeyEvent& Event) {
  if (!Panel->isVisible()) return TKey::Kept;
  if (Event.key() == Qt::Key_Escape) return TKey::Close;
  if (Event.key() != Qt::Key_Down || Empty()) return TKey::Kept;
  // A freshly filled list has no current row; the first one is made current so that the arrow keys
  // and Enter have a row to work from.
  if (!List->currentItem()) List->setCurrentItem(List->topLevelItem(0));
  List->setFocus(Qt::OtherFocusReason);
  return TKey::Moved;
}

TFindPanel::TKey TFindPanel::ListKey(const QKeyEvent& Event) {
  switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TKey::Choose;
    case Qt::Key_Up:
      // In an empty list both sides are null, so Up leads back to the field there too.
      if (List->currentItem() != List->topLevelItem(0)) return TKey::Kept;
      Field->setFocus(Qt::OtherFocusReason);
      return TKey::Moved;
    case Qt::Key_Escape: return TKey::Close;
    default: return TKey::Kept;
  }
}

// Takes the matches in the order they are to be listed; the row indexes, the caption and the sizes
// all follow from them. Pointers TypeOf gave out earlier are no longer valid after this.
void TFindPanel::Fill(double Degrees, std::vector<TTileMatch> Matches, int PictureWidth, int PictureHeight) {
  Found = std::move(Matches);
  List->clear();
  const QTreeWidgetItem* Header = List->headerItem();
  QList<QTreeWidgetItem*> Items;
  for (const TTileMatch& Match : Found) {
    const TTileType& Type = Match.Type;
    const double Seam = static_cast<double>(TTileSeam(Type, PictureWidth, PictureHeight).Drift());
    auto* Row = new QTreeWidgetItem(QStringList{QString::number(static_cast<double>(Match.Degrees), 'f', 2),
                                                QStringLiteral("%1 × %2").arg(Type.Width).arg(Type.Height),
                                                QStringLiteral("×%1").arg(Type.Mag), QString::number(Seam, 'f', 2)});
    // Items has not grown yet, so its size is this row's index in Found: 0 for the first match.
    Row->setData(0, Qt::UserRole, static_cast<qulonglong>(Items.size()));
    const QString SeamTip = tr("Seam offset: %1 px").arg(Seam, 0, 'f', 2);
    for (int Column = 0; Column < List->columnCount(); ++Column) {
      // The cells take their alignment from the header, so the form sets it for both.
      Row->setTextAlignment(Column, Qt::Alignment(Header->textAlignment(Column)));
      Row->setToolTip(Column, SeamTip);
    }
    Items << Row;
  }
  List->addTopLevelItems(Items);
  // Up to ten significant digits without trailing zeros: 18.4 reads “18.4” here, and not “18.40”
  // as it would in a row.
  Caption->setText(tr("Nearest to %1°").arg(QString::number(Degrees, 'g', 10)));
  // This has to follow the adding of the rows, because the height of row 0 is measured and taken
  // for every row.
  List->resize(List->width(), List->header()->sizeHint().height() +
                                  List->sizeHintForRow(0) * static_cast<int>(Found.size()) + 2 * List->frameWidth());
  Panel->resize(Panel->width(), List->geometry().bottom() + 1 + Margin);
}

// The rows go together with the matches their indexes refer to. The caption and the panel's size
// stay as they were.
void TFindPanel::Clear() {
  List->clear();
  Found.clear();
}

// An item without a stored number, or with an index past the end of Found, gives nullptr. The
// pointer leads into Found, so it lasts only until the next Fill or Clear.
const TTileType* TFindPanel::TypeOf(const QTreeWidgetItem* Row) const {
  bool IsNumber = false;
  const auto Index = static_cast<std::size_t>(Row->data(0, Qt::UserRole).toULongLong(&IsNumber));
  return IsNumber && Index < Found.size() ? &Found[Index].Type : nullptr;
}

}  // namespace skewpave
