#include <QBuffer>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "exam/question.h"
#include "exam/remote_image.h"
#include "test_env.h"

namespace {

const char* const kExamRoom = R"(
  {"id": "41", "subject_id": "21", "start_time": "2024-03-05 08:00:00", "end_time": "2024-03-05 09:30:00",
   "url_answer": "O0lI1aB7xQ", "time_answer": "90",
   "subject": {"id": "21", "title": "Maths", "classRoom": {"id": 8, "class_room_name": "5A"}}})";
// Newest first: a text question with B marked, a question that is a picture, and one more.
const char* const kQuestions = R"([
  {"id": "63", "exam_id": "41", "question": "12 + 30 = ?", "answers": [
    {"id": "1", "answer": "32", "answer_true": "0"}, {"id": "2", "answer": "42", "answer_true": "1"},
    {"id": "3", "answer": "52", "answer_true": "0"}, {"id": "4", "answer": "24", "answer_true": "0"}]},
  {"id": "62", "exam_id": "41", "question": "shape.png", "answers": [
    {"id": "5", "answer": "triangle", "answer_true": "0"}, {"id": "6", "answer": "square.PNG", "answer_true": "0"},
    {"id": "7", "answer": "circle.JPG", "answer_true": "0"}, {"id": "8", "answer": "line", "answer_true": "1"}]},
  {"id": "61", "exam_id": "41", "question": "Which word is a verb?", "answers": [
    {"id": "9", "answer": "run", "answer_true": "1"}, {"id": "10", "answer": "table", "answer_true": "0"},
    {"id": "11", "answer": "blue.Jpg", "answer_true": "0"}, {"id": "12", "answer": "slowly", "answer_true": "0"}]}
])";

Json questions() { return Json::parse(kQuestions); }

QByteArray png(int width = 40, int height = 30) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ScriptedReply picture(const QByteArray& bytes = png()) {
    ScriptedReply r = ScriptedReply::text(bytes);
    r.contentType = "image/png";
    return r;
}

}  // namespace

