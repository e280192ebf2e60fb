#pragma once

// The parameter memory's write timer on a clock that the test moves on
// itself: the user's pauses between changes take no time, and the moment
// the cycle writes is exact instead of "at least the delay, give or take
// the machine's load".

#include "WriteTimer.h"

class ManualWriteTimer : public ZORVI::EEPROM::WriteTimer {
public:
    explicit ManualWriteTimer(int intervalMs)
        : WriteTimer(intervalMs)
    {
    }

    void start() override
    {
        m_active = true;
        m_expiresAtMs = m_nowMs + interval();
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Time passes without events: a running timer expires, once, when it
    // was due within it.
    void advance(int ms)
    {
        m_nowMs += ms;
        if (m_active && m_nowMs >= m_expiresAtMs) {
            m_active = false;
            emit expired();
        }
    }
    int nowMs() const { return m_nowMs; }

private:
    int m_nowMs = 0;
    int m_expiresAtMs = 0;
    bool m_active = false;
};
