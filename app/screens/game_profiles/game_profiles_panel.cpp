/*
 * Builds the game profiles panel: a header row, an ArrangedArea holding one GameCard per catalogue
 * entry, and a tip paragraph. The area calls arrangeCards both to measure its height for a width
 * and to place the cards. Clicking a card asks the studio to apply that entry's profile. The
 * studio's stateChanged signal drives refresh, which marks the card whose game id matches the live
 * profile and shows that game's tip, or hides the tip when no entry matches.
 */
#include "app/screens/game_profiles/game_profiles_panel.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/screens/game_profiles/game_card.h"
#include "app/screens/studio/panel_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/arranged_area.h"
#include "app/ui/fading_paragraph.h"
#include "app/ui/glyph.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

// These widths are compared against the whole panel's width, padding included, not against the
// grid's width.
constexpr int kFourColumns = 860;  // px of panel width
constexpr int kTwoColumns = 400;
constexpr int kCardGap = 10;
constexpr qreal kTitlePointSize = 21;
constexpr qreal kTipPointSize = 12;
constexpr qreal kTipLineHeight = 1.7;
constexpr int kIcon = 24;

// The label is created without a parent; adding it to a layout reparents it to the panel.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& ink) {
    auto* label = new PlainTextLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

}  // namespace

GameProfilesPanel::GameProfilesPanel(SoundStudio& studio, int duration, QWidget* parent)
    : Panel(parent), studio_(studio) {
    const Theme& t = theme();
    setLayoutDirection(Qt::RightToLeft);
    content()->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* icon = new PlainTextLabel();
    // The pixmap is rendered at the device pixel ratio so the glyph stays sharp on high-density
    // screens.
    icon->setPixmap(glyphPixmap(Glyph::kGameController, kIcon, t.accent, devicePixelRatioF()));
    header->addWidget(icon);
    auto* title = textLabel(QString::fromUtf8(texts::kCompetitiveProfiles),
                            themeFont(kTitlePointSize, QFont::Black), t.text);
    title->setObjectName(QStringLiteral("profilesTitle"));
    header->addWidget(title, 1);
    header->addWidget(textLabel(QString::fromUtf8(texts::kNaturalStereo),
                                themeFont(t.bodyPointSize, QFont::Medium), t.secondaryText));
    content()->addLayout(header);

    // ArrangedArea passes place = false to measure only, and true to also set the cards' geometry.
    grid_ = new ArrangedArea([this](int width, bool place) { return arrangeCards(width, place); });
    for (const GameSoundProfile& entry : gameCatalogue()) {
        auto* card = new GameCard(entry, grid_);
        card->setAnimationDuration(duration);
        connect(card, &QAbstractButton::clicked, this,
                [this, &entry] { studio_.apply(entry.profile); });
        cards_.append(card);
    }
    content()->addWidget(grid_);

    tip_ = new FadingParagraph(themeFont(kTipPointSize), t.secondaryText, kTipLineHeight);
    tip_->setObjectName(QStringLiteral("gameTip"));
    tip_->setAnimationDuration(duration);
    content()->addWidget(tip_);

    connect(&studio_, &SoundStudio::stateChanged, this, &GameProfilesPanel::refresh);
    // Calling refresh here makes the marks and the tip match the studio before any notification
    // arrives.
    refresh();
}

int GameProfilesPanel::columnsFor(int panelWidth) {
    if (panelWidth >= kFourColumns) return 4;
    if (panelWidth >= kTwoColumns) return 2;
    return 1;
}

QString GameProfilesPanel::tip() const {
    // A hidden tip reports empty, because refresh leaves the last game's text in place when it
    // hides the paragraph.
    return tip_->isHidden() ? QString() : tip_->text();
}

int GameProfilesPanel::arrangeCards(int width, bool place) const {
    // The panel's padding lies around the grid: the columns follow the panel's width.
    const int columns = columnsFor(width + 2 * theme().panelPadding);
    // Rounds up: four cards in 4, 2 or 1 columns give 1, 2 or 4 rows.
    const int rows = (static_cast<int>(cards_.size()) + columns - 1) / columns;
    if (place) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Integer division: a 500-px grid in 2 columns gives (500 − 10) / 2 = 245-px cards, and
        // any leftover pixel stays at the far side.
        const int cardWidth = (width - (columns - 1) * kCardGap) / columns;
        for (int i = 0; i < cards_.size(); ++i) {
            const int column = i % columns;
            const int x = column * (cardWidth + kCardGap);
            // Right to left mirrors each column: column 0 at x = 0 is placed at 500 − 0 − 245 =
            // 255, at the right edge.
            cards_[i]->setGeometry(rtl ? width - x - cardWidth : x,
                                   (i / columns) * (GameCard::kHeight + kCardGap), cardWidth,
                                   GameCard::kHeight);
        }
    }
    // Rows are 106 px tall with 10-px gaps between them: 2 rows give 2 × 106 + 10 = 222 px.
    return rows * GameCard::kHeight + (rows - 1) * kCardGap;
}

void GameProfilesPanel::refresh() {
    const std::optional<QString>& liveGame = studio_.live().gameId();
    for (GameCard* card : cards_)
        card->setCurrent(liveGame && card->entry().profile.gameId() == liveGame);
    // forId gives null when no game is live or the id is unknown, and the tip is then hidden.
    const GameSoundProfile* entry = forId(liveGame);
    tip_->setVisible(entry != nullptr);
    // The text changes only while a game is live; a hidden tip keeps its previous text.
    if (entry) tip_->setText(QString::fromUtf8(entry->tip));
}

}  // namespace quorvane
