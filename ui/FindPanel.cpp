#include "FindPanel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>

#include "GridLineDelegate.h"
#include "geometry/TileSeam.h"

namespace skewpave {

namespace {

// The widest texts of the columns: angle, size, copies, seam.
const char* const Samples[] = {"359.99", "16384 × 16384", "×99", "99.99"};

}  // namespace

TFindPanel::TFindPanel(QWidget* ThePanel, QLabel* TheCaption, QTreeWidget* TheList, int PanelMargin)
    : Panel(ThePanel), Caption(TheCaption), List(TheList), Margin(PanelMargin) {
  const QFontMetrics Metrics(List->font());
  int Width = 2 * List->frameWidth();
  for (int Column = 0; Column < List->columnCount(); ++Column) {
    const int Text = std::max(Metrics.horizontalAdvance(QString::fromUtf8(Samples[Column])),
                              Metrics.horizontalAdvance(List->headerItem()->text(Column)));
    List->setColumnWidth(Column, Text + 2 * Metrics.averageCharWidth());
    Width += List->columnWidth(Column);
  }
  List->header()->setSectionsClickable(false);
  List->header()->setSectionsMovable(false);
  List->setItemDelegate(new TGridLineDelegate(List));
  Caption->setContentsMargins(Margin, 0, Margin, 0);
  Caption->setGeometry(Margin, Margin, Width, Metrics.height() + Margin);
  List->setGeometry(Margin, Caption->geometry().bottom() + 1, Width, List->height());
  Panel->resize(Width + 2 * Margin, Panel->height());
}

std::optional<double> TFindPanel::TypedDegrees(const QString& Text) {
  QString Number = Text.normalized(QString::NormalizationForm_KC).trimmed();
  for (const QString& Unit : {QStringLiteral("°"), QStringLiteral("度")})
    if (Number.endsWith(Unit)) Number = Number.chopped(Unit.size()).trimmed();
  // No group separators: "18,4" is a mistyped 18.4, not 184.
  QLocale Plain = QLocale::c();
  Plain.setNumberOptions(QLocale::RejectGroupSeparator);
  bool IsNumber = false;
  const double Degrees = Plain.toDouble(Number, &IsNumber);
  if (!IsNumber || !std::isfinite(Degrees)) return std::nullopt;
  return Degrees;
}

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
    Row->setData(0, Qt::UserRole, static_cast<qulonglong>(Items.size()));
    const QString SeamTip = tr("Seam offset: %1 px").arg(Seam, 0, 'f', 2);
    for (int Column = 0; Column < List->columnCount(); ++Column) {
      Row->setTextAlignment(Column, Qt::Alignment(Header->textAlignment(Column)));
      Row->setToolTip(Column, SeamTip);
    }
    Items << Row;
  }
  List->addTopLevelItems(Items);
  Caption->setText(tr("Nearest to %1°").arg(QString::number(Degrees, 'g', 10)));
  List->resize(List->width(), List->header()->sizeHint().height() +
                                  List->sizeHintForRow(0) * static_cast<int>(Found.size()) + 2 * List->frameWidth());
  Panel->resize(Panel->width(), List->geometry().bottom() + 1 + Margin);
}

void TFindPanel::Clear() {
  List->clear();
  Found.clear();
}

const TTileType* TFindPanel::TypeOf(const QTreeWidgetItem* Row) const {
  bool IsNumber = false;
  const auto Index = static_cast<std::size_t>(Row->data(0, Qt::UserRole).toULongLong(&IsNumber));
  return IsNumber && Index < Found.size() ? &Found[Index].Type : nullptr;
}

}  // namespace skewpave
