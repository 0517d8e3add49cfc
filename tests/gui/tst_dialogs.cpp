// The address-write and read-size windows on the offscreen platform: their layout, what
// they show of the model at each show, and the operator's clicks and typing reaching
// the station through the real dialog registry and message boxes.

#include "app/dialogs.h"
#include "gui/binder.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_seams.h"
#include "gui/rd_set_form.h"
#include "gui/set_adr_form.h"
#include "support/fakes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace tqv;

namespace {

template <class W> W* Find(QWidget* root, const char* name) {
    return root->findChild<W*>(QString::fromLatin1(name));
}

// Runs step once ready holds, polling the event loop a modal exec() runs; rejects every
// dialog when it never does, so a fault fails the test instead of hanging it.
void When(std::function<bool()> ready, std::function<void()> step, bool* timedOut, int triesLeft = 300) {
    QTimer::singleShot(10, [=] {
        if (ready())
            step();
        else if (triesLeft > 0)
            When(ready, step, timedOut, triesLeft - 1);
        else {
            *timedOut = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        }
    });
}

QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
    return nullptr;
}

// The program on the fake seams, but with Qt's dialog registry and message boxes, so a
// command's ShowModal opens the real window.
struct QtRig {
    explicit QtRig(Edition e = Edition::English) : fakes(e) {
        program = std::make_unique<Program>(e, seams, &dialogs);
        program->MainWindow().setGeometry(200, 100, 888, 672);
        program->MainWindow().show();
    }
    test::Rig fakes; // its station is not used: the program makes its own
    QtDialogs dialogs;
    QtUiEffects ui{QStringLiteral("test"), [this]() -> QWidget* { return &program->MainWindow(); },
                   [this] { program->SyncAll(); }};
    Seams seams{ui, fakes.clock, fakes.random, fakes.files, dialogs, fakes.port1, fakes.port2, fakes.ports};
    std::unique_ptr<Program> program;
    Station& st() { return program->St(); }
    QWidget* main() { return &program->MainWindow(); }
};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void layoutAndStartTexts();
    void readSizeShowsTheModelAtEachShow_data();
    void readSizeShowsTheModelAtEachShow();
    void addressWriteTypedAndConfirmed();
    void invalidAddressShowsTheErrorAndEndsTheDialog();
    void tooMuchDataKeepsTheDialogOpen();
    void radioButtonsMirrorTheirChecks();
};

void TestDialogs::layoutAndStartTexts() {
    QtRig rig;
    auto* setAdr = Find<TSetAdrForm>(rig.main(), "TSetAdrForm");
    auto* rdSet = Find<TRdSetForm>(rig.main(), "TRdSetForm");
    QVERIFY(setAdr && rdSet);
    for (Binder* b : {&setAdr->Bound(), &rdSet->Bound()}) {
        QStringList unbound;
        for (const char* n : b->Unbound())
            unbound << n;
        QCOMPARE(unbound, QStringList());
    }
    QCOMPARE(setAdr->windowTitle(), QString("SetAdrForm"));
    QCOMPARE(setAdr->size(), QSize(438, 216));
    QVERIFY(setAdr->minimumSize() != setAdr->maximumSize()); // resizable
    QCOMPARE(Find<QLabel>(setAdr, "Label1")->text(), QString("Start Address :  "));
    QCOMPARE(Find<QLineEdit>(setAdr, "EditAdr")->text(), QString("0x0000"));
    QCOMPARE(Find<QLabel>(setAdr, "Label2")->text(), QString("Data to Write: "));
    QCOMPARE(Find<QLineEdit>(setAdr, "EditData")->text(), QString());
    QCOMPARE(Find<QPushButton>(setAdr, "BitBtn1")->text(), QString("OK"));

    QCOMPARE(rdSet->windowTitle(), QString("Read Chip Setting Dialog"));
    QCOMPARE(rdSet->size(), QSize(329, 197));
    QCOMPARE(rdSet->minimumSize(), rdSet->maximumSize()); // dialog border
    QCOMPARE(Find<QPushButton>(rdSet, "BitBtn1")->text(), QString("OK"));
}

void TestDialogs::readSizeShowsTheModelAtEachShow_data() {
    QTest::addColumn<bool>("english");
    QTest::newRow("English") << true;
    QTest::newRow("Chinese") << false;
}

