#include "http/form.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sorvane::http {

using nlohmann::ordered_json;

const std::string* Form::text(std::string_view name) const {
    auto it = fields.find(name);
    if (it == fields.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

const UploadedFile* Form::file(std::string_view name) const {
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
}

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "a[b][0]" -> {"a", "b", "0"}; nothing when the brackets do not pair up, in
// which case the whole name is taken literally.
std::optional<std::vector<std::string>> splitName(std::string_view name) {
    std::size_t open = name.find('[');
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    std::vector<std::string> parts{std::string(name.substr(0, open))};
    std::size_t i = open;
    while (i < name.size()) {
        if (name[i] != '[') return std::nullopt;
        std::size_t close = name.find(']', i);
        if (close == std::string_view::npos) return std::nullopt;
        parts.emplace_back(name.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    return parts;
}

bool isIndex(const std::string& key) {
    return !key.empty() && key.size() <= 9 &&
           std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c); });
}

const char* const kValueAndGroup = "a form field is named both as a value and as a group";

}  // namespace

struct FieldBuilder::Node {
    enum class Kind { Empty, Texts, Group } kind = Kind::Empty;
    std::vector<std::string> texts;  // more than one: the name was repeated
    std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;
    std::unordered_map<std::string, std::size_t> index;

    Node& child(const std::string& key) {
        auto [it, added] = index.try_emplace(key, children.size());
        if (added) children.emplace_back(key, std::make_unique<Node>());
        return *children[it->second].second;
    }

    ordered_json toJson() && {
        if (kind == Kind::Texts) {
            if (texts.size() == 1) return std::move(texts.front());
            ordered_json list = ordered_json::array();
            for (auto& t : texts) list.push_back(std::move(t));
            return list;
        }
        if (kind == Kind::Empty) return nullptr;
        const bool allIndexes = std::all_of(children.begin(), children.end(),
                                            [](const auto& c) { return isIndex(c.first); });
        if (allIndexes) {
            std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
                return std::stol(a.first) < std::stol(b.first);
            });
            ordered_json list = ordered_json::array();
            for (auto& c : children) list.push_back(std::move(*c.second).toJson());
            return list;
        }
        // Appended straight to the ordered map's storage: its own insert
        // looks every key up again, one by one.
        ordered_json object = ordered_json::object();
        auto& members = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
            object.get_ref<ordered_json::object_t&>());
        members.reserve(children.size());
        for (auto& c : children) members.emplace_back(c.first, std::move(*c.second).toJson());
        return object;
    }
};

FieldBuilder::FieldBuilder(const FormLimits& limits)
    : m_limits(limits), m_root(std::make_unique<Node>()) {
    m_root->kind = Node::Kind::Group;
}

FieldBuilder::~FieldBuilder() = default;

void FieldBuilder::add(std::string_view name, std::string value) {
    if (name.size() > m_limits.maxNameBytes) throw FormError("a form field name is too long");
    std::vector<std::string> path;
    if (auto parts = splitName(name)) {
        path = std::move(*parts);
        // "tags[]" is the same as repeating "tags".
        if (path.size() > 1 && path.back().empty()) path.pop_back();
    } else {
        path = {std::string(name)};
    }
    if (path.size() > m_limits.maxDepth + 1) throw FormError("a form field is nested too deeply");

    Node* node = m_root.get();
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        node = &node->child(path[i]);
        if (node->kind == Node::Kind::Empty) node->kind = Node::Kind::Group;
        if (node->kind != Node::Kind::Group) throw FormError(kValueAndGroup);
    }
    Node& leaf = node->child(path.back());
    if (leaf.kind == Node::Kind::Group) throw FormError(kValueAndGroup);
    leaf.kind = Node::Kind::Texts;
    leaf.texts.push_back(std::move(value));
}

