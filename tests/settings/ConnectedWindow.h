#pragma once

// The settings window on a simulated device of the test's own state (see
// DeviceWithState.h), its prompts recorded and answered by the test
// (RecordingPrompts) and its own dialogs (the preview, the session's
// changes, the backup list) driven as widgets (ModalBoxAnswerer's handler):
// what most window tests start from. The test plans the answers, sets the
// file chooser or a file to load before it connects, then connects as a
// user would:
//
//     ConnectedWindow connected({{HeadingLockGain, 75}}, {"--refuse-writes"});
//     auto& [device, window, boxes, dialogs] = connected;
//     QVERIFY(connected.choosePort());

#include "DeviceWithState.h"
#include "ModalBoxAnswerer.h"
#include "RecordingPrompts.h"
#include "SettingsWindowSteps.h"
#include "ZORVIKMiniSetup.h"

#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

struct ConnectedWindow {
    explicit ConnectedWindow(const Values& values = {}, std::vector<std::string> simArguments = {})
        : device(values, std::move(simArguments))
        // Without a device the window gets a controller of its own: it
        // exists, but never connects.
        , window(device.isReady() ? device.control() : nullptr)
        , boxes(recordPrompts(window))
        , dialogs(&window)
    {
    }

    // Picks the device's port as a user would; true once the pages are open,
    // filled from the device.
    bool choosePort() { return connectWith(SettingsWindowSteps::choosePort); }
    // Selects the port quietly, then makes exactly one connection by the
    // button.
    bool connectByButton() { return connectWith(SettingsWindowSteps::connectByButton); }

    Device device;
    ZORVI::ZORVIKMiniSetup window;
    RecordingPrompts& boxes; // owned by the window
    ModalBoxAnswerer dialogs;

private:
    template <typename Step>
    bool connectWith(Step step)
    {
        if (!device.isReady()) {
            qWarning("The simulated device did not start: %s", device.error().c_str());
            return false;
        }
        step(window, device.portName());
        return SettingsWindowSteps::isConnected(window);
    }
};
