// Pictures of both pages of the settings window connected to the simulated
// device in this process (its factory set-up), saved as PNG files into the
// folder named by ZORVIK_PAGE_SCREENSHOTS: setup.png and parameter.png, and
// the Tab order through the pages in focus-chain.txt. The
// look of the rows is compared pixel by pixel with these before and after a
// change to how they are built (page-screenshots.sh runs it).

#include "DeviceWithState.h"
#include "SettingsWindowSteps.h"
#include "WindowChild.h"
#include "ZORVIKMiniSetup.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>

using ZORVI::ZORVIKMiniSetup;
using namespace SettingsWindowSteps;

class PageScreenshots : public QObject {
    Q_OBJECT

private slots:
    void bothPages()
    {
        const QString folder = qEnvironmentVariable("ZORVIK_PAGE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("ZORVIK_PAGE_SCREENSHOTS names no folder");
        QVERIFY(QDir().mkpath(folder));
        Device device({});
        QVERIFY(device.isReady());
        ZORVIKMiniSetup window(device.control());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        connectByButton(window, device.portName());
        QTRY_VERIFY_WITH_TIMEOUT(isConnected(window), 20000);
        auto* pages = child<QTabWidget>(window, "m_tabControl");
        const std::pair<int, const char*> shots[] = {{0, "setup.png"}, {1, "parameter.png"}};
        for (const auto& [page, file] : shots) {
            pages->setCurrentIndex(page);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().save(QDir(folder).filePath(QString::fromLatin1(file))));
        }
        // The Tab order through the pages, one name a line, for comparing too.
        QFile chain(QDir(folder).filePath(QStringLiteral("focus-chain.txt")));
        QVERIFY(chain.open(QIODevice::WriteOnly | QIODevice::Text));
        for (QWidget* widget = pages->nextInFocusChain(); widget != pages;
             widget = widget->nextInFocusChain())
            if (pages->isAncestorOf(widget))
                chain.write(widget->objectName().toUtf8() + '\n');
    }
};

QTEST_MAIN(PageScreenshots)
#include "PageScreenshots.moc"
