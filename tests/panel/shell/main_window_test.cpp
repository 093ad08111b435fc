// The program's start-up, its main window and menu, the dispatch of
// operation dialogs and the endings, against an emulated board.
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResource>
#include <QtTest>
#include <ctime>

#include "about_dialog.h"
#include "dialogkit/dialog_units.h"
#include "dialogkit/recording_messages.h"
#include "emulator_fixture.h"
#include "main_window.h"
#include "modal_script.h"
#include "operation_registry.h"
#include "panel_artwork.h"
#include "panel_ids.h"
#include "panel_test_support.h"
#include "select_board_dialog.h"
#include "select_board_testing.h"
#include "session.h"
#include "velk_protocol.h"
#include "velkpanel_app.h"

using namespace velkpanel;
using dialogkit::RecordingMessages;
using velk::testing::EmulatorFixture;
using velkpanel::testing::chooseDevice;
using velkpanel::testing::menuAction;
using velkpanel::testing::ModalScript;
using velkpanel::testing::ShowSpy;
namespace protocol = velk::protocol;

namespace {

// An operation dialog as later ones will be: board and demoMode handed over.
class FakeOperation : public OperationDialog {
public:
    // Runs the program from board selection to its end inside the test, with an emulated board
    // behind the library. Tests that start the program queue steps in a ModalScript, one for each
    // window expected, and then call initInstance(), which returns once the windows are done. The
    // steps have to be queued before that call, and the last one has to end the main window.
    // Afterwards the tests compare the script's leftovers, the recorded messages and the board's
    // request log. Menu and picture tests skip the start-up and build the window or call the
    // picture functions directly.
    FakeOperation()
        : OperationDialog(dialogkit::DialogTemplate{135,
                                                    "Check For Match",
                                                    {120, 60},
                                                    {{dialogkit::kIdOk, dialogkit::ControlKind::PushButton, "OK", 35,
                                                      35, 50, 14, dialogkit::kTabStop | dialogkit::kDefaultButton}}}) {}
};

enum class Ending { ExitMenu, Enter, Escape, TitleBarClose };

// Ends the window in one of the four ways a user can. The menu case finds the item by its id,
// which is the action's object name, and uses the pointer unchecked, so the Exit item must exist.
void end(CVelkpanelDlg &window, Ending ending) {
    switch (ending) {
    case Ending::ExitMenu: menuAction(&window, 32771)->trigger(); break;
    case Ending::Enter: QTest::keyClick(&window, Qt::Key_Return); break;
    case Ending::Escape: QTest::keyClick(&window, Qt::Key_Escape); break;
    case Ending::TitleBarClose: window.close(); break;
    }
}

// The menu bar as (popup title, [(item text, id)]).
using MenuShape = QList<QPair<QString, QList<QPair<QString, int>>>>;
// Reads the menu as a user would see it, in menu order and without hidden popups or items. It
// works on a window that was never shown, because an action's visibility is a property of its own.
// A window without a menu bar gives an empty shape.
MenuShape menuShape(const QWidget &window) {
    MenuShape shape;
    const auto *bar = window.findChild<QMenuBar *>();
    if (bar == nullptr) return shape;
    for (QAction *popup : bar->actions()) {
        if (popup->menu() == nullptr || !popup->isVisible()) continue;
        QList<QPair<QString, int>> items;
        for (QAction *item : popup->menu()->actions())
            if (item->isVisible()) items.append({item->text(), item->objectName().toInt()});
        shape.append({popup->text(), items});
    }
    return shape;
}

}  // namespace

