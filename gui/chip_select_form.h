#pragma once
#include "core/seams.h"

#include <QDialog>

#include <map>
#include <optional>

class QLabel;
class QMenu;
class QAction;

namespace tqv {

class Station;
struct CatalogueNode;
enum class ChipMenu : uint8_t;

// "Chip Selection": created once at start, shown modally on demand. Its only content is
// the label and the popup menu of the chip catalogue; choosing an entry closes it with
// that row, the close box closes it without one. It registers itself as the station's
// chip chooser.
class TChipSeltForm : public QDialog, public ChipChooser {
    Q_OBJECT
public:
    TChipSeltForm(Station& station, QWidget* parent);
    ~TChipSeltForm() override;

    ChipButtonGeometry ButtonGeometry() override;
    std::optional<int> ChooseChip(int x, int y) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void OpenMenu(); // Label1Click and FormClick
    void OpenPendingMenu();
    void AddEntries(QMenu* menu, const CatalogueNode& node);

    Station& station_;
    QLabel* label1_;
    QMenu* popupMenuQV_;
    std::map<ChipMenu, QAction*> groups_;
    int x_ = 0;
    int y_ = 0;
    std::optional<int> chosen_;
    bool menuPending_ = false;
};

} // namespace tqv
