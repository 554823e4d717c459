// A teacher sets an exam against the real reference server: an exam room for a subject,
// two questions (one a picture uploaded from disk), the editor opened again from the
// exam room table, one question edited, and the picture loaded back from the file
// address. The teacher, the class room and the subject are made through the API first;
// only the file dialog is replaced.
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/data_table.h"
#include "common/form.h"
#include "e2e_support.h"
#include "exam/date_time_field.h"
#include "exam/exam.h"
#include "exam/question.h"
#include "exam/remote_image.h"

class E2eExam : public E2eSuite {
    Q_OBJECT

    QByteArray picture() {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(0x21, 0x96, 0xf3));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    void choose(QWidget* screen, const char* name, int index) {
        QComboBox* combo = ui::find<DropdownField>(screen, name)->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

private Q_SLOTS:
    void aTeacherSetsAnExamWithAPictureQuestion() {
        // The teacher, logged in, with a class room and a subject.
        QVERIFY(e2e::logInTeacher(*env));
        const Json room = e2e::addClassRoom("5A");
        QVERIFY(room.is_object());
        QVERIFY(e2e::addSubject(room.at("id"), "ຄະນິດສາດ", "20", "30", "50").is_object());

        // The exam room, for tomorrow from 08:00 to 09:30.
        env->startApp();
        auto* exam = new Exam;
        env->nav()->push(exam);
        QVERIFY(ui::waitUntil(
            [&] { return exam->classRoomNames() == QStringList{"5A"} && exam->listExam().empty(); },
            15000));
        choose(exam, "classRoomDropdown", 0);
        QVERIFY(
            ui::waitUntil([&] { return exam->subjectTitles() == QStringList{"ຄະນິດສາດ"}; }, 15000));
        choose(exam, "subjectDropdown", 0);
        const QDate day = QDate::currentDate().addDays(1);
        auto* start = ui::find<DateTimeField>(exam, "startField");
        auto* end = ui::find<DateTimeField>(exam, "endField");
        start->pickDate(day);
        start->pickTime(QTime(8, 0));
        end->pickDate(day);
        end->pickTime(QTime(9, 30));
        QCOMPARE(exam->totalTime(), QStringLiteral("90"));
        const QString code = exam->examCode();
        ui::click(ui::find<QAbstractButton>(exam, "examButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<Question>() != nullptr; }, 15000));
        QVERIFY(ui::waitUntil([&] { return exam->table()->rowCount() == 1; }, 15000));
        QCOMPARE(ui::rows(exam->table()).at(0).mid(0, 4),
                 (QStringList{"5A", "ຄະນິດສາດ", day.toString("yyyy-MM-dd"), " 08:00 - 09:30"}));

        // Two questions: one in text, one whose question is an uploaded picture.
        Question* editor = env->top<Question>();
        QVERIFY(editor->headerText().endsWith(code));
        auto write = [&](const QStringList& texts, int letter) {
            for (int i = 0; i < texts.size(); ++i)
                if (!texts[i].isEmpty()) editor->setInputText(Question::slotNames()[i], texts[i]);
            choose(editor, "correctDropdown", letter);
            ui::click(ui::find<QAbstractButton>(editor, "questionButton"));
        };
        write({"12 + 30 = ?", "32", "42", "52", "24"}, 1);
        QVERIFY(ui::waitUntil([&] { return editor->table()->rowCount() == 1; }, 15000));

        const QString path = dir.filePath("triangle.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(picture());
        file.close();
        env->picker.next(PickedFile{"triangle.png", path});
        editor->uploadImage("qt");
        QVERIFY(ui::waitUntil([&] { return !editor->slotImage("qt").isEmpty(); }, 15000));
        const QString stored = editor->slotImage("qt");
        QVERIFY2(QRegularExpression("^[0-9a-f]{32}\\.png$").match(stored).hasMatch(),
                 qPrintable(stored));
        write({"", "triangle", "square", "circle", "line"}, 0);
        QVERIFY(ui::waitUntil([&] { return editor->table()->rowCount() == 2; }, 15000));

        // Reopened from the exam room table, newest first and numbered down.
        env->nav()->pop();
        QCOMPARE(env->top<Exam>(), exam);
        ui::clickCell(exam->table(), 0, 5);
        Question* again = env->top<Question>();
        QVERIFY(again && again != editor);
        QVERIFY(ui::waitUntil([&] { return again->table()->rowCount() == 2; }, 15000));
        QCOMPARE(again->table()->cellText(0, 0), QStringLiteral("2"));
        QCOMPARE(again->table()->cellText(1, 0), QStringLiteral("1"));
        QCOMPARE(again->table()->cellText(1, 1), QStringLiteral("12 + 30 = ?"));
        QCOMPARE(json::textOf(again->listQuestion().at(0).at("question")), stored);

        // The picture comes back from the file address.
        QVERIFY(ui::waitUntil(
            [&] { return again->images()->state(stored) == ImageCache::State::Ready; }, 15000));
        QCOMPARE(again->images()->pixmap(stored).size(), QSize(64, 48));

        // Edit the text question: D becomes the answer, with a new text.
        ui::clickCell(again->table(), 1, 3, 1);
        QCOMPARE(again->correctLetter(), again->letters().at(1));
        again->setInputText("asw4", "42");
        choose(again, "correctDropdown", 3);
        ui::click(ui::find<QAbstractButton>(again, "questionButton"));
        QVERIFY(ui::waitUntil([&] { return again->editingId() == 0; }, 15000));
        QVERIFY(ui::waitUntil(
            [&] {
                const Json& list = again->listQuestion();
                return list.size() == 2 && list.at(1).at("answers").at(3).at("answer") == "42";
            },
            15000));
        const Json answers = again->listQuestion().at(1).at("answers");
        QCOMPARE(json::textOf(answers.at(1).at("answer_true")), QStringLiteral("0"));
        QCOMPARE(json::textOf(answers.at(3).at("answer_true")), QStringLiteral("1"));
        QCOMPARE(again->table()->cellText(1, 1), QStringLiteral("12 + 30 = ?"));
        QVERIFY2(env->console.count() == 1, qPrintable(env->console.join('\n')));
        QCOMPARE(env->console.at(0), stored);  // the upload writes the stored name
    }
};

SORVANE_TEST_MAIN(E2eExam)
#include "e2e_exam.moc"
