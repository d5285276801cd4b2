// The cells of a production log row, as the rounds the rack tests run read
// them: split at tabs, the blanks that pad them (and the row's CR) taken off.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace qx::test {

inline std::vector<std::string> LogRowCells(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, '\t');) {
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(" \r") + 1);
        cells.push_back(cell);
    }
    return cells;
}

// The lines of a text (a production log's rows, each with its CR).
inline std::vector<std::string> LogRows(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace qx::test
