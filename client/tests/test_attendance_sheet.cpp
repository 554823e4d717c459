#include <QtTest>

#include "absent/attendance_sheet.h"

namespace {

attendance::Check check(std::initializer_list<attendance::AttendanceMark> marks) {
    attendance::Check c;
    c.rows = Json::array();
    for (const attendance::AttendanceMark& m : marks)
        c.rows.push_back(Json{{"student_id", m.studentId}, {"absent", m.came ? 1 : 0}});
    c.marks = QList<attendance::AttendanceMark>(marks);
    c.generated = !c.marks.isEmpty();
    return c;
}

bool noneBusy(qint64) { return false; }

}  // namespace

// The attendance marks as the teacher sees them, with no window: which answer counts, and
// what the teacher's own ticks keep.
class TestAttendanceSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTheLatestCheckCounts() {
        AttendanceSheet sheet;
        const quint64 first = sheet.checkSent();
        const quint64 second = sheet.checkSent();
        QVERIFY(!sheet.checkAnswered(first, check({{11, true, false}}), noneBusy));
        QCOMPARE(sheet.present(11), std::nullopt);
        QVERIFY(!sheet.generated());
        QVERIFY(sheet.checkAnswered(second, check({{11, false, true}}), noneBusy));
        QCOMPARE(sheet.present(11), std::optional<bool>(false));
        QCOMPARE(sheet.reasonBox(11), std::optional<bool>(true));
        QCOMPARE(sheet.rows().size(), std::size_t(1));
        // Forgotten: an answer still on its way is dropped.
        const quint64 third = sheet.checkSent();
        sheet.forgetChecks();
        QVERIFY(!sheet.checkAnswered(third, check({{11, true, false}}), noneBusy));
        QCOMPARE(sheet.present(11), std::optional<bool>(false));
    }

    // A tick made after a check was sent, or still on its way, outlives that check's answer.
    void aNewerTickOutlivesAnOlderAnswer() {
        AttendanceSheet sheet;
        const quint64 sent = sheet.checkSent();
        sheet.came(12, false);
        sheet.excused(12, true);
        QVERIFY(
            sheet.checkAnswered(sent, check({{11, false, false}, {12, true, false}}), noneBusy));
        QCOMPARE(sheet.present(12), std::optional<bool>(false));
        QCOMPARE(sheet.reason(12), std::optional<bool>(true));
        QCOMPARE(sheet.present(11), std::optional<bool>(false));
        // A check sent after the tick speaks for it, unless its save is still on its way.
        const quint64 later = sheet.checkSent();
        QVERIFY(sheet.checkAnswered(later, check({{11, true, false}, {12, true, false}}),
                                    [](qint64 id) { return id == 11; }));
        QCOMPARE(sheet.present(12), std::optional<bool>(true));
        QCOMPARE(sheet.present(11), std::optional<bool>(false));
    }

    // Boxes only with today's list and a student id; a reason only for one not come, and
    // "came" clears it.
    void theBoxesFollowTheList() {
        AttendanceSheet sheet;
        sheet.came(11, false);
        QCOMPARE(sheet.presentBox(11), std::nullopt);
        QVERIFY(sheet.checkAnswered(sheet.checkSent(),
                                    check({{11, false, false}, {12, true, false}}), noneBusy));
        QCOMPARE(sheet.presentBox(std::nullopt), std::nullopt);
        QCOMPARE(sheet.presentBox(13), std::optional<bool>(false));
        QCOMPARE(sheet.reasonBox(13), std::nullopt);  // nothing known: no reason box
        QCOMPARE(sheet.reasonBox(12), std::nullopt);
        sheet.excused(11, true);
        QCOMPARE(sheet.reasonBox(11), std::optional<bool>(true));
        sheet.came(11, true);
        QCOMPARE(sheet.reasonBox(11), std::nullopt);
        sheet.came(11, false);
        QCOMPARE(sheet.reasonBox(11), std::optional<bool>(false));

        // An empty answer turns the list off and keeps its rows; a removal clears them too,
        // and keeps the marks.
        QVERIFY(sheet.checkAnswered(sheet.checkSent(), check({}), noneBusy));
        QVERIFY(!sheet.generated());
        QCOMPARE(sheet.rows().size(), std::size_t(2));
        QCOMPARE(sheet.presentBox(12), std::nullopt);
        sheet.removed();
        QVERIFY(sheet.rows().empty());
        QCOMPARE(sheet.present(12), std::optional<bool>(true));
    }
};

QTEST_GUILESS_MAIN(TestAttendanceSheet)
#include "test_attendance_sheet.moc"
