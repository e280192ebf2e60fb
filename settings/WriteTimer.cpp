/*
 * Wraps a single-shot QTimer: each start() runs the whole interval anew, and its timeout is passed
 * on as expired().
 */
#include "WriteTimer.h"

namespace ZORVI {
namespace EEPROM {

WriteTimer::WriteTimer(int intervalMs, QObject* parent)
    : QObject(parent)
    , m_intervalMs(intervalMs)
{
    m_timer.setInterval(intervalMs);
    // Single-shot: expired fires once per start, and not again until the next start.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WriteTimer::expired);
}

WriteTimer::~WriteTimer() = default;

void WriteTimer::start()
{
    m_timer.start();
}

void WriteTimer::stop()
{
    m_timer.stop();
}

bool WriteTimer::isActive() const
{
    return m_timer.isActive();
}

void WriteTimer::setInterval(int intervalMs)
{
    m_intervalMs = intervalMs;
    m_timer.setInterval(intervalMs);
}

} // namespace EEPROM
} // namespace ZORVI
