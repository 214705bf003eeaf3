#pragma once

#include <QImage>

#include "app/studio/game_catalogue.h"
#include "app/ui/selectable_button.h"

namespace quorvane {

// The folder that holds the covers compiled into the program ("assets/games/...").
inline constexpr char kBundledAssetsRoot[] = ":/quorvane";

// The cover read from below root (the folder that holds "assets"); a null image when the file is
// missing or cannot be decoded (no WebP image plug-in), so the card draws its placeholder instead.
QImage loadCover(const GameSoundProfile& entry, const QString& root = kBundledAssetsRoot);

// One game's card: the cover at the start side (69 px wide, cropped to fill), the profile's name
// (left to right, at most two lines) and the summary under it, framed in the accent colour while
// the game's profile is live. Pressing it (pointer, Space, Enter or assistive technology) emits
// clicked(). Assistive technology reads it as a button that is selected while current.
class GameCard : public SelectableButton {
    Q_OBJECT
  public:
    static constexpr int kHeight = 106;
    static constexpr int kCoverWidth = 69;

    // entry is one of gameCatalogue()'s, which live as long as the program.
    explicit GameCard(const GameSoundProfile& entry, QWidget* parent = nullptr);

    const GameSoundProfile& entry() const { return entry_; }
    // The cover could not be read: a placeholder stands in its place.
    bool hasCover() const { return !cover_.isNull(); }

    QSize sizeHint() const override { return {200, kHeight}; }
    QSize minimumSizeHint() const override { return {kCoverWidth + 60, kHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const GameSoundProfile& entry_;
    QImage cover_;
};

}  // namespace quorvane
