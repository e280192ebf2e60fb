/*
 * Implements Prompts with modal QMessageBox and QFileDialog over the parent widget. information,
 * warning and critical differ only in their icon and share show(); question adds two buttons of
 * its own. fill sets each part of a Message the same way in every case.
 */
#include "MessageBoxPrompts.h"

#include <QFileDialog>
#include <QPushButton>

namespace ZORVI {

MessageBoxPrompts::MessageBoxPrompts(QWidget* parent)
    : m_parent(parent)
{
}

void MessageBoxPrompts::information(const Message& message)
{
    show(QMessageBox::Information, message);
}

void MessageBoxPrompts::warning(const Message& message)
{
    show(QMessageBox::Warning, message);
}

void MessageBoxPrompts::critical(const Message& message)
{
    show(QMessageBox::Critical, message);
}

Prompts::Answer MessageBoxPrompts::question(const Question& question)
{
    QMessageBox box(m_parent);
    fill(box, QMessageBox::Warning, question.message);
    QPushButton* accept = box.addButton(question.acceptButton, QMessageBox::AcceptRole);
    QPushButton* reject = box.addButton(question.rejectButton, QMessageBox::RejectRole);
    // Reject is both the default and the escape button, so Enter, Esc or closing the box all count
    // as a refusal.
    box.setDefaultButton(reject);
    box.setEscapeButton(reject);
    box.exec();
    // Only a click on the accept button gives Accepted; the buttons are compared by pointer.
    return box.clickedButton() == accept ? Answer::Accepted : Answer::Rejected;
}

QString MessageBoxPrompts::openFileName(const QString& caption, const QString& filter)
{
    // An empty start directory leaves the choice to QFileDialog; cancelling returns an empty
    // string.
    return QFileDialog::getOpenFileName(m_parent, caption, QString(), filter);
}

QString MessageBoxPrompts::saveFileName(const QString& caption, const QString& filter)
{
    return QFileDialog::getSaveFileName(m_parent, caption, QString(), filter);
}

// Without buttons of its own the box gets an OK button.
void MessageBoxPrompts::show(QMessageBox::Icon icon, const Message& message)
{
    QMessageBox box(m_parent);
    fill(box, icon, message);
    box.exec();
}

void MessageBoxPrompts::fill(QMessageBox& box, QMessageBox::Icon icon, const Message& message)
{
    // Empty parts are left unset, so the box keeps Qt's defaults; a detailed text adds the box's
    // details button.
    if (!message.title.isEmpty())
        box.setWindowTitle(message.title);
    box.setIcon(icon);
    box.setText(message.text);
    if (!message.informativeText.isEmpty())
        box.setInformativeText(message.informativeText);
    // Lets the user select and copy the text with the mouse.
    if (message.selectable)
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!message.detailedText.isEmpty())
        box.setDetailedText(message.detailedText);
}

} // namespace ZORVI
