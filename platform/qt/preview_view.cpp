// Drawing the preview: the frame's place from the widget's size, the mode and the pan, smooth
// scaling when it is drawn smaller than it is, and the split line.
#include "platform/qt/preview_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Draws the filtered frame, with the source left of a split line if asked, in a rectangle that
// frameRect works out afresh from the current state. pan_ is the distance of the frame's centre
// from the widget's in widget pixels and counts only at 1:1; splitAt_ is a fraction of the frame's
// width, so the line keeps its place in the picture at another scale. The mouse and key handlers
// change these values and call update, which leads to paintEvent.
PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);  // arrow keys pan at 1:1
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip("Double-click: fit or 1:1. Drag: pan at 1:1, or move the split line.");
}

void PreviewView::showFrames(const QImage& before, const QImage& after) {
    // Compared before after_ is replaced. Frames of one size keep the pan, so a panned view stays
    // put while frames follow each other.
    const bool resized = after.size() != after_.size();
    before_ = before;
    after_ = after;
    if (resized) clampPan();
    update();
}

// A ratio of 10 to 11 draws a frame 720 wide at about 655. A zero or negative part counts as
// square pixels.
void PreviewView::setPixelAspect(int num, int den) {
    pixelAspect_ = num > 0 && den > 0 ? static_cast<double>(num) / den : 1.0;
    update();
}

void PreviewView::setActualSize(bool actual) {
    actual_ = actual;
    pan_ = {};
    update();
}

void PreviewView::setSplit(bool split) {
    split_ = split;
    update();
}

QRectF PreviewView::frameRect() const {
    if (after_.isNull()) return {};
    const double w = after_.width() * pixelAspect_;
    const double h = after_.height();
    double scale = 1.0;
    // The smaller ratio lets the whole frame fit: 720 x 480 in a widget of 360 x 360 gives 0.5 and
    // 0.75, so 360 x 240 is drawn from y = 60. Small frames are enlarged as well.
    if (!actual_) scale = std::min(width() / w, height() / h);
    const QSizeF size(w * scale, h * scale);
    QPointF centre(width() / 2.0, height() / 2.0);
    if (actual_) centre += pan_;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

void PreviewView::clampPan() {
    const double w = after_.width() * pixelAspect_, h = after_.height();
    // Half of what overhangs: a frame 720 wide in a widget of 400 may move 160 either way. One
    // that fits gets 0 and stays centred.
    const double x = std::max(0.0, (w - width()) / 2), y = std::max(0.0, (h - height()) / 2);
    pan_.setX(std::clamp(pan_.x(), -x, x));
    pan_.setY(std::clamp(pan_.y(), -y, y));
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget is marked opaque, so Qt does not clear it first; the parts beside the frame must
    // be filled here.
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (after_.isNull()) return;
    const QRectF target = frameRect();
    // Enlarged frames are drawn without smoothing, so single pixels stay sharp.
    const bool reduced = target.width() < after_.width() || target.height() < after_.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, reduced);
    if (!split_ || before_.isNull()) {
        painter.drawImage(target, after_);
        return;
    }
    // The same cut in widget and in frame pixels: at 0.25 a frame 720 wide drawn at 360 is cut at
    // 90 and 180. The frame value is applied to both images, which therefore need the same width.
    const double cut = target.width() * splitAt_;
    const double sourceCut = after_.width() * splitAt_;
    painter.drawImage(QRectF(target.left(), target.top(), cut, target.height()), before_,
                      QRectF(0, 0, sourceCut, before_.height()));
    painter.drawImage(
        QRectF(target.left() + cut, target.top(), target.width() - cut, target.height()), after_,
        QRectF(sourceCut, 0, after_.width() - sourceCut, after_.height()));
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(QPointF(target.left() + cut, target.top()),
                     QPointF(target.left() + cut, target.bottom()));
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    const QRectF target = frameRect();
    const double lineX = target.left() + target.width() * splitAt_;
    // Within 6 pixels the line wins over panning; it can be dragged in the fitted view too.
    draggingSplit_ = split_ && std::abs(event->position().x() - lineX) < 6;
    dragging_ = !draggingSplit_ && actual_;
    dragFrom_ = event->position().toPoint();
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (draggingSplit_) {
        const QRectF target = frameRect();
        if (target.width() > 0) {
            splitAt_ = std::clamp((at.x() - target.left()) / target.width(), 0.0, 1.0);
        }
        update();
    } else if (dragging_) {
        pan_ += at - dragFrom_;
        // Moves on even where clampPan holds the frame back, so a drag that turns round moves it
        // at once.
        dragFrom_ = at;
        clampPan();
        update();
    }
}

void PreviewView::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = draggingSplit_ = false;
}

void PreviewView::mouseDoubleClickEvent(QMouseEvent*) {
    setActualSize(!actual_);
}

void PreviewView::keyPressEvent(QKeyEvent* event) {
    constexpr int kStep = 32;
    QPointF step;
    switch (event->key()) {
        case Qt::Key_Left:
            // The frame moves against the arrow: Left shifts it right and shows more of its left
            // side.
            step = {kStep, 0};
            break;
        case Qt::Key_Right:
            step = {-kStep, 0};
            break;
        case Qt::Key_Up:
            step = {0, kStep};
            break;
        case Qt::Key_Down:
            step = {0, -kStep};
            break;
        default:
            // The base class ignores the key, so it travels on to the dialog, where Esc closes.
            QWidget::keyPressEvent(event);
            return;
    }
    if (!actual_) return;
    pan_ += step;
    clampPan();
    update();
}
