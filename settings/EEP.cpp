/*
 * Couples ParameterMemory with a WriteTimer. Each accepted set restarts the timer; at expiry
 * onWriteTimeout writes all changed ids in one request and reports through writeResult.
 * timerStarted and timerFinished bracket the cycle, and the paths that write at once stop the
 * timer first.
 */
#include "EEP.h"

#include <vector>

namespace ZORVI {
namespace EEPROM {

EEP::EEP(Control* control, bool bLoaded, uint32_t maxIdRun, uint32_t maxAddressRun,
         QObject* parent)
    : QObject(parent)
    , ParameterMemory(control, bLoaded, maxIdRun, maxAddressRun)
{
    setWriteTimer(std::make_unique<WriteTimer>(WRITE_DELAY_MS));
}

EEP::~EEP() = default;

void EEP::setWriteDelay(int delayMs)
{
    m_writeTimer->setInterval(delayMs);
}

void EEP::setWriteTimer(std::unique_ptr<WriteTimer> timer)
{
    // A cycle the old timer was running is ended with timerFinished but without writing; its
    // changes stay pending.
    if (m_writeTimer)
        endWriteCycle();
    m_writeTimer = std::move(timer);
    connect(m_writeTimer.get(), &WriteTimer::expired, this, &EEP::onWriteTimeout);
}

bool EEP::set(uint16_t id, int value)
{
    if (!ParameterMemory::set(id, value))
        return false;
    // A refused value leaves the timer alone; each accepted one restarts it, so the write comes
    // one delay after the last change.
    m_writeTimer->start();
    emit timerStarted();
    return true;
}

bool EEP::load(const QList<uint16_t>& ids)
{
    return ParameterMemory::load(std::vector<uint16_t>(ids.begin(), ids.end()));
}

QList<uint16_t> EEP::changedIds() const
{
    const std::vector<uint16_t> ids = ParameterMemory::changedIds();
    return QList<uint16_t>(ids.begin(), ids.end());
}

bool EEP::writeChanges()
{
    // Stopping here emits no timerFinished.
    m_writeTimer->stop();
    return ParameterMemory::writeChanges();
}

SettingsApply::Result EEP::applyAtOnce(const Rules::Changes& changes)
{
    endWriteCycle();
    return SettingsApply::apply(*this, changes);
}

SettingsApply::Result EEP::collect(const DeviceInfo& info, SettingsFile* file)
{
    endWriteCycle();
    return SettingsApply::collect(*this, info, file);
}

void EEP::endWriteCycle()
{
    // timerFinished is emitted only for a running cycle.
    if (!m_writeTimer->isActive())
        return;
    m_writeTimer->stop();
    emit timerFinished();
}

void EEP::onWriteTimeout()
{
    // If nothing is changed any more at expiry, no request and no writeResult follow, but the
    // cycle still finishes.
    if (!ParameterMemory::changedIds().empty())
        emit writeResult(ParameterMemory::writeChanges());
    emit timerFinished();
}

} // namespace EEPROM
} // namespace ZORVI
