#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/ui/glyph.h"

class QAbstractButton;
class QScrollArea;

namespace quorvane {

// A row of segments of which one is selected (the A/B slots, the workspace's views). When the
// widget is narrower than its segments the row scrolls sideways: the wheel scrolls it and a
// segment that takes the focus is brought into view.
//
// Each segment is a checkable button named by its label, so assistive technology sees one control
// per segment. The arrow keys move the focus between segments; Space and Enter choose the focused
// one. setSelected() is for the owner and emits nothing; chosen() reports the user's choice of a
// segment that was not selected.
class SegmentedSelector : public QWidget {
    Q_OBJECT
  public:
    struct Segment {
        QString text;
        std::optional<Glyph> glyph{};
    };

    explicit SegmentedSelector(const QList<Segment>& segments, QWidget* parent = nullptr);

    int selected() const { return selected_; }
    void setSelected(int index);

    int count() const { return static_cast<int>(buttons_.size()); }
    QAbstractButton* segment(int index) const { return buttons_.at(index); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void chosen(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void choose(int index);
    void focusSegment(int index);

    QScrollArea* scroll_;  // owned by the widget
    QWidget* track_;       // owned by the scroll area
    QWidget* fade_;        // owned by the widget
    QList<QAbstractButton*> buttons_;
    int selected_ = -1;
};

}  // namespace quorvane
