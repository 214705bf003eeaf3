/*
 * Shows the built-in presets and then the user's saved ones as PresetEntry widgets inside an
 * ArrangedArea laid out by arrange(). refresh runs at construction and on every stateChanged. It
 * rebuilds all entries only when the saved list differs from the one they were built for;
 * otherwise it just re-marks the current entries by name. arrange both measures and places, either
 * as a one-column list or as a wrapping flow, and puts the divider where the saved entries begin.
 * The add button opens a SavePresetDialog whose name goes to the controller.
 */
#include "app/screens/studio/presets_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "app/screens/studio/panel_texts.h"
#include "app/screens/studio/preset_entry.h"
#include "app/screens/studio/save_preset_dialog.h"
#include "app/studio/sound_studio.h"
#include "app/ui/arranged_area.h"
#include "app/ui/divider.h"
#include "app/ui/glyph.h"
#include "app/ui/panel_icon_button.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kListGap = 5;        // below each entry of the list
constexpr int kWrapGap = 6;        // between compact entries on a line
constexpr int kWrapLineGap = 7;    // between lines of compact entries
constexpr int kDividerMargin = 8;  // above and below the divider
constexpr int kIcon = 20;
constexpr int kAddButton = 32;

}  // namespace

PresetsPanel::PresetsPanel(SoundStudio& studio, int duration, QWidget* parent)
    : Panel(parent), studio_(studio), duration_(duration) {
    const Theme& t = theme();
    setLayoutDirection(Qt::RightToLeft);
    content()->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new PlainTextLabel();
    icon->setPixmap(glyphPixmap(Glyph::kLibrary, kIcon, t.accent, devicePixelRatioF()));
    header->addWidget(icon);
    auto* title = new PlainTextLabel(QString::fromUtf8(texts::kPresets));
    title->setFont(themeFont(t.bodyPointSize + 3, QFont::Bold));
    header->addWidget(title, 1);
    auto* add = new PanelIconButton(Glyph::kAdd, QString::fromUtf8(texts::kSaveCurrentSettings),
                                    kAddButton, t.accent);
    add->setObjectName(QStringLiteral("savePreset"));
    header->addWidget(add);
    content()->addLayout(header);

    // The area asks arrange both for the height at a width (place false) and for the actual
    // placement (place true).
    entriesBox_ = new ArrangedArea([this](int width, bool place) { return arrange(width, place); });
    // The divider is a child of the area, so arrange can position it among the entries.
    divider_ = new Divider(entriesBox_);
    content()->addWidget(entriesBox_);

    connect(add, &QAbstractButton::clicked, this, &PresetsPanel::openSaveDialog);
    connect(&studio_, &SoundStudio::stateChanged, this, &PresetsPanel::refresh);
    refresh();
}

void PresetsPanel::setLayoutKind(Layout layout) {
    if (layout == layout_) return;
    layout_ = layout;
    for (PresetEntry* entry : entries_)
        entry->setCompact(layout_ == Layout::kWrap);
    entriesBox_->rearrange();
}

bool PresetsPanel::dividerShown() const {
    return !divider_->isHidden();
}

void PresetsPanel::openSaveDialog() {
    auto* dialog = new SavePresetDialog(this);
    // The dialog deletes itself when closed, so each press creates a fresh one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda may run after the panel is gone; the QPointer turns that into a no-op instead of
    // a dangling access.
    QPointer<PresetsPanel> self(this);
    connect(dialog, &SavePresetDialog::named, this, [self](const QString& name) {
        // The page may have left the screen while the dialog was open.
        if (self && !self->studio_.disposed()) self->studio_.saveProfile(name);
    });
    dialog->open();
}

void PresetsPanel::refresh() {
    const std::vector<Profile>& saved = studio_.profiles();
    // saved_ starts empty, so the first refresh always builds the entries, even when there are no
    // saved presets.
    if (saved_ != saved) {
        saved_ = saved;
        // Later: the entry whose delete button was pressed is still in its click.
        for (PresetEntry* entry : entries_) {
            entry->hide();
            entry->deleteLater();
        }
        entries_.clear();
        auto add = [this](const Profile& preset, bool isSaved) {
            auto* entry = new PresetEntry(preset, isSaved, entriesBox_);
            entry->setAnimationDuration(duration_);
            entry->setCompact(layout_ == Layout::kWrap);
            // Each lambda holds its own copy of the preset, so a press applies or removes exactly
            // the profile that entry was built from.
            connect(entry, &QAbstractButton::clicked, this,
                    [this, preset] { studio_.apply(preset); });
            connect(entry, &PresetEntry::removeRequested, this,
                    [this, preset] { studio_.removeProfile(preset); });
            entry->show();
            entries_.append(entry);
        };
        // Built-ins come first; arrange relies on this order, treating index builtIns as the first
        // saved entry.
        for (const Profile& preset : builtInPresets())
            add(preset, false);
        for (const Profile& preset : saved)
            add(preset, true);
        // With no saved presets, entries_ has exactly builtIns items, so arrange never reaches the
        // divider step and the hidden divider is never placed.
        divider_->setVisible(!saved.empty());
        entriesBox_->rearrange();
    }
    for (PresetEntry* entry : entries_)
        entry->setCurrent(entry->preset().name() == studio_.live().name());
}

// Example in list mode with six built-ins and two saved presets. Six entries bring y to 6×41 =
// 246. Taking back 5 gives 241, and the divider is placed at 249. The next entry starts at 258, so
// two entries reach 340, and the function returns 335.
int PresetsPanel::arrange(int width, bool place) const {
    const bool wrap = layout_ == Layout::kWrap;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int builtIns = static_cast<int>(builtInPresets().size());
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    auto newLine = [&] {
        // A new line advances y only when the current line already holds an entry.
        if (x > 0) y += lineHeight + kWrapLineGap;
        x = 0;
        lineHeight = 0;
    };
    for (int i = 0; i < entries_.size(); ++i) {
        if (i == builtIns) {
            // The divider before the saved presets, on a line of its own.
            if (wrap) {
                // In wrap mode the line ends without kWrapLineGap; the divider margins alone space
                // the divider from the entries above.
                y += lineHeight;
                x = 0;
                lineHeight = 0;
            } else {
                // In list mode the last built-in's trailing gap is taken back, so the divider
                // margin is measured from that entry's bottom.
                y -= kListGap;
            }
            y += kDividerMargin;
            if (place) divider_->setGeometry(0, y, width, 1);
            y += 1 + kDividerMargin;
        }
        PresetEntry* entry = entries_[i];
        if (!wrap) {
            if (place) entry->setGeometry(0, y, width, PresetEntry::kHeight);
            y += PresetEntry::kHeight + kListGap;
            continue;
        }
        // Clamped to the width, so an entry wider than the area gets a line of its own and is cut
        // to fit.
        const int entryWidth = std::min(width, entry->sizeHint().width());
        // Breaks only when the line already has an entry, so every line takes at least one entry.
        if (x > 0 && x + entryWidth > width) newLine();
        // In right-to-left the x offset is measured from the right edge, so the flow starts at the
        // right.
        if (place)
            entry->setGeometry(rtl ? width - x - entryWidth : x, y, entryWidth,
                               PresetEntry::kHeight);
        x += entryWidth + kWrapGap;
        lineHeight = PresetEntry::kHeight;
    }
    // Wrap mode ends at the last line's bottom; with no entries the height is 0.
    if (wrap) return entries_.isEmpty() ? 0 : y + lineHeight;
    // Drops the gap after the last entry; for an empty list y−5 is negative and is clamped to 0.
    return std::max(0, y - kListGap);
}

}  // namespace quorvane
