/*
 * Checks whether an update file's hardware matches a device's, and after flashing, whether the
 * device reports the file's application and data versions. The file's hardware major and minor are
 * read as whole bytes from its version record. The running device's minor is the low nibble of its
 * low hardware byte. A recovery-mode boot loader byte packs major in the high nibble and minor in
 * the low. Both hardware checks go through fits, which needs equal majors and lets a file minor of
 * ANY_MINOR match any device minor.
 */
#include "UpdateChecks.h"

#include "Update.h"

namespace ZORVI {

namespace {

// Where an update file's hardware lands in its version record (see
// Update::versionInfo): a whole byte each for major and minor, where the
// device has its hardware word.
constexpr size_t FILE_HARDWARE_MAJOR = DeviceInfo::HARDWARE_OFFSET;
constexpr size_t FILE_HARDWARE_MINOR = DeviceInfo::HARDWARE_OFFSET + 1;
// Keeps the low nibble, where the device packs its minor.
constexpr uint8_t MINOR_MASK = 0x0F;

uint8_t fileMajor(const Update& update)
{
    return update.versionInfo().bytes[FILE_HARDWARE_MAJOR];
}

uint8_t fileMinor(const Update& update)
{
    return update.versionInfo().bytes[FILE_HARDWARE_MINOR];
}

unsigned deviceMinor(const DeviceInfo& device)
{
    // Example: a low hardware byte of 0x82 gives minor 2.
    return device.bytes[DeviceInfo::HARDWARE_LOW] & MINOR_MASK;
}

bool fits(const Update& update, unsigned deviceMajor, unsigned deviceMinor)
{
    if (fileMajor(update) != deviceMajor)
        return false;
    // Example: a file naming 8 and 255 fits a device 8.2, while a file naming 8 and 3 does not.
    return fileMinor(update) == UpdateChecks::ANY_MINOR || fileMinor(update) == deviceMinor;
}

} // namespace

std::string UpdateChecks::fileHardwareText(const Update& update)
{
    const uint8_t minor = fileMinor(update);
    // A minor of ANY_MINOR prints as "x", giving "8.x".
    return std::to_string(fileMajor(update)) + "."
        + (minor == ANY_MINOR ? std::string("x") : std::to_string(minor));
}

std::string UpdateChecks::deviceHardwareText(const DeviceInfo& device)
{
    return std::to_string(device.hardwareMajor()) + "." + std::to_string(deviceMinor(device));
}

bool UpdateChecks::hardwareFits(const Update& update, const DeviceInfo& device)
{
    return fits(update, device.hardwareMajor(), deviceMinor(device));
}

bool UpdateChecks::hardwareFitsRecovery(const Update& update, uint8_t recoveryHardware)
{
    // Example: a boot loader byte of 0x81 is checked as major 8, minor 1.
    return fits(update, recoveryHardware >> 4, recoveryHardware & MINOR_MASK);
}

bool UpdateChecks::versionsMatch(const Update& update, const DeviceInfo& device)
{
    // Hardware is not compared here; that is left to the hardware checks.
    const DeviceInfo file = update.versionInfo();
    return file.applicationMajor() == device.applicationMajor()
        && file.applicationMinor() == device.applicationMinor()
        && file.applicationPatch() == device.applicationPatch()
        && file.dataMajor() == device.dataMajor() && file.dataMinor() == device.dataMinor();
}

} // namespace ZORVI
