#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/my_app.h"
#include "app/routes.h"
#include "classroom/class_room.h"
#include "common/app_bar.h"
#include "common/notices.h"
#include "home/home.h"
#include "login/login.h"
#include "menu/menu.h"
#include "test_env.h"

class TestShell : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    Overlay* openMenu() {
        auto* screen = qobject_cast<Screen*>(env->nav()->top());
        ui::click(ui::find<QAbstractButton>(screen->appBar(), "menuButton"));
        Overlay* drawer = ui::overlay(screen, "drawer");
        return drawer;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/apitoken", ScriptedReply::text("fresh-token"));
    }
    void cleanup() { env.reset(); }

    void firstStartGoesToLoginWithNoWayBack() {
        env->startApp();
        QVERIFY(env->top<Home>());  // the dashboard is drawn first
        QVERIFY(ui::waitUntil([&] { return env->top<Login>() != nullptr; }));
        QCOMPARE(env->nav()->count(), 1);
        QVERIFY(!env->top<Login>()->canGoBack());
        QVERIFY(!env->top<Login>()->appBar()->showsBack());
    }

    void everyNewDashboardResetsTheLanguageToLao() {
        env->loggedIn();
        QVERIFY(env->translation.switchLang("en"));
        env->prefs->setLang("en");
        env->startApp();
        QVERIFY(ui::waitUntil([&] { return env->translation.current() == "lo"; }));
        QCOMPARE(env->prefs->lang(), std::optional<QString>("Lao"));
        QCOMPARE(env->prefs->langCode(), std::optional<QString>("lo"));
        QVERIFY(env->settle());
        QVERIFY(env->top<Home>());  // logged in: the dashboard stays
        QCOMPARE(env->top<Home>()->appBar()->title(), QStringLiteral("ໜ້າຫຼັກ"));
    }

    void aTeacherWithoutTokenStillSeesTheDashboard() {
        env->prefs->setUserId(3);
        env->startApp();
        QVERIFY(env->settle());
        QVERIFY(env->top<Home>());
        QCOMPARE(env->server.countFor("api/apitoken"), 0);
    }

    void cardsPushModulesAndBackReturnsToTheSameDashboard_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("title");
        QTest::newRow("class room") << "cardClassRoom"
                                    << "Class room";
        QTest::newRow("subject") << "cardSubject"
                                 << "Subject";
        QTest::newRow("absent") << "cardAbsent"
                                << "Check Absent";
        QTest::newRow("activity") << "cardActivity"
                                  << "Activities";
        QTest::newRow("exam") << "cardExam"
                              << "Class exam";
        QTest::newRow("report") << "cardReport"
                                << "Report Score";
    }
    void cardsPushModulesAndBackReturnsToTheSameDashboard() {
        QFETCH(QString, card);
        QFETCH(QString, title);
        env->loggedIn();
        env->startApp();
        QVERIFY(env->settle());
        Home* home = env->top<Home>();
        QVERIFY(home);
        env->translation.switchLang("en");
        ui::click(ui::find<QAbstractButton>(home, card));
        auto* module = qobject_cast<Screen*>(env->nav()->top());
        QVERIFY(module && module != home);
        QCOMPARE(module->appBar()->title(), title);
        QVERIFY(module->appBar()->showsBack());
        QVERIFY(module->appBar()->showsMenu());
        ui::click(ui::find<QAbstractButton>(module->appBar(), "backButton"));
        QCOMPARE(env->nav()->top(), home);
        QVERIFY(env->settle());
        QCOMPARE(env->translation.current(), QStringLiteral("en"));  // no second login test
    }

    void menuEntriesReplaceTheWholeStack_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("home") << "menuHome"
                              << "ໜ້າຫຼັກ";
        QTest::newRow("class room") << "menuClassRoom"
                                    << "ຫ້ອງຮຽນ";
        QTest::newRow("subject") << "menuSubject"
                                 << "ວິຊາ";
        QTest::newRow("absent") << "menuAbsent"
                                << "ກວດການຂາດຮຽນ";
        QTest::newRow("activity") << "menuActivity"
                                  << "ກິດຈະກຳ";
        QTest::newRow("exam") << "menuExam"
                              << "ຫ້ອງສອບເສັງ";
        QTest::newRow("report") << "menuReport"
                                << "ລາຍງານຄະແນນ";
    }
    void menuEntriesReplaceTheWholeStack() {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        env->loggedIn();
        env->startApp();
        QVERIFY(env->settle());
        ui::click(ui::find<QAbstractButton>(env->top<Home>(), "cardSubject"));
        QCOMPARE(env->nav()->count(), 2);
        Overlay* drawer = openMenu();
        QVERIFY(drawer);
        QPointer<QWidget> before = env->nav()->top();
        ui::click(ui::find<QAbstractButton>(drawer, entry));
        QVERIFY(ui::waitUntil(
            [&] { return before.isNull(); }));  // the old screen and its menu are gone
        QCOMPARE(env->nav()->count(), 1);
        auto* screen = qobject_cast<Screen*>(env->nav()->top());
        QCOMPARE(screen->appBar()->title(), title);
        QVERIFY(!screen->appBar()->showsBack());
        QVERIFY(screen->appBar()->showsMenu());
    }

    // A destination added to the table appears on the dashboard and in the menu, in order.
    void theDashboardAndTheMenuFollowTheDestinationTable() {
        env->loggedIn();
        env->startApp();
        QVERIFY(env->settle());
        QStringList cards, entries;
        for (const routes::Destination& d : routes::destinations()) {
            if (d.cardIcon) cards << QStringLiteral("card") + d.id;
            if (d.menuIcon) entries << QStringLiteral("menu") + d.id;
        }
        entries << "menuAbout"
                << "menuLogout";
        QCOMPARE(cards.size(), 6);
        QStringList shownCards;
        const auto* grid = qobject_cast<QGridLayout*>(
            ui::find<QAbstractButton>(env->top<Home>(), "cardClassRoom")->parentWidget()->layout());
        QVERIFY(grid);
        for (int i = 0; i < grid->count(); ++i)
            shownCards << grid->itemAt(i)->widget()->objectName();
        QCOMPARE(shownCards, cards);
        QStringList shownEntries;
        for (auto* b : openMenu()->findChildren<QPushButton*>())
            if (b->objectName().startsWith("menu")) shownEntries << b->objectName();
        QCOMPARE(shownEntries, entries);
    }

    void choosingTheSameModuleAgainMakesANewScreen() {
        env->loggedIn();
        env->startApp();
        QVERIFY(env->settle());
        ui::click(ui::find<QAbstractButton>(openMenu(), "menuClassRoom"));
        QPointer<QWidget> first = env->nav()->top();
        ui::click(ui::find<QAbstractButton>(openMenu(), "menuClassRoom"));
        QVERIFY(ui::waitUntil([&] { return first.isNull(); }));
        QVERIFY(env->top<ClassRoom>());
    }

    void aboutDoesNothing() {
        env->loggedIn();
        env->startApp();
        QVERIFY(env->settle());
        QWidget* home = env->nav()->top();
        Overlay* drawer = openMenu();
        ui::click(ui::find<QAbstractButton>(drawer, "menuAbout"));
        QVERIFY(env->settle());
        QCOMPARE(env->nav()->top(), home);
        QCOMPARE(ui::overlays(home), QList<Overlay*>{drawer});
    }

    void menuLanguageSwitchIsStoredAndUndoneByTheNextDashboard() {
        env->loggedIn();
        env->startApp();
        QVERIFY(env->settle());
        Overlay* drawer = openMenu();
        ui::click(ui::find<QAbstractButton>(drawer, "langEnglish"));
        QCOMPARE(env->translation.current(), QStringLiteral("en"));
        QCOMPARE(env->prefs->lang(), std::optional<QString>("en"));
        QCOMPARE(env->prefs->langCode(), std::optional<QString>("en"));
        // The menu stays open and is redrawn in English.
        QVERIFY(ui::overlay(env->nav()->top(), "drawer"));
        QVERIFY(ui::visibleTexts(drawer).contains("Logout"));
        // Entry labels are bold 18 point.
        for (QLabel* label : drawer->findChildren<QLabel*>()) {
            if (label->text() != QLatin1String("Logout")) continue;
            QCOMPARE(label->font().pointSize(), 18);
            QVERIFY(label->font().bold());
        }
        QCOMPARE(env->top<Home>()->appBar()->title(), QStringLiteral("Home"));
        ui::click(ui::find<QAbstractButton>(drawer, "menuHome"));
        QVERIFY(ui::waitUntil([&] { return env->translation.current() == "lo"; }));
        QCOMPARE(env->top<Home>()->appBar()->title(), QStringLiteral("ໜ້າຫຼັກ"));
    }

    void logoutClearsTheStoreAndLeavesOnlyTheLoginScreen() {
        env->loggedIn(9, "old-token");
        env->prefs->setUser(R"({"id":9,"first_name":"Noy"})");
        env->startApp();
        QVERIFY(env->settle());
        ui::click(ui::find<QAbstractButton>(env->top<Home>(), "cardReport"));
        ui::click(ui::find<QAbstractButton>(openMenu(), "menuLogout"));
        QVERIFY(ui::waitUntil([&] { return env->top<Login>() != nullptr; }));
        QCOMPARE(env->nav()->count(), 1);
        // The old token is revoked on the server, sent before the store was cleared.
        QVERIFY(env->server.waitFor("api/logout"));
        QCOMPARE(env->server.last("api/logout").names(), QStringList{"tokenID"});
        QCOMPARE(env->server.last("api/logout").value("tokenID"), QStringLiteral("old-token"));
        QCOMPARE(env->prefs->userId(), std::nullopt);
        QCOMPARE(env->prefs->user(), std::nullopt);
        QVERIFY(env->server.waitFor("api/apitoken"));
        QVERIFY(ui::waitUntil(
            [&] { return env->prefs->apiToken() == std::optional<QString>("fresh-token"); }));
        QCOMPARE(env->prefs->lang(),
                 std::optional<QString>("Lao"));  // written again by the new dashboard
        QVERIFY(!env->top<Login>()->appBar()->showsBack());
    }

    // Logging out offline: the revocation that could not be sent is nobody's notice on
    // the new login screen.
    void logoutOfflineRaisesNoNoticeOnTheLoginScreen() {
        env->server.on("api/logout", ScriptedReply::networkFailure());
        env->loggedIn(9, "old-token");
        env->startApp();
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }));
        // Requests of the application itself, left by earlier cases, stay uncounted.
        auto appRequests = [] {
            return QCoreApplication::instance()
                ->findChildren<QObject*>(QStringLiteral("pendingReply"), Qt::FindDirectChildrenOnly)
                .size();
        };
        const auto before = appRequests();
        ui::click(ui::find<QAbstractButton>(openMenu(), "menuLogout"));
        QVERIFY(ui::waitUntil([&] { return env->top<Login>() != nullptr; }));
        QVERIFY(env->server.waitFor("api/logout"));
        QVERIFY(env->server.waitFor("api/apitoken"));
        // The logout's answer (a failure) has been handled, and the login's token too.
        QVERIFY(ui::waitUntil([&] {
            Login* login = env->top<Login>();
            return login && !login->tokenLoading() && ui::allAnswered(login) &&
                   appRequests() <= before;
        }));
        QCOMPARE(env->app()->notices()->currentText(), QString());
        QVERIFY(!env->app()->notices()->isVisible());
    }
};

SORVANE_TEST_MAIN(TestShell)
#include "test_shell.moc"
