#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvane::http {

struct UploadedFile {
    std::string fileName;
    std::string contentType;
    std::string data;
};

// The fields of a request form as nested, ordered JSON whose leaves are
// strings: "students[0][id]" becomes fields["students"][0]["id"], a name
// given more than once becomes a list of its values. Files are kept apart.
struct Form {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    std::map<std::string, UploadedFile, std::less<>> files;

    // A top-level field that holds one text; nullptr when absent or nested.
    const std::string* text(std::string_view name) const;
    const UploadedFile* file(std::string_view name) const;
};

// The body could not be read as a form: 400, or 413 when it has too much in it.
class FormError : public std::runtime_error {
public:
    explicit FormError(const std::string& message, int status = 400)
        : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

// Bounds on what a form may hold, checked while it is read: the client's
// largest forms (an attendance list, a question list) stay far below them.
struct FormLimits {
    std::size_t maxFields = 20000;
    // Bracket levels: "question[0][answers][0][id]" has four.
    std::size_t maxDepth = 4;
    std::size_t maxNameBytes = 256;
};

// multipart/form-data or application/x-www-form-urlencoded; an empty body
// gives an empty form whatever the content type. Throws FormError.
Form parseForm(std::string_view contentType, std::string_view body, const FormLimits& limits = {});

// Builds the nested fields from bracketed names, one field at a time. Each
// group finds its members through a hash index, so a form of many fields is
// read in time proportional to its size. Exposed for the tests.
class FieldBuilder {
public:
    explicit FieldBuilder(const FormLimits& limits = {});
    ~FieldBuilder();
    FieldBuilder(const FieldBuilder&) = delete;
    FieldBuilder& operator=(const FieldBuilder&) = delete;

    void add(std::string_view name, std::string value);
    // The fields as ordered JSON; groups whose keys are all indexes become
    // lists, in index order.
    nlohmann::ordered_json finish();

    struct Node;

private:
    FormLimits m_limits;
    std::unique_ptr<Node> m_root;
};

// Percent-decoding as used in query strings ("+" is a blank).
std::string urlDecode(std::string_view text);

// A form value read as a whole decimal number: blanks around it and a leading '+' are
// allowed, nothing else.
std::optional<long long> parseInteger(std::string_view text);

}  // namespace sorvane::http
