#pragma once

#include "ParameterRules.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace ZORVI {

class SettingsWindowContext;

// What the device holds but the window cannot show as it is, or the rules
// would correct: listed once after the pages are filled, for the user to
// correct (the corrections go to the write cycle) or to leave (then the
// window disconnects, and nothing is written).
class DeviceValuesReview {
    // The window's texts, translated under its name.
    Q_DECLARE_TR_FUNCTIONS(ZORVI::ZORVIKMiniSetup)

public:
    explicit DeviceValuesReview(SettingsWindowContext& window);

    // True when the connection goes on. `correctionNote` gets what to say
    // again once the corrections are written; it is left as it was when
    // there was nothing to correct.
    bool review(QString* correctionNote);

private:
    QString correctionText(const Rules::Correction& correction) const;
    QString geometryCorrectionText(const Rules::Parameters& device,
                                   const std::vector<Rules::Correction>& corrections) const;

    SettingsWindowContext& m_window;
};

} // namespace ZORVI
