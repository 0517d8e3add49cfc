// A project named on the command line: the program starts as usual, then opens the job
// through the load command, and the windows show it.

#include "app/project.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "support/fakes.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace tqv;

namespace {

// A small I2C job saved by a station of its own.
std::string SaveJob(const QTemporaryDir& dir) {
    // A rig separate from the one that opens the job, so the values checked later can only have
    // come through the file.
    test::Rig maker;
    Station& st = maker.st();
    st.panel.MCUNameEdit.text = "24xx02";
    st.chip.FamilyCode = 0xA0;
    st.chip.ChipSize = 256;
    st.load.RangeStart = 0;
    st.load.RangeEnd = 255;
    // Each offset gets a different value, 0x5D at offset 7 for example, so blank or shifted data
    // would show.
    for (uint32_t i = 0; i < 256; ++i)
        st.buffer[i] = static_cast<uint8_t>(i ^ 0x5A);
    st.panel.SNEdit.text = "0x00000042";
    const std::string path = dir.filePath("job.BNP").toStdString();
    SaveProjectFile(st, path);
    return path;
}

// Gives the first line containing part, or lines.size() when there is none, so a caller must rule
// that value out before comparing positions.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& part) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos) return i;
    return lines.size();
}

} // namespace

class TestProjectStart : public QObject {
    Q_OBJECT
private slots:
    void opensTheProjectAfterTheStartUp();
    void aMissingProjectIsReportedAndTheProgramGoesOn();
};

void TestProjectStart::opensTheProjectAfterTheStartUp() {
    // The directory and the job in it are deleted when this object goes out of scope, so it has to
    // outlive the opening.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = SaveJob(dir);
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    program.Start();
    program.OpenProject(path);
    Station& st = program.St();
    const auto& lines = st.panel.InfoMemo.lines;
    const size_t greeting = IndexOf(lines, "Hello TolvanQV-Zeza User!");
    const size_t load = IndexOf(lines, "Load Project file \"" + path + "\"");
    // Both lines must be found first: a missing load line would give lines.size() and still pass
    // the order check below.
    QVERIFY(greeting < lines.size());
    QVERIFY(load < lines.size());
    QVERIFY(greeting < load);
    QVERIFY(rig.files.asked.empty()); // no dialog: the path is the operator's choice
    QVERIFY(st.load.ChipSelected);
    QVERIFY(st.load.DataLoaded);
    QCOMPARE(st.buffer[7], uint8_t(7 ^ 0x5A));
    // The windows follow the model.
    auto* name = program.MainWindow().findChild<QLineEdit*>("MCUNameEdit");
    // A failed QVERIFY returns from the test, so the null pointer is not dereferenced below.
    QVERIFY(name);
    QCOMPARE(name->text(), QString("24xx02"));
    auto* sn = program.MainWindow().findChild<QLineEdit*>("SNEdit");
    QVERIFY(sn);
    QCOMPARE(sn->text(), QString("0x00000042"));
}

void TestProjectStart::aMissingProjectIsReportedAndTheProgramGoesOn() {
    QTemporaryDir dir;
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    program.Start();
    // Only the name is made up here; nothing creates the file, so the opening has to fail.
    const std::string path = dir.filePath("none.BNP").toStdString();
    program.OpenProject(path);
    const auto& boxes = rig.ui.boxes;
    // Other boxes may be present too; one error box whose text begins with this message is enough.
    QVERIFY(std::any_of(boxes.begin(), boxes.end(), [&](const test::Box& b) {
        return b.icon == BoxIcon::Error && b.text.find("Cannot open file \"" + path + "\"") == 0;
    }));
    QVERIFY(!program.St().load.ChipSelected);
}

// The main window's widgets need the application object, which the main function from this macro
// creates before the tests run.
QTEST_MAIN(TestProjectStart)
#include "tst_project_start.moc"
