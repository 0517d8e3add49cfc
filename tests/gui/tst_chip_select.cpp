// The chip selection dialog on the offscreen platform: it opens its catalogue menu,
// a menu entry chosen by its caption reaches the station, and the English edition's
// menu differs from the Chinese one as it should.

#include "chips/chip_catalogue.h"
#include "gui/chip_select_form.h"
#include "support/fakes.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

int failures = 0;

#define CHECK(cond)                                                                                          \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond);                    \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

QAction* FindAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction* inner = FindAction(a->menu(), text)) return inner;
    }
    return nullptr;
}

// Runs `step` once `ready` holds, polling the event loop the dialog's exec() runs.
void When(std::function<bool()> ready, std::function<void()> step, int triesLeft = 200) {
    QTimer::singleShot(10, [=] {
        if (ready())
            step();
        else if (triesLeft > 0)
            When(ready, step, triesLeft - 1);
        else {
            std::fprintf(stderr, "timed out waiting for the dialog\n");
            ++failures;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }
    });
}

// A stand-in for the main window: the chip button inside its group box.
struct MainWindowStandIn {
    QWidget window;
    QGroupBox* box = new QGroupBox(&window);
    QPushButton* button = new QPushButton(box);
    MainWindowStandIn() {
        window.setObjectName("TQVProgrammer");
        box->setObjectName("GroupBox2");
        button->setObjectName("DevButton");
        window.setGeometry(100, 50, 800, 500);
        box->setGeometry(8, 40, 300, 200);
        button->setGeometry(200, 10, 23, 22);
        window.show();
    }
};

void ChoosesAnEntryByItsCaption() {
    tqv::test::Rig rig(tqv::Edition::Chinese);
    tqv::Station& st = rig.st();
    MainWindowStandIn main;
    CHECK(QTest::qWaitForWindowExposed(&main.window));
    tqv::TChipSeltForm form(st, &main.window);
    CHECK(st.chipChooser == &form);
    auto* menu = form.findChild<QMenu*>("PopupMenuQV");
    CHECK(menu != nullptr);
    if (!menu) return;

    const tqv::ChipButtonGeometry g = form.ButtonGeometry();
    const int x = 200 + g.WindowLeft + 23 + 15;
    const int y = 40 + g.WindowTop + 120;
    CHECK(g.DevButtonLeft == 200 && g.DevButtonWidth == 23 && g.GroupBox2Top == 40);

    bool triggered = false;
    When([&] { return form.isVisible() && menu->isVisible(); },
         [&] {
             CHECK(form.pos() == QPoint(x + 5, y + 10));
             CHECK(form.findChild<QLabel*>("Label1")->text() == QString::fromUtf8("点击选择芯片....."));
             QAction* esp = FindAction(menu, QString::fromUtf8("ESPRESSIF(乐鑫信息）"));
             CHECK(esp && esp->isVisible());
             CHECK(FindAction(menu, QString::fromUtf8("其他厂家")) != nullptr);
             QAction* entry = FindAction(menu, "W25x32xx");
             CHECK(entry != nullptr);
             if (entry) {
                 entry->trigger();
                 triggered = true;
             } else {
                 form.reject();
             }
         });
    st.panel.DevButton.Click();
    CHECK(triggered);
    CHECK(!form.isVisible());
    CHECK(st.panel.MCUNameEdit.text == "W25x32xx");
    CHECK(st.chip.ChipName == "W25x32xx");
    CHECK(st.chip.ChipCapacity == 4 * tqv::MiB);
    CHECK(st.load.ChipSelected);
    CHECK(st.panel.ComBoxWPF.visible);
    CHECK(!rig.lines().empty() && rig.lines()[0] == "> 14:03:27 Chip \"W25x32xx\" is selectd.");
}

void EnglishMenuReopensAndClosesWithoutAChoice() {
    tqv::test::Rig rig(tqv::Edition::English);
    tqv::Station& st = rig.st();
    tqv::TChipSeltForm form(st, nullptr);
    auto* menu = form.findChild<QMenu*>("PopupMenuQV");
    auto* label = form.findChild<QLabel*>("Label1");
    CHECK(menu && label);
    if (!menu || !label) return;

    int shows = 0;
    for (int round = 0; round < 2; ++round) { // the English menu is prepared at every show
        When([&] { return form.isVisible() && menu->isVisible(); },
             [&] {
                 ++shows;
                 CHECK(label->text() == "Click to Select!");
                 QAction* esp = FindAction(menu, QString::fromUtf8("ESPRESSIF(乐鑫信息）"));
                 CHECK(esp && !esp->isVisible());
                 CHECK(FindAction(menu, "Other Mfg.") != nullptr);
                 CHECK(FindAction(menu, "General P/N") != nullptr);
                 CHECK(FindAction(menu, QString::fromUtf8("其他厂家")) == nullptr);
                 menu->hide(); // dismissed: the dialog stays with its label
                 When([&] { return !menu->isVisible(); },
                      [&] {
                          CHECK(form.isVisible());
                          QTest::mouseClick(label, Qt::LeftButton);
                          When([&] { return menu->isVisible(); },
                               [&] {
                                   menu->hide();
                                   form.close(); // the close box
                               });
                      });
             });
        const std::optional<int> choice = form.ChooseChip(10, 20);
        CHECK(!choice.has_value());
    }
    CHECK(shows == 2);
    // Without a choice nothing of the chip has changed.
    CHECK(st.panel.MCUNameEdit.text.empty());
    CHECK(st.chip.ChipSize == 2048);
    CHECK(!st.load.ChipSelected);
    CHECK(rig.lines().empty());
}

void MenuHoldsEveryRowWithoutAccelerators() {
    tqv::test::Rig rig(tqv::Edition::Chinese);
    tqv::TChipSeltForm form(rig.st(), nullptr);
    auto* menu = form.findChild<QMenu*>("PopupMenuQV");
    CHECK(menu != nullptr);
    if (!menu) return;
    int rows = 0, separators = 0;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            CHECK(QKeySequence::mnemonic(a->text()).isEmpty());
            if (a->isSeparator())
                ++separators;
            else if (a->menu())
                walk(a->menu());
            else
                ++rows;
        }
    };
    walk(menu);
    CHECK(rows == 167);
    CHECK(separators == 9);
    QList<QAction*> top = menu->actions();
    CHECK(top.size() == 10);
    if (top.size() == 10) {
        CHECK(top[0]->text() == "SPI  Flash");
        CHECK(top[6]->isSeparator() && top[7]->text() == "FM24C32D");
        CHECK(top[8]->isSeparator() && top[9]->text() == "AT45DB16E");
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ChoosesAnEntryByItsCaption();
    EnglishMenuReopensAndClosesWithoutAChoice();
    MenuHoldsEveryRowWithoutAccelerators();
    if (failures)
        std::fprintf(stderr, "%d check(s) failed\n", failures);
    else
        std::printf("all chip selection window checks passed\n");
    return failures ? 1 : 0;
}
