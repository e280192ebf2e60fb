/*
 * Turns a device link failure into a message box's detailed text, and leaves the box as it was
 * when nothing failed.
 */
#include "LinkFailureDetail.h"

#include "ConnectionText.h"

#include <QMessageBox>

void LinkFailureDetail::addTo(QMessageBox& box, ZORVI::LinkFailure failure)
{
    if (failure != ZORVI::LinkFailure::None)
        box.setDetailedText(of(failure));
}

QString LinkFailureDetail::of(ZORVI::LinkFailure failure)
{
    if (failure == ZORVI::LinkFailure::None)
        return QString();
    // Translated like the connection's reasons, under the controller's name.
    return ZORVI::ConnectionText::linkReason(failure);
}
