/*
 * Stands a simulated device in the test's process and lists its port name where the windows look
 * for ports. The constructor makes a private runtime directory (or port list on Windows) unless
 * plugged in beside another device, builds the link, and enters the name only when nothing has
 * failed so far. unplug and plugIn take the name out of the listing and put it back, around the
 * link's own state. control and port hand out SimulatedPorts over the links, one device or
 * several.
 */
#include "InProcessDevice.h"

#include "Control.h"
#include "SimulatedPort.h"

#ifndef _WIN32
#include "PortMap.h"
#endif

#include <utility>

InProcessDevice::InProcessDevice(const std::vector<std::string>& arguments,
                                 const InProcessDevice* plugInBeside)
#ifdef _WIN32
    : m_runtime(plugInBeside ? nullptr : std::make_unique<PrivatePortList>())
#else
    : m_runtime(plugInBeside ? nullptr : std::make_unique<PrivateRuntimeDir>())
#endif
    , m_link(std::make_unique<ZORVI::Simulator::SimulatedLink>(arguments))
{
    // The link's error wins over a listing problem; the listing is entered only when both are
    // empty.
    if (!m_link->isReady())
        m_error = m_link->error();
    else
        m_error = listingProblem();
    if (m_error.empty() && !enterListing())
        m_error = "cannot enter " + m_link->portName() + " in the port map";
}

InProcessDevice::~InProcessDevice()
{
    // Runs in every case, also after unplug or a failed entry.
    leaveListing();
}

void InProcessDevice::unplug()
{
    m_link->unplug();
    // plugIn undoes this in reverse order: name listed first, then the link plugged in.
    leaveListing();
}

void InProcessDevice::plugIn()
{
    enterListing();
    m_link->plugIn();
}

#ifdef _WIN32
std::string InProcessDevice::listingProblem() const
{
    if (m_runtime && !m_runtime->isReady())
        return "the system's port list cannot be given to the test";
    return {};
}

bool InProcessDevice::enterListing()
{
    return PrivatePortList::add(m_link->portName());
}

void InProcessDevice::leaveListing()
{
    PrivatePortList::remove(m_link->portName());
}
#else
std::string InProcessDevice::listingProblem() const
{
    if (m_runtime && !m_runtime->isReady())
        return "no private runtime directory";
    // The pseudo-terminal's slave path is what enterListing maps the name to.
    if (!m_listing.isOpen())
        return "no pseudo-terminal for the port list";
    return {};
}

bool InProcessDevice::enterListing()
{
    using ZORVI::Communication::Serial::PortMap;
    return PortMap::add(m_link->portName(), m_listing.slavePath());
}

void InProcessDevice::leaveListing()
{
    ZORVI::Communication::Serial::PortMap::remove(m_link->portName());
}
#endif

std::unique_ptr<ZORVI::Control> InProcessDevice::control()
{
    // The one-device case of the static overload.
    return control({this});
}

std::unique_ptr<ZORVI::Communication::Serial::SerialBase> InProcessDevice::port()
{
    return std::make_unique<ZORVI::Simulator::SimulatedPort>(*m_link);
}

std::unique_ptr<ZORVI::Control> InProcessDevice::control(
    const std::vector<InProcessDevice*>& devices)
{
    std::vector<ZORVI::Simulator::SimulatedLink*> links;
    // Every device must outlive the returned controller, which holds raw link pointers.
    for (InProcessDevice* device : devices)
        links.push_back(device->m_link.get());
    return std::make_unique<ZORVI::Control>(
        std::make_unique<ZORVI::Simulator::SimulatedPort>(std::move(links)));
}
