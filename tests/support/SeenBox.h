#pragma once

// A message box as the user saw it, noted by the test that answered it
// (ModalBoxAnswerer, RecordingPrompts).

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <functional>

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

    // Notes what was around the box at that moment: the window's status bar
    // and whether the window showed (when the test named one), and the
    // probe's answer (when it set one).
    void noteSurroundings(const QMainWindow* window, const std::function<QString()>& probe)
    {
        if (window) {
            statusMessage = window->statusBar()->currentMessage();
            windowVisible = window->isVisible();
        }
        if (probe)
            stateWhileShown = probe();
    }
};
