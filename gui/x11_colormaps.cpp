/*
 * Installs one application-wide event filter that watches each QWindow's platform surface being
 * created. On X11, when that window uses its screen's root visual, the filter moves the X window
 * to the screen's default colormap. An application property marks the filter as installed, so
 * repeated calls add no second one. Built without xcb, the call does nothing.
 */
#include "gui/x11_colormaps.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QVariant>
#include <QWindow>

#ifdef MOVRA_WITH_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace gui {

#ifdef MOVRA_WITH_XCB
namespace {

void TakeDefaultColormap(xcb_connection_t* c, xcb_window_t window) {
  // The reply gives the window's visual and its current colormap; a failed request leaves the
  // window as it is.
  xcb_get_window_attributes_reply_t* attrs =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  if (!attrs) return;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    const xcb_screen_t& screen = *it.data;
    // Another visual (an ARGB window) needs the colormap it has.
    if (screen.root_visual != attrs->visual || attrs->colormap == screen.default_colormap) continue;
    const uint32_t colormap = screen.default_colormap;
    xcb_change_window_attributes(c, window, XCB_CW_COLORMAP, &colormap);
    // Flushed here, since the filter hands the event back to Qt without sending anything itself.
    xcb_flush(c);
    break;
  }
  std::free(attrs);
}

class ColormapFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every path returns false, so each event still reaches its window.
    if (event->type() != QEvent::PlatformSurface) return false;
    if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() !=
        QPlatformSurfaceEvent::SurfaceCreated)
      return false;
    auto* window = qobject_cast<QWindow*>(watched);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (window && x11 && x11->connection())
      TakeDefaultColormap(x11->connection(), static_cast<xcb_window_t>(window->winId()));
    return false;
  }
};

constexpr char kInstalled[] = "movra_default_colormaps";

}  // namespace
#endif

void UseDefaultColormaps() {
#ifdef MOVRA_WITH_XCB
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->property(kInstalled).toBool()) return;
  app->setProperty(kInstalled, true);
  // Parented to the application, which owns the filter and deletes it.
  app->installEventFilter(new ColormapFilter(app));
#endif
}

}  // namespace gui
