#pragma once

#include <QString>

namespace ZORVI {

// The messages the settings window puts before the user, and the files it
// asks for: one call per kind, each returning the user's answer. The
// window's own logic decides what to say; how it is shown is here, so that
// the real boxes (MessageBoxPrompts) and a test's recording double are
// interchangeable.
class Prompts {
public:
    // What a box says.
    struct Message {
        // The headline, and under it what it means and what to do.
        QString text;
        QString informativeText;
        // Behind "Show Details...": what failed on the line; none when empty.
        QString detailedText = QString();
        // Most boxes have no title of their own.
        QString title = QString();
        // The text can be selected and copied (a command to run, the
        // program that holds a port).
        bool selectable = false;
    };

    // A question whose answer decides what is written to the device, with
    // the warning icon: two buttons in its own words. The one that leaves
    // everything as it is is the default and Escape's, so that a hurried
    // Enter changes nothing.
    struct Question {
        Message message;
        QString acceptButton;
        QString rejectButton;
    };
    enum class Answer { Accepted, Rejected };

    virtual ~Prompts() = default;

    // Each with an OK button; they return once the user has closed them.
    virtual void information(const Message& message) = 0;
    virtual void warning(const Message& message) = 0;
    virtual void critical(const Message& message) = 0;
    virtual Answer question(const Question& question) = 0;

    // The chosen path, or empty when the user cancelled.
    virtual QString openFileName(const QString& caption, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& filter) = 0;
};

} // namespace ZORVI
