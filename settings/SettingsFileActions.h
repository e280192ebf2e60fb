#pragma once

#include "ParameterRules.h"
#include "SettingsApply.h"
#include "SettingsPreview.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

class QMimeData;
class QWidget;

namespace ZORVI {

class SettingsFile;
class SettingsPlan;
class SettingsWindowContext;

// The settings window's File menu: the connected device's settings saved
// to a file, loaded or compared from one, reset to the factory settings,
// restored from a backup, or loaded from a file dropped on the window.
// Every one of them starts from what the device holds: edits still pending
// are written first, and when that fails nothing else happens. A file is
// loaded through the preview, then written at once and read back.
class SettingsFileActions {
    // The window's texts, translated under its name.
    Q_DECLARE_TR_FUNCTIONS(ZORVI::ZORVIKMiniSetup)

public:
    // Asks the user for a settings file to open or to save to: the path, or
    // empty when cancelled. The window's prompts by default.
    enum class FileDialog { Open, Save };
    using FileChooser = std::function<QString(QWidget* parent, FileDialog dialog,
                                              const QString& caption, const QString& filter)>;

    explicit SettingsFileActions(SettingsWindowContext& window);

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    void saveAs();
    void load();
    void compareWithFile();
    void resetToFactorySettings();
    // This unit's backups, newest first; the one chosen is loaded.
    void restoreBackup();
    // A file dropped on the window or opened with the program, loaded as by
    // "Load Settings...".
    void loadFile(const QString& path);
    // The local file a drop carries, when it is one settings file.
    static QString droppedSettingsFile(const QMimeData* data);

    // The edits the write cycle still holds go to the device now; false,
    // with the failure reported, when they could not be. `action` says
    // what then has not happened ("saved").
    bool writePendingChangesFirst(const QString& action);
    // Applies changes at once and reads them back (SettingsApply); false,
    // with the failure reported, when the device does not hold them after.
    // `written` gets how many settings went to the device.
    bool applyAndReadBack(const Rules::Changes& changes, const QString& source,
                          size_t* written);

private:
    QString chooseSettingsFile(FileDialog dialog, const QString& caption);
    void loadSettingsFile(const QString& path, SettingsPreview::Purpose purpose);
    bool readSettingsFile(const QString& path, SettingsFile* file);
    // The device's parameters as the rules see them, every one of them read.
    Rules::Parameters deviceParameters();
    void previewAndApply(const SettingsPlan& plan, SettingsPreview::Purpose purpose,
                         const QString& source);
    void applyPlan(const SettingsPlan& plan, const QString& source);
    void reportApplyFailure(const SettingsApply::Result& result, const QString& source);
    QStringList mismatchLines(const SettingsApply::Result& result) const;
    void saveSettingsFile(const QString& path);
    void reportUnsavedSettings(const SettingsApply::Result& result);
    bool connectionLostBy(const SettingsApply::Result& result) const;
    SettingsPreview::Wording wording() const;
    // How many settings a settings file would change on the device now,
    // counted as this session's changes are (the geometry as one).
    int differingSettings(const SettingsFile& file) const;

    SettingsWindowContext& m_window;
    FileChooser m_chooseFile;
};

} // namespace ZORVI
