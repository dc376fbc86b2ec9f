// The cases of tests/known_answers.txt (its format is written at its top), read from the copy
// that the build puts in known_answers_text.hpp: a test binary run under wine or an emulator
// reads no file.
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "known_answers_text.hpp"

namespace support {

// A case's values by name: its lines joined, Input repeated as Repeat says.
using known_answer = std::map<std::string, std::string>;

[[noreturn]] inline void known_answers_fault(std::size_t line, const std::string& what) {
    throw std::runtime_error("known_answers.txt:" + std::to_string(line) + ": " + what);
}

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of a value: the text between double quotes, or two hex digits a byte.
inline std::string known_bytes(const std::string& value, std::size_t line) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    if (value.size() % 2 != 0) known_answers_fault(line, "an odd count of hex digits");
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); i += 2) {
        const int high = hex_digit(value[i]), low = hex_digit(value[i + 1]);
        if (high < 0 || low < 0) known_answers_fault(line, "neither text nor hex: " + value);
        bytes += static_cast<char>(16 * high + low);
    }
    return bytes;
}

// The cases of one Algorithm, in the file's order.
inline std::vector<known_answer> known_answers(const std::string& algorithm) {
    const std::string text(reinterpret_cast<const char*>(known_answers_text),
                           sizeof known_answers_text);
    std::vector<known_answer> cases;
    known_answer open;
    std::size_t line_number = 0;
    const auto close = [&] {
        if (open.count("Repeat")) {
            const std::string once = open["Input"];
            const unsigned long count = std::stoul(open["Repeat"]);
            open.erase("Repeat");
            for (unsigned long i = 1; i < count; ++i) open["Input"] += once;
        }
        if (open["Algorithm"] == algorithm) cases.push_back(open);
        open.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            close();
            continue;
        }
        if (line[0] == '#') continue;
        const std::size_t equals = line.find(" = ");
        if (equals == std::string::npos) known_answers_fault(line_number, "no ` = `: " + line);
        const std::string name = line.substr(0, equals), value = line.substr(equals + 3);
        if (name == "Algorithm" || name == "Repeat")
            open[name] = value;
        else
            open[name] += known_bytes(value, line_number);
    }
    close();
    if (cases.empty()) throw std::runtime_error("known_answers.txt: no " + algorithm + " case");
    return cases;
}

}  // namespace support
