// The update run on its own, without the window: a host that answers every
// question Yes and notes where the run is, on the simulated device in the
// test's process. The transfer's steps come from the transfer's thread; they
// must all have arrived, in order, when the run returns, and a transfer
// that breaks off midway must be reported, judged and recorded as failed.

#include "Control.h"
#include "DeviceConnection.h"
#include "UpdateFile.h"
#include "UpdateOutcome.h"
#include "UpdateRun.h"
#include "UpdaterTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QList>

#include <memory>

using ZORVI::Control;
using ZORVI::DeviceConnection;
using ZORVI::UpdateOutcome;
using ZORVI::UpdateRun;
using namespace UpdaterTest;

namespace {

// Opens and asks as the window does, says Yes to everything, and keeps the
// stages the run went through.
class YesHost : public UpdateRun::Host {
public:
    YesHost(Control& control, const QByteArray& port)
        : m_control(control)
        , m_port(port)
    {
    }

    bool openCheckedPort() override
    {
        return DeviceConnection::openPort(m_control, m_port.constData())
            == DeviceConnection::Outcome::Found;
    }
    DeviceConnection::Result queryDevice() override { return DeviceConnection::probe(m_control); }
    bool installOnOtherHardware(const std::string&) override { return true; }
    bool confirmUpdate(const DeviceConnection::Result&) override { return true; }
    bool updateWithoutBackup(const UpdateRun::BackupProblem&) override { return true; }
    void showStage(UpdateRun::Stage stage) override { stages << stage; }
    void showBackedUp(const QString& path) override { backedUp = path; }

    QList<UpdateRun::Stage> stages;
    QString backedUp;

private:
    Control& m_control;
    QByteArray m_port;
};

} // namespace

Q_DECLARE_METATYPE(UpdateOutcome::Kind)

class UpdateRunTest : public QObject {
    Q_OBJECT

private slots:
    void transferEndsAsTheDeviceTookIt_data();
    void transferEndsAsTheDeviceTookIt();
};

void UpdateRunTest::transferEndsAsTheDeviceTookIt_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<UpdateOutcome::Kind>("kind");
    QTest::addColumn<int>("lastPercent");
    QTest::addColumn<int>("failedRecord");
    QTest::addColumn<QString>("recordedOutcome");

    // threeRecords(): 40, 80 and 100 % before the first, second and last.
    QTest::newRow("every record taken")
        << QStringList() << UpdateOutcome::Kind::Done << 100 << 0 << "done";
    QTest::newRow("second record refused")
        << QStringList({"--refuse-record", "2"}) << UpdateOutcome::Kind::Failed << 80 << 2
        << "failed";
    QTest::newRow("second record unanswered")
        << QStringList({"--drop-record", "2"}) << UpdateOutcome::Kind::Failed << 80 << 2
        << "failed";
}

void UpdateRunTest::transferEndsAsTheDeviceTookIt()
{
    QFETCH(QStringList, simArguments);
    QFETCH(UpdateOutcome::Kind, kind);
    QFETCH(int, lastPercent);
    QFETCH(int, failedRecord);
    QFETCH(QString, recordedOutcome);
    TestFolder files;
    QVERIFY(files.isValid());
    InProcessDevice sim(arguments(simArguments));
    QVERIFY2(sim.isReady(), sim.error().c_str());
    ZORVI::UpdateFile::Refusal refusal = ZORVI::UpdateFile::Refusal::None;
    const std::unique_ptr<ZORVI::UpdateFile> file =
        ZORVI::UpdateFile::load(QFile::encodeName(files.writeRunFile()).toStdString(), &refusal);
    QVERIFY(file);
    const std::unique_ptr<Control> control = sim.control();
    const QByteArray port = QByteArray::fromStdString(sim.portName());
    YesHost host(*control, port);

    UpdateRun run(*control, *file, port, host);
    run.setRestartWait(TEST_RESTART_WAIT);
    QList<int> steps;
    connect(&run, &UpdateRun::progressed, this, [&](int percent) { steps << percent; });
    run.run();

    // Every step arrived before the run ended, each once and in order.
    QVERIFY(!steps.isEmpty());
    for (int k = 1; k < steps.size(); ++k)
        QVERIFY2(steps.at(k - 1) < steps.at(k), qPrintable(QString::number(k)));
    QCOMPARE(steps.last(), lastPercent);
    const QList<UpdateRun::Stage> stages = {
        UpdateRun::Stage::CheckingInterface, UpdateRun::Stage::BackingUp,
        UpdateRun::Stage::Transferring, UpdateRun::Stage::WaitingForDevice};
    QCOMPARE(host.stages, stages);

    QVERIFY(run.transferred());
    QCOMPARE(run.outcome().kind(), kind);
    QCOMPARE(int(run.transfer().failedRecord), failedRecord);
    QCOMPARE(recordsReceived(sim.link(), 0), failedRecord ? failedRecord : 3);
    QVERIFY(run.recorded());
    QVERIFY(!run.stopRequested());
    QVERIFY(QFileInfo::exists(run.backupPath()));
    QCOMPARE(host.backedUp, run.backupPath());
    const QStringList lines = files.journalLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(journalFields(lines.first()).value("outcome"), recordedOutcome);
    QCOMPARE(journalFields(lines.first()).value("backup"), run.backupPath());
    // The run gave the port back.
    QVERIFY(portIsFree(sim));
}

QTEST_MAIN(UpdateRunTest)
#include "UpdateRunTest.moc"
