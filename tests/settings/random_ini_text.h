// Random INI texts for the tests that hold an index against a plain scan of
// the text: lines picked from a list of those that test the rules, the last
// one with or without its line feed.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace qx::test {

class RandomIniText {
public:
    explicit RandomIniText(unsigned seed) : random_(seed) {}

    const std::string& Pick(const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
    }

    // Up to 14 lines of lines.
    std::string Text(const std::vector<std::string>& lines) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 14)(random_);
        for (int i = 0; i < count; ++i) text += Pick(lines) + (i + 1 < count || OneIn(2) ? "\n" : "");
        return text;
    }

    bool OneIn(unsigned n) { return random_() % n == 0; }

private:
    std::mt19937 random_;
};

}  // namespace qx::test
