// Windows on the default colormap under X11.
#pragma once

namespace gui {

// Qt gives every X window a colormap of its own, even for the screen's
// default visual. Screen dumps that rebuild the picture per colormap (xwd)
// then read each program window through another one of ours, whose covered
// parts the server returns black: a message box over the main window showed
// as a black rectangle. From this call on, each window Qt creates with the
// default visual takes the screen's default colormap instead. Does nothing
// off X11 or when built without xcb.
void UseDefaultColormaps();

}  // namespace gui
