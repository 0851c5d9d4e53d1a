#pragma once

#include <QWidget>

namespace skewpave {

class TPixelBuffer;

// Shows a pixel buffer with its top-left corner at the widget's, drawing
// only the exposed part straight from the buffer's pixels, so a picture or
// tile of any size costs no copy and hits no pixmap size limit. The
// buffer is not owned; it must outlive the view or be replaced first, and
// the owner calls update() when its pixels change.
class TPixelView : public QWidget {
  Q_OBJECT
 public:
  explicit TPixelView(QWidget* Parent = nullptr);

  void SetBuffer(const TPixelBuffer* Buffer);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TPixelBuffer* Buffer = nullptr;
};

}  // namespace skewpave
