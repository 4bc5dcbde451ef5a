#pragma once

class QWidget;

namespace brennix::ui {

// Moves a top-level window, frame included, to the middle of the primary
// screen's free area; without a screen it stays where it is.
void centre_on_screen(QWidget& window);

}  // namespace brennix::ui
