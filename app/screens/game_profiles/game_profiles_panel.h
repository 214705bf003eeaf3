#pragma once

#include <QList>

#include "app/ui/panel.h"

namespace quorvane {

class ArrangedArea;
class FadingParagraph;
class GameCard;
class SoundStudio;

// The game profiles panel across the top of the studio page, right to left: a header, the four
// game cards in 4, 2 or 1 columns as the panel's width allows, and under them the set-up tip of
// the game whose profile is live. A card applies its game's profile to the live slot; the card of
// the live slot's game is marked current. Rebuilt from the controller on every notification.
class GameProfilesPanel : public Panel {
    Q_OBJECT
  public:
    // studio must outlive the panel. duration: the page's animation duration (ms).
    GameProfilesPanel(SoundStudio& studio, int duration, QWidget* parent = nullptr);

    // The card grid's columns for a panel width: 4 from 860 px, 2 from 400 px, else 1.
    static int columnsFor(int panelWidth);

    const QList<GameCard*>& cards() const { return cards_; }
    // The grid's columns at the panel's present width.
    int columns() const { return columnsFor(width()); }
    // The tip shown under the cards; empty when no game profile is live.
    QString tip() const;

  private:
    // Marks the live game's card and shows its tip.
    void refresh();
    // Places the cards in a grid width wide (when place); returns the grid's height.
    int arrangeCards(int width, bool place) const;

    SoundStudio& studio_;
    ArrangedArea* grid_;  // the widgets are owned by the panel
    QList<GameCard*> cards_;
    FadingParagraph* tip_;
};

}  // namespace quorvane
