#include "store/students.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "auth/access.hpp"
#include "import/reader_process.hpp"
#include "metrics/metrics.hpp"
#include "store/limits.hpp"

namespace sorvane::api {

using http::ApiError;

namespace {

constexpr std::size_t kMaxImportBytes = 10u * 1024 * 1024;

store::StudentFields studentFields(const ActionContext& ctx) {
    return store::StudentFields{
        requireText(ctx, "student_code", "student code"),
        requireText(ctx, "first_name", "first name"),
        requireText(ctx, "last_name", "last name"),
    };
}

ApiError codeTaken(const std::string& code) {
    return ApiError(409,
                    "Another student of this class room already has the student code " + code + ".",
                    "student_code_taken");
}

// The class room named by class_room_id, which must be the teacher's.
store::ClassRoom chosenClassRoom(ActionContext& ctx, long long teacher) {
    return auth::requireClassRoom(ctx, teacher, requireId(ctx, "class_room_id", "class room"));
}

// The student named by "id"; when class_room_id is sent too, the student
// must be in that class room.
store::Student chosenStudent(ActionContext& ctx, long long teacher) {
    store::Student student = auth::requireStudent(ctx, teacher, requireId(ctx, "id", "student"));
    if (auto classRoom = optionalId(ctx, "class_room_id", "class room");
        classRoom && *classRoom != student.classRoomId) {
        throw ApiError(404, "This student was not found in this class room.");
    }
    return student;
}

http::Response listStudent(ActionContext& ctx) {
    // The token, the class room and its students come in one query; without
    // a readable class room id the usual checks give the usual refusals.
    const std::string* sentId = ctx.form.text("class_room_id");
    std::optional<long long> classRoom = sentId ? parseInteger(*sentId) : std::nullopt;
    if (!classRoom) {
        auth::requireTeacher(ctx);
        classRoom = requireId(ctx, "class_room_id", "class room");
    }
    const std::string hash = auth::requireTokenHash(ctx);
    auto found = store::listStudentsByToken(ctx.sql, hash, *classRoom);
    auth::acceptTeacher(ctx, hash, found.token);
    if (!found.classRoomFound) throw ApiError(404, "This class room was not found.");
    return listAnswer(found.rows);
}

http::Response addStudent(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::ClassRoom classRoom = chosenClassRoom(ctx, teacher);
    store::Student student{0, classRoom.id, studentFields(ctx)};
    try {
        store::Transaction tx(ctx.sql, ctx.dialect);
        if (store::findStudentByCode(ctx.sql, classRoom.id, student.fields.studentCode)) {
            throw codeTaken(student.fields.studentCode);
        }
        student.id = store::insertStudent(ctx.sql, classRoom.id, student.fields, ctx.now());
        tx.commit();
    } catch (const soci::soci_error& e) {
        if (store::isConstraintViolation(e)) throw codeTaken(student.fields.studentCode);
        throw;
    }
    return recordAnswer(student);
}

http::Response editStudent(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    store::Student student = chosenStudent(ctx, teacher);
    student.fields = studentFields(ctx);
    try {
        store::Transaction tx(ctx.sql, ctx.dialect);
        auto holder =
            store::findStudentByCode(ctx.sql, student.classRoomId, student.fields.studentCode);
        if (holder && holder->id != student.id) throw codeTaken(student.fields.studentCode);
        store::updateStudent(ctx.sql, student.id, student.fields);
        tx.commit();
    } catch (const soci::soci_error& e) {
        if (store::isConstraintViolation(e)) throw codeTaken(student.fields.studentCode);
        throw;
    }
    return recordAnswer(student);
}

http::Response deleteStudent(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Student student = chosenStudent(ctx, teacher);
    store::softDeleteStudent(ctx.sql, student.id, ctx.now());
    return recordAnswer(student);
}

// A refused import: the English sentence, and the same in fields that the
// client puts into the teacher's language.
http::Response importRefusal(int status, const import::Refusal& r, const std::string& message) {
    // The reason's fields let a client word each refusal; the code says it is one of them.
    Json body{{"error", message}, {"code", "import_refused"}, {"reason", r.reason}};
    if (r.row > 0) body["row"] = r.row;
    if (!r.column.empty()) body["column"] = r.column;
    if (r.otherRow > 0) body["other_row"] = r.otherRow;
    return http::json(body, status);
}

// Imports being read in this process, by teacher and by address.
class ImportsAtOnce {
    struct Turn {
        Turn(ImportsAtOnce& o, std::string t, std::string a)
            : owner(o), teacher(std::move(t)), address(std::move(a)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { owner.giveBack(teacher, address); }
        ImportsAtOnce& owner;
        std::string teacher, address;
    };

public:
    // A turn held until the returned handle goes; nothing when either limit is reached.
    std::shared_ptr<void> take(const std::string& teacher, const std::string& address,
                               const Settings& settings) {
        std::lock_guard lock(m_mutex);
        if (m_running[teacher] >= settings.importsAtOncePerTeacher ||
            m_running[address] >= settings.importsAtOncePerAddress) {
            forgetIdle(teacher);
            forgetIdle(address);
            return nullptr;
        }
        ++m_running[teacher];
        ++m_running[address];
        return std::make_shared<Turn>(*this, teacher, address);
    }

private:
    void giveBack(const std::string& teacher, const std::string& address) {
        std::lock_guard lock(m_mutex);
        --m_running[teacher];
        --m_running[address];
        forgetIdle(teacher);
        forgetIdle(address);
    }

