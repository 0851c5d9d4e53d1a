#pragma once

#include <QImage>
#include <QWidget>

namespace skewpave {

// Shows an image with its top-left corner at the widget's, drawing only
// the exposed part. The image is shared, not copied (a view of a picture
// buffer stays a view: the buffer must outlive it or be replaced first).
class TPixelView : public QWidget {
  Q_OBJECT
 public:
  explicit TPixelView(QWidget* Parent = nullptr);

  void SetImage(const QImage& Image);
  const QImage& Image() const { return Shown; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage Shown;
};

}  // namespace skewpave