// Lets a test table carry the ending in a column.
Q_DECLARE_METATYPE(Ending)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // ---- start-up -----------------------------------------------------------

    void demoStartsWithoutAnyLibraryCall() {
        // The emulated board has another model than the demonstration board, 0x9170 against
        // 0x9070. The model check below would therefore notice a window that had taken the
        // emulated one.
        EmulatorFixture emulator(0x9170);
        RecordingMessages messages(QStringLiteral("Velkpanel"));
        // Set after the checks in the step. A failed check there returns from the lambda only, so
        // this flag tells the test body that the step got through.
        bool checked = false;
        ModalScript script;
        script.then<CVelkSelectBoard>(chooseDevice(QStringLiteral("DEMO")))
            .then<CVelkpanelDlg>([&](CVelkpanelDlg &window) {
                QVERIFY(window.demoMode());
                QVERIFY(window.session().demoMode());
                QVERIFY(window.board() != nullptr);
                QCOMPARE(window.board()->model, uint16_t(0x9070));
                // The demonstration board has no device behind it; the live case further down
                // expects one.
                QCOMPARE(window.board()->device, nullptr);
                checked = true;
                end(window, Ending::Escape);
            });
        CVelkpanelApp app(&messages);
        // False is the normal return here, also after a run without errors.
        QCOMPARE(app.initInstance(), false);
        QVERIFY(script.finished());
        QCOMPARE(script.unexpected(), QStringList());
        QVERIFY(checked);
        // The emulator was there to be found, so an empty log shows that demonstration mode did
        // not even try to open it.
        QVERIFY(emulator.requests().empty());
        QVERIFY(messages.shown().isEmpty());
    }

    void demoSeedsTheGeneratorFromTheClock() {
        int drawn = -1;
        ModalScript script;
        script.then<CVelkSelectBoard>(chooseDevice(QStringLiteral("DEMO")))
            .then<CVelkpanelDlg>([&](CVelkpanelDlg &window) {
                // Has to be the first number drawn after seeding, since the comparison below draws
                // just one from each candidate seed.
                drawn = window.session().random().next();
                end(window, Ending::Escape);
            });
        // The seeding happens somewhere between the two clock readings, and the second may change
        // meanwhile. Each second in the span is tried as the seed: with 1000 before and 1002
        // after, these are 1000, 1001 and 1002.
        const std::time_t before = std::time(nullptr);
        CVelkpanelApp app;
        app.initInstance();
        const std::time_t after = std::time(nullptr);
        bool seededThen = false;
        for (std::time_t t = before; t <= after; ++t) {
            DemoRandom expected;
            expected.seed(static_cast<uint32_t>(t));
            seededThen |= expected.next() == drawn;
        }
        QVERIFY(seededThen);
    }

    void namesOtherThanExactlyDemoGoToTheLibrary_data() {
        // Served is the name the emulated board answers to, typed the one entered in the
        // selection. When both are "demo" the board opens, which shows that the demonstration name
        // depends on upper case.
        QTest::addColumn<QString>("served");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("missing device") << "velktest0"
                                        << "nosuch" << false;
        // The blank is not trimmed away, so this is an ordinary device name that no board has.
        QTest::newRow("DEMO and a blank") << "velktest0"
                                          << "DEMO " << false;
        QTest::newRow("lower-case demo") << "velktest0"
                                         << "demo" << false;
        // The name is not resolved as a path, which would otherwise lead back to the served board.
        QTest::newRow("a path") << "velktest0"
                                << "../velktest0" << false;
        QTest::newRow("a board named demo") << "demo"
                                            << "demo" << true;
        QTest::newRow("the emulated board") << "VELKpci0"
                                            << "VELKpci0" << true;
    }
    void namesOtherThanExactlyDemoGoToTheLibrary() {
        QFETCH(QString, served);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        EmulatorFixture emulator(0x9070, served.toStdString());
        RecordingMessages messages(QStringLiteral("Velkpanel"));
        bool ownerHidden = false;
        // The owner has to be examined while the message is being shown; once initInstance() has
        // returned the window can no longer be asked.
        messages.onShow([&](const dialogkit::RecordedMessage &message) {
            ownerHidden = dynamic_cast<CVelkpanelDlg *>(message.owner) != nullptr && !message.owner->isVisible();
        });
        // Created before the program runs, because it counts show events from its construction on.
        ShowSpy<CVelkpanelDlg> shown;
        ModalScript script;
        script.then<CVelkSelectBoard>(chooseDevice(typed));
        // The main window's step is queued only where the window should appear. For the other
        // names the script must finish with the selection alone.
        if (opens) {
            script.then<CVelkpanelDlg>([](CVelkpanelDlg &window) {
                QVERIFY(!window.demoMode());
                QVERIFY(window.board() != nullptr && window.board()->device != nullptr);
                end(window, Ending::Escape);
            });
        }
        CVelkpanelApp app(&messages);
        app.initInstance();
        QVERIFY(script.finished());
        QCOMPARE(script.unexpected(), QStringList());
        if (opens) {
            QVERIFY(messages.shown().isEmpty());
            QCOMPARE(shown.shown, 1);
            // One opening is enough: the program does not probe the board first and open it again.
            QCOMPARE(emulator.requestCount(protocol::kOpen), std::size_t(1));
        } else {
            // The brackets make blanks visible: the row with "DEMO " expects "[DEMO ]".
            QCOMPARE(messages.texts(), QStringList{QStringLiteral("Could Not Open Device!! [%1]").arg(typed)});
            QCOMPARE(messages.shown().front().kind, dialogkit::MessageKind::Plain);
            QVERIFY(ownerHidden);
            QCOMPARE(shown.shown, 0);
            // The name is turned down before any request reaches the emulated board, the open
            // request included.
            QVERIFY(emulator.requests().empty());
        }
    }

    void closingTheSelectionGivesAnEmptyNameThatDoesNotOpen() {
        EmulatorFixture emulator;
        RecordingMessages messages(QStringLiteral("Velkpanel"));
        ShowSpy<CVelkpanelDlg> shown;
        ModalScript script;
        // Closes the selection without choosing. The program does not treat this as a wish to
        // quit: it goes on with an empty name, and the usual message follows with nothing between
        // the brackets.
        script.then<CVelkSelectBoard>([](CVelkSelectBoard &selection) { selection.close(); });
        CVelkpanelApp app(&messages);
        app.initInstance();
        QVERIFY(script.finished());
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Could Not Open Device!! []")});
        QCOMPARE(shown.shown, 0);
        QVERIFY(emulator.requests().empty());
    }

    // ---- endings ------------------------------------------------------------

    void everyEndingReleasesTheBoard_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("demo");
        // Two modes with four endings each give eight rows. addRow formats its name like printf,
        // so a failure report names both the ending and the mode.
        for (bool demo : {false, true}) {
            const char *mode = demo ? "demo" : "live";
            QTest::addRow("File > Exit, %s", mode) << Ending::ExitMenu << demo;
            QTest::addRow("Enter, %s", mode) << Ending::Enter << demo;
            QTest::addRow("Esc, %s", mode) << Ending::Escape << demo;
            QTest::addRow("title bar close, %s", mode) << Ending::TitleBarClose << demo;
        }
    }
    void everyEndingReleasesTheBoard() {
        QFETCH(Ending, ending);
        QFETCH(bool, demo);
        EmulatorFixture emulator(0x9070, "VELKpci0");
        bool ran = false;
        ModalScript script;
        script.then<CVelkSelectBoard>(chooseDevice(demo ? QStringLiteral("DEMO") : QStringLiteral("VELKpci0")))
            .then<CVelkpanelDlg>([&](CVelkpanelDlg &window) {
                // Shows that the main window appeared; without it, an empty log in the
                // demonstration rows would prove little.
                ran = true;
                end(window, ending);
            });
        RecordingMessages messages;
        CVelkpanelApp app(&messages);
        app.initInstance();
        QVERIFY(script.finished());
        QVERIFY(ran);
        QCOMPARE(script.unexpected(), QStringList());
        QVERIFY(messages.shown().isEmpty());
        const auto log = emulator.requests();
        if (demo) {
            // Freed, never closed: nothing reached the board (and the sanitizer
            // build would report a handle that was not freed).
            QVERIFY(log.empty());
        } else {
            QVERIFY(!log.empty());
            // A live run must start with the open request and finish with the close request. The
            // count below rules out a second close, for example one from the ending and one from a
            // destructor.
            QCOMPARE(log.front().code, uint32_t(protocol::kOpen));
            QCOMPARE(log.back().code, uint32_t(protocol::kClose));
            QCOMPARE(emulator.requestCount(protocol::kClose), std::size_t(1));
        }
    }

    // ---- menu and dispatch --------------------------------------------------

    void menuOffersOnlyExitAndAboutUntilDialogsAreRegistered() {
        const OperationRegistry none;
        CVelkpanelDlg window(none);
        // Popups without a registered item are left out altogether, not shown empty. Exit and
        // About do not depend on the registry.
        QCOMPARE(menuShape(window), (MenuShape{{"&File", {{"E&xit", 32771}}}, {"Hel&p", {{"A&bout", 32777}}}}));
    }

    void menuHoldsEveryRegisteredCommandInItsPlace() {
        // Listed in menu order, not by number: 32792 belongs right after 32774 in the Heartbeat
        // popup, and 32791 after 32785 in Sync. These are 17 commands; Exit and About are not
        // among them.
        const QList<int> all{32772, 32773, 32774, 32792, 32775, 32776, 32778, 32779, 32780,
                             32781, 32785, 32791, 32786, 32787, 32788, 32789, 32790};
        OperationRegistry registry;
        // The same dialog type serves for every id, so the item texts compared below must come
        // from the menu and not from the dialog's title.
        for (int id : all) registry.add<FakeOperation>(id);
        CVelkpanelDlg window(registry);
        const MenuShape expected{
            {"&File", {{"E&xit", 32771}}},
            {"&Time Info", {{"&Retrieve", 32772}, {"&Set", 32773}}},
            {"&Heartbeat", {{"&Set", 32774}, {"&Check for Interrupt", 32792}}},
            {"&Match", {{"&Check For Match", 32775}, {"&Set Match Time", 32776}}},
            {"&Date", {{"&Set Year", 32778}, {"&Retrieve Gregorian Date", 32779}}},
            {"&Events", {{"&Simulate Time Tag", 32780}, {"&Check For Event", 32781}}},
            {"&Sync", {{"S&tatus", 32785}, {"&Control", 32791}}},
            {"&Propagation", {{"&Set Delay Correction Factor", 32786}}},
            {"Sate&llite",
             {{"Retrieve &Altitude", 32787},
              {"Retrieve &Latitude", 32788},
              {"Retrieve Lon&gitude", 32789},
              {"Retrieve &Satellite Info", 32790}}},
            {"Hel&p", {{"A&bout", 32777}}},
        };
        QCOMPARE(menuShape(window), expected);

        // One registered item shows its popup with that item alone.
        OperationRegistry one;
        // Latitude is the second of four items in its popup, so this also shows that missing
        // neighbours leave no gaps.
        one.add<FakeOperation>(32788);
        CVelkpanelDlg sparse(one);
        QCOMPARE(menuShape(sparse), (MenuShape{{"&File", {{"E&xit", 32771}}},
                                               {"Sate&llite", {{"Retrieve &Latitude", 32788}}},
                                               {"Hel&p", {{"A&bout", 32777}}}}));
    }

    void registryTakesOnlyOperationCommandsOnce() {
        OperationRegistry registry;
        registry.add<FakeOperation>(32775);
        // A second registration throws; it does not replace the first one.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, registry.add<FakeOperation>(32775));
        // Exit, the Help menu's About, the window menu's About and two ids without an operation:
        // each must be refused.
        for (int id : {32771, 32777, 16, 0, 32782})
            QVERIFY_THROWS_EXCEPTION(std::logic_error, registry.add<FakeOperation>(id));
        // The refused calls left nothing behind, as the one good registration is all that is
        // listed.
        QCOMPARE(registry.commandIds(), std::vector<int>{32775});
        // 32772 is a valid command but not registered here, so the result is null and not an
        // exception. Callers have to expect that.
        QVERIFY(!registry.make(32772, Handover{nullptr, false, nullptr}));
        // The program's own table builds: each of its commands once, all in menu 129.
        for (int id : programOperations().commandIds()) QVERIFY(programOperations().contains(id));
    }

    void operationRunsModallyWithTheHandoverAndItsResultIgnored() {
        OperationRegistry registry;
        registry.add<FakeOperation>(32775);
        EmulatorFixture emulator(0x9070, "VELKpci0");
        RecordingMessages messages;
        CVelkpanelDlg *mainWindow = nullptr;
        VelkBoard *handedOver = nullptr;
        // Starts as true, the opposite of what is expected, so the check at the end proves that
        // the dialog received a value.
        bool demoHandedOver = true;
        int runs = 0;
        ModalScript script;
        script.then<CVelkSelectBoard>(chooseDevice(QStringLiteral("VELKpci0")))
            .then<CVelkpanelDlg>([&](CVelkpanelDlg &window) {
                mainWindow = &window;
                menuAction(&window, 32775)->trigger();
            })
            .then<FakeOperation>([&](FakeOperation &operation) {
                ++runs;
                handedOver = operation.board;
                demoHandedOver = operation.demoMode;
                // The parent must be the main window itself, not just some window; the first step
                // noted its address.
                QCOMPARE(operation.parentWidget(), mainWindow);
                QVERIFY(operation.isModal());
                // Compares addresses, so the operation reports through the recorder given to the
                // program. The cast gives both sides of QCOMPARE the same type.
                QCOMPARE(&operation.messages(), static_cast<dialogkit::Messages *>(&messages));
                QTest::keyClick(&operation, Qt::Key_Escape);  // cancelled: nothing follows from it
            })
            .then<CVelkpanelDlg>([&](CVelkpanelDlg &window) {
                QCOMPARE(handedOver, window.board());
                QVERIFY(window.isVisible());
                // Starts the same command again after the cancelled run, which shows that the main
                // window still works and opens another dialog.
                menuAction(&window, 32775)->trigger();
            })
            .then<FakeOperation>([&](FakeOperation &operation) {
                ++runs;
                QTest::keyClick(&operation, Qt::Key_Return);  // accepted: nothing follows either
            })
            .then<CVelkpanelDlg>([](CVelkpanelDlg &window) { end(window, Ending::ExitMenu); });
        CVelkpanelApp app(&messages, registry);
        app.initInstance();
        QVERIFY(script.finished());
        QCOMPARE(script.unexpected(), QStringList());
        QCOMPARE(runs, 2);
        QVERIFY(!demoHandedOver);
        QVERIFY(handedOver != nullptr);
        // Two finished operations do not disturb the ending: the board is still closed last.
        QCOMPARE(emulator.requests().back().code, uint32_t(protocol::kClose));
    }

    // ---- About box ----------------------------------------------------------

    void helpAboutAndTheWindowMenuOpenTheBoxReadingAnew() {
        EmulatorFixture emulator(0x9170, "VELKpci0");
        // Without a zero byte the box reads the firmware four times per opening. The read counts
        // at the end rely on this.
        emulator.board().setFirmware({0x01, 0x02, 0x0A, 0xFF});
        emulator.board().setFpga(3, 12);
        emulator.board().setDriverText("4.2");
        QStringList texts;
        std::vector<std::size_t> firmwareReads;
        // Used for all three openings. It notes the texts and the number of firmware reads so far,
        // then closes the box with Return so that the script can move on.
        const auto look = [&](CAboutDlg &about) {
            texts << about.controlText(1017) + "|" + about.controlText(1018) + "|" + about.controlText(1016);
            firmwareReads.push_back(emulator.requestCount(protocol::kFirmwareVersion));
            QTest::keyClick(&about, Qt::Key_Return);
        };
        ModalScript script;
        script.then<CVelkSelectBoard>(chooseDevice(QStringLiteral("VELKpci0")))
            .then<CVelkpanelDlg>([](CVelkpanelDlg &window) { menuAction(&window, 32777)->trigger(); })
            .then<CAboutDlg>(look)
            .then<CVelkpanelDlg>([](CVelkpanelDlg &window) {
                // A right click on the window offers the About item.
                const QPoint at(40, 60);
                // Carries the position twice, relative to the window and on the screen, as a real
                // right click does.
                QContextMenuEvent click(QContextMenuEvent::Mouse, at, window.mapToGlobal(at));
                QApplication::sendEvent(&window, &click);
            })
            .then<QMenu>([](QMenu &menu) {
                QCOMPARE(menu.actions().size(), 1);
                QAction *about = menu.actions().front();
                QCOMPARE(about->text(), QStringLiteral("&About Velkpanel..."));
                QCOMPARE(about->objectName(), QStringLiteral("16"));
                // The item has to be made active first, since Return in a menu triggers the active
                // one.
                menu.setActiveAction(about);
                QTest::keyClick(&menu, Qt::Key_Return);
            })
            .then<CAboutDlg>(look)
            .then<CVelkpanelDlg>([](CVelkpanelDlg &window) {
                // With the low four bits cleared 0x001F becomes 0x0010, which is 16, the id of the
                // About item in the window's menu.
                window.sendSystemCommand(0x001F);  // the low four bits do not count
            })
            .then<CAboutDlg>(look)
            .then<CVelkpanelDlg>([](CVelkpanelDlg &window) {
                // 0x0020 stays 0x0020 after clearing the low bits and does not match 16. The
                // script has no further About step, so a box opened here would upset the run.
                window.sendSystemCommand(0x0020);  // not the About item
                end(window, Ending::ExitMenu);
            });
        RecordingMessages messages;
        CVelkpanelApp app(&messages);
        app.initInstance();
        QVERIFY(script.finished());
        QCOMPARE(script.unexpected(), QStringList());
        QCOMPARE(texts, QStringList(3, QStringLiteral("4.2|03-12|01-02-0A-FF")));
        // The count runs on over the whole program run: four reads for each of three openings.
        // Remembered versions would give 4, 4, 4.
        QCOMPARE(firmwareReads, (std::vector<std::size_t>{4, 8, 12}));
    }

    void aboutInDemonstrationShowsDemo() {
        QStringList texts;
        ModalScript script;
        script.then<CVelkSelectBoard>(chooseDevice(QStringLiteral("DEMO")))
            .then<CVelkpanelDlg>([](CVelkpanelDlg &window) { menuAction(&window, 32777)->trigger(); })
            .then<CAboutDlg>([&](CAboutDlg &about) {
                texts << about.controlText(1016) << about.controlText(1017) << about.controlText(1018);
                QTest::keyClick(&about, Qt::Key_Escape);
            })
            .then<CVelkpanelDlg>([](CVelkpanelDlg &window) { end(window, Ending::Escape); });
        CVelkpanelApp app;
        app.initInstance();
        QVERIFY(script.finished());
        // All three fields show the same word, so their order in the list does not matter here.
        QCOMPARE(texts, QStringList(3, QStringLiteral("DEMO")));
    }

    // ---- the window itself --------------------------------------------------

    void windowHasItsCaptionSizeIconAndPicture() {
        CVelkpanelDlg window;
        // There is no start-up in this test, so the window gets its board by hand; the true marks
        // it as a demonstration, which the session must then report.
        window.adoptBoard(makeDemonstrationBoard(), true);
        QVERIFY(window.session().demoMode());
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("VELK/ORBA Control Utility"));
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.windowType(), Qt::Window);
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));

        // The expected size is worked out from the window's own font, since dialog units grow with
        // it. Fixed pixel numbers would fail on systems with other fonts.
        const dialogkit::DialogUnits units = dialogkit::dialogUnitsFor(window.font());
        auto *picture = window.controlAs<QLabel>(kMainPictureControl);
        QCOMPARE(picture->geometry(), units.toPixels(0, 0, 325, 271));
        // The client area starts below the menu bar, and the picture at its origin.
        QCOMPARE(picture->mapTo(&window, QPoint(0, 0)).y(), window.findChild<QMenuBar *>()->height());
        const QImage shown = picture->pixmap().toImage();
        QCOMPARE(shown.size(), picture->size());
        const QImage original = boardPicture();
        // Pixels can be compared one to one only while the picture is not scaled down, which
        // happens when the area is smaller than the picture. The last point, (487, 438), is the
        // bottom right corner of a picture of 488 by 439.
        if (picture->width() >= original.width() && picture->height() >= original.height()) {
            for (QPoint p : {QPoint(0, 0), QPoint(240, 200), QPoint(487, 438)})
                QCOMPARE(shown.pixel(p), original.pixel(p));
        }
        window.close();
        QVERIFY(!window.isVisible());
    }

    // The picture carried in the program is the one the artwork code draws.
    void theCarriedPictureIsTheDrawnOne() {
        const QImage carried = boardPicture();
        QCOMPARE(carried.size(), QSize(kPictureWidth, kPictureHeight));
        // QImage treats images of different formats as unequal even when they look the same, so
        // the drawn picture is converted first. After a change to the drawing code the carried
        // data must be made again, or this fails.
        QVERIFY(carried == drawBoardPicture().convertToFormat(QImage::Format_RGB32));
    }

    // Taken for a client area, the carried picture is the picture filled or
    // scaled to it, whether the carried pixels reach that far or not.
    void theCarriedPictureFillsAnyClientArea_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("same size") << QSize(kPictureWidth, kPictureHeight);
        QTest::newRow("wider font") << QSize(569, 440);
        QTest::newRow("as far as carried") << QSize(kCarriedWidth, kCarriedHeight);
        // One pixel beyond the carried width, the smallest step at which the carried pixels no
        // longer reach far enough. The next row does the same for the height.
        QTest::newRow("wider than carried") << QSize(kCarriedWidth + 1, 470);
        QTest::newRow("taller than carried") << QSize(600, kCarriedHeight + 9);
        QTest::newRow("narrower font") << QSize(407, 440);
    }
    void theCarriedPictureFillsAnyClientArea() {
        QFETCH(QSize, client);
        const QImage taken = boardPictureForClient(client);
        QCOMPARE(taken.size(), client);
        // The picture filled or scaled in the ordinary way is the reference, so the quicker route
        // over the carried pixels must not differ from it in a single pixel.
        QVERIFY(taken == pictureForClient(boardPicture(), client));
    }

    // The client area of a usual dialog font takes the carried pixels where
    // they lie, without a copy (what keeps the picture out of the start-up).
    void aUsualClientAreaTakesTheCarriedPixelsWhereTheyLie() {
        const QResource carried(QStringLiteral(":/velkpanel/board.rgb32"));
        QVERIFY(carried.isValid());
        const QImage taken = boardPictureForClient(QSize(569, 440));
        // Equal addresses prove that nothing was copied. constBits() is needed for this, because
        // bits() may detach the image and return the address of a new copy.
        QCOMPARE(static_cast<const void *>(taken.constBits()), static_cast<const void *>(carried.data()));
    }

    void pictureFillsTheClientAreaFromItsOrigin_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("same size") << QSize(488, 439);
        QTest::newRow("wider font") << QSize(569, 440);
        QTest::newRow("narrower font") << QSize(407, 440);
    }
    void pictureFillsTheClientAreaFromItsOrigin() {
        QFETCH(QSize, client);
        QImage picture(488, 439, QImage::Format_RGB32);
        // Red follows x and green follows y, so a pixel in the wrong place has the wrong colour.
        // Blue is 77 throughout, for the scaled case below.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, 77));
        const QImage result = pictureForClient(picture, client);
        QCOMPARE(result.size(), client);
        if (client.width() >= picture.width() && client.height() >= picture.height()) {
            // The unscaled picture must lie at the origin. The conversion puts both sides in one
            // format, without which equal pixels would compare as different.
            QCOMPARE(result.copy(QRect(QPoint(0, 0), picture.size())), picture.convertToFormat(result.format()));
            // The edges carry the backdrop on.
            for (int x = picture.width(); x < client.width(); x += 20)
                QCOMPARE(result.pixel(x, 100), picture.pixel(picture.width() - 1, 100));
            QCOMPARE(result.pixel(client.width() - 1, client.height() - 1),
                     picture.pixel(picture.width() - 1, picture.height() - 1));
        } else {
            // Scaled down to fit, proportions kept: the top-left colour stays.
            QCOMPARE(qBlue(result.pixel(0, 0)), 77);
            // For a width of 407 this is 439 * 407 / 488 = 366 in whole numbers. Row 368 lies
            // below the scaled picture and must repeat row 365, its last one, so the rest of the
            // area continues the bottom edge.
            const int scaledHeight = picture.height() * client.width() / picture.width();
            QCOMPARE(result.pixel(client.width() / 2, scaledHeight + 2),
                     result.pixel(client.width() / 2, scaledHeight - 1));
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
