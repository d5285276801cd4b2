// What an operator's shift on the station window answered and was shown:
// the scripted prompter's bar-code answers and records, as the shift tests
// read them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/scripted_prompter.h"

namespace qx::test {

// The next bar-code prompt is answered with code (OK), or cancelled.
inline void ScanNext(ui::ScriptedPrompter& prompter, const std::string& code) {
    prompter.Answer(std::optional<ui::BarcodeAnswer>(ui::BarcodeAnswer{code, ""}));
}
inline void CancelNext(ui::ScriptedPrompter& prompter) { prompter.Answer(std::optional<ui::BarcodeAnswer>()); }

// The captions of the bar-code prompts shown, in order.
inline std::vector<std::string> BarcodeCaptions(const ui::ScriptedPrompter& prompter) {
    std::vector<std::string> out;
    for (const auto& r : prompter.Records())
        if (r.kind == ui::PromptKind::Barcode) out.push_back(r.caption);
    return out;
}

// The texts of the message boxes shown, in order.
inline std::vector<std::string> BoxTexts(const ui::ScriptedPrompter& prompter) {
    std::vector<std::string> out;
    for (const auto& r : prompter.Records())
        if (r.kind == ui::PromptKind::Box) out.push_back(r.text);
    return out;
}

// How often what occurs in text.
inline int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace qx::test
