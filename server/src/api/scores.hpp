#pragma once

#include <string>

#include "http/form.hpp"

// How the report turns counts into scores; the exam results screen counts the same way.
namespace sorvane::api {

// A subject weight as the teacher typed it; anything but a whole number is 0.
inline long long weightOf(const std::string& text) { return http::parseInteger(text).value_or(0); }

// numerator / denominator rounded half away from zero; denominator > 0.
inline long long roundedQuotient(long long numerator, long long denominator) {
    const long long magnitude =
        (2 * (numerator < 0 ? -numerator : numerator) + denominator) / (2 * denominator);
    return numerator < 0 ? -magnitude : magnitude;
}

// The exam weight shared out over all the subject's live questions; 0 without any.
inline long long examScore(long long weight, long long correct, long long subjectQuestions) {
    if (subjectQuestions == 0) return 0;
    return roundedQuotient(weight * correct, subjectQuestions);
}

}  // namespace sorvane::api
