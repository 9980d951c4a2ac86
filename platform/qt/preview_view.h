// The preview of the Qt editor: the rendered frame as large as its place allows with the frame's
// shape kept (its pixels' shape too), or at one screen pixel a pixel and panned by dragging;
// optionally split, the source frame left of the line and the filtered frame right of it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

class PreviewView final : public QWidget {
  public:
    explicit PreviewView(QWidget* parent = nullptr);

    // The source frame and the filtered one, of one size; rows from the top.
    void showFrames(const QImage& before, const QImage& after);
    void setPixelAspect(int num, int den);
    void setActualSize(bool actual);  // false: fit the place
    void setSplit(bool split);
    bool actualSize() const { return actual_; }
    bool split() const { return split_; }
    const QImage& after() const { return after_; }
    // Where the frame lies in the widget, in its pixels.
    QRectF frameRect() const;

    QSize sizeHint() const override { return {480, 270}; }
    QSize minimumSizeHint() const override { return {160, 90}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void clampPan();
    QImage before_, after_;
    double pixelAspect_ = 1.0;
    bool actual_ = false;
    bool split_ = false;
    double splitAt_ = 0.5;  // of the frame's width
    QPointF pan_;           // offset of the frame's centre from the widget's, at 1:1
    QPoint dragFrom_;
    bool draggingSplit_ = false;
    bool dragging_ = false;
};
