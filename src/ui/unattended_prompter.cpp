#include "ui/unattended_prompter.h"

#include <string>

namespace qx::ui {

void UnattendedPrompter::Line(const std::string& text) {
    // The boxes' texts end with a line end or none, some with CR LF: a script
    // reading the output gets each text's lines ended by one LF.
    std::string lines;
    lines.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    if (lines.empty() || lines.back() != '\n') lines += '\n';
    std::fwrite(lines.data(), 1, lines.size(), out_);
    std::fflush(out_);
}

BoxAnswer UnattendedPrompter::Box(const BoxRequest& request) {
    Line(request.text);
    return DefaultAnswer(request.buttons);
}

std::optional<std::string> UnattendedPrompter::Input(const InputRequest& request) {
    Line(request.prompt);
    return std::nullopt;
}

std::optional<std::string> UnattendedPrompter::File(const FileRequest&) { return std::nullopt; }

std::optional<BarcodeAnswer> UnattendedPrompter::Barcode(const BarcodeRequest& request) {
    Line(request.caption);
    return std::nullopt;
}

}  // namespace qx::ui
