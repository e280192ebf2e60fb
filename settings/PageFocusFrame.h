#pragma once

#include <QFrame>

namespace ZORVI {

// A page with no frame of its own to show its focus, that fills the window
// up to its edges: while the page has the focus this frame, in the text
// colour, is drawn over its edges, inside it, so that nothing moves.
class PageFocusFrame : public QFrame {
    Q_OBJECT

public:
    // Laid out over `page`, its view and scroll bars; the page's child.
    explicit PageFocusFrame(QWidget* page);
};

} // namespace ZORVI
