// The report preview's page area: a scroll area whose viewport shows the viewer model's Paint,
// drawn by the report engine's cairo renderer into an image of the viewport's size (only what
// shows is rasterised, whatever the zoom). The scroll bars follow the model; moving them, the
// wheel and resizing reach the component's "user did X" entry points.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cairo.h>

#include "platform/preview/pageviewer.h"
#include "platform/qt/qtbinding.h"
#include "platform/qt/qtconv.h"

namespace tb::qt {

namespace {

using preview::TPageViewer;
using preview::TViewerModel;

class TPageArea;

class TPageViewerBinding : public TBinding {
 public:
  TPageViewerBinding(THost& host, TPageViewer& viewer, QWidget* parent);
  TPageViewer& Viewer() const { return viewer_; }
  // The viewport got a new size. Reported also when the binding itself showed or hid a scroll
  // bar, so not through User (which drops what happens while applying).
  void AreaResized(int width, int height) {
    host_.Dispatch(viewer_, [this, width, height] { viewer_.UserPageAreaSize(width, height); });
  }
  void Scrolled(int horz, int vert) {
    User([this, horz, vert] { viewer_.UserScroll(horz, vert); });
  }
  void Wheel(int delta) {
    User([this, delta] { viewer_.UserMouseWheel(delta); });
  }

 protected:
  void ApplyContent(TChange what) override;

 private:
  TPageViewer& viewer_;
  TPageArea* area_;
};

class TPageArea : public QAbstractScrollArea {
 public:
  TPageArea(QWidget* parent, TPageViewerBinding& binding)
      : QAbstractScrollArea(parent), binding_(binding) {
    setFrameShape(QFrame::StyledPanel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto moved = [this](int) {
      binding_.Scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    };
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, moved);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, moved);
  }

  // Ranges and positions from the model, then a repaint.
  void Sync() {
    const TViewerModel& m = binding_.Viewer().Model();
    horizontalScrollBar()->setRange(0, m.HorzMax());
    horizontalScrollBar()->setPageStep(std::max(1, m.PageAreaWidth()));
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(m.HorzPosition());
    verticalScrollBar()->setRange(0, m.VertMax());
    verticalScrollBar()->setPageStep(std::max(1, m.PageAreaHeight()));
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setValue(m.VertPosition());
    viewport()->update();
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    TViewerModel& m = binding_.Viewer().Model();
    const QSize size = viewport()->size();
    if (size.isEmpty()) return;
    QImage image(size, QImage::Format_RGB32);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_RGB24, image.width(), image.height(),
        static_cast<int>(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    QColor bg = ToQColor(binding_.Viewer().Color());
    if (!bg.isValid()) bg = palette().color(QPalette::Dark);
    m.Paint(cr, static_cast<uint32_t>(bg.rgb() & 0xFFFFFF));
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    QPainter(viewport()).drawImage(0, 0, image);
  }

  // Told once the resize is over: a scroll bar that comes or goes resizes the viewport while
  // the binding applies the model.
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    QTimer::singleShot(0, this, [this] {
      binding_.AreaResized(viewport()->width(), viewport()->height());
    });
  }

  void wheelEvent(QWheelEvent* event) override {
    binding_.Wheel(event->angleDelta().y());
    event->accept();
  }

  // The model moves the page (Sync repaints); Qt's own scrolling of the viewport is not used.
  void scrollContentsBy(int /*dx*/, int /*dy*/) override {}

 private:
  TPageViewerBinding& binding_;
};

TPageViewerBinding::TPageViewerBinding(THost& host, TPageViewer& viewer, QWidget* parent)
    : TBinding(host, viewer), viewer_(viewer), area_(new TPageArea(parent, *this)) {
  SetWidget(area_);
  area_->viewport()->setFocusPolicy(Qt::NoFocus);
}

void TPageViewerBinding::ApplyContent(TChange /*what*/) { area_->Sync(); }

}  // namespace

std::unique_ptr<TBinding> MakePageViewerBinding(THost& host, TControl& control, QWidget* parent) {
  auto& viewer = dynamic_cast<TPageViewer&>(control);
  return std::make_unique<TPageViewerBinding>(host, viewer, parent);
}

}  // namespace tb::qt
