/*
 * Lays a hidden two-pixel box frame over the whole page, shown and raised only while the page
 * itself holds the focus.
 */
#include "PageFocusFrame.h"

#include <QApplication>
#include <QGridLayout>

namespace ZORVI {

PageFocusFrame::PageFocusFrame(QWidget* page)
    : QFrame(page)
{
    setObjectName(QStringLiteral("pageFocusFrame"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // Only the frame is laid out on the page.
    auto* overPage = new QGridLayout(page);
    overPage->setContentsMargins(0, 0, 0, 0);
    overPage->addWidget(this);
    // The frame itself is click-through, so it never takes the focus.
    connect(qApp, &QApplication::focusChanged, this, [this, page](QWidget*, QWidget* now) {
        setVisible(now == page);
        raise();
    });
}

} // namespace ZORVI
