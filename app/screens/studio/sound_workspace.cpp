/*
 * Stacks the editor panel over the transport panel, both built on the same SoundStudio. Each
 * stateChanged from the studio refreshes both panels. The transport's routing toggle is forwarded
 * unchanged as the workspace's own signal. Animation duration and the routing open state pass
 * straight down to the panels.
 */
#include "app/screens/studio/sound_workspace.h"

#include <QVBoxLayout>

#include "app/screens/studio/editor_panel.h"
#include "app/screens/studio/transport_panel.h"
#include "app/studio/sound_studio.h"

namespace quorvane {

namespace {

constexpr int kPanelGap = 16;  // between the editor and the transport panel

}  // namespace

SoundWorkspace::SoundWorkspace(SoundStudio& studio, QWidget* parent)
    : QWidget(parent),
      editor_(new EditorPanel(studio, this)),
      transport_(new TransportPanel(studio, this)) {
    setObjectName(QStringLiteral("workspace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPanelGap);
    column->addWidget(editor_);
    column->addWidget(transport_);
    // The trailing stretch keeps both panels at the top when the workspace is taller than they
    // need.
    column->addStretch(1);
    connect(&studio, &SoundStudio::stateChanged, this, &SoundWorkspace::refresh);
    connect(transport_, &TransportPanel::routingToggled, this, &SoundWorkspace::routingToggled);
}

void SoundWorkspace::setAnimationDuration(int milliseconds) {
    editor_->setAnimationDuration(milliseconds);
    transport_->setAnimationDuration(milliseconds);
}

void SoundWorkspace::setRoutingOpen(bool open) {
    transport_->setRoutingOpen(open);
}

void SoundWorkspace::refresh() {
    editor_->refresh();
    transport_->refresh();
}

}  // namespace quorvane