class TestQuestion : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir files;

    Question* open() {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Question(Json::parse(kExamRoom), "Maths", "5A");
        env->nav()->push(screen);
        if (!ui::waitUntil([&] { return screen->table()->rowCount() == 3; })) return nullptr;
        return screen;
    }
    void chooseLetter(Question* s, int index) {
        QComboBox* combo = ui::find<DropdownField>(s, "correctDropdown")->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    void fill(Question* s, const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i) s->setInputText(Question::slotNames()[i], texts[i]);
    }
    QStringList inputs(Question* s) {
        QStringList out;
        for (const QString& slot : Question::slotNames()) out << s->inputText(slot);
        return out;
    }
    QStringList images(Question* s) {
        QStringList out;
        for (const QString& slot : Question::slotNames()) out << s->slotImage(slot);
        return out;
    }
    QAbstractButton* button(Question* s) { return ui::find<QAbstractButton>(s, "questionButton"); }
    bool loadingShown(Question* s) { return ui::overlay(s, "loadingDialog") != nullptr; }
    // A file on disk to pick, `size` bytes of a picture.
    PickedFile file(const QString& name, qint64 size = -1) {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes = png();
        if (size >= 0) bytes = bytes.leftJustified(size, '\0', true);
        f.write(bytes);
        return PickedFile{name, path};
    }
    QList<QStringList> numbersAndTexts(Question* s) {
        QList<QStringList> out;
        for (const QStringList& row : ui::rows(s->table())) out << QStringList{row[0], row[1]};
        return out;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listquestion", ScriptedReply::json(questions()));
        env->server.on("/files/shape.png", picture());
        env->server.on("/files/square.PNG", picture());
        env->server.on("/files/circle.JPG", picture());
    }
    void cleanup() { env.reset(); }

    // The header cells are centred and bold, whatever their column's alignment.
    void headerCellsAreCentredAndBold() {
        Question* screen = open();
        QVERIFY(screen);
        QHeaderView* header = screen->table()->horizontalHeader();
        QVERIFY(header->font().bold());
        for (int c = 0; c < screen->table()->columnCount(); ++c) {
            const int align = screen->table()
                                  ->model()
                                  ->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)
                                  .toInt();
            QCOMPARE(align & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
        }
    }

    void opensWithTheExamRoomsQuestionsNumberedDown() {
        Question* screen = open();
        QVERIFY(screen);
        const RecordedRequest r = env->server.last("api/listquestion");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "exam_id"}));
        QCOMPARE(r.value("subject_id"), QStringLiteral("21"));
        QCOMPARE(r.value("exam_id"), QStringLiteral("41"));
        const QList<QStringList> expected{
            {"3", "12 + 30 = ?"}, {"2", ""}, {"1", "Which word is a verb?"}};
        QCOMPARE(numbersAndTexts(screen), expected);
        screen->ListQuestion();
        QVERIFY(env->server.waitFor("api/listquestion", 2));
        QVERIFY(env->settle());
        QCOMPARE(numbersAndTexts(screen), expected);
        env->translation.switchLang("en");
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Questions"));
        QCOMPARE(screen->headerText(),
                 QStringLiteral("Class Room: 5A, Subject: Maths, Exam Code: O0lI1aB7xQ"));
        QStringList headers;
        for (int i = 0; i < screen->table()->columnCount(); ++i)
            headers << screen->table()->headerText(i);
        QCOMPARE(headers, (QStringList{"No.", "Question", "Answers", ""}));
        QCOMPARE(button(screen)->text(), QStringLiteral("Create question"));
        QVERIFY(env->console.isEmpty());
    }

    void anEmptyListShowsNoTable() {
        env->server.on("api/listquestion", ScriptedReply::json(Json::array()));
        env->loggedIn();
        env->startApp();
        auto* screen = new Question(Json::parse(kExamRoom), "Maths", "5A");
        env->nav()->push(screen);
        QVERIFY(env->server.waitFor("api/listquestion"));
        QVERIFY(env->settle());
        QVERIFY(!screen->table()->isVisible());
    }

    void creatingSendsTheFieldsAndResetsTheForm() {
        Question* screen = open();
        QVERIFY(screen);
        fill(screen, {"ສີຫຍັງ?", "red", "green", "blue", "black"});
        chooseLetter(screen, 2);
        QCOMPARE(screen->correctLetter(), QStringLiteral("ຄ"));  // the letters are translated
        env->server.once("api/creatquestion", ScriptedReply::json(questions().at(0)).after(100));
        ui::click(button(screen));
        QVERIFY(loadingShown(screen));
        QVERIFY(env->server.waitFor("api/creatquestion"));
        const RecordedRequest r = env->server.last("api/creatquestion");
        QCOMPARE(r.names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "exam_id", "question",
                              "answer1", "answer2", "answer3", "answer4", "answer_correct"}));
        QCOMPARE(r.value("subject_id"), QStringLiteral("21"));
        QCOMPARE(r.value("exam_id"), QStringLiteral("41"));
        QCOMPARE(r.value("question"), QStringLiteral("ສີຫຍັງ?"));
        QCOMPARE(r.value("answer1"), QStringLiteral("red"));
        QCOMPARE(r.value("answer4"), QStringLiteral("black"));
        QCOMPARE(r.value("answer_correct"), QStringLiteral("3"));
        QVERIFY(env->server.waitFor("api/listquestion", 2));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QCOMPARE(inputs(screen), (QStringList{"", "", "", "", ""}));
        QCOMPARE(screen->correctLetter(), QString());
        QVERIFY(ui::overlays(screen).isEmpty());  // no alert after a create
        QVERIFY(env->console.isEmpty());
    }

    void enterInAnAnswerSavesLikeTheButton() {
        Question* screen = open();
        QVERIFY(screen);
        auto* answerD = ui::find<QLineEdit>(ui::find<QWidget>(screen, "answerInput4"), "input");
        // An unfinished form only shows its messages.
        screen->setInputText("qt", "2 + 2 = ?");
        QTest::keyClick(answerD, Qt::Key_Return);
        QCOMPARE(ui::find<Field>(screen, "answerInput1")->errorText(),
                 QStringLiteral("ກະລຸນາປ້ອນຄຳຕອບ ກ"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/creatquestion"), 0);

        fill(screen, {"2 + 2 = ?", "3", "4", "5", "6"});
        chooseLetter(screen, 1);
        env->server.once("api/creatquestion", ScriptedReply::json(questions().at(0)));
        QTest::keyClick(answerD, Qt::Key_Return);
        QVERIFY(env->server.waitFor("api/creatquestion"));
        QCOMPARE(env->server.last("api/creatquestion").value("answer_correct"),
                 QStringLiteral("2"));
        QVERIFY(ui::waitUntil([&] { return screen->inputText("asw4").isEmpty(); }));
    }

    void anEmptyFormIsRefused() {
        Question* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        screen->setInputText("asw2", "only B");
        ui::click(button(screen));
        QCOMPARE(ui::find<Field>(screen, "questionInput")->errorText(),
                 QStringLiteral("Please input question"));
        QCOMPARE(ui::find<Field>(screen, "answerInput1")->errorText(),
                 QStringLiteral("Please input answer A"));
        QCOMPARE(ui::find<Field>(screen, "answerInput2")->errorText(), QString());
        QCOMPARE(ui::find<Field>(screen, "answerInput4")->errorText(),
                 QStringLiteral("Please input answer D"));
        QCOMPARE(ui::find<Field>(screen, "correctDropdown")->errorText(),
                 QStringLiteral("Please select correct answer"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/creatquestion"), 0);
    }

    void editingSendsTheLoadedAnswersInTheirKeyOrder() {
        Question* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        ui::clickCell(screen->table(), 0, 3, 1);
        QCOMPARE(screen->editingId(), 63);
        QCOMPARE(inputs(screen), (QStringList{"12 + 30 = ?", "32", "42", "52", "24"}));
        QCOMPARE(screen->correctLetter(), QStringLiteral("ຂ"));  // B, as the screen opened in Lao
        QCOMPARE(ui::find<DropdownField>(screen, "correctDropdown")->value(), QStringLiteral("ຂ"));
        QCOMPARE(button(screen)->text(), QStringLiteral("Edit question"));
        screen->setInputText("asw4", "34");

        // A failed edit keeps the form and the editing id.
        env->server.once("api/editquestion", ScriptedReply::json({{"error", "no"}}, 422));
        ui::click(button(screen));
        QVERIFY(
            ui::waitUntil([&] { return env->console == QStringList{"Wrong Create Question"}; }));
        QCOMPARE(screen->editingId(), 63);
        QCOMPARE(inputs(screen).last(), QStringLiteral("34"));

        env->server.once("api/editquestion", ScriptedReply::json(questions().at(0)));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/editquestion", 2));
        const RecordedRequest r = env->server.last("api/editquestion");
        QStringList expected{"tokenID",  "teacher_id",     "subject_id", "exam_id",
                             "question", "answer1",        "answer2",    "answer3",
                             "answer4",  "answer_correct", "question_id"};
        for (int i = 0; i < 4; ++i)
            for (const char* key : {"id", "answer", "answer_true"})
                expected << QStringLiteral("answers[%1][%2]").arg(i).arg(QLatin1String(key));
        QCOMPARE(r.names(), expected);
        QCOMPARE(r.value("answer_correct"), QStringLiteral("2"));
        QCOMPARE(r.value("question_id"), QStringLiteral("63"));
        QCOMPARE(r.value("answer4"), QStringLiteral("34"));
        QCOMPARE(r.value("answers[0][answer]"), QStringLiteral("32"));
        QCOMPARE(r.value("answers[1][answer_true]"), QStringLiteral("1"));
        QCOMPARE(r.value("answers[3][answer]"), QStringLiteral("24"));  // as loaded, not as typed
        QVERIFY(ui::waitUntil([&] { return screen->editingId() == 0; }));
        QVERIFY(env->server.waitFor("api/listquestion", 2));
        QCOMPARE(inputs(screen), (QStringList{"", "", "", "", ""}));
        QCOMPARE(screen->loadedAnswers(), Json::array());
        QVERIFY(ui::visibleTexts(ui::overlay(screen, "alertDone")).contains("Changes saved"));
        QCOMPARE(button(screen)->text(), QStringLiteral("Create question"));

        // A new question after an edit sends no "answers" fields.
        fill(screen, {"q", "a", "b", "c", "d"});
        chooseLetter(screen, 0);
        env->server.once("api/creatquestion", ScriptedReply::json(questions().at(0)));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/creatquestion"));
        const QStringList names = env->server.last("api/creatquestion").names();
        QCOMPARE(names.last(), QStringLiteral("answer_correct"));
        QCOMPARE(env->server.last("api/creatquestion").value("answer_correct"),
                 QStringLiteral("1"));
    }

    void editLoadSetsTheImageSlots() {
        Question* screen = open();
        QVERIFY(screen);
        screen->selecteditExam(questions().at(1));
        QCOMPARE(images(screen), (QStringList{"shape.png", "", "square.PNG", "circle.JPG", ""}));
        QCOMPARE(inputs(screen),
                 (QStringList{"shape.png", "triangle", "square.PNG", "circle.JPG", "line"}));
        QCOMPARE(screen->correctLetter(), QStringLiteral("ງ"));
        QVERIFY(ui::find<QWidget>(screen, "imageView_qt")->isVisible());
        QVERIFY(!ui::find<QWidget>(screen, "questionInput")->isVisible());
        QVERIFY(ui::find<QWidget>(screen, "answerInput1")->isVisible());
        QVERIFY(!ui::find<QWidget>(screen, "answerInput2")->isVisible());
        // "blue.Jpg" is not an image name: the letters' case counts.
        screen->selecteditExam(questions().at(2));
        QCOMPARE(images(screen), (QStringList{"", "", "", "", ""}));
        QCOMPARE(inputs(screen).at(3), QStringLiteral("blue.Jpg"));
        QVERIFY(ui::find<QWidget>(screen, "questionInput")->isVisible());
        QVERIFY(screen->findChildren<RemoteImage*>("picture_qt").isEmpty());
        QCOMPARE(screen->correctLetter(), QStringLiteral("ກ"));
        // A question whose answers mark none leaves the letter to be chosen again.
        Json unmarked = questions().at(2);
        for (Json& a : unmarked["answers"]) a["answer_true"] = "0";
        screen->selecteditExam(unmarked);
        QCOMPARE(screen->correctLetter(), QString());
    }

    void uploadsAcceptOnlyPictureEndings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("photo.PNG") << "photo.PNG" << true;
        QTest::newRow("scan.jpg") << "scan.jpg" << true;
        QTest::newRow("photo.jpeg") << "photo.jpeg" << false;
        QTest::newRow("photo.Png") << "photo.Png" << false;
        QTest::newRow("no extension") << "photo" << false;
        QTest::newRow("png alone") << "png" << true;  // the whole name is its last part
    }
    void uploadsAcceptOnlyPictureEndings() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        Question* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        env->server.on("api/uploadimage", ScriptedReply::text("ab12.png"));
        env->picker.next(file(name));
        screen->uploadImage("asw3");
        if (accepted) {
            QVERIFY(env->server.waitFor("api/uploadimage"));
            QVERIFY(ui::waitUntil([&] { return screen->slotImage("asw3") == "ab12.png"; }));
            QVERIFY(!loadingShown(screen));
            QCOMPARE(env->console, QStringList{"ab12.png"});
            return;
        }
        QVERIFY(!loadingShown(screen));
        Overlay* alert = ui::overlay(screen, "fileError");
        QVERIFY(alert);
        QVERIFY(ui::visibleTexts(alert).contains(
            "Your file is not an image file\nThe extension must be png or jpg"));
        QCOMPARE(env->console, QStringList{"Errors valudate extension"});
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/uploadimage"), 0);
        QCOMPARE(images(screen), (QStringList{"", "", "", "", ""}));
    }

    void anUploadedAnswerIsSavedUnderItsStoredName() {
        Question* screen = open();
        QVERIFY(screen);
        env->server.once("api/uploadimage", ScriptedReply::text("c0ffee.png").after(100));
        env->server.on("/files/c0ffee.png", picture());
        env->picker.next(file("scan.jpg"));
        ui::find<QLineEdit>(ui::find<QWidget>(screen, "answerInput3"), "input")
            ->findChild<QAction*>("upload_asw3")
            ->trigger();
        QVERIFY(loadingShown(screen));
        QVERIFY(env->server.waitFor("api/uploadimage"));
        const RecordedRequest r = env->server.last("api/uploadimage");
        QCOMPARE(r.names(), (QStringList{"tokenID", "class_room_id", "uploadimg"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-123"));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("41"));  // the exam room's id
        QCOMPARE(r.part("uploadimg")->fileName, QStringLiteral("scan.jpg"));
        QCOMPARE(r.part("uploadimg")->headers.value("content-type"),
                 QByteArray("application/octet-stream"));
        QCOMPARE(r.part("uploadimg")->value, png());
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QCOMPARE(screen->slotImage("asw3"), QStringLiteral("c0ffee.png"));
        QVERIFY(!ui::find<QWidget>(screen, "answerInput3")->isVisible());
        QVERIFY(ui::find<QWidget>(screen, "imageView_asw3")->isVisible());
        auto* shown = ui::find<RemoteImage>(screen, "picture_asw3");
        QVERIFY(shown);
        QVERIFY(ui::waitUntil([&] { return shown->state() == ImageCache::State::Ready; }));
        QCOMPARE(shown->property("state").toString(), QStringLiteral("ready"));

        fill(screen, {"Which one?", "a", "b"});
        screen->setInputText("asw4", "d");
        chooseLetter(screen, 2);
        env->server.once("api/creatquestion", ScriptedReply::json(questions().at(0)));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/creatquestion"));
        QCOMPARE(env->server.last("api/creatquestion").value("answer3"),
                 QStringLiteral("c0ffee.png"));
    }

    void removingAnImageLeavesAnEmptyInputThatMustBeFilled() {
        Question* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        screen->selecteditExam(questions().at(1));
        ui::click(ui::find<QAbstractButton>(screen, "remove_qt"));
        QCOMPARE(screen->slotImage("qt"), QString());
        QCOMPARE(screen->inputText("qt"), QString());
        QVERIFY(ui::find<QWidget>(screen, "questionInput")->isVisible());
        ui::click(button(screen));
        QCOMPARE(ui::find<Field>(screen, "questionInput")->errorText(),
                 QStringLiteral("Please input question"));
        // Answers shown as pictures pass without a text.
        QCOMPARE(ui::find<Field>(screen, "answerInput2")->errorText(), QString());
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/editquestion"), 0);
        QCOMPARE(env->server.countFor("api/uploadimage"), 0);
    }

    void cancelledOversizedAndFailedUploadsCloseTheLoadingDialog_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("console");
        QTest::addColumn<bool>("alert");
        QTest::newRow("cancelled") << 0 << QStringList() << false;
        QTest::newRow("over 5 MB") << 1 << QStringList{"Errors validate image size"} << true;
        QTest::newRow("refused")
            << 2
            << QStringList{R"({"error":"Only PNG and JPEG pictures can be uploaded."})",
                           "Wrong Upload images"}
            << false;
        QTest::newRow("no body") << 3 << QStringList() << false;
        // The file's own error comes first; its wording is the system's.
        QTest::newRow("file gone") << 4 << QStringList{"*", "Wrong Upload images"} << false;
    }
    void cancelledOversizedAndFailedUploadsCloseTheLoadingDialog() {
        QFETCH(int, kind);
        QFETCH(QStringList, console);
        QFETCH(bool, alert);
        Question* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        screen->selecteditExam(questions().at(1));
        if (kind == 0) env->picker.next(std::nullopt);
        if (kind == 1) env->picker.next(file("big.png", Question::kMaxImageBytes + 1));
        if (kind == 2) {
            env->picker.next(file("fake.png"));
            env->server.on("api/uploadimage",
                           ScriptedReply::json(
                               {{"error", "Only PNG and JPEG pictures can be uploaded."}}, 415));
        }
        if (kind == 3) {
            env->picker.next(file("ok.png"));
            env->server.on("api/uploadimage", ScriptedReply::empty(200));
        }
        if (kind == 4) env->picker.next(PickedFile{"gone.png", files.filePath("gone.png")});
        screen->uploadImage("qt");
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        if (kind >= 2)
            QVERIFY(ui::waitUntil([&] { return env->console.size() == console.size(); }));
        QVERIFY(env->settle());
        if (console.value(0) == "*") console[0] = env->console.value(0);
        QCOMPARE(env->console, console);
        QCOMPARE(ui::overlay(screen, "fileError") != nullptr, alert);
        if (alert)
            QVERIFY(
                ui::visibleTexts(ui::overlay(screen, "fileError"))
                    .contains("Your picture is larger than 5 MB\nPlease choose a smaller picture"));
        QCOMPARE(env->server.countFor("api/uploadimage"), kind == 2 || kind == 3 ? 1 : 0);
        QCOMPARE(screen->slotImage("qt"), QStringLiteral("shape.png"));  // as it was
        QCOMPARE(env->picker.asked, 1);
    }

    void theAnswerViewLettersAndCirclesTheCorrectAnswer() {
        Question* screen = open();
        QVERIFY(screen);
        for (int row = 2; row >= 0; --row) {
            ui::clickCell(screen->table(), row, 2);
            Overlay* view = ui::overlay(screen, "answerView");
            QVERIFY(view);
            QStringList letters;
            QList<bool> circled;
            for (QLabel* l : view->findChildren<QLabel*>("letter")) {
                letters << l->text();
                circled << l->property("correct").toBool();
            }
            QCOMPARE(letters, (QStringList{"ກ", "ຂ", "ຄ", "ງ"}));
            const Json answers = questions().at(static_cast<std::size_t>(row)).at("answers");
            for (int i = 0; i < 4; ++i)
                QCOMPARE(circled[i],
                         answers.at(static_cast<std::size_t>(i)).at("answer_true") == "1");
            ui::tapOutside(view);
            QVERIFY(ui::waitUntil([&] { return ui::overlays(screen).isEmpty(); }));
        }
        // The question of row 2 is a picture; its answers B and C too.
        ui::clickCell(screen->table(), 1, 2);
        Overlay* view = ui::overlay(screen, "answerView");
        QCOMPARE(view->findChildren<RemoteImage*>().size(), 3);
        QVERIFY(!view->findChild<QLabel*>("answerQuestion"));
        QStringList texts;
        for (QLabel* l : view->findChildren<QLabel*>("answerText")) texts << l->text();
        QCOMPARE(texts, (QStringList{"triangle", "line"}));
    }

    // A text that looks like markup once lost its tags in the answer view.
    void theAnswerViewShowsMarkupAsTyped() {
        Json list = questions();
        list[0]["question"] = "Which tag makes text bold: <b> or <i>?";
        list[0]["answers"][0]["answer"] = "<br>";
        env->server.on("api/listquestion", ScriptedReply::json(list));
        Question* screen = open();
        QVERIFY(screen);
        ui::clickCell(screen->table(), 0, 2);
        Overlay* view = ui::overlay(screen, "answerView");
        QVERIFY(view);
        auto* question = view->findChild<QLabel*>("answerQuestion");
        QCOMPARE(question->text(), QStringLiteral("Which tag makes text bold: <b> or <i>?"));
        QCOMPARE(question->textFormat(), Qt::PlainText);
        const QList<QLabel*> answers = view->findChildren<QLabel*>("answerText");
        QCOMPARE(answers.size(), 4);
        QCOMPARE(answers[0]->text(), QStringLiteral("<br>"));
        for (QLabel* l : answers) QCOMPARE(l->textFormat(), Qt::PlainText);
    }

    void picturesLoadOnceAndABrokenOneIsMarked() {
        env->server.on("/files/shape.png", picture().after(400));
        Question* screen = open();
        QVERIFY(screen);
        ImageCache* cache = screen->images();
        QCOMPARE(cache->state("shape.png"), ImageCache::State::Loading);
        QCOMPARE(ui::rows(screen->table()).at(1).at(1), QString());
        QVERIFY(
            ui::waitUntil([&] { return cache->state("shape.png") == ImageCache::State::Ready; }));
        QCOMPARE(cache->pixmap("shape.png").size(), QSize(40, 30));
        // Shown again in the form and in the answer view, it is not fetched again.
        screen->selecteditExam(questions().at(1));
        ui::clickCell(screen->table(), 1, 2);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("/files/shape.png"), 1);
        QCOMPARE(ui::find<RemoteImage>(screen, "picture_qt")->state(), ImageCache::State::Ready);
        QVERIFY(ui::find<RemoteImage>(screen, "picture_qt")->pixmap().size().width() > 0);

        // A picture the server does not have, or bytes that are no picture, show the mark.
        env->server.on("/files/garbage.jpg", picture("not a picture"));
        auto* missing = new RemoteImage(cache, "missing.png", QSize(100, 100));
        auto* garbage = new RemoteImage(cache, "garbage.jpg", QSize(100, 100));
        QVERIFY(ui::waitUntil([&] {
            return missing->state() == ImageCache::State::Failed &&
                   garbage->state() == ImageCache::State::Failed;
        }));
        QCOMPARE(missing->property("state").toString(), QStringLiteral("failed"));
        QVERIFY(!missing->pixmap().isNull());  // the broken-image mark, not nothing
        delete missing;
        delete garbage;
    }

    void aPictureNameIsOnePathSegment() {
        config::setServerAddress("http://school:8080");
        QCOMPARE(ImageCache::urlOf("ab12.png").toString(),
                 QStringLiteral("http://school:8080/files/ab12.png"));
        QCOMPARE(ImageCache::urlOf("../index.php?r=api/x.png").toString(QUrl::FullyEncoded),
                 QStringLiteral("http://school:8080/files/..%2Findex.php%3Fr%3Dapi%2Fx.png"));
    }

    void failedRequestsKeepTheFormAndTheList_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("console");
        QTest::newRow("list refused")
            << "api/listquestion" << ScriptedReply::json({{"error", "no"}}, 500)
            << "Wrong List Question";
        QTest::newRow("list not a list")
            << "api/listquestion" << ScriptedReply::json({{"id", "1"}}) << "Wrong List Question";
        QTest::newRow("create refused")
            << "api/creatquestion" << ScriptedReply::json({{"error", "no"}}, 422)
            << "Wrong Create Question";
        QTest::newRow("delete refused")
            << "api/deletequestion" << ScriptedReply::json({{"error", "no"}}, 404)
            << "Wrong Delete Question";
    }
    void failedRequestsKeepTheFormAndTheList() {
        QFETCH(QString, action);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, console);
        Question* screen = open();
        QVERIFY(screen);
        fill(screen, {"q", "a", "b", "c", "d"});
        chooseLetter(screen, 1);
        env->server.on(action, reply);
        const int loads = env->server.countFor("api/listquestion");
        if (action == "api/listquestion") screen->ListQuestion();
        if (action == "api/creatquestion") ui::click(button(screen));
        if (action == "api/deletequestion") ui::clickCell(screen->table(), 0, 3, 0);
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{console}; }));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QVERIFY(env->settle());
        QCOMPARE(inputs(screen), (QStringList{"q", "a", "b", "c", "d"}));
        QCOMPARE(screen->correctLetter(), QStringLiteral("ຂ"));
        QCOMPARE(screen->table()->rowCount(), 3);
        QCOMPARE(env->server.countFor("api/listquestion"), loads + (action == "api/listquestion"));
        QVERIFY(ui::overlays(screen).isEmpty());
    }

    void deletingSendsTheIdAndReloads() {
        Question* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        env->server.once("api/deletequestion", ScriptedReply::json(questions().at(2)));
        ui::clickCell(screen->table(), 2, 3, 0);
        QVERIFY(env->server.waitFor("api/deletequestion"));
        const RecordedRequest r = env->server.last("api/deletequestion");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "question_id"}));
        QCOMPARE(r.value("question_id"), QStringLiteral("61"));
        QVERIFY(env->server.waitFor("api/listquestion", 2));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "alertDone") != nullptr; }));
        QVERIFY(
            ui::visibleTexts(ui::overlay(screen, "alertDone")).contains("Deleted successfully"));
        QVERIFY(!loadingShown(screen));
    }
};

SORVANE_TEST_MAIN(TestQuestion)
#include "test_question.moc"
