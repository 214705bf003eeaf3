/*
 * Shows a label over a combo box of device choices. setChoices blocks the combo's signals
 * throughout, so pushed changes never come back as chosen(). It rebuilds the list when the label,
 * shown value or entry count differs from the last call; otherwise it rewrites the entries' texts
 * and data in place. Only a user's activation reports, with an empty item value mapped to no id.
 */
#include "app/screens/studio/device_field.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/ui/combo_box.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kLabelGap = 6;
constexpr qreal kLabelPointSize = 9;

}  // namespace

DeviceField::DeviceField(QWidget* parent)
    : QWidget(parent), label_(new PlainTextLabel(QString(), this)), comboBox_(new ComboBox(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kLabelGap);
    label_->setFont(themeFont(kLabelPointSize, QFont::DemiBold));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, theme().secondaryText);
    label_->setPalette(palette);
    // The panel reads left to right; Persian labels keep to the start like the rest.
    label_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    // The buddy lets a mnemonic in the label text, if any, move focus to the combo box.
    label_->setBuddy(comboBox_);
    column->addWidget(label_);
    column->addWidget(comboBox_);
    // activated is emitted only for user interaction, not for programmatic index changes, and is
    // blocked during setChoices anyway.
    connect(comboBox_, &QComboBox::activated, this, [this](int index) {
        const QString id = comboBox_->itemData(index).toString();
        // An empty item value (the empty choice, or an item without data) becomes nullopt.
        emit chosen(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
}

void DeviceField::setChoices(const QString& label, const std::vector<DeviceChoice>& choices,
                             const QString& shownValue, bool enabled) {
    const QSignalBlocker blocker(comboBox_);
    const int count = static_cast<int>(choices.size());
    // shownCount_ starts at -1, so the first call always rebuilds, even with no choices.
    if (label != shownLabel_ || shownValue != shownValue_ || count != shownCount_) {
        // An open menu is closed before its entries are replaced.
        comboBox_->hidePopup();
        comboBox_->clear();
        for (const DeviceChoice& choice : choices)
            comboBox_->addItem(choice.text, choice.value);
        // findData returns -1 when shownValue is not among the entries, so max falls back to entry
        // 0.
        comboBox_->setCurrentIndex(std::max(0, comboBox_->findData(shownValue)));
        label_->setText(label);
        comboBox_->setAccessibleName(label);
        comboBox_->view()->setAccessibleName(label);
        shownLabel_ = label;
        shownValue_ = shownValue;
        shownCount_ = count;
        ++rebuilds_;
    } else {
        // The count is unchanged, so indices line up; only texts and values are rewritten, and the
        // current selection stays.
        for (int i = 0; i < count; ++i) {
            comboBox_->setItemText(i, choices[i].text);
            comboBox_->setItemData(i, choices[i].value);
        }
    }
    comboBox_->setEnabled(enabled);
}

}  // namespace quorvane
