#pragma once

#include <functional>
#include <memory>

#include <QAnyStringView>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "geometry/PixelBuffer.h"
#include "geometry/TileMap.h"
#include "geometry/TileType.h"
#include "ui/SkewpaveMainFm.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace skewpave {

// Works a main window as its user does, for the window tests: makes the
// window shown and active, keeps the 100 × 60 picture whose pixel (x, y) is
// coloured (x, y, 0x5A) as a BMP file in a folder of its own, answers the
// message boxes and file dialogs a command brings up, clicks rows and
// headers of the list, types into the angle field, and knows the pixels
// the picture's 18.4° tile shows; any other tile it renders from the
// picture for comparison. The window's parts are found by their object
// names.
class TMainFmDriver {
 public:
  // What a command showed in message boxes while it ran.
  struct TShown {
    int Count = 0;
    QString Text;
    bool CursorStillBusy = false;
  };

  // What a file dialog offered when it came up.
  // The status line's height, and the free area of the 775 x 532 window
  // the driver makes: left of the list at x 570, below the 32-pixel
  // toolbar, above the status line.
  static constexpr int StatusHeight = 24;
  static QRect FreeArea() { return QRect(0, 32, 570, 532 - 32 - StatusHeight); }
  // At any size: left of the list, between the toolbar and the status
  // line.
  static QRect FreeArea(const TMainFm& Window);

  struct TFileDialogSeen {
    QStringList Filters;
    QString Selected;
    // The folder the dialog showed and the names it offered.
    QString Folder;
    QStringList Offered;
  };

  // The caption of the picture's 18.4° row, and the window's title once
  // that row has drawn its tile.
  static QString Caption184() { return QStringLiteral(" 18.4"); }
  static QString Title184(const QString& File = QStringLiteral("picture.bmp")) {
    return QStringLiteral("角度： 18.4  幅：190  高さ：63  Size：×2 — ") + File;
  }

  // Writes the picture; false when it cannot. For initTestCase.
  bool Prepare();

  const QImage& Picture() const { return PictureImage; }
  const QString& PictureName() const { return PictureFile; }
  // Name in the folder the picture is in, which goes with the driver.
  QString FilePath(const QString& Name) const { return Dir.filePath(Name); }
  static QRgb PictureColour(int X, int Y) { return qRgb(X, Y, 0x5A); }

  // A new window, shown and active (its keys work in the active window
  // only); nullptr when the platform does not show or activate it.
  static std::unique_ptr<TMainFm> NewWindow();
  // A new window after opening the picture and choosing " 18.4"; nullptr
  // when any step fails.
  std::unique_ptr<TMainFm> WindowWithTile() const;

  // The window's widget named Name, as the form names it. A missing one,
  // which only a renamed widget causes, stops the test.
  template <class T = QWidget>
  static T* Part(const TMainFm& Window, QAnyStringView Name) {
    T* Found = Window.findChild<T*>(Name.toString());
    if (!Found) qFatal("The window has no %s named %s.", T::staticMetaObject.className(), qPrintable(Name.toString()));
    return Found;
  }
  static QTreeWidget* List(const TMainFm& Window);
  static QStringList ColumnTexts(const QTreeWidget* List, int Column);
  // The one row whose angle reads Caption; nullptr when not exactly one.
  static QTreeWidgetItem* RowWithCaption(const TMainFm& Window, const QString& Caption);
  // Clicks Row and waits until its tile is drawn.
  static void ClickRow(const TMainFm& Window, QTreeWidgetItem* Row);
  // Waits until the window has drawn what it was asked to; false when it
  // has not within a minute.
  static bool WaitUntilDrawn(const TMainFm& Window);
  // Until a picture started opening (from the dialog, a drop) has opened
  // or failed to.
  static bool WaitUntilOpened(const TMainFm& Window);
  static void ClickHeader(const TMainFm& Window, int Column);
  // The tile type whose row in the list of a Width × Height picture reads
  // Caption; a default one when there is none.
  static TTileType ListedType(int Width, int Height, const QString& Caption);

  // Types Angle into the emptied angle field and presses Enter there.
  static void Find(const TMainFm& Window, const QString& Angle);
  static QTreeWidget* FoundList(const TMainFm& Window);
  // The rows a list marks as the tile shown: those in bold, whole.
  static QList<QTreeWidgetItem*> MarkedRows(const QTreeWidget* List);

  // Runs Action and answers every message box it shows, remembering the
  // last text and whether the wait cursor was still set at that moment.
  static TShown AnsweringMessages(const std::function<void()>& Action);

  // Empty when a command that failed said why in exactly one message box,
  // whose text holds Reason, with the wait cursor gone by the time it
  // showed; otherwise what it showed.
  static QString WarningMismatch(const TShown& Shown, const QString& Reason);

  // Runs Action, which opens a file dialog; notes its filters, then chooses
  // FileName in it, with the filter Filter when one is given (or cancels
  // when FileName is empty, or when the dialog does not take the name
  // within a few seconds).
  static void ChoosingInFileDialog(const QString& FileName, TFileDialogSeen& Seen, const std::function<void()>& Action,
                                   const QString& Filter = {});

  // The window's tile as Ctrl+C puts it on the clipboard, in ARGB32; a
  // null image when the window has no tile to copy (its message answered).
  static QImage CopiedTile(TMainFm& Window);
  // The tile on the clipboard, which holds it as PNG bytes only (made once
  // by the window, for every program that pastes it); a null image when
  // it holds anything else.
  static QImage ClipboardTile();

  // What differs between the picture's 18.4° tile and Tile, which must be
  // 190 × 63, at the tile's known pixels: (0, 0) shows picture pixel
  // (0, 0), (100, 30) shows (5, 0), (189, 62) shows (80, 59) and (10, 50)
  // shows (94, 51). Tolerance is what a colour channel may be off by after
  // a lossy format. Empty when the pixels match.
  static QString Tile184Mismatch(const QImage& Tile, int Tolerance = 0);
  // The same for the window's background, which lays copies of the tile
  // from its top-left corner: each known pixel is looked for in a copy
  // that the toolbar, the panels and the list leave uncovered.
  static QString Tile184Mismatch(TMainFm& Window);

  // The picture as the window reads it, and Type's tile rendered from it
  // with the map of Kind, in ARGB32.
  TPixelBuffer PictureBuffer() const;
  // What the picture's file says about its pixels, as the window reads it.
  TPictureMeta PictureMeta() const;
  QImage Rendered(const TTileType& Type, TMapKind Kind) const;
  // The tile in the window's tile panel.
  static QImage ShownTile(const TMainFm& Window);
  // What differs between Tile laid from the origin and the window's
  // background at 1:1, at every pixel that nothing covers; empty when
  // nothing does.
  static QString BackgroundMismatch(TMainFm& Window, const QImage& Tile, int Magnify = 1);

 private:
  QTemporaryDir Dir;
  QImage PictureImage;
  QString PictureFile;
};

}  // namespace skewpave
