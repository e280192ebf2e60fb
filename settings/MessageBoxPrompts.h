#pragma once

#include "Prompts.h"

#include <QMessageBox>

class QWidget;

namespace ZORVI {

// The prompts as the user sees them: application-modal message boxes and
// the file dialogs, over the window that asks.
class MessageBoxPrompts : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget* parent);

    void information(const Message& message) override;
    void warning(const Message& message) override;
    void critical(const Message& message) override;
    Answer question(const Question& question) override;

    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& filter) override;

private:
    void show(QMessageBox::Icon icon, const Message& message);
    static void fill(QMessageBox& box, QMessageBox::Icon icon, const Message& message);

    QWidget* m_parent;
};

} // namespace ZORVI
