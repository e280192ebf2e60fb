#pragma once

#include "LinkFailure.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstdint>

namespace ZORVI {

class SettingsWindowContext;

// What the settings window says about its connection to the device: a
// device this software does not work with, a connection lost by a failed
// request or keep-alive, and edits that the device refused or that never
// reached it. Edits must never vanish unnoticed: each is named to the user.
class ConnectionMessages {
    // The window's texts, translated under its name.
    Q_DECLARE_TR_FUNCTIONS(ZORVI::ZORVIKMiniSetup)

public:
    explicit ConnectionMessages(SettingsWindowContext& window);

    void showWrongHardware();
    // Then the product page opens, for the firmware the device needs.
    void showWrongApplication();
    // The box once the connection is gone: what failed, why, and what
    // became of `edits`.
    void showLostConnection(const QString& what, LinkFailure failure,
                            const QList<uint16_t>& edits);
    void showConnectionLostStatus(LinkFailure failure);
    // What became of edits whose write failed this way: the device refused
    // them (it holds what it held), they never left the port, or the answer
    // went missing and nobody knows.
    QString editsText(const QList<uint16_t>& ids, LinkFailure failure) const;
    // The connection ended before the write cycle wrote these.
    void reportUnwrittenChanges(const QList<uint16_t>& ids);
    void reportRefusedWrite(const QList<uint16_t>& edits);
    // The write cycle failed on the line; the window has disconnected.
    void reportWriteFailure(const QList<uint16_t>& edits, LinkFailure failure);

private:
    SettingsWindowContext& m_window;
};

} // namespace ZORVI
