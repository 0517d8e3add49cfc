#include "gui/chip_select_form.h"

#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "core/texts.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace tqv {

namespace {

QString MenuText(const char* caption) {
    // Captions are shown as they stand: an '&' is a character, never an accelerator.
    return QString::fromUtf8(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TChipSeltForm::TChipSeltForm(Station& station, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      station_(station), label1_(new QLabel(this)), popupMenuQV_(new QMenu(this)) {
    setObjectName("TChipSeltForm");
    setWindowTitle(QString::fromUtf8(msg::ChipSelectCaption(station.edition)));
    setFixedSize(144, 47);
    setModal(true);

    label1_->setObjectName("Label1");
    label1_->setText(QString::fromUtf8(msg::ChipSelectPrompt.cn));
    label1_->move(8, 8);
    label1_->adjustSize();
    label1_->installEventFilter(this);

    popupMenuQV_->setObjectName("PopupMenuQV");
    AddEntries(popupMenuQV_, BuildCatalogueTree());

    station_.chipChooser = this;
}

TChipSeltForm::~TChipSeltForm() {
    if (station_.chipChooser == this) station_.chipChooser = nullptr;
}

void TChipSeltForm::AddEntries(QMenu* menu, const CatalogueNode& node) {
    const auto rows = ChipCatalogue();
    for (const CatalogueNode& child : node.children) {
        switch (child.kind) {
        case CatalogueNode::Kind::Menu: {
            QMenu* sub = menu->addMenu(MenuText(MenuInfo(child.menu).Caption));
            groups_[child.menu] = sub->menuAction();
            AddEntries(sub, child);
            break;
        }
        case CatalogueNode::Kind::Row: {
            QAction* item = menu->addAction(MenuText(rows[static_cast<size_t>(child.row)].Caption));
            const int row = child.row;
            connect(item, &QAction::triggered, this, [this, row] {
                chosen_ = row;
                accept();
            });
            break;
        }
        case CatalogueNode::Kind::Separator:
            menu->addSeparator();
            break;
        }
    }
}

ChipButtonGeometry TChipSeltForm::ButtonGeometry() {
    ChipButtonGeometry g;
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main) return g;
    g.WindowLeft = main->x();
    g.WindowTop = main->y();
    if (auto* button = main->findChild<QWidget*>(QStringLiteral("DevButton"))) {
        g.DevButtonLeft = button->x();
        g.DevButtonWidth = button->width();
    }
    if (auto* box = main->findChild<QWidget*>(QStringLiteral("GroupBox2"))) g.GroupBox2Top = box->y();
    return g;
}

std::optional<int> TChipSeltForm::ChooseChip(int x, int y) {
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        if (auto* toolbar = main->findChild<QWidget*>(QStringLiteral("Panel1"))) toolbar->setFocus();
    }
    x_ = x;
    y_ = y;
    chosen_.reset();
    const int result = exec();
    menuPending_ = false;
    popupMenuQV_->hide();
    return result == QDialog::Accepted ? chosen_ : std::nullopt;
}

void TChipSeltForm::FormShow() {
    const Edition e = station_.edition;
    label1_->setText(QString::fromUtf8(msg::ChipSelectPrompt(e)));
    label1_->adjustSize();
    for (const auto& [menu, action] : groups_) {
        action->setText(MenuText(MenuCaption(menu, e)));
        action->setVisible(MenuShown(menu, e));
    }
}

void TChipSeltForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
    move(x_ + 5, y_ + 10);
    // The menu opens once the dialog is on the screen (its first paint comes after a
    // window manager has taken it in and raised it), so that the menu stands above it.
    menuPending_ = true;
    QTimer::singleShot(300, this, [this] { OpenPendingMenu(); });
}

void TChipSeltForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (menuPending_) QTimer::singleShot(0, this, [this] { OpenPendingMenu(); });
}

void TChipSeltForm::OpenPendingMenu() {
    if (!menuPending_) return;
    menuPending_ = false;
    if (isVisible()) popupMenuQV_->popup(QPoint(x_, y_));
}

bool TChipSeltForm::event(QEvent* event) {
    // A window manager may raise the dialog when it takes it in, after the menu has
    // opened: the menu belongs above it, or the dialog hides half the catalogue.
    if (event->type() == QEvent::WindowActivate && popupMenuQV_->isVisible()) popupMenuQV_->raise();
    return QDialog::event(event);
}

void TChipSeltForm::OpenMenu() {
    move(x_ + 5, y_ + 10);
    popupMenuQV_->popup(QPoint(x_, y_));
}

void TChipSeltForm::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) OpenMenu();
}

bool TChipSeltForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label1_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OpenMenu();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tqv
