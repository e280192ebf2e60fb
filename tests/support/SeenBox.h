#pragma once

// A message box as the user saw it, noted by the test that answered it
// (ModalBoxAnswerer, RecordingPrompts).

#include <QMessageBox>
#include <QString>
#include <QStringList>

struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The buttons' captions in the order shown, and the one Enter presses
    // (empty when the box names none).
    QStringList buttonTexts;
    QString defaultButtonText;
    QString statusMessage;
    bool windowVisible = false;
    // What the test's probe said while the box showed (see noteWhileShown).
    QString stateWhileShown;
};