// Data loaded, then not, then loaded again: each show has the radio buttons as the
// model preselects them, even where the operator's last click left the other one on.
void TestDialogs::readSizeShowsTheModelAtEachShow() {
    QFETCH(bool, english);
    QtRig rig(english ? Edition::English : Edition::Chinese);
    Station& st = rig.st();
    st.chip.ChipCapacity = 4 * 1024 * 1024;
    st.chip.ChipSize = 300 * 1024;
    auto* form = Find<TRdSetForm>(rig.main(), "TRdSetForm");
    auto* rcp = Find<QRadioButton>(form, "RadioBtnRCP");
    auto* rfil = Find<QRadioButton>(form, "RadioBtnRFIL");
    const QString rcpText = english ? "Read data using chip flash Size" : "按芯片实际大小读取数据";
    const QString rfilText = english ? "Read data using loaded file size" : "按加载的数据文件大小读取数据";

    for (bool loaded : {true, false, true}) {
        st.load.DataLoaded = loaded;
        st.load.ReadSize = 0;
        bool timedOut = false;
        bool rcpOn = false, rfilOn = false, rfilEnabled = false, centred = false;
        QString shownRcp, shownRfil;
        When([&] { return form->isVisible(); },
             [&] {
                 rcpOn = rcp->isChecked();
                 rfilOn = rfil->isChecked();
                 rfilEnabled = rfil->isEnabled();
                 shownRcp = rcp->text();
                 shownRfil = rfil->text();
                 const QPoint off = form->geometry().center() - rig.main()->geometry().center();
                 centred = off.manhattanLength() <= 40;
                 // The operator takes the other choice when there is one, then OK.
                 if (loaded) QTest::mouseClick(rcp, Qt::LeftButton);
                 QTest::mouseClick(Find<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
             },
             &timedOut);
        QCOMPARE(ShowRdSetForm(st), Window::Result::Ok);
        QVERIFY(!timedOut);
        QVERIFY(!form->isVisible());
        QCOMPARE(rcpOn, !loaded);
        QCOMPARE(rfilOn, loaded);
        QCOMPARE(rfilEnabled, loaded);
        QCOMPARE(shownRcp, rcpText);
        QCOMPARE(shownRfil, rfilText);
        QVERIFY(centred);
        // The click reached the model, and the model cleared the other choice.
        QVERIFY(st.rdSet.RadioBtnRCP.checked);
        QVERIFY(!st.rdSet.RadioBtnRFIL.checked);
        QCOMPARE(st.load.ReadSize, 4u * 1024 * 1024);
    }

    // Choosing the data size by a click reads the trimmed size.
    st.load.DataLoaded = true;
    bool timedOut = false;
    When([&] { return form->isVisible(); },
         [&] {
             QTest::mouseClick(rcp, Qt::LeftButton);
             QTest::mouseClick(rfil, Qt::LeftButton);
             QTest::mouseClick(Find<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
         },
         &timedOut);
    QCOMPARE(ShowRdSetForm(st), Window::Result::Ok);
    QVERIFY(!timedOut);
    QVERIFY(!st.rdSet.RadioBtnRCP.checked);
    QCOMPARE(st.load.ReadSize, 300u * 1024);

    // The close box: no answer.
    When([&] { return form->isVisible(); }, [&] { form->reject(); }, &timedOut);
    QVERIFY(ShowRdSetForm(st) != Window::Result::Ok);
    QVERIFY(!timedOut);
}

void TestDialogs::addressWriteTypedAndConfirmed() {
    QtRig rig;
    Station& st = rig.st();
    auto* form = Find<TSetAdrForm>(rig.main(), "TSetAdrForm");
    auto* adr = Find<QLineEdit>(form, "EditAdr");
    auto* data = Find<QLineEdit>(form, "EditData");
    bool timedOut = false;
    When([&] { return form->isVisible(); },
         [&] {
             adr->selectAll();
             QTest::keyClicks(adr, "0x10010");
             QTest::keyClicks(data, "AB");
             // QTest types Latin-1 only: a key that produces the character, as an
             // input method delivers it.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                             QString::fromUtf8("\xC3\xA9"));
             QApplication::sendEvent(data, &press);
             QTest::mouseClick(Find<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
         },
         &timedOut);
    QCOMPARE(ShowSetAdrForm(st), Window::Result::Ok);
    QVERIFY(!timedOut);
    QVERIFY(!form->isVisible());
    QCOMPARE(st.addressWrite.AddrWriteStart, uint16_t(0x0010));
    QCOMPARE(st.addressWrite.AddrWriteLength, uint16_t(4));
    QCOMPARE(st.addressWrite.AddrWriteData, (std::vector<uint8_t>{0x41, 0x42, 0xC3, 0xA9}));

    // The texts stay for the next show, and the close box gives no answer.
    QString shownAdr, shownData;
    When([&] { return form->isVisible(); },
         [&] {
             shownAdr = adr->text();
             shownData = data->text();
             form->reject();
         },
         &timedOut);
    QVERIFY(ShowSetAdrForm(st) != Window::Result::Ok);
    QVERIFY(!timedOut);
    QCOMPARE(shownAdr, QString("0x10010"));
    QCOMPARE(shownData, QString::fromUtf8("AB\xC3\xA9"));
}

// The conversion error is shown in a box while the dialog ends without an answer.
void TestDialogs::invalidAddressShowsTheErrorAndEndsTheDialog() {
    QtRig rig;
    Station& st = rig.st();
    st.addressWrite = {0x1234, 1, {0x55}};
    auto* form = Find<TSetAdrForm>(rig.main(), "TSetAdrForm");
    bool timedOut = false;
    QString boxText;
    When([&] { return form->isVisible(); },
         [&] {
             Find<QLineEdit>(form, "EditAdr")->selectAll();
             QTest::keyClicks(Find<QLineEdit>(form, "EditAdr"), "0xG10");
             QTest::keyClicks(Find<QLineEdit>(form, "EditData"), "AB");
             When([] { return OpenBox() != nullptr; },
                  [&] {
                      boxText = OpenBox()->text();
                      OpenBox()->accept();
                  },
                  &timedOut);
             Find<QPushButton>(form, "BitBtn1")->click();
         },
         &timedOut);
    QVERIFY(ShowSetAdrForm(st) != Window::Result::Ok);
    QVERIFY(!timedOut);
    QVERIFY(!form->isVisible());
    QCOMPARE(boxText, QString("'0xG10' is not a valid integer value"));
    QCOMPARE(st.addressWrite.AddrWriteStart, uint16_t(0x1234));
    QCOMPARE(st.addressWrite.AddrWriteLength, uint16_t(1));
}

void TestDialogs::tooMuchDataKeepsTheDialogOpen() {
    QtRig rig;
    Station& st = rig.st();
    auto* form = Find<TSetAdrForm>(rig.main(), "TSetAdrForm");
    auto* data = Find<QLineEdit>(form, "EditData");
    bool timedOut = false, openAfterBox = false;
    QString boxText;
    When([&] { return form->isVisible(); },
         [&] {
             data->setText(QString(5000, QLatin1Char('a')));
             emit data->textEdited(data->text()); // as typing reports it
             When([] { return OpenBox() != nullptr; },
                  [&] {
                      boxText = OpenBox()->text();
                      OpenBox()->accept();
                      QTimer::singleShot(20, [&] {
                          openAfterBox = form->isVisible();
                          // Shortened, the data are taken.
                          data->setText("ok");
                          emit data->textEdited(data->text());
                          Find<QPushButton>(form, "BitBtn1")->click();
                      });
                  },
                  &timedOut);
             Find<QPushButton>(form, "BitBtn1")->click();
         },
         &timedOut);
    QCOMPARE(ShowSetAdrForm(st), Window::Result::Ok);
    QVERIFY(!timedOut);
    QCOMPARE(boxText, QString("Too much data to write: at most 4220 bytes!"));
    QVERIFY(openAfterBox);
    QCOMPARE(st.addressWrite.AddrWriteData, (std::vector<uint8_t>{'o', 'k'}));
}

namespace {

struct TwoChoices : ControlSet {
    Window Form{this, "Form"};
    Check First{this, "First"};
    Check Second{this, "Second"};
};

} // namespace

// Sibling radio buttons bound to two checks show exactly the model, even none checked,
// which Qt's auto-exclusive buttons would refuse, and report the operator's click.
void TestDialogs::radioButtonsMirrorTheirChecks() {
    TwoChoices m;
    m.First.checked = true;
    QDialog dialog;
    dialog.setObjectName("Form");
    auto* first = new QRadioButton(&dialog);
    first->setObjectName("First");
    auto* second = new QRadioButton(&dialog);
    second->setObjectName("Second");
    second->move(0, 40);
    Binder b(m, &dialog);
    QVERIFY(b.Unbound().empty());
    QVERIFY(first->isChecked() && !second->isChecked());

    m.First.checked = false;
    m.Touch();
    b.Sync();
    QVERIFY(!first->isChecked() && !second->isChecked());

    m.Second.checked = true;
    m.Touch();
    b.Sync();
    QVERIFY(!first->isChecked() && second->isChecked());

    int clicks = 0;
    m.First.onClick = [&] {
        ++clicks;
        if (m.First.checked) m.Second.checked = false;
    };
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(first, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QVERIFY(m.First.checked && !m.Second.checked);
    QVERIFY(first->isChecked() && !second->isChecked());
    QVERIFY(first->autoExclusive() && second->autoExclusive());
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