    void forgetIdle(const std::string& key) {
        if (auto it = m_running.find(key); it != m_running.end() && it->second <= 0) {
            m_running.erase(it);
        }
    }

    std::mutex m_mutex;
    std::map<std::string, int> m_running;
};

ImportsAtOnce& importsAtOnce() {
    static ImportsAtOnce imports;
    return imports;
}

ApiError tooManyImports(long long wait) {
    return ApiError(429,
                    "Too many imports were sent. Please wait " + std::to_string(wait) +
                        " seconds and try again.",
                    "too_many_imports")
        .withRetryAfter(wait);
}

// A turn to read one upload: at most so many at once and so many a minute, per
// teacher and per address, so that nobody can keep the readers busy.
std::shared_ptr<void> takeImportTurn(ActionContext& ctx, long long teacher) {
    const std::string byTeacher = "import:" + std::to_string(teacher);
    const std::string byAddress = "import@" + std::string(ctx.clientAddress);
    auto turn = importsAtOnce().take(byTeacher, byAddress, ctx.settings);
    // The longest a read may take is the reader's wall time.
    if (!turn) throw tooManyImports(20);
    const long long now = ctx.now();
    for (const store::AttemptLimit& limit :
         {store::AttemptLimit{byTeacher, ctx.settings.importsPerMinutePerTeacher, 60},
          store::AttemptLimit{byAddress, ctx.settings.importsPerMinutePerAddress, 60}}) {
        if (auto taken = store::takeAttempt(ctx.sql, limit, now); !taken.allowed) {
            throw tooManyImports(taken.retryAfter);
        }
    }
    return turn;
}

api::SlowSteps answered(http::Response response) {
    return {nullptr, [response](ActionContext&) { return response; }};
}

// What the reader made of the upload: its rows, or the refusal to give.
struct ReadUpload {
    std::vector<store::StudentFields> rows;
    std::optional<http::Response> refusal;
    std::shared_ptr<void> turn;
};

api::SlowSteps importCsv(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    chosenClassRoom(ctx, teacher);
    const http::UploadedFile* file = ctx.form.file("upfile");
    if (!file)
        return answered(
            importRefusal(422, import::Refusal("no_file"), "Please choose a file to import."));
    if (file->data.size() > kMaxImportBytes) {
        return answered(
            importRefusal(413, import::Refusal("too_large"), "The file is larger than 10 MB."));
    }
    auto read = std::make_shared<ReadUpload>();
    read->turn = takeImportTurn(ctx, teacher);
    const Settings& settings = ctx.settings;
    api::SlowSteps steps;
    steps.outside = [read, file, &settings] {
        import::ReaderProcess reader;
        reader.executable = settings.spreadsheetReader;
        std::string failure;
        try {
            for (auto& r : import::readStudentRowsIsolated(file->data, {}, reader, &failure)) {
                read->rows.push_back(
                    {std::move(r.studentCode), std::move(r.firstName), std::move(r.lastName)});
            }
            metrics::count(metrics::Event::ReaderRead);
        } catch (const import::ImportError& e) {
            metrics::count(failure.empty() ? metrics::Event::ReaderRefused
                                           : metrics::Event::ReaderUnreadable);
            if (!failure.empty()) settings.log("importcsv: " + failure);
            read->refusal = importRefusal(422, e.refusal(), e.what());
        }
        read->turn.reset();
    };
    steps.finish = [read](ActionContext& ctx) {
        if (read->refusal) return *read->refusal;
        // The login may have ended, or the class room gone, while the file was read.
        const long long teacher = auth::requireTeacher(ctx);
        const store::ClassRoom classRoom = chosenClassRoom(ctx, teacher);
        store::Transaction tx(ctx.sql, ctx.dialect);
        const store::UpsertCounts counts =
            store::upsertStudentsByCode(ctx.sql, classRoom.id, read->rows, ctx.now());
        tx.commit();
        return http::json(Json{{"added", counts.added}, {"updated", counts.updated}});
    };
    return steps;
}

}  // namespace

void registerStudentActions(Router& router) {
    router.add("liststudent", listStudent);
    router.addCreate("addstudent", addStudent);
    router.add("editstudent", editStudent);
    router.add("deletestudent", deleteStudent);
    router.addSlow("importcsv", importCsv);
}

}  // namespace sorvane::api
