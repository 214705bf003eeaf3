#include "app/screens/game_profiles/game_profiles_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/core/text.h"
#include "app/screens/game_profiles/game_card.h"
#include "app/screens/studio/preset_entry.h"
#include "app/screens/studio/presets_panel.h"
#include "app/screens/studio/save_preset_dialog.h"
#include "app/screens/studio/studio_page.h"
#include "app/studio/sound_studio.h"
#include "app/studio/testing/studio_rig.h"
#include "app/ui/panel_icon_button.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

using quorvane::GameCard;
using quorvane::GameProfilesPanel;
using quorvane::PresetEntry;
using quorvane::PresetsPanel;
using quorvane::SavePresetDialog;
using quorvane::StudioPage;
using quorvane::testing::StudioRig;

namespace {

using quorvane::text;

// The names of the entries marked current.
QStringList currentPresets(const PresetsPanel& panel) {
    QStringList names;
    for (const PresetEntry* entry : panel.entries())
        if (entry->current()) names << entry->preset().name() + (entry->saved() ? "*" : "");
    return names;
}

GameCard* card(const GameProfilesPanel& panel, const char* gameId) {
    for (GameCard* card : panel.cards())
        if (card->entry().profile.gameId() == QString::fromLatin1(gameId)) return card;
    return nullptr;
}

// Saves the live slot through the panel's dialog, typing name and pressing Enter.
void saveThroughDialog(PresetsPanel& panel, const QString& name) {
    panel.findChild<quorvane::PanelIconButton*>("savePreset")->click();
    auto* dialog = panel.findChild<SavePresetDialog*>();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->field(), name);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QTRY_VERIFY(!panel.findChild<SavePresetDialog*>());
}

}  // namespace

class GameProfilesPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    void cardGridFollowsThePanelWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("wide") << 860 << 4;
        QTest::newRow("just under four") << 859 << 2;
        QTest::newRow("500 px") << 500 << 2;
        QTest::newRow("400 px") << 400 << 2;
        QTest::newRow("under 400 px") << 399 << 1;
    }

    void cardGridFollowsThePanelWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        StudioRig rig;
        GameProfilesPanel panel(*rig.studio, 0);
        panel.resize(width, panel.heightForWidth(width));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.columns(), columns);
        // The cards stand in rows of that many, 106 px tall and 10 px apart.
        const int rows = 4 / columns;
        QSet<int> tops;
        for (GameCard* card : panel.cards()) {
            QCOMPARE(card->height(), 106);
            tops.insert(card->y());
        }
        QCOMPARE(tops.size(), rows);
        if (columns > 1) QCOMPARE(card(panel, "cs2")->y(), card(panel, "warzone")->y());
        // Right to left: Warzone, the first card, stands at the right.
        if (columns > 1) QVERIFY(card(panel, "warzone")->x() > card(panel, "cs2")->x());
    }

    // A cover that cannot be read leaves a null image: the card draws its placeholder.
    void aMissingCoverReadsAsNone() {
        const quorvane::GameSoundProfile& warzone = *quorvane::forId(QString("warzone"));
        QVERIFY(quorvane::loadCover(warzone, "/nonexistent").isNull());
    }

    void cardAppliesItsGameAndShowsTheTip() {
        StudioRig rig;
        GameProfilesPanel panel(*rig.studio, 0);
        QVERIFY(panel.tip().isEmpty());
        for (GameCard* card : panel.cards())
            QVERIFY2(card->hasCover(), qPrintable(card->objectName()));  // WebP read

        QTest::mouseClick(card(panel, "warzone"), Qt::LeftButton);
        QCOMPARE(rig.studio->live().gameId(), std::optional<QString>("warzone"));
        QVERIFY(card(panel, "warzone")->current());
        QVERIFY(!card(panel, "cs2")->current());
        QVERIFY(panel.tip().startsWith(text("با خروجی هدفون شروع کن")));
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(card(panel, "warzone"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Warzone"));
        QVERIFY(accessible->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(card(panel, "cs2"))->state().selected);

        // Fine-tuning keeps the game's profile: still marked, tip still shown.
        rig.studio->band(3, 4.5);
        QVERIFY(card(panel, "warzone")->current());
        QVERIFY(!panel.tip().isEmpty());
    }

    void presetsMarkTheLiveNameAndSavedOnesCanGo() {
        StudioRig rig;
        PresetsPanel presets(*rig.studio, 0);
        GameProfilesPanel games(*rig.studio, 0);
        presets.show();
        QCOMPARE(presets.entries().size(), 6);
        QVERIFY(!presets.dividerShown());
        for (const PresetEntry* entry : presets.entries())
            QVERIFY(!entry->deleteButton());

        // A game profile is live; saving it makes the saved copy current and unmarks the game.
        QTest::mouseClick(card(games, "cs2"), Qt::LeftButton);
        saveThroughDialog(presets, QStringLiteral("Voice 2"));
        QCOMPARE(presets.entries().size(), 7);
        QVERIFY(presets.dividerShown());
        QCOMPARE(currentPresets(presets), QStringList{"Voice 2*"});
        QVERIFY(!card(games, "cs2")->current());
        QVERIFY(games.tip().isEmpty());

        // Under a built-in preset's name, both entries are current.
        QTest::mouseClick(presets.entries()[4], Qt::LeftButton);  // Voice
        QCOMPARE(currentPresets(presets), QStringList{"Voice"});
        saveThroughDialog(presets, QStringLiteral("Voice"));
        QCOMPARE(currentPresets(presets), (QStringList{"Voice", "Voice*"}));

        // Deleting the current saved preset keeps the live sound and its name.
        const quorvane::Profile live = rig.studio->live();
        PresetEntry* saved = presets.entries().last();
        QCOMPARE(saved->preset().name(), QStringLiteral("Voice"));
        saved->deleteButton()->click();
        QCOMPARE(presets.entries().size(), 7);
        QVERIFY(rig.studio->live() == live);
        QCOMPARE(currentPresets(presets), QStringList{"Voice"});
    }

    void saveDialogIgnoresBlankNamesAndCountsTo40() {
        StudioRig rig;
        PresetsPanel presets(*rig.studio, 0);
        presets.show();
        saveThroughDialog(presets, QStringLiteral("   "));
        QCOMPARE(presets.entries().size(), 6);  // nothing saved

        presets.openSaveDialog();
        auto* dialog = presets.findChild<SavePresetDialog*>();
        QCOMPARE(dialog->windowTitle(), text("ذخیرهٔ پریست"));
        QCOMPARE(dialog->findChild<QWidget*>("saveTitle")->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(dialog->counterText(), QStringLiteral("0/40"));
        QTest::keyClicks(dialog->field(), QString(45, QLatin1Char('x')));
        QCOMPARE(dialog->field()->text().size(), 40);
        QCOMPARE(dialog->counterText(), QStringLiteral("40/40"));
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        dialog->field()->setText(QStringLiteral("Night ranked"));
        QVERIFY(dialog->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/save-preset-dialog.png")));
        dialog->findChild<quorvane::TextButton*>("cancel")->click();
        QTRY_VERIFY(!presets.findChild<SavePresetDialog*>());
        QCOMPARE(presets.entries().size(), 6);
    }

    void wrappingLayoutFlowsCompactEntries() {
        StudioRig rig;
        rig.studio->saveProfile(QStringLiteral("Ranked nights"));
        PresetsPanel presets(*rig.studio, 0);
        presets.setLayoutKind(PresetsPanel::Layout::kWrap);
        presets.resize(500, presets.heightForWidth(500));
        presets.show();
        QVERIFY(QTest::qWaitForWindowExposed(&presets));
        const auto& entries = presets.entries();
        // Several compact entries share the first line; the saved one starts a line of its own
        // under the divider.
        QCOMPARE(entries[1]->y(), entries[0]->y());
        QVERIFY(entries[1]->x() < entries[0]->x());  // right to left
        QVERIFY(entries[6]->y() > entries[5]->y());
        QVERIFY(entries[0]->width() < 200);
        presets.setLayoutKind(PresetsPanel::Layout::kList);
        presets.resize(207, presets.heightForWidth(207));
        QTRY_COMPARE(entries[1]->y(), entries[0]->y() + PresetEntry::kHeight + 5);
    }

    // Pictures of the whole page for people to look at: a saved preset and a game profile live,
    // wide at 1260 × 865, narrow at 999 × 865, and with 500-px panels.
    void pageScreenshots() {
        StudioRig rig;  // its host's answers serve the page's own controller
        StudioPage page(rig.host, StudioPage::Options{rig.folder.path(), &rig.timers,
                                                      std::chrono::milliseconds(0)});
        // The page's controller lists the devices once its settings are loaded (the rig's own
        // controller listed them once already).
        QTRY_COMPARE(rig.host.callCount("devices"), 2);
        page.studio().saveProfile(QStringLiteral("Ranked nights"));
        page.studio().apply(quorvane::forId(QStringLiteral("cs2"))->profile);
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const auto save = [&page](int width, const char* name) {
            page.resize(width, 865);
            QTest::qWait(50);
            QVERIFY(page.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/%1.png").arg(name)));
        };
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        save(1260, "page-profiles-1260");
        auto* games = page.findChild<GameProfilesPanel*>();
        QCOMPARE(games->columns(), 4);
        QVERIFY(card(*games, "cs2")->current());
        auto* presets = page.findChild<PresetsPanel*>();
        qDebug() << presets->geometry() << presets->isVisible() << presets->sizeHint()
                 << presets->heightForWidth(207) << presets->entries().first()->geometry();
        QCOMPARE(presets->layoutKind(), PresetsPanel::Layout::kList);
        QCOMPARE(presets->entries().size(), 7);
        save(999, "page-profiles-999");
        QCOMPARE(presets->layoutKind(), PresetsPanel::Layout::kWrap);
        save(538, "page-profiles-500");  // margins and the scroll bar: 500-px panels
        QCOMPARE(games->width(), 500);
        QCOMPARE(games->columns(), 2);
    }
};

QTEST_MAIN(GameProfilesPanelTest)
#include "game_profiles_panel_test.moc"
