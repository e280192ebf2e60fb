#pragma once

// The settings window's prompts answered by the test, at once and without
// an event loop of their own: each is noted as the user would have seen it
// (icon, texts, buttons and the default one, and the window's status bar
// and visibility and whatever the test's probe says at that moment) and
// answered as planned. A question without a planned answer gets the button
// named by answerWith, else the one that leaves everything as it is, as
// Escape would; a file dialog gets the test's chooser's path, else it is
// cancelled.

#include "Prompts.h"
#include "SeenBox.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class RecordingPrompts : public ZORVI::Prompts {
public:
    // The window whose status bar and visibility are noted with each prompt.
    explicit RecordingPrompts(QMainWindow* window = nullptr)
        : m_window(window)
    {
    }

    // The answers to the questions, one each, in order.
    void plan(const QList<Answer>& answers) { m_answers = answers; }
    // Questions with a button of this text are answered with it (for
    // example "Correct Now").
    void answerWith(const QString& buttonText) { m_buttonText = buttonText; }
    // Runs with each prompt just before it is answered: what the user does
    // while it is up (changes the file on disk, looks at the window).
    void whileShown(std::function<void(const SeenBox&)> action)
    {
        m_whileShown = std::move(action);
    }
    // What to note of the window or the device while each prompt shows.
    void noteWhileShown(std::function<QString()> probe) { m_probe = std::move(probe); }
    // The path the file dialogs return, by dialog caption; empty cancels.
    using FileChooser = std::function<QString(const QString& caption, const QString& filter)>;
    void chooseFiles(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    const QList<SeenBox>& seen() const { return m_seen; }
    int count() const { return m_seen.size(); }
    // The captions of the file dialogs asked for, in order.
    const QStringList& fileDialogs() const { return m_fileDialogs; }

    void information(const Message& message) override { show(QMessageBox::Information, message); }
    void warning(const Message& message) override { show(QMessageBox::Warning, message); }
    void critical(const Message& message) override { show(QMessageBox::Critical, message); }

    Answer question(const Question& question) override
    {
        SeenBox seen = note(QMessageBox::Warning, question.message);
        seen.buttonTexts = QStringList{question.acceptButton, question.rejectButton};
        seen.defaultButtonText = question.rejectButton;
        answered(seen);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (!m_buttonText.isEmpty() && m_buttonText == question.acceptButton)
            return Answer::Accepted;
        return Answer::Rejected;
    }

    QString openFileName(const QString& caption, const QString& filter) override
    {
        return chosenFile(caption, filter);
    }
    QString saveFileName(const QString& caption, const QString& filter) override
    {
        return chosenFile(caption, filter);
    }

private:
    // A box with nothing to choose: its OK button is also its default.
    void show(QMessageBox::Icon icon, const Message& message)
    {
        SeenBox seen = note(icon, message);
        seen.buttons = QMessageBox::Ok;
        seen.defaultButton = QMessageBox::Ok;
        seen.buttonTexts = QStringList{QStringLiteral("OK")};
        seen.defaultButtonText = seen.buttonTexts.first();
        answered(seen);
    }

    SeenBox note(QMessageBox::Icon icon, const Message& message) const
    {
        SeenBox seen;
        seen.icon = icon;
        seen.text = message.text;
        seen.informativeText = message.informativeText;
        seen.noteSurroundings(m_window, m_probe);
        return seen;
    }

    void answered(const SeenBox& seen)
    {
        m_seen.append(seen);
        if (m_whileShown)
            m_whileShown(seen);
    }

    QString chosenFile(const QString& caption, const QString& filter)
    {
        m_fileDialogs.append(caption);
        return m_chooseFile ? m_chooseFile(caption, filter) : QString();
    }

    QPointer<QMainWindow> m_window;
    QList<Answer> m_answers;
    QString m_buttonText;
    std::function<void(const SeenBox&)> m_whileShown;
    std::function<QString()> m_probe;
    FileChooser m_chooseFile;
    QList<SeenBox> m_seen;
    QStringList m_fileDialogs;
};

// Gives the settings window (or any window with setPrompts) a recording
// double for its prompts, noting its status bar and visibility; the window
// owns it.
template <typename Window>
RecordingPrompts& recordPrompts(Window& window)
{
    auto prompts = std::make_unique<RecordingPrompts>(&window);
    RecordingPrompts& recording = *prompts;
    window.setPrompts(std::move(prompts));
    return recording;
}