ordered_json FieldBuilder::finish() {
    if (m_root->children.empty()) return ordered_json::object();
    // The top level stays an object even when every name is a number.
    ordered_json object = ordered_json::object();
    auto& members = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
        object.get_ref<ordered_json::object_t&>());
    for (auto& c : m_root->children) members.emplace_back(c.first, std::move(*c.second).toJson());
    m_root = std::make_unique<Node>();
    m_root->kind = Node::Kind::Group;
    return object;
}

std::optional<long long> parseInteger(std::string_view text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    if (text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string urlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                   hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Parameters of a header value such as: form-data; name="a"; filename="b.png"
std::map<std::string, std::string> headerParameters(std::string_view value) {
    std::map<std::string, std::string> out;
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        std::size_t eq = value.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string key = lower(trim(value.substr(i, eq - i)));
        i = eq + 1;
        std::string v;
        if (i < value.size() && value[i] == '"') {
            ++i;
            while (i < value.size() && value[i] != '"') {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                v += value[i++];
            }
            i = value.find(';', i);
        } else {
            std::size_t end = value.find(';', i);
            v = std::string(trim(value.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end;
        }
        out.emplace(std::move(key), std::move(v));
    }
    return out;
}

void parseMultipart(Form& form, FieldBuilder& fields, std::string_view boundary,
                    std::string_view body, const FormLimits& limits) {
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) throw FormError("the form has no parts");
    std::size_t count = 0;
    while (true) {
        pos += delimiter.size();
        if (body.substr(pos, 2) == "--") break;  // closing delimiter
        if (body.substr(pos, 2) != "\r\n") throw FormError("the form is malformed");
        pos += 2;
        const std::size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string_view::npos) throw FormError("the form is malformed");
        std::string name, fileName, contentType;
        bool isFile = false;
        std::string_view headers = body.substr(pos, headersEnd - pos);
        while (!headers.empty()) {
            std::size_t eol = headers.find("\r\n");
            std::string_view line = headers.substr(0, eol);
            headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string key = lower(trim(line.substr(0, colon)));
            const std::string_view value = trim(line.substr(colon + 1));
            if (key == "content-disposition") {
                auto params = headerParameters(value);
                name = params["name"];
                if (auto f = params.find("filename"); f != params.end()) {
                    isFile = true;
                    fileName = f->second;
                }
            } else if (key == "content-type") {
                contentType = std::string(value);
            }
        }
        const std::size_t contentStart = headersEnd + 4;
        const std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos) throw FormError("the form is cut short");
        std::string content(body.substr(contentStart, next - contentStart));
        if (++count > limits.maxFields) throw FormError("the form has too many fields", 413);
        if (isFile) {
            if (name.size() > limits.maxNameBytes) throw FormError("a form field name is too long");
            form.files.try_emplace(name, UploadedFile{fileName, contentType, std::move(content)});
        } else if (!name.empty()) {
            fields.add(name, std::move(content));
        }
        pos = next + 2;
    }
}

void parseUrlEncoded(FieldBuilder& fields, std::string_view body, const FormLimits& limits) {
    std::size_t count = 0;
    while (!body.empty()) {
        std::size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        if (pair.empty()) continue;
        if (++count > limits.maxFields) throw FormError("the form has too many fields", 413);
        std::size_t eq = pair.find('=');
        std::string name = urlDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? "" : urlDecode(pair.substr(eq + 1));
        fields.add(name, std::move(value));
    }
}

}  // namespace

Form parseForm(std::string_view contentType, std::string_view body, const FormLimits& limits) {
    Form form;
    if (body.empty()) return form;
    FieldBuilder fields(limits);
    const std::string type = lower(trim(contentType.substr(0, contentType.find(';'))));
    if (type == "multipart/form-data") {
        auto params = headerParameters(contentType);
        auto boundary = params.find("boundary");
        if (boundary == params.end() || boundary->second.empty())
            throw FormError("the form has no boundary");
        parseMultipart(form, fields, boundary->second, body, limits);
    } else if (type == "application/x-www-form-urlencoded") {
        parseUrlEncoded(fields, body, limits);
    } else {
        throw FormError("the request is not a form");
    }
    form.fields = fields.finish();
    return form;
}

}  // namespace sorvane::http
