/*
 * Runs the File menu's actions on the connected device through SettingsWindowContext, which lends
 * the memory, the prompts and the window's steps. Each action calls writePendingChangesFirst
 * before it plans or saves anything, and stops when that returns false. Loading, comparing,
 * resetting and restoring build a SettingsPlan from the device's snapshot and show it in a
 * SettingsPreview. Once accepted, the plan's changes go to applyAndReadBack, which writes them at
 * once, reads them back, refills the pages and reports mismatches. A line failure during an apply
 * or a save ends the connection through loseConnection; a refusal by the device is reported in a
 * box instead.
 */
#include "SettingsFileActions.h"

#include "BackupListDialog.h"
#include "DeviceInfo.h"
#include "EEP.h"
#include "LinkFailureDetail.h"
#include "Prompts.h"
#include "SessionChanges.h"
#include "SettingsBackup.h"
#include "SettingsFile.h"
#include "SettingsPlan.h"
#include "SettingsWindowContext.h"
#include "ShownText.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace ZORVI {

namespace {

QString number(int value)
{
    return QString::number(value);
}

QString fileFilter()
{
    // The extension is SettingsFile::EXTENSION, the same one that isSettingsFile checks and that
    // chooseSettingsFile adds on save.
    return SettingsFileActions::tr("ZORVIK Settings (*.%1)")
        .arg(QString::fromLatin1(SettingsFile::EXTENSION));
}

bool isSettingsFile(const QString& path)
{
    // The comparison ignores case, so the extension written in upper case counts too.
    return QFileInfo(path).suffix().compare(QString::fromLatin1(SettingsFile::EXTENSION),
                                            Qt::CaseInsensitive)
        == 0;
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

SettingsFileActions::SettingsFileActions(SettingsWindowContext& window)
    : m_window(window)
{
}

QString SettingsFileActions::droppedSettingsFile(const QMimeData* data)
{
    // Only a drop of exactly one URL is taken; two files, or data without URLs, give an empty
    // path.
    if (!data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QString path = data->urls().constFirst().toLocalFile();
    return isSettingsFile(path) ? path : QString();
}

QString SettingsFileActions::chooseSettingsFile(FileDialog dialog, const QString& caption)
{
    // The dialog runs its own event loop; the port list must not change
    // behind it.
    m_window.holdPortList(true);
    // An installed chooser replaces the prompts and gets the same filter; without one, Save and
    // Open go to the prompts' save and open calls.
    QString path = m_chooseFile ? m_chooseFile(m_window.dialogParent(), dialog, caption, fileFilter())
        : dialog == FileDialog::Save ? m_window.prompts().saveFileName(caption, fileFilter())
                                     : m_window.prompts().openFileName(caption, fileFilter());
    m_window.holdPortList(false);
    // Only a save path without any suffix gets the extension: "settings" becomes
    // "settings.<EXTENSION>", while "settings.txt" is kept as typed.
    if (dialog == FileDialog::Save && !path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QString::fromLatin1(SettingsFile::EXTENSION);
    return path;
}

void SettingsFileActions::saveAs()
{
    if (!m_window.isConnected())
        return;
    const QString path = chooseSettingsFile(FileDialog::Save, tr("Save Settings As"));
    // The connection is checked again after the dialog, because the device may have gone while the
    // dialog's loop ran.
    if (!path.isEmpty() && m_window.isConnected() && writePendingChangesFirst(tr("saved")))
        saveSettingsFile(path);
}

void SettingsFileActions::load()
{
    const QString path = chooseSettingsFile(FileDialog::Open, tr("Load Settings"));
    // No connection check here: loadSettingsFile makes that check before it reads the file.
    if (!path.isEmpty())
        loadSettingsFile(path, SettingsPreview::Purpose::Load);
}

void SettingsFileActions::compareWithFile()
{
    const QString path = chooseSettingsFile(FileDialog::Open, tr("Compare with File"));
    if (!path.isEmpty())
        loadSettingsFile(path, SettingsPreview::Purpose::Compare);
}

void SettingsFileActions::resetToFactorySettings()
{
    if (!m_window.isConnected() || !writePendingChangesFirst(tr("reset")))
        return;
    // An empty source stands for the factory settings: previewAndApply then names them that way in
    // the status and the boxes.
    previewAndApply(SettingsPlan::forDefaults(deviceParameters()),
                    SettingsPreview::Purpose::Reset, QString());
}

void SettingsFileActions::loadFile(const QString& path)
{
    loadSettingsFile(path, SettingsPreview::Purpose::Load);
}

// The edits the write cycle still holds go to the device now: a file is
// saved, compared or applied against what the device holds, never against
// edits it may not take.
bool SettingsFileActions::writePendingChangesFirst(const QString& action)
{
    // Typed but uncommitted values are committed first, so that they are among the changes written
    // here.
    m_window.commitTypedValues();
    EEPROM::EEP& memory = m_window.memory();
    if (memory.changedIds().isEmpty())
        return true;
    // The ids are kept before the write, so that the box and loseConnection can name the edits
    // whatever the write leaves in changedIds().
    const QList<uint16_t> pending = memory.changedIds();
    const bool written = memory.writeChanges();
    // Called whether the write worked or not, because the write cycle ran outside its timer either
    // way.
    m_window.writeCycleEnded();
    if (written)
        return true;
    const LinkFailure failure = m_window.lastLinkFailure();
    const QString title = tr("Your changes could not be written to the ZORVIK Device");
    // A refusal is an answer from the device, so the connection stays open: the edits are dropped,
    // the pages are refilled, and the box ends with the action, e.g. "Nothing has been saved."
    if (failure == LinkFailure::Refused) {
        memory.discardChanges();
        m_window.refillPages();
        m_window.prompts().critical({title,
                                     m_window.editsText(pending, failure) + QStringLiteral("\n\n")
                                         + tr("Nothing has been %1.").arg(action),
                                     LinkFailureDetail::of(failure)});
        return false;
    }
    // As when the write cycle fails: the connection ends (before the box, so
    // that the keep-alive does not report behind it) and the user verifies.
    m_window.loseConnection(title, pending);
    return false;
}

void SettingsFileActions::loadSettingsFile(const QString& path, SettingsPreview::Purpose purpose)
{
    SettingsFile file;
    // The file is read before pending edits are written, so a bad file stops the action with
    // nothing written.
    if (!m_window.isConnected() || !readSettingsFile(path, &file))
        return;
    if (!writePendingChangesFirst(purpose == SettingsPreview::Purpose::Compare ? tr("compared")
                                                                                : tr("loaded")))
        return;
    previewAndApply(SettingsPlan::forFile(deviceParameters(), m_window.connectedDevice(), file),
                    purpose, fileName(path));
}

// A file that is not entirely understood is not used at all.
bool SettingsFileActions::readSettingsFile(const QString& path, SettingsFile* file)
{
    SettingsFile::Error error;
    if (SettingsFile::read(path.toStdString(), file, &error))
        return true;
    m_window.prompts().warning(
        {tr("\"%1\" is no valid settings file").arg(ShownText::of(fileName(path))),
         tr("%1\n%2\n\nNothing has been written to the ZORVIK Device.")
             .arg(ShownText::of(QDir::toNativeSeparators(path)), ShownText::of(error.text()))});
    return false;
}

// Read when connecting: every parameter the device offers.
Rules::Parameters SettingsFileActions::deviceParameters()
{
    return m_window.memory().snapshot();
}

void SettingsFileActions::previewAndApply(const SettingsPlan& plan,
                                          SettingsPreview::Purpose purpose, const QString& source)
{
    SettingsPreview preview(plan, purpose, source, m_window.connectedDevice(), wording(),
                            m_window.dialogParent());
    // Applied only when the dialog was accepted, the preview offers applying, and the device is
    // still connected after the dialog's loop.
    if (preview.exec() == QDialog::Accepted && preview.offersApply() && m_window.isConnected())
        applyPlan(plan, source.isEmpty() ? tr("the factory settings") : source);
}

// Written at once, read back and compared; the pages then show what the
// device was read to hold, whatever happened.
void SettingsFileActions::applyPlan(const SettingsPlan& plan, const QString& source)
{
    size_t written = 0;
    // With source "the factory settings" and 12 settings written, the status reads "the factory
    // settings applied: 12 settings written and read back."
    if (applyAndReadBack(plan.changes(), source, &written))
        m_window.showStatus(tr("%1 applied: %2 settings written and read back.")
                                .arg(source, number(int(written))),
                            SettingsWindowContext::MESSAGE_DEVICE_MS);
}

bool SettingsFileActions::applyAndReadBack(const Rules::Changes& changes, const QString& source,
                                           size_t* written)
{
    // The wait cursor covers the whole write and read-back, which applyAtOnce does before it
    // returns.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const SettingsApply::Result result = m_window.memory().applyAtOnce(changes);
    QGuiApplication::restoreOverrideCursor();
    // Only a line failure on an unverified result ends the connection; a refusal or a mismatch
    // goes on to the refill and the report.
    if (!result.verified() && connectionLostBy(result)) {
        // The device no longer answers: as after a failed write cycle.
        const QString title = tr("%1 was not applied as shown").arg(source);
        // Nothing written: the ids meant for the device are named as edits. Written but not read
        // back: no edits are named, and the title says the read-back failed.
        if (!result.written)
            m_window.loseConnection(title, QList<uint16_t>(result.ids.begin(), result.ids.end()));
        else
            m_window.loseConnection(title + QLatin1Char(':') + QLatin1Char(' ')
                                        + tr("its values could not be read back"),
                                    {});
        return false;
    }
    // Refilled before any report, so the pages behind the box show what was read back, on success
    // and on failure alike.
    m_window.refillPages();
    if (!result.verified()) {
        reportApplyFailure(result, source);
        return false;
    }
    *written = result.ids.size();
    return true;
}

// A failure of the line, not an answer of the device: the device stopped
// answering (or the port went) on the way.
bool SettingsFileActions::connectionLostBy(const SettingsApply::Result& result) const
{
    // None and Refused both mean the line itself worked; every other failure counts as a lost
    // connection.
    return result.failure != LinkFailure::None && result.failure != LinkFailure::Refused;
}

void SettingsFileActions::reportApplyFailure(const SettingsApply::Result& result,
                                             const QString& source)
{
    // A write message uses MESSAGE_WRITE_MS (5000), half as long as a device message's
    // MESSAGE_DEVICE_MS (10000).
    m_window.showStatus(tr("Write failed!"), SettingsWindowContext::MESSAGE_WRITE_MS);
    m_window.prompts().critical(
        {tr("%1 was not applied as shown").arg(source),
         tr("%1\n\nThe pages show what the ZORVIK Device was read to hold. Please reconnect the "
            "device and verify your settings.\n\nDO NOT FLY!")
             .arg(mismatchLines(result).join(QLatin1Char('\n'))),
         LinkFailureDetail::of(result.failure)});
}

QStringList SettingsFileActions::mismatchLines(const SettingsApply::Result& result) const
{
    const auto captionOf = [this](uint16_t id) { return m_window.settingCaption(id); };
    const auto valueText = [this](uint16_t id, int value) {
        return m_window.valueText(id, value);
    };
    QStringList lines;
    // The lines come in a fixed order: refused ids, then unwritten ids, then mismatches, then
    // unread ids.
    for (uint16_t id : result.refused)
        lines.append(tr("- %1: not taken, nothing was written").arg(captionOf(id)));
    // Ids are listed as not written only when nothing was written and no id was refused; with a
    // Refused failure the wording says the device refused them.
    if (!result.written && result.refused.empty())
        for (uint16_t id : result.ids)
            lines.append((result.failure == LinkFailure::Refused
                              ? tr("- %1: refused by the ZORVIK Device, not stored")
                              : tr("- %1: not written"))
                             .arg(captionOf(id)));
    // A mismatch that wanted 50 and read back 45 gives "- <caption>: written 50, the device holds
    // 45", each value in its row's text.
    for (const SettingsApply::Mismatch& mismatch : result.mismatches)
        lines.append(tr("- %1: written %2, the device holds %3")
                         .arg(captionOf(mismatch.id), valueText(mismatch.id, mismatch.wanted),
                              valueText(mismatch.id, mismatch.readBack)));
    for (uint16_t id : result.unread)
        lines.append((m_window.memory().isOffered(id) ? tr("- %1: could not be read back")
                                                      : tr("- %1: not offered by this device"))
                         .arg(captionOf(id)));
    return lines;
}

void SettingsFileActions::saveSettingsFile(const QString& path)
{
    SettingsFile file;
    // collect fills `file` from the device and returns a SettingsApply::Result, which is judged
    // here as applyAndReadBack judges one.
    const SettingsApply::Result result =
        m_window.memory().collect(m_window.connectedDevice(), &file);
    if (!result.verified() && connectionLostBy(result)) {
        m_window.loseConnection(tr("The settings could not be saved"),
                                result.written
                                    ? QList<uint16_t>()
                                    : QList<uint16_t>(result.ids.begin(), result.ids.end()));
        return;
    }
    if (!result.verified()) {
        reportUnsavedSettings(result);
        return;
    }
    std::string error;
    // Reached only when every setting was verified, so no file is written here from an incomplete
    // result.
    if (!file.write(path.toStdString(), &error)) {
        m_window.prompts().critical({tr("The settings could not be saved"),
                                     tr("%1:\n%2\n\nChoose another folder or file name.")
                                         .arg(QDir::toNativeSeparators(path),
                                              QString::fromStdString(error))});
        return;
    }
    m_window.showStatus(tr("Settings saved to %1.").arg(QDir::toNativeSeparators(path)),
                        SettingsWindowContext::MESSAGE_DEVICE_MS);
}

void SettingsFileActions::reportUnsavedSettings(const SettingsApply::Result& result)
{
    m_window.prompts().critical(
        {tr("The settings could not be saved"),
         tr("The ZORVIK Device did not give all of its settings:\n\n%1\n\nNothing has been "
            "saved. Please reconnect the device and try again.")
             .arg(mismatchLines(result).join(QLatin1Char('\n'))),
         LinkFailureDetail::of(result.failure)});
}

SettingsPreview::Wording SettingsFileActions::wording() const
{
    return {[this](uint16_t id) { return m_window.settingCaption(id); },
            [this](uint16_t id, int value) { return m_window.valueText(id, value); }};
}

// This unit's backups (saved before each update), newest first; the one
// chosen goes through the load preview as any settings file.
void SettingsFileActions::restoreBackup()
{
    if (!m_window.isConnected() || !writePendingChangesFirst(tr("restored")))
        return;
    // The dialog's chosen row indexes this same vector, so its order is the order
    // SettingsBackup::of returns.
    const std::vector<SettingsBackup::Listed> backups =
        SettingsBackup::of(m_window.connectedDevice());
    QList<BackupListDialog::Row> rows;
    for (const SettingsBackup::Listed& backup : backups)
        rows.append({ShownText::of(backup.file.origin().saved),
                     ShownText::of(backup.file.origin().applicationVersion),
                     differingSettings(backup.file)});
    const QString folder = QString::fromStdString(SettingsBackup::folder());
    BackupListDialog dialog(rows, ShownText::of(QDir::toNativeSeparators(folder)),
                            m_window.dialogParent());
    m_window.showingList(&dialog);
    // A negative chosen() means no row was chosen; the connection is checked again after the
    // dialog's loop.
    if (dialog.exec() != QDialog::Accepted || !m_window.isConnected() || dialog.chosen() < 0)
        return;
    const SettingsBackup::Listed& backup = backups.at(size_t(dialog.chosen()));
    // The backup's own file name names it in the preview and the status, as a loaded file's name
    // does.
    previewAndApply(SettingsPlan::forFile(deviceParameters(), m_window.connectedDevice(),
                                          backup.file),
                    SettingsPreview::Purpose::Load, fileName(QString::fromStdString(backup.path)));
}

int SettingsFileActions::differingSettings(const SettingsFile& file) const
{
    const Rules::Parameters device = m_window.memory().snapshot();
    Rules::Changes changes;
    // Each file setting becomes a change applied to the snapshot, and the differences from the
    // unchanged snapshot are counted; a file equal to the device gives 0.
    for (const SettingsFile::Setting& setting : file.settings())
        changes.push_back({setting.id, setting.value});
    return int(SessionChanges::differences(Rules::applied(device, changes), device).size());
}

} // namespace ZORVI
