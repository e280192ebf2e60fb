/*
 * Turns trouble with the device connection into what the user reads: message boxes through the
 * window's prompts, and status-bar lines. Each text names the affected settings through the
 * SettingsWindowContext it holds, takes its reason from ConnectionText and its details from
 * LinkFailureDetail. editsText is the shared part: it explains, for one LinkFailure, what became
 * of a list of edits. showLostConnection, reportRefusedWrite and reportWriteFailure build their
 * boxes on it, while reportUnwrittenChanges writes its own list.
 */
#include "ConnectionMessages.h"

#include "ConnectionText.h"
#include "DeviceInfo.h"
#include "DeviceRequirements.h"
#include "LinkFailureDetail.h"
#include "Prompts.h"
#include "SettingsWindowContext.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace ZORVI {

ConnectionMessages::ConnectionMessages(SettingsWindowContext& window)
    : m_window(window)
{
}

void ConnectionMessages::showWrongHardware()
{
    m_window.prompts().information(
        {tr("Wrong Hardware"),
         tr("Sorry, but your ZORVIK Device is not working with this software.\n"
            "Required Hardware version is %1.x (TR6400QK).")
             .arg(QString::number(DeviceRequirements::HARDWARE_MAJOR))});
}

void ConnectionMessages::showWrongApplication()
{
    m_window.prompts().information(
        {tr("Wrong Application Version"),
         tr("Sorry, but your ZORVIK Device is not working with this software.\n"
            "Minimum required firmware version (Application) is %1.%2.x\n\n"
            "To get an actual version go to ")
                 .arg(QString::number(DeviceRequirements::APPLICATION_MAJOR),
                      QString::number(DeviceRequirements::APPLICATION_MINOR))
             + QString::fromLatin1(DeviceRequirements::PRODUCT_WEB_SITE)});
    // The product page for the connected device opens only after the information prompt has
    // returned, so the box comes first.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(
        DeviceRequirements::productPageUrl(m_window.connectedDevice()))));
}

void ConnectionMessages::showLostConnection(const QString& what, LinkFailure failure,
                                            const QList<uint16_t>& edits)
{
    // With no edits the box only says that nothing was written; otherwise editsText tells, for
    // this failure, what became of each edit.
    m_window.prompts().critical(
        {what, ConnectionText::linkReason(failure) + QStringLiteral("\n\n")
                   + (edits.isEmpty()
                          ? tr("Nothing has been written to the ZORVIK Device. Check its power "
                               "and its cable, then connect again.")
                          : editsText(edits, failure))});
}

void ConnectionMessages::showConnectionLostStatus(LinkFailure failure)
{
    m_window.showStatus(
        tr("Connection to the ZORVIK Device lost: %1").arg(ConnectionText::linkReason(failure)));
}

QString ConnectionMessages::editsText(const QList<uint16_t>& ids, LinkFailure failure) const
{
    QStringList lines;
    // Edits are listed by their setting's name, so two ids that share a name give the same line;
    // removeDuplicates keeps the first of each, in the order of the ids.
    for (uint16_t id : ids)
        lines.append(QStringLiteral("- ") + m_window.settingName(id));
    lines.removeDuplicates();
    const QString list = lines.join(QLatin1Char('\n'));
    // Three outcomes, checked in this order: Refused means the device stored none of the edits; a
    // failure for which mayHaveReachedDevice holds leaves it unknown; any other failure means the
    // write never happened.
    if (failure == LinkFailure::Refused)
        return tr("The ZORVIK Device refused these changes and stored none of them:\n\n%1")
            .arg(list);
    if (mayHaveReachedDevice(failure))
        return tr("It is not known whether the ZORVIK Device stored these changes: the answer "
                  "to the write did not come back.\n\n%1\n\nReconnect the device and check "
                  "these settings before flying.\n\nDO NOT FLY!")
            .arg(list);
    return tr("These changes were not written:\n\n%1\n\nPlease reconnect the device and "
              "verify your settings.\n\nDO NOT FLY!")
        .arg(list);
}

void ConnectionMessages::reportUnwrittenChanges(const QList<uint16_t>& ids)
{
    // With nothing unwritten no box is shown.
    if (ids.isEmpty())
        return;
    QStringList lines;
    for (uint16_t id : ids) {
        const QString line = QStringLiteral("- ") + m_window.settingName(id);
        // The same de-duplication as in editsText, done while building the list, so the first
        // occurrence of each name keeps its place.
        if (!lines.contains(line))
            lines.append(line);
    }
    // What ended it first: the box is what the user reads.
    const LinkFailure failure = m_window.lastLinkFailure();
    // LinkFailure::None gives no reason paragraph; any other failure puts its reason and a blank
    // line in front of the list.
    const QString reason = failure == LinkFailure::None
        ? QString()
        : ConnectionText::linkReason(failure) + QStringLiteral("\n\n");
    m_window.prompts().warning(
        {tr("Settings not written to the NANOZORVIK"),
         reason
             + tr("The connection to the NANOZORVIK ended before these changes were "
                  "written:\n\n%1\n\n"
                  "Please reconnect the device and verify your settings.\n\nDO NOT FLY!")
                   .arg(lines.join(QLatin1Char('\n'))),
         LinkFailureDetail::of(failure)});
}

void ConnectionMessages::reportRefusedWrite(const QList<uint16_t>& edits)
{
    QString text = editsText(edits, LinkFailure::Refused);
    // The note that the pages show the device again is added only while the window is still
    // connected.
    if (m_window.isConnected())
        text += QStringLiteral("\n\n") + tr("The pages show again what the device holds.");
    m_window.prompts().critical({tr("Error while writing data to the NANOZORVIK"), text,
                                 LinkFailureDetail::of(LinkFailure::Refused)});
}

void ConnectionMessages::reportWriteFailure(const QList<uint16_t>& edits, LinkFailure failure)
{
    // The general line comes first, then editsText's account of the edits for this failure.
    m_window.prompts().critical({tr("Error while writing data to the NANOZORVIK"),
                                 tr("Something went wrong while writing data to the NANOZORVIK.")
                                     + QLatin1Char('\n') + editsText(edits, failure),
                                 LinkFailureDetail::of(failure)});
}

} // namespace ZORVI
