#pragma once

#include <QObject>
#include <QTimer>

namespace ZORVI {
namespace EEPROM {

// The write cycle's delay: a single-shot timer that every accepted change
// (re)starts, so that it expires once the user has paused for its whole
// interval. The window's runs on the wall clock; a test puts in one whose
// clock it advances itself (the calls are virtual for that), and so shows
// when the cycle writes without waiting the delay out.
class WriteTimer : public QObject {
    Q_OBJECT

public:
    explicit WriteTimer(int intervalMs, QObject* parent = nullptr);
    ~WriteTimer() override;

    // Restarts the whole interval when already running.
    virtual void start();
    virtual void stop();
    virtual bool isActive() const;
    int interval() const { return m_intervalMs; }
    void setInterval(int intervalMs);

signals:
    void expired();

private:
    int m_intervalMs;
    QTimer m_timer;
};

} // namespace EEPROM
} // namespace ZORVI
