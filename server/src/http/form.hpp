#pragma once

#include <map>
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

// The body could not be read as a form.
class FormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FormLimits {
    std::size_t maxFields = 20000;
    std::size_t maxDepth = 8;
};

// multipart/form-data or application/x-www-form-urlencoded; an empty body
// gives an empty form whatever the content type. Throws FormError.
Form parseForm(std::string_view contentType, std::string_view body, const FormLimits& limits = {});

// Adds one field by its bracketed name. Exposed for the tests.
void addField(nlohmann::ordered_json& root, std::string_view name, std::string value,
              const FormLimits& limits = {});
// Turns objects whose keys are all indexes into lists, in index order.
void finishFields(nlohmann::ordered_json& root);

// Percent-decoding as used in query strings ("+" is a blank).
std::string urlDecode(std::string_view text);

}  // namespace sorvane::http
