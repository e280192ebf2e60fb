#pragma once

// A port around the in-process device's that lets a test hold the firmware
// transfer between two records. The transfer runs on a thread of its own and
// the window sees its steps later, queued: a test that looks at the device
// when the window takes a step (how many records it has) first lets the
// transfer go no further than the records it allowed. The records are
// counted as they go out on the transfer's thread (the record command is
// the device's read command too, which the window's thread sends), from 1; a
// record waits, before it reaches the
// device, until allow() lets it go (at most WAIT_LIMIT, so that a test that
// forgot cannot hang the suite). Without allow(), nothing is held.
//
// Everything else goes straight through to the wrapped port.

#include "Packet.h"
#include "Protocol.h"
#include "SerialBase.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class RecordGate : public ZORVI::Communication::Serial::SerialBase {
public:
    static constexpr std::chrono::seconds WAIT_LIMIT{60};

    explicit RecordGate(std::unique_ptr<SerialBase> port)
        : m_port(std::move(port))
    {
    }

    // From the test's thread: records up to this number may go out.
    void allow(int records)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_allowed = records;
        }
        m_changed.notify_all();
    }

    // Runs on the transfer's thread with each record's number, before the
    // record waits and goes out.
    void beforeRecord(std::function<void(int record)> action) { m_beforeRecord = std::move(action); }

    bool sendPacket(const ZORVI::Communication::Packet& packet) override
    {
        if (packet.command() == ZORVI::Protocol::COMMAND_RECORD
            && std::this_thread::get_id() != m_testThread)
            waitForLeave(++m_records);
        return m_port->sendPacket(packet);
    }

    bool open(const char* portName, int mode) override { return m_port->open(portName, mode); }
    void close() override { m_port->close(); }
    void purge() override { m_port->purge(); }
    ZORVI::Communication::Packet* receivePacket() override { return m_port->receivePacket(); }
    ZORVI::LinkFailure packetFailure() const override { return m_port->packetFailure(); }
    const std::vector<uint8_t>& lineBytes() const override { return m_port->lineBytes(); }
    bool setDTR(bool on) override { return m_port->setDTR(on); }
    bool setRTS(bool on) override { return m_port->setRTS(on); }
    bool getModemLines(uint8_t flags[4]) override { return m_port->getModemLines(flags); }
    bool enumeratePort(uint32_t index, char* buffer, uint32_t bufferSize) override
    {
        return m_port->enumeratePort(index, buffer, bufferSize);
    }
    void sleep(uint32_t milliseconds) override { m_port->sleep(milliseconds); }
    bool write(const uint8_t* buffer, uint32_t length, uint32_t* written) override
    {
        return m_port->write(buffer, length, written);
    }
    bool read(uint8_t* buffer, uint32_t length, uint32_t* got) override
    {
        return m_port->read(buffer, length, got);
    }
    bool readExpected(uint8_t* buffer, uint32_t expected, uint32_t length, uint32_t* got) override
    {
        return m_port->readExpected(buffer, expected, length, got);
    }
    const char* openError() const override { return m_port->openError(); }
    OpenFailure openFailure() const override { return m_port->openFailure(); }

private:
    void waitForLeave(int record)
    {
        if (m_beforeRecord)
            m_beforeRecord(record);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, WAIT_LIMIT, [&] { return record <= m_allowed; });
    }

    std::unique_ptr<SerialBase> m_port;
    const std::thread::id m_testThread = std::this_thread::get_id();
    std::function<void(int)> m_beforeRecord;
    // Counted on the transfer's thread only.
    int m_records = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_allowed = std::numeric_limits<int>::max();
};
