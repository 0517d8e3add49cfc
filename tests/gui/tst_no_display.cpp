// A window edition started where there is no display: one line that says so and names
// the command line, and the status of a usage error, never Qt's abort.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString Edition(const char* name) {
    return QStringLiteral(TQV_BINARY_DIR "/gui/") + QString::fromLatin1(name);
}

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(variable));
    // No programmer to look for, should the window start after all.
    env.insert(QStringLiteral("TOLVANQV_PORTS"), QString());
    return env;
}

} // namespace

class TestNoDisplay : public QObject {
    Q_OBJECT
private slots:
    void saysSoAndNamesTheCommandLine_data();
    void saysSoAndNamesTheCommandLine();
    void anEmptyDisplayVariableIsNoDisplay();
    void aPlatformNamedByTheEnvironmentOrTheCommandLineIsTried_data();
    void aPlatformNamedByTheEnvironmentOrTheCommandLineIsTried();
    void helpNamesNoMenuTheWindowHides();
};

void TestNoDisplay::saysSoAndNamesTheCommandLine_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("words");
    QTest::newRow("English") << Edition("TolvanQV_ZEZA") << QStringLiteral("no display");
    QTest::newRow("Chinese") << Edition("TolvanQV_ZEZA_CN") << QStringLiteral("没有可显示窗口的显示器");
}

void TestNoDisplay::saysSoAndNamesTheCommandLine() {
    QFETCH(QString, program);
    QFETCH(QString, words);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir.path());
    p.start(program, {});
    QVERIFY2(p.waitForFinished(20000), "the program went on without a display");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.endsWith(QLatin1Char('\n')) && err.count(QLatin1Char('\n')) == 1, qPrintable(err));
    QVERIFY2(err.startsWith(QFileInfo(program).fileName()), qPrintable(err));
    QVERIFY2(err.contains(words), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("tolvanqv-cli")), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty());
    // Nothing of a start: no Log directory made in the work directory.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestNoDisplay::anEmptyDisplayVariableIsNoDisplay() {
    QProcessEnvironment env = WithoutDisplay();
    env.insert(QStringLiteral("DISPLAY"), QString());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(Edition("TolvanQV_ZEZA"), {});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 2);
}

void TestNoDisplay::aPlatformNamedByTheEnvironmentOrTheCommandLineIsTried_data() {
    QTest::addColumn<bool>("byEnvironment");
    QTest::newRow("QT_QPA_PLATFORM") << true;
    QTest::newRow("-platform") << false;
}

// The offscreen platform needs no display: the window starts and keeps running.
void TestNoDisplay::aPlatformNamedByTheEnvironmentOrTheCommandLineIsTried() {
    QFETCH(bool, byEnvironment);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment env = WithoutDisplay();
    QStringList args;
    if (byEnvironment)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        args << QStringLiteral("-platform") << QStringLiteral("offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(Edition("TolvanQV_ZEZA"), args);
    QVERIFY(p.waitForStarted(20000));
    const bool ended = p.waitForFinished(3000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    QVERIFY2(!ended, qPrintable(QString::fromUtf8(p.readAllStandardError())));
}

// The help needs no display, and sends nobody to a menu the window never shows: the
// Project menu is laid out hidden.
void TestNoDisplay::helpNamesNoMenuTheWindowHides() {
    for (const char* edition : {"TolvanQV_ZEZA", "TolvanQV_ZEZA_CN"}) {
        QProcess p;
        p.setProcessEnvironment(WithoutDisplay());
        p.start(Edition(edition), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("Usage:")), qPrintable(out));
        for (const char* hidden :
             {"Open Brenik Project", "Save to Brenik Project", "打开Brenik工程文件", "保存为Brenik工程文件"})
            QVERIFY2(!out.contains(QString::fromUtf8(hidden)), qPrintable(out));
    }
}

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_no_display.moc"
